// device_fixture.h - a device on the fake window, and helpers to draw pre-transformed
// geometry and read the presented frame.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <d3d9.h>

#include "fake_window.h"
#include "last_release.h"

// A screen-space vertex with a diffuse colour (D3DFVF_XYZRHW | D3DFVF_DIFFUSE).
struct TVertex {
  // x and y are pixel positions on the render target and z is the depth tested against the buffer
  // cleared to 1.0; every vertex in these tests uses rhw 1.
  float x, y, z, rhw;
  DWORD color;
};
// Must match TVertex field for field, because DrawTriangles pairs this FVF with a stride of
// sizeof(TVertex).
constexpr DWORD kTVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The same with one 2-D texture coordinate set.
struct TTexVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kTTexVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Passing D3DFMT_UNKNOWN turns the automatic depth-stencil surface off; any other format asks for
// one of that format. The back-buffer size stays 0, so a windowed device takes it from the
// window's client area.
inline D3DPRESENT_PARAMETERS WindowedParams(D3DFORMAT depth = D3DFMT_D16) {
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
  pp.AutoDepthStencilFormat = depth;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return pp;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Create(64, 48); }
  void TearDown() override { Destroy(); }

  // The client size is set before CreateDevice because the zero back-buffer size in WindowedParams
  // picks it up. SetUp's 64 x 48 is therefore the frame size that the tests' 64 x 48 pixel loops
  // expect.
  void Create(int width, int height, D3DFORMAT depth = D3DFMT_D16) {
    fakewin::SetClientSize(width, height);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams(depth);
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, fakewin::Window(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    // Pre-transformed geometry with its own colour: no lighting, no culling, stage 0 passes
    // the diffuse colour.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }

  void Destroy() { ExpectLastReleases(device, d3d); }

  void Begin(D3DCOLOR clear = 0xFF000000) {
    // Depth is cleared to 1.0 so that geometry at z 0.5 passes the depth test.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
  }

  void DrawTriangles(const std::vector<TVertex>& v, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST) {
    device->SetFVF(kTVertexFvf);
    // Each primitive type takes its own share of the vertices. A 6-vertex list gives 2 triangles
    // and a 4-vertex strip or fan gives 4 - 2 = 2. Every type not named earlier is counted as a
    // strip or fan.
    UINT count = type == D3DPT_TRIANGLELIST ? (UINT)v.size() / 3
                 : type == D3DPT_LINELIST   ? (UINT)v.size() / 2
                 : type == D3DPT_POINTLIST  ? (UINT)v.size()
                 : type == D3DPT_LINESTRIP  ? (UINT)v.size() - 1
                                            : (UINT)v.size() - 2;
    ASSERT_EQ(device->DrawPrimitiveUP(type, count, v.data(), sizeof(TVertex)), D3D_OK);
  }

  // The returned reference is the fake window's single stored frame, which the next Present
  // overwrites, so callers that compare two frames must copy the first one.
  const fakewin::Frame& End() {
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return fakewin::LastFrame();
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};
