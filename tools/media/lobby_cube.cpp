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

// The globe is a mirror only on its oceans, and what it mirrors should read as sheen, not as a
// pattern: every surface is light, every change of colour is spread over a good part of a unit,
// and the brightest and darkest texels lie within about half of the full range.

float SmoothStep(float fEdge0, float fEdge1, float f) {
  float t = std::clamp((f - fEdge0) / (fEdge1 - fEdge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// 1 inside a rectangle centred at (ca, cb) with half sizes (ha, hb), 0 outside, with edges
// softened over `soft` units.
float SoftRect(float a, float b, float ca, float cb, float ha, float hb, float soft) {
  return SmoothStep(ha + soft, ha - soft, std::fabs(a - ca)) * SmoothStep(hb + soft, hb - soft, std::fabs(b - cb));
}

SColour Floor(float x, float z) {
  // Pale limestone, a little lighter in the middle of the room where the ceiling light falls.
  SColour stone{0.70f, 0.67f, 0.61f};
  float fPool = std::exp(-(x * x + z * z) / 30.0f);
  return Mix(stone, SColour{0.80f, 0.77f, 0.71f}, fPool);
}

SColour Ceiling(float x, float z) {
  // A luminous ceiling: warm-white plaster, brightest over the middle of the room.
  SColour plaster{0.86f, 0.85f, 0.81f};
  float fGlow = std::exp(-(x * x + z * z) / 20.0f);
  return Mix(plaster, SColour{1.0f, 0.99f, 0.95f}, fGlow);
}

// A wall, seen at horizontal coordinate a (along the wall, -6 .. 6) and height y.
SColour Wall(int nWall, float a, float y) {
  static const SColour kWallColours[4] = {
      {0.82f, 0.79f, 0.73f},  // +x: warm stone
      {0.80f, 0.80f, 0.76f},  // -x: pale grey, the window wall
      {0.84f, 0.80f, 0.70f},  // +z: cream
      {0.76f, 0.79f, 0.78f},  // -z: pale sage
  };
  SColour c = kWallColours[nWall];
  // A plain skirting, only a little darker than the wall, and a light frieze under the ceiling.
  c = Mix(c, Scale(c, 0.85f), SmoothStep(-1.3f, -1.6f, y));
  c = Mix(c, SColour{0.92f, 0.91f, 0.87f}, SmoothStep(3.2f, 3.5f, y));
  // Daylight: tall windows on the -x wall (the side the light comes from) and on the -z wall
  // behind the viewer, whose edges blur into the wall like an out-of-focus reflection.
  if (nWall == 1 || nWall == 3) {
    SColour sky{0.97f, 0.98f, 1.0f};
    for (float fCentre : {-3.5f, 0.0f, 3.5f}) {
      float fWindow = SoftRect(a, y, fCentre, 1.3f, 1.0f, 1.8f, 0.35f);
      c = Mix(c, sky, fWindow);
    }
  }
  // The entrance opposite the windows: wide doors of light oak, only a little darker than the
  // wall around them.
  if (nWall == 0) c = Mix(c, SColour{0.66f, 0.58f, 0.48f}, SoftRect(a, y, 0.0f, -0.3f, 1.4f, 1.7f, 0.3f));
  return c;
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
  // A faint shade towards the room's edges and corners, where walls, floor and ceiling meet: it
  // lets the box shape read in a reflection without drawing lines.
  float ex = std::fabs(x) / kHalfWidth, ez = std::fabs(z) / kHalfWidth;
  float edge = std::max(std::min(ex, ez), std::max(y < 0.0f ? y / kFloorY : y / kCeilingY, 0.0f) * std::max(ex, ez));
  return Scale(c, 1.0f - 0.12f * std::pow(edge, 4.0f));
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
