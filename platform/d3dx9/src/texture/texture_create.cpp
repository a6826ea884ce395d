// texture_create.cpp - the D3DX texture-file functions: read and decode a file (image_file), make
// its levels fit the request (mip_chain), then create the texture through the public device API
// and fill each level with LockRect / UnlockRect.
//
// D3DX's default choices are made in ChooseLevels and ChooseFormat below and in the size checks of
// PrepareImage; d3dx9tex.h documents them for callers.
#include <d3dx9tex.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image_file.h"
#include "mip_chain.h"
#include "texel_format.h"

using namespace d3dx_tex;

namespace {

// What the caller asked for, in the terms of the Ex functions.
struct TextureRequest {
  UINT width, height, mipLevels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  D3DCOLOR colourKey;
  bool cube;
};

bool TakesSizeFromFile(UINT nSize) {
  return nSize == 0 || nSize == D3DX_DEFAULT || nSize == D3DX_DEFAULT_NONPOW2 ||
         nSize == D3DX_FROM_FILE;
}

// Mip levels: 0 and D3DX_DEFAULT ask for a full chain (the file's levels kept, the rest generated);
// D3DX_FROM_FILE for exactly the file's levels; n for at most n levels, never more than a full
// chain holds.
uint32_t ChooseLevels(UINT nRequested, const ImageInfo& file) {
  const uint32_t nFull = FullMipChainLength(file.width, file.height);
  if (nRequested == 0 || nRequested == D3DX_DEFAULT) return nFull;
  if (nRequested == D3DX_FROM_FILE) return file.mipLevels;
  return std::min<uint32_t>(nRequested, nFull);
}

bool IsImageFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

// Format: D3DFMT_UNKNOWN and D3DFMT_FROM_FILE keep the file's; a format we can convert to is used;
// anything else becomes A8R8G8B8, which holds every image without loss of 8-bit channels.
TexelFormat ChooseFormat(D3DFORMAT requested, const ImageInfo& file) {
  if (requested == D3DFMT_UNKNOWN || requested == D3DFMT_FROM_FILE) return file.format;
  if (IsImageFormat(requested)) return static_cast<TexelFormat>(requested);
  return TexelFormat::A8R8G8B8;
}

void FillImageInfo(const ImageInfo& file, D3DXIMAGE_INFO* pInfo) {
  pInfo->Width = file.width;
  pInfo->Height = file.height;
  pInfo->Depth = 1;
  pInfo->MipLevels = file.mipLevels;
  pInfo->Format = static_cast<D3DFORMAT>(file.format);
  pInfo->ResourceType = file.faces == kCubeFaceCount ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
  pInfo->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(file.fileFormat);
}

// Decodes the file and shapes it to the request. A 2-D request on a cube map file takes its
// first face (+X); a cube request needs a cube map file.
HRESULT PrepareImage(const uint8_t* pData, size_t nSize, const TextureRequest& request,
                     Image* pImage, ImageInfo* pFileInfo) {
  Image image;
  if (!DecodeImage(pData, nSize, &image).Ok()) return D3DXERR_INVALIDDATA;
  const ImageInfo file = image.info;
  if (request.cube && file.faces != kCubeFaceCount) return D3DXERR_INVALIDDATA;
  if (!request.cube && file.faces != 1) {
    image.levels.resize(file.mipLevels);
    image.info.faces = 1;
  }
  // The file's size is always kept: D3DX_DEFAULT would round it up to a power of two on a device
  // without non-power-of-two textures, and this device has them. Resizing is not offered.
  if ((!TakesSizeFromFile(request.width) && request.width != file.width) ||
      (!TakesSizeFromFile(request.height) && request.height != file.height))
    return D3DERR_INVALIDCALL;

  const TexelFormat format = ChooseFormat(request.format, file);
  if (format != image.info.format) image = ConvertImage(image, format);
  if (request.colourKey != 0) ApplyColourKey(&image, request.colourKey);
  SetMipLevels(&image, ChooseLevels(request.mipLevels, file));
  *pImage = std::move(image);
  *pFileInfo = file;
  return D3D_OK;
}

// Copies one level into locked memory whose rows are locked.Pitch bytes apart.
void CopyLevel(const ImageLevel& level, const D3DLOCKED_RECT& locked) {
  auto* pDest = static_cast<uint8_t*>(locked.pBits);
  for (uint32_t nRow = 0; nRow < level.rows; ++nRow)
    std::memcpy(pDest + static_cast<ptrdiff_t>(nRow) * locked.Pitch,
                &level.bytes[size_t{nRow} * level.rowBytes], level.rowBytes);
}

// Level access that reads the same for 2-D and cube textures.
HRESULT LockLevel(IDirect3DTexture9* p, uint32_t, uint32_t nLevel, D3DLOCKED_RECT* pLocked) {
  return p->LockRect(nLevel, pLocked, nullptr, 0);
}
HRESULT UnlockLevel(IDirect3DTexture9* p, uint32_t, uint32_t nLevel) { return p->UnlockRect(nLevel); }
HRESULT LockLevel(IDirect3DCubeTexture9* p, uint32_t nFace, uint32_t nLevel,
                  D3DLOCKED_RECT* pLocked) {
  return p->LockRect(static_cast<D3DCUBEMAP_FACES>(nFace), nLevel, pLocked, nullptr, 0);
}
HRESULT UnlockLevel(IDirect3DCubeTexture9* p, uint32_t nFace, uint32_t nLevel) {
  return p->UnlockRect(static_cast<D3DCUBEMAP_FACES>(nFace), nLevel);
}

HRESULT CreateEmpty(IDirect3DDevice9* pDevice, const ImageInfo& info, DWORD nUsage,
                    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** pp) {
  return pDevice->CreateTexture(info.width, info.height, info.mipLevels, nUsage, format, pool, pp,
                                nullptr);
}
HRESULT CreateEmpty(IDirect3DDevice9* pDevice, const ImageInfo& info, DWORD nUsage,
                    D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** pp) {
  return pDevice->CreateCubeTexture(info.width, info.mipLevels, nUsage, format, pool, pp, nullptr);
}

// Creates a texture in the image's format and pool and copies every level of every face into it.
// Where the device refuses the format, the image is converted to A8R8G8B8 and tried once more.
template <typename Texture>
HRESULT CreateFilled(IDirect3DDevice9* pDevice, Image* pImage, DWORD nUsage, D3DPOOL pool,
                     Texture** ppTexture) {
  Texture* pTexture = nullptr;
  HRESULT hr = CreateEmpty(pDevice, pImage->info, nUsage,
                           static_cast<D3DFORMAT>(pImage->info.format), pool, &pTexture);
  if (FAILED(hr) && pImage->info.format != TexelFormat::A8R8G8B8 &&
      SUCCEEDED(CreateEmpty(pDevice, pImage->info, nUsage, D3DFMT_A8R8G8B8, pool, &pTexture))) {
    *pImage = ConvertImage(*pImage, TexelFormat::A8R8G8B8);
    hr = D3D_OK;
  }
  if (FAILED(hr)) return hr;
  for (uint32_t nFace = 0; nFace < pImage->info.faces && SUCCEEDED(hr); ++nFace)
    for (uint32_t nLevel = 0; nLevel < pImage->info.mipLevels && SUCCEEDED(hr); ++nLevel) {
      D3DLOCKED_RECT locked;
      hr = LockLevel(pTexture, nFace, nLevel, &locked);
      if (FAILED(hr)) break;
      CopyLevel(pImage->Level(nFace, nLevel), locked);
      hr = UnlockLevel(pTexture, nFace, nLevel);
    }
  if (FAILED(hr)) {
    pTexture->Release();
    return hr;
  }
  *ppTexture = pTexture;
  return D3D_OK;
}

// A D3DPOOL_DEFAULT texture without D3DUSAGE_DYNAMIC cannot be locked, so it is filled the way
// Direct3D 9 programs fill one: from a system-memory copy through UpdateTexture.
template <typename Texture>
HRESULT CreateTextureFromImage(IDirect3DDevice9* pDevice, const TextureRequest& request,
                               Image* pImage, Texture** ppTexture) {
  if (request.pool != D3DPOOL_DEFAULT || (request.usage & D3DUSAGE_DYNAMIC))
    return CreateFilled(pDevice, pImage, request.usage, request.pool, ppTexture);
  Texture* pStaging = nullptr;
  HRESULT hr = CreateFilled(pDevice, pImage, 0, D3DPOOL_SYSTEMMEM, &pStaging);
  if (FAILED(hr)) return hr;
  Texture* pTexture = nullptr;
  hr = CreateEmpty(pDevice, pImage->info, request.usage,
                   static_cast<D3DFORMAT>(pImage->info.format), D3DPOOL_DEFAULT, &pTexture);
  if (SUCCEEDED(hr)) {
    hr = pDevice->UpdateTexture(pStaging, pTexture);
    if (FAILED(hr)) pTexture->Release();
  }
  pStaging->Release();
  if (SUCCEEDED(hr)) *ppTexture = pTexture;
  return hr;
}

// The common path of every creating function: prepare, create, report the file's description.
template <typename Texture>
HRESULT CreateFromMemory(IDirect3DDevice9* pDevice, const uint8_t* pData, size_t nSize,
                         const TextureRequest& request, D3DXIMAGE_INFO* pSrcInfo,
                         Texture** ppTexture) {
  try {
    Image image;
    ImageInfo file;
    HRESULT hr = PrepareImage(pData, nSize, request, &image, &file);
    if (FAILED(hr)) return hr;
    Texture* pTexture = nullptr;
    hr = CreateTextureFromImage(pDevice, request, &image, &pTexture);
    if (FAILED(hr)) return hr;
    if (pSrcInfo) FillImageInfo(file, pSrcInfo);
    *ppTexture = pTexture;
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <typename Texture>
HRESULT CreateFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, const TextureRequest& request,
                       D3DXIMAGE_INFO* pSrcInfo, Texture** ppTexture) {
  if (!pDevice || !pSrcFile || !*pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  try {
    if (!ReadWholeFile(pSrcFile, &bytes).Ok()) return D3DXERR_INVALIDDATA;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return CreateFromMemory(pDevice, bytes.data(), bytes.size(), request, pSrcInfo, ppTexture);
}

TextureRequest DefaultRequest(bool bCube) {
  return {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, bCube};
}

HRESULT GetInfo(const uint8_t* pData, size_t nSize, D3DXIMAGE_INFO* pSrcInfo) {
  ImageInfo info;
  if (!ReadImageInfo(pData, nSize, &info).Ok()) return D3DXERR_INVALIDDATA;
  FillImageInfo(info, pSrcInfo);
  return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR pSrcFile, D3DXIMAGE_INFO* pSrcInfo) {
  if (!pSrcFile || !*pSrcFile || !pSrcInfo) return D3DERR_INVALIDCALL;
  try {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(pSrcFile, &bytes).Ok()) return D3DXERR_INVALIDDATA;
    return GetInfo(bytes.data(), bytes.size(), pSrcInfo);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                                D3DXIMAGE_INFO* pSrcInfo) {
  if (!pSrcData || SrcDataSize == 0 || !pSrcInfo) return D3DERR_INVALIDCALL;
  try {
    return GetInfo(static_cast<const uint8_t*>(pSrcData), SrcDataSize, pSrcInfo);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile,
                                          LPDIRECT3DTEXTURE9* ppTexture) {
  return CreateFromFile(pDevice, pSrcFile, DefaultRequest(false), nullptr, ppTexture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData,
                                                 UINT SrcDataSize, LPDIRECT3DTEXTURE9* ppTexture) {
  if (!pDevice || !pSrcData || SrcDataSize == 0 || !ppTexture) return D3DERR_INVALIDCALL;
  return CreateFromMemory(pDevice, static_cast<const uint8_t*>(pSrcData), SrcDataSize,
                          DefaultRequest(false), nullptr, ppTexture);
}

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD /*Filter*/,
                                            DWORD /*MipFilter*/, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* /*pPalette*/,
                                            LPDIRECT3DTEXTURE9* ppTexture) {
  const TextureRequest request{Width, Height, MipLevels, Usage, Format, Pool, ColorKey, false};
  return CreateFromFile(pDevice, pSrcFile, request, pSrcInfo, ppTexture);
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile,
                                              LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
  return CreateFromFile(pDevice, pSrcFile, DefaultRequest(true), nullptr, ppCubeTexture);
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData,
                                                     UINT SrcDataSize,
                                                     LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
  if (!pDevice || !pSrcData || SrcDataSize == 0 || !ppCubeTexture) return D3DERR_INVALIDCALL;
  return CreateFromMemory(pDevice, static_cast<const uint8_t*>(pSrcData), SrcDataSize,
                          DefaultRequest(true), nullptr, ppCubeTexture);
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile,
                                                UINT Size, UINT MipLevels, DWORD Usage,
                                                D3DFORMAT Format, D3DPOOL Pool, DWORD /*Filter*/,
                                                DWORD /*MipFilter*/, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* /*pPalette*/,
                                                LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
  const TextureRequest request{Size, Size, MipLevels, Usage, Format, Pool, ColorKey, true};
  return CreateFromFile(pDevice, pSrcFile, request, pSrcInfo, ppCubeTexture);
}
