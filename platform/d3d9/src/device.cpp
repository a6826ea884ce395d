// device.cpp - device creation, presentation parameters, Reset, Present and the front buffer,
// scenes, resource creation, and the documented methods this device does not support.
#include "device.h"

#include <algorithm>
#include <cstring>

#include <window_surface.h>

#include "formats.h"
#include "pipeline/srgb.h"
#include "pipeline/worker_pool.h"

namespace d3d9sw {
namespace {

bool ValidPool(D3DPOOL pool) { return (DWORD)pool <= D3DPOOL_SCRATCH; }

// A linear colour as sRGB writes store it: red, green and blue through the curve, rounded as
// pixels are; alpha as it is.
D3DCOLOR SrgbColor(D3DCOLOR color) {
  float rgb[3] = {((color >> 16) & 255) / 255.f, ((color >> 8) & 255) / 255.f, (color & 255) / 255.f};
  LinearToSrgb(rgb, 3);
  auto byte = [](float v) { return (D3DCOLOR)(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  return (color & 0xFF000000u) | (byte(rgb[0]) << 16) | (byte(rgb[1]) << 8) | byte(rgb[2]);
}

// Levels 0 means the full chain down to 1 x 1.
UINT FullChain(UINT w, UINT h) {
  UINT levels = 1;
  while (w > 1 || h > 1) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    ++levels;
  }
  return levels;
}

// Render-target textures live in the default pool in a format the device draws into; depth
// textures do not exist here.
HRESULT CheckTextureUsage(DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET) {
    if (pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (!RenderTargetFormat(format)) return D3DERR_NOTAVAILABLE;
  }
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// What a windowed device's front buffer holds outside its windows, and in a window before its
// first frame (the window system's class background): the desktop is not ours to read.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Draws what the screen shows of hWnd's client area into `screen` (A8R8G8B8, rows `width`
// apart): the frame presented last, from the client area's corner, cut off at the client area's
// and the screen's edges; black where no frame covers the client area.
void DrawShownWindow(HWND hWnd, uint32_t* screen, int width, int height) {
  win32::PresentedFrame shown;
  if (!win32::GetPresentedFrame(hWnd, &shown)) return;
  const RECT& c = shown.client;
  const int left = std::max<int>(c.left, 0), right = std::min<int>(c.right, width);
  const int top = std::max<int>(c.top, 0), bottom = std::min<int>(c.bottom, height);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = screen + (size_t)y * width;
    std::fill(row + left, row + right, kOpaqueBlack);
    const int frameY = y - c.top;
    if (!shown.pixels || frameY >= shown.height) continue;
    const uint32_t* frameRow = shown.pixels + (size_t)frameY * shown.width;
    const int frameRight = std::min<int>(right, c.left + shown.width);
    for (int x = left; x < frameRight; ++x) row[x] = frameRow[x - c.left] | kOpaqueBlack;
  }
}

}  // namespace

Device::Device(IDirect3D9* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation, HWND window)
    : d3d_(d3d), creation_(creation), window_(window), renderer_(DefaultRasterThreads()) {
  d3d_->AddRef();
  static std::atomic<int> devices{0};
  logName = "dev#" + std::to_string(++devices);
}

Device::~Device() {
  renderer_.Flush();
  Unbind();
  ReleaseTargets();
  d3d_->Release();
}

void Device::Unbind() {
  for (int i = 0; i < kSamplerSlots; ++i) {
    state_.textures[i].Reset(nullptr);
    state_.textureIfaces[i] = nullptr;
  }
  for (auto& s : state_.streams) s.owner.Reset(nullptr), s.buffer = nullptr;
  state_.indexOwner.Reset(nullptr), state_.indices = nullptr;
  state_.declOwner.Reset(nullptr), state_.declaration = nullptr;
  state_.vsOwner.Reset(nullptr), state_.vertexShader = nullptr;
  state_.psOwner.Reset(nullptr), state_.pixelShader = nullptr;
}

HRESULT Device::Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                       D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
  if (!out || !pp) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;  // only the one device type exists
  DWORD vp = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                      D3DCREATE_MIXED_VERTEXPROCESSING);
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  if (flags & D3DCREATE_ADAPTERGROUP_DEVICE) return D3DERR_NOTAVAILABLE;
  HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
  if (!window) return D3DERR_INVALIDCALL;
  D3DDEVICE_CREATION_PARAMETERS creation = {adapter, type, focus, flags};
  Device* device = new Device(d3d, creation, window);
  HRESULT hr = device->ApplyPresentParameters(pp);
  if (FAILED(hr)) {
    device->Release();
    return hr;
  }
  device->state_.softwareVertexProcessing = vp == D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  *out = device;
  return D3D_OK;
}

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* pp) {
  if (!pp->Windowed) return D3DERR_NOTAVAILABLE;  // full-screen needs a display the device owns
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY)
    return D3DERR_INVALIDCALL;
  if (pp->BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (pp->FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
  UINT interval = pp->PresentationInterval;
  if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
      interval != D3DPRESENT_INTERVAL_IMMEDIATE)
    return D3DERR_INVALIDCALL;
  D3DFORMAT format = pp->BackBufferFormat == D3DFMT_UNKNOWN ? ScreenMode().Format
                                                            : pp->BackBufferFormat;
  if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) return D3DERR_NOTAVAILABLE;
  if (pp->EnableAutoDepthStencil && !DepthStencilFormat(pp->AutoDepthStencilFormat))
    return D3DERR_NOTAVAILABLE;
  HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : window_;
  UINT width = pp->BackBufferWidth, height = pp->BackBufferHeight;
  if (width == 0 || height == 0) {
    int cw = 0, ch = 0;
    if (!win32::GetWindowClientSize(window, &cw, &ch)) return D3DERR_INVALIDCALL;
    if (width == 0) width = (UINT)std::max(cw, 1);
    if (height == 0) height = (UINT)std::max(ch, 1);
  }
  // Direct3D writes the values it chose back into the caller's parameters.
  pp->BackBufferWidth = width;
  pp->BackBufferHeight = height;
  pp->BackBufferFormat = format;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  present_ = *pp;
  window_ = window;
  renderer_.Resize((int)width, (int)height, format,
                   pp->EnableAutoDepthStencil ? pp->AutoDepthStencilFormat : D3DFMT_UNKNOWN);
  CreateImplicitSurfaces();
  ResetState();
  return D3D_OK;
}

void Device::ResetState() {
  SetDefaultState(state_, present_.EnableAutoDepthStencil != FALSE, present_.BackBufferWidth,
                  present_.BackBufferHeight);
  state_.softwareVertexProcessing =
      (creation_.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  inScene_ = false;
  StateChanged();
}

HRESULT Device::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
    *ppv = static_cast<IDirect3DDevice9*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Device::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG Device::Release() {
  ULONG before = refs_.load();
  if (before == 0) return 0;
  ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT Device::TestCooperativeLevel() {
  D3D9_LOG("TestCooperativeLevel");
  return D3D_OK;
}
UINT Device::GetAvailableTextureMem() {
  D3D9_LOG("GetAvailableTextureMem");
  return 512u << 20;
}
HRESULT Device::EvictManagedResources() {
  D3D9_LOG("EvictManagedResources");
  return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
  D3D9_LOG("GetDirect3D", LogPtr(ppD3D9));
  if (!ppD3D9) return D3DERR_INVALIDCALL;
  *ppD3D9 = d3d_;
  d3d_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
  D3D9_LOG("GetDeviceCaps", LogPtr(pCaps));
  if (!pCaps) return D3DERR_INVALIDCALL;
  FillCaps(pCaps);
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
  D3D9_LOG("GetDisplayMode", LogDec(iSwapChain), LogPtr(pMode));
  if (!pMode || iSwapChain != 0) return D3DERR_INVALIDCALL;
  *pMode = ScreenMode();
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
  D3D9_LOG("GetCreationParameters", LogPtr(p));
  if (!p) return D3DERR_INVALIDCALL;
  *p = creation_;
  return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT, UINT, IDirect3DSurface9*) { return D3DERR_INVALIDCALL; }
void Device::SetCursorPosition(int, int, DWORD) {}
BOOL Device::ShowCursor(BOOL) { return FALSE; }
HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** pp) {
  if (pp) *pp = nullptr;
  return D3DERR_NOTAVAILABLE;
}
HRESULT Device::GetSwapChain(UINT, IDirect3DSwapChain9** pp) {
  if (pp) *pp = nullptr;
  return D3DERR_NOTAVAILABLE;
}
UINT Device::GetNumberOfSwapChains() { return 1; }

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
  D3D9_LOG("Reset", LogPresentParameters(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  // Resources in the default pool must all be released by the application first.
  if (liveDefault_ > 0) return D3DERR_INVALIDCALL;
  renderer_.Flush();
  Unbind();
  ReleaseTargets();
  D3DPRESENT_PARAMETERS old = present_;
  HRESULT hr = ApplyPresentParameters(pp);
  if (FAILED(hr)) {
    ApplyPresentParameters(&old);  // accepted before: the device keeps its buffers
    return hr;
  }
  return D3D_OK;
}

HRESULT Device::Present(const RECT* src, const RECT* dst, HWND override, const RGNDATA* dirty) {
  D3D9_LOG("Present", LogRect(src), LogRect(dst), LogPtr(override), LogPtr(dirty));
  renderer_.Flush();
  HWND target = override ? override : window_;
  bool paced = present_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
  const int width = (int)present_.BackBufferWidth, height = (int)present_.BackBufferHeight;
  // After a discarding or flipping Present the back buffer's contents are undefined: its pixels
  // go to the window whole, and the window's previous frame becomes the back buffer. Otherwise
  // (COPY keeps the back buffer) the window takes a copy.
  const bool handOver = (present_.SwapEffect == D3DSWAPEFFECT_DISCARD || present_.SwapEffect == D3DSWAPEFFECT_FLIP) &&
                        colorTarget_ && backBuffer_->HomeColor() == colorTarget_->HomeColor();
  // The window tells whether the storage it gives back holds exactly the frame this device
  // handed it before: only then does the renderer know which of its tiles hold one colour.
  auto exchange = [&](std::vector<uint32_t>& pixels, uint64_t tag, uint64_t* returned) {
    return win32::PresentWindowFrameTaking(target, pixels, width, height, paced, tag, returned);
  };
  if (handOver) {
    if (!renderer_.HandOverColor(exchange) &&
        !win32::PresentWindowFrame(target, ColorPixelsToRead(backBuffer_), width, height, width * 4, paced))
      return D3DERR_INVALIDCALL;
  } else if (!win32::PresentWindowFrame(target, ColorPixelsToRead(backBuffer_), width, height, width * 4, paced)) {
    return D3DERR_INVALIDCALL;
  }
  presentedTo_ = target;
  return D3D_OK;
}

// In windowed mode the front buffer is the screen: the destination is as large as the display
// mode and receives every window this device shows, at its place on the screen.
HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) {
  D3D9_LOG("GetFrontBufferData", LogDec(iSwapChain), LogObj(pDestSurface));
  Surface* to = OwnSurface(pDestSurface);
  if (iSwapChain != 0 || !to || !to->HomeColor()) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = to->Desc();
  const D3DDISPLAYMODE screen = ScreenMode();
  if (d.Format != D3DFMT_A8R8G8B8 || d.Pool != D3DPOOL_SYSTEMMEM || d.Width != screen.Width ||
      d.Height != screen.Height)
    return D3DERR_INVALIDCALL;
  uint32_t* pixels = ColorPixels(to);
  std::fill_n(pixels, (size_t)d.Width * d.Height, kOpaqueBlack);
  // The device window, and the window of the last Present when it named another one: both still
  // show what was presented into them.
  DrawShownWindow(window_, pixels, (int)d.Width, (int)d.Height);
  if (presentedTo_ && presentedTo_ != window_)
    DrawShownWindow(presentedTo_, pixels, (int)d.Width, (int)d.Height);
  to->ColorWritten();
  return D3D_OK;
}

HRESULT Device::GetRasterStatus(UINT, D3DRASTER_STATUS* p) {
  D3D9_LOG("GetRasterStatus", "0", LogPtr(p));
  if (!p) return D3DERR_INVALIDCALL;
  *p = {FALSE, 0};
  return D3D_OK;
}
HRESULT Device::SetDialogBoxMode(BOOL) { return D3D_OK; }
void Device::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) {}
void Device::GetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
  if (!ramp) return;
  for (int i = 0; i < 256; ++i) ramp->red[i] = ramp->green[i] = ramp->blue[i] = (WORD)(i * 257);
}

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** pp, HANDLE* shared) {
  D3D9_LOG("CreateTexture", LogDec(w), LogDec(h), LogDec(levels), LogUsage(usage),
           LogFormat(format), LogPool(pool), LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || w == 0 || h == 0 || w > 8192 || h > 8192 || !ValidPool(pool))
    return D3DERR_INVALIDCALL;
  HRESULT usageCheck = CheckTextureUsage(usage, format, pool);
  if (FAILED(usageCheck)) return usageCheck;
  if (!DescribeFormat(format).supported) return D3DERR_INVALIDCALL;
  UINT full = FullChain(w, h);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  *pp = new Texture(this, w, h, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                    IDirect3DVolumeTexture9** pp, HANDLE*) {
  if (pp) *pp = nullptr;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DCubeTexture9** pp, HANDLE* shared) {
  D3D9_LOG("CreateCubeTexture", LogDec(edge), LogDec(levels), LogUsage(usage), LogFormat(format),
           LogPool(pool), LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || edge == 0 || edge > 8192 || !ValidPool(pool)) return D3DERR_INVALIDCALL;
  HRESULT usageCheck = CheckTextureUsage(usage, format, pool);
  if (FAILED(usageCheck)) return usageCheck;
  if (!DescribeFormat(format).supported) return D3DERR_INVALIDCALL;
  UINT full = FullChain(edge, edge);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  *pp = new CubeTexture(this, edge, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** pp, HANDLE* shared) {
  D3D9_LOG("CreateVertexBuffer", LogDec(length), LogUsage(usage), LogFVF(fvf), LogPool(pool),
           LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || length == 0 || !ValidPool(pool) || pool == D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  if (fvf) {
    std::vector<D3DVERTEXELEMENT9> elements;
    UINT stride = 0;
    if (!ElementsFromFVF(fvf, &elements, &stride) || length < stride) return D3DERR_INVALIDCALL;
  }
  *pp = new VertexBuffer(this, length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** pp, HANDLE* shared) {
  D3D9_LOG("CreateIndexBuffer", LogDec(length), LogUsage(usage), LogFormat(format), LogPool(pool),
           LogPtr(pp), LogPtr(shared));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  if (shared || length == 0 || !ValidPool(pool) || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  *pp = new IndexBuffer(this, length, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  D3D9_LOG("UpdateTexture", LogObj(source), LogObj(destination));
  // Both must be 2-D textures or both cube textures; the stores check pools, format and levels.
  if (auto* from = dynamic_cast<Texture*>(source))
    if (auto* to = dynamic_cast<Texture*>(destination)) return to->Store().UpdateFrom(from->Store());
  if (auto* from = dynamic_cast<CubeTexture*>(source))
    if (auto* to = dynamic_cast<CubeTexture*>(destination))
      return to->Store().UpdateFrom(from->Store());
  return D3DERR_INVALIDCALL;
}
HRESULT Device::BeginScene() {
  D3D9_LOG("BeginScene");
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  D3D9_LOG("EndScene");
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
  D3D9_LOG("Clear", LogDec(count), LogPtr(rects), LogClearFlags(flags), LogHex(color),
           LogFloat(z), LogDec(stencil));
  // A count without rectangles clears the whole viewport; rectangles without a count clear
  // nothing (after the arguments are checked), as the runtime does.
  const bool noRectangles = rects && count == 0;
  if (!rects) count = 0;
  if (flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthTarget_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !HasStencilBits(depthTarget_->Desc().Format))
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.f && z <= 1.f)) return D3DERR_INVALIDCALL;
  if (noRectangles) return D3D_OK;
  // With sRGB writes on, the colour is linear and stored as sRGB, as draws store theirs (every
  // render-target format the device offers takes sRGB writes).
  if ((flags & D3DCLEAR_TARGET) && state_.rs[D3DRS_SRGBWRITEENABLE]) color = SrgbColor(color);
  // Clears touch the viewport only, intersected with each rectangle.
  const D3DVIEWPORT9& vp = state_.viewport;
  RECT view = {(LONG)vp.X, (LONG)vp.Y,
               (LONG)std::min<uint64_t>((uint64_t)vp.X + vp.Width, (uint64_t)renderer_.Width()),
               (LONG)std::min<uint64_t>((uint64_t)vp.Y + vp.Height, (uint64_t)renderer_.Height())};
  if (state_.rs[D3DRS_SCISSORTESTENABLE]) {  // and to the scissor rectangle when it is on
    const RECT& sc = state_.scissor;
    view = {std::max(view.left, sc.left), std::max(view.top, sc.top),
            std::min(view.right, sc.right), std::min(view.bottom, sc.bottom)};
  }
  if (count == 0) {
    renderer_.Clear(view, flags, color, z, stencil);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    RECT r = {std::max(view.left, rects[i].x1), std::max(view.top, rects[i].y1),
              std::min(view.right, rects[i].x2), std::min(view.bottom, rects[i].y2)};
    renderer_.Clear(r, flags, color, z, stencil);
  }
  return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** pp) {
  if (pp) *pp = nullptr;
  return D3DERR_INVALIDCALL;
}
HRESULT Device::BeginStateBlock() { return D3DERR_INVALIDCALL; }
HRESULT Device::EndStateBlock(IDirect3DStateBlock9** pp) {
  if (pp) *pp = nullptr;
  return D3DERR_INVALIDCALL;
}
HRESULT Device::ValidateDevice(DWORD* pNumPasses) {
  D3D9_LOG("ValidateDevice", LogPtr(pNumPasses));
  if (!pNumPasses) return D3DERR_INVALIDCALL;
  *pNumPasses = 1;
  return D3D_OK;
}
HRESULT Device::SetPaletteEntries(UINT, const PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT Device::GetPaletteEntries(UINT, PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT Device::SetCurrentTexturePalette(UINT n) {
  D3D9_LOG("SetCurrentTexturePalette", LogDec(n));
  state_.currentPalette = n;
  return D3D_OK;
}
HRESULT Device::GetCurrentTexturePalette(UINT* n) {
  D3D9_LOG("GetCurrentTexturePalette", LogPtr(n));
  if (!n) return D3DERR_INVALIDCALL;
  *n = state_.currentPalette;
  return D3D_OK;
}
HRESULT Device::SetNPatchMode(float segments) {
  D3D9_LOG("SetNPatchMode", LogFloat(segments));
  state_.nPatchSegments = segments;
  return D3D_OK;
}
float Device::GetNPatchMode() {
  D3D9_LOG("GetNPatchMode");
  return state_.nPatchSegments;
}
HRESULT Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*,
                                IDirect3DVertexDeclaration9*, DWORD) {
  return D3DERR_INVALIDCALL;
}
HRESULT Device::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) {
  return D3DERR_INVALIDCALL;
}
HRESULT Device::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) {
  return D3DERR_INVALIDCALL;
}
HRESULT Device::DeletePatch(UINT) { return D3DERR_INVALIDCALL; }
HRESULT Device::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** pp) {
  // With ppQuery null, Direct3D answers whether the query type is supported.
  if (pp) *pp = nullptr;
  return D3DERR_NOTAVAILABLE;
}

}  // namespace d3d9sw
