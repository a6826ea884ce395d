// pixel_shading.h - colours for a batch of pixels.
//
// In: a PixelBatch with interpolated colours and texture coordinates (2 x 2 quads, see
// shader_program.h) and the DrawState of its primitive. Out: outColor[0] (and killed / outDepth
// when a pixel shader says so). With a pixel shader bound the shader VM runs; otherwise the
// fixed-function texture stages combine textures and colours, stage by stage over the whole batch.
#pragma once

#include "../shader/shader_program.h"
#include "draw_state.h"

namespace d3d9sw {

void ShadePixels(const DrawState& state, PixelBatch& batch);

// The same without the fixed-function stages' fast path (fast_stages.h), for tests that hold the
// two against each other.
void ShadePixelsGeneral(const DrawState& state, PixelBatch& batch);

}  // namespace d3d9sw
