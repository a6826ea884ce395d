// earth_relief.cpp - land mask, height field and normal map with the water mask.
//
// In: the Earth's colour texture. Out: float images and the RGBA normal map, deterministic
// (fixed-order float arithmetic).
#include "earth_relief.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Blue Marble oceans are dark and clearly bluer than they are red; land (vegetation, desert,
// ice) is not. The margins keep dark coastal shallows and bright ice on the right sides.
bool IsWater(const uint8_t* p) { return p[2] > p[0] + 12 && p[2] >= p[1] && p[2] < 200; }

// Repeated separable box blurs approach a Gaussian. The image wraps east-west (longitude) and is
// clamped at the poles.
SFloatImage BoxBlur(const SFloatImage& image, int nRadius, int nPasses) {
  const int w = image.nWidth, h = image.nHeight;
  const float fScale = 1.0f / float(2 * nRadius + 1);
  SFloatImage a = image, b(w, h);
  for (int pass = 0; pass < nPasses; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0.0f;
        for (int d = -nRadius; d <= nRadius; ++d) s += a.At(((x + d) % w + w) % w, y);
        b.At(x, y) = s * fScale;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0.0f;
        for (int d = -nRadius; d <= nRadius; ++d) s += b.At(x, std::clamp(y + d, 0, h - 1));
        a.At(x, y) = s * fScale;
      }
  }
  return a;
}

float SmoothStep(float fEdge0, float fEdge1, float f) {
  float t = std::clamp((f - fEdge0) / (fEdge1 - fEdge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

uint8_t EncodeUnit(float f) { return uint8_t(std::lround((f * 0.5f + 0.5f) * 255.0f)); }

}  // namespace

SFloatImage MakeLandMask(const SRgbImage& earth) {
  SFloatImage land(earth.nWidth, earth.nHeight);
  for (int y = 0; y < earth.nHeight; ++y)
    for (int x = 0; x < earth.nWidth; ++x) land.At(x, y) = IsWater(earth.At(x, y)) ? 0.0f : 1.0f;
  return land;
}

SFloatImage MakeHeightField(const SRgbImage& earth, const SFloatImage& land) {
  // Heights of the coastal plain and of the brightest ground above it. Small: the globe shows the
  // whole planet, where real relief is a few thousandths of the radius.
  constexpr float kCoastHeight = 0.1f;
  constexpr float kGroundHeight = 1.0f;
  // Ground brighter than this (desert sand, ice) rises no further: the ice sheets' white would
  // otherwise stand at their coasts like cliffs.
  constexpr float kBrightestGround = 0.6f;
  const int w = earth.nWidth, h = earth.nHeight;

  // Land rises where the blurred land mask passes from one half to nearly one: that is on the
  // land side of the shore, with no slope at either end. The coastal plain rises over a few
  // texels, the ground's own height over a wider band, so that no coast stands out as a wall.
  SFloatImage coast = BoxBlur(land, 3, 3);
  SFloatImage inland = BoxBlur(land, 6, 3);
  // Ground brightness averaged over land only (a normalised convolution), so that the dark sea
  // does not pull the coast's ground down.
  SFloatImage ground(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = earth.At(x, y);
      ground.At(x, y) = land.At(x, y) * (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
    }
  ground = BoxBlur(ground, 2, 2);
  SFloatImage landNearby = BoxBlur(land, 2, 2);

  SFloatImage heights(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fGround = landNearby.At(x, y) > 0.0f ? ground.At(x, y) / landNearby.At(x, y) : 0.0f;
      fGround = std::min(fGround, kBrightestGround);
      heights.At(x, y) = kCoastHeight * SmoothStep(0.5f, 0.95f, coast.At(x, y)) +
                         kGroundHeight * fGround * SmoothStep(0.5f, 1.0f, inland.At(x, y));
    }
  return heights;
}

SRgbaTextureImage MakeNormalMap(const SFloatImage& heights, const SFloatImage& land) {
  // Height units per texel step: a coast tilts the normal by about ten degrees, enough for the
  // light to model the continents without outlining them.
  constexpr float kBumpScale = 3.5f;
  const int w = heights.nWidth, h = heights.nHeight;
  SFloatImage shore = BoxBlur(land, 1, 1);
  SRgbaTextureImage normals(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float dhdu = 0.5f * (heights.At((x + 1) % w, y) - heights.At((x + w - 1) % w, y));
      float dhdv = 0.5f * (heights.At(x, std::min(y + 1, h - 1)) - heights.At(x, std::max(y - 1, 0)));
      float nx = -kBumpScale * dhdu, ny = -kBumpScale * dhdv, nz = 1.0f;
      float fLen = std::sqrt(nx * nx + ny * ny + nz * nz);
      uint8_t* p = normals.At(x, y);
      p[0] = EncodeUnit(nx / fLen);
      p[1] = EncodeUnit(ny / fLen);
      p[2] = EncodeUnit(nz / fLen);
      p[3] = uint8_t(std::lround((1.0f - shore.At(x, y)) * 255.0f));
    }
  }
  return normals;
}

}  // namespace media
