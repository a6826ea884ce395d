// Triangle setup's vector path (snapping, edges, box, tile rectangle) against the general one:
// frames drawn with the fast paths (vector setup, block rasterizer) at several thread counts
// hold the same bytes as without them (scalar setup, general loop), on triangles that reach
// setup's corners: rounding ties, the guard band, coordinates past the vector range, edges too
// long for 32-bit blocks, degenerate and sliver triangles, both windings, flat colours, clip
// rectangles smaller than the target, and draws of different clip rectangles one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "pipeline/fast_paths.h"
#include "pipeline/renderer.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

constexpr int kWidth = 200, kHeight = 150;

struct SetupCase {
  const char* name;
  std::vector<ScreenVertex> (*triangles)();  // three vertices per triangle
  RECT clip;
  RECT otherClip = {};  // where not empty, every other triangle is drawn with a state clipped to it
};
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

ScreenVertex Vertex(float x, float y, float z, float invW, float seed) {
  ScreenVertex v{};
  v.x = x, v.y = y, v.z = z, v.invW = invW;
  for (int k = 0; k < kMaxAttributes; ++k) v.attr[k] = std::fmod(seed * (k + 1) * 0.137f, 1.f);
  return v;
}

// Vertices on half subpixels (1/512 pixel) and near them, either sign: rounding half-way cases.
std::vector<ScreenVertex> RoundingTies() {
  std::vector<ScreenVertex> out;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> sub(-20 * 512, (kWidth + 20) * 512), step(-40 * 512, 40 * 512);
  for (int i = 0; i < 300; ++i) {
    const int cx = sub(rng), cy = sub(rng) * kHeight / kWidth;
    for (int k = 0; k < 3; ++k) {
      const int x = cx + step(rng), y = cy + step(rng);
      // Odd multiples of 1/512 are ties; every fourth vertex is a hair off one.
      const float fx = (float)(x | 1) / 512.f + (k == 1 && i % 4 == 0 ? 1e-5f : 0.f);
      out.push_back(Vertex(fx, (float)(y | 1) / 512.f, 0.1f + 0.8f * (float)(i % 7) / 7.f, 0.5f + 0.1f * k, (float)i));
    }
  }
  return out;
}

// Corners at the guard band's edge and beyond the vector path's range, fans across the target;
// edges of thousands of pixels leave the block rasterizer's 32-bit range too.
std::vector<ScreenVertex> FarCorners() {
  std::vector<ScreenVertex> out;
  const float far[] = {8192.f, 8191.99f, 4096.5f, 4.3e6f, 5e6f};
  int i = 0;
  for (float f : far)
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      const float sx = quadrant & 1 ? f : -f + kWidth, sy = quadrant & 2 ? f : -f + kHeight;
      const float cx = 30.f + 35.f * quadrant + 0.3f * i, cy = 20.f + 25.f * quadrant;
      out.push_back(Vertex(cx, cy, 0.5f, 1.f, (float)i));
      out.push_back(Vertex(sx, cy + 11.f, 0.2f + 0.01f * i, 0.25f, (float)i + 1));
      out.push_back(Vertex(cx + 17.f, sy, 0.9f, 2.f, (float)i + 2));
      ++i;
    }
  // A triangle with every vertex far out, covering the whole target.
  out.push_back(Vertex(-8192.f, -8192.f, 0.3f, 1.f, 1.f));
  out.push_back(Vertex(8192.f, -8000.f, 0.4f, 1.f, 2.f));
  out.push_back(Vertex(100.f, 8192.f, 0.5f, 1.f, 3.f));
  // One snapped in vectors (within 2^22 pixels) whose edges, stepped across the target, would
  // overflow 32 bits: it must keep the 64-bit loop.
  out.push_back(Vertex(10.f, -4e6f, 0.02f, 1.f, 7.f));
  out.push_back(Vertex(150.f, 4e6f, 0.03f, 1.f, 8.f));
  out.push_back(Vertex(190.f, 60.f, 0.04f, 1.f, 9.f));
  // And one whose edges span more subpixels than 32 bits hold.
  out.push_back(Vertex(-5e6f, -5e6f, 0.05f, 1.f, 4.f));
  out.push_back(Vertex(5e6f, -4e6f, 0.06f, 1.f, 5.f));
  out.push_back(Vertex(100.f, 5e6f, 0.07f, 1.f, 6.f));
  return out;
}

// No area at all, no area once snapped, slivers, and triangles outside the clip rectangle.
std::vector<ScreenVertex> Degenerate() {
  std::vector<ScreenVertex> out;
  auto add = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
    const float s = (float)out.size();
    out.push_back(Vertex(x0, y0, 0.3f, 1.f, s));
    out.push_back(Vertex(x1, y1, 0.6f, 0.5f, s + 1));
    out.push_back(Vertex(x2, y2, 0.4f, 2.f, s + 2));
  };
  add(10, 10, 10, 10, 10, 10);                           // a point
  add(10, 10, 50, 50, 90, 90);                           // collinear
  add(10, 10, 60, 10.001f, 110, 10.f);                   // collinear once snapped
  add(20, 20, 20.0009f, 20.0009f, 80, 70);               // two vertices on one subpixel
  add(5, 30, 195, 30.5f, 5, 31);                         // a sliver a pixel high
  add(40, 2, 40.4f, 148, 40.2f, 2);                      // a sliver under a pixel wide
  add(-50, -50, -10, -40, -30, -5);                      // wholly off the target
  add(150, 100, 199.5f, 120, 170, 149.5f);               // in the target, outside the clip
  add(0.5f, 0.5f, 0.5f, 149.5f, 199.5f, 0.5f);           // edges on pixel centres
  add(199.5f, 149.5f, 0.5f, 149.5f, 199.5f, 0.5f);
  return out;
}

// Many ordinary triangles of both windings, some flat-coloured (every third triangle).
std::vector<ScreenVertex> Mixed() {
  std::vector<ScreenVertex> out;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  for (int i = 0; i < 400; ++i) {
    const float cx = unit(rng) * kWidth, cy = unit(rng) * kHeight, size = i % 5 ? 12.f : 90.f;
    for (int k = 0; k < 3; ++k)
      out.push_back(Vertex(cx + (unit(rng) - 0.5f) * size, cy + (unit(rng) - 0.5f) * size, unit(rng),
                           0.3f + unit(rng), unit(rng) * 100.f));
  }
  return out;
}

std::vector<uint32_t> Draw(const SetupCase& c, int threads, bool fast) {
  SetFastPaths(fast ? "1" : "0");
  Renderer r(threads);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
  DrawState st = DiffuseSpecularState(D3DTOP_MODULATE, c.clip, kAttrTex0);
  DrawState other = st;
  other.clip = c.otherClip;
  const bool alternate = c.otherClip.right > c.otherClip.left;
  const std::vector<ScreenVertex> v = c.triangles();
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    r.AddTriangle(alternate && (i / 3) % 2 ? &other : &st, v[i], v[i + 1], v[i + 2], i % 2 ? 1.f : -1.f,
                  (i / 3) % 3 == 0);
  r.Flush();
  SetFastPaths("1");
  std::vector<uint32_t> out(r.Color(), r.Color() + kWidth * kHeight);
  out.insert(out.end(), r.Depth(), r.Depth() + kWidth * kHeight);
  return out;
}

class TriangleSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(TriangleSetup, VectorSetupDrawsWhatTheGeneralSetupDraws) {
  const std::vector<uint32_t> general = Draw(GetParam(), 1, false);
  int drawn = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) drawn += general[i] != 0xFF000000u;
  EXPECT_GT(drawn, 100) << "the case should draw something";
  for (int threads : {1, 3}) {
    const std::vector<uint32_t> fast = Draw(GetParam(), threads, true);
    int differ = 0;
    for (size_t i = 0; i < fast.size(); ++i) differ += fast[i] != general[i];
    EXPECT_EQ(differ, 0) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangleSetup,
                         ::testing::Values(SetupCase{"RoundingTies", RoundingTies, {0, 0, kWidth, kHeight}},
                                           SetupCase{"FarCorners", FarCorners, {0, 0, kWidth, kHeight}},
                                           SetupCase{"Degenerate", Degenerate, {0, 0, 150, 100}},
                                           SetupCase{"Mixed", Mixed, {0, 0, kWidth, kHeight}},
                                           SetupCase{"MixedClipped", Mixed, {13, 7, 171, 133}},
                                           SetupCase{"MixedTwoClips", Mixed, {0, 0, 100, 150}, {100, 30, kWidth, 120}}),
                         [](const ::testing::TestParamInfo<SetupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace d3d9sw
