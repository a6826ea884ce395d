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

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

using namespace simd;
using namespace sampling;

template <bool kLinear, bool kWrapU, bool kWrapV>
SIMD_KERNEL void Sample2D(const FastSampler& s, const float* u, const float* v, int count, float* r,
                          float* g, float* b, float* a) {
  for (int i = 0; i < count; i += kLanes)
    Store(Texels2DOf<kLinear, kWrapU, kWrapV>(s, Load(u + i), Load(v + i)), r + i, g + i, b + i, a + i);
}

template <bool kLinear, bool kFaceGather>
SIMD_KERNEL void SampleCube(const FastSampler& s, const float* u, const float* v, const float* w,
                            int count, float* r, float* g, float* b, float* a) {
  for (int i = 0; i < count; i += kLanes)
    Store(TexelsCubeOf<kLinear, kFaceGather>(s, Load(u + i), Load(v + i), w ? Load(w + i) : Splat(0.f)), r + i,
          g + i, b + i, a + i);
}

using SampleFn = void (*)(const FastSampler& s, const float* u, const float* v, const float* w, int count,
                          float* r, float* g, float* b, float* a);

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
  const int wrap = (s.wrapU ? 1 : 0) | (s.wrapV ? 2 : 0);
  return s.linear ? kLinear[wrap] : kPoint[wrap];
}

}  // namespace

bool PrepareFastSampler(const SamplerBinding& binding, LodMode mode, FastSampler* out) {
  if (!binding.texture || binding.texture->levelCount == 0 || mode == LodMode::Explicit) return false;
  // Bump maps and sRGB reads: SampleTexture converts what the general path samples.
  if (binding.texture->signedChannels || binding.states[D3DSAMP_SRGBTEXTURE]) return false;
  const TextureData& tex = *binding.texture;
  const DWORD* st = binding.states;
  const int first = std::min(binding.firstLevel, tex.levelCount - 1);
  if (!(st[D3DSAMP_MIPFILTER] == D3DTEXF_NONE || first == tex.levelCount - 1)) return false;
  if (st[D3DSAMP_MAGFILTER] != st[D3DSAMP_MINFILTER]) return false;
  const TexelLevel& level = tex.Level(0, first);
  FastSampler s;
  s.linear = st[D3DSAMP_MAGFILTER] != D3DTEXF_POINT && st[D3DSAMP_MAGFILTER] != D3DTEXF_NONE;
  s.cube = tex.cube;
  s.width = level.width;
  s.height = level.height;
  if (s.width <= 0 || s.height <= 0) return false;
  if (s.cube) {
    for (int f = 0; f < 6; ++f) {
      const TexelLevel& l = tex.Level(f, first);
      if (l.width != s.width || l.height != s.height) return false;
      s.texels[f] = l.texels.data();
    }
    // Gathers address each lane's face from face 0: every face's offset (and the level's size
    // past it) must fit the 32-bit signed indices.
    s.faceGather = true;
    const int64_t levelSize = (int64_t)s.width * s.height;
    for (int f = 0; f < 6; ++f) {
      const int64_t bytes = (int64_t)(reinterpret_cast<uintptr_t>(s.texels[f]) - reinterpret_cast<uintptr_t>(s.texels[0]));
      const int64_t offset = bytes / (int64_t)sizeof(uint32_t);
      if (bytes % (int64_t)sizeof(uint32_t) != 0 || offset < INT32_MIN || offset + levelSize > INT32_MAX)
        s.faceGather = false;
      s.faceOffset[f] = s.faceGather ? (int32_t)offset : 0;
    }
  } else {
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
  const SampleFn run = SamplerLoop(sampler);
  const int whole = count & ~(kLanes - 1);
  if (whole > 0) run(sampler, u, v, w, whole, r, g, b, a);
  const int rest = count - whole;
  if (rest == 0) return;
  // The last lanes through one padded vector, so that nothing past `count` is read or written.
  alignas(32) float in[3][kLanes] = {}, out[4][kLanes];
  for (int i = 0; i < rest; ++i) {
    in[0][i] = u[whole + i], in[1][i] = v[whole + i], in[2][i] = w ? w[whole + i] : 0.f;
  }
  run(sampler, in[0], in[1], in[2], kLanes, out[0], out[1], out[2], out[3]);
  for (int i = 0; i < rest; ++i) {
    r[whole + i] = out[0][i], g[whole + i] = out[1][i], b[whole + i] = out[2][i], a[whole + i] = out[3][i];
  }
}

}  // namespace d3d9sw
