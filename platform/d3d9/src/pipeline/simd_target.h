// simd_target.h - how the pixel pipeline's vector kernels are built for the processor, and
// whether they can run on this one.
#pragma once

namespace d3d9sw::simd {

// The fast paths' kernels use x86-64 vector instructions: they are built for AVX2 (with its
// gathers), whatever the build's baseline, and run only where the processor has it
// (SimdAvailable); elsewhere the general paths draw. Without FMA in the target, products and sums
// round apart, as in the general paths. On other processors the kernels' files are not built
// (no_fast_paths.cpp stands in for them) and SimdAvailable is false; code on the portable vector
// types of simd.h still builds there, for the processor's own vectors.
#if defined(__x86_64__) && !defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
#define SIMD_TARGET __attribute__((target("avx2")))
#define SIMD_KERNEL SIMD_TARGET
inline bool SimdAvailable() { return __builtin_cpu_supports("avx2"); }
#elif defined(__x86_64__)
#define SIMD_TARGET
#define SIMD_KERNEL
inline bool SimdAvailable() { return true; }
#else
#define SIMD_TARGET
#define SIMD_KERNEL
inline bool SimdAvailable() { return false; }
#endif
#define SIMD_INLINE [[gnu::always_inline]] inline SIMD_TARGET

}  // namespace d3d9sw::simd
