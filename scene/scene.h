// scene.h - the scene the renderer draws: the mesh with its tangent frames, the overlay line
// lists, the texture set and the two shader programs, and the routines that build them.
//
// LoadScene loads "Media/earth.x", clones it to SMeshVertex, runs the tangent-space builder over
// its positions, texture coordinates and indices, writes the frames into texture sets 1-3, builds
// the overlay lines and loads the textures; LoadVertexShader and LoadPixelShader assemble the
// shader files. Each stores into its variables without releasing them first: the release routines
// of renderer.h must have run. All paths are relative to the working directory.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "tangent/vector.h"

// The vertex of the cloned mesh, 68 bytes: position, the loaded normal, uv, then the builder's
// tangent, binormal and normal in texture-coordinate sets 1 to 3.
struct SMeshVertex {
  SVector3f position;
  SVector3f normal;
  float u, v;
  SVector3f tangent;
  SVector3f binormal;
  SVector3f frameNormal;
};
static_assert(sizeof(SMeshVertex) == 68, "SMeshVertex is read by the device with a stride of 68");

constexpr DWORD kMeshVertexFvf = 0x540412;  // XYZ | NORMAL | TEX4 | TEXCOORDSIZE2(0) | TEXCOORDSIZE3(1..3)
static_assert(kMeshVertexFvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE2(0) |
                                 D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2) | D3DFVF_TEXCOORDSIZE3(3)),
              "the mesh format code and its parts agree");

// The vertex of the overlay line lists, 16 bytes: position and an ARGB colour.
struct SLineVertex {
  SVector3f position;
  D3DCOLOR color;
};
static_assert(sizeof(SLineVertex) == 16, "SLineVertex is read by the device with a stride of 16");

constexpr DWORD kLineVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;  // 0x42

// Overlay colours and the length of a segment relative to its vector.
constexpr D3DCOLOR kNormalLineColor = 0xFFFFFF00;    // yellow
constexpr D3DCOLOR kTangentLineColor = 0xFFFF0000;   // red
constexpr D3DCOLOR kBinormalLineColor = 0xFF00FF00;  // green
constexpr float kLineScale = 0.1f;

// Files the scene is built from.
constexpr const char* kMeshFile = "Media/earth.x";
constexpr const char* kMediaPrefix = "Media/";
constexpr const char* kNormalMapFile = "Media/earth_normal.tga";
constexpr const char* kCubeMapFile = "Media/LobbyCube.dds";
constexpr const char* kVertexShaderFile = "Media/tessaloon_shader.vsh";
constexpr const char* kPixelShaderFile = "Media/tessaloon_shader.psh";
constexpr const char* kShaderErrorFile = "error.txt";

extern ID3DXMesh* g_lpMesh;                  // the cloned mesh
extern DWORD g_dwNumMaterials;               // materials = subsets = texture slots
extern int g_nNumVertices;                   // vertices of the clone = lines per overlay list
extern SLineVertex* g_pNormalLines;          // 2 * g_nNumVertices each
extern SLineVertex* g_pTangentLines;
extern SLineVertex* g_pBinormalLines;
extern IDirect3DTexture9** g_lpMeshTextures;  // g_dwNumMaterials slots, null where none loaded
extern IDirect3DTexture9* g_lpNormalMap;      // null when it failed to load
extern IDirect3DCubeTexture9* g_lpEnvCubeMap;
extern IDirect3DVertexShader9* g_lpVertexShader;
extern IDirect3DPixelShader9* g_lpPixelShader;

// Builds the mesh, its frames, the overlay lines and the texture set. Returns false when the mesh
// cannot be loaded or cloned, a buffer cannot be locked or unlocked, or the cube map cannot be
// loaded; a missing normal map or material texture only leaves its pointer null. An early return
// unlocks what it locked and releases the buffers and references it holds; what it stored in the
// scene variables stays for ReleaseScene. When the clone's buffers cannot be had, the vertex stage
// is skipped and g_nNumVertices is 0.
bool LoadScene();

// Fills the three overlay lists (allocated here, stored into their variables) from nVertices
// locked vertices whose frames have been written back: segment i runs from vertex i's position
// along 0.1 x its vector.
void BuildOverlayLines(const SMeshVertex* pVertices, int nVertices);

// Loads one texture per material (names relative to Media/), the normal map and the cube map,
// and releases the materials buffer. Returns true exactly when the cube map loaded. A material
// name that does not fit the 260-byte path, or that would leave the Media folder (absolute, ".."
// above it, or through a symbolic link), is refused: its slot stays null and no file is opened.
bool LoadTextureSet(ID3DXBuffer* lpMaterials);

// True when a material's texture name may be opened below Media/: relative, and no ".." that
// climbs above the folder. Both '/' and '\\' separate folders.
bool IsTextureNameInsideMedia(const char* pszName);

// True when pszPath exists and, with every symbolic link followed, lies below the resolved Media
// folder (or is that folder). A link inside Media/ to a file or folder elsewhere is refused.
bool IsTextureFileInsideMedia(const char* pszPath);

// Assemble Media/tessaloon_shader.vsh (.psh) and create the shader object. On an assembly
// failure the assembler's messages, if any, replace "error.txt" (line feeds written as CR LF)
// and the result is false; the shader variable is left alone.
bool LoadVertexShader();
bool LoadPixelShader();
