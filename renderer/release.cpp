// release.cpp - the release routines: scene, shaders and the whole renderer.
//
// In: whatever the build routines left in the renderer variables, complete, partial or none. Out:
// every non-null object released (arrays freed) and its variable set to null. Running a routine
// twice does nothing the second time.
#include "renderer/release_and_null.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

void ReleaseScene() {
  DeleteArrayAndNull(g_pNormalLines);
  DeleteArrayAndNull(g_pTangentLines);
  DeleteArrayAndNull(g_pBinormalLines);
  if (g_lpMeshTextures != NULL) {
    for (DWORD i = 0; i < g_dwNumMaterials; ++i) ReleaseAndNull(g_lpMeshTextures[i]);
    DeleteArrayAndNull(g_lpMeshTextures);
  }
  ReleaseAndNull(g_lpNormalMap);
  ReleaseAndNull(g_lpEnvCubeMap);
  ReleaseAndNull(g_lpMesh);
}

void ReleasePixelShader() { ReleaseAndNull(g_lpPixelShader); }

void ReleaseVertexShader() { ReleaseAndNull(g_lpVertexShader); }

void ReleaseRenderer() {
  ReleaseScene();
  ReleasePixelShader();
  ReleaseVertexShader();
  ReleaseAndNull(g_lpD3D);
  ReleaseAndNull(g_lpD3DDevice);
}
