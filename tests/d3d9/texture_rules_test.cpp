// Texturing as Direct3D 9 defines it: a stage reading an unbound texture passes its input on,
// D3DSAMP_MAXMIPLEVEL matters only with a mip filter, system-memory textures can be drawn with,
// and signed bump-map formats feed texbem, texbeml and the bump-map texture stages.
#include <cstring>

#include "device_fixture.h"
#include "shader_source.h"

namespace {

class TextureRulesTest : public DeviceTest {
 protected:
  // A texture whose levels are filled with one colour each.
  IDirect3DTexture9* MakeLevels(int size, D3DPOOL pool, std::vector<DWORD> colors) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(size, size, (UINT)colors.size(), 0, D3DFMT_A8R8G8B8, pool, &tex, nullptr), D3D_OK);
    for (UINT l = 0; l < colors.size(); ++l) {
      D3DLOCKED_RECT lr;
      EXPECT_EQ(tex->LockRect(l, &lr, nullptr, 0), D3D_OK);
      int s = std::max(1, size >> l);
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = colors[l];
      tex->UnlockRect(l);
    }
    return tex;
  }
  void DrawQuad(DWORD diffuse, float uvScale = 1.f) {
    TTexVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, 0, 0},
                       {63.5f, -0.5f, 0.5f, 1, diffuse, uvScale, 0},
                       {-0.5f, 47.5f, 0.5f, 1, diffuse, 0, uvScale},
                       {63.5f, 47.5f, 0.5f, 1, diffuse, uvScale, uvScale}};
    device->SetFVF(kTTexVertexFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TTexVertex)), D3D_OK);
  }
};

// The default stage 0 (colour: texture x current; alpha: texture) with no texture bound passes the
// vertex colour and its alpha on: blended with SRCALPHA over white, alpha 0x40 shows.
TEST_F(TextureRulesTest, AStageReadingAnUnboundTexturePassesItsInputOn) {
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Begin(0xFFFFFFFF);
  DrawQuad(0x40000000);  // black at a quarter
  uint32_t c = End().At(10, 10);
  EXPECT_NEAR((int)(c & 255), 191, 1) << std::hex << c;
  // The alpha test sees the vertex alpha too.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Begin(0xFFFFFFFF);
  DrawQuad(0x40000000);
  EXPECT_EQ(End().At(10, 10), 0xFFFFFFu);
  // A stage that selects nothing but the missing texture still hands on the vertex colour.
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Begin();
  DrawQuad(0xFF2080C0);
  EXPECT_EQ(End().At(10, 10), 0x2080C0u);
}

// Level 0 red, level 1 green, magnified: D3DSAMP_MAXMIPLEVEL 1 picks level 1 only when a mip
// filter is set.
TEST_F(TextureRulesTest, MaxMipLevelIsIgnoredWithoutAMipFilter) {
  IDirect3DTexture9* tex = MakeLevels(4, D3DPOOL_MANAGED, {0xFFFF0000, 0xFF00FF00});
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);
  const struct {
    DWORD mipFilter;
    DWORD expected;
  } cases[] = {{D3DTEXF_NONE, 0xFF0000}, {D3DTEXF_POINT, 0x00FF00}};
  for (const auto& c : cases) {
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
    Begin();
    DrawQuad(0xFFFFFFFF);
    EXPECT_EQ(End().At(20, 20), c.expected) << "mip filter " << c.mipFilter;
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(TextureRulesTest, SystemMemoryTexturesCanBeDrawnWith) {
  IDirect3DTexture9* tex = MakeLevels(2, D3DPOOL_SYSTEMMEM, {0xFF2040C0});
  ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Begin();
  DrawQuad(0xFFFFFFFF);
  EXPECT_EQ(End().At(20, 20), 0x2040C0u);
  device->SetTexture(0, nullptr);
  tex->Release();
  IDirect3DTexture9* scratch = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &scratch, nullptr), D3D_OK);
  EXPECT_EQ(device->SetTexture(0, scratch), D3DERR_INVALIDCALL);
  scratch->Release();
}

// Format queries claim what is done: sRGB reads of unsigned colour formats, sRGB writes into the
// formats the device draws into, filtering; not vertex texture reads.
TEST_F(TextureRulesTest, FormatQueriesClaimWhatIsDone) {
  const struct {
    DWORD query;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {D3DUSAGE_QUERY_SRGBREAD, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_QUERY_SRGBREAD, D3DFMT_DXT1, D3D_OK},
      {D3DUSAGE_QUERY_SRGBREAD, D3DFMT_V8U8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_SRGBWRITE, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DUSAGE_QUERY_SRGBWRITE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_FILTER, D3DFMT_A8R8G8B8, D3D_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.query, D3DRTYPE_TEXTURE, c.format),
              c.expected)
        << std::hex << c.query << " " << std::dec << c.format;
}

// sRGB: a texel of 0x80 reads as linear 0.216 (0x37) with D3DSAMP_SRGBTEXTURE; a linear 0.216
// is stored as 0x80 with D3DRS_SRGBWRITEENABLE; both together give the texel back. Alpha stays.
TEST_F(TextureRulesTest, SrgbReadsAndWrites) {
  IDirect3DTexture9* tex = MakeLevels(2, D3DPOOL_MANAGED, {0xFF808080});
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  struct Case {
    const char* name;
    BOOL read, write;
    DWORD arg;
    DWORD diffuse;
    int expected;
  };
  const Case cases[] = {
      {"neither", FALSE, FALSE, D3DTA_TEXTURE, 0, 0x80},
      {"read", TRUE, FALSE, D3DTA_TEXTURE, 0, 0x37},
      {"write", FALSE, TRUE, D3DTA_DIFFUSE, 0xFF373737, 0x80},
      {"both", TRUE, TRUE, D3DTA_TEXTURE, 0, 0x80},
  };
  for (const Case& c : cases) {
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, c.read);
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, c.write);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg);
    Begin();
    DrawQuad(c.diffuse);
    EXPECT_NEAR((int)(End().At(20, 20) & 255), c.expected, 1) << c.name;
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

// A 1 x 1 texture of `format` whose one texel has the given bytes.
IDirect3DTexture9* MakeTexel(IDirect3DDevice9* device, D3DFORMAT format, std::vector<uint8_t> bytes) {
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  if (!tex) return nullptr;
  D3DLOCKED_RECT lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  std::memcpy(lr.pBits, bytes.data(), bytes.size());
  tex->UnlockRect(0);
  return tex;
}

class BumpMapTest : public TextureRulesTest {
 protected:
  void SetUp() override {
    TextureRulesTest::SetUp();
    // The environment: red on the left half, green on the right, point sampled.
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &env, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    env->LockRect(0, &lr, nullptr, 0);
    static_cast<DWORD*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(lr.pBits)[1] = 0xFF00FF00;
    env->UnlockRect(0);
    const float identity[4] = {1, 0, 0, 1};
    const D3DTEXTURESTAGESTATETYPE matrix[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
    for (int s = 0; s < 2; ++s) {
      for (int k = 0; k < 4; ++k) device->SetTextureStageState(s, matrix[k], Bits(identity[k]));
      device->SetTextureStageState(s, D3DTSS_BUMPENVLSCALE, Bits(1.f));
      device->SetTextureStageState(s, D3DTSS_BUMPENVLOFFSET, Bits(0.f));
    }
  }
  void TearDown() override {
    for (int s = 0; s < 2; ++s) device->SetTexture(s, nullptr);
    env->Release();
    TextureRulesTest::TearDown();
  }
  static DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
  }
  // Set 0 for the bump map, set 1 at u = 0.25: the environment's red texel unless bumped right.
  void DrawBumped() {
    struct V {
      float x, y, z, rhw;
      DWORD color;
      float u0, v0, u1, v1;
    };
    const V q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.25f, 0.5f},
                    {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.25f, 0.5f},
                    {-0.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.25f, 0.5f},
                    {63.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.25f, 0.5f}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
  }
  IDirect3DTexture9* env = nullptr;
};

// Signed channels read back in [-1, 1]: each shown through a ps_2_0 shader as 0.5 + 0.5 x value.
TEST_F(BumpMapTest, SignedFormatsReadAsSignedValues) {
  struct Case {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;
    DWORD expected;  // 0xRRGGBB of 0.5 + 0.5 x (r, g, b)
  };
  const Case cases[] = {
      {D3DFMT_V8U8, {0x81, 0x7F}, 0x00FFFF},                    // U = -1, V = 1, then 1
      {D3DFMT_Q8W8V8U8, {0x7F, 0x81, 0x00, 0x40}, 0xFF0080},    // U = 1, V = -1, W = 0
      {D3DFMT_V16U16, {0x01, 0x80, 0xFF, 0x7F}, 0x00FFFF},      // U = -1, V = 1
      {D3DFMT_X8L8V8U8, {0x7F, 0x81, 0x40, 0}, 0xFF00A0},       // U = 1, V = -1, L = 0x40 / 255
  };
  IDirect3DPixelShader9* ps = MakePixelShader(
      device, "ps_2_0\ndcl t0\ndcl_2d s0\ndef c0, 0.5, 0.5, 0.5, 0.5\ntexld r0, t0, s0\n"
              "mad r0, r0, c0, c0\nmov oC0, r0\n");
  ASSERT_NE(ps, nullptr);
  device->SetPixelShader(ps);
  for (const Case& c : cases) {
    IDirect3DTexture9* tex = MakeTexel(device, c.format, c.bytes);
    ASSERT_NE(tex, nullptr) << c.format;
    device->SetTexture(0, tex);
    Begin();
    DrawBumped();
    uint32_t got = End().At(10, 10);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR((int)((got >> shift) & 255), (int)((c.expected >> shift) & 255), 2)
          << "format " << c.format << std::hex << " got " << got;
    device->SetTexture(0, nullptr);
    tex->Release();
  }
  device->SetPixelShader(nullptr);
  ps->Release();
  // A ps_1_1 texture register holds the signed values too: U = 0.5 shows as 128, V = -0.5 as 0.
  IDirect3DPixelShader9* ps11 = MakePixelShader(device, "ps_1_1\ntex t0\nmov r0, t0\n");
  ASSERT_NE(ps11, nullptr);
  IDirect3DTexture9* tex = MakeTexel(device, D3DFMT_V8U8, {0x40, 0xC0});
  device->SetTexture(0, tex);
  device->SetPixelShader(ps11);
  Begin();
  DrawBumped();
  uint32_t got = End().At(10, 10);
  EXPECT_NEAR((int)((got >> 16) & 255), 128, 1) << std::hex << got;
  EXPECT_EQ((got >> 8) & 255, 0u) << std::hex << got;
  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  tex->Release();
  ps11->Release();
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_LEGACYBUMPMAP,
                                   D3DRTYPE_TEXTURE, D3DFMT_V8U8),
            D3D_OK);
}

// du = 0.5 through the identity matrix moves u from 0.25 to 0.75: the green texel. texbeml and
// the luminance stage then scale it by the bump map's luminance (0x80 / 255).
TEST_F(BumpMapTest, TexbemAndTheBumpMapStagesPerturbTheNextLookup) {
  IDirect3DTexture9* bump = MakeTexel(device, D3DFMT_X8L8V8U8, {0x40, 0x00, 0x80, 0});
  ASSERT_NE(bump, nullptr);
  device->SetTexture(0, bump);
  device->SetTexture(1, env);
  struct Case {
    const char* name;
    const char* shader;  // null: the fixed-function stages
    DWORD stageOp;
    DWORD expected;
  };
  const Case cases[] = {
      {"texbem", "ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1\n", 0, 0x00FF00},
      {"texbeml", "ps_1_1\ntex t0\ntexbeml t1, t0\nmov r0, t1\n", 0, 0x008000},
      {"D3DTOP_BUMPENVMAP", nullptr, D3DTOP_BUMPENVMAP, 0x00FF00},
      {"D3DTOP_BUMPENVMAPLUMINANCE", nullptr, D3DTOP_BUMPENVMAPLUMINANCE, 0x008000},
  };
  for (const Case& c : cases) {
    IDirect3DPixelShader9* ps = c.shader ? MakePixelShader(device, c.shader) : nullptr;
    device->SetPixelShader(ps);
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.shader ? (DWORD)D3DTOP_SELECTARG1 : c.stageOp);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    Begin();
    DrawBumped();
    uint32_t got = End().At(10, 10);
    EXPECT_NEAR((int)((got >> 8) & 255), (int)((c.expected >> 8) & 255), 1) << c.name << std::hex << " " << got;
    EXPECT_EQ(got & 0xFF00FF, 0u) << c.name << std::hex << " " << got;
    device->SetPixelShader(nullptr);
    if (ps) ps->Release();
  }
  bump->Release();
}

}  // namespace
