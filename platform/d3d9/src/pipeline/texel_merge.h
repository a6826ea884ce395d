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
#include <memory>

#include "raster_records.h"

namespace d3d9sw {

// What the pass needs of one draw state and target kind, prepared once (draw_plan.h).
struct PreparedTexelMerge;

// Null when the state needs the separate shading and merge.
std::shared_ptr<const PreparedTexelMerge> PrepareTexelMerge(const DrawState& state, bool colorHasAlpha, bool hasDepth);

// Shades and writes the buffer's pixels; the caller then empties it.
void ShadeAndMergeTexelFast(const PreparedTexelMerge& prepared, const ShadeBuffer& sb, uint32_t* color,
                            uint32_t* depth, int width);

}  // namespace d3d9sw
