// Depth written by pixel shaders and the stencil test: every operation, the three outcomes that
// choose one (stencil fail, depth fail, pass), two-sided stencil and the write mask.
#include "device_fixture.h"
#include "shader_source.h"

namespace {

class DepthStencilTest : public DeviceTest {
 protected:
  void SetUp() override { Create(64, 48, D3DFMT_D24S8); }
  // A quad over x0..x1 (whole height) at depth z; `ccw` gives it counter-clockwise winding.
  void Quad(float x0, float x1, float z, DWORD color, bool ccw = false) {
    TVertex tl = {x0 - 0.5f, -0.5f, z, 1, color}, tr = {x1 - 0.5f, -0.5f, z, 1, color};
    TVertex bl = {x0 - 0.5f, 47.5f, z, 1, color}, br = {x1 - 0.5f, 47.5f, z, 1, color};
    if (ccw)
      DrawTriangles({tl, bl, tr, br}, D3DPT_TRIANGLESTRIP);
    else
      DrawTriangles({tl, tr, bl, br}, D3DPT_TRIANGLESTRIP);
  }
  void Stencil(DWORD func, DWORD ref, DWORD pass = D3DSTENCILOP_KEEP, DWORD fail = D3DSTENCILOP_KEEP,
               DWORD zfail = D3DSTENCILOP_KEEP) {
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, func);
    device->SetRenderState(D3DRS_STENCILREF, ref);
    device->SetRenderState(D3DRS_STENCILPASS, pass);
    device->SetRenderState(D3DRS_STENCILFAIL, fail);
    device->SetRenderState(D3DRS_STENCILZFAIL, zfail);
  }
  // True where the stencil value at (x, 10) equals `value`: draws green where it does.
  bool StencilIs(int x, DWORD value) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
    Stencil(D3DCMP_EQUAL, value);
    Quad(0, 64, 0.5f, 0xFF00FF00);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    bool equal = fakewin::LastFrame().At(x, 10) == 0x00FF00u;
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    return equal;
  }
  void BeginStencil(DWORD clearStencil) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 0.5f, clearStencil), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);  // only the stencil changes
  }
};

// Each operation once, on the pass outcome (or on fail and depth fail), from a cleared value.
TEST_F(DepthStencilTest, EveryStencilOperationOnEveryOutcome) {
  struct Case {
    const char* name;
    DWORD clear, func, op;
    int outcome;  // 0 pass, 1 stencil fail, 2 depth fail
    DWORD expected;
  };
  const Case cases[] = {
      {"keep", 5, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, 0, 5},
      {"zero", 5, D3DCMP_ALWAYS, D3DSTENCILOP_ZERO, 0, 0},
      {"replace", 5, D3DCMP_ALWAYS, D3DSTENCILOP_REPLACE, 0, 9},
      {"incrsat", 5, D3DCMP_ALWAYS, D3DSTENCILOP_INCRSAT, 0, 6},
      {"incrsat at 255", 255, D3DCMP_ALWAYS, D3DSTENCILOP_INCRSAT, 0, 255},
      {"decrsat at 0", 0, D3DCMP_ALWAYS, D3DSTENCILOP_DECRSAT, 0, 0},
      {"invert", 5, D3DCMP_ALWAYS, D3DSTENCILOP_INVERT, 0, 250},
      {"incr wraps", 255, D3DCMP_ALWAYS, D3DSTENCILOP_INCR, 0, 0},
      {"decr wraps", 0, D3DCMP_ALWAYS, D3DSTENCILOP_DECR, 0, 255},
      {"stencil fail", 5, D3DCMP_NEVER, D3DSTENCILOP_DECRSAT, 1, 4},
      {"less: ref 9 < 5 fails", 5, D3DCMP_LESS, D3DSTENCILOP_ZERO, 1, 0},
      {"greater: ref 9 > 5 passes", 5, D3DCMP_GREATER, D3DSTENCILOP_INCR, 0, 6},
      {"depth fail", 5, D3DCMP_ALWAYS, D3DSTENCILOP_INVERT, 2, 250},
  };
  for (const Case& c : cases) {
    BeginStencil(c.clear);
    Stencil(c.func, 9, c.outcome == 0 ? c.op : (DWORD)D3DSTENCILOP_KEEP, c.outcome == 1 ? c.op : (DWORD)D3DSTENCILOP_KEEP,
            c.outcome == 2 ? c.op : (DWORD)D3DSTENCILOP_KEEP);
    Quad(0, 64, c.outcome == 2 ? 0.8f : 0.2f, 0xFFFFFFFF);  // 0.8 lies behind the cleared 0.5
    EXPECT_TRUE(StencilIs(20, c.expected)) << c.name;
  }
}

TEST_F(DepthStencilTest, TestsMaskAndWriteMaskAndTwoSidedStates) {
  // Write mask: REPLACE with 0xFF through mask 0x0F leaves the high bits of 0x50.
  BeginStencil(0x50);
  Stencil(D3DCMP_ALWAYS, 0xFF, D3DSTENCILOP_REPLACE);
  device->SetRenderState(D3DRS_STENCILWRITEMASK, 0x0F);
  Quad(0, 64, 0.2f, 0xFFFFFFFF);
  EXPECT_TRUE(StencilIs(20, 0x5F));
  // Read mask: ref 0x13 equals 0x53 in the low nibble.
  BeginStencil(0x53);
  Stencil(D3DCMP_EQUAL, 0x13, D3DSTENCILOP_ZERO);
  device->SetRenderState(D3DRS_STENCILMASK, 0x0F);
  Quad(0, 64, 0.2f, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_STENCILMASK, 0xFF);
  EXPECT_TRUE(StencilIs(20, 0));
  // Two-sided: the left quad winds clockwise and takes STENCILPASS, the right one
  // counter-clockwise and takes CCW_STENCILPASS.
  BeginStencil(0);
  Stencil(D3DCMP_ALWAYS, 7, D3DSTENCILOP_INCR);
  device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
  device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
  Quad(0, 32, 0.2f, 0xFFFFFFFF);
  Quad(32, 64, 0.2f, 0xFFFFFFFF, true);
  EXPECT_TRUE(StencilIs(10, 1));
  BeginStencil(0);
  Quad(0, 32, 0.2f, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
  Stencil(D3DCMP_ALWAYS, 7, D3DSTENCILOP_INCR);
  Quad(32, 64, 0.2f, 0xFFFFFFFF, true);
  EXPECT_TRUE(StencilIs(50, 7));
}

// A quad at z 0.9 whose pixel shader writes depth 0.25 hides a later one at 0.5.
TEST_F(DepthStencilTest, PixelShaderDepthIsWhatTheDepthTestUses) {
  IDirect3DPixelShader9* ps = MakePixelShader(device, "ps_2_0\nmov r0, c1\nmov oC0, r0\nmov oDepth, c0.x\n");
  ASSERT_NE(ps, nullptr);
  const float c[8] = {0.25f, 0, 0, 0, 0, 1, 0, 1};
  device->SetPixelShaderConstantF(0, c, 2);
  Begin();
  device->SetPixelShader(ps);
  Quad(0, 64, 0.9f, 0xFFFFFFFF);
  device->SetPixelShader(nullptr);
  Quad(0, 64, 0.5f, 0xFFFF0000);
  EXPECT_EQ(End().At(20, 20), 0x00FF00u);
  // And a depth-writing shader is depth-tested with the depth it writes: 0.25 passes LESSEQUAL
  // against 0.3 although the quad itself lies at 0.9.
  Begin();
  Quad(0, 64, 0.3f, 0xFFFF0000);
  device->SetPixelShader(ps);
  Quad(0, 64, 0.9f, 0xFFFFFFFF);
  device->SetPixelShader(nullptr);
  EXPECT_EQ(End().At(20, 20), 0x00FF00u);
  ps->Release();
}

// ps_1_4's texdepth makes r5.r / r5.g the depth: 0.25 / 1 from the texture coordinates.
TEST_F(DepthStencilTest, TexdepthWritesTheDepth) {
  IDirect3DPixelShader9* ps = MakePixelShader(
      device, "ps_1_4\ntexcrd r5.rgb, t0\nphase\ntexdepth r5\nmov r0, c0\n");
  ASSERT_NE(ps, nullptr);
  const float green[4] = {0, 1, 0, 1};
  device->SetPixelShaderConstantF(0, green, 1);
  TTexVertex q[4] = {{-0.5f, -0.5f, 0.9f, 1, 0xFFFFFFFF, 0.25f, 1}, {63.5f, -0.5f, 0.9f, 1, 0xFFFFFFFF, 0.25f, 1},
                     {-0.5f, 47.5f, 0.9f, 1, 0xFFFFFFFF, 0.25f, 1}, {63.5f, 47.5f, 0.9f, 1, 0xFFFFFFFF, 0.25f, 1}};
  Begin();
  device->SetPixelShader(ps);
  device->SetFVF(kTTexVertexFvf);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TTexVertex)), D3D_OK);
  device->SetPixelShader(nullptr);
  Quad(0, 64, 0.5f, 0xFFFF0000);  // behind depth 0.25: hidden
  EXPECT_EQ(End().At(20, 20), 0x00FF00u);
  ps->Release();
}

}  // namespace
