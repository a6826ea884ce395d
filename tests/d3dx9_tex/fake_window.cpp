// fake_window.cpp - the window-surface functions the device needs, for texture tests that
// create a device without the window system: every window is 16 x 16 and frames go nowhere.
#include <window_surface.h>

namespace win32 {

bool GetScreenSize(int*, int*) { return false; }  // no window system runs

bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight) {
  if (!hWnd) return false;
  *pWidth = 16;
  *pHeight = 16;
  return true;
}

bool PresentWindowFrame(HWND hWnd, const uint32_t*, int, int, int, bool) { return hWnd != nullptr; }

bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>&, int, int, bool, uint64_t, uint64_t* pReturnedTag) {
  if (pReturnedTag) *pReturnedTag = 0;
  return hWnd != nullptr;
}
bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame) {  // no frame, on no screen
  if (!hWnd) return false;
  *pFrame = PresentedFrame{};
  return true;
}

}  // namespace win32
