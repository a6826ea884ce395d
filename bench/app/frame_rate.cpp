// frame_rate.cpp - the demo's frame rate per display mode, as a plain command for side-by-side
// runs with other renderers drawing the same frame.
//
//   frame_rate --media DIR [--mode all|0-3] [--threads N] [--width W --height H] [--clock MS]
//              [--seconds S] [--paths]
//
// Runs the demo's own start-up and RenderFrame on the headless window system, in a scratch folder
// whose Media/ is a link to DIR, with timeGetTime fixed at MS so that every frame draws the same
// picture. For each mode it prints
//   mode N (name): frames F  total T s  fps X  ms/frame Y
// after a few frames outside the timing; with --paths, then the device's paths the timed frames
// took: for each, draws and pixels per frame. Exit code 0, or 2 when the demo cannot start.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "d3d9_software.h"
#include "demo_harness.h"
#include "renderer/frame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpFrames = 3;

int Usage(const char* message) {
  std::fprintf(stderr,
               "frame_rate: %s\nusage: frame_rate --media DIR [--mode all|0-3] [--threads N] "
               "[--width W --height H] [--clock MS] [--seconds S] [--paths]\n",
               message);
  return 2;
}

bool ParseInt(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = (int)v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string media, mode = "all";
  demo_harness::Options options;
  double seconds = 2.0;
  bool paths = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: frame_rate --media DIR [--mode all|0-3] [--threads N] [--width W --height H] "
                  "[--clock MS] [--seconds S] [--paths]\n");
      return 0;
    }
    if (arg == "--paths") {
      paths = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--media") media = value;
    else if (arg == "--mode") mode = value;
    else if (arg == "--threads") ok = ParseInt(value, 0, 256, &options.threads);
    else if (arg == "--width") ok = ParseInt(value, 1, 16384, &options.clientWidth);
    else if (arg == "--height") ok = ParseInt(value, 1, 16384, &options.clientHeight);
    else if (arg == "--clock") ok = ParseInt(value, 0, 0x7FFFFFFF, &options.clockMs);
    else if (arg == "--seconds") {
      char* end = nullptr;
      seconds = std::strtod(value, &end);
      ok = end != value && *end == '\0' && seconds >= 0.0 && seconds <= 3600.0;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
    if (!ok) return Usage(("bad value for " + arg + ": " + value).c_str());
  }
  if (media.empty()) return Usage("--media is required");
  if ((options.clientWidth > 0) != (options.clientHeight > 0)) return Usage("give --width and --height together");
  std::vector<int> modes;
  if (mode == "all") {
    modes = {0, 1, 2, 3};
  } else {
    int m = 0;
    if (!ParseInt(mode.c_str(), 0, 3, &m)) return Usage(("bad mode " + mode).c_str());
    modes = {m};
  }
  std::error_code ec;
  fs::path mediaPath = fs::absolute(media, ec);
  if (ec || !fs::is_directory(mediaPath)) return Usage(("no folder " + media).c_str());

  // A scratch working folder: Media/ links to the given folder, and error.txt lands here.
  fs::path scratch = fs::temp_directory_path() / ("tessaloon_frame_rate_" + std::to_string(getpid()));
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  fs::create_directory_symlink(mediaPath, scratch / "Media", ec);
  if (ec) {
    std::fprintf(stderr, "frame_rate: cannot make %s: %s\n", scratch.c_str(), ec.message().c_str());
    return 2;
  }
  options.workingFolder = scratch.string();
  std::string error;
  if (!demo_harness::StartDemo(options, &error)) {
    std::fprintf(stderr, "frame_rate: %s\n", error.c_str());
    demo_harness::StopDemo();
    fs::remove_all(scratch, ec);
    return 2;
  }
  for (int m : modes) {
    g_nShowPhase = m;
    for (int f = 0; f < kWarmUpFrames; ++f) RenderFrame();
    d3d9sw::ResetPathCounts();
    auto start = std::chrono::steady_clock::now();
    int frames = 0;
    double elapsed = 0.0;
    do {
      RenderFrame();
      ++frames;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    std::printf("mode %d (%s): frames %d  total %.3f s  fps %.1f  ms/frame %.3f\n", m, demo_harness::ModeName(m),
                frames, elapsed, frames / elapsed, 1000.0 * elapsed / frames);
    if (paths)
      for (const d3d9sw::PathCount& c : d3d9sw::PathCounts())
        if (c.draws || c.pixels)
          std::printf("  %-18s draws/frame %6.1f  %s/frame %10.0f\n", c.name, (double)c.draws / frames,
                      std::strncmp(c.name, "vertex.", 7) == 0 ? "vertices" : "  pixels", (double)c.pixels / frames);
    std::fflush(stdout);
  }
  demo_harness::StopDemo();
  fs::remove_all(scratch, ec);
  return 0;
}
