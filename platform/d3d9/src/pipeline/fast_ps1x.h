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
#include <memory>

#include "../shader/shader_program.h"
#include "draw_state.h"
#include "raster_records.h"

namespace d3d9sw {

struct PreparedMerge;

// A program made ready for the vector path, once per draw state (draw_plan.h).
struct PreparedPixelShader1x;

// Null when the state's program (or a sampler it reads) needs the VM. Each pixel's colour then
// depends on its own inputs alone (its lookups need no derivatives).
std::shared_ptr<const PreparedPixelShader1x> PreparePixelShader1x(const DrawState& state);

// Shades the batch: outColor[0], nothing killed, no depth written.
void RunPixelShader1xFast(const PreparedPixelShader1x& prepared, PixelBatch& batch);

// Shades the buffer's pixels (quads, or `pixels` loose pixels, as the rasterizer leaves them) and
// merges them into the colour and depth buffers group by group, with the same bytes as
// RunPixelShader1xFast followed by the merge give. Only for states with nothing between shading
// and merging (no fog, sRGB writes, late depth or stencil tests) and a merge the vector merge
// covers (`merge`). The caller empties the buffer.
void ShadeAndMergePixelShader1xFast(const PreparedPixelShader1x& prepared, const PreparedMerge& merge,
                                    ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width);

}  // namespace d3d9sw
