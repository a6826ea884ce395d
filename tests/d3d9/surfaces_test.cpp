// Surfaces: the device's own back buffer and depth buffer (one object each, every time they are
// asked for), render targets and render-target textures, depth-stencil surfaces, offscreen plain
// surfaces and the copies between them.
#include <cstring>

#include "device_fixture.h"

namespace {

class SurfacesTest : public DeviceTest {
 protected:
  // A quad from (x0, y0) to (x1, y1) in pixels of the current target, at depth z.
  void Rect(float x0, float y0, float x1, float y1, float z, DWORD color) {
    DrawTriangles({{x0 - 0.5f, y0 - 0.5f, z, 1, color}, {x1 - 0.5f, y0 - 0.5f, z, 1, color},
                   {x0 - 0.5f, y1 - 0.5f, z, 1, color}, {x1 - 0.5f, y1 - 0.5f, z, 1, color}},
                  D3DPT_TRIANGLESTRIP);
  }
  IDirect3DSurface9* BackBuffer() {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    return s;
  }
  // Reads a colour surface through GetRenderTargetData into a system-memory copy.
  std::vector<uint32_t> ReadBack(IDirect3DSurface9* target) {
    D3DSURFACE_DESC d;
    target->GetDesc(&d);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(d.Width * d.Height);
    for (UINT y = 0; y < d.Height; ++y)
      std::memcpy(&pixels[y * d.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
    copy->UnlockRect();
    copy->Release();
    for (uint32_t& p : pixels) p &= 0x00FFFFFF;
    return pixels;
  }
};

TEST_F(SurfacesTest, TheBackBufferAndDepthBufferAreOneObjectEach) {
  IDirect3DSurface9* first = BackBuffer();
  IDirect3DSurface9* second = BackBuffer();
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, target);
  D3DSURFACE_DESC d;
  first->GetDesc(&d);
  EXPECT_EQ(d.Width, 64u);
  EXPECT_EQ(d.Height, 48u);
  EXPECT_EQ(d.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(target->Release(), 2u);
  EXPECT_EQ(second->Release(), 1u);
  // Held by the application, it keeps Reset from going ahead, as every default-pool object does.
  D3DPRESENT_PARAMETERS pp = WindowedParams();
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(first->Release(), 0u);
  // Released to zero it lives on with the device: setting it as the target again is sound.
  IDirect3DSurface9* again = BackBuffer();
  EXPECT_EQ(again, first);
  again->Release();
  EXPECT_EQ(device->SetRenderTarget(0, again), D3D_OK);
  Begin(0xFF102030);
  EXPECT_EQ(End().At(3, 3), 0x102030u);

  IDirect3DSurface9* depth1 = nullptr;
  IDirect3DSurface9* depth2 = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth1), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth2), D3D_OK);
  EXPECT_EQ(depth1, depth2);
  depth1->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_D16);
  EXPECT_EQ(d.Usage, (DWORD)D3DUSAGE_DEPTHSTENCIL);
  depth1->Release();
  depth2->Release();
  EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

// Draw into a 16 x 16 render-target texture (the viewport follows the new target; the larger
// automatic depth buffer still serves it), then draw with that texture on the back buffer.
TEST_F(SurfacesTest, ARenderTargetTextureIsDrawnIntoAndThenSampled) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface9* back = BackBuffer();
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  EXPECT_EQ(vp.Height, 16u);
  Begin(0xFFFF0000);
  Rect(0, 0, 8, 16, 0.5f, 0xFF00FF00);
  Rect(0, 0, 16, 16, 0.7f, 0xFF0000FF);  // behind the green half: only the right half turns blue
  ASSERT_EQ(device->EndScene(), D3D_OK);
  std::vector<uint32_t> pixels = ReadBack(level);
  EXPECT_EQ(pixels[5 * 16 + 3], 0x00FF00u);
  EXPECT_EQ(pixels[5 * 16 + 12], 0x0000FFu);
  // Another surface object of the same level shows the same pixels while the level is bound.
  IDirect3DSurface9* sameLevel = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &sameLevel), D3D_OK);
  EXPECT_EQ(ReadBack(sameLevel), pixels);
  sameLevel->Release();

  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  TTexVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                     {-0.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {63.5f, 47.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
  Begin();
  device->SetFVF(kTTexVertexFvf);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TTexVertex)), D3D_OK);
  const fakewin::Frame& f = End();
  EXPECT_EQ(f.At(10, 20), 0x00FF00u);
  EXPECT_EQ(f.At(50, 20), 0x0000FFu);
  device->SetTexture(0, nullptr);
  back->Release();
  level->Release();
  tex->Release();
}

TEST_F(SurfacesTest, ColorFillAndStretchRectCopyBetweenTargets) {
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(device->ColorFill(rt, nullptr, 0xFF000000), D3D_OK);
  const RECT right = {2, 0, 4, 4};
  ASSERT_EQ(device->ColorFill(rt, &right, 0xFFFFFFFF), D3D_OK);
  IDirect3DSurface9* back = BackBuffer();
  Begin(0xFF0000FF);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  // Point: a 4 x 4 source onto 32 x 32 pixels makes 8-pixel blocks.
  const RECT point = {0, 0, 32, 32};
  ASSERT_EQ(device->StretchRect(rt, nullptr, back, &point, D3DTEXF_POINT), D3D_OK);
  // Linear: the same onto 8 x 4 pixels; columns 3 and 4 straddle the black-white edge.
  const RECT linear = {40, 0, 48, 4};
  ASSERT_EQ(device->StretchRect(rt, nullptr, back, &linear, D3DTEXF_LINEAR), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const fakewin::Frame& f = fakewin::LastFrame();
  EXPECT_EQ(f.At(15, 10), 0x000000u);
  EXPECT_EQ(f.At(16, 10), 0xFFFFFFu);
  EXPECT_EQ(f.At(33, 10), 0x0000FFu);  // outside both rectangles: the clear colour
  EXPECT_EQ(f.At(40, 1), 0x000000u);
  EXPECT_EQ(f.At(43, 1), 0x404040u);  // a quarter of the way from black to white
  EXPECT_EQ(f.At(44, 1), 0xBFBFBFu);
  EXPECT_EQ(f.At(47, 1), 0xFFFFFFu);
  // What the copies refuse: a source rectangle outside the surface, a system-memory destination.
  const RECT outside = {0, 0, 5, 5};
  EXPECT_EQ(device->StretchRect(rt, &outside, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  IDirect3DSurface9* sysmem = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem, nullptr), D3D_OK);
  EXPECT_EQ(device->StretchRect(rt, nullptr, sysmem, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->ColorFill(sysmem, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->GetRenderTargetData(back, sysmem), D3DERR_INVALIDCALL);  // sizes differ
  EXPECT_EQ(device->GetRenderTargetData(rt, sysmem), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sysmem->LockRect(&lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(static_cast<DWORD*>(lr.pBits)[3], 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<DWORD*>(lr.pBits)[0], 0xFF000000u);
  sysmem->UnlockRect();
  sysmem->Release();
  back->Release();
  rt->Release();
}

// UpdateSurface copies a rectangle of a system-memory surface into a render target, unscaled.
TEST_F(SurfacesTest, UpdateSurfaceCopiesFromSystemMemory) {
  IDirect3DSurface9* sysmem = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sysmem->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int i = 0; i < 16; ++i) static_cast<DWORD*>(lr.pBits)[i] = 0xFF000000u | (DWORD)(i * 16);
  sysmem->UnlockRect();
  IDirect3DSurface9* back = BackBuffer();
  Begin();
  ASSERT_EQ(device->EndScene(), D3D_OK);
  const RECT from = {1, 1, 3, 3};
  const POINT to = {10, 20};
  ASSERT_EQ(device->UpdateSurface(sysmem, &from, back, &to), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const fakewin::Frame& f = fakewin::LastFrame();
  EXPECT_EQ(f.At(10, 20), 5u * 16);
  EXPECT_EQ(f.At(11, 21), 10u * 16);
  EXPECT_EQ(f.At(12, 20), 0u);
  const POINT outside = {63, 47};
  EXPECT_EQ(device->UpdateSurface(sysmem, &from, back, &outside), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->UpdateSurface(back, nullptr, sysmem, nullptr), D3DERR_INVALIDCALL);  // wrong way
  back->Release();
  sysmem->Release();
}

TEST_F(SurfacesTest, DepthStencilSurfacesCanBeSwitchedAndRemoved) {
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
  IDirect3DSurface9* got = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&got), D3D_OK);
  EXPECT_EQ(got, depth);
  got->Release();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Rect(0, 0, 64, 48, 0.3f, 0xFF00FF00);
  Rect(0, 0, 64, 48, 0.6f, 0xFFFF0000);  // behind: hidden
  EXPECT_EQ(End().At(10, 10), 0x00FF00u);
  // Without a depth buffer every primitive lands; clearing depth is then an error.
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(device->GetDepthStencilSurface(&got), D3DERR_NOTFOUND);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Rect(0, 0, 64, 48, 0.6f, 0xFFFF0000);
  EXPECT_EQ(End().At(10, 10), 0xFF0000u);
  // Back to the new surface: its depths survived the switch.
  ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Rect(0, 0, 64, 48, 0.5f, 0xFF0000FF);
  EXPECT_EQ(End().At(10, 10), 0xFF0000u);
  depth->Release();
}

// A render target the application has released while it is still set holds up neither Reset
// nor the device's release; after Reset the back buffer is the target again.
TEST_F(SurfacesTest, ResetReturnsToTheBackBufferAfterABoundTargetIsReleased) {
  IDirect3DSurface9* rt = nullptr;
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
  D3DPRESENT_PARAMETERS pp = WindowedParams();
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);  // the application still holds them
  rt->Release();
  depth->Release();
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
  EXPECT_EQ(target, BackBuffer());
  target->Release();
  target->Release();
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  Begin(0xFF405060);
  EXPECT_EQ(End().At(40, 40), 0x405060u);
  // And the device goes with a released target still set.
  ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
  rt->Release();
}

TEST_F(SurfacesTest, WhatTheDeviceCannotDrawIntoIsRefusedAndNotClaimed) {
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &s, nullptr), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device->CreateDepthStencilSurface(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3DERR_NOTAVAILABLE);
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, &tex, nullptr), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  tex->GetSurfaceLevel(0, &level);
  EXPECT_EQ(device->SetRenderTarget(0, level), D3DERR_INVALIDCALL);  // not a render target
  EXPECT_EQ(device->SetDepthStencilSurface(level), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  level->Release();
  tex->Release();
  struct Query {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  };
  const Query queries[] = {
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_SURFACE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
  };
  for (const Query& q : queries)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, q.usage, q.type, q.format), q.expected)
        << q.usage << " " << q.type << " " << q.format;
}

}  // namespace
