// direct3d.cpp - the Direct3D object: one adapter (the window system's screen), its mode and
// capabilities, format checks, and device creation.
#include <atomic>
#include <cstring>

#include "call_log.h"
#include "device.h"
#include "formats.h"

namespace d3d9sw {
namespace {

// Implements the IDirect3D9 interface for one adapter, adapter 0. It offers one display mode in
// X8R8G8B8, windowed HAL devices only, and format checks backed by the shared format tables.
// Device creation is passed to Device::Create.
class Direct3D final : public IDirect3D9, public LoggedObject {
 public:
  Direct3D() {
    // The counter is shared by all instances, so the objects are logged as d3d#1, d3d#2 and so on,
    // in creation order.
    static std::atomic<int> count{0};
    logName = "d3d#" + std::to_string(++count);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both interfaces return the same pointer and add a reference, as COM requires of a successful
    // query.
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
      *ppv = static_cast<IDirect3D9*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
  // A release at a count of zero returns 0 without decrementing. The object deletes itself when
  // the last reference goes.
  ULONG STDMETHODCALLTYPE Release() override {
    if (refs_.load() == 0) return 0;
    ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Pluggable software devices are always refused.
  HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void*) override { return D3DERR_INVALIDCALL; }
  UINT STDMETHODCALLTYPE GetAdapterCount() override {
    D3D9_LOG("GetAdapterCount");
    return 1;
  }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                 D3DADAPTER_IDENTIFIER9* id) override {
    D3D9_LOG("GetAdapterIdentifier", LogDec(adapter), LogHex(flags), LogPtr(id));
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    // The whole structure is zeroed first, so every field not set below is zero and each copied
    // string is terminated.
    std::memset(id, 0, sizeof *id);
    std::strcpy(id->Driver, "tessaloon_d3d9sw");
    std::strcpy(id->Description, "Tessaloon software rasterizer");
    std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
    id->DriverVersion.QuadPart = 0x0009000000010000LL;
    return D3D_OK;
  }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    D3D9_LOG("GetAdapterModeCount", LogDec(adapter), LogFormat(format));
    // One mode is offered, and only for X8R8G8B8 on adapter 0; every other format has none.
    return adapter == 0 && format == D3DFMT_X8R8G8B8 ? 1 : 0;
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                             D3DDISPLAYMODE* out) override {
    D3D9_LOG("EnumAdapterModes", LogDec(adapter), LogFormat(format), LogDec(mode), LogPtr(out));
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_X8R8G8B8 || mode != 0) return D3DERR_NOTAVAILABLE;
    *out = ScreenMode();
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    D3D9_LOG("GetAdapterDisplayMode", LogDec(adapter), LogPtr(mode));
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = ScreenMode();
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                            D3DFORMAT backBuffer, BOOL windowed) override {
    D3D9_LOG("CheckDeviceType", LogDec(adapter), LogDevType(type), LogFormat(display),
             LogFormat(backBuffer), LogBool(windowed));
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Only windowed HAL devices over an X8R8G8B8 display pass. The back buffer may be unknown,
    // X8R8G8B8 or A8R8G8B8.
    if (type != D3DDEVTYPE_HAL || !windowed || display != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    if (backBuffer != D3DFMT_UNKNOWN && backBuffer != D3DFMT_X8R8G8B8 && backBuffer != D3DFMT_A8R8G8B8)
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                              DWORD usage, D3DRESOURCETYPE rtype,
                                              D3DFORMAT format) override {
    D3D9_LOG("CheckDeviceFormat", LogDec(adapter), LogDevType(type), LogFormat(display),
             LogUsage(usage), LogDec(rtype), LogFormat(format));
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // What the device does not do: texture reads in vertex shaders. sRGB reads suit the
    // unsigned colour formats; sRGB writes the formats it draws into.
    if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_SRGBREAD) && (SignedChannels(format) || !DescribeFormat(format).supported))
      return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_SRGBWRITE) && !RenderTargetFormat(format)) return D3DERR_NOTAVAILABLE;
    // Depth buffers are surfaces only; there are no depth textures.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return rtype == D3DRTYPE_SURFACE && DepthStencilFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & (D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_LEGACYBUMPMAP) && !SignedChannels(format)) return D3DERR_NOTAVAILABLE;
    const bool image = rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_CUBETEXTURE || rtype == D3DRTYPE_SURFACE;
    // Render targets, and offscreen plain surfaces, come in the formats the device draws into.
    if ((usage & D3DUSAGE_RENDERTARGET) || rtype == D3DRTYPE_SURFACE)
      return image && RenderTargetFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    // Textures without render-target usage accept any supported format. Volume textures match no
    // branch and report not available.
    if (image) return DescribeFormat(format).supported ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (rtype == D3DRTYPE_VERTEXBUFFER) return format == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (rtype == D3DRTYPE_INDEXBUFFER)
      return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                                       BOOL, D3DMULTISAMPLE_TYPE ms,
                                                       DWORD* quality) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // The quality level count is written even when the call fails: 1 for no multisampling,
    // otherwise 0.
    if (quality) *quality = ms == D3DMULTISAMPLE_NONE ? 1 : 0;
    return type == D3DDEVTYPE_HAL && ms == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT,
                                                   D3DFORMAT, D3DFORMAT depth) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Only the depth format is checked; the adapter and render-target formats are ignored.
    return type == D3DDEVTYPE_HAL && DepthStencilFormat(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE, D3DFORMAT,
                                                        D3DFORMAT) override {
    // No format conversion is offered on adapter 0.
    return adapter != 0 ? D3DERR_INVALIDCALL : D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    D3D9_LOG("GetDeviceCaps", LogDec(adapter), LogDevType(type), LogPtr(caps));
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    FillCaps(caps);
    return D3D_OK;
  }
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override { return nullptr; }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                         D3DPRESENT_PARAMETERS* pp,
                                         IDirect3DDevice9** out) override {
    D3D9_LOG("CreateDevice", LogDec(adapter), LogDevType(type), LogPtr(focus),
             LogCreateFlags(flags), LogPresentParameters(pp), LogPtr(out));
    // The caller's Direct3D object is passed along with all creation arguments; validation happens
    // in Device::Create.
    return Device::Create(this, adapter, type, focus, flags, pp, out);
  }

 private:
  // Starts at 1 for the reference returned by Direct3DCreate9.
  std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace d3d9sw

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  D3D9_LOG("Direct3DCreate9", d3d9sw::LogDec(SDKVersion));
  // A mismatched SDK version returns null. Otherwise the caller gets a new object holding one
  // reference.
  if (SDKVersion != D3D_SDK_VERSION) return nullptr;
  return new d3d9sw::Direct3D();
}
