// Vertex processing as Direct3D 9 defines it: pre-transformed vertices are never lit, shader
// colour outputs are clamped only where the version says so, vs_1_1 address loads round down,
// inputs no element feeds are defined, and lighting transforms normals by the inverse transpose
// of the whole world-view matrix.
#include <cstring>

#include "device_fixture.h"
#include "shader_source.h"

namespace {

struct XyzVertex {
  float x, y, z;
};
// The whole target in clip space, at depth 0.5, as a triangle strip.
const XyzVertex kFullScreen[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};

class VertexRulesTest : public DeviceTest {
 protected:
  void DrawFullScreen(DWORD fvf = D3DFVF_XYZ) {
    device->SetFVF(fvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kFullScreen, sizeof(XyzVertex)), D3D_OK);
  }
  void SetConstant(UINT reg, float x, float y, float z, float w, bool pixel = false) {
    const float v[4] = {x, y, z, w};
    if (pixel)
      ASSERT_EQ(device->SetPixelShaderConstantF(reg, v, 1), D3D_OK);
    else
      ASSERT_EQ(device->SetVertexShaderConstantF(reg, v, 1), D3D_OK);
  }
};

TEST_F(VertexRulesTest, PretransformedVerticesAreNeverLit) {
  // Lighting on (its default) with no lights would make lit vertices black.
  ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  Begin();
  DrawTriangles({{-0.5f, -0.5f, 0.5f, 1, 0xFF3060C0}, {63.5f, -0.5f, 0.5f, 1, 0xFF3060C0},
                 {-0.5f, 47.5f, 0.5f, 1, 0xFF3060C0}});
  EXPECT_EQ(End().At(5, 5), 0x3060C0u);
}

// oD0 of 1.x and 2.x vertex shaders is clamped to [0, 1]; a vs_3_0 colour output is an ordinary
// register whose value reaches the pixel shader as it is.
TEST_F(VertexRulesTest, OnlyShaderModelOneAndTwoColourOutputsAreClamped) {
  struct Case {
    const char* name;
    const char* vs;
    const char* ps;
    DWORD expected;
  };
  const Case cases[] = {
      {"vs_2_0", "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n",
       "ps_2_0\ndcl v0\nmul r0, v0, c0\nmov oC0, r0\n", 0x800040},
      {"vs_3_0",
       "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\nmov o0, v0\nmov o1, c0\n",
       "ps_3_0\ndcl_color v0\nmul oC0, v0, c0\n", 0xFF0040},
  };
  SetConstant(0, 2.f, -1.f, 0.5f, 1.f);
  SetConstant(0, 0.5f, 0.5f, 0.5f, 0.5f, true);
  for (const Case& c : cases) {
    IDirect3DVertexShader9* vs = MakeVertexShader(device, c.vs);
    IDirect3DPixelShader9* ps = MakePixelShader(device, c.ps);
    ASSERT_TRUE(vs && ps) << c.name;
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    Begin();
    DrawFullScreen();
    EXPECT_EQ(End().At(10, 10), c.expected) << c.name;
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
  }
}

// vs_1_1's mov to a0 takes the floor, so 1.7 picks c[a0.x + 2] = c3 (skinning shaders rely on
// it); vs_2_0's mova rounds to nearest and picks c4.
TEST_F(VertexRulesTest, AddressRegisterLoadsRoundAsTheirVersionSays) {
  SetConstant(0, 1.7f, 0, 0, 0);
  SetConstant(3, 0, 1, 0, 1);  // green
  SetConstant(4, 1, 0, 0, 1);  // red
  const struct {
    const char* source;
    DWORD expected;
  } cases[] = {
      {"vs_1_1\ndcl_position v0\nmov oPos, v0\nmov a0.x, c0.x\nmov oD0, c[a0.x + 2]\n", 0x00FF00},
      {"vs_2_0\ndcl_position v0\nmov oPos, v0\nmova a0.x, c0.x\nmov oD0, c[a0.x + 2]\n", 0xFF0000},
  };
  for (const auto& c : cases) {
    IDirect3DVertexShader9* vs = MakeVertexShader(device, c.source);
    ASSERT_NE(vs, nullptr);
    device->SetVertexShader(vs);
    Begin();
    DrawFullScreen();
    EXPECT_EQ(End().At(10, 10), c.expected) << c.source;
    device->SetVertexShader(nullptr);
    vs->Release();
  }
}

// A shader input the vertex layout does not feed reads (0, 0, 0, 1), every time: here the colour
// input after a draw whose layout did feed it (white) from the same kind of batch.
TEST_F(VertexRulesTest, InputsMissingFromTheLayoutReadZeroWithAlphaOne) {
  IDirect3DVertexShader9* vs =
      MakeVertexShader(device, "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n");
  ASSERT_NE(vs, nullptr);
  device->SetVertexShader(vs);
  struct Colored {
    float x, y, z;
    DWORD color;
  };
  const Colored white[3] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}};
  // Alpha blending shows the alpha: the source alpha 1 replaces the grey target completely.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  for (int run = 0; run < 3; ++run) {
    Begin(0xFF808080);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, white, sizeof(Colored)), D3D_OK);
    DrawFullScreen();
    const fakewin::Frame& f = End();
    EXPECT_EQ(f.At(5, 5), 0x000000u) << "run " << run;
    EXPECT_EQ(f.At(60, 44), 0x000000u) << "run " << run;
  }
  device->SetVertexShader(nullptr);
  vs->Release();
}

// With a world matrix whose last column is not (0, 0, 0, 1) the normal transform is the upper
// 3 x 3 of the whole matrix's inverse transpose: here it doubles z, where the inverse transpose
// of the 3 x 3 part alone (the identity) would leave the normal as it is.
TEST_F(VertexRulesTest, NormalsUseTheInverseTransposeOfTheWholeWorldViewMatrix) {
  D3DMATRIX world = {}, inverse = {};
  world._11 = world._22 = world._33 = world._44 = 1.f;
  world._34 = 0.5f;
  world._43 = 1.f;
  // Its inverse as the projection, so that positions come out unchanged.
  inverse._11 = inverse._22 = 1.f;
  inverse._33 = 2.f, inverse._34 = -1.f;
  inverse._43 = -2.f, inverse._44 = 2.f;
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_PROJECTION, &inverse);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 material = {};
  material.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&material);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.25f, 0.25f, 0.25f, 1};
  light.Direction = {0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  struct Lit {
    float x, y, z, nx, ny, nz;
  };
  Lit quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {kFullScreen[i].x, kFullScreen[i].y, kFullScreen[i].z, 0, 0, -1};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Lit)), D3D_OK);
  uint32_t c = End().At(30, 20);
  EXPECT_NEAR((int)((c >> 16) & 255), 128, 1) << std::hex << c;  // 0.25 x (n . L = 2)
}

}  // namespace
