// device_targets.cpp - the surfaces a device draws into and copies between: the implicit back
// buffer and depth buffer, render targets and depth-stencil surfaces, offscreen plain surfaces,
// and the copies between them (ColorFill, StretchRect, UpdateSurface, GetRenderTargetData).
//
// The renderer owns no pixels of its own: the device lends it the vectors of the bound colour
// target and depth buffer, and takes them back before the bindings change or the application
// reads a surface. A bound surface's own vector holds nothing meanwhile (a texture level's holds
// zeros, so that a draw sampling the texture it renders into reads black, never freed memory).
#include <algorithm>
#include <cmath>

#include "device.h"
#include "formats.h"

namespace d3d9sw {
namespace {

// Fills D3DSURFACE_DESC in its declared field order: format, resource type, usage, pool,
// multisample type, multisample quality, width, height. Multisampling is always none with quality
// 0, which matches the creators below rejecting any other multisample type.
D3DSURFACE_DESC SurfaceDesc(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height) {
  return {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
}

// A new standalone colour or depth surface of the given size and format.
std::shared_ptr<SurfaceImage> NewImage(UINT width, UINT height, D3DFORMAT format, bool depth) {
  // Depth surfaces start with every depth value at the format's maximum and stencil at zero.
  // Colour surfaces start at zero, except X8R8G8B8, whose pixels start with the top byte set. For
  // example, a 4x2 X8R8G8B8 image gets 8 pixels of 0xFF000000.
  auto image = std::make_shared<SurfaceImage>();
  image->width = (int)width;
  image->height = (int)height;
  const size_t pixels = (size_t)width * height;
  if (depth) {
    image->depthMax = DepthMaxOf(format);
    image->depth.assign(DepthBufferSize((int)width, (int)height), image->depthMax);
    // Stencil is only allocated when the format has stencil bits, so an empty stencil vector is
    // how later code tells a depth-only buffer.
    if (HasStencilBits(format)) image->stencil.assign(pixels, 0);
  } else {
    image->color.assign(pixels, RenderTargetFormat(format) && format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
  }
  return image;
}

// Right and bottom are exclusive, and a rectangle must be non-empty and lie inside width x height.
// For 640x480, {0,0,640,480} passes, while {0,0,641,480} and {5,0,5,10} fail. The casts to UINT
// run only after left >= 0 and left < right have proved right positive.
bool ValidRect(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         (UINT)r.right <= width && (UINT)r.bottom <= height;
}

// Bilinear sample of a colour image at (x, y) in pixel units, texel centres at i + 0.5, clamped
// to the rectangle.
uint32_t BilinearAt(const uint32_t* pixels, int pitch, const RECT& r, float x, float y) {
  // Shifting by half a texel turns the sample point into texel-index space. For example, x = 3.0
  // gives fx = 2.5, x0 = 2 and wx = 0.5, which is an even blend of texels 2 and 3.
  float fx = x - 0.5f, fy = y - 0.5f;
  int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
  float wx = fx - x0, wy = fy - y0;
  // Neighbours outside the rectangle are clamped to its edge, so sampling never reads pixels
  // outside the source rectangle. The pitch is counted in pixels, not bytes.
  auto at = [&](int px, int py) {
    px = std::clamp(px, (int)r.left, (int)r.right - 1);
    py = std::clamp(py, (int)r.top, (int)r.bottom - 1);
    return pixels[(size_t)py * pitch + px];
  };
  uint32_t c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
  uint32_t out = 0;
  // Each of the four 8-bit channels, alpha included, is interpolated on its own, first across x
  // and then down y, and rounded to the nearest integer.
  for (int shift = 0; shift < 32; shift += 8) {
    auto ch = [&](uint32_t c) { return (float)((c >> shift) & 255); };
    float top = ch(c00) + (ch(c10) - ch(c00)) * wx;
    float bottom = ch(c01) + (ch(c11) - ch(c01)) * wx;
    out |= (uint32_t)std::lround(top + (bottom - top) * wy) << shift;
  }
  return out;
}

}  // namespace

// Returns null for a null pointer, for an interface that is not this library's Surface, and for a
// surface belonging to another device. Every entry point below rejects such surfaces through this
// check.
Surface* Device::OwnSurface(IDirect3DSurface9* surface) const {
  auto* s = surface ? dynamic_cast<Surface*>(surface) : nullptr;
  return s && s->OwnerDevice() == this ? s : nullptr;
}

void Device::CreateImplicitSurfaces() {
  // The renderer has just been sized for the back buffer and depth buffer and holds their pixels,
  // so the new surfaces start as the bound targets with nothing in their own vectors.
  auto implicit = [&](const D3DSURFACE_DESC& desc, bool depth) {
    // The image carries only its size and depth maximum; its pixel vectors stay empty because the
    // renderer already holds those pixels.
    auto image = std::make_shared<SurfaceImage>();
    image->width = (int)desc.Width;
    image->height = (int)desc.Height;
    image->depthMax = depth ? DepthMaxOf(desc.Format) : 0;
    auto* s = new Surface(this, image, desc, false, false);
    s->InternalAddRef();  // the device's own reference
    s->PublicRelease();   // the application has none until it asks
    return s;
  };
  backBuffer_ = implicit(SurfaceDesc(present_.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                     D3DPOOL_DEFAULT, present_.BackBufferWidth,
                                     present_.BackBufferHeight),
                         false);
  // Without an automatic depth-stencil there is no implicit depth surface, so drawing starts with
  // no depth buffer bound.
  autoDepth_ = present_.EnableAutoDepthStencil
                   ? implicit(SurfaceDesc(present_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                                          D3DPOOL_DEFAULT, present_.BackBufferWidth,
                                          present_.BackBufferHeight),
                              true)
                   : nullptr;
  colorTarget_ = backBuffer_;
  colorTargetOwner_.Reset(backBuffer_);
  depthTarget_ = autoDepth_;
  depthTargetOwner_.Reset(autoDepth_);
  // The automatic depth buffer is the renderer's exact size, so it counts as lent directly and not
  // as a cropped copy.
  depthLent_ = autoDepth_ != nullptr;
  depthCopied_ = false;
}

void Device::ReleaseTargets() {
  // Pixels are returned to the surfaces first, so the surfaces own their data again before the
  // bindings and the device's references to the implicit surfaces are dropped.
  ReturnTargets();
  colorTarget_ = depthTarget_ = nullptr;
  colorTargetOwner_.Reset(nullptr);
  depthTargetOwner_.Reset(nullptr);
  for (Surface** implicit : {&backBuffer_, &autoDepth_}) {
    if (*implicit) (*implicit)->InternalRelease();
    *implicit = nullptr;
  }
}

void Device::ReturnTargets() {
  // The swap moves the renderer's colour pixels back into the surface's home vector. ColorWritten
  // is then called on the surface, because draws may have changed those pixels.
  if (colorTarget_) {
    const D3DSURFACE_DESC& d = colorTarget_->Desc();
    renderer_.SwapColorBuffer(*colorTarget_->HomeColor(), (int)d.Width, (int)d.Height,
                              d.Format == D3DFMT_A8R8G8B8);
    colorTarget_->ColorWritten();
  }
  if (depthLent_ && depthTarget_) {
    SurfaceImage& image = *depthTarget_->Image();
    // When the depth buffer was the renderer's exact size it was lent whole and is simply swapped
    // back. Otherwise the renderer held a cropped copy, whose rows are written back into the
    // top-left corner of the larger buffer, one row of the renderer's width at a time.
    if (!depthCopied_) {
      renderer_.SwapDepthBuffer(image.depth, image.stencil, image.depthMax);
    } else {
      renderer_.SwapDepthBuffer(depthView_, stencilView_, image.depthMax);
      const int w = renderer_.Width(), h = renderer_.Height();
      for (int y = 0; y < h; ++y) {
        std::copy_n(depthView_.data() + (size_t)y * w, w, image.depth.data() + (size_t)y * image.width);
        if (!image.stencil.empty())
          std::copy_n(stencilView_.data() + (size_t)y * w, w, image.stencil.data() + (size_t)y * image.width);
      }
    }
  }
  // Both flags are cleared so that a second call returns nothing twice.
  depthLent_ = depthCopied_ = false;
}

void Device::LendTargets() {
  // There must be a bound colour target, because it is dereferenced without a check.
  const D3DSURFACE_DESC& d = colorTarget_->Desc();
  const int w = (int)d.Width, h = (int)d.Height;
  std::vector<uint32_t>& home = *colorTarget_->HomeColor();
  renderer_.SwapColorBuffer(home, w, h, d.Format == D3DFMT_A8R8G8B8);
  // A texture level's vector is refilled with zeros at once, so that drawing while sampling that
  // same texture reads black rather than the moved-from vector.
  if (colorTarget_->Image() == nullptr) home.assign((size_t)w * h, 0);  // a texture level: zeros
  std::vector<uint32_t> noDepth;
  std::vector<uint8_t> noStencil;
  // A depth buffer smaller than the target cannot serve it: drawing goes without one.
  SurfaceImage* image = depthTarget_ ? depthTarget_->Image() : nullptr;
  // For example, a 512x512 depth buffer with an 800x600 target is smaller, so the renderer gets
  // empty buffers and a depth maximum of 0, and depthLent_ stays false.
  if (!image || image->width < w || image->height < h) {
    renderer_.SwapDepthBuffer(noDepth, noStencil, 0);
    return;
  }
  depthLent_ = true;
  // An equal-sized depth buffer is handed over whole, with no copy.
  if (image->width == w && image->height == h) {
    renderer_.SwapDepthBuffer(image->depth, image->stencil, image->depthMax);
    return;
  }
  // A larger depth buffer is lent as a copy of its top-left w x h corner. For example, a 1024x768
  // buffer behind a 640x480 target gives 480 rows of 640 values. ReturnTargets copies them back
  // when depthCopied_ is set.
  depthCopied_ = true;
  depthView_.resize(DepthBufferSize(w, h));
  stencilView_.resize(image->stencil.empty() ? 0 : (size_t)w * h);
  for (int y = 0; y < h; ++y) {
    std::copy_n(image->depth.data() + (size_t)y * image->width, w, depthView_.data() + (size_t)y * w);
    if (!image->stencil.empty())
      std::copy_n(image->stencil.data() + (size_t)y * image->width, w, stencilView_.data() + (size_t)y * w);
  }
  renderer_.SwapDepthBuffer(depthView_, stencilView_, image->depthMax);
}

uint32_t* Device::ColorPixels(Surface* surface) {
  // Pending draws are flushed before any pixels are handed out. If the surface is the bound
  // target, its pixels live in the renderer and not in its own vector.
  renderer_.Flush();
  // Two surface objects of one texture level share its pixels: compare where they live.
  if (surface->HomeColor() == colorTarget_->HomeColor()) return renderer_.ColorToWrite();
  return surface->HomeColor()->data();
}

void Device::ColorUnlocked(Surface* surface) {
  // After an unlock of the bound target, this asks the renderer for its writable colour buffer
  // again; other surfaces need nothing here.
  if (colorTarget_ && surface->HomeColor() == colorTarget_->HomeColor()) renderer_.ColorToWrite();
}

const uint32_t* Device::ColorPixelsToRead(Surface* surface) {
  renderer_.Flush();
  // This is the read-only form of ColorPixels: the bound target's pixels are read from the
  // renderer, and any other surface's from its own vector.
  if (surface->HomeColor() == colorTarget_->HomeColor()) return renderer_.Color();
  return surface->HomeColor()->data();
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** pp) {
  D3D9_LOG("GetBackBuffer", LogDec(iSwapChain), LogDec(iBackBuffer), LogDec(type), LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  // Only swap chain 0 exists, and the index must be below the back buffer count. The back buffer
  // type argument is not checked.
  if (iSwapChain != 0 || iBackBuffer >= present_.BackBufferCount) return D3DERR_INVALIDCALL;
  // Every back buffer index shows the one buffer the device draws into and presents.
  backBuffer_->Name();
  backBuffer_->AddRef();
  *pp = backBuffer_;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** pp) {
  D3D9_LOG("GetRenderTarget", LogDec(index), LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  // Only slot 0 exists; any other index reports not found instead of invalid.
  if (index != 0) return D3DERR_NOTFOUND;
  colorTarget_->Name();
  colorTarget_->AddRef();
  *pp = colorTarget_;
  return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  D3D9_LOG("SetRenderTarget", LogDec(index), LogObj(surface));
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;  // one target at a time
  Surface* s = OwnSurface(surface);
  // Only render-target surfaces with a colour vector can be bound; depth surfaces and plain
  // surfaces are refused.
  if (!s || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET) || !s->HomeColor())
    return D3DERR_INVALIDCALL;
  // Rebinding the same surface skips the binding change, but the viewport and scissor below are
  // still reset.
  if (s != colorTarget_) {
    Rebind([&] {
      colorTargetOwner_.Reset(s);
      colorTarget_ = s;
    });
  }
  // A new target resets the viewport and the scissor rectangle to the whole of it.
  const UINT w = s->Desc().Width, h = s->Desc().Height;
  // The viewport fields are X, Y, width, height and the depth range 0 to 1.
  state_.viewport = {0, 0, w, h, 0.f, 1.f};
  state_.scissor = {0, 0, (LONG)w, (LONG)h};
  StateChanged();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** pp) {
  D3D9_LOG("GetDepthStencilSurface", LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (!depthTarget_) return D3DERR_NOTFOUND;
  depthTarget_->Name();
  depthTarget_->AddRef();
  *pp = depthTarget_;
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  D3D9_LOG("SetDepthStencilSurface", LogObj(surface));
  Surface* s = OwnSurface(surface);
  // A null surface is accepted and unbinds depth. A non-null surface must be this device's depth
  // surface.
  if (surface && (!s || !s->IsDepth())) return D3DERR_INVALIDCALL;
  // Setting the bound depth surface again returns early, without rebinding or a state change.
  if (s == depthTarget_) return D3D_OK;
  Rebind([&] {
    depthTargetOwner_.Reset(s);
    depthTarget_ = s;
  });
  StateChanged();
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL lockable,
                                   IDirect3DSurface9** pp, HANDLE* shared) {
  D3D9_LOG("CreateRenderTarget", LogDec(width), LogDec(height), LogFormat(format),
           LogDec(multisample), LogDec(quality), LogBool(lockable), LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  // Shared handles are refused and sizes must be 1 to 8192 on each side. The quality argument is
  // not used.
  if (shared || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  // Formats outside the drawable colour formats, and any multisampling, report not available
  // rather than invalid.
  if (!RenderTargetFormat(format) || multisample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  *pp = new Surface(this, NewImage(width, height, format, false),
                    SurfaceDesc(format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, width, height),
                    lockable != FALSE);
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multisample, DWORD quality,
                                          BOOL discard, IDirect3DSurface9** pp, HANDLE* shared) {
  D3D9_LOG("CreateDepthStencilSurface", LogDec(width), LogDec(height), LogFormat(format),
           LogDec(multisample), LogDec(quality), LogBool(discard), LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  // The discard flag is not used. Depth-stencil surfaces are created non-lockable.
  if (!DepthStencilFormat(format) || multisample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  *pp = new Surface(this, NewImage(width, height, format, true),
                    SurfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, width, height),
                    false);
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DSurface9** pp, HANDLE* shared) {
  D3D9_LOG("CreateOffscreenPlainSurface", LogDec(width), LogDec(height), LogFormat(format),
           LogPool(pool), LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  // The managed pool is refused; only default, system memory and scratch are accepted.
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  // Plain surfaces use the same formats the device draws into, matching what CheckDeviceFormat
  // reports for surfaces.
  if (!RenderTargetFormat(format)) return D3DERR_NOTAVAILABLE;
  *pp = new Surface(this, NewImage(width, height, format, false),
                    SurfaceDesc(format, 0, pool, width, height), true);
  return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  D3D9_LOG("ColorFill", LogObj(surface), LogRect(rect), LogHex(color));
  Surface* s = OwnSurface(surface);
  // Render targets and default-pool offscreen plain surfaces only.
  if (!s || !s->HomeColor() || s->Desc().Pool != D3DPOOL_DEFAULT ||
      (s->Image() == nullptr && !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)))
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = s->Desc();
  RECT r = rect ? *rect : RECT{0, 0, (LONG)d.Width, (LONG)d.Height};
  if (!ValidRect(r, d.Width, d.Height)) return D3DERR_INVALIDCALL;
  // For X8R8G8B8 the top byte is forced on, matching how these surfaces start in NewImage.
  if (d.Format == D3DFMT_X8R8G8B8) color |= 0xFF000000u;
  uint32_t* pixels = ColorPixels(s);
  // The row stride is the surface width in pixels. Only the rectangle's columns in each row are
  // written.
  for (LONG y = r.top; y < r.bottom; ++y)
    std::fill(pixels + (size_t)y * d.Width + r.left, pixels + (size_t)y * d.Width + r.right, color);
  // When the bound target is filled, the pixels were written in the renderer, which keeps them
  // until ReturnTargets.
  if (s->HomeColor() != colorTarget_->HomeColor()) s->ColorWritten();
  return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                            IDirect3DSurface9* dest, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
  D3D9_LOG("StretchRect", LogObj(source), LogRect(sourceRect), LogObj(dest), LogRect(destRect),
           LogDec(filter));
  Surface* from = OwnSurface(source);
  Surface* to = OwnSurface(dest);
  // Colour to a render target (or render-target texture level), both in video memory; a source
  // may also be a default-pool offscreen plain surface.
  if (!from || !to || !from->HomeColor() || !to->HomeColor() || from->HomeColor() == to->HomeColor())
    return D3DERR_INVALIDCALL;
  if (from->Desc().Pool != D3DPOOL_DEFAULT || to->Desc().Pool != D3DPOOL_DEFAULT ||
      !(to->Desc().Usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  // Both NONE and POINT take the nearest source pixel.
  if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& sd = from->Desc();
  const D3DSURFACE_DESC& dd = to->Desc();
  RECT sr = sourceRect ? *sourceRect : RECT{0, 0, (LONG)sd.Width, (LONG)sd.Height};
  RECT dr = destRect ? *destRect : RECT{0, 0, (LONG)dd.Width, (LONG)dd.Height};
  if (!ValidRect(sr, sd.Width, sd.Height) || !ValidRect(dr, dd.Width, dd.Height))
    return D3DERR_INVALIDCALL;
  const uint32_t* src = ColorPixelsToRead(from);
  uint32_t* dst = ColorPixels(to);
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  // Linear filtering only applies when the size changes; an equal-sized copy is a straight pixel
  // copy.
  const bool linear = filter == D3DTEXF_LINEAR && (sw != dw || sh != dh);
  // No format conversion happens: 32-bit pixels are copied as they are. An X8R8G8B8 destination
  // gets its top byte set.
  const uint32_t fill = dd.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      // The destination pixel's centre, mapped into the source rectangle.
      float sx = sr.left + (x + 0.5f) * sw / dw, sy = sr.top + (y + 0.5f) * sh / dh;
      // The nearest pixel's index is clamped to the last row and column, so a mapped centre can
      // never step past the rectangle.
      uint32_t c = linear ? BilinearAt(src, (int)sd.Width, sr, sx, sy)
                          : src[(size_t)std::min((int)sy, (int)sr.bottom - 1) * sd.Width +
                                std::min((int)sx, (int)sr.right - 1)];
      dst[(size_t)(dr.top + y) * dd.Width + dr.left + x] = c | fill;
    }
  if (to->HomeColor() != colorTarget_->HomeColor()) to->ColorWritten();
  return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* dest, const POINT* destPoint) {
  D3D9_LOG("UpdateSurface", LogObj(source), LogRect(sourceRect), LogObj(dest), LogPtr(destPoint));
  Surface* from = OwnSurface(source);
  Surface* to = OwnSurface(dest);
  // System memory to video memory, same format, no scaling; colour formats the device draws in.
  if (!from || !to || !from->HomeColor() || !to->HomeColor() ||
      from->Desc().Pool != D3DPOOL_SYSTEMMEM || to->Desc().Pool != D3DPOOL_DEFAULT ||
      from->Desc().Format != to->Desc().Format || !RenderTargetFormat(to->Desc().Format))
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& sd = from->Desc();
  const D3DSURFACE_DESC& dd = to->Desc();
  RECT sr = sourceRect ? *sourceRect : RECT{0, 0, (LONG)sd.Width, (LONG)sd.Height};
  if (!ValidRect(sr, sd.Width, sd.Height)) return D3DERR_INVALIDCALL;
  const POINT at = destPoint ? *destPoint : POINT{0, 0};
  // The destination rectangle has the source's size, placed at the point. For example, source
  // {10,10,50,30} at (100,200) gives {100,200,140,220}, which must fit inside the destination.
  RECT dr = {at.x, at.y, at.x + (sr.right - sr.left), at.y + (sr.bottom - sr.top)};
  if (!ValidRect(dr, dd.Width, dd.Height)) return D3DERR_INVALIDCALL;
  const uint32_t* src = ColorPixelsToRead(from);
  uint32_t* dst = ColorPixels(to);
  for (LONG y = 0; y < sr.bottom - sr.top; ++y)
    std::copy_n(src + (size_t)(sr.top + y) * sd.Width + sr.left, sr.right - sr.left,
                dst + (size_t)(dr.top + y) * dd.Width + dr.left);
  if (to->HomeColor() != colorTarget_->HomeColor()) to->ColorWritten();
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
  D3D9_LOG("GetRenderTargetData", LogObj(renderTarget), LogObj(dest));
  Surface* from = OwnSurface(renderTarget);
  Surface* to = OwnSurface(dest);
  // A render target into a system-memory surface of the same size and format.
  if (!from || !to || !from->HomeColor() || !to->Image() || !to->HomeColor() ||
      !(from->Desc().Usage & D3DUSAGE_RENDERTARGET) || to->Desc().Pool != D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& sd = from->Desc();
  const D3DSURFACE_DESC& dd = to->Desc();
  if (sd.Width != dd.Width || sd.Height != dd.Height || sd.Format != dd.Format)
    return D3DERR_INVALIDCALL;
  const uint32_t* src = ColorPixelsToRead(from);
  // Equal sizes and formats let the whole image go in one copy, since both vectors are packed with
  // a stride equal to the width.
  std::copy_n(src, (size_t)sd.Width * sd.Height, ColorPixels(to));
  return D3D_OK;
}

}  // namespace d3d9sw
