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
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

namespace fs = std::filesystem;

// A scratch working folder with the media, shared by every benchmark of the run.
const fs::path& WorkingFolder() {
  static const fs::path s_path = [] {
    fs::path p = fs::temp_directory_path() / ("tessaloon_app_bench_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    fs::copy(TESSALOON_MEDIA_DIR, p / "Media", fs::copy_options::recursive);
    fs::current_path(p);
    return p;
  }();
  return s_path;
}

// The demo's start-up up to a running renderer, with nThreads raster threads (0: one per core).
// Returns false when the renderer cannot start.
bool StartDemo(int nThreads) {
  WorkingFolder();
  win32::SystemOptions options;
  options.backend = "headless";
  // The clock is set, then the script waits for more frames than any benchmark draws: a script
  // that ran out would close the window.
  options.scriptText = "clock 1000\nframes 1000000\n";
  options.hasScriptText = true;
  std::string error;
  int nExit = 0;
  if (!win32::StartWindowSystem(options, &error, &nExit)) return false;
  d3d9sw::SetRasterThreadCount(nThreads);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = kWindowClassName;
  if (RegisterClassA(&wc) == 0) return false;
  HWND hWnd = CreateWindowExA(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 660, 240, kWindowWidth,
                              kWindowHeight, GetDesktopWindow(), NULL, wc.hInstance, NULL);
  if (hWnd == NULL) return false;
  g_hWnd = hWnd;
  ShowWindow(hWnd, SW_SHOWDEFAULT);
  bool bOk = InitRenderer(hWnd);
  // Let the window system read the script (the fixed clock) before the first frame.
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return bOk;
}

void StopDemo() {
  ReleaseRenderer();
  if (g_hWnd != NULL) DestroyWindow(g_hWnd);
  g_hWnd = NULL;
  UnregisterClassA(kWindowClassName, GetModuleHandleA(NULL));
  win32::StopWindowSystem();
  d3d9sw::SetRasterThreadCount(0);
}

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
