// d3dx9mesh.h - D3DX meshes: the ID3DXMesh object and loading meshes from X files.
//
// A mesh is a vertex buffer and an index buffer created on a Direct3D 9 device, plus a per-face
// attribute buffer in system memory that assigns every triangle to a subset (for a loaded mesh:
// its material). The loader reads X files in text, binary and compressed form; meshes in several
// frames of one file are placed by their frame transforms and merged into one mesh whose subsets
// are the materials of all of them. Faces are sorted by subset, so every subset is one run of
// faces in the attribute table.
//
// Results: S_OK on success; D3DERR_INVALIDCALL for bad arguments (null outputs, a null device, an
// out-of-range subset, a 16-bit mesh asked to hold more vertices than 16-bit indices reach);
// D3DXERR_INVALIDDATA for a missing, unreadable, corrupt or absurd file; E_OUTOFMEMORY; or the
// device's own error when it refuses a buffer. A failed call writes null to its output pointers
// and leaks nothing.
#pragma once

#include <d3d9.h>

#include "d3dx9core.h"
#include "win32_types.h"

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, _FACD3D, 2905)
#endif
#define D3DXERR_CANNOTMODIFYINDEXBUFFER MAKE_HRESULT(1, _FACD3D, 2900)
#define D3DXERR_INVALIDMESH MAKE_HRESULT(1, _FACD3D, 2901)
#define D3DXERR_CANNOTATTRSORT MAKE_HRESULT(1, _FACD3D, 2902)
#define D3DXERR_LOADEDMESHASNODATA MAKE_HRESULT(1, _FACD3D, 2906)

// Mesh creation options: where the buffers live, how they are used, index width.
enum _D3DXMESH {
  D3DXMESH_32BIT = 0x001,  // 32-bit indices; without it indices are 16-bit
  D3DXMESH_DONOTCLIP = 0x002,
  D3DXMESH_POINTS = 0x004,
  D3DXMESH_RTPATCHES = 0x008,
  D3DXMESH_NPATCHES = 0x4000,
  D3DXMESH_VB_SYSTEMMEM = 0x010,
  D3DXMESH_VB_MANAGED = 0x020,
  D3DXMESH_VB_WRITEONLY = 0x040,
  D3DXMESH_VB_DYNAMIC = 0x080,
  D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000,
  D3DXMESH_IB_SYSTEMMEM = 0x100,
  D3DXMESH_IB_MANAGED = 0x200,
  D3DXMESH_IB_WRITEONLY = 0x400,
  D3DXMESH_IB_DYNAMIC = 0x800,
  D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000,
  D3DXMESH_VB_SHARE = 0x1000,
  D3DXMESH_USEHWONLY = 0x2000,
  D3DXMESH_SYSTEMMEM = 0x110,
  D3DXMESH_MANAGED = 0x220,
  D3DXMESH_WRITEONLY = 0x440,
  D3DXMESH_DYNAMIC = 0x880,
  D3DXMESH_SOFTWAREPROCESSING = 0x18000,
};

// The largest number of vertex elements in a declaration, D3DDECL_END included.
#ifndef MAX_FVF_DECL_SIZE
#define MAX_FVF_DECL_SIZE (MAXD3DDECLLENGTH + 1)
#endif

// One material of a loaded mesh. pTextureFilename points into the same buffer as the record
// (it lives as long as the buffer) and is null when the material names no texture.
struct D3DXMATERIAL {
  D3DMATERIAL9 MatD3D;
  LPSTR pTextureFilename;
};
typedef D3DXMATERIAL* LPD3DXMATERIAL;

enum D3DXEFFECTDEFAULTTYPE {
  D3DXEDT_STRING = 0x1,
  D3DXEDT_FLOATS = 0x2,
  D3DXEDT_DWORD = 0x3,
  D3DXEDT_FORCEDWORD = 0x7fffffff
};

struct D3DXEFFECTDEFAULT {
  LPSTR pParamName;
  D3DXEFFECTDEFAULTTYPE Type;
  DWORD NumBytes;
  LPVOID pValue;
};
typedef D3DXEFFECTDEFAULT* LPD3DXEFFECTDEFAULT;

// The effect of one material. Loaded meshes name no effect files: pEffectFilename is null and
// NumDefaults 0 for every material.
struct D3DXEFFECTINSTANCE {
  LPSTR pEffectFilename;
  DWORD NumDefaults;
  LPD3DXEFFECTDEFAULT pDefaults;
};
typedef D3DXEFFECTINSTANCE* LPD3DXEFFECTINSTANCE;

// One subset: faces FaceStart .. FaceStart + FaceCount - 1 carry attribute AttribId and use
// vertices VertexStart .. VertexStart + VertexCount - 1.
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};
typedef D3DXATTRIBUTERANGE* LPD3DXATTRIBUTERANGE;

interface ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

DECLARE_INTERFACE_(ID3DXBaseMesh, IUnknown) {
  // Draws the faces of subset AttribId with the device's current shaders, textures and states.
  // It sets the mesh's vertex format (SetFVF), stream 0 and index buffer on the device first, and
  // leaves them set. A subset with no faces draws nothing and succeeds.
  STDMETHOD(DrawSubset)(THIS_ DWORD AttribId) PURE;
  STDMETHOD_(DWORD, GetNumFaces)(THIS) PURE;
  STDMETHOD_(DWORD, GetNumVertices)(THIS) PURE;
  STDMETHOD_(DWORD, GetFVF)(THIS) PURE;
  // Fills Declaration (MAX_FVF_DECL_SIZE elements) with the vertex format, D3DDECL_END last.
  STDMETHOD(GetDeclaration)(THIS_ D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) PURE;
  STDMETHOD_(DWORD, GetNumBytesPerVertex)(THIS) PURE;
  STDMETHOD_(DWORD, GetOptions)(THIS) PURE;
  // A new reference to the mesh's device.
  STDMETHOD(GetDevice)(THIS_ LPDIRECT3DDEVICE9* ppDevice) PURE;
  // A copy of the mesh in vertex format FVF, with buffers placed by Options (0: 16-bit indices,
  // both buffers in D3DPOOL_DEFAULT). Elements present in both formats are copied (position,
  // normal, colours, texture sets with their sizes: a wider set is padded with zeros, a narrower
  // one cut); elements new to FVF are zero. Faces, attributes and the attribute table are kept.
  STDMETHOD(CloneMeshFVF)(THIS_ DWORD Options, DWORD FVF, LPDIRECT3DDEVICE9 pD3DDevice,
                          LPD3DXMESH * ppCloneMesh) PURE;
  // As CloneMeshFVF, for a declaration that a vertex format can express.
  STDMETHOD(CloneMesh)(THIS_ DWORD Options, const D3DVERTEXELEMENT9* pDeclaration,
                       LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH* ppCloneMesh) PURE;
  // New references to the mesh's buffers; the caller releases them.
  STDMETHOD(GetVertexBuffer)(THIS_ LPDIRECT3DVERTEXBUFFER9* ppVB) PURE;
  STDMETHOD(GetIndexBuffer)(THIS_ LPDIRECT3DINDEXBUFFER9* ppIB) PURE;
  // Lock the whole buffer through IDirect3DVertexBuffer9/IndexBuffer9::Lock with Flags.
  STDMETHOD(LockVertexBuffer)(THIS_ DWORD Flags, LPVOID* ppData) PURE;
  STDMETHOD(UnlockVertexBuffer)(THIS) PURE;
  STDMETHOD(LockIndexBuffer)(THIS_ DWORD Flags, LPVOID* ppData) PURE;
  STDMETHOD(UnlockIndexBuffer)(THIS) PURE;
  // With pAttribTable null, writes only the number of entries to *pAttribTableSize.
  STDMETHOD(GetAttributeTable)(THIS_ D3DXATTRIBUTERANGE * pAttribTable, DWORD * pAttribTableSize) PURE;
  STDMETHOD(ConvertPointRepsToAdjacency)(THIS_ const DWORD* pPRep, DWORD* pAdjacency) PURE;
  STDMETHOD(ConvertAdjacencyToPointReps)(THIS_ const DWORD* pAdjacency, DWORD* pPRep) PURE;
  // Three DWORDs per face: the neighbouring face across each edge, 0xFFFFFFFF where none. Vertices
  // closer than Epsilon in position count as one point.
  STDMETHOD(GenerateAdjacency)(THIS_ FLOAT Epsilon, DWORD * pAdjacency) PURE;
  STDMETHOD(UpdateSemantics)(THIS_ D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) PURE;
};

DECLARE_INTERFACE_(ID3DXMesh, ID3DXBaseMesh) {
  // The per-face attributes, one DWORD per face. Unlocking rebuilds the attribute table from them
  // when the faces are still grouped by attribute.
  STDMETHOD(LockAttributeBuffer)(THIS_ DWORD Flags, DWORD * *ppData) PURE;
  STDMETHOD(UnlockAttributeBuffer)(THIS) PURE;
  STDMETHOD(Optimize)(THIS_ DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                      LPD3DXBUFFER* ppVertexRemap, LPD3DXMESH* ppOptMesh) PURE;
  STDMETHOD(OptimizeInplace)(THIS_ DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut,
                             DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) PURE;
  STDMETHOD(SetAttributeTable)(THIS_ const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize) PURE;
};

// Loads the meshes of the X file pFilename, merged into one mesh created with Options on
// pD3DDevice. Optional outputs (each may be null): *ppAdjacency, three DWORDs per face;
// *ppMaterials, one D3DXMATERIAL per material; *ppEffectInstances, one D3DXEFFECTINSTANCE per
// material; *pNumMaterials. A file with no materials gives no materials buffer (null) and a count
// of 0; all its faces are in subset 0. The caller releases every buffer and the mesh.
HRESULT WINAPI D3DXLoadMeshFromXA(LPCSTR pFilename, DWORD Options, LPDIRECT3DDEVICE9 pD3DDevice,
                                  LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                                  LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials, LPD3DXMESH* ppMesh);
// As D3DXLoadMeshFromXA, from SizeOfMemory bytes at Memory.
HRESULT WINAPI D3DXLoadMeshFromXInMemory(LPCVOID Memory, DWORD SizeOfMemory, DWORD Options,
                                         LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                                         LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances,
                                         DWORD* pNumMaterials, LPD3DXMESH* ppMesh);
// An empty mesh of NumFaces faces and NumVertices vertices in vertex format FVF: buffers zeroed,
// every attribute 0.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                                 LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH* ppMesh);

// The size in bytes of one vertex of format FVF; 0 for a format that is not valid.
UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF);
// The declaration equivalent to FVF, D3DDECL_END last. D3DERR_INVALIDCALL for an invalid format.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD FVF, D3DVERTEXELEMENT9 pDeclarator[MAX_FVF_DECL_SIZE]);
// The vertex format equivalent to a declaration; D3DERR_INVALIDCALL when none is.
HRESULT WINAPI D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* pDeclarator, DWORD* pFVF);
