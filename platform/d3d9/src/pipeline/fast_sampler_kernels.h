// fast_sampler_kernels.h - the fast sampler's arithmetic for eight coordinates in vectors: the
// texels of a 2-D or cube lookup, packed 0xAARRGGBB, and their unpacking to [0, 1]. Inlined by the
// sampler's own loops (fast_sampler.cpp) and by the 1.x shader path (fast_ps1x.cpp), whose
// lookups need no trip through memory.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "fast_sampler.h"
#include "simd.h"

namespace d3d9sw::sampling {

using namespace simd;

// Coordinates are pinned to +-2^24 texels before conversion, as in the general path.
constexpr float kCoordLimit = 16777216.f;
constexpr uint32_t kWeightOne = 256;

SIMD_INLINE v8f PinCoord(v8f c) {
  c = Select(c == c, c, Splat(0.f));  // NaN -> 0
  return Min(Max(c, Splat(-kCoordLimit)), Splat(kCoordLimit));
}

SIMD_INLINE v8i Address(v8i i, int size, bool wrap) {
  if (wrap) return i & Splat(size - 1);
  return Min(Max(i, Splat(0)), Splat(size - 1));
}

// Per-lane texel loads, with the processor's gather.
SIMD_INLINE v8u Gather(const uint32_t* texels, v8i index) {
  return (v8u)_mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), (__m256i)index, 4);
}
// `face` selects the level of each lane; kFaceGather: as s.faceGather says.
template <bool kFaceGather>
SIMD_INLINE v8u GatherOf(const FastSampler& s, v8i face, v8i index) {
  if (kFaceGather) {
    const v8i offsets = (v8i)_mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(s.faceOffset)),
                                                         (__m256i)face);
    return Gather(s.texels[0], offsets + index);
  }
  v8u out;
  for (int i = 0; i < kLanes; ++i) out[i] = s.texels[face[i]][index[i]];
  return out;
}
SIMD_INLINE v8u Gather(const FastSampler& s, v8i face, v8i index) {
  return s.faceGather ? GatherOf<true>(s, face, index) : GatherOf<false>(s, face, index);
}

typedef uint16_t v16h __attribute__((vector_size(32)));

// Two channels per 32-bit word (red and blue, alpha and green), each product below 2^16, so the
// channels never carry into each other: the products are 16-bit ones, with the weight in both
// halves of the word, which is the 32-bit arithmetic of the general path done in halves.
SIMD_INLINE v8u Lerp(v8u a, v8u b, v8u f) {
  const v8u lo = Splat(0x00FF00FFu);
  const v16h fb = (v16h)(f | (f << 16)), fa = (v16h)((Splat(kWeightOne) - f) | ((Splat(kWeightOne) - f) << 16));
  v8u rb = (v8u)(((v16h)(a & lo) * fa + (v16h)(b & lo) * fb) >> 8) & lo;
  v8u ag = (v8u)((v16h)((a >> 8) & lo) * fa + (v16h)((b >> 8) & lo) * fb) & Splat(0xFF00FF00u);
  return rb | ag;
}

// Packed texels to [0, 1], as the general path's Unpack: the channel times 1 / 255.
SIMD_INLINE v8f Channel(v8u c, int shift) { return ToFloat((c >> shift) & Splat(255u)) * Splat(1.f / 255.f); }

SIMD_INLINE void Unpack(v8u c, float* r, float* g, float* b, float* a) {
  Store(r, Channel(c, 16));
  Store(g, Channel(c, 8));
  Store(b, Channel(c, 0));
  Store(a, Channel(c, 24));
}

// Face and face coordinates of cube directions, as CubeFaceCoords computes them.
SIMD_INLINE void CubeFaces(v8f x, v8f y, v8f z, v8i* face, v8f* s, v8f* t) {
  const v8f zero = Splat(0.f);
  // |x| (NaN stays NaN, and every comparison with it fails, as in the scalar code).
  v8f ax = Select(x < zero, -x, x), ay = Select(y < zero, -y, y), az = Select(z < zero, -z, z);
  v8i isX = (ax >= ay) & (ax >= az);
  v8i isY = ~isX & (ay >= az);
  v8i xPos = x >= zero, yPos = y >= zero, zPos = z >= zero;
  v8i fx = Select(xPos, Splat((int)D3DCUBEMAP_FACE_POSITIVE_X), Splat((int)D3DCUBEMAP_FACE_NEGATIVE_X));
  v8i fy = Select(yPos, Splat((int)D3DCUBEMAP_FACE_POSITIVE_Y), Splat((int)D3DCUBEMAP_FACE_NEGATIVE_Y));
  v8i fz = Select(zPos, Splat((int)D3DCUBEMAP_FACE_POSITIVE_Z), Splat((int)D3DCUBEMAP_FACE_NEGATIVE_Z));
  *face = Select(isX, fx, Select(isY, fy, fz));
  v8f ma = Select(isX, ax, Select(isY, ay, az));
  v8f sc = Select(isX, Select(xPos, -z, z), Select(isY, x, Select(zPos, x, -x)));
  v8f tc = Select(isY, Select(yPos, z, -z), -y);
  v8i degenerate = ~(ma > zero);  // zero or NaN: the centre of the face
  v8f half = Splat(0.5f), one = Splat(1.f);
  *s = Select(degenerate, half, half * (sc / ma + one));
  *t = Select(degenerate, half, half * (tc / ma + one));
}

// Texel loads for Filter: from one level, or from each lane's face of a cube.
struct LevelTexels {
  const uint32_t* texels;
  SIMD_INLINE v8u operator()(v8i index) const { return Gather(texels, index); }
};
template <bool kFaceGather>
struct FaceTexels {
  const FastSampler& s;
  v8i face;
  SIMD_INLINE v8u operator()(v8i index) const { return GatherOf<kFaceGather>(s, face, index); }
};

// The filtered texels at face coordinates (s, t) in [0, 1] (texel centres at (i + 0.5) / size),
// with `fetch` reading the texels at level offsets.
// kLinear: as s.linear says.
template <bool kLinear, class Fetch>
SIMD_INLINE v8u FilterOf(const FastSampler& s, v8f fs, v8f ft, bool wrapU, bool wrapV, Fetch fetch) {
  const v8f w = Splat((float)s.width), h = Splat((float)s.height);
  const int width = s.width;
  if (kLinear) {
    v8f x = PinCoord(fs * w - Splat(0.5f)), y = PinCoord(ft * h - Splat(0.5f));
    v8f floorX = Floor(x), floorY = Floor(y);
    v8i x0 = ToInt(floorX), y0 = ToInt(floorY);
    v8u fx = (v8u)ToInt((x - floorX) * Splat((float)kWeightOne));
    v8u fy = (v8u)ToInt((y - floorY) * Splat((float)kWeightOne));
    v8i ax0 = Address(x0, s.width, wrapU), ax1 = Address(x0 + 1, s.width, wrapU);
    v8i row0 = Address(y0, s.height, wrapV) * width, row1 = Address(y0 + 1, s.height, wrapV) * width;
    v8u c00 = fetch(row0 + ax0), c10 = fetch(row0 + ax1);
    v8u c01 = fetch(row1 + ax0), c11 = fetch(row1 + ax1);
    return Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
  }
  v8i x = ToInt(Floor(PinCoord(fs * w))), y = ToInt(Floor(PinCoord(ft * h)));
  return fetch(Address(y, s.height, wrapV) * width + Address(x, s.width, wrapU));
}

// The filtered texels of a 2-D level at (u, v), for a sampler with the given filter and
// addressing (Texels2D: any).
template <bool kLinear, bool kWrapU, bool kWrapV>
SIMD_INLINE v8u Texels2DOf(const FastSampler& s, v8f u, v8f v) {
  return FilterOf<kLinear>(s, u, v, kWrapU, kWrapV, LevelTexels{s.texels[0]});
}
SIMD_INLINE v8u Texels2D(const FastSampler& s, v8f u, v8f v) {
  return s.linear ? FilterOf<true>(s, u, v, s.wrapU, s.wrapV, LevelTexels{s.texels[0]})
                  : FilterOf<false>(s, u, v, s.wrapU, s.wrapV, LevelTexels{s.texels[0]});
}

// The filtered texels of a cube in direction (x, y, z); faces clamp at their edges.
template <bool kLinear, bool kFaceGather>
SIMD_INLINE v8u TexelsCubeOf(const FastSampler& s, v8f x, v8f y, v8f z) {
  v8i face;
  v8f fs, ft;
  CubeFaces(x, y, z, &face, &fs, &ft);
  return FilterOf<kLinear>(s, fs, ft, false, false, FaceTexels<kFaceGather>{s, face});
}
SIMD_INLINE v8u TexelsCube(const FastSampler& s, v8f x, v8f y, v8f z) {
  if (s.linear) return s.faceGather ? TexelsCubeOf<true, true>(s, x, y, z) : TexelsCubeOf<true, false>(s, x, y, z);
  return s.faceGather ? TexelsCubeOf<false, true>(s, x, y, z) : TexelsCubeOf<false, false>(s, x, y, z);
}

SIMD_INLINE v8u Texels(const FastSampler& s, v8f u, v8f v, v8f w) {
  return s.cube ? TexelsCube(s, u, v, w) : Texels2D(s, u, v);
}

}  // namespace d3d9sw::sampling
