// d3dx_mesh.h - creating the ID3DXMesh object.
//
// In: face and vertex counts, mesh options, a vertex format and a device. Out: a mesh whose vertex
// and index buffers come from the device's CreateVertexBuffer / CreateIndexBuffer (pool and usage
// chosen by the options), zero-filled, with every face in subset 0. The loader fills it through
// the mesh's own Lock methods and SetAttributeTable.
#pragma once

#include <d3dx9mesh.h>

namespace d3dx_mesh {

// The most vertices a mesh with 16-bit indices can address (indices 0 to 65535).
inline constexpr DWORD kMax16BitVertices = 65536;

// D3DERR_INVALIDCALL for a null device or output, zero counts, an invalid format or more vertices
// than 16-bit indices reach; E_OUTOFMEMORY; or the device's error for a refused buffer.
HRESULT CreateMeshObject(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                         ID3DXMesh** ppMesh);

}  // namespace d3dx_mesh
