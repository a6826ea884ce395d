// device_defaults.cpp - the documented default of every device state, the device's
// capabilities, and the display mode it reports.
#include <cstring>

#include <window_surface.h>

#include "device.h"

namespace d3d9sw {
namespace {

// Float render states live in DWORD slots as raw bit patterns; memcpy copies the bits without
// breaking aliasing rules, so FloatBits(1.f) stores the same 32 bits a caller reads back and
// reinterprets as 1.0.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

// Zero-initialising first leaves every element off the diagonal at 0, so only the four diagonal
// entries need setting; SetDefaultState puts this in every transform slot.
D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.f;
  return m;
}

}  // namespace

// Reported before any window system runs: the headless backend's default virtual screen.
constexpr int kFallbackScreenWidth = 1920;
constexpr int kFallbackScreenHeight = 1080;
// Every mode ScreenMode returns reports this refresh rate, whatever the window system says about
// the screen.
constexpr UINT kRefreshRate = 60;

// Starts from the fallback and asks the window system; if the call fails or gives a zero or
// negative side, both sides go back to the fallback. This keeps a partly written or negative
// result from reaching the UINT casts, where -1 would become a huge width. The format is always
// X8R8G8B8.
D3DDISPLAYMODE ScreenMode() {
  int width = kFallbackScreenWidth, height = kFallbackScreenHeight;
  if (!win32::GetScreenSize(&width, &height) || width <= 0 || height <= 0) {
    width = kFallbackScreenWidth;
    height = kFallbackScreenHeight;
  }
  return {static_cast<UINT>(width), static_cast<UINT>(height), kRefreshRate, D3DFMT_X8R8G8B8};
}

// Resets every render, stage and sampler state, transform and binding. autoDepth decides whether
// depth testing starts on, and width and height size the viewport and the scissor rectangle.
void SetDefaultState(DeviceState& s, bool autoDepth, UINT width, UINT height) {
  // Clearing the whole array first makes every state not listed below read 0, so the lines below
  // only need the states whose default is not 0 or is worth spelling out.
  std::memset(s.rs, 0, sizeof s.rs);
  DWORD* rs = s.rs;
  // Depth testing starts on only when the device has an automatic depth buffer.
  rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_ALPHATESTENABLE] = FALSE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAREF] = 0;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_DITHERENABLE] = FALSE;
  rs[D3DRS_ALPHABLENDENABLE] = FALSE;
  rs[D3DRS_FOGENABLE] = FALSE;
  rs[D3DRS_SPECULARENABLE] = FALSE;
  rs[D3DRS_FOGCOLOR] = 0;
  rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
  // Fog start, end and density are floats, stored through FloatBits, as are the point sizes and
  // tessellation levels further down.
  rs[D3DRS_FOGSTART] = FloatBits(0.f);
  rs[D3DRS_FOGEND] = FloatBits(1.f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.f);
  rs[D3DRS_RANGEFOGENABLE] = FALSE;
  rs[D3DRS_STENCILENABLE] = FALSE;
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILREF] = 0;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_AMBIENT] = 0;
  rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_NORMALIZENORMALS] = FALSE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_VERTEXBLEND] = D3DVBF_DISABLE;
  rs[D3DRS_CLIPPLANEENABLE] = 0;
  rs[D3DRS_POINTSIZE] = FloatBits(1.f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.f);
  rs[D3DRS_POINTSPRITEENABLE] = FALSE;
  rs[D3DRS_POINTSCALEENABLE] = FALSE;
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.f);
  rs[D3DRS_POINTSCALE_B] = FloatBits(0.f);
  rs[D3DRS_POINTSCALE_C] = FloatBits(0.f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_PATCHEDGESTYLE] = D3DPATCHEDGE_DISCRETE;
  rs[D3DRS_DEBUGMONITORTOKEN] = D3DDMT_ENABLE;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.f);
  rs[D3DRS_INDEXEDVERTEXBLENDENABLE] = FALSE;
  // 0x0000000F turns on writes to all four channels, red, green, blue and alpha; the three extra
  // targets below get the same mask.
  rs[D3DRS_COLORWRITEENABLE] = 0x0000000F;
  rs[D3DRS_TWEENFACTOR] = FloatBits(0.f);
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
  rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
  rs[D3DRS_SCISSORTESTENABLE] = FALSE;
  rs[D3DRS_SLOPESCALEDEPTHBIAS] = 0;
  rs[D3DRS_ANTIALIASEDLINEENABLE] = FALSE;
  rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.f);
  rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.f);
  rs[D3DRS_ADAPTIVETESS_X] = FloatBits(0.f);
  rs[D3DRS_ADAPTIVETESS_Y] = FloatBits(0.f);
  rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.f);
  rs[D3DRS_ADAPTIVETESS_W] = FloatBits(0.f);
  rs[D3DRS_ENABLEADAPTIVETESSELLATION] = FALSE;
  rs[D3DRS_TWOSIDEDSTENCILMODE] = FALSE;
  rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_COLORWRITEENABLE1] = 0x0000000F;
  rs[D3DRS_COLORWRITEENABLE2] = 0x0000000F;
  rs[D3DRS_COLORWRITEENABLE3] = 0x0000000F;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRGBWRITEENABLE] = 0;
  rs[D3DRS_DEPTHBIAS] = 0;
  rs[D3DRS_SEPARATEALPHABLENDENABLE] = FALSE;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  // Each stage is zeroed and then given its defaults. TEXCOORDINDEX equals the stage number, so
  // stage 2 reads coordinate set 2.
  for (int stage = 0; stage < kMaxStages; ++stage) {
    DWORD* ts = s.stages[stage];
    std::memset(ts, 0, sizeof(DWORD) * kStageStateCount);
    // Only stage 0 starts active: it modulates texture by current colour. Later stages are
    // disabled, and StageCoordinatesFor and Snapshot stop at the first disabled stage, so by
    // default one stage counts.
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = (DWORD)stage;
    ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    ts[D3DTSS_CONSTANT] = 0;
  }
  // Every sampler slot starts with wrap addressing, point filtering, no mip filter and an
  // anisotropy of 1, which matches the MaxAnisotropy cap.
  for (int i = 0; i < kSamplerSlots; ++i) {
    DWORD* ss = s.samplers[i];
    std::memset(ss, 0, sizeof(DWORD) * kSamplerStateCount);
    ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_BORDERCOLOR] = 0;
    ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MIPMAPLODBIAS] = 0;
    ss[D3DSAMP_MAXMIPLEVEL] = 0;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
    ss[D3DSAMP_SRGBTEXTURE] = 0;
    ss[D3DSAMP_ELEMENTINDEX] = 0;
    ss[D3DSAMP_DMAPOFFSET] = 0;
  }
  // All transforms, the texture transforms included, start as identity.
  for (D3DMATRIX& m : s.transforms) m = Identity();
  // The viewport covers the whole width x height with depth 0 to 1, and the scissor rectangle
  // below is the same area.
  s.viewport = {0, 0, width, height, 0.f, 1.f};
  s.material = {};
  s.lights.clear();
  s.lightEnabled.clear();
  std::memset(s.clipPlanes, 0, sizeof s.clipPlanes);
  s.scissor = {0, 0, (LONG)width, (LONG)height};
  // The clip union starts empty and the clip intersection starts with every bit set.
  s.clipStatus = {0, 0xFFFFFFFF};
  // Reset(nullptr) drops each bound texture's internal count. The raw interface pointer is cleared
  // with it because Snapshot reads textureIfaces, and the two must stay in step.
  for (int i = 0; i < kSamplerSlots; ++i) {
    s.textures[i].Reset(nullptr);
    s.textureIfaces[i] = nullptr;
  }
  // Each stream loses its buffer binding and returns to offset 0, stride 0 and frequency 1.
  for (auto& stream : s.streams) {
    stream.owner.Reset(nullptr);
    stream.buffer = nullptr;
    stream.offset = stream.stride = 0;
    stream.frequency = 1;
  }
  // The index buffer, declaration and shaders are released through their Bound owners. With no
  // declaration, an FVF of 0 and empty fvfElements, Draw rejects any draw that also has no vertex
  // shader.
  s.indexOwner.Reset(nullptr);
  s.indices = nullptr;
  s.declOwner.Reset(nullptr);
  s.declaration = nullptr;
  s.fvf = 0;
  s.fvfElements.clear();
  s.vsOwner.Reset(nullptr);
  s.psOwner.Reset(nullptr);
  s.vertexShader = nullptr;
  s.pixelShader = nullptr;
  // All vertex and pixel shader constants, float, integer and boolean, start at zero.
  std::memset(s.vsF, 0, sizeof s.vsF);
  std::memset(s.vsI, 0, sizeof s.vsI);
  std::memset(s.vsB, 0, sizeof s.vsB);
  std::memset(s.psF, 0, sizeof s.psF);
  std::memset(s.psI, 0, sizeof s.psI);
  std::memset(s.psB, 0, sizeof s.psB);
  s.nPatchSegments = 0.f;
  s.currentPalette = 0xFFFF;
}

// The whole struct is zeroed first, so any cap not set below reads as unsupported or zero.
void FillCaps(D3DCAPS9* c) {
  std::memset(c, 0, sizeof *c);
  c->DeviceType = D3DDEVTYPE_HAL;
  c->AdapterOrdinal = 0;
  c->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  c->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
  c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
               D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
               D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
               D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                         D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                         D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                         D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_PERSTAGECONSTANT |
                         D3DPMISCCAPS_SEPARATEALPHABLEND;
  // Fog: per vertex (with range fog) and per pixel from depth; pixel fog is never w-based.
  c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS |
                  D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                  D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE |
                  D3DPRASTERCAPS_ZFOG;
  // One mask, all eight comparison functions, serves both depth and alpha tests.
  DWORD cmp = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
              D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
              D3DPCMPCAPS_ALWAYS;
  c->ZCmpCaps = cmp;
  c->AlphaCmpCaps = cmp;
  // The same blend factors are offered for source and destination.
  DWORD blend = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                D3DPBLENDCAPS_INVDESTCOLOR | D3DPBLENDCAPS_SRCALPHASAT |
                D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA |
                D3DPBLENDCAPS_BLENDFACTOR;
  c->SrcBlendCaps = blend;
  c->DestBlendCaps = blend;
  c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                 D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                   D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP |
                   D3DPTEXTURECAPS_MIPCUBEMAP;
  // Point and linear filtering are offered for minification, magnification and mips, the same for
  // 2D and cube textures.
  DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                  D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                  D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c->TextureFilterCaps = filters;
  c->CubeTextureFilterCaps = filters;
  c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                          D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                          D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
  // Textures may be up to 8192 on a side.
  c->MaxTextureWidth = 8192;
  c->MaxTextureHeight = 8192;
  c->MaxTextureRepeat = 8192;
  c->MaxTextureAspectRatio = 8192;
  c->MaxAnisotropy = 1;
  c->MaxVertexW = 1e10f;
  // Matches the guard band of primitive assembly: 4096 pixels beyond a 4096-pixel viewport.
  c->GuardBandLeft = -4096.f;
  c->GuardBandTop = -4096.f;
  // 8191 is the right edge of a 4096-pixel viewport plus 4096 pixels of guard band: 4096 + 4096 -
  // 1.
  c->GuardBandRight = 8191.f;
  c->GuardBandBottom = 8191.f;
  c->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                   D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                   D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_TWOSIDED;
  // The low bits of FVFCaps give the number of texture coordinate sets, here 8; point size in
  // vertices is also reported.
  c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
  c->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                     D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                     D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
                     D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_ADDSMOOTH |
                     D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                     D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM |
                     D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR |
                     D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA | D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR |
                     D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA | D3DTEXOPCAPS_DOTPRODUCT3 |
                     D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP | D3DTEXOPCAPS_BUMPENVMAP |
                     D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
  // Both counts use kMaxStages, the same constant the stage loop in SetDefaultState runs over.
  c->MaxTextureBlendStages = kMaxStages;
  c->MaxSimultaneousTextures = kMaxStages;
  // Texture coordinates generated in camera space (not sphere maps) and texture matrices.
  c->VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                            D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER |
                            D3DVTXPCAPS_TEXGEN;
  // FinishLighting stops copying enabled lights once it has kMaxActiveLights, so any further
  // enabled light is skipped.
  c->MaxActiveLights = kMaxActiveLights;
  // Six planes match UserClipPlanes, which tests only bits 0 to 5 of D3DRS_CLIPPLANEENABLE.
  c->MaxUserClipPlanes = 6;
  c->MaxVertexBlendMatrices = 1;
  c->MaxPointSize = 1.f;
  c->MaxPrimitiveCount = 0xFFFFF;
  // Draw rejects any draw whose referenced index span reaches 0xFFFFFF, in line with this cap.
  c->MaxVertexIndex = 0xFFFFFF;
  // Sixteen streams match Draw, which fills 16 stream slots and masks element streams with & 15.
  c->MaxStreams = 16;
  c->MaxStreamStride = 508;
  c->VertexShaderVersion = D3DVS_VERSION(3, 0);
  // Draw passes kVertexConstF as the size of the vertex shader's float constants, so the cap and
  // the array agree.
  c->MaxVertexShaderConst = kVertexConstF;
  c->PixelShaderVersion = D3DPS_VERSION(3, 0);
  c->PixelShader1xMaxValue = kPixelShader1xMaxValue;
  c->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
  c->MasterAdapterOrdinal = 0;
  c->AdapterOrdinalInGroup = 0;
  c->NumberOfAdaptersInGroup = 1;
  c->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                 D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N |
                 D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
  // Only one render target can be bound at once.
  c->NumSimultaneousRTs = 1;
  // In order: flow-control caps none, dynamic flow depth 24, 32 temporaries, static flow depth 4;
  // the pixel version adds 512 instruction slots.
  c->VS20Caps = {0, 24, 32, 4};
  c->PS20Caps = {0, 24, 32, 4, 512};
  c->MaxVShaderInstructionsExecuted = 65535;
  c->MaxPShaderInstructionsExecuted = 65535;
  // Shader model 3.0 programs get 512 instruction slots, and up to 65535 executed instructions per
  // the lines above.
  c->MaxVertexShader30InstructionSlots = 512;
  c->MaxPixelShader30InstructionSlots = 512;
}

}  // namespace d3d9sw
