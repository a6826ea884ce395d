// Fixed-function texture coordinates: texture matrices (D3DTSS_TEXTURETRANSFORMFLAGS with
// D3DTS_TEXTUREn, projected or not) and coordinates generated in camera space
// (D3DTSS_TCI_CAMERASPACEPOSITION, ..NORMAL, ..REFLECTIONVECTOR). The texture is red on its left
// half and green on its right, point sampled and clamped, so a pixel's colour says on which side
// of u = 0.5 its coordinate fell.
#include <cmath>
#include <cstring>

#include "device_fixture.h"

namespace {

class TextureCoordinatesTest : public DeviceTest {
 protected:
  struct V {
    float x, y, z, nx, ny, nz, u, v;
  };
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    static_cast<DWORD*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(lr.pBits)[1] = 0xFF00FF00;
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  }
  void TearDown() override {
    device->SetTexture(0, nullptr);
    tex->Release();
    DeviceTest::TearDown();
  }
  // A quad over the target in clip space (= camera space: the transforms are the identity), with
  // one normal and one coordinate pair for every vertex.
  const fakewin::Frame& Draw(float nx, float ny, float nz, float u, float v) {
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    V q[4];
    for (int i = 0; i < 4; ++i) q[i] = {corners[i][0], corners[i][1], 0.5f, nx, ny, nz, u, v};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    Begin();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
    return End();
  }
  void Matrix(std::initializer_list<std::pair<int, float>> entries) {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    for (auto [at, value] : entries) (&m._11)[at] = value;
    device->SetTransform(D3DTS_TEXTURE0, &m);
  }
  IDirect3DTexture9* tex = nullptr;
};

constexpr DWORD kRed = 0xFF0000, kGreen = 0x00FF00;
// Entries of a D3DMATRIX by row and column (0-based).
constexpr int At(int row, int column) { return row * 4 + column; }

TEST_F(TextureCoordinatesTest, TextureMatricesTransformTheCoordinates) {
  EXPECT_EQ(Draw(0, 0, 1, 0.25f, 0.5f).At(20, 20), kRed);
  // Two coordinates enter as (u, v, 1, 0): row 2 translates them.
  Matrix({{At(2, 0), 0.5f}});
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  EXPECT_EQ(Draw(0, 0, 1, 0.25f, 0.5f).At(20, 20), kGreen);
  // Projected: u = 1.5 divided by the third output, 1 x 2.
  Matrix({{At(2, 2), 2.f}});
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  EXPECT_EQ(Draw(0, 0, 1, 1.5f, 0.5f).At(20, 20), kGreen);
  EXPECT_EQ(Draw(0, 0, 1, 0.9f, 0.5f).At(20, 20), kRed);  // 0.45
}

TEST_F(TextureCoordinatesTest, CoordinatesGeneratedInCameraSpace) {
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // Position: u = x / 2 + 0.5 runs from 0 at the left edge to 1 at the right.
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  Matrix({{At(0, 0), 0.5f}, {At(3, 0), 0.5f}});
  const fakewin::Frame& f = Draw(0, 0, 1, 0, 0);
  EXPECT_EQ(f.At(10, 20), kRed);
  EXPECT_EQ(f.At(50, 20), kGreen);
  // Normal: u = nx / 2 + 0.5.
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  EXPECT_EQ(Draw(1, 0, 0, 0, 0).At(20, 20), kGreen);
  EXPECT_EQ(Draw(-1, 0, 0, 0, 0).At(20, 20), kRed);
  // Reflection for a viewer at infinity (looking along +z): a normal tilted halfway to +x
  // reflects the view straight along +x (u = 1); one facing the viewer sends it back (u = 0.5
  // + 0.25 x 0 with this matrix: red).
  device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  Matrix({{At(0, 0), 0.5f}, {At(3, 0), 0.25f}});
  EXPECT_EQ(Draw(std::sqrt(0.5f), 0, -std::sqrt(0.5f), 0, 0).At(20, 20), kGreen);
  EXPECT_EQ(Draw(0, 0, -1, 0, 0).At(20, 20), kRed);
}

}  // namespace
