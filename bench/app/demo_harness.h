// demo_harness.h - the demo's own start-up, frame and shut-down, driven in-process on the headless
// window system, for the speed tools (frame_rate and frame_rate_bench).
//
// In: a folder holding Media/, the number of raster threads, a fixed clock, the client size. Out:
// a running renderer in g_lpD3DDevice whose RenderFrame draws the same picture every time.
#pragma once

#include <string>

namespace demo_harness {

struct Options {
  std::string workingFolder;  // must hold Media/; becomes the current folder
  int threads = 0;            // raster threads, 0: one per core
  int clockMs = 1000;         // timeGetTime reads this for the whole run
  int clientWidth = 0;        // 0: the start-up size (584 x 542 on the headless screen)
  int clientHeight = 0;
};

// Registers the class, creates and shows the main window, starts the renderer and, with a client
// size given, resizes the window so that its client area has that size. False with a reason in
// *pError when any step fails; StopDemo cleans up either way.
bool StartDemo(const Options& options, std::string* pError);
void StopDemo();

// The menu's name of display mode 0-3.
const char* ModeName(int mode);

}  // namespace demo_harness
