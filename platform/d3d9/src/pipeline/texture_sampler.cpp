// texture_sampler.cpp - texel addressing, point and bilinear filtering, mip selection and cube
// faces, over a batch of coordinates.
#include "texture_sampler.h"

#include "fast_sampler.h"
#include "../formats.h"
#include "srgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9sw {
namespace {

struct Texel {
  float r, g, b, a;
};

Texel Unpack(uint32_t c) {
  constexpr float k = 1.f / 255.f;
  return {((c >> 16) & 255) * k, ((c >> 8) & 255) * k, (c & 255) * k, (c >> 24) * k};
}

// Maps a texel index onto the level, or returns -1 for the border colour.
int Address(int i, int size, DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    case D3DTADDRESS_CLAMP: return std::clamp(i, 0, size - 1);
    case D3DTADDRESS_BORDER: return (i < 0 || i >= size) ? -1 : i;
    case D3DTADDRESS_MIRRORONCE: {
      int m = i < 0 ? -i - 1 : i;
      return std::min(m, size - 1);
    }
    default: {  // wrap
      int m = i % size;
      return m < 0 ? m + size : m;
    }
  }
}

// Coordinates too large to address meaningfully are pinned, so that float-to-int conversion is
// always defined; 2^24 texels is past any level's repeat period that matters in float precision.
constexpr float kCoordLimit = 16777216.f;
// Bilinear weights are fixed point with 8 fractional bits.
constexpr uint32_t kWeightOne = 256;

float PinCoord(float c) {
  if (!(c == c)) return 0.f;  // NaN
  return std::clamp(c, -kCoordLimit, kCoordLimit);
}

struct LevelSampler {
  const TexelLevel* level;
  DWORD addressU, addressV;
  uint32_t border;

  uint32_t Fetch(int x, int y) const {
    // Wrapping a power-of-two size is a mask: the common case gets no division.
    int w = level->width, h = level->height;
    int ax = (addressU == D3DTADDRESS_WRAP && (w & (w - 1)) == 0) ? (x & (w - 1)) : Address(x, w, addressU);
    int ay = (addressV == D3DTADDRESS_WRAP && (h & (h - 1)) == 0) ? (y & (h - 1)) : Address(y, h, addressV);
    if (ax < 0 || ay < 0) return border;
    return level->texels[(size_t)ay * level->width + ax];
  }

  [[gnu::always_inline]] Texel Point(float u, float v) const {
    float x = PinCoord(u * level->width), y = PinCoord(v * level->height);
    return Unpack(Fetch((int)std::floor(x), (int)std::floor(y)));
  }

  [[gnu::always_inline]] Texel Linear(float u, float v) const {
    // Texel centres at (i + 0.5) / size: shift by half a texel, then weight the four neighbours.
    float x = PinCoord(u * level->width - 0.5f), y = PinCoord(v * level->height - 0.5f);
    float floorX = std::floor(x), floorY = std::floor(y);
    int x0 = (int)floorX, y0 = (int)floorY;
    float wx = x - floorX, wy = y - floorY;
    uint32_t c00, c10, c01, c11;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < level->width && y0 + 1 < level->height) {
      // All four texels inside the level: no addressing needed.
      const uint32_t* row = level->texels.data() + (size_t)y0 * level->width + x0;
      c00 = row[0], c10 = row[1], c01 = row[level->width], c11 = row[level->width + 1];
    } else {
      c00 = Fetch(x0, y0), c10 = Fetch(x0 + 1, y0), c01 = Fetch(x0, y0 + 1), c11 = Fetch(x0 + 1, y0 + 1);
    }
    // Weights with 8 fractional bits, as texture units filter; two channels per 32-bit lerp
    // (red and blue, alpha and green), each product below 2^16 so lanes never carry into
    // each other.
    uint32_t fx = (uint32_t)(wx * kWeightOne), fy = (uint32_t)(wy * kWeightOne);
    auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
      uint32_t rb = (((a & 0x00FF00FFu) * (kWeightOne - f) + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
      uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (kWeightOne - f) + ((b >> 8) & 0x00FF00FFu) * f)) & 0xFF00FF00u;
      return rb | ag;
    };
    uint32_t c = lerp(lerp(c00, c10, fx), lerp(c01, c11, fx), fy);
    return Unpack(c);
  }
};

float FloatState(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Samples one face with the level of detail `lod` (in log2 texels of the first level).
Texel SampleFace(const SamplerBinding& s, int face, float u, float v, float lod, bool cube) {
  const TextureData& tex = *s.texture;
  const DWORD* st = s.states;
  DWORD addressU = cube ? (DWORD)D3DTADDRESS_CLAMP : st[D3DSAMP_ADDRESSU];
  DWORD addressV = cube ? (DWORD)D3DTADDRESS_CLAMP : st[D3DSAMP_ADDRESSV];
  int first = std::min(s.firstLevel, tex.levelCount - 1);
  int last = tex.levelCount - 1;
  bool magnify = !(lod > 0.f);  // NaN counts as magnification
  DWORD filter = magnify ? st[D3DSAMP_MAGFILTER] : st[D3DSAMP_MINFILTER];
  bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC ||
                filter == D3DTEXF_PYRAMIDALQUAD || filter == D3DTEXF_GAUSSIANQUAD;
  auto sampleLevel = [&](int level) {
    LevelSampler ls{&tex.Level(face, level), addressU, addressV, st[D3DSAMP_BORDERCOLOR]};
    return linear ? ls.Linear(u, v) : ls.Point(u, v);
  };
  DWORD mip = st[D3DSAMP_MIPFILTER];
  if (mip == D3DTEXF_NONE || magnify || first == last) return sampleLevel(first);
  float l = std::min(lod, 32.f);
  if (mip == D3DTEXF_POINT) {
    int level = first + (int)std::floor(l + 0.5f);
    return sampleLevel(std::min(level, last));
  }
  int lower = first + (int)std::floor(l);
  float frac = l - std::floor(l);
  if (lower >= last) return sampleLevel(last);
  Texel a = sampleLevel(lower), b = sampleLevel(lower + 1);
  return {a.r + (b.r - a.r) * frac, a.g + (b.g - a.g) * frac, a.b + (b.b - a.b) * frac,
          a.a + (b.a - a.a) * frac};
}

float LodFromDerivatives(float dudx, float dvdx, float dudy, float dvdy) {
  float rho = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
  if (!(rho > 0.f)) return -100.f;  // no change across the quad: magnification
  return 0.5f * std::log2(rho);
}

// Level of detail of pixel i from its given gradients. A cube's gradients are in direction
// space: the face coordinates one gradient step away give the differences on the pixel's face
// (a step that leaves the face counts as no change along that axis).
float GradientLod(const TextureData& tex, int first, const float* u, const float* v,
                  const float* w, const TextureGradients& grad, int i, int face, float s,
                  float t) {
  const TexelLevel& base = tex.Level(face, first);
  float d[2][2];  // [x or y][s or t]
  for (int axis = 0; axis < 2; ++axis) {
    const float* const* step = axis == 0 ? grad.ddx : grad.ddy;
    float ds = step[0] ? step[0][i] : 0.f, dt = step[1] ? step[1][i] : 0.f;
    if (tex.cube) {
      float dw = step[2] ? step[2][i] : 0.f;
      int stepFace;
      float s2, t2;
      CubeFaceCoords(u[i] + ds, v[i] + dt, (w ? w[i] : 0.f) + dw, &stepFace, &s2, &t2);
      ds = stepFace == face ? s2 - s : 0.f;
      dt = stepFace == face ? t2 - t : 0.f;
    }
    d[axis][0] = ds * base.width;
    d[axis][1] = dt * base.height;
  }
  return LodFromDerivatives(d[0][0], d[0][1], d[1][0], d[1][1]);
}

}  // namespace

void CubeFaceCoords(float x, float y, float z, int* face, float* s, float* t) {
  float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  float sc, tc, ma;
  if (ax >= ay && ax >= az) {
    *face = x >= 0 ? D3DCUBEMAP_FACE_POSITIVE_X : D3DCUBEMAP_FACE_NEGATIVE_X;
    ma = ax;
    sc = x >= 0 ? -z : z;
    tc = -y;
  } else if (ay >= az) {
    *face = y >= 0 ? D3DCUBEMAP_FACE_POSITIVE_Y : D3DCUBEMAP_FACE_NEGATIVE_Y;
    ma = ay;
    sc = x;
    tc = y >= 0 ? z : -z;
  } else {
    *face = z >= 0 ? D3DCUBEMAP_FACE_POSITIVE_Z : D3DCUBEMAP_FACE_NEGATIVE_Z;
    ma = az;
    sc = z >= 0 ? x : -x;
    tc = -y;
  }
  if (!(ma > 0.f)) {  // zero or NaN direction: the centre of the +X face
    *s = *t = 0.5f;
    return;
  }
  *s = 0.5f * (sc / ma + 1.f);
  *t = 0.5f * (tc / ma + 1.f);
}

void SampleTexture(const SamplerBinding& sampler, bool fastSampler, const float* u, const float* v, const float* w,
                   int count, LodMode mode, const float* lod, float* r, float* g, float* b,
                   float* a, const TextureGradients* gradients) {
  // Bump maps and sRGB textures take the general path, then turn the values into what they
  // stand for: signed values, linear colours.
  const bool srgb = sampler.states[D3DSAMP_SRGBTEXTURE] != 0;
  if (sampler.texture && (sampler.texture->signedChannels || srgb)) {
    SampleTextureGeneral(sampler, u, v, w, count, mode, lod, r, g, b, a, gradients);
    float* channels[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c)
      if (sampler.texture->signedChannels & (1 << c)) SignedFromBiased(channels[c], count);
    if (srgb && !sampler.texture->signedChannels)
      for (int c = 0; c < 3; ++c) SrgbToLinear(channels[c], count);
    return;
  }
  FastSampler fast;
  if (!gradients && fastSampler && PrepareFastSampler(sampler, mode, &fast)) {
    SampleFast(fast, u, v, w, count, r, g, b, a);
    return;
  }
  SampleTextureGeneral(sampler, u, v, w, count, mode, lod, r, g, b, a, gradients);
}

void SampleTextureGeneral(const SamplerBinding& sampler, const float* u, const float* v,
                          const float* w, int count, LodMode mode, const float* lod, float* r,
                          float* g, float* b, float* a, const TextureGradients* gradients) {
  if (gradients) mode = LodMode::Derivatives, lod = nullptr;
  if (!sampler.texture || sampler.texture->levelCount == 0) {
    for (int i = 0; i < count; ++i) r[i] = g[i] = b[i] = 0.f, a[i] = 1.f;
    return;
  }
  const TextureData& tex = *sampler.texture;
  int first = std::min(sampler.firstLevel, tex.levelCount - 1);
  const DWORD* st = sampler.states;
  // The common case: a texture whose level does not depend on the footprint (no mip filter or
  // a single level, and the same filter for magnification and minification).
  if ((st[D3DSAMP_MIPFILTER] == D3DTEXF_NONE || first == tex.levelCount - 1) &&
      st[D3DSAMP_MAGFILTER] == st[D3DSAMP_MINFILTER] && mode != LodMode::Explicit) {
    bool linear = st[D3DSAMP_MAGFILTER] != D3DTEXF_POINT && st[D3DSAMP_MAGFILTER] != D3DTEXF_NONE;
    if (!tex.cube) {
      LevelSampler ls{&tex.Level(0, first), st[D3DSAMP_ADDRESSU], st[D3DSAMP_ADDRESSV],
                      st[D3DSAMP_BORDERCOLOR]};
      for (int i = 0; i < count; ++i) {
        Texel t = linear ? ls.Linear(u[i], v[i]) : ls.Point(u[i], v[i]);
        r[i] = t.r, g[i] = t.g, b[i] = t.b, a[i] = t.a;
      }
      return;
    }
    for (int i = 0; i < count; ++i) {
      int face;
      float s, t;
      CubeFaceCoords(u[i], v[i], w ? w[i] : 0.f, &face, &s, &t);
      // Cube faces clamp at their edges.
      LevelSampler ls{&tex.Level(face, first), D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 0};
      Texel x = linear ? ls.Linear(s, t) : ls.Point(s, t);
      r[i] = x.r, g[i] = x.g, b[i] = x.b, a[i] = x.a;
    }
    return;
  }
  float bias = FloatState(st[D3DSAMP_MIPMAPLODBIAS]);
  for (int q = 0; q + 4 <= count; q += 4) {
    int faces[4];
    float fs[4], ft[4];
    for (int i = 0; i < 4; ++i) {
      if (tex.cube) {
        CubeFaceCoords(u[q + i], v[q + i], w ? w[q + i] : 0.f, &faces[i], &fs[i], &ft[i]);
      } else {
        faces[i] = 0, fs[i] = u[q + i], ft[i] = v[q + i];
      }
    }
    const TexelLevel& base = tex.Level(faces[0], first);
    float quadLod = -100.f;
    if (gradients) {
      for (int i = 0; i < 4; ++i) {
        float l = GradientLod(tex, first, u, v, w, *gradients, q + i, faces[i], fs[i], ft[i]);
        Texel t = SampleFace(sampler, faces[i], fs[i], ft[i], l + bias, tex.cube);
        r[q + i] = t.r, g[q + i] = t.g, b[q + i] = t.b, a[q + i] = t.a;
      }
      continue;
    }
    if (mode != LodMode::Explicit) {
      bool sameFace = faces[0] == faces[1] && faces[0] == faces[2];
      if (sameFace)
        quadLod = LodFromDerivatives((fs[1] - fs[0]) * base.width, (ft[1] - ft[0]) * base.height,
                                     (fs[2] - fs[0]) * base.width, (ft[2] - ft[0]) * base.height);
      quadLod += bias;
    }
    for (int i = 0; i < 4; ++i) {
      float l = quadLod;
      if (mode == LodMode::Bias && lod) l += lod[q + i];
      if (mode == LodMode::Explicit) l = lod ? lod[q + i] : 0.f;
      Texel t = SampleFace(sampler, faces[i], fs[i], ft[i], l, tex.cube);
      r[q + i] = t.r, g[q + i] = t.g, b[q + i] = t.b, a[q + i] = t.a;
    }
  }
}

}  // namespace d3d9sw
