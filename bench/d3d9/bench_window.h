// bench_window.h - the window stand-in the device benchmarks present into: one window of a fixed
// client size that takes frames without copying them, so that presenting costs nothing the
// benchmarks would measure.
#pragma once

#include <win32_types.h>

namespace benchwin {

// The one live window; its client area is `width` x `height` from the first call on.
HWND Window(int width, int height);

}  // namespace benchwin
