// fake_window.cpp - definitions of the window-surface functions for device tests.
#include "fake_window.h"

#include <cstring>

#include <window_surface.h>

namespace fakewin {
namespace {
HWND__ g_window;
int g_width = 64, g_height = 48;
Frame g_frame;
}  // namespace

HWND Window() { return &g_window; }
void SetClientSize(int width, int height) {
  g_width = width;
  g_height = height;
}
const Frame& LastFrame() { return g_frame; }

}  // namespace fakewin

namespace win32 {

// No window system runs: the device reports its default screen.
bool GetScreenSize(int*, int*) { return false; }

bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight) {
  if (hWnd != fakewin::Window()) return false;
  *pWidth = fakewin::g_width;
  *pHeight = fakewin::g_height;
  return true;
}

bool PresentWindowFrame(HWND hWnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                        bool paced) {
  if (hWnd != fakewin::Window()) return false;
  fakewin::Frame& f = fakewin::g_frame;
  f.width = width;
  f.height = height;
  f.paced = paced;
  f.pixels.resize((size_t)width * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(&f.pixels[(size_t)y * width], reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitchBytes,
                (size_t)width * 4);
  ++f.presents;
  return true;
}

bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>& pixels, int width, int height, bool paced,
                              uint64_t, uint64_t* pReturnedTag) {
  if (pReturnedTag) *pReturnedTag = 0;  // the frame is copied: nothing comes back
  if (pixels.size() != (size_t)width * height) return false;
  return PresentWindowFrame(hWnd, pixels.data(), width, height, width * 4, paced);
}

// The fake window lies on no screen: its frame is kept, nothing of it is shown.
bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame) {
  if (hWnd != fakewin::Window()) return false;
  const fakewin::Frame& f = fakewin::g_frame;
  *pFrame = PresentedFrame{};
  if (f.presents > 0) {
    pFrame->pixels = f.pixels.data();
    pFrame->width = f.width;
    pFrame->height = f.height;
  }
  return true;
}

}  // namespace win32
