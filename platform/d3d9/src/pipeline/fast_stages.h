// fast_stages.h - the fixed-function texture stages' fast path.
//
// In: a DrawState without a pixel shader and a PixelBatch with its interpolated colours and
// texture coordinates. Out: outColor[0], the same values, bit for bit, that the general stage
// cascade in pixel_shading.cpp computes, for the cascades this path covers: the select,
// modulate, add and subtract operations on any argument with complement and alpha replication,
// results to current or temp, specular added. Stages that only pass current on are skipped;
// each remaining stage works a channel at a time on eight-lane vectors. Anything else (other
// operations, projected coordinates, a stage that reads a texture where none is bound) is left to
// the general cascade.
#pragma once

#include <memory>

#include "../shader/shader_program.h"
#include "draw_state.h"

namespace d3d9sw {

// The stages that change something and their samplers, prepared once per draw state.
struct PreparedStages;

// Null when the state needs the general cascade. With `fastSampler`, lookups of one level take
// the fast sampler.
std::shared_ptr<const PreparedStages> PrepareTextureStagesFast(const DrawState& state, bool fastSampler);

void RunTextureStagesFast(const DrawState& state, const PreparedStages& prepared, PixelBatch& batch);

// The stages of `state` that change the colour, in order, written to `stages` (stages that hand
// current on unchanged are left out): their number, or -1 when the fast path covers not all.
int FastTextureStages(const DrawState& state, int stages[kMaxStages]);

// Whether RunTextureStagesFast draws this state with samplers that need no derivatives (one
// level, one filter), so that each pixel's colour depends on its own inputs alone.
bool TextureStagesFastCoverPerPixel(const DrawState& state);

}  // namespace d3d9sw
