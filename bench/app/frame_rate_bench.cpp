// frame_rate_bench.cpp - the demo's speed: frames per second of each display mode at the
// start-up client size (584 x 542, headless) with one raster thread and with one per core;
// milliseconds from start-up to the first presented frame; milliseconds per WM_SIZE rebuild.
//
// Runs the demo's own code in this process, on the headless window system, from a scratch folder
// holding a copy of the built Media/. The clock is fixed by the headless script, so every frame
// shows the same picture. Figures are reported, never asserted.
#include <benchmark/benchmark.h>
#include <d3d9_software.h>
#include <unistd.h>
#include <win32_system.h>
#include <windows.h>

#include <filesystem>

#include "app/app.h"
#include "demo_harness.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

namespace fs = std::filesystem;

// A scratch working folder with the media, shared by every benchmark of the run.
const std::string& WorkingFolder() {
  static const std::string s_path = [] {
    fs::path p = fs::temp_directory_path() / ("tessaloon_app_bench_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    fs::copy(TESSALOON_MEDIA_DIR, p / "Media", fs::copy_options::recursive);
    return p.string();
  }();
  return s_path;
}

// The demo's start-up up to a running renderer, with nThreads raster threads (0: one per core).
bool StartDemo(int nThreads) {
  demo_harness::Options options;
  options.workingFolder = WorkingFolder();
  options.threads = nThreads;
  std::string error;
  return demo_harness::StartDemo(options, &error);
}

using demo_harness::StopDemo;

// Args: display mode, raster threads (0: one per core).
void BM_Frame(benchmark::State& state) {
  if (!StartDemo(int(state.range(1)))) {
    state.SkipWithError("the renderer did not start");
    StopDemo();
    return;
  }
  g_nShowPhase = int(state.range(0));
  RenderFrame();  // first frame outside the timing: caches and worker threads warm up
  for (auto _ : state) RenderFrame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel("584x542, mode " + std::to_string(state.range(0)) +
                 (state.range(1) == 1 ? ", 1 thread" : ", all cores"));
  StopDemo();
  g_nShowPhase = 3;
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    if (!StartDemo(0)) {
      state.SkipWithError("the renderer did not start");
      break;
    }
    RenderFrame();
    state.PauseTiming();
    StopDemo();
    state.ResumeTiming();
  }
  StopDemo();
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SizeRebuild(benchmark::State& state) {
  if (!StartDemo(0)) {
    state.SkipWithError("the renderer did not start");
    StopDemo();
    return;
  }
  for (auto _ : state) SendMessageA(g_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  StopDemo();
}
BENCHMARK(BM_SizeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
