// general_merge.h - the general path from shaded pixels to the target: the late depth and stencil
// tests, alpha test, every blend factor and operation, separate alpha blending and the write mask,
// one pixel at a time in Direct3D's order. pixel_merge.h is its vector twin for the states it
// covers, with the same bytes.
//
// In: a ShadeBuffer whose batch has been shaded, its DrawState, the buffers. Out: for every
// covered pixel that survives, depth written (when enabled) and colour written.
#pragma once

#include <cstdint>

#include <d3d9.h>

#include "raster_records.h"

namespace d3d9sw {

// Whether a depth (or stencil, or alpha) value `incoming` passes `func` against `stored`.
bool DepthPasses(DWORD func, uint32_t incoming, uint32_t stored);

// For draws with lateDepthStencil: after shading, in Direct3D's order, the alpha test, the
// stencil test and the depth test (with the shader's depth where it writes one), updating the
// stencil by the outcome. Pixels that fail are marked killed.
void TestDepthStencilLate(const DrawState& st, ShadeBuffer& sb, const uint32_t* depth, int width);

// Writes the shaded pixels that are covered and not killed; empties the buffer.
void MergePixelsGeneral(const DrawState& st, ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width,
                        bool colorHasAlpha);

}  // namespace d3d9sw
