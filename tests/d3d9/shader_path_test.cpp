// Vertex and pixel shaders bound to the device: a vertex shader feeding the fixed-function
// texture stages (its oD0 and oT0), and a pixel shader replacing them.
#include "device_fixture.h"

namespace {

// vs_1_1: dcl_position v0; dcl_texcoord0 v1; mov oPos, v0; mov oT0, v1; mov oD0, c0
const DWORD kPassThroughVs[] = {
    0xFFFE0101,
    0x0000001F, 0x80000000, 0x900F0000,  // dcl_position v0
    0x0000001F, 0x80000005, 0x900F0001,  // dcl_texcoord0 v1
    0x00000001, 0xC00F0000, 0x90E40000,  // mov oPos, v0
    0x00000001, 0xE00F0000, 0x90E40001,  // mov oT0, v1
    0x00000001, 0xD00F0000, 0xA0E40000,  // mov oD0, c0
    0x0000FFFF};

// ps_1_1: tex t0; mul r0, t0, c0
const DWORD kTexturePs[] = {
    0xFFFF0101,
    0x00000042, 0xB00F0000,              // tex t0
    0x00000005, 0x800F0000, 0xB0E40000, 0xA0E40000,  // mul r0, t0, c0
    0x0000FFFF};

struct ClipVertex {
  float x, y, z;
  float u, v;
};

class ShaderPathTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    *static_cast<DWORD*>(lr.pBits) = 0xFF80FF40;
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
  }
  void TearDown() override {
    device->SetTexture(0, nullptr);
    tex->Release();
    DeviceTest::TearDown();
  }
  void DrawFullScreen() {
    const ClipVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ClipVertex)), D3D_OK);
  }
  IDirect3DTexture9* tex = nullptr;
};

TEST_F(ShaderPathTest, VertexShaderOutputsFeedTheTextureStages) {
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(device->CreateVertexShader(kPassThroughVs, &vs), D3D_OK);
  UINT size = 0;
  ASSERT_EQ(vs->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, sizeof kPassThroughVs);
  device->SetVertexShader(vs);
  const float diffuse[4] = {0.5f, 1.f, 0.25f, 1.f};
  device->SetVertexShaderConstantF(0, diffuse, 1);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  Begin();
  DrawFullScreen();
  // texture (128, 255, 64) x diffuse (0.5, 1, 0.25)
  uint32_t c = End().At(30, 20);
  EXPECT_NEAR((int)(c >> 16 & 255), 64, 1);
  EXPECT_NEAR((int)(c >> 8 & 255), 255, 1);
  EXPECT_NEAR((int)(c & 255), 16, 1);
  device->SetVertexShader(nullptr);
  vs->Release();
}

TEST_F(ShaderPathTest, PixelShaderReplacesTheStages) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device->CreateVertexShader(kPassThroughVs, &vs), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(kTexturePs, &ps), D3D_OK);
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.f};
  device->SetPixelShaderConstantF(0, half, 1);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);  // ignored with a shader
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  Begin();
  DrawFullScreen();
  uint32_t c = End().At(10, 10);
  EXPECT_NEAR((int)(c >> 16 & 255), 64, 1);
  EXPECT_NEAR((int)(c >> 8 & 255), 128, 1);
  EXPECT_NEAR((int)(c & 255), 32, 1);
  device->SetPixelShader(nullptr);
  device->SetVertexShader(nullptr);
  ps->Release();
  vs->Release();
}

TEST_F(ShaderPathTest, MalformedTokenStreamsAreRefused) {
  const DWORD pixelAsVertex[] = {0xFFFF0101, 0x0000FFFF};
  IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  EXPECT_EQ(device->CreateVertexShader(pixelAsVertex, &vs), D3DERR_INVALIDCALL);
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(device->CreateVertexShader(nullptr, &vs), D3DERR_INVALIDCALL);
}

TEST_F(ShaderPathTest, PixelShadersBeyondTheirSlotBudgetAreRefused) {
  // ps_1_1 with n times "add r0, r0, v0": 8 fit its arithmetic slots, 23 do not.
  auto program = [](int n) {
    std::vector<DWORD> t = {0xFFFF0101};
    for (int i = 0; i < n; ++i) t.insert(t.end(), {0x00000002, 0x800F0000, 0x80E40000, 0x90E40000});
    t.push_back(0x0000FFFF);
    return t;
  };
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device->CreatePixelShader(program(8).data(), &ps), D3D_OK);
  ps->Release();
  ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  EXPECT_EQ(device->CreatePixelShader(program(23).data(), &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
}

// ps_3_0: dcl_texcoord0 v0; dcl_2d s0; texld r0, v0, s0 (or texldd r0, v0, s0, c0, c1);
// mov oC0, r0
std::vector<DWORD> TextureLoadPs(bool gradients) {
  std::vector<DWORD> t = {0xFFFF0300,
                          0x0200001F, 0x80000005, 0x900F0000,   // dcl_texcoord0 v0
                          0x0200001F, 0x90000000, 0xA00F0800};  // dcl_2d s0
  if (gradients)
    t.insert(t.end(), {0x0500005D, 0x800F0000, 0x90E40000, 0xA0E40800, 0xA0E40000, 0xA0E40001});
  else
    t.insert(t.end(), {0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800});
  t.insert(t.end(), {0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF});
  return t;
}

TEST_F(ShaderPathTest, TexlddChoosesTheMipLevelFromItsGradients) {
  // 8 x 8 texture, level 0 red, 1 green, 2 blue, drawn with u, v running 0..1 over the 64 x 48
  // target: the quad's own differences magnify (level 0). texldd's gradients, in texture
  // coordinates per pixel, are scaled by the 8-texel size: 1/4 per pixel is 2 texels (level 1),
  // 1/2 is 4 texels (level 2), along either screen axis.
  IDirect3DTexture9* mips = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 3, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &mips, nullptr), D3D_OK);
  const DWORD colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (UINT level = 0; level < 3; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(mips->LockRect(level, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < (8u >> level); ++y)
      for (UINT x = 0; x < (8u >> level); ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colors[level];
    ASSERT_EQ(mips->UnlockRect(level), D3D_OK);
  }
  device->SetTexture(0, mips);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  IDirect3DPixelShader9* texld = nullptr;
  IDirect3DPixelShader9* texldd = nullptr;
  ASSERT_EQ(device->CreatePixelShader(TextureLoadPs(false).data(), &texld), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(TextureLoadPs(true).data(), &texldd), D3D_OK);
  struct Case {
    const char* name;
    IDirect3DPixelShader9* shader;
    float ddx[4], ddy[4];
    uint32_t rgb;
  };
  const Case cases[] = {
      {"texld ignores the constants", texld, {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, 0xFF0000},
      {"texldd, zero gradients", texldd, {0, 0, 0, 0}, {0, 0, 0, 0}, 0xFF0000},
      {"texldd, two texels along x", texldd, {0.25f, 0, 0, 0}, {0, 0, 0, 0}, 0x00FF00},
      {"texldd, four texels along y", texldd, {0, 0, 0, 0}, {0, 0.5f, 0, 0}, 0x0000FF},
  };
  for (const Case& c : cases) {
    device->SetPixelShader(c.shader);
    device->SetPixelShaderConstantF(0, c.ddx, 1);
    device->SetPixelShaderConstantF(1, c.ddy, 1);
    Begin();
    DrawFullScreen();
    EXPECT_EQ(End().At(30, 20), c.rgb) << c.name;
  }
  device->SetPixelShader(nullptr);
  texldd->Release();
  texld->Release();
  device->SetTexture(0, tex);
  mips->Release();
}

}  // namespace
