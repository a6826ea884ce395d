// simd_target.h - how the pixel pipeline's vector kernels are built for the processor, and
// whether they can run on this one.
#pragma once

namespace d3d9sw::simd {

// Kernels and their helpers. GCC builds each kernel for the baseline and for AVX2, and the loader
// picks the one the processor runs (what a kernel calls is inlined into each build).
// Clang refuses 32-byte vectors in baseline code, so there they are built for AVX2 alone, and
// the fast paths run only where the processor has it (SimdAvailable); elsewhere the general
// paths draw.
#if defined(__clang__) && defined(__x86_64__) && !defined(__AVX2__)
#define SIMD_TARGET __attribute__((target("avx2")))
#define SIMD_KERNEL SIMD_TARGET
inline bool SimdAvailable() { return __builtin_cpu_supports("avx2"); }
#elif defined(__x86_64__) && !defined(__AVX2__) && defined(__GNUC__)
#define SIMD_TARGET
#define SIMD_KERNEL __attribute__((target_clones("avx2", "default")))
inline bool SimdAvailable() { return true; }
#else
#define SIMD_TARGET
#define SIMD_KERNEL
inline bool SimdAvailable() { return true; }
#endif
#define SIMD_INLINE [[gnu::always_inline]] inline SIMD_TARGET

}  // namespace d3d9sw::simd
