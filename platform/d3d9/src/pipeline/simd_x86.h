// simd_x86.h - the eight-lane operations that need x86-64 instructions, beside simd.h's portable
// ones. Only the fast paths' kernel files include it, and CMake builds those for x86-64 alone.
#pragma once

#if !defined(__x86_64__)
#error "simd_x86.h is for x86-64 builds: the fast paths' kernels are left out elsewhere"
#endif

#include <immintrin.h>

#include "simd.h"

namespace d3d9sw::simd {

// a < b ? a : b and a > b ? a : b, lane by lane: the processor's min and max, which return their
// second operand whenever the comparison fails (NaN, or zeros of either sign), exactly so.
SIMD_INLINE v8f Min(v8f a, v8f b) { return (v8f)_mm256_min_ps((__m256)a, (__m256)b); }
SIMD_INLINE v8f Max(v8f a, v8f b) { return (v8f)_mm256_max_ps((__m256)a, (__m256)b); }
SIMD_INLINE v8i Min(v8i a, v8i b) { return (v8i)_mm256_min_epi32((__m256i)a, (__m256i)b); }
SIMD_INLINE v8i Max(v8i a, v8i b) { return (v8i)_mm256_max_epi32((__m256i)a, (__m256i)b); }

// Clamps to [0, 1]; NaN becomes 0, as the general paths' saturate does.
SIMD_INLINE v8f Saturate(v8f v) { return Min(Max(v, Splat(0.f)), Splat(1.f)); }  // Max(NaN, 0) is 0

// [0, 1] -> 0..255, rounded half up as the general paths do; NaN -> 0.
SIMD_INLINE v8u ToByte(v8f v) { return (v8u)ToInt(Saturate(v) * Splat(255.f) + Splat(0.5f)); }

}  // namespace d3d9sw::simd
