// User clip planes: given in world space for the fixed function, in clip space with a vertex
// shader; only the planes D3DRS_CLIPPLANEENABLE names apply, and none with D3DRS_CLIPPING off.
#include "device_fixture.h"
#include "shader_source.h"

namespace {

class ClipPlanesTest : public DeviceTest {
 protected:
  // A white quad over the target in clip space; returns the first lit column of row 20 (64 if
  // none).
  int FirstDrawnColumn() {
    struct V {
      float x, y, z;
      DWORD color;
    };
    const V q[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Begin();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    const fakewin::Frame& f = End();
    int x = 0;
    while (x < 64 && f.At(x, 20) == 0) ++x;
    for (int rest = x; rest < 64; ++rest) EXPECT_NE(f.At(rest, 20), 0u) << "gap at " << rest;
    return x;
  }
};

TEST_F(ClipPlanesTest, PlanesAreInWorldSpaceForTheFixedFunction) {
  const float keepRight[4] = {1, 0, 0, 0};  // x >= 0
  ASSERT_EQ(device->SetClipPlane(0, keepRight), D3D_OK);
  const float nothing[4] = {0, 0, 0, -1};  // never >= 0: would remove everything if enabled
  ASSERT_EQ(device->SetClipPlane(3, nothing), D3D_OK);
  EXPECT_EQ(FirstDrawnColumn(), 0);  // no plane enabled
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  EXPECT_EQ(FirstDrawnColumn(), 32);
  // A camera moved so that world x = 0 lands at clip x = 0.5 (pixel 48).
  D3DMATRIX view = {};
  view._11 = view._22 = view._33 = view._44 = 1.f;
  view._41 = 0.5f;
  device->SetTransform(D3DTS_VIEW, &view);
  EXPECT_EQ(FirstDrawnColumn(), 48);
  device->SetRenderState(D3DRS_CLIPPING, FALSE);
  EXPECT_EQ(FirstDrawnColumn(), 16);  // the whole quad, which the camera moved right by 16
  device->SetRenderState(D3DRS_CLIPPING, TRUE);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0 | D3DCLIPPLANE3);
  EXPECT_EQ(FirstDrawnColumn(), 64);
}

TEST_F(ClipPlanesTest, PlanesAreInClipSpaceWithAVertexShader) {
  IDirect3DVertexShader9* vs =
      MakeVertexShader(device, "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n");
  ASSERT_NE(vs, nullptr);
  device->SetVertexShader(vs);
  D3DMATRIX view = {};  // ignored by the shader, and by the plane
  view._11 = view._22 = view._33 = view._44 = 1.f;
  view._41 = 0.5f;
  device->SetTransform(D3DTS_VIEW, &view);
  const float keepRightOfHalf[4] = {1, 0, 0, -0.5f};  // x >= 0.5 w
  device->SetClipPlane(1, keepRightOfHalf);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE1);
  EXPECT_EQ(FirstDrawnColumn(), 48);
  device->SetVertexShader(nullptr);
  vs->Release();
  D3DCAPS9 caps;
  device->GetDeviceCaps(&caps);
  EXPECT_EQ(caps.MaxUserClipPlanes, 6u);
}

}  // namespace
