// vector.cpp - the D3DX three- and four-component vector helpers: dot and cross products,
// length, normalisation and transformation by a matrix in the row-vector convention.
#include <d3dx9math.h>

#include <cmath>

// These helpers build on each other. Length uses Dot, Normalize uses Length, Vec3Transform widens
// to w = 1 and calls Vec4Transform, and TransformCoord divides that result by w. TransformNormal
// uses only the upper 3 x 3 block, so translation does not affect directions. Each function that
// writes reads all of its input first, so pOut may be the same vector as pV.
FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  // Components follow the usual cross product: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
  const D3DXVECTOR3 cross(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
                          pV1->x * pV2->y - pV1->y * pV2->x);
  *pOut = cross;
  return pOut;
}

FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(D3DXVec3Dot(pV, pV)); }

D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  const FLOAT length = D3DXVec3Length(pV);
  // A zero vector has no direction; it stays zero rather than becoming NaN.
  if (length == 0.0f) {
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  } else {
    *pOut = D3DXVECTOR3(pV->x / length, pV->y / length, pV->z / length);
  }
  return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR4 v = *pV;
  FLOAT r[4];
  // With row vectors, component c is v dotted with column c of the matrix.
  for (int c = 0; c < 4; ++c) r[c] = v.x * pM->m[0][c] + v.y * pM->m[1][c] + v.z * pM->m[2][c] + v.w * pM->m[3][c];
  *pOut = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
  return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR4 v(pV->x, pV->y, pV->z, 1.0f);
  return D3DXVec4Transform(pOut, &v, pM);
}

D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, pV, pM);
  *pOut = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
  return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR3 v = *pV;
  FLOAT r[3];
  for (int c = 0; c < 3; ++c) r[c] = v.x * pM->m[0][c] + v.y * pM->m[1][c] + v.z * pM->m[2][c];
  *pOut = D3DXVECTOR3(r[0], r[1], r[2]);
  return pOut;
}
