// Fog: per pixel from depth by D3DRS_FOGTABLEMODE, per vertex by D3DRS_FOGVERTEXMODE (depth or
// range), from the specular alpha of pre-transformed vertices, from a vertex shader's oFog, and
// none after a ps_3_0 shader. A white quad is fogged towards black, so the red channel shows the
// fog factor f x 255.
#include <cmath>
#include <cstring>

#include "device_fixture.h"
#include "shader_source.h"

namespace {

// Float render states are passed as their bit pattern in a DWORD; memcpy copies the bits without a
// conversion, so 1.0f becomes 0x3F800000.
DWORD Bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

class FogTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // With a black fog colour, a fogged white pixel is f times white, so the red channel reads f x
    // 255.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
  }
  void Fog(DWORD table, DWORD vertex, float start, float end, float density) {
    device->SetRenderState(D3DRS_FOGTABLEMODE, table);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, vertex);
    device->SetRenderState(D3DRS_FOGSTART, Bits(start));
    device->SetRenderState(D3DRS_FOGEND, Bits(end));
    device->SetRenderState(D3DRS_FOGDENSITY, Bits(density));
  }
  // A white quad over the target in clip space at depth 0.5 (also camera-space z 0.5: every
  // transform is the identity).
  void DrawClipQuad() {
    struct V {
      float x, y, z;
      DWORD color;
    };
    // Corners (-1,1), (1,1), (-1,-1), (1,-1) form a strip that covers the whole target. The same
    // depth and colour at every corner keep the fog factor uniform.
    const V q[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
  }
  // Pixel (20,20) lies inside the quad and away from its edges.
  int Red() { return (int)((End().At(20, 20) >> 16) & 255); }
};

TEST_F(FogTest, TableAndVertexFormulas) {
  struct Case {
    const char* name;
    DWORD table, vertex;
    float start, end, density;
    bool range;
    float factor;
  };
  // With z at 0.5: linear fog gives (end - z) / (end - start), so (1 - 0.5) / 1 = 0.5 and, for the
  // vertex case, (2 - 0.5) / 2 = 0.75. Exp gives e^(-density x z) and exp2 gives e^(-(density x
  // z)^2). For range fog each corner of (±1, ±1, 0.5) is 1.5 from the eye, so every vertex and
  // every interpolated pixel gets (2 - 1.5) / 2 = 0.25.
  const Case cases[] = {
      {"table linear", D3DFOG_LINEAR, D3DFOG_NONE, 0.f, 1.f, 1.f, false, 0.5f},
      {"table exp", D3DFOG_EXP, D3DFOG_NONE, 0.f, 1.f, 1.f, false, std::exp(-0.5f)},
      {"table exp2", D3DFOG_EXP2, D3DFOG_NONE, 0.f, 1.f, 1.f, false, std::exp(-0.25f)},
      {"table wins over vertex", D3DFOG_LINEAR, D3DFOG_EXP, 0.f, 1.f, 1.f, false, 0.5f},
      {"vertex linear", D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 2.f, 1.f, false, 0.75f},
      {"vertex exp", D3DFOG_NONE, D3DFOG_EXP, 0.f, 1.f, 2.f, false, std::exp(-1.f)},
      {"vertex range", D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 2.f, 1.f, true, 0.25f},  // corners 1.5 away
  };
  for (const Case& c : cases) {
    Fog(c.table, c.vertex, c.start, c.end, c.density);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
    // The green clear puts no red into the target, so the red channel only ever shows the fogged
    // quad.
    Begin(0xFF00FF00);
    DrawClipQuad();
    // The 1.5 tolerance absorbs rounding: e^-0.5 x 255 is about 154.7.
    EXPECT_NEAR(Red(), c.factor * 255.f, 1.5f) << c.name;
  }
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  Begin();
  DrawClipQuad();
  EXPECT_EQ(Red(), 255);
}

TEST_F(FogTest, PretransformedVerticesCarryTheirFactorInSpecularAlpha) {
  Fog(D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 1.f, 1.f);  // the vertex formula does not apply to them
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
  struct V {
    float x, y, z, rhw;
    DWORD diffuse, specular;
  };
  const DWORD spec = 0x40000000;  // f = 0x40 / 255
  const V q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, spec}, {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, spec},
                  {-0.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, spec}, {63.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, spec}};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
  uint32_t c = End().At(20, 20);
  // The fog colour is blue, so red keeps only the unfogged quarter: 0x40 / 255 x 255 = 64.
  EXPECT_NEAR((int)((c >> 16) & 255), 64, 1) << std::hex << c;
  EXPECT_NEAR((int)(c & 255), 255, 1) << std::hex << c;  // 0.25 white + 0.75 blue
}

TEST_F(FogTest, ShadersFogThroughOFogAndThreePointZeroPixelShadersDoNot) {
  Fog(D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 1.f, 1.f);
  const float half[4] = {0.5f, 0, 0, 0};
  // Constant c0.x of 0.5 is written straight to oFog as the fog factor, so red should be about 0.5
  // x 255 = 128.
  device->SetVertexShaderConstantF(0, half, 1);
  IDirect3DVertexShader9* vs = MakeVertexShader(
      device, "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\nmov oFog, c0.x\n");
  ASSERT_NE(vs, nullptr);
  device->SetVertexShader(vs);
  Begin();
  DrawClipQuad();
  EXPECT_NEAR(Red(), 128, 1);
  device->SetVertexShader(nullptr);
  vs->Release();

  IDirect3DVertexShader9* vs3 = MakeVertexShader(
      device, "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\ndcl_fog o2.x\n"
              "mov o0, v0\nmov o1, v1\nmov o2.x, c0.x\n");
  // Pixel shader 3.0 has no fixed-function fog, so the o2 fog output is ignored and the quad stays
  // white (red 255).
  IDirect3DPixelShader9* ps3 = MakePixelShader(device, "ps_3_0\ndcl_color v0\nmov oC0, v0\n");
  ASSERT_TRUE(vs3 && ps3);
  device->SetVertexShader(vs3);
  device->SetPixelShader(ps3);
  Begin();
  DrawClipQuad();
  EXPECT_EQ(Red(), 255);
  // Both shaders are unbound before they are released.
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  vs3->Release();
  ps3->Release();
}

}  // namespace
