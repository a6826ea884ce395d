// The tile loop's small helpers against plain loops: the fill that clears rows of colour and
// depth, the clears a tile's known depth lets it skip, the shading buffer that runs of
// triangles of one state share, and the per-cell depth bounds that drop triangles behind what a tile holds (cells cut
// by the buffer's right and bottom edges included). And the setup a triangle finishes only when
// a tile first draws it: the same bytes at every thread count, with the fast paths and without;
// and triangles that refer to draws' kept vertices instead of copies.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pipeline/depth_bounds.h"
#include "pipeline/fast_paths.h"
#include "pipeline/fill_words.h"
#include "pipeline/renderer.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

TEST(FillWordsTest, SetsExactlyTheRunAtAnyLengthAndAlignment) {
  for (int offset = 0; offset < 8; ++offset)
    for (size_t n = 0; n <= 70; ++n) {
      std::vector<uint32_t> words(n + 24, 0xDEADBEEFu);
      FillWords(words.data() + offset, n, 0x12345678u);
      for (size_t i = 0; i < words.size(); ++i) {
        const bool inRun = i >= (size_t)offset && i < offset + n;
        ASSERT_EQ(words[i], inRun ? 0x12345678u : 0xDEADBEEFu) << "offset " << offset << " n " << n << " at " << i;
      }
    }
}

// A tile of a buffer whose width and height cut its last cells short.
struct TileCase {
  int x0, y0, width, height;
};

class DepthBoundsTest : public ::testing::TestWithParam<TileCase> {};

constexpr int kCell = TileDepthBounds::kCell, kCells = TileDepthBounds::kCells;
static_assert(kCell * kCells == kTileSize, "the cells cover a tile");

TEST_P(DepthBoundsTest, CellsOfMarksTheCellsARectangleTouches) {
  const TileCase& c = GetParam();
  TileDepthBounds bounds;
  bounds.Reset(c.x0, c.y0, c.x0 + kTileSize, c.y0 + kTileSize, c.width);
  std::vector<int> edges;  // each cell's first and last pixels, and the ones next to them
  for (int cell = 0; cell < kCells; ++cell)
    for (int d : {0, 1, kCell - 2, kCell - 1}) edges.push_back(cell * kCell + d);
  for (int ax : edges)
    for (int bx : edges)
      for (int ay : edges)
        for (int by : edges) {
          if (bx < ax || by < ay) continue;
          TileDepthBounds::Cells expected = 0;
          for (int y = ay; y <= by; ++y)
            for (int x = ax; x <= bx; ++x) expected |= (TileDepthBounds::Cells)1 << ((y / kCell) * kCells + x / kCell);
          ASSERT_EQ(bounds.CellsOf(c.x0 + ax, c.y0 + ay, c.x0 + bx, c.y0 + by), expected)
              << ax << "," << ay << " - " << bx << "," << by;
        }
}

TEST_P(DepthBoundsTest, FreshBoundsAnswerExactlyWhetherAnyPixelPasses) {
  const TileCase& c = GetParam();
  const int x1 = std::min(c.x0 + kTileSize, c.width), y1 = std::min(c.y0 + kTileSize, c.height);
  std::mt19937 random(c.x0 * 7 + c.y0);
  std::vector<uint32_t> depth((size_t)c.width * c.height);
  for (uint32_t& d : depth) d = 1000 + random() % 1000;
  // One deep pixel per cell, somewhere in it, so that each cell's maximum sits in a different row.
  for (int cell = 0; cell < kCells * kCells; ++cell) {
    const int px = c.x0 + (cell % kCells) * kCell + (int)(random() % kCell);
    const int py = c.y0 + (cell / kCells) * kCell + (int)(random() % kCell);
    if (px < x1 && py < y1) depth[(size_t)py * c.width + px] = 3000 + cell * 100;
  }
  for (uint32_t func : {(uint32_t)D3DCMP_LESS, (uint32_t)D3DCMP_LESSEQUAL})
    for (TileDepthBounds::Cells cells : {1ull, 1ull << 7, 1ull << 63, 1ull << 56, 0x0000001818000000ull, ~0ull,
                                         0xFF00000000000000ull, 0x8080808080808080ull, 0xFFull})
      for (uint32_t minDepth : {999u, 1999u, 2000u, 3000u, 3100u, 4500u, 4600u, 9200u, 9300u, 9400u}) {
        bool expected = false;
        for (int y = c.y0; y < y1; ++y)
          for (int x = c.x0; x < x1; ++x) {
            const int cell = ((y - c.y0) / kCell) * kCells + (x - c.x0) / kCell;
            const uint32_t stored = depth[(size_t)y * c.width + x];
            if ((cells >> cell) & 1) expected |= func == D3DCMP_LESS ? minDepth < stored : minDepth <= stored;
          }
        TileDepthBounds bounds;
        bounds.Reset(c.x0, c.y0, x1, y1, c.width);
        EXPECT_EQ(bounds.MayPass(cells, minDepth, func, depth.data()), expected)
            << "cells " << std::hex << cells << std::dec << " depth " << minDepth << " func " << func;
      }
}

// Clears of whole tiles, parts of cells and rectangles reaching past the tile: the bounds never
// reject a depth that a pixel of the cell would let through, and the cells a clear covers whole
// answer exactly.
TEST_P(DepthBoundsTest, ClearsKeepBoundsAboveTheCellsAndExactWhereCoveredWhole) {
  const TileCase& c = GetParam();
  const int x1 = std::min(c.x0 + kTileSize, c.width), y1 = std::min(c.y0 + kTileSize, c.height);
  std::vector<uint32_t> depth((size_t)c.width * c.height, 0);
  TileDepthBounds bounds;
  bounds.Reset(c.x0, c.y0, x1, y1, c.width);
  struct Clear {
    int ax, ay, bx, by;  // from the tile's corner, end exclusive
    uint32_t value;
  };
  const Clear clears[] = {{-5, -5, kTileSize + 5, kTileSize + 5, 5000},
                          {kCell, kCell, 3 * kCell, 2 * kCell, 7000},
                          {kCell + 3, 5, 4 * kCell - 1, 3 * kCell + 1, 3000},
                          {-kCell, 2 * kCell, kCell, kTileSize * 2, 9000},
                          {0, 0, kTileSize, kTileSize, 4000},
                          {kCell / 2, kCell / 2, kCell / 2 + 1, kCell / 2 + 1, 6000}};
  for (const Clear& k : clears) {
    const int rx0 = std::max(c.x0 + k.ax, c.x0), ry0 = std::max(c.y0 + k.ay, c.y0);
    const int rx1 = std::min(c.x0 + k.bx, x1), ry1 = std::min(c.y0 + k.by, y1);
    for (int y = ry0; y < ry1; ++y)
      for (int x = rx0; x < rx1; ++x) depth[(size_t)y * c.width + x] = k.value;
    bounds.Cleared(c.x0 + k.ax, c.y0 + k.ay, c.x0 + k.bx, c.y0 + k.by, k.value);
    for (int cell = 0; cell < kCells * kCells; ++cell) {
      const int px0 = c.x0 + (cell % kCells) * kCell, py0 = c.y0 + (cell / kCells) * kCell;
      const int px1 = std::min(px0 + kCell, x1), py1 = std::min(py0 + kCell, y1);
      if (px0 >= px1 || py0 >= py1) continue;  // beyond the buffer
      uint32_t most = 0;
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) most = std::max(most, depth[(size_t)y * c.width + x]);
      const bool whole = rx0 <= px0 && ry0 <= py0 && rx1 >= px1 && ry1 >= py1;
      for (uint32_t minDepth : {k.value - 1, k.value, k.value + 1, most, most + 1}) {
        const bool passes = bounds.MayPass((TileDepthBounds::Cells)1 << cell, minDepth, D3DCMP_LESSEQUAL, depth.data());
        if (minDepth <= most) EXPECT_TRUE(passes) << "cell " << cell << " depth " << minDepth << " after " << k.value;
        if (whole) EXPECT_EQ(passes, minDepth <= k.value) << "cell " << cell << " depth " << minDepth;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiles, DepthBoundsTest,
                         ::testing::Values(TileCase{0, 0, kTileSize, kTileSize},
                                           TileCase{kTileSize, kTileSize, 3 * kTileSize + 8, 2 * kTileSize + 22},
                                           TileCase{4 * kTileSize, 4 * kTileSize, 4 * kTileSize + 72, 4 * kTileSize + 30},
                                           TileCase{0, 0, 40, 17}));

// Large triangles in front and behind, many tiles each, smooth and flat, with perspective and
// a diffuse colour and texture coordinate apiece: tiles on several threads reach the same
// triangle at once, some dropping it, some drawing it.
std::vector<uint32_t> DrawDeferredSetupScene(int threads, bool fast) {
  constexpr int kWidth = 300, kHeight = 200;
  SetFastPaths(fast ? "1" : "0");
  Renderer r(threads);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f);
  DrawState st = DiffuseSpecularState(D3DTOP_ADD, {0, 0, kWidth, kHeight}, kAttrTex0 + 4);
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  for (int i = 0; i < 400; ++i) {
    const float cx = unit(rng) * kWidth, cy = unit(rng) * kHeight, size = i % 4 ? 40.f : 180.f;
    const float z = i < 100 ? 0.3f + 0.2f * unit(rng) : 0.2f + 0.7f * unit(rng);
    ScreenVertex v[3];
    for (ScreenVertex& p : v) {
      p = ScreenVertex{};
      p.x = cx + (unit(rng) - 0.5f) * size, p.y = cy + (unit(rng) - 0.5f) * size;
      p.z = z + 0.05f * unit(rng);
      p.invW = 0.3f + unit(rng);
      for (float& a : p.attr) a = unit(rng);
    }
    r.AddTriangle(&st, v[0], v[1], v[2], i % 2 ? 1.f : -1.f, i % 3 == 0);
  }
  return FlushedColorAndDepth(r, kWidth, kHeight);
}

TEST(DeferredSetup, SameBytesAtAnyThreadCountAndWithoutFastPaths) {
  const std::vector<uint32_t> general = DrawDeferredSetupScene(1, false);
  for (int threads : {1, 2, 3, 8})
    EXPECT_TRUE(DrawDeferredSetupScene(threads, true) == general) << threads << " threads";
}

// Two draws' worth of kept vertices before one Flush, the second storage asked for after the
// first draw's triangles: each triangle must draw from its own draw's vertices, exactly as the
// same triangles handed over as copies.
std::vector<uint32_t> DrawKeptOrCopied(bool kept) {
  constexpr int kWidth = 120, kHeight = 90, kVertices = 30;
  Renderer r(2);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
  DrawState st = DiffuseSpecularState(D3DTOP_SELECTARG1, {0, 0, kWidth, kHeight}, kAttrTex0);  // the diffuse colour
  const AttributeUse* use = r.KeptAttributes(&st);
  const int stride = 4 + use->count;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  for (int draw = 0; draw < 2; ++draw) {
    std::vector<float> vertices((size_t)kVertices * stride);
    for (int i = 0; i < kVertices; ++i) {
      float* v = vertices.data() + (size_t)i * stride;
      v[0] = unit(rng) * kWidth, v[1] = unit(rng) * kHeight, v[2] = unit(rng), v[3] = 0.5f + unit(rng);
      for (int j = 0; j < use->count; ++j) v[4 + j] = unit(rng);
    }
    bool stays = false;
    float* storage = kept ? r.KeptVertexStorage(vertices.size(), &stays) : nullptr;
    if (kept) {
      EXPECT_TRUE(stays) << "small draws' storage should stay until Flush";
      std::copy(vertices.begin(), vertices.end(), storage);
    }
    for (int t = 0; t + 2 < kVertices; t += 3) {
      const uint32_t a = (uint32_t)(t * stride), b = a + stride, c = b + stride;
      if (kept)
        r.AddKeptTriangle(&st, storage, a, b, c, 1.f, t % 2 == 0);
      else
        r.AddTriangle(&st, vertices.data() + a, vertices.data() + b, vertices.data() + c, 1.f, t % 2 == 0);
    }
  }
  r.Flush();
  return std::vector<uint32_t>(r.Color(), r.Color() + kWidth * kHeight);
}

TEST(KeptVertices, TrianglesDrawFromTheirOwnDrawsVertices) {
  const std::vector<uint32_t> copied = DrawKeptOrCopied(false);
  EXPECT_TRUE(DrawKeptOrCopied(true) == copied);
  int drawn = 0;
  for (uint32_t pixel : copied) drawn += pixel != 0xFF000000u;
  EXPECT_GT(drawn, 1000) << "the triangles should cover a good part of the target";
}

// Storage that stays until Flush has a budget: a draw past it gets scratch room (and copies its
// triangles' vertices); the first draw after a Flush always gets storage that stays.
TEST(KeptVertices, StorageStaysWithinABudgetUntilFlush) {
  Renderer r(1);
  r.Resize(16, 16, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  bool stays = false;
  r.KeptVertexStorage(1000, &stays);
  EXPECT_TRUE(stays);
  r.KeptVertexStorage(size_t(1) << 24, &stays);  // room is not touched: no memory is used
  EXPECT_FALSE(stays) << "past the budget";
  r.KeptVertexStorage(1000, &stays);
  EXPECT_TRUE(stays) << "within the budget again";
  r.Flush();
  r.KeptVertexStorage(size_t(1) << 24, &stays);
  EXPECT_TRUE(stays) << "the first draw after a Flush";
}

}  // namespace
}  // namespace d3d9sw

namespace d3d9sw {
namespace {

// A tile whose whole depth a clear left at one value, with nothing drawn since, skips clearing it
// to that value again. Each case ends in a whole-target clear to 1.0 after steps that must make
// the tiles they touch clear again; every depth must then be the maximum.
struct DepthClearCase {
  const char* name;
  void (*steps)(Renderer& r);
};

constexpr int kClearWidth = 150, kClearHeight = 100;  // tiles cut short at the right and bottom
const RECT kWholeTarget{0, 0, kClearWidth, kClearHeight};

void DrawOneTriangle(Renderer& r) {
  static const DrawState st = DiffuseSpecularState(D3DTOP_ADD, kWholeTarget, kAttrTex0);
  ScreenVertex v[3] = {};
  const float xy[3][2] = {{5, 5}, {140, 20}, {60, 95}};  // touches every tile
  for (int i = 0; i < 3; ++i) v[i].x = xy[i][0], v[i].y = xy[i][1], v[i].z = 0.5f, v[i].invW = 1.f;
  r.AddTriangle(&st, v[0], v[1], v[2], 1.f, false);
}

const DepthClearCase kDepthClearCases[] = {
    {"drawn since the last clear",
     [](Renderer& r) {
       DrawOneTriangle(r);
       r.Flush();
     }},
    {"drawn in the same flush as the clear before",
     [](Renderer& r) {
       r.Clear(kWholeTarget, D3DCLEAR_ZBUFFER, 0, 1.0f);
       DrawOneTriangle(r);
     }},
    {"drawn, then part of each tile cleared to the value again",
     [](Renderer& r) {
       DrawOneTriangle(r);
       r.Flush();
       r.Clear({0, 0, 150, 2}, D3DCLEAR_ZBUFFER, 0, 1.0f);
       r.Flush();
     }},
    {"part of a tile cleared to another value",
     [](Renderer& r) {
       r.Clear({70, 10, 90, 30}, D3DCLEAR_ZBUFFER, 0, 0.25f);
       r.Flush();
     }},
    {"the whole target cleared to another value",
     [](Renderer& r) {
       r.Clear(kWholeTarget, D3DCLEAR_ZBUFFER, 0, 0.5f);
       r.Flush();
     }},
    {"another depth buffer handed in",
     [](Renderer& r) {
       std::vector<uint32_t> other(DepthBufferSize(kClearWidth, kClearHeight), 7u);
       std::vector<uint8_t> stencil;
       r.SwapDepthBuffer(other, stencil, 0xFFFFFF);
     }},
    {"nothing: the clear is skipped and the depth stays right",
     [](Renderer&) {}},
};

TEST(TileDepthClears, ClearAgainWhateverChangedTheDepthSince) {
  for (const DepthClearCase& c : kDepthClearCases) {
    for (int threads : {1, 2}) {
      Renderer r(threads);
      r.Resize(kClearWidth, kClearHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
      r.Clear(kWholeTarget, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
      r.Flush();
      c.steps(r);
      r.Clear(kWholeTarget, D3DCLEAR_ZBUFFER, 0, 1.0f);
      r.Flush();
      int wrong = 0;
      for (int i = 0; i < kClearWidth * kClearHeight; ++i) wrong += r.Depth()[i] != 0xFFFFFFu;
      EXPECT_EQ(wrong, 0) << c.name << ", " << threads << " thread(s)";
    }
  }
}

// The steps do change the depth: without the final clear the check above would fail.
TEST(TileDepthClears, TheStepsLeaveOtherDepths) {
  for (const DepthClearCase& c : kDepthClearCases) {
    if (std::string(c.name).rfind("nothing", 0) == 0) continue;
    Renderer r(1);
    r.Resize(kClearWidth, kClearHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
    r.Clear(kWholeTarget, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    r.Flush();
    c.steps(r);
    r.Flush();
    int other = 0;
    for (int i = 0; i < kClearWidth * kClearHeight; ++i) other += r.Depth()[i] != 0xFFFFFFu;
    EXPECT_GT(other, 0) << c.name;
  }
}

}  // namespace
}  // namespace d3d9sw

namespace d3d9sw {
namespace {

// Runs of triangles of one state share a shading buffer, their depth written as they pass. The
// states change in the middle of the runs here (two that share, one that blends and may not),
// the triangles overlap at random depths, some too large for the block rasterizer: every frame
// must be the general path's, at any thread count.
std::vector<uint32_t> DrawInterleavedStates(int threads, bool fast) {
  constexpr int kWidth = 160, kHeight = 120;
  SetFastPaths(fast ? "1" : "0");
  Renderer r(threads);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f);
  const RECT clip{0, 0, kWidth, kHeight};
  DrawState add = DiffuseSpecularState(D3DTOP_ADD, clip, kAttrTex0);
  DrawState subtract = DiffuseSpecularState(D3DTOP_SUBTRACT, clip, kAttrTex0);
  subtract.rs[D3DRS_ZFUNC] = D3DCMP_LESS;
  DrawState blended = DiffuseSpecularState(D3DTOP_MODULATE, clip, kAttrTex0);
  blended.rs[D3DRS_ALPHABLENDENABLE] = TRUE;
  blended.rs[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
  blended.rs[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
  const DrawState* states[3] = {&add, &subtract, &blended};
  RandomTriangles scene(29);
  scene.Scattered(600, kWidth, kHeight, 30.f);
  scene.Huge(3);
  const std::vector<ScreenVertex>& v = scene.vertices;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    const size_t t = i / 3;
    const DrawState* st = states[(t / 7 + t / 40) % 3];  // runs of seven, shifted now and then
    r.AddTriangle(st, v[i], v[i + 1], v[i + 2], t % 2 ? 1.f : -1.f, false);
  }
  return FlushedColorAndDepth(r, kWidth, kHeight);
}

TEST(SharedShadingBuffer, StatesChangingWithinRunsDrawAsTheGeneralPath) {
  const std::vector<uint32_t> general = DrawInterleavedStates(1, false);
  for (int threads : {1, 2})
    EXPECT_TRUE(DrawInterleavedStates(threads, true) == general) << threads << " thread(s)";
}

}  // namespace
}  // namespace d3d9sw

namespace d3d9sw {
namespace {

// A line or point that raises the stored depth (ZFUNC ALWAYS here) anywhere in a tile, then a
// LESSEQUAL triangle behind what the clear left but in front of the line: the triangle must reach
// the line's pixels in every cell row of the tile, as it does without the depth bounds.
TEST(DepthBoundsAfterLinesAndPoints, RaisedDepthKeepsLaterTrianglesDrawn) {
  constexpr int kSize = 128;
  for (int row : {5, 40, 70, 120}) {
    for (bool point : {false, true}) {
      Renderer r(1);
      r.Resize(kSize, kSize, D3DFMT_A8R8G8B8, D3DFMT_D16);
      r.Clear({0, 0, kSize, kSize}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f);
      DrawState far = DiffuseSpecularState(D3DTOP_SELECTARG1, {0, 0, kSize, kSize}, kAttrTex0);
      far.rs[D3DRS_ZFUNC] = D3DCMP_ALWAYS;
      DrawState near = DiffuseSpecularState(D3DTOP_SELECTARG1, {0, 0, kSize, kSize}, kAttrTex0);
      ScreenVertex a = {}, b = {}, v[3] = {};
      a.x = 10, b.x = 100, a.y = b.y = (float)row;
      a.z = b.z = 0.9f, a.invW = b.invW = 1.f;
      if (point)
        r.AddPoint(&far, a);
      else
        r.AddLine(&far, a, b, false);
      const float corners[3][2] = {{0, 0}, {2 * kSize, 0}, {0, 2 * kSize}};
      for (int i = 0; i < 3; ++i) {
        v[i].x = corners[i][0], v[i].y = corners[i][1], v[i].z = 0.7f, v[i].invW = 1.f;
        for (int c = 0; c < 4; ++c) v[i].attr[kAttrColor0 + c] = 1.f;  // white
      }
      r.AddTriangle(&near, v[0], v[1], v[2], 1.f, false);
      r.Flush();
      EXPECT_EQ(r.Color()[(size_t)row * kSize + 10], 0xFFFFFFFFu)
          << (point ? "point" : "line") << " in row " << row << ": the triangle should be drawn over it";
      EXPECT_EQ(r.Color()[(size_t)row * kSize + 110], 0xFF000000u) << "beside it the clear's depth holds";
    }
  }
}

}  // namespace
}  // namespace d3d9sw
