// startup.cpp - InitRenderer: the Direct3D object, the device for the main window, the base render
// states and the first build of the scene and shaders.
//
// In: the main window. Out: g_hWnd, g_lpD3D, g_rcClient, g_fAspect, g_d3dpp and g_lpD3DDevice,
// and through the loaders the scene and both shaders; true when all of them were built.
#include <cassert>
#include <cstring>

#include "renderer/renderer.h"
#include "renderer/render_states.h"
#include "scene/scene.h"

HWND g_hWnd = NULL;
RECT g_rcClient = {0, 0, 0, 0};
float g_fAspect = 0.0f;
IDirect3D9* g_lpD3D = NULL;
IDirect3DDevice9* g_lpD3DDevice = NULL;
D3DPRESENT_PARAMETERS g_d3dpp;

void SetBaseRenderStates() {
  g_lpD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  g_lpD3DDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  g_lpD3DDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

void MeasureClientArea() {
  GetClientRect(g_hWnd, &g_rcClient);
  g_fAspect = float(g_rcClient.right - g_rcClient.left) / float(g_rcClient.bottom - g_rcClient.top);
}

bool BuildSceneAndShaders() {
  if (!LoadScene()) return false;
  if (!LoadVertexShader()) return false;
  if (!LoadPixelShader()) return false;
  return true;
}

bool InitRenderer(HWND hWnd) {
  assert(hWnd);
  g_hWnd = hWnd;

  g_lpD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (g_lpD3D == NULL) return false;

  MeasureClientArea();

  D3DDISPLAYMODE d3ddm;
  if (g_lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d3ddm) != D3D_OK) return false;

  // Windowed: a zero back-buffer size takes the client area, D3DFMT_UNKNOWN the display format.
  std::memset(&g_d3dpp, 0, sizeof(g_d3dpp));
  g_d3dpp.Windowed = TRUE;
  g_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  g_d3dpp.BackBufferFormat = D3DFMT_UNKNOWN;
  g_d3dpp.EnableAutoDepthStencil = TRUE;
  g_d3dpp.AutoDepthStencilFormat = D3DFMT_D16;

  if (FAILED(g_lpD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &g_d3dpp, &g_lpD3DDevice)))
    return false;

  SetBaseRenderStates();
  return BuildSceneAndShaders();
}
