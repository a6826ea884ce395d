// texel_merge.h - fixed-function draws whose colour is one stage's texel, alone or modulated by
// the diffuse colour, shaded and merged in one pass.
//
// In: a ShadeBuffer as the rasterizer leaves it (quads, or `pixels` loose pixels), whose batch
// holds interpolated colours and texture coordinates, its DrawState, the buffers. Out: the colour and depth buffers written
// with the same bytes as the stage cascade followed by the merge (fast or general) give, eight
// lanes at a time with nothing stored in between: texels are filtered packed (0xAARRGGBB), and a
// texel written unblended is its own packed colour (a byte b unpacked to b / 255 packs back to b),
// so it goes to the target without a trip through floats. Covered: no pixel shader, fog, sRGB
// writes, late depth or stencil, specular; one stage that changes the colour, whose colour is
// its texel or texel x diffuse and whose alpha is the texel, the diffuse alpha or their product,
// read through the fast sampler; a merge pixel_merge covers.
#pragma once

#include <cstdint>

#include "raster_records.h"

namespace d3d9sw {

// Returns false, having written nothing, when the state needs the separate shading and merge;
// true when the buffer's pixels are written (the caller then empties it).
bool ShadeAndMergeTexelFast(const DrawState& state, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                            int width, bool colorHasAlpha);

}  // namespace d3d9sw
