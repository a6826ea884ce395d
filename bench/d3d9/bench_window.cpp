// bench_window.cpp - definitions of the window-surface functions for the device benchmarks.
#include "bench_window.h"

#include <benchmark/benchmark.h>

#include <window_surface.h>

namespace benchwin {
namespace {
HWND__ g_window;
int g_width = 1, g_height = 1;
}  // namespace

HWND Window(int width, int height) {
  g_width = width;
  g_height = height;
  return &g_window;
}

}  // namespace benchwin

namespace win32 {

bool GetScreenSize(int*, int*) { return false; }  // no window system: the default screen

bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight) {
  if (hWnd != &benchwin::g_window) return false;
  *pWidth = benchwin::g_width;
  *pHeight = benchwin::g_height;
  return true;
}

bool PresentWindowFrame(HWND hWnd, const uint32_t* pixels, int, int, int, bool) {
  benchmark::DoNotOptimize(pixels);
  return hWnd == &benchwin::g_window;
}

bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>& pixels, int, int, bool, uint64_t,
                              uint64_t* pReturnedTag) {
  if (pReturnedTag) *pReturnedTag = 0;  // the frame stays where it is: the renderer keeps nothing
  benchmark::DoNotOptimize(pixels.data());
  return hWnd == &benchwin::g_window;
}

bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame) {  // frames go nowhere
  if (hWnd != &benchwin::g_window) return false;
  *pFrame = PresentedFrame{};
  return true;
}

}  // namespace win32
