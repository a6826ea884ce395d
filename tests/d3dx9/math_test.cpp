// Tests of the D3DX matrix functions against matrices computed by hand.
#include <gtest/gtest.h>

#include <d3dx9math.h>

#include <cmath>

namespace {

void ExpectNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-6f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " col " << c;
}

TEST(D3DXMath, LayoutMatchesDirect3D) {
  static_assert(sizeof(D3DXMATRIX) == 64 && sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXVECTOR4) == 16);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  const float* f = m;
  // Row-major with the translation in the fourth row: elements 12, 13, 14.
  EXPECT_EQ(f[12], 1.0f);
  EXPECT_EQ(f[13], 2.0f);
  EXPECT_EQ(f[14], 3.0f);
  EXPECT_EQ(m(3, 1), 2.0f);
}

TEST(D3DXMath, RotationsTurnAxesTheLeftHandedWay) {
  const float quarter = D3DX_PI / 2;
  struct Case {
    D3DXMATRIX* (*rotate)(D3DXMATRIX*, FLOAT);
    D3DXVECTOR3 from, to;
  } cases[] = {
      {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
      {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
      {D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
      {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    c.rotate(&m, quarter);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &c.from, &m);
    EXPECT_NEAR(out.x, c.to.x, 1e-6f);
    EXPECT_NEAR(out.y, c.to.y, 1e-6f);
    EXPECT_NEAR(out.z, c.to.z, 1e-6f);
  }
  D3DXMATRIX y;
  D3DXMatrixRotationY(&y, 0.5f);
  EXPECT_EQ(y._11, std::cos(0.5f));
  EXPECT_EQ(y._13, -std::sin(0.5f));
  EXPECT_EQ(y._31, std::sin(0.5f));
  EXPECT_EQ(y._22, 1.0f);
}

TEST(D3DXMath, LookAtLHOfTheDemoCamera) {
  // Eye (0, 2, -6) looking at the origin: z = (0, -2, 6) / sqrt(40), x = (1, 0, 0),
  // y = z x x = (0, 6, 2) / sqrt(40).
  const D3DXVECTOR3 eye(0, 2, -6), at(0, 0, 0), up(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  const float s = 1.0f / std::sqrt(40.0f);
  const D3DXMATRIX expected(1, 0, 0, 0,  //
                            0, 6 * s, -2 * s, 0,  //
                            0, 2 * s, 6 * s, 0,  //
                            0, 0, 40 * s, 1);
  ExpectNear(view, expected);
  // The eye maps to the origin of view space, the target onto the +z axis.
  D3DXVECTOR3 p;
  D3DXVec3TransformCoord(&p, &eye, &view);
  EXPECT_NEAR(p.x, 0, 1e-6f);
  EXPECT_NEAR(p.y, 0, 1e-6f);
  EXPECT_NEAR(p.z, 0, 1e-6f);
}

TEST(D3DXMath, PerspectiveFovLHMapsNearAndFarToZeroAndOne) {
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 2.0f, 1.0f, 100.0f);
  const float yScale = 1.0f / std::tan(D3DX_PI / 8);
  const D3DXMATRIX expected(yScale / 2, 0, 0, 0,  //
                            0, yScale, 0, 0,  //
                            0, 0, 100.0f / 99.0f, 1,  //
                            0, 0, -100.0f / 99.0f, 0);
  ExpectNear(proj, expected);
  for (float z : {1.0f, 100.0f}) {
    D3DXVECTOR4 clip;
    const D3DXVECTOR3 p(0, 0, z);
    D3DXVec3Transform(&clip, &p, &proj);
    EXPECT_NEAR(clip.z / clip.w, z == 1.0f ? 0.0f : 1.0f, 1e-6f);
  }
}

TEST(D3DXMath, MultiplyAppliesTheFirstFactorFirst) {
  D3DXMATRIX scale, move, both;
  D3DXMatrixScaling(&scale, 2, 3, 4);
  D3DXMatrixTranslation(&move, 1, 1, 1);
  D3DXMatrixMultiply(&both, &scale, &move);
  const D3DXMATRIX expected(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
  EXPECT_EQ(both, expected);
  // Aliasing the output with an input gives the same product.
  D3DXMATRIX aliased = scale;
  D3DXMatrixMultiply(&aliased, &aliased, &move);
  EXPECT_EQ(aliased, expected);
  EXPECT_EQ(scale * move, expected);
  EXPECT_NE(move * scale, expected);
}

TEST(D3DXMath, TransposeAndInverse) {
  const D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMATRIX t;
  D3DXMatrixTranspose(&t, &m);
  EXPECT_EQ(t._12, 5.0f);
  EXPECT_EQ(t._41, 4.0f);
  EXPECT_EQ(t._34, 15.0f);

  // An affine matrix with a hand-computed inverse: scale (2, 4, 8) then move (1, 2, 3).
  const D3DXMATRIX a(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
  const D3DXMATRIX inverse(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1);
  D3DXMATRIX out;
  FLOAT det = 0;
  ASSERT_EQ(D3DXMatrixInverse(&out, &det, &a), &out);
  EXPECT_EQ(det, 64.0f);
  ExpectNear(out, inverse);
  // A general matrix times its inverse is the identity.
  const D3DXMATRIX g(2, -1, 0, 3, 1, 3, -2, 0, 0, 1, 4, -1, 5, 0, 1, 2);
  D3DXMATRIX gi, product, identity;
  ASSERT_NE(D3DXMatrixInverse(&gi, nullptr, &g), nullptr);
  D3DXMatrixMultiply(&product, &g, &gi);
  ExpectNear(product, *D3DXMatrixIdentity(&identity), 1e-5f);
  // The singular matrix m has no inverse; the output is left alone.
  D3DXMATRIX untouched = a;
  EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &m), nullptr);
  EXPECT_EQ(det, 0.0f);
  EXPECT_EQ(untouched, a);
}

}  // namespace
