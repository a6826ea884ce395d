// d3dx9core.h - the D3DX buffer object, which carries assembled shaders, their messages, mesh
// materials and adjacency between D3DX and the program.
#pragma once

#include "win32_types.h"

// A reference-counted block of bytes. GetBufferPointer stays valid, and the bytes stay where they
// are, until the last Release.
DECLARE_INTERFACE_(ID3DXBuffer, IUnknown) {
  STDMETHOD_(LPVOID, GetBufferPointer)(THIS) PURE;
  STDMETHOD_(DWORD, GetBufferSize)(THIS) PURE;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// Creates a zero-filled buffer of NumBytes bytes with a reference count of 1. Fails with
// E_OUTOFMEMORY when the memory cannot be had and E_POINTER when ppBuffer is null.
HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);
