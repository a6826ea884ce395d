// render_pass.cpp - RenderFrame: clear, transforms, the globe in the current display mode, the
// tangent-frame overlay, present.
//
// In: the device, the scene, the shaders and the display variables, read once per frame. Out:
// one presented frame. The whole state a frame needs is set again every frame. After a failed
// rebuild the scene may lack objects: a missing mesh or line list is not drawn, a missing
// texture or shader is bound as null, so no call goes through a null pointer.
#include "app/app.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

namespace {

constexpr D3DCOLOR kClearColor = 0xFF0000FF;  // opaque blue
constexpr UINT kEnvMapStage = 3;               // the cube map's stage, read by texm3x3vspec t3

void DrawSubsets(bool bTexturePerSubset) {
  if (g_lpMesh == NULL) return;
  for (DWORD i = 0; i < g_dwNumMaterials; ++i) {
    if (bTexturePerSubset) g_lpD3DDevice->SetTexture(0, g_lpMeshTextures != NULL ? g_lpMeshTextures[i] : NULL);
    g_lpMesh->DrawSubset(i);
  }
}

// Stage 0 shows its texture; stages 1-3 pass the colour on unchanged.
void SetTextureOnlyStages() {
  g_lpD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  g_lpD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  for (DWORD dwStage = 1; dwStage <= 3; ++dwStage) {
    g_lpD3DDevice->SetTextureStageState(dwStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_lpD3DDevice->SetTextureStageState(dwStage, D3DTSS_COLORARG1, D3DTA_CURRENT);
  }
}

void ClearStages123() {
  g_lpD3DDevice->SetTexture(1, NULL);
  g_lpD3DDevice->SetTexture(2, NULL);
  g_lpD3DDevice->SetTexture(3, NULL);
}

void DrawNormalMapMode() {
  g_lpD3DDevice->SetPixelShader(NULL);
  g_lpD3DDevice->SetVertexShader(g_lpVertexShader);
  g_lpD3DDevice->SetTexture(0, g_lpNormalMap);
  ClearStages123();
  SetTextureOnlyStages();
  DrawSubsets(false);
}

void DrawDiffuseMode() {
  g_lpD3DDevice->SetPixelShader(NULL);
  g_lpD3DDevice->SetVertexShader(g_lpVertexShader);
  ClearStages123();
  SetTextureOnlyStages();
  DrawSubsets(true);
}

void DrawDot3EnvMode() {
  g_lpD3DDevice->SetPixelShader(g_lpPixelShader);
  g_lpD3DDevice->SetVertexShader(g_lpVertexShader);
  g_lpD3DDevice->SetTexture(0, g_lpNormalMap);
  g_lpD3DDevice->SetTexture(1, NULL);
  g_lpD3DDevice->SetTexture(2, NULL);
  g_lpD3DDevice->SetTexture(kEnvMapStage, g_lpEnvCubeMap);
  DrawSubsets(false);
}

// Mode 2, then the diffuse textures modulated by the vertex shader's colour, blended as
// source x destination + destination x source = 2 x first pass x second pass. The second pass
// lands on the same pixels: same positions, depths equal, depth test less-or-equal.
void DrawDot3EnvDiffuseMode() {
  DrawDot3EnvMode();
  g_lpD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  g_lpD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  g_lpD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  g_lpD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  g_lpD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  g_lpD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  g_lpD3DDevice->SetPixelShader(NULL);
  ClearStages123();
  DrawSubsets(true);
  g_lpD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void DrawLineList(const SLineVertex* pLines) {
  if (pLines != NULL) g_lpD3DDevice->DrawPrimitiveUP(D3DPT_LINELIST, UINT(g_nNumVertices), pLines, sizeof(SLineVertex));
}

// Normals, tangents and binormals through the fixed-function pipeline, with the transforms of
// SetupMatrices, so they turn with the globe; depth-tested, unblended.
void DrawTangentSpaceOverlay() {
  g_lpD3DDevice->SetVertexShader(NULL);
  g_lpD3DDevice->SetPixelShader(NULL);
  g_lpD3DDevice->SetFVF(kLineVertexFvf);
  g_lpD3DDevice->SetTexture(0, NULL);
  ClearStages123();
  DrawLineList(g_pNormalLines);
  DrawLineList(g_pTangentLines);
  DrawLineList(g_pBinormalLines);
}

}  // namespace

void RenderFrame() {
  g_lpD3DDevice->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
  g_lpD3DDevice->BeginScene();
  SetupMatrices();

  g_lpD3DDevice->SetRenderState(D3DRS_FILLMODE, g_bWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  g_lpD3DDevice->SetFVF(kMeshVertexFvf);
  g_lpD3DDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  g_lpD3DDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  g_lpD3DDevice->SetSamplerState(kEnvMapStage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  g_lpD3DDevice->SetSamplerState(kEnvMapStage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

  switch (g_nShowPhase) {
    case 0: DrawNormalMapMode(); break;
    case 1: DrawDiffuseMode(); break;
    case 2: DrawDot3EnvMode(); break;
    case 3: DrawDot3EnvDiffuseMode(); break;
    default: break;
  }

  if (g_bShowTangentSpace) DrawTangentSpaceOverlay();

  g_lpD3DDevice->EndScene();
  g_lpD3DDevice->Present(NULL, NULL, NULL, NULL);
}
