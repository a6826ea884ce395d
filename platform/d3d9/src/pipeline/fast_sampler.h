// fast_sampler.h - the sampler's fast path: one texture level read with one filter, eight pixels
// at a time.
//
// In: a SamplerBinding whose result does not depend on the pixel footprint (no mip filter or a
// single level, the same filter for magnification and minification) with address modes the path
// covers: wrap on power-of-two sizes and clamp for 2-D textures, cube maps (whose faces clamp).
// Out: the same r, g, b, a as SampleTexture gives for those states, bit for bit: the same
// coordinate arithmetic, the same 8-bit fixed-point weights and two-channels-per-word lerps,
// done on vectors with the texel addressing resolved once per call instead of once per texel.
// Everything else (mip maps, mirror and border addressing, other sizes, explicit or gradient
// levels) stays with the general path.
#pragma once

#include <cstdint>

#include "draw_state.h"

namespace d3d9sw {

struct FastSampler {
  bool linear = false;
  bool cube = false;
  bool wrapU = false, wrapV = false;  // power-of-two wrap (a mask); otherwise clamp
  int width = 0, height = 0;          // of the level read (every face of a cube has this size)
  int widthLog2 = -1;                 // where the width is a power of two
  float widthF = 0, heightF = 0;      // the sizes as floats, for the coordinate arithmetic
  const uint32_t* texels[6] = {};     // the level of each face, 0xAARRGGBB, rows packed
  // A cube's faces as element offsets from face 0, for vector gathers (faceGather: they fit in
  // 32 bits); otherwise texels are read a lane at a time.
  alignas(32) int32_t faceOffset[8] = {};
  bool faceGather = false;
};

// Fills *out and returns true when the binding, sampled with `mode`, is covered by the fast path.
bool PrepareFastSampler(const SamplerBinding& binding, LodMode mode, FastSampler* out);

// Samples `count` coordinates (u, v and, for cubes, w as a direction) into r, g, b, a in
// [0, 1]; nothing past `count` is read or written. `w` may be null for a cube, meaning 0.
void SampleFast(const FastSampler& sampler, const float* u, const float* v, const float* w,
                int count, float* r, float* g, float* b, float* a);

}  // namespace d3d9sw
