// lobby_cube.cpp - ray casting the lobby from its centre into the six cube faces.
//
// In: the face size. Out: six RGB faces. Each texel's direction follows Direct3D's cube-face
// table (face, then s and t in [-1, 1] with s to the right and t downwards); the ray from the
// centre meets the box-shaped room and the surface it meets decides the colour.
#include "lobby_cube.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

struct SColour {
  float r, g, b;
};

SColour Mix(SColour a, SColour b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
SColour Scale(SColour a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// Room extent around the viewer (the globe's centre): wider than high, with the floor closer
// than the ceiling, as a person standing in a lobby sees it.
constexpr float kHalfWidth = 6.0f;  // x and z
constexpr float kFloorY = -2.0f;
constexpr float kCeilingY = 4.0f;
constexpr float kWainscotTop = -0.8f;  // dark wood panels below this height
constexpr float kCorniceBottom = 3.4f;

// True when (a, b) lies inside a rectangle centred at (ca, cb) with half sizes (ha, hb).
bool InRect(float a, float b, float ca, float cb, float ha, float hb) { return std::fabs(a - ca) < ha && std::fabs(b - cb) < hb; }

SColour Floor(float x, float z) {
  // Marble checkerboard of 1.5-unit tiles with a red carpet running from the door (-x) to the
  // painting wall (+z).
  int ix = int(std::floor(x / 1.5f)), iz = int(std::floor(z / 1.5f));
  SColour tile = ((ix + iz) & 1) ? SColour{0.90f, 0.86f, 0.78f} : SColour{0.20f, 0.28f, 0.26f};
  if (std::fabs(x) < 1.2f && z > -1.0f) tile = {0.55f, 0.08f, 0.10f};
  return tile;
}

SColour Ceiling(float x, float z) {
  SColour plaster{0.85f, 0.83f, 0.78f};
  // A grid of round lamps every 3 units, with a soft glow around each.
  float lx = x - 3.0f * std::round(x / 3.0f), lz = z - 3.0f * std::round(z / 3.0f);
  float d = std::sqrt(lx * lx + lz * lz);
  if (d < 0.45f) return {1.0f, 1.0f, 0.95f};
  float glow = std::max(0.0f, 1.0f - (d - 0.45f) / 0.8f);
  return Mix(plaster, SColour{1.0f, 0.96f, 0.85f}, glow * 0.7f);
}

// A wall, seen at horizontal coordinate a (along the wall, -6 .. 6) and height y.
SColour Wall(int nWall, float a, float y) {
  static const SColour kWallColours[4] = {
      {0.62f, 0.12f, 0.10f},  // +x: deep red
      {0.10f, 0.45f, 0.45f},  // -x: teal
      {0.80f, 0.68f, 0.35f},  // +z: gold
      {0.30f, 0.36f, 0.55f},  // -z: slate blue
  };
  SColour wood{0.28f, 0.16f, 0.08f};
  SColour window{0.80f, 0.92f, 1.0f};
  if (y > kCorniceBottom) return {0.92f, 0.90f, 0.84f};
  switch (nWall) {
    case 0:  // tall windows
    case 3:
      for (float c : {-3.5f, 0.0f, 3.5f}) {
        if (InRect(a, y, c, 1.2f, 1.0f, 1.7f)) {
          // Mullions split each window into four panes.
          bool bFrame = std::fabs(a - c) < 0.06f || std::fabs(y - 1.2f) < 0.06f;
          return bFrame ? SColour{0.95f, 0.95f, 0.95f} : Mix(window, SColour{1.0f, 1.0f, 1.0f}, (y + 0.5f) / 3.4f);
        }
      }
      break;
    case 1:  // double doors of dark wood with brass handles
      for (float c : {-3.0f, 3.0f}) {
        if (InRect(a, y, c, 0.0f, 1.1f, 2.0f)) {
          if (InRect(a, y, c, 0.15f, 0.08f, 0.2f)) return {0.95f, 0.78f, 0.30f};
          return std::fabs(a - c) < 0.04f ? SColour{0.10f, 0.06f, 0.03f} : wood;
        }
      }
      break;
    case 2:  // a large painting: a sunset over a blue sea in a gilt frame
      if (InRect(a, y, 0.0f, 1.2f, 2.6f, 1.4f)) {
        if (!InRect(a, y, 0.0f, 1.2f, 2.4f, 1.2f)) return {0.95f, 0.75f, 0.20f};
        if (y < 0.9f) return {0.05f, 0.20f, 0.45f};
        float sun = std::hypot(a - 0.8f, y - 1.2f);
        if (sun < 0.35f) return {1.0f, 0.95f, 0.6f};
        return Mix(SColour{1.0f, 0.55f, 0.2f}, SColour{0.45f, 0.25f, 0.55f}, std::clamp((y - 0.9f) / 1.5f, 0.0f, 1.0f));
      }
      break;
  }
  if (y < kWainscotTop) return std::fabs(y - kWainscotTop) < 0.08f ? SColour{0.45f, 0.30f, 0.15f} : wood;
  // Wall-mounted lamps between the openings, as bright discs.
  for (float c : {-5.2f, -1.75f, 1.75f, 5.2f}) {
    if (std::hypot(a - c, y - 2.2f) < 0.22f) return {1.0f, 0.97f, 0.85f};
  }
  return kWallColours[nWall];
}

SColour RoomColour(float dx, float dy, float dz) {
  // Distance along the ray to each bounding plane; the nearest one is the surface seen.
  const float kInf = 1e30f;
  float tx = dx != 0.0f ? kHalfWidth / std::fabs(dx) : kInf;
  float tz = dz != 0.0f ? kHalfWidth / std::fabs(dz) : kInf;
  float ty = dy > 0.0f ? kCeilingY / dy : (dy < 0.0f ? kFloorY / dy : kInf);
  float t = std::min({tx, ty, tz});
  float x = dx * t, y = dy * t, z = dz * t;
  SColour c;
  if (t == ty) {
    c = dy > 0.0f ? Ceiling(x, z) : Floor(x, z);
  } else if (t == tx) {
    c = dx > 0.0f ? Wall(0, -z, y) : Wall(1, z, y);
  } else {
    c = dz > 0.0f ? Wall(2, x, y) : Wall(3, -x, y);
  }
  // Darken towards the room's edges and corners, where walls, floor and ceiling meet: it makes
  // the box shape read in a reflection.
  float ex = std::fabs(x) / kHalfWidth, ez = std::fabs(z) / kHalfWidth;
  float edge = std::max(std::min(ex, ez), std::max(y < 0.0f ? y / kFloorY : y / kCeilingY, 0.0f) * std::max(ex, ez));
  return Scale(c, 1.0f - 0.3f * std::pow(edge, 6.0f));
}

uint8_t ToByte(float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

void MakeLobbyCube(int nFaceSize, SRgbImage (&faces)[6]) {
  for (int f = 0; f < 6; ++f) {
    faces[f] = SRgbImage(nFaceSize, nFaceSize);
    for (int j = 0; j < nFaceSize; ++j) {
      for (int i = 0; i < nFaceSize; ++i) {
        float s = 2.0f * (float(i) + 0.5f) / float(nFaceSize) - 1.0f;
        float t = 2.0f * (float(j) + 0.5f) / float(nFaceSize) - 1.0f;
        float d[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
        SColour c = RoomColour(d[f][0], d[f][1], d[f][2]);
        uint8_t* p = faces[f].At(i, j);
        p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b);
      }
    }
  }
}

}  // namespace media
