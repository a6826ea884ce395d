// render_states.h - the steps that start-up and resize share.
//
// In: the device and the main window. Out: the base render states (no culling, no fixed-function
// lighting, depth test on), the measured client area and aspect ratio, and the build sequence.
#pragma once

// D3DRS_CULLMODE = D3DCULL_NONE, D3DRS_LIGHTING = FALSE, D3DRS_ZENABLE = D3DZB_TRUE, in that order.
void SetBaseRenderStates();

// g_rcClient from GetClientRect(g_hWnd), g_fAspect = width / height as floats, unguarded.
void MeasureClientArea();

// LoadScene, LoadVertexShader, LoadPixelShader, stopping at the first false.
bool BuildSceneAndShaders();
