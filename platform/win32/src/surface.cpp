// surface.cpp - the device's way into the window system (window_surface.h): the screen size, the
// client size of a window, and a finished frame shown in it. The core keeps a copy of the last frame of each window
// (screenshots and front-buffer reads use it) and tells the backend, which shows it and counts it.
// With the frame-rate readout on, the rate goes to stderr once a second.
#include <chrono>
#include <cstdio>
#include <cstring>

#include <window_surface.h>

#include "core_state.h"

namespace win32 {
namespace {

void ReportFrameRate(core::State& s) {
  double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (std::optional<double> rate = s.frameRate->FramePresented(now)) {
    const std::string& name = s.options.programName;
    std::fprintf(stderr, "%s: %.1f fps\n", name.empty() ? "frame rate" : name.c_str(), *rate);
  }
}

// Whether w and every window it lies in are shown and not minimised.
bool OnScreen(const core::Window& w) {
  for (const core::Window* v = &w; v; v = v->parent ? core::FindWindow(v->parent) : nullptr)
    if (!v->visible || v->minimized) return false;
  return true;
}

}  // namespace

bool GetScreenSize(int* pWidth, int* pHeight) {
  if (!core::Started()) return false;  // S() would start the default backend
  const core::State& s = core::S();
  if (pWidth) *pWidth = s.backend->SystemMetric(SM_CXSCREEN);
  if (pHeight) *pHeight = s.backend->SystemMetric(SM_CYSCREEN);
  return true;
}

bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight) {
  core::Window* w = core::FindWindow(hWnd);
  if (!w) return false;
  SIZE c = core::ClientSize(*w);
  if (pWidth) *pWidth = c.cx;
  if (pHeight) *pHeight = c.cy;
  return true;
}

namespace {

// The window's frame storage holds a new width x height frame: count it and show it.
void FrameShown(HWND hWnd, core::Window& w, int width, int height, bool paced) {
  w.frameWidth = width;
  w.frameHeight = height;
  core::State& s = core::S();
  s.framesPresented++;
  if (s.frameRate) ReportFrameRate(s);
  s.backend->FramePresented(hWnd, paced);
}

}  // namespace

bool PresentWindowFrame(HWND hWnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                        bool paced) {
  core::Window* w = core::FindWindow(hWnd);
  if (!w) return false;
  if (!pixels || width <= 0 || height <= 0 || pitchBytes < width * 4) return false;
  w->frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  w->frameTag = 0;  // the storage holds other pixels now
  const auto* row = reinterpret_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y, row += pitchBytes)
    std::memcpy(&w->frame[static_cast<size_t>(y) * width], row, static_cast<size_t>(width) * 4);
  FrameShown(hWnd, *w, width, height, paced);
  return true;
}

bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>& pixels, int width, int height, bool paced,
                              uint64_t tag, uint64_t* pReturnedTag) {
  if (pReturnedTag) *pReturnedTag = 0;
  core::Window* w = core::FindWindow(hWnd);
  if (!w) return false;
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  // Storage of another size comes back resized: its pixels are not the ones handed over.
  if (pReturnedTag && w->frame.size() == pixels.size()) *pReturnedTag = w->frameTag;
  w->frame.swap(pixels);
  pixels.resize(w->frame.size());
  w->frameTag = tag;
  FrameShown(hWnd, *w, width, height, paced);
  return true;
}

bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame) {
  const core::Window* w = core::FindWindow(hWnd);
  if (!w || !pFrame) return false;
  *pFrame = PresentedFrame{};
  if (w->frameWidth > 0) {
    pFrame->pixels = w->frame.data();
    pFrame->width = w->frameWidth;
    pFrame->height = w->frameHeight;
  }
  if (OnScreen(*w)) {
    POINT origin{};
    if (!core::S().backend->ShownClientOrigin(hWnd, &origin)) origin = core::ClientOrigin(*w);
    SIZE size = core::ClientSize(*w);
    pFrame->client = RECT{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
  }
  return true;
}

}  // namespace win32
