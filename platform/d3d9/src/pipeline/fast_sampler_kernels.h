// fast_sampler_kernels.h - the fast sampler's arithmetic for eight coordinates in vectors: the
// filtered channels of a 2-D or cube lookup. Inlined by the sampler's own loops
// (fast_sampler.cpp) and by the 1.x shader path (fast_ps1x.cpp), whose lookups need no trip
// through memory. The ...Of templates are specialised for one filter and addressing, so that the
// loops calling them test no sampler flag per lookup.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "fast_sampler.h"
#include "simd_x86.h"

namespace d3d9sw::sampling {

using namespace simd;

// Coordinates are pinned to +-2^24 texels before conversion, as in the general path.
constexpr float kCoordLimit = 16777216.f;
constexpr uint32_t kWeightOne = 256;

// The lookup's result: r, g, b, a in [0, 1].
struct Channels {
  v8f r, g, b, a;
};

// The instructions' own operand order gives the general path's comparisons exactly:
// max_ps(a, b) is a > b ? a : b, min_ps(a, b) is a < b ? a : b (b where either is NaN).
SIMD_INLINE v8f MaxOf(v8f a, v8f b) { return (v8f)_mm256_max_ps((__m256)a, (__m256)b); }
SIMD_INLINE v8f MinOf(v8f a, v8f b) { return (v8f)_mm256_min_ps((__m256)a, (__m256)b); }

SIMD_INLINE v8f PinCoord(v8f c) {
  c = (v8f)((v8i)(c == c) & (v8i)c);  // NaN -> 0
  return MinOf(MaxOf(c, Splat(-kCoordLimit)), Splat(kCoordLimit));
}

// floor(), exact for every pinned coordinate.
SIMD_INLINE v8f FloorOf(v8f v) { return (v8f)_mm256_floor_ps((__m256)v); }

SIMD_INLINE v8i Address(v8i i, int size, bool wrap) {
  if (wrap) return i & Splat(size - 1);
  return (v8i)_mm256_min_epi32(_mm256_max_epi32((__m256i)i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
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

typedef int16_t v16s __attribute__((vector_size(32)));

// Texels split into two channels per 32-bit word, each in a 16-bit half: red and blue, alpha
// and green.
struct SplitTexels {
  v8u rb, ag;
};
SIMD_INLINE SplitTexels Split(v8u c) {
  const v8u lo = Splat(0x00FF00FFu);
  return {c & lo, (c >> 8) & lo};
}

// The general path's 8-bit lerp (a * (256 - f) + b * f) >> 8 on each 16-bit half, which is
// a + floor((b - a) * f / 256): a signed high-half product of (b - a) * 128 and 2f, both within
// 16 bits. `f2` holds 2f in both halves of each word.
SIMD_INLINE v8u LerpHalves(v8u a, v8u b, v8u f2) {
  const v16s d = ((v16s)b - (v16s)a) << 7;
  return (v8u)((v16s)a + (v16s)_mm256_mulhi_epi16((__m256i)d, (__m256i)f2));
}
SIMD_INLINE SplitTexels Lerp(SplitTexels a, SplitTexels b, v8u f2) {
  return {LerpHalves(a.rb, b.rb, f2), LerpHalves(a.ag, b.ag, f2)};
}
// A weight 0..255 as LerpHalves takes it.
SIMD_INLINE v8u HalvesWeight(v8u f) { return (f << 1) | (f << 17); }

// Channel values 0..255 to [0, 1], as the general path's Unpack: the channel times 1 / 255.
SIMD_INLINE v8f Unit(v8u c) { return ToFloat(c) * Splat(1.f / 255.f); }

SIMD_INLINE Channels ChannelsOf(v8u c) {
  const v8u byte = Splat(255u);
  return {Unit((c >> 16) & byte), Unit((c >> 8) & byte), Unit(c & byte), Unit(c >> 24)};
}
SIMD_INLINE Channels ChannelsOf(SplitTexels c) {
  const v8u half = Splat(0xFFFFu);
  return {Unit(c.rb >> 16), Unit(c.ag & half), Unit(c.rb & half), Unit(c.ag >> 16)};
}

SIMD_INLINE void Store(const Channels& c, float* r, float* g, float* b, float* a) {
  simd::Store(r, c.r);
  simd::Store(g, c.g);
  simd::Store(b, c.b);
  simd::Store(a, c.a);
}

SIMD_INLINE v8f AbsOf(v8f v) { return (v8f)((v8i)v & Splat(0x7FFFFFFF)); }

// Face and face coordinates of cube directions, as CubeFaceCoords computes them.
SIMD_INLINE void CubeFaces(v8f x, v8f y, v8f z, v8i* face, v8f* s, v8f* t) {
  const v8f zero = Splat(0.f);
  // |x|: where the scalar code keeps -0 this gives +0, which compares and divides the same way
  // (and NaN stays NaN, every comparison with it failing as in the scalar code).
  v8f ax = AbsOf(x), ay = AbsOf(y), az = AbsOf(z);
  v8i isX = (ax >= ay) & (ax >= az);
  v8i isY = ~isX & (ay >= az);
  v8i xPos = x >= zero, yPos = y >= zero, zPos = z >= zero;
  // The faces number +x, -x, +y, -y, +z, -z from 0: -z (5) less 4 for x, 2 for y, 1 (a mask's
  // -1) where the axis taken is positive. Three constants instead of six keep registers free.
  static_assert(D3DCUBEMAP_FACE_POSITIVE_X == 0 && D3DCUBEMAP_FACE_NEGATIVE_X == 1 && D3DCUBEMAP_FACE_POSITIVE_Y == 2 &&
                D3DCUBEMAP_FACE_NEGATIVE_Y == 3 && D3DCUBEMAP_FACE_POSITIVE_Z == 4 && D3DCUBEMAP_FACE_NEGATIVE_Z == 5);
  const v8i positive = Select(isX, xPos, Select(isY, yPos, zPos));
  *face = Splat((int)D3DCUBEMAP_FACE_NEGATIVE_Z) + positive + (isX & Splat(-4)) + (isY & Splat(-2));
  v8f ma = Select(isX, ax, Select(isY, ay, az));
  v8f sc = Select(isX, Select(xPos, -z, z), Select(isY, x, Select(zPos, x, -x)));
  v8f tc = Select(isY, Select(yPos, z, -z), -y);
  v8i degenerate = ~(ma > zero);  // zero or NaN: the centre of the face
  v8f half = Splat(0.5f), one = Splat(1.f);
  *s = Select(degenerate, half, half * (sc / ma + one));
  *t = Select(degenerate, half, half * (tc / ma + one));
}

// The offset of a row's first texel; wrapping in u needs a power-of-two width, so a shift.
SIMD_INLINE v8i RowStart(const FastSampler& s, v8i row, bool wrapU) {
  return wrapU ? row << s.widthLog2 : row * s.width;
}

// The texels at `index` and the ones after them in memory, for eight lanes: half as many loads as
// two gathers of single texels (a gather costs about a cycle per element), each lane's pair read
// as one 64-bit element. The lanes are gathered in the order 0, 1, 4, 5 and 2, 3, 6, 7, so that
// one shuffle per result puts them back in order.
SIMD_INLINE void GatherPairs(const uint32_t* texels, v8i index, v8u* first, v8u* second) {
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  const __m256i at = _mm256_permutevar8x32_epi32((__m256i)index, order);
  const long long* base = reinterpret_cast<const long long*>(texels);
  // Lanes 0, 1, 4, 5 and 2, 3, 6, 7: texel and successor in each 64-bit element.
  const __m256 a = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(at), 4));
  const __m256 b = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(at, 1), 4));
  *first = (v8u)_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = (v8u)_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Texel loads for Filter: from one level, or from each lane's face of a cube. kOneBlock: every
// texel lies in one block of memory, at offsets() plus its index in the level.
struct LevelTexels {
  static constexpr bool kOneBlock = true;
  const uint32_t* texels;
  SIMD_INLINE v8u operator()(v8i index) const { return Gather(texels, index); }
  SIMD_INLINE const uint32_t* block() const { return texels; }
  SIMD_INLINE v8i offsets() const { return Splat(0); }
};
template <bool kFaceGather>
struct FaceTexels {
  static constexpr bool kOneBlock = kFaceGather;
  const FastSampler& s;
  v8i face;
  SIMD_INLINE v8u operator()(v8i index) const { return GatherOf<kFaceGather>(s, face, index); }
  SIMD_INLINE const uint32_t* block() const { return s.texels[0]; }
  SIMD_INLINE v8i offsets() const {
    return (v8i)_mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(s.faceOffset)),
                                            (__m256i)face);
  }
};

// A bilinear footprint: its four texels' offsets in their block (top-left, top-right,
// bottom-left, bottom-right) and its weights as LerpHalves takes them. Computed apart from the
// loads, so that a loop can find the footprints of many groups before it waits for any texel.
struct Footprint {
  v8i at00, at10, at01, at11;
  v8u fx, fy;
};

// The bilinear footprint at face coordinates (s, t) in [0, 1] (texel centres at (i + 0.5) / size),
// its offsets from `base`.
SIMD_INLINE Footprint FootprintOf(const FastSampler& s, v8f fs, v8f ft, bool wrapU, bool wrapV, v8i base) {
  const v8f w = Splat(s.widthF), h = Splat(s.heightF);
  v8f x = PinCoord(fs * w - Splat(0.5f)), y = PinCoord(ft * h - Splat(0.5f));
  v8f floorX = FloorOf(x), floorY = FloorOf(y);
  v8i x0 = ToInt(floorX), y0 = ToInt(floorY);
  Footprint f;
  f.fx = HalvesWeight((v8u)ToInt((x - floorX) * Splat((float)kWeightOne)));
  f.fy = HalvesWeight((v8u)ToInt((y - floorY) * Splat((float)kWeightOne)));
  v8i ax0 = Address(x0, s.width, wrapU), ax1 = Address(x0 + 1, s.width, wrapU);
  v8i row0 = base + RowStart(s, Address(y0, s.height, wrapV), wrapU);
  v8i row1 = base + RowStart(s, Address(y0 + 1, s.height, wrapV), wrapU);
  f.at00 = row0 + ax0, f.at10 = row0 + ax1, f.at01 = row1 + ax0, f.at11 = row1 + ax1;
  return f;
}

// The footprint's texels from `block`, filtered.
SIMD_INLINE SplitTexels FilterFootprint(const uint32_t* block, const Footprint& f) {
  // Where every lane's right texel follows its left one in the row (all but the lanes that wrap
  // or clamp at the row's end), each row's two are read as one pair.
  v8u t00, t10, t01, t11;
  if (_mm256_movemask_ps((__m256)((f.at10 - f.at00) == Splat(1))) == 0xFF) {
    GatherPairs(block, f.at00, &t00, &t10);
    GatherPairs(block, f.at01, &t01, &t11);
  } else {
    t00 = Gather(block, f.at00), t10 = Gather(block, f.at10);
    t01 = Gather(block, f.at01), t11 = Gather(block, f.at11);
  }
  return Lerp(Lerp(Split(t00), Split(t10), f.fx), Lerp(Split(t01), Split(t11), f.fx), f.fy);
}

// The filtered texels at face coordinates (s, t) in [0, 1] (texel centres at (i + 0.5) / size),
// split into halves, with `fetch` reading the texels at level offsets. kLinear: as s.linear says.
template <bool kLinear, class Fetch>
SIMD_INLINE SplitTexels FilterSplitOf(const FastSampler& s, v8f fs, v8f ft, bool wrapU, bool wrapV, Fetch fetch) {
  if (kLinear) {
    if constexpr (Fetch::kOneBlock) return FilterFootprint(fetch.block(), FootprintOf(s, fs, ft, wrapU, wrapV, fetch.offsets()));
    const Footprint f = FootprintOf(s, fs, ft, wrapU, wrapV, Splat(0));
    const SplitTexels c00 = Split(fetch(f.at00)), c10 = Split(fetch(f.at10));
    const SplitTexels c01 = Split(fetch(f.at01)), c11 = Split(fetch(f.at11));
    return Lerp(Lerp(c00, c10, f.fx), Lerp(c01, c11, f.fx), f.fy);
  }
  const v8i x = ToInt(FloorOf(PinCoord(fs * Splat(s.widthF)))), y = ToInt(FloorOf(PinCoord(ft * Splat(s.heightF))));
  return Split(fetch(RowStart(s, Address(y, s.height, wrapV), wrapU) + Address(x, s.width, wrapU)));
}

// The same as channels in [0, 1].
template <bool kLinear, class Fetch>
SIMD_INLINE Channels FilterOf(const FastSampler& s, v8f fs, v8f ft, bool wrapU, bool wrapV, Fetch fetch) {
  return ChannelsOf(FilterSplitOf<kLinear>(s, fs, ft, wrapU, wrapV, fetch));
}

// The filtered channels of a 2-D level at (u, v), for a sampler with the given filter and
// addressing.
template <bool kLinear, bool kWrapU, bool kWrapV>
SIMD_INLINE Channels Texels2DOf(const FastSampler& s, v8f u, v8f v) {
  return FilterOf<kLinear>(s, u, v, kWrapU, kWrapV, LevelTexels{s.texels[0]});
}

// The filtered channels of a cube in direction (x, y, z); faces clamp at their edges.
template <bool kLinear, bool kFaceGather>
SIMD_INLINE Channels TexelsCubeOf(const FastSampler& s, v8f x, v8f y, v8f z) {
  v8i face;
  v8f fs, ft;
  CubeFaces(x, y, z, &face, &fs, &ft);
  return FilterOf<kLinear>(s, fs, ft, false, false, FaceTexels<kFaceGather>{s, face});
}

// The bilinear footprint of a cube in direction (x, y, z), its offsets from face 0's first texel
// (for samplers whose faces a gather reaches).
SIMD_INLINE Footprint CubeFootprintOf(const FastSampler& s, v8f x, v8f y, v8f z) {
  v8i face;
  v8f fs, ft;
  CubeFaces(x, y, z, &face, &fs, &ft);
  return FootprintOf(s, fs, ft, false, false, FaceTexels<true>{s, face}.offsets());
}

// Split texels packed again as 0xAARRGGBB: every half holds a channel of 0..255.
SIMD_INLINE v8u Pack(SplitTexels c) { return c.rb | (c.ag << 8); }

// One channel of packed texels (shift 16 red, 8 green, 0 blue, 24 alpha) in [0, 1].
SIMD_INLINE v8f Channel(v8u c, int shift) { return Unit((c >> shift) & Splat(255u)); }

// The filtered texels of any sampler the fast path takes, packed 0xAARRGGBB, its filter and
// addressing read at each call: for loops that are not specialised per sampler.
SIMD_INLINE v8u PackedTexels(const FastSampler& s, v8f u, v8f v, v8f w) {
  if (s.cube) {
    v8i face;
    v8f fs, ft;
    CubeFaces(u, v, w, &face, &fs, &ft);
    if (s.faceGather)
      return Pack(s.linear ? FilterSplitOf<true>(s, fs, ft, false, false, FaceTexels<true>{s, face})
                           : FilterSplitOf<false>(s, fs, ft, false, false, FaceTexels<true>{s, face}));
    return Pack(s.linear ? FilterSplitOf<true>(s, fs, ft, false, false, FaceTexels<false>{s, face})
                         : FilterSplitOf<false>(s, fs, ft, false, false, FaceTexels<false>{s, face}));
  }
  const LevelTexels level{s.texels[0]};
  return Pack(s.linear ? FilterSplitOf<true>(s, u, v, s.wrapU, s.wrapV, level)
                       : FilterSplitOf<false>(s, u, v, s.wrapU, s.wrapV, level));
}

}  // namespace d3d9sw::sampling
