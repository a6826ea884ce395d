// matrices.cpp - SetupMatrices: the turning world, the fixed camera, the projection and the
// vertex-shader constants.
//
// In: timeGetTime and g_fAspect. Out: D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION as D3DX builds
// them (for the fixed-function overlay), and their transposes in c0-c3 (World) and c4-c7
// (View x Projection), with c8 = (0, 0, -6, 0), for the vertex shader.
#include <d3dx9.h>

#include "renderer/frame.h"
#include "renderer/renderer.h"

void SetupMatrices() {
  // The angle comes from the system's clock, converted to float before the division, so it
  // advances in coarser steps once the uptime is large; it is not reduced to a range.
  DWORD dwTime = timeGetTime();
  float fAngle = float(dwTime) / kMillisecondsPerRadian;

  D3DXMATRIX matWorld, matView, matProj, matViewProj;
  D3DXMatrixRotationY(&matWorld, fAngle);
  D3DXVECTOR3 vEye(kEyeX, kEyeY, kEyeZ), vAt(0.0f, 0.0f, 0.0f), vUp(0.0f, 1.0f, 0.0f);
  D3DXMatrixLookAtLH(&matView, &vEye, &vAt, &vUp);
  D3DXMatrixPerspectiveFovLH(&matProj, kFieldOfViewY, g_fAspect, kNearPlane, kFarPlane);

  g_lpD3DDevice->SetTransform(D3DTS_WORLD, &matWorld);
  g_lpD3DDevice->SetTransform(D3DTS_VIEW, &matView);
  g_lpD3DDevice->SetTransform(D3DTS_PROJECTION, &matProj);

  D3DXMatrixMultiply(&matViewProj, &matView, &matProj);
  D3DXVECTOR4 vShaderEye(kShaderEyeVector[0], kShaderEyeVector[1], kShaderEyeVector[2], kShaderEyeVector[3]);

  // Transposed, each register holds one column, so the shader's dp4 with c0-c3 (c4-c7) applies
  // the matrix to a row vector.
  D3DXMatrixTranspose(&matWorld, &matWorld);
  g_lpD3DDevice->SetVertexShaderConstantF(0, (const float*)&matWorld, 4);
  D3DXMatrixTranspose(&matViewProj, &matViewProj);
  g_lpD3DDevice->SetVertexShaderConstantF(4, (const float*)&matViewProj, 4);
  g_lpD3DDevice->SetVertexShaderConstantF(8, (const float*)&vShaderEye, 1);
}
