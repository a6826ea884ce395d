// resize.cpp - ResizeRenderer: release, reset to the new client size, rebuild.
//
// In: the main window's new client area. Out: the device reset to a back buffer of that size and
// the scene and shaders built anew. The scene goes first because the clone's buffers live in
// D3DPOOL_DEFAULT, and Reset fails while any such resource lives.
#include <cassert>

#include "renderer/render_states.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

void ResizeRenderer() {
  ReleaseScene();
  ReleasePixelShader();
  ReleaseVertexShader();

  assert(g_hWnd);
  MeasureClientArea();
  g_d3dpp.BackBufferWidth = UINT(g_rcClient.right - g_rcClient.left);
  g_d3dpp.BackBufferHeight = UINT(g_rcClient.bottom - g_rcClient.top);
  if (g_lpD3DDevice->Reset(&g_d3dpp) != D3D_OK) return;

  SetBaseRenderStates();
  LoadScene();  // a failure leaves what it built; the shaders are built all the same
  if (LoadVertexShader()) LoadPixelShader();
}
