// fast_sampler.cpp - see fast_sampler.h. The arithmetic mirrors texture_sampler.cpp step for
// step (its LevelSampler::Point, LevelSampler::Linear and CubeFaceCoords); a test holds the two
// against each other.
#include "fast_sampler.h"

#include <algorithm>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

// Coordinates are pinned to +-2^24 texels before conversion, as in the general path.
constexpr float kCoordLimit = 16777216.f;
constexpr uint32_t kWeightOne = 256;

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

SIMD_INLINE v8f PinCoord(v8f c) {
  c = Select(c == c, c, Splat(0.f));  // NaN -> 0
  return Min(Max(c, Splat(-kCoordLimit)), Splat(kCoordLimit));
}

SIMD_INLINE v8i Address(v8i i, int size, bool wrap) {
  if (wrap) return i & Splat(size - 1);
  return Min(Max(i, Splat(0)), Splat(size - 1));
}

// Per-lane texel loads: `face` selects the level of each lane.
SIMD_INLINE v8u Gather(const FastSampler& s, v8i face, v8i index) {
  v8u out;
  for (int i = 0; i < kLanes; ++i) out[i] = s.texels[face[i]][index[i]];
  return out;
}
SIMD_INLINE v8u Gather(const uint32_t* texels, v8i index) {
  v8u out;
  for (int i = 0; i < kLanes; ++i) out[i] = texels[index[i]];
  return out;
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

SIMD_INLINE void Unpack(v8u c, float* r, float* g, float* b, float* a) {
  const v8f k = Splat(1.f / 255.f);
  const v8u m = Splat(255u);
  Store(r, ToFloat((c >> 16) & m) * k);
  Store(g, ToFloat((c >> 8) & m) * k);
  Store(b, ToFloat(c & m) * k);
  Store(a, ToFloat(c >> 24) * k);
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

SIMD_KERNEL void Sample2D(const FastSampler& s, const float* u, const float* v, int count, float* r,
                          float* g, float* b, float* a) {
  const v8f w = Splat((float)s.width), h = Splat((float)s.height);
  const int width = s.width;
  for (int i = 0; i < count; i += kLanes) {
    v8f fu = Load(u + i), fv = Load(v + i);
    v8u c;
    if (s.linear) {
      v8f x = PinCoord(fu * w - Splat(0.5f)), y = PinCoord(fv * h - Splat(0.5f));
      v8f floorX = Floor(x), floorY = Floor(y);
      v8i x0 = ToInt(floorX), y0 = ToInt(floorY);
      v8u fx = (v8u)ToInt((x - floorX) * Splat((float)kWeightOne));
      v8u fy = (v8u)ToInt((y - floorY) * Splat((float)kWeightOne));
      v8i ax0 = Address(x0, s.width, s.wrapU), ax1 = Address(x0 + 1, s.width, s.wrapU);
      v8i row0 = Address(y0, s.height, s.wrapV) * width, row1 = Address(y0 + 1, s.height, s.wrapV) * width;
      v8u c00 = Gather(s.texels[0], row0 + ax0), c10 = Gather(s.texels[0], row0 + ax1);
      v8u c01 = Gather(s.texels[0], row1 + ax0), c11 = Gather(s.texels[0], row1 + ax1);
      c = Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
    } else {
      v8i x = ToInt(Floor(PinCoord(fu * w))), y = ToInt(Floor(PinCoord(fv * h)));
      c = Gather(s.texels[0], Address(y, s.height, s.wrapV) * width + Address(x, s.width, s.wrapU));
    }
    Unpack(c, r + i, g + i, b + i, a + i);
  }
}

SIMD_KERNEL void SampleCube(const FastSampler& s, const float* u, const float* v, const float* w,
                            int count, float* r, float* g, float* b, float* a) {
  const v8f fw = Splat((float)s.width), fh = Splat((float)s.height);
  const int width = s.width;
  for (int i = 0; i < count; i += kLanes) {
    v8i face;
    v8f fs, ft;
    CubeFaces(Load(u + i), Load(v + i), w ? Load(w + i) : Splat(0.f), &face, &fs, &ft);
    v8u c;
    if (s.linear) {
      v8f x = PinCoord(fs * fw - Splat(0.5f)), y = PinCoord(ft * fh - Splat(0.5f));
      v8f floorX = Floor(x), floorY = Floor(y);
      v8i x0 = ToInt(floorX), y0 = ToInt(floorY);
      v8u fx = (v8u)ToInt((x - floorX) * Splat((float)kWeightOne));
      v8u fy = (v8u)ToInt((y - floorY) * Splat((float)kWeightOne));
      v8i ax0 = Address(x0, s.width, false), ax1 = Address(x0 + 1, s.width, false);
      v8i row0 = Address(y0, s.height, false) * width, row1 = Address(y0 + 1, s.height, false) * width;
      v8u c00 = Gather(s, face, row0 + ax0), c10 = Gather(s, face, row0 + ax1);
      v8u c01 = Gather(s, face, row1 + ax0), c11 = Gather(s, face, row1 + ax1);
      c = Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
    } else {
      v8i x = ToInt(Floor(PinCoord(fs * fw))), y = ToInt(Floor(PinCoord(ft * fh)));
      c = Gather(s, face, Address(y, s.height, false) * width + Address(x, s.width, false));
    }
    Unpack(c, r + i, g + i, b + i, a + i);
  }
}

}  // namespace

bool PrepareFastSampler(const SamplerBinding& binding, LodMode mode, FastSampler* out) {
  if (!binding.texture || binding.texture->levelCount == 0 || mode == LodMode::Explicit) return false;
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
  auto run = [&](const float* pu, const float* pv, const float* pw, int n, float* pr, float* pg,
                 float* pb, float* pa) {
    if (sampler.cube)
      SampleCube(sampler, pu, pv, pw, n, pr, pg, pb, pa);
    else
      Sample2D(sampler, pu, pv, n, pr, pg, pb, pa);
  };
  const int whole = count & ~(kLanes - 1);
  if (whole > 0) run(u, v, w, whole, r, g, b, a);
  const int rest = count - whole;
  if (rest == 0) return;
  // The last lanes through one padded vector, so that nothing past `count` is read or written.
  alignas(32) float in[3][kLanes] = {}, out[4][kLanes];
  for (int i = 0; i < rest; ++i) {
    in[0][i] = u[whole + i], in[1][i] = v[whole + i], in[2][i] = w ? w[whole + i] : 0.f;
  }
  run(in[0], in[1], in[2], kLanes, out[0], out[1], out[2], out[3]);
  for (int i = 0; i < rest; ++i) {
    r[whole + i] = out[0][i], g[whole + i] = out[1][i], b[whole + i] = out[2][i], a[whole + i] = out[3][i];
  }
}

}  // namespace d3d9sw
