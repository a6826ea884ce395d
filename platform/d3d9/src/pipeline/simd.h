// simd.h - eight-lane vectors for the pixel pipeline's fast paths.
//
// The vectors are GCC/Clang vector extensions, which every processor builds; what needs x86-64
// instructions is in simd_x86.h. The kernels that use them are built for AVX2 and run only where
// the processor has it (simd_target.h), the general paths drawing elsewhere. Every operation here
// is plain IEEE arithmetic (no fused multiply-add, no approximate reciprocal), so the kernels give
// the same bits as the general paths they stand in for.
// Kernels call only SIMD_INLINE functions (lambdas do not take the kernel's target in Clang).
#pragma once

#include <cstdint>
#include <cstring>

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

// floor() for |v| < 2^31: truncate, then step down where truncation went up.
SIMD_INLINE v8f Floor(v8f v) {
  v8f t = ToFloat(ToInt(v));
  return t - Select(t > v, Splat(1.f), Splat(0.f));
}

}  // namespace d3d9sw::simd
