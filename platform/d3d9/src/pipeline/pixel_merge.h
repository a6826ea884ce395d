// pixel_merge.h - the fast path from shaded pixels to the colour and depth buffers.
//
// In: a ShadeBuffer whose batch has been shaded, its DrawState, the buffers. Out: for every
// covered pixel the pixel shader kept, depth written (when enabled) and colour written through
// the blend and the write mask: the same bytes as the general merge (general_merge.cpp), computed on
// eight-lane vectors. Covers no blending and additive blending with the factors zero, one,
// source and destination colour and alpha and their inverses; alpha test, other blend factors
// and operations, separate alpha blending, shader depth, and the stencil, fog and sRGB-write
// states are left to the general merge.
#pragma once

#include <cstdint>
#include <memory>

#include "raster_records.h"

namespace d3d9sw {

// The merge's parameters for one draw state and target kind (merge_kernels.h).
struct PreparedMerge;

// Null when the state needs the general merge: alpha test, late depth and stencil tests, fog,
// sRGB writes, other blend factors or operations, separate alpha blending.
std::shared_ptr<const PreparedMerge> PrepareMergeFast(const DrawState& state, bool colorHasAlpha, bool hasDepth);

void MergePixelsFast(const PreparedMerge& merge, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width);

}  // namespace d3d9sw
