// simd_target.h - how the pixel pipeline's vector kernels are built for the processor, and
// whether they can run on this one.
#pragma once

namespace d3d9sw::simd {

// Kernels and their helpers are built for AVX2 (with its gathers), whatever the build's baseline,
// and the fast paths run only where the processor has it (SimdAvailable); elsewhere the general
// paths draw. Without FMA in the target, products and sums round apart, as in the general paths.
#if defined(__x86_64__) && !defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
#define SIMD_TARGET __attribute__((target("avx2")))
#define SIMD_KERNEL SIMD_TARGET
inline bool SimdAvailable() { return __builtin_cpu_supports("avx2"); }
#else
#define SIMD_TARGET
#define SIMD_KERNEL
inline bool SimdAvailable() { return true; }
#endif
#define SIMD_INLINE [[gnu::always_inline]] inline SIMD_TARGET

}  // namespace d3d9sw::simd
