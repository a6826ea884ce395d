// Which pixels primitives cover, depth, clipping, lines and thread-count independence.
#include <cmath>
#include <limits>

#include <d3d9_software.h>

#include "device_fixture.h"
#include "reference_rasterizer.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF;

// A small deterministic generator, so failures reproduce.
struct Lcg {
  uint32_t state;
  float Next(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (float)(state >> 8) / 16777216.f;
  }
};

class RasterTest : public DeviceTest {
 protected:
  void SetUp() override { Create(96, 80); }  // more than one 64 x 64 tile each way
};

void ExpectCoverage(const fakewin::Frame& frame, const std::vector<uint8_t>& expected,
                    const char* what) {
  int mismatches = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      bool drawn = frame.At(x, y) != 0;
      if (drawn != (bool)expected[(size_t)y * frame.width + x] && ++mismatches <= 5)
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") drawn=" << drawn;
    }
  EXPECT_EQ(mismatches, 0) << what;
}

TEST_F(RasterTest, TriangleCoverageMatchesReference) {
  struct Case {
    const char* name;
    float xy[3][2];
  };
  const Case cases[] = {
      {"edges through pixel centres", {{10, 10}, {30, 10}, {10, 30}}},
      {"same, other winding", {{10, 10}, {10, 30}, {30, 10}}},
      {"bottom-right half of a square", {{30, 10}, {30, 30}, {10, 30}}},
      {"half-pixel offsets", {{10.5f, 10.5f}, {40.5f, 12.5f}, {20.5f, 50.5f}}},
      {"thin sliver", {{0, 0}, {95, 1}, {95, 1.5f}}},
      {"sub-pixel triangle between centres", {{5.1f, 5.1f}, {5.9f, 5.2f}, {5.5f, 5.8f}}},
      {"across tiles", {{60, 5}, {90, 70}, {3, 75}}},
      {"partly outside the target", {{-20, -10}, {120, 40}, {30, 100}}},
  };
  for (const Case& c : cases) {
    Begin();
    std::vector<TVertex> v;
    for (auto& p : c.xy) v.push_back({p[0], p[1], 0.5f, 1.f, kWhite});
    DrawTriangles(v);
    ExpectCoverage(End(), ReferenceCoverage(96, 80, c.xy), c.name);
  }
}

TEST_F(RasterTest, RandomTrianglesMatchReference) {
  Lcg rng{12345};
  for (int i = 0; i < 40; ++i) {
    float xy[3][2];
    for (auto& p : xy) p[0] = rng.Next(-10, 106), p[1] = rng.Next(-10, 90);
    Begin();
    std::vector<TVertex> v;
    for (auto& p : xy) v.push_back({p[0], p[1], 0.5f, 1.f, kWhite});
    DrawTriangles(v);
    ExpectCoverage(End(), ReferenceCoverage(96, 80, xy), "random triangle");
  }
}

// A mesh of triangles sharing edges, drawn with additive blending: every pixel inside is
// covered by exactly one triangle, so none is left black and none is counted twice.
TEST_F(RasterTest, SharedEdgesAreCoveredExactlyOnce) {
  constexpr int kGrid = 6;
  Lcg rng{7};
  float px[kGrid + 1][kGrid + 1], py[kGrid + 1][kGrid + 1];
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      // Inner points jitter by whole pixels, so that many shared edges pass exactly through
      // pixel centres; border points stay on the frame of the mesh.
      bool border = i == 0 || j == 0 || i == kGrid || j == kGrid;
      px[j][i] = 8 + i * 12.f + (border ? 0 : std::round(rng.Next(-4, 4)));
      py[j][i] = 6 + j * 11.f + (border ? 0 : std::round(rng.Next(-4, 4)));
    }
  std::vector<TVertex> v;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      TVertex a{px[j][i], py[j][i], 0.5f, 1, 0xFF010101}, b{px[j][i + 1], py[j][i + 1], 0.5f, 1, 0xFF010101};
      TVertex c{px[j + 1][i], py[j + 1][i], 0.5f, 1, 0xFF010101}, d{px[j + 1][i + 1], py[j + 1][i + 1], 0.5f, 1, 0xFF010101};
      v.insert(v.end(), {a, b, d, a, d, c});
    }
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Begin(0);
  DrawTriangles(v);
  const fakewin::Frame& f = End();
  // The mesh spans [8, 80] x [6, 72]; pixel centres strictly inside must be counted once.
  for (int y = 7; y < 72; ++y)
    for (int x = 9; x < 80; ++x) ASSERT_EQ(f.At(x, y), 0x010101u) << x << "," << y;
  EXPECT_EQ(f.At(2, 2), 0u);
}

TEST_F(RasterTest, SecondDrawOfSameGeometryLandsOnTheSamePixels) {
  // Depths vary across the triangles, as a perspective mesh has them.
  std::vector<TVertex> red = {{5, 5, 0.1f, 1, 0xFFFF0000}, {90, 12, 0.9f, 1, 0xFFFF0000},
                              {30, 75, 0.45f, 1, 0xFFFF0000}, {90, 12, 0.9f, 1, 0xFFFF0000},
                              {94, 78, 0.3f, 1, 0xFFFF0000}, {30, 75, 0.45f, 1, 0xFFFF0000}};
  std::vector<TVertex> green = red;
  for (TVertex& v : green) v.color = 0xFF00FF00;
  Begin();
  DrawTriangles(red);
  DrawTriangles(green);
  const fakewin::Frame& f = End();
  int greenPixels = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      ASSERT_NE(f.At(x, y), 0xFF0000u) << "red left at " << x << "," << y;
      greenPixels += f.At(x, y) == 0x00FF00u;
    }
  EXPECT_GT(greenPixels, 2000);
}

TEST_F(RasterTest, DepthIsQuantisedToSixteenBits) {
  // 0.5 and 0.5 + 2e-6 store the same 16-bit value: LESS rejects the second draw, LESSEQUAL
  // accepts it; a depth one step nearer passes LESS.
  struct Case {
    DWORD func;
    float second;
    uint32_t expected;
  };
  const Case cases[] = {{D3DCMP_LESS, 0.5f + 2e-6f, 0xFF0000},
                        {D3DCMP_LESSEQUAL, 0.5f + 2e-6f, 0x00FF00},
                        {D3DCMP_LESS, 0.5f - 1.f / 65535.f, 0x00FF00},
                        {D3DCMP_GREATER, 0.6f, 0x00FF00},
                        {D3DCMP_EQUAL, 0.5f, 0x00FF00},
                        {D3DCMP_NEVER, 0.1f, 0xFF0000}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    Begin();
    DrawTriangles({{0, 0, 0.5f, 1, 0xFFFF0000}, {96, 0, 0.5f, 1, 0xFFFF0000}, {0, 80, 0.5f, 1, 0xFFFF0000}});
    device->SetRenderState(D3DRS_ZFUNC, c.func);
    DrawTriangles({{0, 0, c.second, 1, 0xFF00FF00}, {96, 0, c.second, 1, 0xFF00FF00},
                   {0, 80, c.second, 1, 0xFF00FF00}});
    EXPECT_EQ(End().At(10, 10), c.expected) << "func " << c.func;
  }
}

TEST_F(RasterTest, ClippingAtTheNearPlaneRemovesWhatLiesBehindIt) {
  // Identity transforms: clip space is the vertex position, z < 0 lies in front of the near
  // plane. The triangle's z runs from -1 on the left to +1 on the right.
  struct V {
    float x, y, z;
    DWORD color;
  };
  const V tri[] = {{-1, -1, -1, kWhite}, {1, -1, 1, kWhite}, {1, 1, 1, kWhite}, {-1, -1, -1, kWhite},
                   {1, 1, 1, kWhite}, {-1, 1, -1, kWhite}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, tri, sizeof(V)), D3D_OK);
  const fakewin::Frame& f = End();
  // z = 0 at the centre column x = 47.5 (viewport maps -1..1 to 0..96).
  for (int y = 2; y < 78; ++y) {
    for (int x = 0; x < 46; ++x) ASSERT_EQ(f.At(x, y), 0u) << x << "," << y;
    for (int x = 49; x < 96; ++x) ASSERT_EQ(f.At(x, y), 0xFFFFFFu) << x << "," << y;
  }
}

TEST_F(RasterTest, FixedFunctionTransformIsWorldThenViewThenProjection) {
  // Row vectors: clip = p x World x View x Projection. World scales x by 0.5, then View moves
  // x by +0.5: the origin lands at x = 0.5 (with the other order it would land at 0.25).
  D3DMATRIX world = {}, view = {}, proj = {};
  world._11 = 0.5f, world._22 = world._33 = world._44 = 1;
  view._11 = view._22 = view._33 = view._44 = 1, view._41 = 0.5f;
  proj._11 = proj._22 = proj._33 = proj._44 = 1;
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  struct V {
    float x, y, z;
    DWORD color;
  };
  const V point[] = {{0.f, 0.f, 0.5f, kWhite}};  // x: 0 * 0.5 + 0.5 = 0.5 -> pixel 72 of 96
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(V)), D3D_OK);
  const fakewin::Frame& f = End();
  EXPECT_NE(f.At(72, 40), 0u);
  int lit = 0;
  for (uint32_t p : f.pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 1);
}

TEST_F(RasterTest, FarPlaneAndGuardBandClipping) {
  struct V {
    float x, y, z;
    DWORD color;
  };
  // Beyond the far plane entirely: nothing. Huge x/y (far outside the guard band): still the
  // exact visible part, with no overflow.
  const V far[] = {{-1, -1, 2, kWhite}, {1, -1, 2, kWhite}, {0, 1, 2, kWhite}};
  const V huge[] = {{-1e6f, -1e6f, 0.5f, kWhite}, {1e6f, -1e6f, 0.5f, kWhite}, {0, 1e6f, 0.5f, kWhite}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Begin();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, far, sizeof(V));
  EXPECT_EQ(End().At(48, 40), 0u);
  Begin();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, huge, sizeof(V));
  const fakewin::Frame& f = End();
  for (int y = 0; y < 80; y += 7)
    for (int x = 0; x < 96; x += 5) ASSERT_EQ(f.At(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST_F(RasterTest, VerticesWithNanOrInfinityDrawNothingAndDoNotHang) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float bad[] = {nan, inf, -inf};
  for (float b : bad) {
    Begin();
    DrawTriangles({{b, 10, 0.5f, 1, kWhite}, {90, 10, 0.5f, 1, kWhite}, {40, 70, 0.5f, 1, kWhite}});
    DrawTriangles({{10, 10, b, 1, kWhite}, {90, 10, 0.5f, 1, kWhite}, {40, 70, 0.5f, 1, kWhite}});
    DrawTriangles({{10, 10, 0.5f, b, kWhite}, {90, 10, 0.5f, 1, kWhite}, {40, 70, 0.5f, 1, kWhite}});
    DrawTriangles({{10, 10, 0.5f, 1, kWhite}, {b, b, 0.5f, 1, kWhite}}, D3DPT_LINELIST);
    struct V {
      float x, y, z;
    } clipSpace[] = {{b, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}};
    device->SetFVF(D3DFVF_XYZ);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clipSpace, sizeof(V));
    const fakewin::Frame& f = End();
    for (uint32_t p : f.pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
  }
}

TEST_F(RasterTest, LinesCoverTheirMajorAxisWithLastPixelByDefault) {
  Begin();
  DrawTriangles({{2, 5, 0.5f, 1, kWhite}, {10, 5, 0.5f, 1, kWhite}}, D3DPT_LINELIST);
  DrawTriangles({{20, 2, 0.5f, 1, kWhite}, {23, 14, 0.5f, 1, kWhite}}, D3DPT_LINELIST);
  const fakewin::Frame& f = End();
  for (int x = 0; x < 14; ++x) EXPECT_EQ(f.At(x, 5) != 0, x >= 2 && x <= 10) << x;
  for (int y = 2; y <= 14; ++y) {  // y-major: one pixel per row, x rounded from the line
    int expectedX = (int)std::floor(20 + 3.f * (y - 2) / 12.f + 0.5f);
    EXPECT_NE(f.At(expectedX, y), 0u) << y;
    EXPECT_EQ(f.At(expectedX - 1, y) | f.At(expectedX + 1, y), 0u) << y;
  }
  device->SetRenderState(D3DRS_LASTPIXEL, FALSE);
  Begin();
  DrawTriangles({{2, 5, 0.5f, 1, kWhite}, {10, 5, 0.5f, 1, kWhite}}, D3DPT_LINELIST);
  const fakewin::Frame& g = End();
  for (int x = 0; x < 14; ++x) EXPECT_EQ(g.At(x, 5) != 0, x >= 2 && x <= 9) << x;
}

TEST_F(RasterTest, WireframeDrawsEdgesOnlyAndPointModeVerticesOnly) {
  std::vector<TVertex> tri = {{10, 10, 0.5f, 1, kWhite}, {60, 10, 0.5f, 1, kWhite}, {10, 60, 0.5f, 1, kWhite}};
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  Begin();
  DrawTriangles(tri);
  const fakewin::Frame& f = End();
  EXPECT_NE(f.At(30, 10), 0u);  // top edge
  EXPECT_NE(f.At(10, 30), 0u);  // left edge
  EXPECT_NE(f.At(35, 35), 0u);  // diagonal
  EXPECT_EQ(f.At(20, 20), 0u);  // interior
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
  Begin();
  DrawTriangles(tri);
  const fakewin::Frame& g = End();
  int lit = 0;
  for (uint32_t p : g.pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 3);
  EXPECT_NE(g.At(60, 10), 0u);
}

TEST_F(RasterTest, CullModesFollowScreenWinding) {
  std::vector<TVertex> clockwise = {{10, 10, 0.5f, 1, kWhite}, {60, 10, 0.5f, 1, kWhite}, {10, 60, 0.5f, 1, kWhite}};
  std::vector<TVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    DWORD cull;
    bool cwDrawn, ccwDrawn;
  };
  for (const Case& c : {Case{D3DCULL_NONE, true, true}, Case{D3DCULL_CCW, true, false},
                        Case{D3DCULL_CW, false, true}}) {
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    Begin();
    DrawTriangles(clockwise);
    EXPECT_EQ(End().At(20, 20) != 0, c.cwDrawn) << c.cull;
    Begin();
    DrawTriangles(counter);
    EXPECT_EQ(End().At(20, 20) != 0, c.ccwDrawn) << c.cull;
  }
}

// A 200 x 150 device drawing with `threads` raster threads, both faces, the diffuse colour
// alpha-blended over what is there. Null (with a failure) when it cannot be created.
IDirect3DDevice9* BlendingDevice(int threads, IDirect3D9** d3d) {
  d3d9sw::SetRasterThreadCount(threads);
  fakewin::SetClientSize(200, 150);
  *d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp = WindowedParams();
  IDirect3DDevice9* device = nullptr;
  EXPECT_EQ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, fakewin::Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 &device),
            D3D_OK);
  if (!device) return nullptr;
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  return device;
}

// The same scene at one and at several worker threads gives the same bytes.
TEST(RasterThreads, FramesAreBitIdenticalAtAnyThreadCount) {
  std::vector<std::vector<uint32_t>> frames;
  for (int threads : {1, 3, 8}) {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = BlendingDevice(threads, &d3d);
    ASSERT_NE(device, nullptr);
    device->SetFVF(kTVertexFvf);
    Lcg rng{99};
    std::vector<TVertex> v;
    for (int i = 0; i < 600; ++i) {
      DWORD color = ((DWORD)rng.Next(0, 255) << 24) | ((DWORD)rng.Next(0, 255) << 16) |
                    ((DWORD)rng.Next(0, 255) << 8) | (DWORD)rng.Next(0, 255);
      v.push_back({rng.Next(-20, 220), rng.Next(-20, 170), rng.Next(0, 1), 1, color});
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.f, 0);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 200, v.data(), sizeof(TVertex));
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 50, v.data(), sizeof(TVertex));
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    frames.push_back(fakewin::LastFrame().pixels);
    device->Release();
    d3d->Release();
  }
  d3d9sw::SetRasterThreadCount(0);
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[0], frames[2]);
}

// Large draws process their vertices on the worker threads in parts: the frames stay the same
// bytes, with perspective, clipped and dropped primitives (behind the eye, beyond the far plane,
// NaN and infinite positions, indices past the vertices), every primitive type, and draws in a
// row whose vertex ranges differ.
TEST(RasterThreads, LargeDrawsAreBitIdenticalAtAnyThreadCount) {
  struct Vertex {
    float x, y, z;
    DWORD color;
  };
  constexpr UINT kVertices = 3000;  // several parts on every thread count
  Lcg rng{7};
  std::vector<Vertex> vertices(kVertices);
  for (Vertex& v : vertices) {
    DWORD color = ((DWORD)rng.Next(40, 255) << 24) | ((DWORD)rng.Next(0, 255) << 16) |
                  ((DWORD)rng.Next(0, 255) << 8) | (DWORD)rng.Next(0, 255);
    v = {rng.Next(-3, 3), rng.Next(-3, 3), rng.Next(-0.5f, 4.f), color};
  }
  vertices[100].x = std::numeric_limits<float>::quiet_NaN();
  vertices[2500].z = std::numeric_limits<float>::infinity();
  std::vector<uint16_t> indices(6000);
  for (uint16_t& i : indices) i = (uint16_t)rng.Next(0, kVertices + 4);  // a few past the end
  // A perspective camera at the origin: near plane 0.5, far plane 3.
  D3DMATRIX projection = {};
  projection.m[0][0] = projection.m[1][1] = 1.f;
  projection.m[2][2] = 3.f / 2.5f;
  projection.m[2][3] = 1.f;
  projection.m[3][2] = -0.5f * 3.f / 2.5f;
  std::vector<std::vector<uint32_t>> frames;
  for (int threads : {1, 2, 3, 8}) {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = BlendingDevice(threads, &d3d);
    ASSERT_NE(device, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.f, 0);
    device->BeginScene();
    // The vertices move between draws, so that no draw can pass with a previous one's results.
    std::vector<Vertex> moving = vertices;
    auto indexed = [&](D3DPRIMITIVETYPE type, UINT count, UINT firstIndex) {
      EXPECT_EQ(device->DrawIndexedPrimitiveUP(type, 0, kVertices, count, indices.data() + firstIndex,
                                               D3DFMT_INDEX16, moving.data(), sizeof(Vertex)),
                D3D_OK);
      for (Vertex& v : moving) v.x += 0.03f, v.y -= 0.02f;
    };
    indexed(D3DPT_TRIANGLELIST, 1500, 0);
    indexed(D3DPT_TRIANGLESTRIP, 1200, 100);
    indexed(D3DPT_TRIANGLEFAN, 300, 2000);
    indexed(D3DPT_LINELIST, 800, 3000);
    indexed(D3DPT_LINESTRIP, 800, 4000);
    indexed(D3DPT_POINTLIST, 2000, 1000);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    indexed(D3DPT_TRIANGLELIST, 300, 4500);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    indexed(D3DPT_TRIANGLESTRIP, 1000, 3500);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kVertices / 3, moving.data(), sizeof(Vertex)),
              D3D_OK);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    frames.push_back(fakewin::LastFrame().pixels);
    device->Release();
    d3d->Release();
  }
  d3d9sw::SetRasterThreadCount(0);
  int drawn = 0;
  for (uint32_t pixel : frames[0]) drawn += pixel != 0xFF203040u;
  EXPECT_GT(drawn, 200 * 150 / 2) << "the scene should cover most of the frame";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[0], frames[i]) << "frame " << i;
}

}  // namespace
