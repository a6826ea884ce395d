// device.h - the software Direct3D 9 device.
//
// In: the application's calls through IDirect3DDevice9. Out: resources, stored state, and frames.
// The device keeps every render, sampler and texture-stage state (with their documented
// defaults), the transforms, bindings and shader constants. A draw processes its vertices at once
// (vertex_processing), assembles and clips its primitives (primitive_assembly) and records them,
// set up and binned, in the Renderer; tiles are rasterized when the frame is needed: at Present,
// or before the application touches a texture that a recorded draw may read.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <d3d9.h>

#include "call_log.h"
#include "device_child.h"
#include "pipeline/draw_state.h"
#include "pipeline/primitive_assembly.h"
#include "pipeline/renderer.h"
#include "pipeline/vertex_processing.h"
#include "resources.h"

namespace d3d9sw {

constexpr int kSamplerSlots = kMaxSamplers + 5;  // 16 pixel samplers, displacement, 4 vertex
constexpr int kTransformSlots = 512;             // view, projection, textures, 256 world

// Everything Reset returns to its default.
struct DeviceState {
  DWORD rs[kRenderStateCount];
  DWORD stages[kMaxStages][kStageStateCount];
  DWORD samplers[kSamplerSlots][kSamplerStateCount];
  D3DMATRIX transforms[kTransformSlots];
  D3DVIEWPORT9 viewport;
  D3DMATERIAL9 material;
  std::map<DWORD, D3DLIGHT9> lights;
  std::map<DWORD, BOOL> lightEnabled;
  float clipPlanes[6][4];
  RECT scissor;
  D3DCLIPSTATUS9 clipStatus;
  Bound<ChildCore> textures[kSamplerSlots];
  IDirect3DBaseTexture9* textureIfaces[kSamplerSlots];
  struct Stream {
    Bound<ChildCore> owner;
    VertexBuffer* buffer = nullptr;
    UINT offset = 0, stride = 0, frequency = 1;
  } streams[16];
  Bound<ChildCore> indexOwner;
  IndexBuffer* indices = nullptr;
  Bound<ChildCore> declOwner;
  VertexDeclaration* declaration = nullptr;
  DWORD fvf = 0;
  std::vector<D3DVERTEXELEMENT9> fvfElements;  // the layout `fvf` describes
  Bound<ChildCore> vsOwner, psOwner;
  VertexShader* vertexShader = nullptr;
  PixelShader* pixelShader = nullptr;
  float vsF[kVertexConstF][4];
  int vsI[kConstIB][4];
  BOOL vsB[kConstIB];
  float psF[kPixelConstF][4];
  int psI[kConstIB][4];
  BOOL psB[kConstIB];
  BOOL softwareVertexProcessing;
  float nPatchSegments;
  UINT currentPalette;
};

// Fills `state` with the documented defaults for a back buffer of the given size.
void SetDefaultState(DeviceState& state, bool autoDepth, UINT width, UINT height);
// Capabilities of the software device.
void FillCaps(D3DCAPS9* caps);
// The display mode the device reports (the window system's screen).
D3DDISPLAYMODE ScreenMode();

class Device final : public IDirect3DDevice9, public LoggedObject {
 public:
  // Validates `pp` (filling in the defaults Direct3D fills in) and creates the device.
  static HRESULT Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                        D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out);
  ~Device() override;

  // For children.
  std::string NextName(const char* kind) { return std::string(kind) + "#" + std::to_string(++objectCount_); }
  void ChangeLiveDefault(int delta) { liveDefault_ += delta; }
  // Rasterizes what is recorded, before the application reads or changes what draws use.
  void FlushRendering() { renderer_.Flush(); }
  // The colour words of a surface wherever they are now (lent to the renderer or not), with
  // everything recorded rasterized: width x height, rows packed. For writing: the renderer stops
  // trusting what it knew of the colour of the target's tiles.
  uint32_t* ColorPixels(Surface* surface);
  // The same for reading only.
  const uint32_t* ColorPixelsToRead(Surface* surface);
  // A lock of the surface's pixels has ended: they may have been written at any time since it
  // began, after clears the renderer knows of too.
  void ColorUnlocked(Surface* surface);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDirect3DDevice9
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override;
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override;
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override;
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override;
  void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override;
  BOOL STDMETHODCALLTYPE ShowCursor(BOOL bShow) override;
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override;
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT, IDirect3DSwapChain9**) override;
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override;
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pp) override;
  HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override;
  HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT, D3DRASTER_STATUS*) override;
  HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL) override;
  void STDMETHODCALLTYPE SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override;
  void STDMETHODCALLTYPE GetGammaRamp(UINT, D3DGAMMARAMP*) override;
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override;
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override;
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override;
  HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT, IDirect3DSurface9*) override;
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override;
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD, IDirect3DSurface9*) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD, IDirect3DSurface9**) override;
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9*) override;
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9**) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override;
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override;
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9*) override;
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9*) override;
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9*) override;
  HRESULT STDMETHODCALLTYPE SetLight(DWORD, const D3DLIGHT9*) override;
  HRESULT STDMETHODCALLTYPE GetLight(DWORD, D3DLIGHT9*) override;
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD, BOOL) override;
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD, BOOL*) override;
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD, const float*) override;
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD, float*) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE, DWORD) override;
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override;
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9**) override;
  HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9*) override;
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9*) override;
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD, IDirect3DBaseTexture9**) override;
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture9*) override;
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override;
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override;
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override;
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override;
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD*) override;
  HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT, const PALETTEENTRY*) override;
  HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT, PALETTEENTRY*) override;
  HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT) override;
  HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT*) override;
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT*) override;
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT*) override;
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL) override;
  BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override;
  HRESULT STDMETHODCALLTYPE SetNPatchMode(float) override;
  float STDMETHODCALLTYPE GetNPatchMode() override;
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override;
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override;
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override;
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override;
  HRESULT STDMETHODCALLTYPE ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) override;
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override;
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9*) override;
  HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9**) override;
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD) override;
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD*) override;
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override;
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9*) override;
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9**) override;
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT, const float*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT, float*, UINT) override;
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT, const int*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT, int*, UINT) override;
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT, const BOOL*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT, BOOL*, UINT) override;
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override;
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override;
  HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT, UINT) override;
  HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT, UINT*) override;
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9*) override;
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9**) override;
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override;
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9*) override;
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9**) override;
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT, const float*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT, float*, UINT) override;
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT, const int*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT, int*, UINT) override;
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT, const BOOL*, UINT) override;
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT, BOOL*, UINT) override;
  HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override;
  HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override;
  HRESULT STDMETHODCALLTYPE DeletePatch(UINT) override;
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override;

 private:
  Device(IDirect3D9* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation, HWND window);
  // Checks presentation parameters and fills in the derived values; sizes the buffers.
  HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* pp);
  void ResetState();
  void StateChanged() { snapshot_.reset(); }
  std::shared_ptr<const DrawState> Snapshot();
  void SetUpVertexFog(VertexJob& job) const;
  // Processes, assembles and records a draw. `indices` null: sequential from firstIndex.
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, const StreamInput* userStream0,
               const void* indices, bool indices32, UINT firstIndex, INT baseVertex,
               size_t indexLimit);
  // Vertex processing and projection of the draw's vertex range into clipVertices_,
  // projectedVertices_ and the renderer's kept storage (params.kept), on the renderer's threads
  // when the draw is large.
  void ProcessAndProject(const VertexJob& job, const AssemblyParams& params,
                         const DrawState* state, INT baseVertex, UINT first);
  void Unbind();
  void SetStreamSourceUnlogged(UINT stream);

  // Render targets (device_targets.cpp). The renderer holds the pixels of the bound colour
  // target and depth buffer; the surfaces' own vectors hold them otherwise.
  void CreateImplicitSurfaces();
  void ReleaseTargets();
  void ReturnTargets();
  void LendTargets();
  // Calls ReturnTargets, changes the bindings with `change`, then LendTargets.
  template <class F>
  void Rebind(F change) {
    ReturnTargets();
    change();
    LendTargets();
  }
  Surface* OwnSurface(IDirect3DSurface9* surface) const;

  std::atomic<ULONG> refs_{1};
  IDirect3D9* d3d_;
  D3DDEVICE_CREATION_PARAMETERS creation_;
  HWND window_;
  HWND presentedTo_ = nullptr;  // the window of the last Present (GetFrontBufferData reads it)
  D3DPRESENT_PARAMETERS present_ = {};
  Renderer renderer_;
  DeviceState state_;
  std::shared_ptr<const DrawState> snapshot_;
  int snapshotStageCount_ = 0;  // the stages whose coordinates the vertices make (device_draw)
  std::vector<ClipVertex> clipVertices_;
  std::vector<ProjectedVertex> projectedVertices_;  // one per entry of clipVertices_ in use
  Surface* backBuffer_ = nullptr;  // the implicit surfaces, held through their internal count
  Surface* autoDepth_ = nullptr;
  Bound<ChildCore> colorTargetOwner_, depthTargetOwner_;
  Surface* colorTarget_ = nullptr;  // never null once the device exists
  Surface* depthTarget_ = nullptr;  // null: no depth buffer
  // A depth surface larger than the colour target is lent as a copy of its top-left corner.
  bool depthLent_ = false, depthCopied_ = false;
  std::vector<uint32_t> depthView_;
  std::vector<uint8_t> stencilView_;
  int liveDefault_ = 0;
  int objectCount_ = 0;
  bool inScene_ = false;
};

}  // namespace d3d9sw
