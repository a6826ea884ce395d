// texture_sampler.h - sampling 2-D and cube textures with a sampler's states.
//
// In: a SamplerBinding (decoded texels and sampler states) and coordinates for a batch of pixels
// in 2 x 2 quads. Out: r, g, b, a in [0, 1] for each pixel. Texel centres lie at
// (i + 0.5) / size; filters point and linear, mip filters none, point and linear with the level
// chosen from each quad's coordinate differences; address modes wrap, mirror, clamp, border and
// mirror-once. Cube coordinates are directions: the face is the major axis, oriented as Direct3D
// orients cube faces. A binding with no texture gives (0, 0, 0, 1).
#pragma once

#include "../shader/shader_program.h"
#include "draw_state.h"

namespace d3d9sw {

// With `gradients` (texldd) each pixel's level comes from its given gradients, scaled to texels
// of the first level as the quad's differences are; `mode` and `lod` are then not used. With
// `fastSampler` (the draw plan's choice), lookups the fast sampler covers go through it.
void SampleTexture(const SamplerBinding& sampler, bool fastSampler, const float* u, const float* v, const float* w,
                   int count, LodMode mode, const float* lod, float* r, float* g, float* b,
                   float* a, const TextureGradients* gradients = nullptr);

// The general path alone, without the fast one (fast_sampler.h) that SampleTexture takes where it
// covers the states: for tests that hold the two against each other.
void SampleTextureGeneral(const SamplerBinding& sampler, const float* u, const float* v,
                          const float* w, int count, LodMode mode, const float* lod, float* r,
                          float* g, float* b, float* a, const TextureGradients* gradients = nullptr);

// Face and face coordinates (in [0, 1]) of a cube-map direction.
void CubeFaceCoords(float x, float y, float z, int* face, float* s, float* t);

}  // namespace d3d9sw
