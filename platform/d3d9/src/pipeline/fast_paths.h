// fast_paths.h - the switch over the device's fast paths, and the counts of the paths draws took.
//
// Every fast path beside a general one belongs to one stage of the pipeline; the switch says
// which stages may take theirs. It starts from TESSALOON_FAST_PATHS (see d3d9_software.h) and
// changes only through SetFastPaths. Draw plans (draw_plan.h) read it once when they are built;
// nothing else asks it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "d3d9_software.h"
#include "simd_target.h"

namespace d3d9sw {

enum class FastStage : uint8_t {
  Vertex,       // vertex fetch by gathers, the vector vertex programs, eight-vertex projection
  Setup,        // triangle setup on vectors
  Raster,       // the block rasterizer
  DepthBounds,  // triangles behind every cell's greatest depth dropped before rasterizing
  Shade,        // the stage cascade and 1.x shaders on eight-lane vectors
  Sampler,      // single-level lookups on vectors
  Merge,        // the vector merge into the colour and depth buffers
  ShadeMerge,   // shading and merging in one pass
  kCount
};
using FastStageSet = uint32_t;
constexpr FastStageSet kAllFastStages = (1u << (int)FastStage::kCount) - 1;

inline constexpr FastStageSet Bit(FastStage s) { return 1u << (int)s; }

// The stages' names as TESSALOON_FAST_PATHS spells them.
const char* FastStageName(FastStage stage);

// Parses a switch value: "" or "1" every stage, "0" none, or a comma-separated list whose items
// are "0", "1", "+stage" or "-stage", applied left to right from every stage on. False, with a
// reason, for anything else.
bool ParseFastStages(const char* spec, FastStageSet* out, std::string* error);

// The stages that may take their fast paths now: the switch, less every stage where the
// processor lacks the vector instructions the fast paths are built for.
FastStageSet AllowedFastStages();

// The paths counted for PathCounts, in its order.
enum class PathId : uint8_t {
  VertexFast, VertexGeneral,
  SetupVector, SetupScalar,
  RasterBlocks, RasterQuads, RasterLines, RasterPoints,
  ShadeMergeTexel, ShadeMergePs1x,
  ShadeStagesFast, ShadeStages, ShadePs1xFast, ShadeVm,
  MergeFast, MergeGeneral,
  kCount
};

// Adds to a path's counts; safe from any thread.
void CountPath(PathId path, uint64_t draws, uint64_t pixels);

}  // namespace d3d9sw

