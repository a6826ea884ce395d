// srgb.cpp - the sRGB curve: linear below a small threshold, a 2.4 power above it.
#include "srgb.h"

#include <cmath>

namespace d3d9sw {

void SrgbToLinear(float* values, int count) {
  for (int i = 0; i < count; ++i) {
    float v = values[i] > 0.f ? (values[i] < 1.f ? values[i] : 1.f) : 0.f;  // NaN -> 0
    values[i] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  }
}

void LinearToSrgb(float* values, int count) {
  for (int i = 0; i < count; ++i) {
    float v = values[i] > 0.f ? (values[i] < 1.f ? values[i] : 1.f) : 0.f;
    values[i] = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
  }
}

}  // namespace d3d9sw
