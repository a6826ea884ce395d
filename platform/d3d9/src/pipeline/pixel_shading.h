// pixel_shading.h - colours for a batch of pixels.
//
// In: a PixelBatch with interpolated colours and texture coordinates (2 x 2 quads, see
// shader_program.h) and the DrawState of its primitive. Out: outColor[0] (and killed / outDepth
// when a pixel shader says so). With a pixel shader bound the shader VM runs; otherwise the
// fixed-function texture stages combine textures and colours, stage by stage over the whole batch.
#pragma once

#include "../shader/shader_program.h"
#include "draw_plan.h"
#include "draw_state.h"

namespace d3d9sw {

// By the path `plan` (the state's) chose.
void ShadePixels(const DrawState& state, const DrawPlan& plan, PixelBatch& batch);

// The general paths alone (the VM or the stage cascade, lookups by the general sampler), for
// tests that hold the fast paths against them.
void ShadePixelsGeneral(const DrawState& state, PixelBatch& batch);

}  // namespace d3d9sw
