// reference_rasterizer.h - the naive oracle for triangle coverage: every pixel of the target
// tested against the three edges, with Direct3D 9's rules written out plainly (positions snapped
// to 1/256 pixel, pixel centres at integer coordinates, top-left fill rule).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> ReferenceCoverage(int width, int height, const float (&xy)[3][2]) {
  std::vector<uint8_t> covered((size_t)width * height, 0);
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = std::llround((double)xy[i][0] * 256.0);
    Y[i] = std::llround((double)xy[i][1] * 256.0);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return covered;
  int order[3] = {0, 1, 2};
  if (area < 0) order[1] = 2, order[2] = 1;  // clockwise on screen, where y grows downwards
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      bool inside = true;
      for (int e = 0; e < 3 && inside; ++e) {
        int a = order[e], b = order[(e + 1) % 3];
        int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
        int64_t value = dx * (py * 256 - Y[a]) - dy * (px * 256 - X[a]);
        bool topOrLeft = dy < 0 || (dy == 0 && dx > 0);
        inside = value > 0 || (value == 0 && topOrLeft);
      }
      covered[(size_t)py * width + px] = inside;
    }
  }
  return covered;
}
