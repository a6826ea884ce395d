// fast_paths.h - a switch that sends every draw down the general paths, for tests that hold the
// fast paths (fast_sampler, fast_stages, triangle_blocks, pixel_merge) against them.
#pragma once

#include <atomic>

#include "simd_target.h"

namespace d3d9sw {

inline std::atomic<bool> g_fastPathsEnabled{true};

inline bool FastPathsEnabled() {
  return g_fastPathsEnabled.load(std::memory_order_relaxed) && simd::SimdAvailable();
}
inline void EnableFastPathsForTesting(bool enabled) { g_fastPathsEnabled.store(enabled); }

}  // namespace d3d9sw
