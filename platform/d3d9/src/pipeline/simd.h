// simd.h - eight-lane vectors for the pixel pipeline's fast paths.
//
// The vectors are GCC/Clang vector extensions; the kernels that use them are built for AVX2 and
// run only where the processor has it (simd_target.h), the general paths drawing elsewhere. Every
// operation here is plain IEEE arithmetic (no fused multiply-add, no approximate reciprocal), so
// the kernels give the same bits as the general paths they stand in for.
// Kernels call only SIMD_INLINE functions (lambdas do not take the kernel's target in Clang).
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "simd_target.h"

namespace d3d9sw::simd {

constexpr int kLanes = 8;

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));


SIMD_INLINE v8f Load(const float* p) {
  v8f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
SIMD_INLINE v8i Load(const int32_t* p) {
  v8i v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
SIMD_INLINE v8u Load(const uint32_t* p) {
  v8u v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T>
SIMD_INLINE void Store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Written as a shuffle of lane 0: the element-by-element constructor is built from inserts
// inside the AVX2 clones of kernels, while the shuffle becomes one broadcast.
SIMD_INLINE v8f Splat(float f) {
  v8f v = {f};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
SIMD_INLINE v8i Splat(int32_t i) {
  v8i v = {i};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
SIMD_INLINE v8u Splat(uint32_t i) {
  v8u v = {i};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}

SIMD_INLINE v8i ToInt(v8f v) { return __builtin_convertvector(v, v8i); }  // truncates
SIMD_INLINE v8f ToFloat(v8i v) { return __builtin_convertvector(v, v8f); }
SIMD_INLINE v8f ToFloat(v8u v) { return __builtin_convertvector((v8i)v, v8f); }  // v < 2^31

// Lane-wise choice: where mask (all ones or zero per lane) is set, a; elsewhere b.
SIMD_INLINE v8f Select(v8i mask, v8f a, v8f b) { return (v8f)((mask & (v8i)a) | (~mask & (v8i)b)); }
SIMD_INLINE v8i Select(v8i mask, v8i a, v8i b) { return (mask & a) | (~mask & b); }

// a < b ? a : b and a > b ? a : b, lane by lane: the processor's min and max, which return their
// second operand whenever the comparison fails (NaN, or zeros of either sign), exactly so.
SIMD_INLINE v8f Min(v8f a, v8f b) { return (v8f)_mm256_min_ps((__m256)a, (__m256)b); }
SIMD_INLINE v8f Max(v8f a, v8f b) { return (v8f)_mm256_max_ps((__m256)a, (__m256)b); }
SIMD_INLINE v8i Min(v8i a, v8i b) { return (v8i)_mm256_min_epi32((__m256i)a, (__m256i)b); }
SIMD_INLINE v8i Max(v8i a, v8i b) { return (v8i)_mm256_max_epi32((__m256i)a, (__m256i)b); }

// floor() for |v| < 2^31: truncate, then step down where truncation went up.
SIMD_INLINE v8f Floor(v8f v) {
  v8f t = ToFloat(ToInt(v));
  return t - Select(t > v, Splat(1.f), Splat(0.f));
}

// Clamps to [0, 1]; NaN becomes 0, as the general paths' saturate does.
SIMD_INLINE v8f Saturate(v8f v) { return Min(Max(v, Splat(0.f)), Splat(1.f)); }  // Max(NaN, 0) is 0

// [0, 1] -> 0..255, rounded half up as the general paths do; NaN -> 0.
SIMD_INLINE v8u ToByte(v8f v) { return (v8u)ToInt(Saturate(v) * Splat(255.f) + Splat(0.5f)); }

}  // namespace d3d9sw::simd
