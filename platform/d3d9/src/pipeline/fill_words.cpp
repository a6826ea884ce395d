// fill_words.cpp - see fill_words.h.
#include "fill_words.h"

#include <algorithm>
#include <cstring>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

// Thirty-two words a step, then eight at a time, then the last eight words again, overlapping
// (n >= 8).
SIMD_KERNEL void FillVectors(uint32_t* p, size_t n, uint32_t value) {
  const v8u v = Splat(value);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::memcpy(p + i, &v, sizeof v);
    std::memcpy(p + i + 8, &v, sizeof v);
    std::memcpy(p + i + 16, &v, sizeof v);
    std::memcpy(p + i + 24, &v, sizeof v);
  }
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &v, sizeof v);
  if (i < n) std::memcpy(p + n - 8, &v, sizeof v);
}

}  // namespace

void FillWords(uint32_t* p, size_t n, uint32_t value) {
  if (n >= 8 && SimdAvailable()) {
    FillVectors(p, n, value);
    return;
  }
  std::fill(p, p + n, value);
}

}  // namespace d3d9sw
