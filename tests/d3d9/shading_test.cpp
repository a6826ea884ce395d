// Texture stages, blending, sampling (bilinear, address modes, cube faces) and texture formats.
#include <cmath>
#include <cstring>

#include "device_fixture.h"

namespace {

// Creates a managed A8R8G8B8 texture with the given texels (row by row).
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, int w, int h, std::vector<DWORD> texels) {
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[(size_t)y * w], (size_t)w * 4);
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  return tex;
}

int Channel(uint32_t c, int shift) { return (int)((c >> shift) & 255); }

void ExpectColorNear(uint32_t actual, uint32_t expected, const std::string& what, int tolerance = 1) {
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), tolerance)
        << what << std::hex << ": got 0x" << actual << " expected 0x" << expected;
}

class ShadingTest : public DeviceTest {
 protected:
  // A quad over the whole 64 x 48 target whose texture coordinates run from (u0, v0) at the
  // top-left corner to (u1, v1) at the bottom-right; the corners lie at `corner` and
  // `corner` + (64, 48).
  void DrawQuad(DWORD diffuse, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                float corner = -0.5f) {
    float l = corner, t = corner, r = corner + 64, b = corner + 48;
    TTexVertex q[4] = {{l, t, 0.5f, 1, diffuse, u0, v0},
                       {r, t, 0.5f, 1, diffuse, u1, v0},
                       {l, b, 0.5f, 1, diffuse, u0, v1},
                       {r, b, 0.5f, 1, diffuse, u1, v1}};
    device->SetFVF(kTTexVertexFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TTexVertex)), D3D_OK);
  }
};

// Expected values follow the documented formula of each operation, on bytes / 255, saturated.
TEST_F(ShadingTest, TextureStageOperations) {
  const DWORD kTex = 0x80C04020;      // a=128 r=192 g=64 b=32
  const DWORD kDiffuse = 0x40608000;  // a=64 r=96 g=128 b=0
  const DWORD kFactor = 0xC0204060;   // a=192 r=32 g=64 b=96
  auto f = [](DWORD c, int shift) { return ((c >> shift) & 255) / 255.f; };
  struct Case {
    const char* name;
    DWORD op, arg1, arg2, arg0;
    float (*formula)(float t, float d, float tf, float ta, float da, float fa);
  };
  const Case cases[] = {
      {"select arg1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float, float, float, float, float) { return t; }},
      {"select arg2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float, float d, float, float, float, float) { return d; }},
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return t * d; }},
      {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return 2 * t * d; }},
      {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return 4 * t * d; }},
      {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return t + d; }},
      {"add signed", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return t + d - 0.5f; }},
      {"add signed 2x", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return 2 * (t + d - 0.5f); }},
      {"subtract", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return t - d; }},
      {"add smooth", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float) { return t + d - t * d; }},
      {"blend diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float da, float) { return t * da + d * (1 - da); }},
      {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float ta, float, float) { return t * ta + d * (1 - ta); }},
      {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float d, float, float, float, float fa) { return t * fa + d * (1 - fa); }},
      {"multiply add", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, [](float t, float d, float tf, float, float, float) { return tf + t * d; }},
      {"lerp", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, [](float t, float d, float tf, float, float, float) { return tf * t + (1 - tf) * d; }},
      {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float t, float, float, float, float, float) { return 1 - t; }},
      {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float, float, float, float ta, float, float) { return ta; }},
      {"tfactor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTA_CURRENT, [](float, float, float tf, float, float, float) { return tf; }},
  };
  IDirect3DTexture9* tex = MakeTexture(device, 1, 1, {kTex});
  device->SetTexture(0, tex);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
  for (const Case& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    device->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
    Begin();
    DrawQuad(kDiffuse);
    uint32_t got = End().At(20, 20);
    uint32_t expected = 0;
    for (int shift : {16, 8, 0}) {
      float v = c.formula(f(kTex, shift), f(kDiffuse, shift), f(kFactor, shift), f(kTex, 24),
                          f(kDiffuse, 24), f(kFactor, 24));
      v = std::fmin(std::fmax(v, 0.f), 1.f);
      expected |= (uint32_t)std::lround(v * 255) << shift;
    }
    ExpectColorNear(got, expected, c.name);
  }
  // DOT3: 4 x the dot product of the arguments mapped to [-1, 1], replicated to r, g and b.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Begin();
  DrawQuad(kDiffuse);
  float dot = 0;
  for (int shift : {16, 8, 0}) dot += (f(kTex, shift) - 0.5f) * (f(kDiffuse, shift) - 0.5f);
  int v = (int)std::lround(std::fmin(std::fmax(4 * dot, 0.f), 1.f) * 255);
  ExpectColorNear(End().At(20, 20), (uint32_t)(v << 16 | v << 8 | v), "dot product 3");
  tex->Release();
}

TEST_F(ShadingTest, StagesCascadeThroughCurrentAndTempAndStopAtDisable) {
  IDirect3DTexture9* tex = MakeTexture(device, 1, 1, {0xFF808080});
  device->SetTexture(0, tex);
  // Stage 0: texture x diffuse into temp; stage 1: current (still diffuse) + temp;
  // stage 2 is disabled, so stage 3's operation never runs.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEMP);
  device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  Begin();
  DrawQuad(0xFF402000);
  // diffuse (64, 32, 0) + texture 0.5 x diffuse (32, 16, 0)
  ExpectColorNear(End().At(10, 10), 0x603000, "cascade");
  tex->Release();
}

// A stage left modulating by its texture passes the diffuse colour on once the texture is unbound,
// as untextured coloured lines drawn after a textured mesh rely on.
TEST_F(ShadingTest, StageWithoutTexturePassesTheDiffuseColourOn) {
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Begin();
  DrawQuad(0xFF336699);
  EXPECT_EQ(End().At(5, 5), 0x336699u);
}

TEST_F(ShadingTest, BlendFactorsAndOperationsSaturate) {
  const DWORD kDest = 0xFF806040;    // cleared target: r=128 g=96 b=64 (alpha reads as 1)
  const DWORD kSource = 0x80FF4020;  // a=128 r=255 g=64 b=32
  auto f = [](DWORD c, int shift) { return ((c >> shift) & 255) / 255.f; };
  struct Case {
    const char* name;
    DWORD src, dst, op;
    float (*formula)(float s, float d, float sa);
  };
  const Case cases[] = {
      {"one, zero", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, [](float s, float, float) { return s; }},
      {"one, one saturates", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, [](float s, float d, float) { return s + d; }},
      {"src alpha, inv src alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, [](float s, float d, float a) { return s * a + d * (1 - a); }},
      {"dest colour, src colour (2 s d)", D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, [](float s, float d, float) { return 2 * s * d; }},
      {"inv dest colour, zero", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, [](float s, float d, float) { return s * (1 - d); }},
      {"dest alpha is one", D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, [](float s, float, float) { return s; }},
      {"subtract clamps at zero", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, [](float s, float d, float) { return s - d; }},
      {"reverse subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, [](float s, float d, float) { return d - s; }},
      {"min", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, [](float s, float d, float) { return std::fmin(s, d); }},
      {"max", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, [](float s, float d, float) { return std::fmax(s, d); }},
      {"both src alpha", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, [](float s, float d, float a) { return s * a + d * (1 - a); }},
  };
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dst);
    device->SetRenderState(D3DRS_BLENDOP, c.op);
    Begin(kDest);
    DrawQuad(kSource);
    uint32_t expected = 0;
    for (int shift : {16, 8, 0}) {
      float v = c.formula(f(kSource, shift), f(kDest, shift), f(kSource, 24));
      expected |= (uint32_t)std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255) << shift;
    }
    ExpectColorNear(End().At(30, 30), expected, c.name);
  }
}

TEST_F(ShadingTest, AlphaTestAndColorWriteMask) {
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  Begin(0xFF000000);
  DrawQuad(0x80FFFFFF);  // alpha 0x80 is not greater than 0x80: rejected
  EXPECT_EQ(End().At(5, 5), 0u);
  Begin(0xFF000000);
  DrawQuad(0x81FFFFFF);
  EXPECT_EQ(End().At(5, 5), 0xFFFFFFu);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
  Begin(0xFF102030);
  DrawQuad(0xFFFFFFFF);
  EXPECT_EQ(End().At(5, 5), 0xFF20FFu);
}

TEST_F(ShadingTest, BilinearFilteringWeighsTexelCentres) {
  // A 2 x 2 texture; with the quad's corners on pixel centres, u = x / 64 at pixel x.
  IDirect3DTexture9* tex = MakeTexture(device, 2, 2, {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000});
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  Begin();
  DrawQuad(0xFFFFFFFF, 0, 0, 1, 1, 0.f);
  const fakewin::Frame& f = End();
  struct Case {
    int x;
    float red;  // expected red in [0, 1]
  };
  // Texel coordinate u * 2 - 0.5: x=16 -> 0 (texel 0 centre), x=48 -> 1 (texel 1 centre),
  // x=32 -> 0.5 (half way), x=0 -> -0.5 (wraps: half of texel 1), x=24 -> 0.25, x=20 -> 0.125.
  for (Case c : {Case{16, 0.f}, Case{48, 1.f}, Case{32, 0.5f}, Case{0, 0.5f}, Case{24, 0.25f},
                 Case{20, 0.125f}})
    EXPECT_NEAR(Channel(f.At(c.x, 10), 16), c.red * 255, 1.0) << "x=" << c.x;
  tex->Release();
}

TEST_F(ShadingTest, AddressModes) {
  // A 4 x 1 texture with texels 0, 1, 2, 3 in red (x 60); point sampling at u = 1.375 and
  // u = -0.125, i.e. texel coordinates 5.5 and -0.5.
  IDirect3DTexture9* tex = MakeTexture(device, 4, 1, {0xFF000000, 0xFF3C0000, 0xFF780000, 0xFFB40000});
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF0000FF);
  struct Case {
    DWORD mode;
    uint32_t at1375, atMinus0125;
  };
  const Case cases[] = {
      {D3DTADDRESS_WRAP, 0x3C0000, 0xB40000},       // texel 5 -> 1; -1 -> 3
      {D3DTADDRESS_MIRROR, 0x780000, 0x000000},     // 5 -> 2; -1 -> 0
      {D3DTADDRESS_CLAMP, 0xB40000, 0x000000},      // 5 -> 3; -1 -> 0
      {D3DTADDRESS_BORDER, 0x0000FF, 0x0000FF},     // outside -> border colour
      {D3DTADDRESS_MIRRORONCE, 0xB40000, 0x000000}, // 5 -> clamps at 3; -1 mirrors to 0
  };
  for (const Case& c : cases) {
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    Begin();
    DrawQuad(0xFFFFFFFF, 1.375f, 0.5f, 1.375f, 0.5f);
    EXPECT_EQ(End().At(10, 10), c.at1375) << "mode " << c.mode;
    Begin();
    DrawQuad(0xFFFFFFFF, -0.125f, 0.5f, -0.125f, 0.5f);
    EXPECT_EQ(End().At(10, 10), c.atMinus0125) << "mode " << c.mode;
  }
  tex->Release();
}

// Each face of a 2 x 2 cube map has four distinct texels; a direction picks a face by its major
// axis and a texel by Direct3D's face orientation (s right, t down, as seen from the centre).
TEST_F(ShadingTest, CubeFacesAndTheirOrientation) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  for (int face = 0; face < 6; ++face) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)  // red: face; green: texel column; blue: texel row
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            D3DCOLOR_XRGB(face * 40, x * 100, y * 100);
    ASSERT_EQ(cube->UnlockRect((D3DCUBEMAP_FACES)face, 0), D3D_OK);
  }
  device->SetTexture(0, cube);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  struct Case {
    float x, y, z;
    int face, column, row;
  };
  const Case cases[] = {
      {1, 0.5f, 0.5f, 0, 0, 0},    // +X: s = -z, t = -y
      {1, -0.5f, -0.5f, 0, 1, 1},
      {-1, 0.5f, 0.5f, 1, 1, 0},   // -X: s = +z, t = -y
      {0.5f, 1, 0.5f, 2, 1, 1},    // +Y: s = +x, t = +z
      {-0.5f, 1, -0.5f, 2, 0, 0},
      {0.5f, -1, 0.5f, 3, 1, 0},   // -Y: s = +x, t = -z
      {0.5f, 0.5f, 1, 4, 1, 0},    // +Z: s = +x, t = -y
      {0.5f, -0.5f, -1, 5, 0, 1},  // -Z: s = -x, t = -y
  };
  struct V {
    float x, y, z, rhw;
    float u, v, w;
  };
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  for (const Case& c : cases) {
    V q[4] = {{-0.5f, -0.5f, 0.5f, 1, c.x, c.y, c.z}, {63.5f, -0.5f, 0.5f, 1, c.x, c.y, c.z},
              {-0.5f, 47.5f, 0.5f, 1, c.x, c.y, c.z}, {63.5f, 47.5f, 0.5f, 1, c.x, c.y, c.z}};
    Begin();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
    EXPECT_EQ(End().At(30, 20), (uint32_t)D3DCOLOR_XRGB(c.face * 40, c.column * 100, c.row * 100) & 0xFFFFFF)
        << "direction " << c.x << "," << c.y << "," << c.z;
  }
  cube->Release();
}

TEST_F(ShadingTest, MipLevelFollowsTheScreenFootprint) {
  // 8 x 8 texture: level 0 red, level 1 green, level 2 blue. Drawn over 64 pixels, one texel
  // spans 8 pixels (magnified: level 0); with u running 0..16, four texels per pixel: level 2.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 3, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 3u);
  const DWORD colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (UINT level = 0; level < 3; ++level) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(level, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u >> level);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colors[level];
    ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
  }
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  Begin();
  DrawQuad(0xFFFFFFFF, 0, 0, 1, 0.75f);
  EXPECT_EQ(End().At(20, 20), 0xFF0000u);
  Begin();
  DrawQuad(0xFFFFFFFF, 0, 0, 32, 24);
  EXPECT_EQ(End().At(20, 20), 0x0000FFu);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  Begin();
  DrawQuad(0xFFFFFFFF, 0, 0, 32, 24);
  EXPECT_EQ(End().At(20, 20), 0xFF0000u);
  tex->Release();
}

TEST_F(ShadingTest, FormatsDecodeToTheSameColours) {
  struct Case {
    D3DFORMAT format;
    std::vector<uint8_t> texel;  // one texel (or one 4 x 4 block) in the format's bytes
    uint32_t rgb;                // what a point sample shows
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0x102030},
      {D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFF00FF},               // red 31, green 0, blue 31
      {D3DFMT_X1R5G5B5, {0xE0, 0x03}, 0x00FF00},             // green 31
      {D3DFMT_A4R4G4B4, {0x0F, 0xF0}, 0x0000FF},             // blue 15, alpha 15
      {D3DFMT_L8, {0x80}, 0x808080},
      {D3DFMT_A8L8, {0x40, 0xFF}, 0x404040},
      {D3DFMT_A8, {0xFF}, 0x000000},
      // DXT1 block: colour0 = pure red (0xF800), colour1 = black, every index 0.
      {D3DFMT_DXT1, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 0xFF0000},
      // DXT5: alpha block then colour block with colour0 = blue (0x001F), index 0 everywhere.
      {D3DFMT_DXT5, {255, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 0x0000FF},
  };
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (const Case& c : cases) {
    bool block = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT5;
    UINT size = block ? 4 : 1;
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(size, size, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK)
        << c.format;
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memcpy(lr.pBits, c.texel.data(), c.texel.size());
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    device->SetTexture(0, tex);
    Begin(0xFF123456);
    DrawQuad(0xFFFFFFFF, 0.1f, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ(End().At(10, 10), c.rgb) << "format " << c.format;
    device->SetTexture(0, nullptr);
    tex->Release();
  }
}

}  // namespace
