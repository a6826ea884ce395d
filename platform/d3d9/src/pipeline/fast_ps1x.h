// fast_ps1x.h - pixel shaders 1.1 to 1.3 on eight-lane vectors.
//
// In: a DrawState whose pixel shader is version 1.1-1.3, and a PixelBatch with its interpolated
// colours and texture coordinates. Out: outColor[0], the values the shader VM computes for the
// same inputs, bit for bit. Covers the arithmetic instructions (mov, add, sub, mul, mad, lrp, dp3,
// dp4, cnd, cmp) with every source modifier, shift and saturate, and the texture instructions tex,
// texcoord, texm3x2pad/tex and texm3x3pad/tex/spec/vspec where each sampler they read takes the
// sampler's fast path. The VM runs an instruction at a time over the whole batch through memory;
// here the registers of eight pixels stay together while every instruction runs over them, and
// the lookups go straight to the fast sampler. Other programs and states are left to the VM.
#pragma once

#include <cstdint>

#include "../shader/shader_program.h"
#include "draw_state.h"
#include "raster_records.h"

namespace d3d9sw {

// Returns false, having written nothing, when the program or the samplers need the VM.
bool RunPixelShader1xFast(const DrawState& state, PixelBatch& batch);

// Shades the buffer's pixels (quads, or `pixels` loose pixels, as the rasterizer leaves them) and
// merges them into the colour and depth buffers group by group, with the same bytes as
// ShadePixels followed by the merge give. Returns false, having written nothing, when the program
// needs the VM or the state a step between shading and merging (fog, sRGB writes, late depth and
// stencil tests) or a merge pixel_merge does not cover; true when the pixels are written, or
// when the buffer holds none (the caller then empties the buffer).
bool ShadeAndMergePixelShader1xFast(const DrawState& state, ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                                    int width, bool colorHasAlpha);

// Whether RunPixelShader1xFast draws this state. When it does, each pixel's colour depends on
// its own inputs alone (its lookups need no derivatives).
bool PixelShader1xFastCovers(const DrawState& state);

}  // namespace d3d9sw
