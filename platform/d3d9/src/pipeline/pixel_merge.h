// pixel_merge.h - the fast path from shaded pixels to the colour and depth buffers.
//
// In: a ShadeBuffer whose batch has been shaded, its DrawState, the buffers. Out: for every
// covered pixel the pixel shader kept, depth written (when enabled) and colour written through
// the blend and the write mask: the same bytes as the general merge in renderer.cpp, computed on
// eight-lane vectors. Covers no blending and additive blending with the factors zero, one,
// source and destination colour and alpha and their inverses; alpha test, other blend factors
// and operations, separate alpha blending, shader depth, and the stencil, fog and sRGB-write
// states are left to the general merge.
#pragma once

#include <cstdint>

#include "raster_records.h"

namespace d3d9sw {

// Returns false, having written nothing, when the state needs the general merge.
bool MergePixelsFast(const DrawState& state, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                     int width, bool colorHasAlpha);

}  // namespace d3d9sw
