// fake_window.h - a stand-in for the window system in device tests: one fake window whose client
// size the test sets, and the last frame presented to it.
#pragma once

#include <cstdint>
#include <vector>

#include <d3d9.h>

namespace fakewin {

HWND Window();  // the one live window
void SetClientSize(int width, int height);

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // X8R8G8B8, tightly packed
  bool paced = false;
  int presents = 0;
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x] & 0x00FFFFFFu; }
};
const Frame& LastFrame();

}  // namespace fakewin
