// Colour clears of tiles the renderer knows to hold the colour already write nothing, and so do
// depth clears; both by cells of 16 x 16 pixels, which draws take away where their boxes touch.
// What the renderer knows must never outlive the pixels: every step below that changes a cell's
// colour or depth, or hands in a buffer the renderer has not seen, makes the cell clear again.
// And the knowledge of a buffer handed over to be shown comes back with that buffer, and with
// nothing else.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pipeline/renderer.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

constexpr int kWidth = 300, kHeight = 200;  // 3 x 2 tiles, cut short at the right and bottom
constexpr int kCells = 19 * 13;              // of 16 x 16 pixels, cut short likewise
const RECT kWhole{0, 0, kWidth, kHeight};
constexpr uint32_t kBackground = 0xFF336699u;
constexpr uint32_t kOther = 0xFF00FF00u;
constexpr uint32_t kScribble = 0x12345678u;

// Stands in for a window that takes the frames handed over and gives back the one before: it
// keeps the tag of what it holds, and gives it back with the storage while `untouched`.
struct FakeWindow {
  std::vector<uint32_t> frame = std::vector<uint32_t>((size_t)kWidth * kHeight, kScribble);
  uint64_t tag = 0;

  bool Take(Renderer& r, bool untouched = true) {
    return r.HandOverColor([&](std::vector<uint32_t>& pixels, uint64_t given, uint64_t* returned) {
      frame.swap(pixels);
      *returned = untouched ? tag : 0;
      tag = given;
      return true;
    });
  }
};

const DrawState& TriangleState() {
  static const DrawState st = DiffuseSpecularState(D3DTOP_ADD, kWhole, kAttrTex0);
  return st;
}

// A black triangle; by default over every tile.
void DrawTriangle(Renderer& r, const float (&xy)[3][2] = {{5, 5}, {295, 30}, {100, 195}}) {
  ScreenVertex v[3] = {};
  for (int i = 0; i < 3; ++i) v[i].x = xy[i][0], v[i].y = xy[i][1], v[i].z = 0.5f, v[i].invW = 1.f;
  r.AddTriangle(&TriangleState(), v[0], v[1], v[2], 1.f, false);
}

void DrawLineAndPoint(Renderer& r) {
  ScreenVertex a = {}, b = {}, p = {};
  a.x = 2, a.y = 3, b.x = 297, b.y = 190, p.x = 150, p.y = 20;
  for (ScreenVertex* v : {&a, &b, &p}) v->z = 0.5f, v->invW = 1.f;
  r.AddLine(&TriangleState(), a, b, false);
  r.AddPoint(&TriangleState(), p);
}

// Each case ends in a whole-target clear to kBackground and depth 1 after steps that must make
// the cells they touch clear again; every pixel must then hold kBackground and the greatest depth.
struct ColorClearCase {
  const char* name;
  void (*steps)(Renderer& r, FakeWindow& window);
};

const ColorClearCase kColorClearCases[] = {
    {"drawn since the last clear",
     [](Renderer& r, FakeWindow&) {
       DrawTriangle(r);
       r.Flush();
     }},
    {"lines and points drawn since",
     [](Renderer& r, FakeWindow&) {
       DrawLineAndPoint(r);
       r.Flush();
     }},
    {"drawn in the same flush as the clear before",
     [](Renderer& r, FakeWindow&) {
       r.Clear(kWhole, D3DCLEAR_TARGET, kBackground, 1.f);
       DrawTriangle(r);
     }},
    {"drawn, then a strip of each tile cleared to the colour again",
     [](Renderer& r, FakeWindow&) {
       DrawTriangle(r);
       r.Flush();
       r.Clear({0, 0, kWidth, 2}, D3DCLEAR_TARGET, kBackground, 1.f);
       r.Flush();
     }},
    {"a small triangle in one cell, and one across cells",
     [](Renderer& r, FakeWindow&) {
       DrawTriangle(r, {{131, 133}, {140, 134}, {135, 142}});
       DrawTriangle(r, {{20, 150}, {60, 140}, {50, 190}});
       r.Flush();
     }},
    {"triangles whose boxes end on a cell's last column and row, and on the next cell's first",
     [](Renderer& r, FakeWindow&) {
       DrawTriangle(r, {{96, 96}, {144, 96}, {96, 144}});   // up to 143
       DrawTriangle(r, {{150, 20}, {160.5f, 20}, {150, 32.5f}});  // up to 160 and 32
       r.Flush();
     }},
    {"part of a tile's depth cleared to another value",
     [](Renderer& r, FakeWindow&) {
       r.Clear({130, 10, 150, 30}, D3DCLEAR_ZBUFFER, 0, 0.25f);
       r.Flush();
     }},
    {"the whole depth cleared to another value, the colour to the same",
     [](Renderer& r, FakeWindow&) {
       r.Clear(kWhole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 0.5f);
       r.Flush();
     }},
    {"another depth buffer handed in",
     [](Renderer& r, FakeWindow&) {
       std::vector<uint32_t> other(DepthBufferSize(kWidth, kHeight), 7u);
       std::vector<uint8_t> stencil;
       r.SwapDepthBuffer(other, stencil, 0xFFFFFF);
     }},
    {"part of a tile cleared to another colour",
     [](Renderer& r, FakeWindow&) {
       r.Clear({130, 10, 150, 30}, D3DCLEAR_TARGET, kOther, 1.f);
       r.Flush();
     }},
    {"the whole target cleared to another colour",
     [](Renderer& r, FakeWindow&) {
       r.Clear(kWhole, D3DCLEAR_TARGET, kOther, 1.f);
       r.Flush();
     }},
    {"the same colour's other alpha",  // an A8R8G8B8 buffer keeps alpha
     [](Renderer& r, FakeWindow&) {
       r.Clear(kWhole, D3DCLEAR_TARGET, kBackground & 0x00FFFFFFu, 1.f);
       r.Flush();
     }},
    {"written from outside",
     [](Renderer& r, FakeWindow&) {
       uint32_t* pixels = r.ColorToWrite();
       for (int y = 0; y < kHeight; y += 7) pixels[(size_t)y * kWidth + (y * 3) % kWidth] = kScribble;
     }},
    {"another colour buffer handed in",
     [](Renderer& r, FakeWindow&) {
       std::vector<uint32_t> other((size_t)kWidth * kHeight, kScribble);
       r.SwapColorBuffer(other, kWidth, kHeight, true);
     }},
    {"resized to the same size",
     [](Renderer& r, FakeWindow&) { r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8); }},
    {"handed over for storage the window knows nothing of",
     [](Renderer& r, FakeWindow& window) { window.Take(r); }},
    {"handed over twice, the window writing into the first meanwhile",
     [](Renderer& r, FakeWindow& window) {
       window.Take(r);
       r.Clear(kWhole, D3DCLEAR_TARGET, kOther, 1.f);
       window.frame.assign(window.frame.size(), kScribble);
       window.Take(r, false);
     }},
    {"handed over twice, drawn into before the second",
     [](Renderer& r, FakeWindow& window) {
       window.Take(r);
       r.Clear(kWhole, D3DCLEAR_TARGET, kBackground, 1.f);
       DrawTriangle(r);
       window.Take(r);
       window.Take(r);  // the drawn buffer comes back
     }},
    {"nothing: the clear is skipped and the colour stays right",
     [](Renderer&, FakeWindow&) {}},
};

int PixelsOtherThan(const Renderer& r, uint32_t color) {
  int other = 0;
  for (int i = 0; i < r.Width() * r.Height(); ++i) other += r.Color()[i] != color;
  return other;
}

int DepthsBelowTheGreatest(const Renderer& r) {
  int other = 0;
  for (int i = 0; i < r.Width() * r.Height(); ++i) other += r.Depth()[i] != r.DepthMax();
  return other;
}

TEST(TileColorClears, ClearAgainWhateverChangedTheColourOrDepthSince) {
  for (const ColorClearCase& c : kColorClearCases) {
    for (int threads : {1, 2}) {
      Renderer r(threads);
      FakeWindow window;
      r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
      r.Clear(kWhole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f);
      r.Flush();
      c.steps(r, window);
      r.Clear(kWhole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f);
      r.Flush();
      EXPECT_EQ(PixelsOtherThan(r, kBackground), 0) << c.name << ", " << threads << " thread(s)";
      EXPECT_EQ(DepthsBelowTheGreatest(r), 0) << c.name << ", " << threads << " thread(s)";
    }
  }
}

// The steps do change the colour or depth: without the final clear the check above would fail.
TEST(TileColorClears, TheStepsLeaveOtherColoursOrDepths) {
  for (const ColorClearCase& c : kColorClearCases) {
    if (std::string(c.name).rfind("nothing", 0) == 0) continue;
    Renderer r(1);
    FakeWindow window;
    r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
    r.Clear(kWhole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f);
    r.Flush();
    c.steps(r, window);
    r.Flush();
    EXPECT_GT(PixelsOtherThan(r, kBackground) + DepthsBelowTheGreatest(r), 0) << c.name;
  }
}

// The cells a whole-tile clear leaves known, and what becomes of that knowledge: draws and
// partial clears, a round trip through the window, and a window that wrote into what it gives
// back.
TEST(TileColorClears, WholeTileClearsAreKnownAndComeBackWithTheirBuffer) {
  Renderer r(2);
  FakeWindow window;
  r.Resize(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
  EXPECT_EQ(r.KnownColorCells(), 0);
  r.Clear({0, 0, 128, kHeight}, D3DCLEAR_TARGET, kBackground, 1.f);  // the left column of tiles
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), 8 * 13);
  r.Clear(kWhole, D3DCLEAR_ZBUFFER, 0, 0.5f);  // depth only: colour stays known
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), 8 * 13);
  r.Clear(kWhole, D3DCLEAR_TARGET, kBackground, 1.f);
  DrawLineAndPoint(r);
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), 0) << "the line crosses every tile";
  r.Clear(kWhole, D3DCLEAR_TARGET, kBackground, 1.f);
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), kCells);
  DrawTriangle(r, {{131, 133}, {140, 134}, {135, 142}});  // one cell
  DrawTriangle(r, {{20, 150}, {60, 140}, {50, 190}});     // x 16-63, y 140-190: 3 x 4 cells
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), kCells - 1 - 12);
  r.Clear({0, 0, 100, 20}, D3DCLEAR_TARGET, kOther, 1.f);  // another colour: 7 x 2 cells
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), kCells - 13 - 14);
  r.Clear({0, 0, 100, 20}, D3DCLEAR_TARGET, kBackground, 1.f);  // known again only when whole
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), kCells - 13 - 14);
  r.Clear(kWhole, D3DCLEAR_TARGET, kBackground, 1.f);
  r.Flush();
  EXPECT_EQ(r.KnownColorCells(), kCells);

  ASSERT_TRUE(window.Take(r));  // buffer A away; the window's scribbled storage comes back
  EXPECT_EQ(r.KnownColorCells(), 0);
  r.Clear(kWhole, D3DCLEAR_TARGET, kOther, 1.f);
  r.Flush();
  ASSERT_TRUE(window.Take(r));  // buffer B away, A back as it was
  EXPECT_EQ(r.KnownColorCells(), kCells);
  EXPECT_EQ(PixelsOtherThan(r, kBackground), 0);
  ASSERT_TRUE(window.Take(r));  // B back
  EXPECT_EQ(r.KnownColorCells(), kCells);
  EXPECT_EQ(PixelsOtherThan(r, kOther), 0);
  ASSERT_TRUE(window.Take(r, false));  // A back, written into by the window
  EXPECT_EQ(r.KnownColorCells(), 0);

  // An exchange that fails changes nothing.
  r.Clear(kWhole, D3DCLEAR_TARGET, kOther, 1.f);
  r.Flush();
  const uint32_t* before = r.Color();
  EXPECT_FALSE(r.HandOverColor([](std::vector<uint32_t>&, uint64_t, uint64_t* returned) {
    *returned = 0;
    return false;
  }));
  EXPECT_EQ(r.Color(), before);
  EXPECT_EQ(r.KnownColorCells(), kCells);
}

// Frames through a ring of windows' storage, as a discarding Present makes them: whole and
// partial clears in a few colours and depths, small and large triangles, writes from outside and
// windows that scribble, all at random. Every frame handed over, and the depth it leaves, must be
// what the same frame gives when each clear clears all it covers.
std::vector<uint32_t> RunFrames(int threads, bool knowing, uint32_t seed, int frames) {
  std::mt19937 rng(seed);
  auto below = [&](int n) { return (int)(rng() % (uint32_t)n); };
  Renderer r(threads);
  r.Resize(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DFMT_D24X8);
  FakeWindow windows[2];
  std::vector<uint32_t> shown;
  const uint32_t colors[3] = {kBackground, kOther, 0xFF000000u};
  std::vector<uint32_t> depthAway;
  std::vector<uint8_t> stencilAway;
  auto clear = [&](const RECT& rect, uint32_t color, float z) {
    if (!knowing) {  // forget what any tile holds
      r.ColorToWrite();
      r.SwapDepthBuffer(depthAway, stencilAway, 0xFFFFFF);
      r.SwapDepthBuffer(depthAway, stencilAway, 0xFFFFFF);
    }
    r.Clear(rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, z);
  };
  for (int f = 0; f < frames; ++f) {
    clear(kWhole, colors[below(2)], 1.f);
    for (int step = below(4); step > 0; --step) {
      switch (below(4)) {
        case 0: {
          const float x = (float)below(kWidth), y = (float)below(kHeight), size = (float)(2 + below(60));
          DrawTriangle(r, {{x, y}, {x + size, y + (float)below(9)}, {x + (float)below(9), y + size}});
          break;
        }
        case 1: {
          const LONG left = below(kWidth), top = below(kHeight);
          clear({left, top, left + 1 + below(150), top + 1 + below(150)}, colors[below(3)], below(2) ? 1.f : 0.75f);
          break;
        }
        case 2: r.ColorToWrite()[below(kWidth * kHeight)] = kScribble; break;
        default: DrawTriangle(r); break;
      }
    }
    FakeWindow& window = windows[below(5) == 0 ? 1 : 0];
    const bool scribbled = below(6) == 0;
    if (scribbled) window.frame[below((int)window.frame.size())] = kScribble;
    window.Take(r, !scribbled);
    shown.insert(shown.end(), window.frame.begin(), window.frame.end());
    shown.insert(shown.end(), r.Depth(), r.Depth() + kWidth * kHeight);
  }
  return shown;
}

TEST(TileColorClears, FramesAreThoseOfClearsThatKnowNothing) {
  for (int threads : {1, 2}) {
    const std::vector<uint32_t> reference = RunFrames(threads, false, 7, 60);
    EXPECT_TRUE(RunFrames(threads, true, 7, 60) == reference) << threads << " thread(s)";
  }
}

}  // namespace
}  // namespace d3d9sw
