// fog.h - Direct3D's fog: the factor from a distance, and the blend of pixels towards the fog
// colour.
//
// In: a fog formula (D3DFOG_LINEAR, EXP, EXP2) with D3DRS_FOGSTART, FOGEND and FOGDENSITY, and a
// distance: the pixel's depth for table fog, the vertex's camera-space depth (or distance, with
// D3DRS_RANGEFOGENABLE) for vertex fog. Out: the factor f in [0, 1], 1 meaning no fog; a pixel
// becomes f x colour + (1 - f) x D3DRS_FOGCOLOR, its alpha unchanged.
#pragma once

#include <d3d9.h>

#include "draw_state.h"

namespace d3d9sw {

float FogFactor(DWORD formula, float distance, float start, float end, float density);

// Blends the batch's first colour output towards the fog colour, for draws with fogMode set;
// `z` holds each pixel's depth (table fog), the specular alpha the vertex factor (vertex fog).
void ApplyFog(const DrawState& state, PixelBatch& batch, const float* z);

}  // namespace d3d9sw
