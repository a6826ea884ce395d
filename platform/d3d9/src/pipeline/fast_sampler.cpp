// fast_sampler.cpp - see fast_sampler.h. The arithmetic mirrors texture_sampler.cpp step for
// step (its LevelSampler::Point, LevelSampler::Linear and CubeFaceCoords); a test holds the two
// against each other.
#include "fast_sampler.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "fast_sampler_kernels.h"

namespace d3d9sw {
namespace {

// n & (n - 1) clears the lowest set bit, so it is zero only for a single set bit: 8 & 7 == 0, but
// 6 & 5 == 4. Zero and negative sizes fail the n > 0 test.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

using namespace simd;
using namespace sampling;

// The lanes below `count` of the last, partial vector: the others are neither read (they load
// as 0) nor written.
SIMD_INLINE v8i TailMask(int count) {
  // Each lane compares its own index with `count`, so count 3 sets lanes 0, 1 and 2 to all ones
  // and leaves the rest zero.
  const v8i lane = {0, 1, 2, 3, 4, 5, 6, 7};
  return lane < Splat((int32_t)count);
}
// Masked-off lanes are not touched in memory, so the tail can be read without overrunning the
// caller's arrays.
SIMD_INLINE v8f LoadTail(const float* p, v8i mask) { return (v8f)_mm256_maskload_ps(p, (__m256i)mask); }
SIMD_INLINE void StoreTail(const Channels& c, v8i mask, float* r, float* g, float* b, float* a) {
  _mm256_maskstore_ps(r, (__m256i)mask, (__m256)c.r);
  _mm256_maskstore_ps(g, (__m256i)mask, (__m256)c.g);
  _mm256_maskstore_ps(b, (__m256i)mask, (__m256)c.b);
  _mm256_maskstore_ps(a, (__m256i)mask, (__m256)c.a);
}

template <bool kLinear, bool kWrapU, bool kWrapV>
SIMD_KERNEL void Sample2D(const FastSampler& sampler, const float* u, const float* v, int count, float* r,
                          float* g, float* b, float* a) {
  const FastSampler s = sampler;  // where no store of the loop can change it
  // This rounds `count` down to whole vectors. With eight lanes, 19 gives 16, and the tail handles
  // the remaining 3.
  const int whole = count & ~(kLanes - 1);
  for (int i = 0; i < whole; i += kLanes)
    Store(Texels2DOf<kLinear, kWrapU, kWrapV>(s, Load(u + i), Load(v + i)), r + i, g + i, b + i, a + i);
  // This also returns at once for count 0, with nothing read or written.
  if (whole == count) return;
  const v8i mask = TailMask(count - whole);
  StoreTail(Texels2DOf<kLinear, kWrapU, kWrapV>(s, LoadTail(u + whole, mask), LoadTail(v + whole, mask)), mask,
            r + whole, g + whole, b + whole, a + whole);
}

template <bool kLinear, bool kFaceGather>
SIMD_KERNEL void SampleCube(const FastSampler& sampler, const float* u, const float* v, const float* w,
                            int count, float* r, float* g, float* b, float* a) {
  const FastSampler s = sampler;  // where no store of the loop can change it
  const int whole = count & ~(kLanes - 1);
  for (int i = 0; i < whole; i += kLanes)
    Store(TexelsCubeOf<kLinear, kFaceGather>(s, Load(u + i), Load(v + i), w ? Load(w + i) : Splat(0.f)), r + i,
          g + i, b + i, a + i);
  if (whole == count) return;
  const v8i mask = TailMask(count - whole);
  // The tail takes the same null-`w` rule as the full vectors.
  const v8f z = w ? LoadTail(w + whole, mask) : Splat(0.f);
  StoreTail(TexelsCubeOf<kLinear, kFaceGather>(s, LoadTail(u + whole, mask), LoadTail(v + whole, mask), z), mask,
            r + whole, g + whole, b + whole, a + whole);
}

using SampleFn = void (*)(const FastSampler& s, const float* u, const float* v, const float* w, int count,
                          float* r, float* g, float* b, float* a);

// This adapter gives the 2-D loops the cube signature, so that both kinds fit in one SampleFn.
template <bool kLinear, bool kWrapU, bool kWrapV>
SIMD_KERNEL void Sample2DIgnoringW(const FastSampler& s, const float* u, const float* v, const float*, int count, float* r,
                       float* g, float* b, float* a) {
  Sample2D<kLinear, kWrapU, kWrapV>(s, u, v, count, r, g, b, a);
}

// The loop specialised for the sampler's filter and addressing.
SampleFn SamplerLoop(const FastSampler& s) {
  if (s.cube) {
    if (s.linear) return s.faceGather ? &SampleCube<true, true> : &SampleCube<true, false>;
    return s.faceGather ? &SampleCube<false, true> : &SampleCube<false, false>;
  }
  static constexpr SampleFn kLinear[4] = {&Sample2DIgnoringW<true, false, false>, &Sample2DIgnoringW<true, true, false>,
                                          &Sample2DIgnoringW<true, false, true>, &Sample2DIgnoringW<true, true, true>};
  static constexpr SampleFn kPoint[4] = {&Sample2DIgnoringW<false, false, false>, &Sample2DIgnoringW<false, true, false>,
                                         &Sample2DIgnoringW<false, false, true>, &Sample2DIgnoringW<false, true, true>};
  // Bit 0 is wrap in u and bit 1 is wrap in v. For example, clamp u with wrap v gives 2, which
  // selects <kLinear, false, true>, matching the order of the tables.
  const int wrap = (s.wrapU ? 1 : 0) | (s.wrapV ? 2 : 0);
  return s.linear ? kLinear[wrap] : kPoint[wrap];
}

}  // namespace

bool PrepareFastSampler(const SamplerBinding& binding, LodMode mode, FastSampler* out) {
  // Explicit levels, missing textures and textures with no levels all stay with the general path.
  if (!binding.texture || binding.texture->levelCount == 0 || mode == LodMode::Explicit) return false;
  // Bump maps and sRGB reads: SampleTexture converts what the general path samples.
  if (binding.texture->signedChannels || binding.states[D3DSAMP_SRGBTEXTURE]) return false;
  const TextureData& tex = *binding.texture;
  const DWORD* st = binding.states;
  // A first level past the end is clamped: firstLevel 9 on a four-level texture reads level 3.
  const int first = std::min(binding.firstLevel, tex.levelCount - 1);
  // With a mip filter, only a single reachable level keeps the result independent of the pixel's
  // footprint.
  if (!(st[D3DSAMP_MIPFILTER] == D3DTEXF_NONE || first == tex.levelCount - 1)) return false;
  if (st[D3DSAMP_MAGFILTER] != st[D3DSAMP_MINFILTER]) return false;
  const TexelLevel& level = tex.Level(0, first);
  FastSampler s;
  // Any filter other than point or none is sampled bilinearly.
  s.linear = st[D3DSAMP_MAGFILTER] != D3DTEXF_POINT && st[D3DSAMP_MAGFILTER] != D3DTEXF_NONE;
  s.cube = tex.cube;
  s.width = level.width;
  s.height = level.height;
  // Empty levels are rejected before the sizes feed the clamps and masks.
  if (s.width <= 0 || s.height <= 0) return false;
  s.widthF = (float)s.width, s.heightF = (float)s.height;
  // The shift in RowStart is only used under wrap in u, and wrap in u requires a power-of-two
  // width.
  if (IsPowerOfTwo(s.width)) s.widthLog2 = __builtin_ctz((unsigned)s.width);
  if (s.cube) {
    for (int f = 0; f < 6; ++f) {
      const TexelLevel& l = tex.Level(f, first);
      // One width and height serve all six faces, so a face of another size cannot take this path.
      if (l.width != s.width || l.height != s.height) return false;
      s.texels[f] = l.texels.data();
    }
    // Gathers address each lane's face from face 0: every face's offset (and the level's size
    // past it) must fit the 32-bit signed indices.
    s.faceGather = true;
    const int64_t levelSize = (int64_t)s.width * s.height;
    for (int f = 0; f < 6; ++f) {
      // This is the signed byte distance from face 0, which may be negative.
      const int64_t bytes = (int64_t)(reinterpret_cast<uintptr_t>(s.texels[f]) - reinterpret_cast<uintptr_t>(s.texels[0]));
      const int64_t offset = bytes / (int64_t)sizeof(uint32_t);
      // Offsets must be whole texels. The offset plus the level size must stay within int32, so
      // every index into the face fits the gather's signed lanes. Once one face fails, faceGather
      // stays false for the faces after it.
      if (bytes % (int64_t)sizeof(uint32_t) != 0 || offset < INT32_MIN || offset + levelSize > INT32_MAX)
        s.faceGather = false;
      // faceOffset has eight entries; the last two stay 0.
      s.faceOffset[f] = s.faceGather ? (int32_t)offset : 0;
    }
  } else {
    // Address masks a wrapped index with size - 1, which is only a modulo for powers of two. A
    // width of 6 with wrap is therefore refused.
    auto mode2D = [&](DWORD address, int size, bool* wrap) {
      if (address == D3DTADDRESS_CLAMP) return *wrap = false, true;
      if (address == D3DTADDRESS_WRAP && IsPowerOfTwo(size)) return *wrap = true, true;
      return false;
    };
    if (!mode2D(st[D3DSAMP_ADDRESSU], s.width, &s.wrapU) || !mode2D(st[D3DSAMP_ADDRESSV], s.height, &s.wrapV))
      return false;
    s.texels[0] = level.texels.data();
  }
  *out = s;
  return true;
}

void SampleFast(const FastSampler& sampler, const float* u, const float* v, const float* w,
                int count, float* r, float* g, float* b, float* a) {
  // The specialised loop is chosen on each call from the sampler's flags, so no flag is tested per
  // lookup.
  SamplerLoop(sampler)(sampler, u, v, w, count, r, g, b, a);
}

}  // namespace d3d9sw
