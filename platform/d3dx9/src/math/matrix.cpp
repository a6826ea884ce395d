// matrix.cpp - the D3DX matrix functions: identity, products, transposes, inverses, rotations,
// translation, scaling, view and projection matrices.
//
// Row-vector convention throughout: row i of a matrix is the image of axis i, and translation sits
// in the fourth row. Every value is computed in single precision in the order the documented
// formula gives it (the build forbids fused multiply-add), so results are reproducible bit for bit.
#include <d3dx9math.h>

#include <cmath>

// These functions store a matrix in m[row][col]. They build results either by overwriting entries
// of an identity matrix (rotations, translation, scaling, orthographic) or by filling all sixteen
// entries (view, perspective). D3DXMatrixMultiply, D3DXMatrixTranspose and D3DXMatrixInverse read
// their whole input before writing, so pOut may be the same matrix as an input. The determinant
// and the inverse share one set of 2 x 2 minors. The two look-at functions differ only in the
// forward vector they pass to LookAt and ViewFromAxes, and the two field-of-view projections
// differ only in the handedness flag they pass to Perspective.
D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
  // Arguments are taken in row order, so i / 4 picks the row and i % 4 the column; for example i =
  // 6 stores f23 in m[1][2].
  const FLOAT values[16] = {f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44};
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = values[i];
}

// The left operand is this matrix, so with row vectors v * (A * B) applies A first and then B.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &mat);
  return out;
}

// Writing straight into this matrix works because D3DXMatrixMultiply collects the whole product
// before storing it.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
  D3DXMatrixMultiply(this, this, &mat);
  return *this;
}

// Comparison is exact per entry: -0.0f equals 0.0f, and a matrix that holds a NaN never equals
// itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != mat.m[r][c]) return false;
  return true;
}

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = (r == c) ? 1.0f : 0.0f;
  return pOut;
}

// There is no tolerance, so a product that rounds a diagonal entry to 0.99999994f is not the
// identity.
BOOL WINAPI D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (pM->m[r][c] != ((r == c) ? 1.0f : 0.0f)) return FALSE;
  return TRUE;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  // Computed into a temporary first, since pOut may alias either factor.
  FLOAT product[4][4];
  // Entry (r, c) is the dot product of row r of pM1 with column c of pM2, summed left to right.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      product[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] + pM1->m[r][2] * pM2->m[2][c] +
                      pM1->m[r][3] * pM2->m[3][c];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = product[r][c];
  return pOut;
}

// Without the temporary, transposing in place would read entries below the diagonal that the loop
// had already overwritten.
D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
  FLOAT transposed[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed[r][c] = pM->m[c][r];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = transposed[r][c];
  return pOut;
}

namespace {

// The 2 x 2 sub-determinants of rows 0-1 and rows 2-3, from which both the determinant and the
// adjugate follow (Laplace expansion by complementary minors).
struct MinorSet {
  FLOAT s[6];  // rows 0 and 1: columns (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
  FLOAT c[6];  // rows 2 and 3: the same column pairs
};

// For the identity only s[0] (rows 0-1, columns 0 and 1) and c[5] (rows 2-3, columns 2 and 3) are
// 1; the other ten minors are 0.
MinorSet ComputeMinors(const D3DXMATRIX& a) {
  MinorSet k;
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int i = 0; i < 6; ++i) {
    const int p = pairs[i][0], q = pairs[i][1];
    k.s[i] = a.m[0][p] * a.m[1][q] - a.m[1][p] * a.m[0][q];
    k.c[i] = a.m[2][p] * a.m[3][q] - a.m[3][p] * a.m[2][q];
  }
  return k;
}

FLOAT DeterminantFromMinors(const MinorSet& k) {
  // Each minor of rows 0-1 is paired with the minor of rows 2-3 on the complementary columns, with
  // signs + - + + - +. For the identity this leaves only s[0] * c[5] = 1.
  return k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] +
         k.s[5] * k.c[0];
}

}  // namespace

FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* pM) { return DeterminantFromMinors(ComputeMinors(*pM)); }

D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  // The input is copied because pOut may alias pM, and the adjugate below reads input entries
  // after earlier output entries would have been written.
  const D3DXMATRIX a = *pM;
  const MinorSet k = ComputeMinors(a);
  const FLOAT det = DeterminantFromMinors(k);
  // The determinant is reported even for a singular matrix, and the report comes before the null
  // return; in that case pOut is left unchanged.
  if (pDeterminant) *pDeterminant = det;
  // Only an exact zero is rejected; a nearly singular matrix produces very large entries instead.
  if (det == 0.0f) return nullptr;
  // One reciprocal is multiplied into all sixteen entries, so each entry is r * inv rather than r
  // / det, and the last bit can differ.
  const FLOAT inv = 1.0f / det;
  const FLOAT* s = k.s;
  const FLOAT* c = k.c;
  // Adjugate (transposed cofactors) written out from the minors above.
  FLOAT r[4][4];
  // Worked case, uniform scale 2 (diagonal 2, 2, 2, 1): s[0] = 4 and c[5] = 2, so det = 8; r[0][0]
  // = m11 * c[5] = 4, which times 1/8 gives the expected 0.5.
  r[0][0] = (a.m[1][1] * c[5] - a.m[1][2] * c[4] + a.m[1][3] * c[3]);
  r[0][1] = (-a.m[0][1] * c[5] + a.m[0][2] * c[4] - a.m[0][3] * c[3]);
  r[0][2] = (a.m[3][1] * s[5] - a.m[3][2] * s[4] + a.m[3][3] * s[3]);
  r[0][3] = (-a.m[2][1] * s[5] + a.m[2][2] * s[4] - a.m[2][3] * s[3]);
  r[1][0] = (-a.m[1][0] * c[5] + a.m[1][2] * c[2] - a.m[1][3] * c[1]);
  r[1][1] = (a.m[0][0] * c[5] - a.m[0][2] * c[2] + a.m[0][3] * c[1]);
  r[1][2] = (-a.m[3][0] * s[5] + a.m[3][2] * s[2] - a.m[3][3] * s[1]);
  r[1][3] = (a.m[2][0] * s[5] - a.m[2][2] * s[2] + a.m[2][3] * s[1]);
  r[2][0] = (a.m[1][0] * c[4] - a.m[1][1] * c[2] + a.m[1][3] * c[0]);
  r[2][1] = (-a.m[0][0] * c[4] + a.m[0][1] * c[2] - a.m[0][3] * c[0]);
  r[2][2] = (a.m[3][0] * s[4] - a.m[3][1] * s[2] + a.m[3][3] * s[0]);
  r[2][3] = (-a.m[2][0] * s[4] + a.m[2][1] * s[2] - a.m[2][3] * s[0]);
  r[3][0] = (-a.m[1][0] * c[3] + a.m[1][1] * c[1] - a.m[1][2] * c[0]);
  r[3][1] = (a.m[0][0] * c[3] - a.m[0][1] * c[1] + a.m[0][2] * c[0]);
  r[3][2] = (-a.m[3][0] * s[3] + a.m[3][1] * s[1] - a.m[3][2] * s[0]);
  r[3][3] = (a.m[2][0] * s[3] - a.m[2][1] * s[1] + a.m[2][2] * s[0]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pOut->m[i][j] = r[i][j] * inv;
  return pOut;
}

// Rows 1 and 2 become (0, c, s) and (0, -s, c), so with Angle = pi/2 the y axis maps to +z and the
// z axis to -y.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT Angle) {
  const FLOAT c = std::cos(Angle), s = std::sin(Angle);
  D3DXMatrixIdentity(pOut);
  pOut->_22 = c;
  pOut->_23 = s;
  pOut->_32 = -s;
  pOut->_33 = c;
  return pOut;
}

// Rows 0 and 2 become (c, 0, -s) and (s, 0, c), so with Angle = pi/2 the x axis maps to -z and the
// z axis to +x.
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle) {
  const FLOAT c = std::cos(Angle), s = std::sin(Angle);
  D3DXMatrixIdentity(pOut);
  pOut->_11 = c;
  pOut->_13 = -s;
  pOut->_31 = s;
  pOut->_33 = c;
  return pOut;
}

// Rows 0 and 1 become (c, s, 0) and (-s, c, 0), so with Angle = pi/2 the x axis maps to +y.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT Angle) {
  const FLOAT c = std::cos(Angle), s = std::sin(Angle);
  D3DXMatrixIdentity(pOut);
  pOut->_11 = c;
  pOut->_12 = s;
  pOut->_21 = -s;
  pOut->_22 = c;
  return pOut;
}

// The offset sits in the fourth row, so it moves only vectors whose w is 1;
// D3DXVec3TransformNormal ignores that row.
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
  D3DXMatrixIdentity(pOut);
  pOut->_41 = x;
  pOut->_42 = y;
  pOut->_43 = z;
  return pOut;
}

// A zero factor makes the matrix singular, and D3DXMatrixInverse then returns null.
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
  D3DXMatrixIdentity(pOut);
  pOut->_11 = sx;
  pOut->_22 = sy;
  pOut->_33 = sz;
  return pOut;
}

namespace {

// The view matrix shared by both handednesses, from the camera's three unit axes.
D3DXMATRIX* ViewFromAxes(D3DXMATRIX* pOut, const D3DXVECTOR3& xaxis, const D3DXVECTOR3& yaxis,
                         const D3DXVECTOR3& zaxis, const D3DXVECTOR3& eye) {
  // The axes go into columns, so the upper 3 x 3 block is the transpose of the camera's rotation,
  // which is its inverse when the axes are orthonormal.
  pOut->_11 = xaxis.x;
  pOut->_12 = yaxis.x;
  pOut->_13 = zaxis.x;
  pOut->_14 = 0.0f;
  pOut->_21 = xaxis.y;
  pOut->_22 = yaxis.y;
  pOut->_23 = zaxis.y;
  pOut->_24 = 0.0f;
  pOut->_31 = xaxis.z;
  pOut->_32 = yaxis.z;
  pOut->_33 = zaxis.z;
  pOut->_34 = 0.0f;
  // The fourth row moves the eye to the origin. With identity axes and eye (0, 0, -5), _43 is 5,
  // so the world origin lands 5 units along view z.
  pOut->_41 = -D3DXVec3Dot(&xaxis, &eye);
  pOut->_42 = -D3DXVec3Dot(&yaxis, &eye);
  pOut->_43 = -D3DXVec3Dot(&zaxis, &eye);
  pOut->_44 = 1.0f;
  return pOut;
}

// The z axis is the normalised forward vector, x is up cross z, and y is z cross x, which is
// already unit length when z and x are. If up is parallel to forward, the cross product is zero,
// D3DXVec3Normalize keeps it zero, and the x and y columns come out zero.
D3DXMATRIX* LookAt(D3DXMATRIX* pOut, const D3DXVECTOR3& eye, const D3DXVECTOR3& up, D3DXVECTOR3 forward) {
  D3DXVECTOR3 zaxis, xaxis, yaxis;
  D3DXVec3Normalize(&zaxis, &forward);
  D3DXVec3Cross(&xaxis, &up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  return ViewFromAxes(pOut, xaxis, yaxis, zaxis, eye);
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp) {
  const D3DXVECTOR3 eye = *pEye;
  // The left-handed view looks from the eye towards the target along +z.
  return LookAt(pOut, eye, *pUp, *pAt - eye);
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp) {
  const D3DXVECTOR3 eye = *pEye;
  // The right-handed view uses eye - at, so the camera looks down its own -z. For example, eye (0,
  // 0, 5) and target at the origin give the z axis (0, 0, 1).
  return LookAt(pOut, eye, *pUp, eye - *pAt);
}

namespace {

D3DXMATRIX* Perspective(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf, bool rightHanded) {
  // yScale is cot(fovy / 2): fovy = pi/2 gives tan(pi/4) = 1 and yScale 1, and with aspect 2
  // xScale becomes 0.5.
  const FLOAT yScale = 1.0f / std::tan(fovy / 2.0f);
  const FLOAT xScale = yScale / aspect;
  // Every entry starts at zero, so _44 stays 0 and w comes only from the _34 term, giving w = +z
  // (left-handed) or -z (right-handed).
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = 0.0f;
  pOut->_11 = xScale;
  pOut->_22 = yScale;
  if (rightHanded) {
    pOut->_33 = zf / (zn - zf);
    pOut->_34 = -1.0f;
    pOut->_43 = zn * zf / (zn - zf);
  } else {
    // Depth maps from zn..zf to 0..1. With zn = 1 and zf = 101, _33 = 1.01 and _43 = -1.01: z = 1
    // gives 0 / 1 = 0, and z = 101 gives 101 / 101 = 1.
    pOut->_33 = zf / (zf - zn);
    pOut->_34 = 1.0f;
    pOut->_43 = -zn * zf / (zf - zn);
  }
  return pOut;
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn, FLOAT zf) {
  return Perspective(pOut, fovy, Aspect, zn, zf, false);
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn, FLOAT zf) {
  return Perspective(pOut, fovy, Aspect, zn, zf, true);
}

// x in [-w/2, w/2] maps to [-1, 1], and z maps to (z - zn) / (zf - zn). With zn = 1 and zf = 11, z
// = 1 gives 0 and z = 11 gives 1; w stays 1.
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  D3DXMatrixIdentity(pOut);
  pOut->_11 = 2.0f / w;
  pOut->_22 = 2.0f / h;
  pOut->_33 = 1.0f / (zf - zn);
  pOut->_43 = zn / (zn - zf);
  return pOut;
}
