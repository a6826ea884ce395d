// fill_words.cpp - see fill_words.h.
#include "fill_words.h"

#include <algorithm>
#include <cstring>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

// Sixteen words a step, then eight, then the last eight words again, overlapping (n >= 8).
SIMD_KERNEL void FillVectors(uint32_t* p, size_t n, uint32_t value) {
  const v8u v = Splat(value);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::memcpy(p + i, &v, sizeof v);
    std::memcpy(p + i + 8, &v, sizeof v);
  }
  if (i + 8 <= n) {
    std::memcpy(p + i, &v, sizeof v);
    i += 8;
  }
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
