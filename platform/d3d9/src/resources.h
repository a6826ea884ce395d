// resources.h - the objects a device creates: buffers, textures, cube textures, their surfaces,
// shaders and vertex declarations.
//
// Buffers keep their bytes in memory that Lock hands out directly. Textures keep each level twice:
// the bytes in the application's format, which LockRect hands out, and a decoded A8R8G8B8 copy
// (TextureData) that the sampler reads, rebuilt when a level is unlocked. Draws hold the
// TextureData through shared pointers, so releasing a texture never pulls it from under a
// recorded draw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <d3d9.h>

#include "device_child.h"
#include "shader/shader_program.h"

namespace d3d9sw {

// The decoded texels of one face's level, as the sampler reads them.
struct TexelLevel {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> texels;  // width * height, 0xAARRGGBB
};

// What a sampler needs of a 2-D or cube texture: levels of each face (one face for 2-D).
struct TextureData {
  bool cube = false;
  int levelCount = 0;
  uint8_t signedChannels = 0;  // bump-map formats: channels decoded biased (formats.h)
  std::vector<TexelLevel> levels;  // face * levelCount + level
  const TexelLevel& Level(int face, int level) const { return levels[face * levelCount + level]; }
};

template <class Iface>
class BufferObject : public Resource<Iface> {
 public:
  BufferObject(Device* device, const char* kind, D3DPOOL pool, D3DRESOURCETYPE type, UINT length,
               DWORD usage)
      : Resource<Iface>(device, kind, pool, type), bytes_(length), usage_(usage) {}

  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** ppbData, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Unlock() override;

  const uint8_t* Bytes() const { return bytes_.data(); }
  UINT Length() const { return (UINT)bytes_.size(); }
  DWORD Usage() const { return usage_; }

 private:
  std::vector<uint8_t> bytes_;
  DWORD usage_;
  int lockCount_ = 0;
};

class VertexBuffer final : public BufferObject<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferObject(device, "vb", pool, D3DRTYPE_VERTEXBUFFER, length, usage), fvf_(fvf) {}
  HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

 private:
  DWORD fvf_;
};

class IndexBuffer final : public BufferObject<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferObject(device, "ib", pool, D3DRTYPE_INDEXBUFFER, length, usage), format_(format) {}
  HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
  D3DFORMAT Format() const { return format_; }

 private:
  D3DFORMAT format_;
};

// Storage shared by 2-D and cube textures: per face and level, the application's bytes and the
// lock state; the decoded copy lives in `data`.
class TextureStore {
 public:
  TextureStore(Device* device, bool cube, UINT size0w, UINT size0h, UINT levels, DWORD usage,
               D3DFORMAT format, D3DPOOL pool);
  HRESULT LockRect(int face, UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD flags);
  HRESULT UnlockRect(int face, UINT level);
  HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* pDesc) const;
  // UpdateTexture's copy into this (default-pool) store from a system-memory one of the same
  // kind and format: this store's top level takes the source level of the same size, and each
  // level below it the next source level. Copies every face and matching level whole. Fails with
  // D3DERR_INVALIDCALL, changing nothing, when the pools, formats or faces differ, no source level
  // matches the top level's size, the source runs out of levels, or a level is locked.
  HRESULT UpdateFrom(const TextureStore& source);
  UINT LevelCount() const { return levelCount_; }
  std::shared_ptr<const TextureData> Data() const { return data_; }
  // The decoded texels of a level, for render-target textures the renderer draws into; after a
  // change TexelsWritten brings the level's bytes up to date (A8R8G8B8 and X8R8G8B8 only).
  std::vector<uint32_t>& Texels(int face, UINT level) {
    return data_->levels[face * levelCount_ + level].texels;
  }
  void TexelsWritten(int face, UINT level);

 private:
  struct Level {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    bool locked = false;
  };
  Device* device_;
  int faces_;
  UINT levelCount_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  std::vector<Level> levels_;  // face * levelCount + level
  std::shared_ptr<TextureData> data_;
};

// Common to 2-D and cube textures.
template <class Iface>
class TextureObject : public Resource<Iface> {
 public:
  TextureObject(Device* device, const char* kind, bool cube, UINT w, UINT h, UINT levels,
                DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : Resource<Iface>(device, kind, pool, cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE),
        store_(device, cube, w, h, levels, usage, format, pool) {}

  DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) override {
    DWORD old = lod_;
    if (this->Pool() == D3DPOOL_MANAGED) lod_ = lod < store_.LevelCount() ? lod : store_.LevelCount() - 1;
    return old;
  }
  DWORD STDMETHODCALLTYPE GetLOD() override { return lod_; }
  DWORD STDMETHODCALLTYPE GetLevelCount() override { return store_.LevelCount(); }
  HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE type) override {
    if (type == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
    filter_ = type;
    return D3D_OK;
  }
  D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return filter_; }
  void STDMETHODCALLTYPE GenerateMipSubLevels() override {}
  HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override {
    return store_.LevelDesc(level, pDesc);
  }

  TextureStore& Store() { return store_; }
  DWORD Lod() const { return lod_; }

 protected:
  TextureStore store_;
  DWORD lod_ = 0;
  D3DTEXTUREFILTERTYPE filter_ = D3DTEXF_LINEAR;
};

class Texture final : public TextureObject<IDirect3DTexture9> {
 public:
  Texture(Device* device, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureObject(device, "tex", false, w, h, levels, usage, format, pool) {}
  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurface) override;
  HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect,
                                     DWORD flags) override {
    return store_.LockRect(0, level, pLocked, pRect, flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override { return store_.UnlockRect(0, level); }
  HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT*) override { return D3D_OK; }
};

class CubeTexture final : public TextureObject<IDirect3DCubeTexture9> {
 public:
  CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : TextureObject(device, "cube", true, edge, edge, levels, usage, format, pool) {}
  HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                              IDirect3DSurface9** ppSurface) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* pLocked,
                                     const RECT* pRect, DWORD flags) override {
    if ((DWORD)face > 5) return D3DERR_INVALIDCALL;
    return store_.LockRect(face, level, pLocked, pRect, flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    if ((DWORD)face > 5) return D3DERR_INVALIDCALL;
    return store_.UnlockRect(face, level);
  }
  HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

// The pixels of a surface that is no texture level: the back buffer, the automatic depth
// buffer, render targets, depth-stencil and offscreen plain surfaces. Colour surfaces hold
// 0xAARRGGBB words (the bytes of A8R8G8B8 and X8R8G8B8), depth surfaces quantised depths and,
// where the format has them, stencil bytes. While a surface is the device's render target or
// depth buffer its vectors are lent to the renderer, which draws into them (see Device).
struct SurfaceImage {
  int width = 0, height = 0;
  std::vector<uint32_t> color;
  std::vector<uint32_t> depth;  // rows `width` apart, DepthBufferSize entries (renderer.h)
  std::vector<uint8_t> stencil;
  uint32_t depthMax = 0;  // 0: a colour surface
};

// A surface is a view of one level of a texture face (holding a reference to its texture), or
// a standalone surface with its own SurfaceImage.
class Surface final : public Resource<IDirect3DSurface9> {
 public:
  Surface(Device* device, IUnknown* container, TextureStore* store, int face, UINT level,
          const D3DSURFACE_DESC& desc);
  // A standalone surface; `lockable` says whether LockRect may hand its pixels out. `named`
  // false leaves it out of the call log's numbering until Name() is called (the device's own
  // back buffer and depth buffer, numbered when the application first asks for them).
  Surface(Device* device, std::shared_ptr<SurfaceImage> image, const D3DSURFACE_DESC& desc,
          bool lockable, bool named = true);
  ~Surface() override;
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** ppContainer) override;
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* pLocked, const RECT* pRect,
                                     DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;
  HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return D3DERR_INVALIDCALL; }
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return D3DERR_INVALIDCALL; }

  const D3DSURFACE_DESC& Desc() const { return desc_; }
  bool IsDepth() const { return image_ && image_->depthMax != 0; }
  // Where the colour pixels live while the renderer does not hold them: the image's words, or the
  // decoded texels of the texture level. Null for depth surfaces.
  std::vector<uint32_t>* HomeColor();
  SurfaceImage* Image() const { return image_.get(); }
  // After the colour pixels changed: a texture level re-encodes its bytes from its texels.
  void ColorWritten();
  void Name();

 private:
  IUnknown* container_ = nullptr;
  TextureStore* store_ = nullptr;
  int face_ = 0;
  UINT level_ = 0;
  D3DSURFACE_DESC desc_;
  std::shared_ptr<SurfaceImage> image_;
  bool lockable_ = false;
  bool locked_ = false;
};

template <class Iface>
class ShaderObject final : public Child<Iface> {
 public:
  ShaderObject(Device* device, const char* kind, std::shared_ptr<const ShaderProgram> program)
      : Child<Iface>(device, kind), program_(std::move(program)) {}
  HRESULT STDMETHODCALLTYPE GetFunction(void* pData, UINT* pSize) override {
    if (!pSize) return D3DERR_INVALIDCALL;
    const std::vector<DWORD>& tokens = ShaderTokens(*program_);
    UINT bytes = (UINT)(tokens.size() * sizeof(DWORD));
    if (!pData) {
      *pSize = bytes;
      return D3D_OK;
    }
    if (*pSize < bytes) return D3DERR_INVALIDCALL;
    std::memcpy(pData, tokens.data(), bytes);
    *pSize = bytes;
    return D3D_OK;
  }
  const std::shared_ptr<const ShaderProgram>& Program() const { return program_; }

 private:
  std::shared_ptr<const ShaderProgram> program_;
};
using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

class VertexDeclaration final : public Child<IDirect3DVertexDeclaration9> {
 public:
  VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, DWORD fvf)
      : Child(device, "decl"), elements_(std::move(elements)), fvf_(fvf) {}
  HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pCount) override;
  // Elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }
  DWORD Fvf() const { return fvf_; }  // the FVF it was made from, or 0

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
  DWORD fvf_;
};

}  // namespace d3d9sw
