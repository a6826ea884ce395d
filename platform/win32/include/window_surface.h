// window_surface.h - the narrow interface through which the Direct3D device reaches the window
// system: the size of the screen and of a window's client area, showing a finished frame in it,
// and reading back what the screen shows of it. The device includes nothing else of the window system's internals; tests of the device may
// supply their own definitions of these functions.
#pragma once

#include <cstdint>
#include <vector>

#include "win32_types.h"

namespace win32 {

// Writes the size in pixels of the running window system's primary screen (what SM_CXSCREEN and
// SM_CYSCREEN report). Returns false, writing nothing, when no window system runs yet; it does
// not start one.
bool GetScreenSize(int* pWidth, int* pHeight);

// Writes the client size of hWnd in pixels. Returns false, writing nothing, when hWnd is not a
// live window. A minimised window has a 0 x 0 client area.
bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight);

// Shows a finished frame in hWnd's client area. `pixels` are 32-bit X8R8G8B8 values (0xXXRRGGBB),
// `width` x `height` of them, rows `pitchBytes` apart from the top row down; the caller keeps
// ownership and may reuse the memory once the call returns. With `paced`, the call returns at the
// backend's next display refresh (at once where the backend has no display). Returns false when
// hWnd is not a live window.
bool PresentWindowFrame(HWND hWnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                        bool paced);

// Shows a finished frame as PresentWindowFrame does, taking the pixels instead of copying them:
// `pixels` (exactly `width` x `height` values, rows packed) becomes the window's frame, and
// `pixels` receives storage of the same size in exchange, whose contents are undefined (a frame
// shown before). Returns false, changing nothing, when hWnd is not a live window or the size is
// not width x height.
// `tag` (nonzero, or 0 for none) names the frame handed over. *pReturnedTag, where given,
// receives the tag the storage that comes back was handed over with when it holds exactly the
// pixels it held then (nothing else written into the window's frame since, same size), and 0
// otherwise: the caller may then trust what it knew of those pixels.
bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>& pixels, int width, int height, bool paced,
                              uint64_t tag = 0, uint64_t* pReturnedTag = nullptr);

// What the screen shows of a window: the frame presented into it last, drawn from the top-left
// corner of its client area and cut off at the client area's edges.
struct PresentedFrame {
  // The window's own copy of the frame, X8R8G8B8 rows `width` apart; valid until the next call
  // into the window system. Null before the first frame.
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  // The client area in screen coordinates, as the backend places the window; empty while the
  // window (or a window it lies in) is hidden or minimised.
  RECT client{};
};

// Fills *pFrame for hWnd. Returns false, writing nothing, when hWnd is not a live window.
bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame);

}  // namespace win32
