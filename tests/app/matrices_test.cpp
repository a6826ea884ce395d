// matrices_test.cpp - SetupMatrices: the transforms and the constants c0-c8 for a given clock.
//
// The expectations are worked from the camera's geometry, not from the D3DX calls the routine
// makes: c0-c3 are the columns of a rotation about y by t / 1500 radians, c4-c7 map the origin to
// the centre of the view at the eye's distance, c8 is (0, 0, -6, 0).
#include <gtest/gtest.h>

#include <cmath>

#include "demo_fixture.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

using demo_test::DemoFixture;

class Matrices : public DemoFixture {
 protected:
  // Runs SetupMatrices at a clock reading that does not change during the call.
  DWORD SetupAtStableClock() {
    for (;;) {
      DWORD dwBefore = timeGetTime();
      g_lpD3DDevice->BeginScene();
      SetupMatrices();
      g_lpD3DDevice->EndScene();
      if (timeGetTime() == dwBefore) return dwBefore;
    }
  }
  float c[9][4];
  void ReadConstants() { ASSERT_EQ(g_lpD3DDevice->GetVertexShaderConstantF(0, &c[0][0], 9), D3D_OK); }
  float Dot4(int nRegister, float x, float y, float z, float w) {
    return c[nRegister][0] * x + c[nRegister][1] * y + c[nRegister][2] * z + c[nRegister][3] * w;
  }
};

TEST_F(Matrices, ConstantsHoldTheTransposedWorldAndViewProjectionAndTheEyeVector) {
  ASSERT_TRUE(Start());
  DWORD dwTime = SetupAtStableClock();
  ReadConstants();
  const float fAngle = float(dwTime) / 1500.0f;
  const float s = std::sin(fAngle), co = std::cos(fAngle);
  const float kTol = 2e-6f;

  // c0-c3: columns of the rotation: x' = x cos + z sin, z' = -x sin + z cos.
  const float world[4][4] = {{co, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, co, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[r][k], world[r][k], kTol) << "c" << r << "[" << k << "]";

  // c4-c7: the origin lies straight ahead at distance sqrt(2^2 + 6^2); a unit step along x lands
  // at x_clip = cot(fov / 2) / aspect.
  const float fDistance = std::sqrt(40.0f);
  EXPECT_NEAR(Dot4(4, 0, 0, 0, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot4(5, 0, 0, 0, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(Dot4(7, 0, 0, 0, 1), fDistance, 1e-5f);
  EXPECT_NEAR(Dot4(6, 0, 0, 0, 1), (fDistance - 1.0f) * 100.0f / 99.0f, 1e-4f);
  EXPECT_NEAR(Dot4(4, 1, 0, 0, 1), 1.0f / std::tan(0.785398185f / 2.0f) / g_fAspect, 1e-5f);
  // The eye itself projects to w = 0 (it lies in the view's origin plane).
  EXPECT_NEAR(Dot4(7, 0, 2, -6, 1), 0.0f, 1e-5f);

  const float eye[4] = {0.0f, 0.0f, -6.0f, 0.0f};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c[8][k], eye[k]);
}

TEST_F(Matrices, FixedFunctionTransformsAreTheUntransposedMatrices) {
  ASSERT_TRUE(Start());
  SetupAtStableClock();
  ReadConstants();
  D3DMATRIX world, view, proj;
  g_lpD3DDevice->GetTransform(D3DTS_WORLD, &world);
  g_lpD3DDevice->GetTransform(D3DTS_VIEW, &view);
  g_lpD3DDevice->GetTransform(D3DTS_PROJECTION, &proj);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(world.m[k][r], c[r][k]);
  // View x Projection, with View first, transposed into c4-c7.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      float f = 0.0f;
      for (int j = 0; j < 4; ++j) f += view.m[k][j] * proj.m[j][r];
      EXPECT_NEAR(c[4 + r][k], f, 1e-5f);
    }
  EXPECT_NEAR(proj.m[1][1], 1.0f / std::tan(0.785398185f / 2.0f), 1e-6f);
  EXPECT_NEAR(proj.m[2][2], 100.0f / 99.0f, 1e-6f);
}

}  // namespace
