// fast_paths.cpp - see fast_paths.h.
#include "fast_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d9_software.h"
#include "simd_target.h"

namespace d3d9sw {
namespace {

constexpr const char* kStageNames[(int)FastStage::kCount] = {"vertex", "setup",  "raster", "bounds",
                                                              "shade",  "sampler", "merge", "shademerge"};

constexpr const char* kPathNames[(int)PathId::kCount] = {
    "vertex.fast",      "vertex.general",   "setup.vector",      "setup.scalar",
    "raster.blocks",    "raster.quads",     "raster.lines",      "raster.points",
    "shademerge.texel", "shademerge.ps1x",  "shade.stages-fast", "shade.stages",
    "shade.ps1x-fast",  "shade.vm",         "merge.fast",        "merge.general"};

// Every stage stays on when the variable is unset; a value that fails to parse is reported on
// stderr and every stage stays on.
FastStageSet StagesFromEnvironment() {
  FastStageSet stages = kAllFastStages;
  std::string error;
  if (const char* env = std::getenv("TESSALOON_FAST_PATHS"))
    if (!ParseFastStages(env, &stages, &error)) {
      std::fprintf(stderr, "TESSALOON_FAST_PATHS ignored: %s\n", error.c_str());
      stages = kAllFastStages;
    }
  return stages;
}

// The switch is a function-local static, so the environment is read once, on first use, and that
// start is thread-safe.
std::atomic<FastStageSet>& Switch() {
  static std::atomic<FastStageSet> stages{StagesFromEnvironment()};
  return stages;
}

struct Counters {
  std::atomic<uint64_t> draws{0}, pixels{0};
};
Counters g_counters[(int)PathId::kCount];

}  // namespace

const char* FastStageName(FastStage stage) { return kStageNames[(int)stage]; }

// Items are split at commas and applied in order, starting from every stage on. An empty item is
// skipped, so "" or ",," gives every stage. For example, "0,+raster" clears all bits, then sets
// bit 2, which gives 4.
bool ParseFastStages(const char* spec, FastStageSet* out, std::string* error) {
  FastStageSet stages = kAllFastStages;
  const char* p = spec ? spec : "";
  while (true) {
    const char* end = std::strchr(p, ',');
    const std::string item(p, end ? (size_t)(end - p) : std::strlen(p));
    if (item.empty()) {
    } else if (item == "1") {
      stages = kAllFastStages;
    } else if (item == "0") {
      stages = 0;
    } else if (item[0] == '+' || item[0] == '-') {
      int found = -1;
      for (int s = 0; s < (int)FastStage::kCount; ++s)
        if (item.compare(1, std::string::npos, kStageNames[s]) == 0) found = s;
      if (found < 0) {
        *error = "unknown stage \"" + item.substr(1) + "\" (stages: vertex, setup, raster, bounds, shade, "
                 "sampler, merge, shademerge)";
        return false;
      }
      // The bit's position is the stage's index in kStageNames, which follows FastStage's order.
      if (item[0] == '+')
        stages |= 1u << found;
      else
        stages &= ~(1u << found);
    } else {
      *error = "\"" + item + "\" is not 0, 1, +stage or -stage";
      return false;
    }
    if (!end) break;
    p = end + 1;
  }
  *out = stages;
  return true;
}

FastStageSet AllowedFastStages() {
  // Without the vector instructions no stage is allowed, whatever the switch holds.
  return simd::SimdAvailable() ? Switch().load(std::memory_order_relaxed) : 0;
}

void CountPath(PathId path, uint64_t draws, uint64_t pixels) {
  Counters& c = g_counters[(int)path];
  // Zero amounts skip the atomic add altogether.
  if (draws) c.draws.fetch_add(draws, std::memory_order_relaxed);
  if (pixels) c.pixels.fetch_add(pixels, std::memory_order_relaxed);
}

bool SetFastPaths(const char* spec) {
  FastStageSet stages;
  std::string error;
  if (!ParseFastStages(spec, &stages, &error)) return false;
  // Plans already built keep their old switch value. PlanOf compares a plan's stages with
  // AllowedFastStages and builds a new plan on the state's next use.
  Switch().store(stages, std::memory_order_relaxed);
  return true;
}

// Each counter is read on its own, so counts taken while draws run need not match one another at
// any single moment.
std::vector<PathCount> PathCounts() {
  std::vector<PathCount> counts;
  for (int i = 0; i < (int)PathId::kCount; ++i)
    counts.push_back({kPathNames[i], g_counters[i].draws.load(std::memory_order_relaxed),
                      g_counters[i].pixels.load(std::memory_order_relaxed)});
  return counts;
}

void ResetPathCounts() {
  for (Counters& c : g_counters) c.draws.store(0), c.pixels.store(0);
}

}  // namespace d3d9sw
