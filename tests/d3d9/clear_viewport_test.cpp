// Clears and viewports as Direct3D 9 treats them: the scissor rectangle limits clears, a missing
// rectangle list clears the whole viewport and an empty one nothing, sRGB writes store the clear
// colour as sRGB, a viewport may reach beyond the target, an empty depth
// range is widened, and pre-transformed vertices are clipped to the depth range unless
// D3DRS_CLIPPING is off.
#include "device_fixture.h"

namespace {

using ClearViewportTest = DeviceTest;

bool Inside(int x, int y, const RECT& r) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST_F(ClearViewportTest, ClearsKeepToTheViewportAndTheScissorRectangle) {
  const D3DVIEWPORT9 vp = {4, 4, 40, 30, 0.f, 1.f};
  const RECT viewport = {4, 4, 44, 34};
  const RECT scissor = {10, 2, 60, 20};
  const RECT both = {10, 4, 44, 20};
  const D3DRECT rect = {0, 0, 20, 48};
  struct Case {
    const char* name;
    BOOL scissorOn;
    DWORD count;
    const D3DRECT* rects;
    RECT cleared;
  };
  const Case cases[] = {
      {"whole viewport", FALSE, 0, nullptr, viewport},
      {"count without rectangles", FALSE, 1, nullptr, viewport},
      {"rectangles without a count", FALSE, 0, &rect, {0, 0, 0, 0}},
      {"scissor on", TRUE, 0, nullptr, both},
      {"scissor and a rectangle", TRUE, 1, &rect, {10, 4, 20, 20}},
  };
  device->SetScissorRect(&scissor);
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->SetViewport(nullptr);  // refused: the viewport stays what the last case set
    D3DVIEWPORT9 full = {0, 0, 64, 48, 0.f, 1.f};
    ASSERT_EQ(device->SetViewport(&full), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0), D3D_OK);
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissorOn);
    ASSERT_EQ(device->Clear(c.count, c.rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0), D3D_OK) << c.name;
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const fakewin::Frame& f = fakewin::LastFrame();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(f.At(x, y), Inside(x, y, c.cleared) ? 0x00FF00u : 0u) << c.name << " at " << x << "," << y;
  }
}

// With D3DRS_SRGBWRITEENABLE the clear colour is linear and stored as sRGB (0x7f as 0xbb), alpha
// as it is; without, as it is.
TEST_F(ClearViewportTest, SrgbWritesStoreTheClearColourAsSrgb) {
  const struct {
    BOOL srgb;
    D3DCOLOR color;
    uint32_t stored;
  } cases[] = {{FALSE, 0xFF7F7F7F, 0x7F7F7F}, {TRUE, 0xFF7F7F7F, 0xBBBBBB}, {TRUE, 0x80FF0000, 0xFF0000},
               {TRUE, 0xFF000000, 0x000000}};
  for (const auto& c : cases) {
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, c.srgb);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, c.color, 1.f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(fakewin::LastFrame().At(10, 10), c.stored) << std::hex << c.color << (c.srgb ? " with" : " without");
  }
}

// A viewport twice the target's size maps clip space over it: the clip-space quarter [-1, 0] x
// [0, 1] covers the whole 64 x 48 target. One that starts outside the target is refused.
TEST_F(ClearViewportTest, AViewportMayReachBeyondTheTarget) {
  D3DVIEWPORT9 big = {0, 0, 128, 96, 0.f, 1.f};
  ASSERT_EQ(device->SetViewport(&big), D3D_OK);
  D3DVIEWPORT9 got;
  device->GetViewport(&got);
  EXPECT_EQ(got.Width, 128u);
  struct XyzColor {
    float x, y, z;
    DWORD color;
  };
  const XyzColor quarter[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000},
                               {-1, 0, 0.5f, 0xFFFF0000}, {0, 0, 0.5f, 0xFFFF0000}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quarter, sizeof(XyzColor)), D3D_OK);
  const fakewin::Frame& f = End();
  EXPECT_EQ(f.At(0, 0), 0xFF0000u);
  EXPECT_EQ(f.At(63, 47), 0xFF0000u);
  D3DVIEWPORT9 outside = {64, 0, 10, 10, 0.f, 1.f};
  EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

// MinZ == MaxZ: the second, nearer triangle still passes D3DCMP_LESS against the first, because
// the depth range is widened rather than collapsed to one value.
TEST_F(ClearViewportTest, AnEmptyDepthRangeIsWidened) {
  D3DVIEWPORT9 vp = {0, 0, 64, 48, 0.5f, 0.5f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  struct XyzColor {
    float x, y, z;
    DWORD color;
  };
  auto quad = [&](float z, DWORD color) {
    const XyzColor q[4] = {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(XyzColor)), D3D_OK);
  };
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Begin();
  quad(0.8f, 0xFFFF0000);
  quad(0.2f, 0xFF00FF00);
  EXPECT_EQ(End().At(20, 20), 0x00FF00u);
}

// A pre-transformed quad whose depth runs from -0.5 at the left edge to 1.5 at the right: clipped
// to [0, 1] it covers only the middle half (z = 0 at x = 15.5, z = 1 at x = 47.5); with
// D3DRS_CLIPPING off it is drawn whole.
TEST_F(ClearViewportTest, PretransformedVerticesAreClippedToTheDepthRange) {
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  const std::vector<TVertex> quad = {{-0.5f, -0.5f, -0.5f, 1, 0xFFFFFFFF}, {63.5f, -0.5f, 1.5f, 1, 0xFFFFFFFF},
                                     {-0.5f, 47.5f, -0.5f, 1, 0xFFFFFFFF}, {63.5f, 47.5f, 1.5f, 1, 0xFFFFFFFF}};
  for (BOOL clipping : {TRUE, FALSE}) {
    device->SetRenderState(D3DRS_CLIPPING, clipping);
    Begin();
    DrawTriangles(quad, D3DPT_TRIANGLESTRIP);
    const fakewin::Frame& f = End();
    for (int x = 0; x < 64; ++x) {
      bool drawn = !clipping || (x >= 16 && x <= 47);
      EXPECT_EQ(f.At(x, 20) != 0, drawn) << "x " << x << " clipping " << clipping;
    }
  }
  // Points and lines are clipped the same way: a point at z = 1.5 disappears.
  device->SetRenderState(D3DRS_CLIPPING, TRUE);
  Begin();
  DrawTriangles({{10, 10, 1.5f, 1, 0xFFFFFFFF}, {20, 10, 0.5f, 1, 0xFFFFFFFF}}, D3DPT_POINTLIST);
  const fakewin::Frame& f = End();
  EXPECT_EQ(f.At(10, 10), 0u);
  EXPECT_EQ(f.At(20, 10), 0xFFFFFFu);
}

}  // namespace
