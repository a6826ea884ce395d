// Texturing as Direct3D 9 defines it: a stage reading an unbound texture passes its input on,
// D3DSAMP_MAXMIPLEVEL matters only with a mip filter, and system-memory textures can be drawn
// with.
#include <cstring>

#include "device_fixture.h"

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

// sRGB reads and writes and vertex texture reads are not done, so they are not claimed.
TEST_F(TextureRulesTest, FormatQueriesDoNotClaimWhatIsNotDone) {
  for (DWORD query : {D3DUSAGE_QUERY_SRGBREAD, D3DUSAGE_QUERY_SRGBWRITE, D3DUSAGE_QUERY_VERTEXTEXTURE})
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, query, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE)
        << std::hex << query;
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER,
                                   D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3D_OK);
}

}  // namespace
