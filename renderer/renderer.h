// renderer.h - the renderer's process-wide state, its start-up, resize and release routines.
//
// InitRenderer creates the Direct3D object and the device for the main window and builds the
// scene and both shaders (scene.h); ResizeRenderer releases them, resets the device to the new
// client size and builds them again; the Release routines undo each build with the
// release-and-null rule (release what is not null, then set it to null), so any of them may run
// on a partly built or already released state.
#pragma once

#include <windows.h>
#include <d3d9.h>

extern HWND g_hWnd;                        // the main window
extern RECT g_rcClient;                    // its client area, measured at start-up and each resize
extern float g_fAspect;                    // client width / height, unguarded (0 / 0 gives NaN)
extern IDirect3D9* g_lpD3D;                // the Direct3D object
extern IDirect3DDevice9* g_lpD3DDevice;    // the device; null until InitRenderer creates it
extern D3DPRESENT_PARAMETERS g_d3dpp;      // start-up parameters, back-buffer size replaced on resize

// Brings up the renderer for hWnd: Direct3D object, client size, windowed HAL device with software
// vertex processing and a 16-bit depth buffer, the base render states, then LoadScene,
// LoadVertexShader and LoadPixelShader. Returns false at the first failure, releasing nothing.
bool InitRenderer(HWND hWnd);

// Follows a new client size: releases the scene and both shaders, measures the client area,
// resets the device with the back buffer resized and, when the reset succeeds, sets the base
// render states again and rebuilds (a failed LoadScene is ignored; the pixel shader is built only
// after the vertex shader). A failed reset leaves the scene released until the next call.
void ResizeRenderer();

// Release-and-null of the overlay lines, the material textures and their array, the normal map,
// the cube map and the mesh, in that order. Leaves g_dwNumMaterials and g_nNumVertices alone.
void ReleaseScene();
void ReleasePixelShader();
void ReleaseVertexShader();

// Releases everything: the scene, both shaders, the Direct3D object and the device.
void ReleaseRenderer();
