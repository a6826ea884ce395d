// texture_set.cpp - the texture set: one texture per material, the normal map, the cube map.
//
// In: the materials buffer of the mesh load (taken over and released here) and the texture files
// below Media/. Out: g_lpMeshTextures (a slot per material, null where none loaded), g_lpNormalMap
// (null when missing) and g_lpEnvCubeMap; the result is whether the cube map loaded.
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "renderer/renderer.h"
#include "scene/scene.h"

IDirect3DTexture9** g_lpMeshTextures = NULL;
IDirect3DTexture9* g_lpNormalMap = NULL;
IDirect3DCubeTexture9* g_lpEnvCubeMap = NULL;

bool IsTextureNameInsideMedia(const char* pszName) {
  std::string_view name(pszName);
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter: "C:..."
  int nDepth = 0;                                        // folders below Media/ at this point
  size_t uStart = 0;
  while (uStart <= name.size()) {
    size_t uEnd = name.find_first_of("/\\", uStart);
    if (uEnd == std::string_view::npos) uEnd = name.size();
    std::string_view part = name.substr(uStart, uEnd - uStart);
    if (part == "..") {
      if (--nDepth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++nDepth;
    }
    uStart = uEnd + 1;
  }
  return true;
}

bool IsTextureFileInsideMedia(const char* pszPath) {
  char szMedia[PATH_MAX];
  char szFile[PATH_MAX];
  if (realpath(kMediaPrefix, szMedia) == NULL || realpath(pszPath, szFile) == NULL) return false;
  const size_t uLength = std::strlen(szMedia);
  return std::strncmp(szFile, szMedia, uLength) == 0 && (szFile[uLength] == '/' || szFile[uLength] == '\0');
}

bool LoadTextureSet(ID3DXBuffer* lpMaterials) {
  const D3DXMATERIAL* pMaterials =
      lpMaterials != NULL ? static_cast<const D3DXMATERIAL*>(lpMaterials->GetBufferPointer()) : NULL;

  g_lpMeshTextures = new IDirect3DTexture9*[g_dwNumMaterials];
  assert(g_lpMeshTextures);
  for (DWORD i = 0; i < g_dwNumMaterials; ++i) {
    g_lpMeshTextures[i] = NULL;
    char szPath[MAX_PATH];
    std::memset(szPath, 0, sizeof(szPath));
    const char* pszName = pMaterials != NULL ? pMaterials[i].pTextureFilename : NULL;
    if (pszName != NULL) {
      // A name that would not fit, or that leads out of Media/, is refused without opening
      // anything: a mesh file must not make the program read files elsewhere. The text is
      // checked first, then the path with every link followed, since a link inside Media/ can
      // point anywhere.
      int nLength = std::snprintf(szPath, sizeof(szPath), "%s%s", kMediaPrefix, pszName);
      if (nLength < 0 || size_t(nLength) >= sizeof(szPath) || !IsTextureNameInsideMedia(pszName)) continue;
      if (!IsTextureFileInsideMedia(szPath)) continue;
    }
    if (D3DXCreateTextureFromFileA(g_lpD3DDevice, szPath, &g_lpMeshTextures[i]) != D3D_OK) g_lpMeshTextures[i] = NULL;
  }

  if (lpMaterials != NULL) lpMaterials->Release();

  if (D3DXCreateTextureFromFileA(g_lpD3DDevice, kNormalMapFile, &g_lpNormalMap) != D3D_OK) g_lpNormalMap = NULL;

  return D3DXCreateCubeTextureFromFileA(g_lpD3DDevice, kCubeMapFile, &g_lpEnvCubeMap) == D3D_OK;
}
