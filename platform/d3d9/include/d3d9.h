// d3d9.h - the Direct3D 9 interfaces and the function that creates the Direct3D object.
//
// The interfaces are abstract structs with the documented method lists, in the documented order;
// the software device in platform/d3d9/src implements them. Every interface is reference counted:
// objects created by the device hold a reference to it, and the last Release frees an object.
// Methods of the documented list that the software device does not implement return
// D3DERR_INVALIDCALL (or D3DERR_NOTAVAILABLE where the real runtime reports a missing capability)
// and leave their outputs untouched; what the device does support is reported by GetDeviceCaps.
#pragma once

#include "win32_types.h"
#include "d3d9types.h"
#include "d3d9caps.h"

// A plain integer macro, so it can be tested in preprocessor conditions as well as in code.
// Nothing in this header reads it.
#define DIRECT3D_VERSION 0x0900
// This is the value that Direct3DCreate9 at the end of this header requires. Callers should pass
// the macro rather than the literal 32, so that the call and the check stay in step.
#define D3D_SDK_VERSION 32
// Adapters are numbered from 0 to GetAdapterCount() - 1. This constant names the first adapter.
#define D3DADAPTER_DEFAULT 0
// These are bits for the Flags argument of GetAdapterIdentifier. Their values 2 and 4 do not
// overlap, so both can be ORed together.
#define D3DENUM_WHQL_LEVEL 0x00000002L
#define D3DENUM_NO_DRIVERVERSION 0x00000004L

// IDirect3D9::CreateDevice behaviour flags.
#define D3DCREATE_FPU_PRESERVE 0x00000002L
// Each behaviour flag is a separate bit, so they are ORed into CreateDevice's BehaviorFlags. This
// one asks the device to accept calls from several threads.
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// The software, hardware and mixed flags (0x20, 0x40, 0x80) are three alternatives for a single
// choice, how vertices are processed. They are distinct bits, so a caller that ORs more than one
// gives a combination, not a merged choice.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT 0x00000100L
#define D3DCREATE_ADAPTERGROUP_DEVICE 0x00000200L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX 0x00000400L
#define D3DCREATE_NOWINDOWCHANGES 0x00000800L

// Interface identifiers, for QueryInterface.
inline const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Declared as inline const variables, so every translation unit that includes this header shares
// one definition and there is no duplicate-symbol error. QueryInterface implementations compare
// the requested IID against these by value.
inline const IID IID_IDirect3D9 = {
    0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
inline const IID IID_IDirect3DDevice9 = {
    0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};

// These forward declarations let each interface name the others in its parameters before their
// full definitions appear. For example, IDirect3D9::CreateDevice returns an IDirect3DDevice9,
// which is defined after it.
interface IDirect3D9;
interface IDirect3DDevice9;
interface IDirect3DStateBlock9;
interface IDirect3DResource9;
interface IDirect3DVertexDeclaration9;
interface IDirect3DVertexShader9;
interface IDirect3DPixelShader9;
interface IDirect3DBaseTexture9;
interface IDirect3DTexture9;
interface IDirect3DVolumeTexture9;
interface IDirect3DCubeTexture9;
interface IDirect3DVertexBuffer9;
interface IDirect3DIndexBuffer9;
interface IDirect3DSurface9;
interface IDirect3DVolume9;
interface IDirect3DSwapChain9;
interface IDirect3DQuery9;

// The Direct3D object: adapters, their modes and capabilities, and device creation.
DECLARE_INTERFACE_(IDirect3D9, IUnknown) {
  STDMETHOD(RegisterSoftwareDevice)(THIS_ void* pInitializeFunction) PURE;
  // Returns the count directly rather than an HRESULT, so this call cannot report failure. Valid
  // adapter ordinals run from 0 to the count minus one.
  STDMETHOD_(UINT, GetAdapterCount)(THIS) PURE;
  STDMETHOD(GetAdapterIdentifier)(THIS_ UINT Adapter, DWORD Flags,
                                  D3DADAPTER_IDENTIFIER9* pIdentifier) PURE;
  // Call order: ask for the count for one Format first, then call EnumAdapterModes with Mode from
  // 0 to count - 1 and the same Format. A Mode outside that range is not a mode of that format.
  STDMETHOD_(UINT, GetAdapterModeCount)(THIS_ UINT Adapter, D3DFORMAT Format) PURE;
  STDMETHOD(EnumAdapterModes)(THIS_ UINT Adapter, D3DFORMAT Format, UINT Mode,
                              D3DDISPLAYMODE* pMode) PURE;
  STDMETHOD(GetAdapterDisplayMode)(THIS_ UINT Adapter, D3DDISPLAYMODE* pMode) PURE;
  // This method has no output argument. The answer is the HRESULT itself: a success code means the
  // combination is supported.
  STDMETHOD(CheckDeviceType)(THIS_ UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                             D3DFORMAT BackBufferFormat, BOOL bWindowed) PURE;
  STDMETHOD(CheckDeviceFormat)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                               DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) PURE;
  // *pQualityLevels receives a count of quality levels. The quality values a caller may then pass
  // when creating multisampled surfaces run from 0 to that count minus one.
  STDMETHOD(CheckDeviceMultiSampleType)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType,
                                        D3DFORMAT SurfaceFormat, BOOL Windowed,
                                        D3DMULTISAMPLE_TYPE MultiSampleType,
                                        DWORD* pQualityLevels) PURE;
  STDMETHOD(CheckDepthStencilMatch)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType,
                                    D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                    D3DFORMAT DepthStencilFormat) PURE;
  STDMETHOD(CheckDeviceFormatConversion)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType,
                                         D3DFORMAT SourceFormat, D3DFORMAT TargetFormat) PURE;
  STDMETHOD(GetDeviceCaps)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) PURE;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(THIS_ UINT Adapter) PURE;
  // On success, *ppReturnedDeviceInterface holds a device on which the caller owns one reference,
  // and the caller must end it with Release. The objects this device creates each hold a reference
  // to it.
  STDMETHOD(CreateDevice)(THIS_ UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                          DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                          IDirect3DDevice9** ppReturnedDeviceInterface) PURE;
};
// These are only aliases of the pointer type, for code written with the C-style names.
// LPDIRECT3D9, PDIRECT3D9 and IDirect3D9* are interchangeable.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3D9* PDIRECT3D9;

// The rendering device.
DECLARE_INTERFACE_(IDirect3DDevice9, IUnknown) {
  // The device's state is reported through the return code alone. There are no outputs.
  STDMETHOD(TestCooperativeLevel)(THIS) PURE;
  STDMETHOD_(UINT, GetAvailableTextureMem)(THIS) PURE;
  STDMETHOD(EvictManagedResources)(THIS) PURE;
  // By COM convention, getters that return an interface pointer hand the caller a new reference.
  // The caller must Release what it receives.
  STDMETHOD(GetDirect3D)(THIS_ IDirect3D9** ppD3D9) PURE;
  STDMETHOD(GetDeviceCaps)(THIS_ D3DCAPS9* pCaps) PURE;
  STDMETHOD(GetDisplayMode)(THIS_ UINT iSwapChain, D3DDISPLAYMODE* pMode) PURE;
  STDMETHOD(GetCreationParameters)(THIS_ D3DDEVICE_CREATION_PARAMETERS* pParameters) PURE;
  STDMETHOD(SetCursorProperties)(THIS_ UINT XHotSpot, UINT YHotSpot,
                                 IDirect3DSurface9* pCursorBitmap) PURE;
  // Returns void, so a bad position or flag gives no error back to the caller.
  STDMETHOD_(void, SetCursorPosition)(THIS_ int X, int Y, DWORD Flags) PURE;
  STDMETHOD_(BOOL, ShowCursor)(THIS_ BOOL bShow) PURE;
  STDMETHOD(CreateAdditionalSwapChain)(THIS_ D3DPRESENT_PARAMETERS* pPresentationParameters,
                                       IDirect3DSwapChain9** pSwapChain) PURE;
  STDMETHOD(GetSwapChain)(THIS_ UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) PURE;
  STDMETHOD_(UINT, GetNumberOfSwapChains)(THIS) PURE;
  STDMETHOD(Reset)(THIS_ D3DPRESENT_PARAMETERS* pPresentationParameters) PURE;
  // In Direct3D 9, null rectangles mean the whole back buffer and the whole destination.
  STDMETHOD(Present)(THIS_ const RECT* pSourceRect, const RECT* pDestRect,
                     HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) PURE;
  STDMETHOD(GetBackBuffer)(THIS_ UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                           IDirect3DSurface9** ppBackBuffer) PURE;
  STDMETHOD(GetRasterStatus)(THIS_ UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) PURE;
  STDMETHOD(SetDialogBoxMode)(THIS_ BOOL bEnableDialogs) PURE;
  // Like SetCursorPosition, this returns void, so a rejected ramp is not reported.
  STDMETHOD_(void, SetGammaRamp)(THIS_ UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) PURE;
  STDMETHOD_(void, GetGammaRamp)(THIS_ UINT iSwapChain, D3DGAMMARAMP* pRamp) PURE;
  // In Direct3D 9, a Levels value of 0 asks for the full mip chain down to 1x1. For example, a
  // 256x64 texture gets 9 levels: 256x64, 128x32 and so on down to 1x1.
  STDMETHOD(CreateTexture)(THIS_ UINT Width, UINT Height, UINT Levels, DWORD Usage,
                           D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                           HANDLE* pSharedHandle) PURE;
  STDMETHOD(CreateVolumeTexture)(THIS_ UINT Width, UINT Height, UINT Depth, UINT Levels,
                                 DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                 IDirect3DVolumeTexture9** ppVolumeTexture,
                                 HANDLE* pSharedHandle) PURE;
  STDMETHOD(CreateCubeTexture)(THIS_ UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                               D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                               HANDLE* pSharedHandle) PURE;
  // Length is a size in bytes, not a count of vertices. FVF may be 0 when the layout comes from a
  // vertex declaration instead.
  STDMETHOD(CreateVertexBuffer)(THIS_ UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                IDirect3DVertexBuffer9** ppVertexBuffer,
                                HANDLE* pSharedHandle) PURE;
  // Format selects the index width (16- or 32-bit), which sets how many indices Length bytes hold.
  STDMETHOD(CreateIndexBuffer)(THIS_ UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                               IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) PURE;
  STDMETHOD(CreateRenderTarget)(THIS_ UINT Width, UINT Height, D3DFORMAT Format,
                                D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                BOOL Lockable, IDirect3DSurface9** ppSurface,
                                HANDLE* pSharedHandle) PURE;
  STDMETHOD(CreateDepthStencilSurface)(THIS_ UINT Width, UINT Height, D3DFORMAT Format,
                                       D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                       BOOL Discard, IDirect3DSurface9** ppSurface,
                                       HANDLE* pSharedHandle) PURE;
  STDMETHOD(UpdateSurface)(THIS_ IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                           IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) PURE;
  STDMETHOD(UpdateTexture)(THIS_ IDirect3DBaseTexture9* pSourceTexture,
                           IDirect3DBaseTexture9* pDestinationTexture) PURE;
  STDMETHOD(GetRenderTargetData)(THIS_ IDirect3DSurface9* pRenderTarget,
                                 IDirect3DSurface9* pDestSurface) PURE;
  STDMETHOD(GetFrontBufferData)(THIS_ UINT iSwapChain, IDirect3DSurface9* pDestSurface) PURE;
  STDMETHOD(StretchRect)(THIS_ IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                         IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                         D3DTEXTUREFILTERTYPE Filter) PURE;
  // In Direct3D 9, a null pRect fills the whole surface.
  STDMETHOD(ColorFill)(THIS_ IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) PURE;
  STDMETHOD(CreateOffscreenPlainSurface)(THIS_ UINT Width, UINT Height, D3DFORMAT Format,
                                         D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                         HANDLE* pSharedHandle) PURE;
  STDMETHOD(SetRenderTarget)(THIS_ DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) PURE;
  STDMETHOD(GetRenderTarget)(THIS_ DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) PURE;
  STDMETHOD(SetDepthStencilSurface)(THIS_ IDirect3DSurface9* pNewZStencil) PURE;
  STDMETHOD(GetDepthStencilSurface)(THIS_ IDirect3DSurface9** ppZStencilSurface) PURE;
  // BeginScene and EndScene are used in pairs. Drawing calls belong between them.
  STDMETHOD(BeginScene)(THIS) PURE;
  STDMETHOD(EndScene)(THIS) PURE;
  // In Direct3D 9, Count 0 with pRects null clears the whole viewport. Flags choose which of the
  // target, depth and stencil are cleared, and only those take Color, Z or Stencil respectively.
  STDMETHOD(Clear)(THIS_ DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                   DWORD Stencil) PURE;
  STDMETHOD(SetTransform)(THIS_ D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) PURE;
  STDMETHOD(GetTransform)(THIS_ D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) PURE;
  STDMETHOD(MultiplyTransform)(THIS_ D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) PURE;
  STDMETHOD(SetViewport)(THIS_ const D3DVIEWPORT9* pViewport) PURE;
  STDMETHOD(GetViewport)(THIS_ D3DVIEWPORT9* pViewport) PURE;
  STDMETHOD(SetMaterial)(THIS_ const D3DMATERIAL9* pMaterial) PURE;
  STDMETHOD(GetMaterial)(THIS_ D3DMATERIAL9* pMaterial) PURE;
  STDMETHOD(SetLight)(THIS_ DWORD Index, const D3DLIGHT9* pLight) PURE;
  STDMETHOD(GetLight)(THIS_ DWORD Index, D3DLIGHT9* pLight) PURE;
  STDMETHOD(LightEnable)(THIS_ DWORD Index, BOOL Enable) PURE;
  STDMETHOD(GetLightEnable)(THIS_ DWORD Index, BOOL* pEnable) PURE;
  // pPlane points to four floats, the plane coefficients a, b, c and d.
  STDMETHOD(SetClipPlane)(THIS_ DWORD Index, const float* pPlane) PURE;
  STDMETHOD(GetClipPlane)(THIS_ DWORD Index, float* pPlane) PURE;
  // Every state value travels as a DWORD. In Direct3D 9, float-valued states are passed as the bit
  // pattern of the float, not as a converted number.
  STDMETHOD(SetRenderState)(THIS_ D3DRENDERSTATETYPE State, DWORD Value) PURE;
  STDMETHOD(GetRenderState)(THIS_ D3DRENDERSTATETYPE State, DWORD* pValue) PURE;
  // Between BeginStateBlock and EndStateBlock, state-setting calls are recorded rather than only
  // applied. EndStateBlock hands back the recorded block with a reference the caller owns.
  STDMETHOD(CreateStateBlock)(THIS_ D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) PURE;
  STDMETHOD(BeginStateBlock)(THIS) PURE;
  STDMETHOD(EndStateBlock)(THIS_ IDirect3DStateBlock9** ppSB) PURE;
  STDMETHOD(SetClipStatus)(THIS_ const D3DCLIPSTATUS9* pClipStatus) PURE;
  STDMETHOD(GetClipStatus)(THIS_ D3DCLIPSTATUS9* pClipStatus) PURE;
  STDMETHOD(GetTexture)(THIS_ DWORD Stage, IDirect3DBaseTexture9** ppTexture) PURE;
  STDMETHOD(SetTexture)(THIS_ DWORD Stage, IDirect3DBaseTexture9* pTexture) PURE;
  STDMETHOD(GetTextureStageState)(THIS_ DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                  DWORD* pValue) PURE;
  STDMETHOD(SetTextureStageState)(THIS_ DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                  DWORD Value) PURE;
  STDMETHOD(GetSamplerState)(THIS_ DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) PURE;
  STDMETHOD(SetSamplerState)(THIS_ DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) PURE;
  // On success, *pNumPasses receives the number of passes the current state needs.
  STDMETHOD(ValidateDevice)(THIS_ DWORD* pNumPasses) PURE;
  STDMETHOD(SetPaletteEntries)(THIS_ UINT PaletteNumber, const PALETTEENTRY* pEntries) PURE;
  STDMETHOD(GetPaletteEntries)(THIS_ UINT PaletteNumber, PALETTEENTRY* pEntries) PURE;
  STDMETHOD(SetCurrentTexturePalette)(THIS_ UINT PaletteNumber) PURE;
  STDMETHOD(GetCurrentTexturePalette)(THIS_ UINT* PaletteNumber) PURE;
  // In Direct3D 9, the rectangle only clips drawing while the scissor-test render state is
  // enabled.
  STDMETHOD(SetScissorRect)(THIS_ const RECT* pRect) PURE;
  STDMETHOD(GetScissorRect)(THIS_ RECT* pRect) PURE;
  STDMETHOD(SetSoftwareVertexProcessing)(THIS_ BOOL bSoftware) PURE;
  STDMETHOD_(BOOL, GetSoftwareVertexProcessing)(THIS) PURE;
  STDMETHOD(SetNPatchMode)(THIS_ float nSegments) PURE;
  STDMETHOD_(float, GetNPatchMode)(THIS) PURE;
  // PrimitiveCount counts primitives, not vertices. For example, a triangle list with 4 primitives
  // reads 12 vertices from StartVertex, while a triangle strip with 4 primitives reads 6.
  STDMETHOD(DrawPrimitive)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                           UINT PrimitiveCount) PURE;
  // Each index read is added to BaseVertexIndex. MinVertexIndex and NumVertices bound the vertices
  // the indices may reach, and startIndex counts indices, not bytes. For example, a triangle list
  // with primCount 2 and startIndex 6 reads indices 6 to 11.
  STDMETHOD(DrawIndexedPrimitive)(THIS_ D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                  UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                  UINT primCount) PURE;
  // The vertices come from caller memory instead of a bound buffer. Vertex i is read at
  // pVertexStreamZeroData plus i times VertexStreamZeroStride bytes.
  STDMETHOD(DrawPrimitiveUP)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                             const void* pVertexStreamZeroData,
                             UINT VertexStreamZeroStride) PURE;
  // IndexDataFormat gives the width of each entry in pIndexData, as with an index buffer's format.
  STDMETHOD(DrawIndexedPrimitiveUP)(THIS_ D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                    UINT NumVertices, UINT PrimitiveCount, const void* pIndexData,
                                    D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
                                    UINT VertexStreamZeroStride) PURE;
  STDMETHOD(ProcessVertices)(THIS_ UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                             IDirect3DVertexBuffer9* pDestBuffer,
                             IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) PURE;
  // The element array has no length argument. It must end with a D3DDECL_END element, which is how
  // the end of the array is found.
  STDMETHOD(CreateVertexDeclaration)(THIS_ const D3DVERTEXELEMENT9* pVertexElements,
                                     IDirect3DVertexDeclaration9** ppDecl) PURE;
  STDMETHOD(SetVertexDeclaration)(THIS_ IDirect3DVertexDeclaration9* pDecl) PURE;
  STDMETHOD(GetVertexDeclaration)(THIS_ IDirect3DVertexDeclaration9** ppDecl) PURE;
  // In Direct3D 9, an FVF code and a vertex declaration are two ways to describe the same input
  // layout. Setting one replaces the other.
  STDMETHOD(SetFVF)(THIS_ DWORD FVF) PURE;
  STDMETHOD(GetFVF)(THIS_ DWORD* pFVF) PURE;
  // No length is passed, so the token stream must carry its own end token. The creator reads
  // tokens until it finds it.
  STDMETHOD(CreateVertexShader)(THIS_ const DWORD* pFunction,
                                IDirect3DVertexShader9** ppShader) PURE;
  STDMETHOD(SetVertexShader)(THIS_ IDirect3DVertexShader9* pShader) PURE;
  STDMETHOD(GetVertexShader)(THIS_ IDirect3DVertexShader9** ppShader) PURE;
  // Counts are in four-float registers. For example, StartRegister 10 with Vector4fCount 2 writes
  // c10 and c11 and reads 8 floats from pConstantData.
  STDMETHOD(SetVertexShaderConstantF)(THIS_ UINT StartRegister, const float* pConstantData,
                                      UINT Vector4fCount) PURE;
  STDMETHOD(GetVertexShaderConstantF)(THIS_ UINT StartRegister, float* pConstantData,
                                      UINT Vector4fCount) PURE;
  // Integer constants are also four-component, so each register reads four ints.
  STDMETHOD(SetVertexShaderConstantI)(THIS_ UINT StartRegister, const int* pConstantData,
                                      UINT Vector4iCount) PURE;
  STDMETHOD(GetVertexShaderConstantI)(THIS_ UINT StartRegister, int* pConstantData,
                                      UINT Vector4iCount) PURE;
  STDMETHOD(SetVertexShaderConstantB)(THIS_ UINT StartRegister, const BOOL* pConstantData,
                                      UINT BoolCount) PURE;
  STDMETHOD(GetVertexShaderConstantB)(THIS_ UINT StartRegister, BOOL* pConstantData,
                                      UINT BoolCount) PURE;
  // Stride is the byte distance between vertices. Vertex i of this stream is read at OffsetInBytes
  // plus i times Stride in the buffer.
  STDMETHOD(SetStreamSource)(THIS_ UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                             UINT OffsetInBytes, UINT Stride) PURE;
  STDMETHOD(GetStreamSource)(THIS_ UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                             UINT* pOffsetInBytes, UINT* pStride) PURE;
  STDMETHOD(SetStreamSourceFreq)(THIS_ UINT StreamNumber, UINT Setting) PURE;
  STDMETHOD(GetStreamSourceFreq)(THIS_ UINT StreamNumber, UINT* pSetting) PURE;
  STDMETHOD(SetIndices)(THIS_ IDirect3DIndexBuffer9* pIndexData) PURE;
  STDMETHOD(GetIndices)(THIS_ IDirect3DIndexBuffer9** ppIndexData) PURE;
  STDMETHOD(CreatePixelShader)(THIS_ const DWORD* pFunction,
                               IDirect3DPixelShader9** ppShader) PURE;
  STDMETHOD(SetPixelShader)(THIS_ IDirect3DPixelShader9* pShader) PURE;
  STDMETHOD(GetPixelShader)(THIS_ IDirect3DPixelShader9** ppShader) PURE;
  STDMETHOD(SetPixelShaderConstantF)(THIS_ UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount) PURE;
  STDMETHOD(GetPixelShaderConstantF)(THIS_ UINT StartRegister, float* pConstantData,
                                     UINT Vector4fCount) PURE;
  STDMETHOD(SetPixelShaderConstantI)(THIS_ UINT StartRegister, const int* pConstantData,
                                     UINT Vector4iCount) PURE;
  STDMETHOD(GetPixelShaderConstantI)(THIS_ UINT StartRegister, int* pConstantData,
                                     UINT Vector4iCount) PURE;
  STDMETHOD(SetPixelShaderConstantB)(THIS_ UINT StartRegister, const BOOL* pConstantData,
                                     UINT BoolCount) PURE;
  STDMETHOD(GetPixelShaderConstantB)(THIS_ UINT StartRegister, BOOL* pConstantData,
                                     UINT BoolCount) PURE;
  // In Direct3D 9, a nonzero Handle caches the patch for later draws until DeletePatch frees it.
  // Handle 0 draws without caching.
  STDMETHOD(DrawRectPatch)(THIS_ UINT Handle, const float* pNumSegs,
                           const D3DRECTPATCH_INFO* pRectPatchInfo) PURE;
  STDMETHOD(DrawTriPatch)(THIS_ UINT Handle, const float* pNumSegs,
                          const D3DTRIPATCH_INFO* pTriPatchInfo) PURE;
  STDMETHOD(DeletePatch)(THIS_ UINT Handle) PURE;
  STDMETHOD(CreateQuery)(THIS_ D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) PURE;
};
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DDevice9* PDIRECT3DDEVICE9;

// Capture refreshes the values of the states the block already holds from the device. Apply writes
// them back to the device.
DECLARE_INTERFACE_(IDirect3DStateBlock9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  STDMETHOD(Capture)(THIS) PURE;
  STDMETHOD(Apply)(THIS) PURE;
};
typedef IDirect3DStateBlock9* LPDIRECT3DSTATEBLOCK9;

DECLARE_INTERFACE_(IDirect3DSwapChain9, IUnknown) {
  // This differs from the device's Present only in the extra dwFlags argument, and it presents
  // this swap chain alone.
  STDMETHOD(Present)(THIS_ const RECT* pSourceRect, const RECT* pDestRect,
                     HWND hDestWindowOverride, const RGNDATA* pDirtyRegion, DWORD dwFlags) PURE;
  STDMETHOD(GetFrontBufferData)(THIS_ IDirect3DSurface9* pDestSurface) PURE;
  STDMETHOD(GetBackBuffer)(THIS_ UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                           IDirect3DSurface9** ppBackBuffer) PURE;
  STDMETHOD(GetRasterStatus)(THIS_ D3DRASTER_STATUS* pRasterStatus) PURE;
  STDMETHOD(GetDisplayMode)(THIS_ D3DDISPLAYMODE* pMode) PURE;
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  STDMETHOD(GetPresentParameters)(THIS_ D3DPRESENT_PARAMETERS* pPresentationParameters) PURE;
};
typedef IDirect3DSwapChain9* LPDIRECT3DSWAPCHAIN9;

// The base of textures, surfaces and buffers.
DECLARE_INTERFACE_(IDirect3DResource9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, const void* pData, DWORD SizeOfData,
                            DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  // In Direct3D 9, SetPriority returns the previous priority, not a status code.
  STDMETHOD_(DWORD, SetPriority)(THIS_ DWORD PriorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)(THIS) PURE;
  STDMETHOD_(void, PreLoad)(THIS) PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)(THIS) PURE;
};
typedef IDirect3DResource9* LPDIRECT3DRESOURCE9;

DECLARE_INTERFACE_(IDirect3DVertexDeclaration9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  // With pElement null, writes only the element count (D3DDECL_END included) to *pNumElements.
  STDMETHOD(GetDeclaration)(THIS_ D3DVERTEXELEMENT9* pElement, UINT* pNumElements) PURE;
};
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;

DECLARE_INTERFACE_(IDirect3DVertexShader9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  // With pData null, writes only the token stream's size in bytes to *pSizeOfData.
  STDMETHOD(GetFunction)(THIS_ void* pData, UINT* pSizeOfData) PURE;
};
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;

DECLARE_INTERFACE_(IDirect3DPixelShader9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  // This follows the same two-step pattern as the vertex shader's GetFunction. First call with
  // pData null to learn the byte size, then allocate that much and call again.
  STDMETHOD(GetFunction)(THIS_ void* pData, UINT* pSizeOfData) PURE;
};
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;

DECLARE_INTERFACE_(IDirect3DBaseTexture9, IDirect3DResource9) {
  // In Direct3D 9, SetLOD returns the previous LOD, and GetLevelCount returns how many mip levels
  // the texture holds.
  STDMETHOD_(DWORD, SetLOD)(THIS_ DWORD LODNew) PURE;
  STDMETHOD_(DWORD, GetLOD)(THIS) PURE;
  STDMETHOD_(DWORD, GetLevelCount)(THIS) PURE;
  STDMETHOD(SetAutoGenFilterType)(THIS_ D3DTEXTUREFILTERTYPE FilterType) PURE;
  STDMETHOD_(D3DTEXTUREFILTERTYPE, GetAutoGenFilterType)(THIS) PURE;
  // This fills the lower mip levels from the top one, using the filter chosen by
  // SetAutoGenFilterType.
  STDMETHOD_(void, GenerateMipSubLevels)(THIS) PURE;
};
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;

DECLARE_INTERFACE_(IDirect3DTexture9, IDirect3DBaseTexture9) {
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DSURFACE_DESC* pDesc) PURE;
  STDMETHOD(GetSurfaceLevel)(THIS_ UINT Level, IDirect3DSurface9** ppSurfaceLevel) PURE;
  // pRect null locks the whole level. Fails with D3DERR_INVALIDCALL when the level is already
  // locked, the level does not exist, or the rectangle is empty or outside the level.
  STDMETHOD(LockRect)(THIS_ UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                      DWORD Flags) PURE;
  // Each LockRect on a level is paired with an UnlockRect on the same Level. The pointer returned
  // by the lock should not be used after the unlock.
  STDMETHOD(UnlockRect)(THIS_ UINT Level) PURE;
  STDMETHOD(AddDirtyRect)(THIS_ const RECT* pDirtyRect) PURE;
};
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;

DECLARE_INTERFACE_(IDirect3DVolumeTexture9, IDirect3DBaseTexture9) {
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DVOLUME_DESC* pDesc) PURE;
  STDMETHOD(GetVolumeLevel)(THIS_ UINT Level, IDirect3DVolume9** ppVolumeLevel) PURE;
  // The locked box gives both RowPitch and SlicePitch. For example, the texel at (x, y, z) lies at
  // pBits + z*SlicePitch + y*RowPitch + x*bytesPerTexel.
  STDMETHOD(LockBox)(THIS_ UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox,
                     DWORD Flags) PURE;
  STDMETHOD(UnlockBox)(THIS_ UINT Level) PURE;
  STDMETHOD(AddDirtyBox)(THIS_ const D3DBOX* pDirtyBox) PURE;
};
typedef IDirect3DVolumeTexture9* LPDIRECT3DVOLUMETEXTURE9;

DECLARE_INTERFACE_(IDirect3DCubeTexture9, IDirect3DBaseTexture9) {
  STDMETHOD(GetLevelDesc)(THIS_ UINT Level, D3DSURFACE_DESC* pDesc) PURE;
  STDMETHOD(GetCubeMapSurface)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level,
                               IDirect3DSurface9** ppCubeMapSurface) PURE;
  // FaceType picks one of the six faces. Each face has its own mip levels, so face and level
  // together name one surface.
  STDMETHOD(LockRect)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect,
                      const RECT* pRect, DWORD Flags) PURE;
  STDMETHOD(UnlockRect)(THIS_ D3DCUBEMAP_FACES FaceType, UINT Level) PURE;
  STDMETHOD(AddDirtyRect)(THIS_ D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) PURE;
};
typedef IDirect3DCubeTexture9* LPDIRECT3DCUBETEXTURE9;

DECLARE_INTERFACE_(IDirect3DVertexBuffer9, IDirect3DResource9) {
  // SizeToLock 0 (with OffsetToLock 0) locks the whole buffer. Fails with D3DERR_INVALIDCALL when
  // the range lies outside the buffer or ppbData is null. Locks nest: each Lock needs an Unlock.
  STDMETHOD(Lock)(THIS_ UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) PURE;
  // Fails with D3DERR_INVALIDCALL when the buffer is not locked.
  STDMETHOD(Unlock)(THIS) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DVERTEXBUFFER_DESC* pDesc) PURE;
};
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;

DECLARE_INTERFACE_(IDirect3DIndexBuffer9, IDirect3DResource9) {
  // This has the same signature as the vertex buffer's Lock, with offsets and sizes in bytes.
  STDMETHOD(Lock)(THIS_ UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) PURE;
  STDMETHOD(Unlock)(THIS) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DINDEXBUFFER_DESC* pDesc) PURE;
};
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;

DECLARE_INTERFACE_(IDirect3DSurface9, IDirect3DResource9) {
  // riid names the interface wanted for the object that holds this surface, for example a texture.
  // On success *ppContainer holds a reference the caller must Release.
  STDMETHOD(GetContainer)(THIS_ REFIID riid, void** ppContainer) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DSURFACE_DESC* pDesc) PURE;
  // Pitch can exceed width times bytes per texel. For example, in a 100-texel-wide 32-bit surface,
  // row 3 starts at pBits + 3*Pitch, which is at least 1200 bytes in.
  STDMETHOD(LockRect)(THIS_ D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) PURE;
  STDMETHOD(UnlockRect)(THIS) PURE;
  // GetDC and ReleaseDC are used in pairs, and the HDC from GetDC is the one passed back.
  STDMETHOD(GetDC)(THIS_ HDC* phdc) PURE;
  STDMETHOD(ReleaseDC)(THIS_ HDC hdc) PURE;
};
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;

// Unlike surfaces, this derives from IUnknown rather than IDirect3DResource9. That is why it
// declares its own private-data and GetDevice methods.
DECLARE_INTERFACE_(IDirect3DVolume9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  STDMETHOD(SetPrivateData)(THIS_ REFGUID refguid, const void* pData, DWORD SizeOfData,
                            DWORD Flags) PURE;
  STDMETHOD(GetPrivateData)(THIS_ REFGUID refguid, void* pData, DWORD* pSizeOfData) PURE;
  STDMETHOD(FreePrivateData)(THIS_ REFGUID refguid) PURE;
  STDMETHOD(GetContainer)(THIS_ REFIID riid, void** ppContainer) PURE;
  STDMETHOD(GetDesc)(THIS_ D3DVOLUME_DESC* pDesc) PURE;
  STDMETHOD(LockBox)(THIS_ D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) PURE;
  STDMETHOD(UnlockBox)(THIS) PURE;
};
typedef IDirect3DVolume9* LPDIRECT3DVOLUME9;

// Call order: Issue starts or ends what the query measures. GetData then copies up to dwSize bytes
// of the result, and GetDataSize tells how large that buffer must be.
DECLARE_INTERFACE_(IDirect3DQuery9, IUnknown) {
  STDMETHOD(GetDevice)(THIS_ IDirect3DDevice9** ppDevice) PURE;
  STDMETHOD_(D3DQUERYTYPE, GetType)(THIS) PURE;
  STDMETHOD_(DWORD, GetDataSize)(THIS) PURE;
  STDMETHOD(Issue)(THIS_ DWORD dwIssueFlags) PURE;
  STDMETHOD(GetData)(THIS_ void* pData, DWORD dwSize, DWORD dwGetDataFlags) PURE;
};
typedef IDirect3DQuery9* LPDIRECT3DQUERY9;

// Creates the Direct3D object. SDKVersion must be D3D_SDK_VERSION (32); any other value gives
// null. The caller owns one reference.
extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion);
