// globe_icon.cpp - rendering the globe icon: an orthographic view of a textured, lit sphere.
//
// Every pixel averages 4 x 4 samples; a sample inside the disc looks up the Earth texture at its
// latitude and longitude (bilinear, wrapping in longitude) and is lit by a fixed light with a
// little ambient, then tinted blue towards the rim like an atmosphere.
#include "globe_icon.h"

#include <algorithm>
#include <cmath>

namespace media {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamplesPerSide = 4;
constexpr double kDiscRadius = 0.94;           // of the half side: a little margin for the rim
constexpr double kTilt = 20.0 * kPi / 180.0;   // the north pole leans towards the viewer
constexpr double kFacingLongitude = 15.0 * kPi / 180.0;  // Africa and Europe
constexpr double kAmbient = 0.22;
constexpr double kRimTint[3] = {0.45, 0.70, 1.0};

struct SColour {
  double r = 0, g = 0, b = 0;
};

SColour SampleEarth(const SRgbImage& earth, double u, double v) {
  double x = u * earth.nWidth - 0.5, y = v * earth.nHeight - 0.5;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = x - x0, fy = y - y0;
  SColour c;
  for (int dy = 0; dy < 2; ++dy) {
    int yy = std::clamp(y0 + dy, 0, earth.nHeight - 1);
    for (int dx = 0; dx < 2; ++dx) {
      int xx = ((x0 + dx) % earth.nWidth + earth.nWidth) % earth.nWidth;
      double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
      const uint8_t* p = earth.At(xx, yy);
      c.r += w * p[0];
      c.g += w * p[1];
      c.b += w * p[2];
    }
  }
  return c;
}

// The colour of the sphere at the visible point (x, y, z), z towards the viewer, in 0..255.
SColour ShadeSphere(const SRgbImage& earth, double x, double y, double z) {
  // Undo the tilt to find the point's latitude and longitude.
  double wy = y * std::cos(kTilt) + z * std::sin(kTilt);
  double wz = z * std::cos(kTilt) - y * std::sin(kTilt);
  double latitude = std::asin(std::clamp(wy, -1.0, 1.0));
  double longitude = std::atan2(x, wz) + kFacingLongitude;
  double u = (longitude + kPi) / (2 * kPi);
  u -= std::floor(u);
  double v = (kPi / 2 - latitude) / kPi;
  SColour c = SampleEarth(earth, u, v);

  const double light[3] = {-0.48, 0.56, 0.675};  // upper left, in front; unit length
  double diffuse = std::max(0.0, x * light[0] + y * light[1] + z * light[2]);
  double lit = kAmbient + (1.0 - kAmbient) * diffuse;
  double rim = std::pow(1.0 - z, 3.0) * 0.6;
  c.r = (c.r * lit) * (1 - rim) + 255 * kRimTint[0] * rim;
  c.g = (c.g * lit) * (1 - rim) + 255 * kRimTint[1] * rim;
  c.b = (c.b * lit) * (1 - rim) + 255 * kRimTint[2] * rim;
  return c;
}

uint8_t ToByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

SRgbaImage RenderGlobeIcon(const SRgbImage& earth, int nSize) {
  SRgbaImage icon;
  icon.nSize = nSize;
  icon.vPixels.assign(size_t(nSize) * nSize * 4, 0);
  const int nSamples = kSamplesPerSide * kSamplesPerSide;
  for (int py = 0; py < nSize; ++py) {
    for (int px = 0; px < nSize; ++px) {
      SColour sum;
      int nCovered = 0;
      for (int sy = 0; sy < kSamplesPerSide; ++sy) {
        for (int sx = 0; sx < kSamplesPerSide; ++sx) {
          double fx = (px + (sx + 0.5) / kSamplesPerSide) / nSize * 2 - 1;
          double fy = 1 - (py + (sy + 0.5) / kSamplesPerSide) / nSize * 2;
          double x = fx / kDiscRadius, y = fy / kDiscRadius;
          double r2 = x * x + y * y;
          if (r2 >= 1.0) continue;
          SColour c = ShadeSphere(earth, x, y, std::sqrt(1.0 - r2));
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          ++nCovered;
        }
      }
      if (nCovered == 0) continue;
      uint8_t* p = &icon.vPixels[(size_t(py) * nSize + px) * 4];
      p[0] = ToByte(sum.r / nCovered);
      p[1] = ToByte(sum.g / nCovered);
      p[2] = ToByte(sum.b / nCovered);
      p[3] = ToByte(255.0 * nCovered / nSamples);
    }
  }
  return icon;
}

}  // namespace media
