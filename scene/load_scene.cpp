// load_scene.cpp - LoadScene: the mesh, its tangent frames written into the vertices, the overlay
// lines, then the texture set.
//
// In: "Media/earth.x". Out: g_lpMesh (the clone in the 68-byte SMeshVertex format),
// g_dwNumMaterials, g_nNumVertices, the overlay lists and the textures. Only bytes 32-67 of each
// vertex are written (tangent, binormal, builder normal); position, the loaded normal and uv stay
// as the clone made them.
#include <vector>

#include "renderer/release_and_null.h"
#include "renderer/renderer.h"
#include "scene/scene.h"
#include "tangent/tangent_space.h"

ID3DXMesh* g_lpMesh = NULL;
DWORD g_dwNumMaterials = 0;
int g_nNumVertices = 0;

namespace {

// The buffers of the clone and their locks, held only during one LoadScene. Whatever is still
// locked or held when an early return leaves is unlocked and released here.
struct SBufferAccess {
  IDirect3DVertexBuffer9* lpVB = NULL;
  IDirect3DIndexBuffer9* lpIB = NULL;
  bool bVBLocked = false;
  bool bIBLocked = false;

  ~SBufferAccess() {
    if (bIBLocked) lpIB->Unlock();
    if (bVBLocked) lpVB->Unlock();
    ReleaseAndNull(lpIB);
    ReleaseAndNull(lpVB);
  }
};

// Runs the builder over the locked vertices and indices and writes the frames back; then builds
// the overlay lines from the vertices as written.
void PrepareVertices(BYTE* pVertexBytes, UINT uNumVertices, const BYTE* pIndexBytes, UINT uNumIndices,
                     D3DFORMAT indexFormat) {
  SMeshVertex* pVertices = reinterpret_cast<SMeshVertex*>(pVertexBytes);
  std::vector<SVertexFix> vVertices;
  vVertices.reserve(uNumVertices);
  for (UINT i = 0; i < uNumVertices; ++i) {
    SVertexFix vertex;
    vertex.position = pVertices[i].position;
    vertex.texCoord = SVector2f(pVertices[i].u, pVertices[i].v);
    vVertices.push_back(vertex);
  }

  std::vector<int> vIndices;
  vIndices.reserve(uNumIndices);
  for (UINT i = 0; i < uNumIndices; ++i) {
    if (indexFormat == D3DFMT_INDEX16)
      vIndices.push_back(int(reinterpret_cast<const WORD*>(pIndexBytes)[i]));  // zero-extended: 65535 stays 65535
    else
      vIndices.push_back(int(reinterpret_cast<const DWORD*>(pIndexBytes)[i]));
  }

  ComputeTangentSpace(vVertices, vIndices);

  for (UINT i = 0; i < uNumVertices; ++i) {
    pVertices[i].tangent = vVertices[i].tangent;
    pVertices[i].binormal = vVertices[i].binormal;
    pVertices[i].frameNormal = vVertices[i].normal;
  }
  BuildOverlayLines(pVertices, int(uNumVertices));
}

}  // namespace

bool LoadScene() {
  ID3DXBuffer* lpMaterials = NULL;
  if (D3DXLoadMeshFromXA(kMeshFile, D3DXMESH_SYSTEMMEM, g_lpD3DDevice, NULL, &lpMaterials, NULL, &g_dwNumMaterials,
                         &g_lpMesh) != D3D_OK)
    return false;

  // Option 0: 16-bit indices, vertex and index buffers in D3DPOOL_DEFAULT.
  ID3DXMesh* lpClone = NULL;
  if (g_lpMesh->CloneMeshFVF(0, kMeshVertexFvf, g_lpD3DDevice, &lpClone) != D3D_OK) {
    ReleaseAndNull(lpMaterials);
    return false;
  }
  g_lpMesh->Release();
  g_lpMesh = lpClone;

  {
    SBufferAccess access;
    lpClone->GetVertexBuffer(&access.lpVB);
    lpClone->GetIndexBuffer(&access.lpIB);
    if (access.lpVB == NULL || access.lpIB == NULL) {
      // Without both buffers there are no frames and no overlay lines to draw.
      g_nNumVertices = 0;
    } else {
      D3DVERTEXBUFFER_DESC vbDesc;
      D3DINDEXBUFFER_DESC ibDesc;
      access.lpVB->GetDesc(&vbDesc);
      access.lpIB->GetDesc(&ibDesc);
      UINT uNumVertices = vbDesc.Size / sizeof(SMeshVertex);
      g_nNumVertices = int(uNumVertices);
      UINT uNumIndices = 0;
      if (ibDesc.Format == D3DFMT_INDEX16) uNumIndices = ibDesc.Size / 2;
      else if (ibDesc.Format == D3DFMT_INDEX32) uNumIndices = ibDesc.Size / 4;

      void* pVertexData = NULL;
      void* pIndexData = NULL;
      if (access.lpVB->Lock(0, 0, &pVertexData, 0) != D3D_OK) {
        ReleaseAndNull(lpMaterials);
        return false;
      }
      access.bVBLocked = true;
      if (access.lpIB->Lock(0, 0, &pIndexData, 0) != D3D_OK) {
        ReleaseAndNull(lpMaterials);
        return false;
      }
      access.bIBLocked = true;

      PrepareVertices(static_cast<BYTE*>(pVertexData), uNumVertices, static_cast<const BYTE*>(pIndexData),
                      uNumIndices, ibDesc.Format);

      access.bVBLocked = false;
      if (access.lpVB->Unlock() != D3D_OK) {
        ReleaseAndNull(lpMaterials);
        return false;
      }
      access.bIBLocked = false;
      if (access.lpIB->Unlock() != D3D_OK) {
        ReleaseAndNull(lpMaterials);
        return false;
      }
    }
  }  // the buffer references are released here: index buffer first, then vertex buffer

  return LoadTextureSet(lpMaterials);
}
