// device_state.cpp - the device's Set / Get methods: transforms, viewport, material, lights,
// render, texture-stage and sampler states, bindings and shader constants.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device.h"
#include "matrix_multiply.h"
#include "pipeline/vertex_processing.h"

namespace d3d9sw {
namespace {

// Sampler numbers: 0-15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0-3 -> slots 0-20.
int SamplerSlot(DWORD sampler) {
  // Direct numbers below kMaxSamplers map to themselves. D3DDMAPSAMPLER and the four
  // vertex-texture samplers map to consecutive slots after them: D3DVERTEXTEXTURESAMPLER1 is
  // D3DDMAPSAMPLER + 2, so it lands in slot kMaxSamplers + 2. Any other number gives -1, and every
  // caller turns that into D3DERR_INVALIDCALL.
  if (sampler < (DWORD)kMaxSamplers) return (int)sampler;
  if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
    return kMaxSamplers + (int)(sampler - D3DDMAPSAMPLER);
  return -1;
}

// Copies count registers of M elements each, starting at register start. The bound is tested as
// count > N - start, not start + count > N, so a huge count cannot wrap the sum. With N = 256,
// start = 250 and count = 10, the test is 10 > 6 and the call fails. A count of zero passes and
// copies nothing.
template <class T, size_t N, size_t M>
HRESULT SetConstants(T (&dest)[N][M], UINT start, const T* data, UINT count) {
  if (!data || start >= N || count > N - start) return D3DERR_INVALIDCALL;
  std::memcpy(&dest[start][0], data, sizeof(T) * M * count);
  return D3D_OK;
}
template <class T, size_t N, size_t M>
HRESULT GetConstants(const T (&src)[N][M], UINT start, T* data, UINT count) {
  if (!data || start >= N || count > N - start) return D3DERR_INVALIDCALL;
  std::memcpy(data, &src[start][0], sizeof(T) * M * count);
  return D3D_OK;
}
// Same range rule as the register templates, but each BOOL constant is one element rather than a
// row.
template <size_t N>
HRESULT SetBools(BOOL (&dest)[N], UINT start, const BOOL* data, UINT count) {
  if (!data || start >= N || count > N - start) return D3DERR_INVALIDCALL;
  std::memcpy(&dest[start], data, sizeof(BOOL) * count);
  return D3D_OK;
}
template <size_t N>
HRESULT GetBools(const BOOL (&src)[N], UINT start, BOOL* data, UINT count) {
  if (!data || start >= N || count > N - start) return D3DERR_INVALIDCALL;
  std::memcpy(data, &src[start], sizeof(BOOL) * count);
  return D3D_OK;
}

std::string LogViewport(const D3DVIEWPORT9* vp) {
  if (!vp) return "NULL";
  char buf[96];
  // MinZ and MaxZ are floats; they are promoted to double for %g.
  std::snprintf(buf, sizeof buf, "{%u, %u, %u, %u, %g, %g}", vp->X, vp->Y, vp->Width, vp->Height,
                vp->MinZ, vp->MaxZ);
  return buf;
}

std::string FloatList(const float* data, UINT count) {
  if (!data) return "NULL";
  std::string out = "{";
  // Logging stops after 64 values so a large constant upload does not build an unbounded log line.
  for (UINT i = 0; i < count && i < 64; ++i) {
    if (i) out += ", ";
    out += LogFloat(data[i]);
  }
  return out + "}";
}

}  // namespace

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  D3D9_LOG("SetTransform", LogTransform(state), LogMatrix(m));
  // The cast to DWORD makes a negative enum value compare as a huge unsigned number, so one
  // comparison rejects both ends of the range.
  if (!m || (DWORD)state >= (DWORD)kTransformSlots) return D3DERR_INVALIDCALL;
  state_.transforms[state] = *m;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
  D3D9_LOG("GetTransform", LogTransform(state), LogPtr(m));
  if (!m || (DWORD)state >= (DWORD)kTransformSlots) return D3DERR_INVALIDCALL;
  *m = state_.transforms[state];
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  D3D9_LOG("MultiplyTransform", LogTransform(state), LogMatrix(m));
  if (!m || (DWORD)state >= (DWORD)kTransformSlots) return D3DERR_INVALIDCALL;
  // The passed matrix is the left operand and the stored transform the right. The product replaces
  // the stored value in place, so repeated calls accumulate.
  state_.transforms[state] = Multiply(*m, state_.transforms[state]);
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
  D3D9_LOG("SetViewport", LogViewport(vp));
  // A zero width or height describes an empty region and is refused before any other check.
  if (!vp || vp->Width == 0 || vp->Height == 0) return D3DERR_INVALIDCALL;
  // A viewport may reach beyond the render target (drawing stops at the target's edges); only
  // one that starts outside it describes no region of the target at all.
  if (vp->X >= (DWORD)renderer_.Width() || vp->Y >= (DWORD)renderer_.Height()) return D3DERR_INVALIDCALL;
  // The test is written as a negation of in-range checks, so a NaN depth fails every comparison
  // and is rejected too.
  if (!(vp->MinZ >= 0.f && vp->MinZ <= 1.f && vp->MaxZ >= 0.f && vp->MaxZ <= 1.f))
    return D3DERR_INVALIDCALL;
  state_.viewport = *vp;
  // Unlike transforms and material, a viewport change is reported through StateChanged.
  StateChanged();
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
  D3D9_LOG("GetViewport", LogPtr(vp));
  if (!vp) return D3DERR_INVALIDCALL;
  *vp = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* m) {
  D3D9_LOG("SetMaterial", LogPtr(m));
  if (!m) return D3DERR_INVALIDCALL;
  state_.material = *m;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* m) {
  D3D9_LOG("GetMaterial", LogPtr(m));
  if (!m) return D3DERR_INVALIDCALL;
  *m = state_.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
  D3D9_LOG("SetLight", LogDec(index), LogPtr(light));
  // Only the three light types from D3DLIGHT_POINT through D3DLIGHT_DIRECTIONAL are accepted. The
  // index is not bounded: lights is keyed by any DWORD.
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  state_.lights[index] = *light;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
  D3D9_LOG("GetLight", LogDec(index), LogPtr(light));
  // A light index counts as existing only once SetLight or LightEnable has stored an entry for it.
  auto it = state_.lights.find(index);
  if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *light = it->second;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  D3D9_LOG("LightEnable", LogDec(index), LogBool(enable));
  // This also runs when enable is FALSE, so disabling a never-set index still creates its default
  // light and makes GetLight succeed for it afterwards.
  if (!state_.lights.count(index)) {  // enabling an unset light gives it the default light
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.f, 1.f, 1.f, 0.f};
    light.Direction = {0.f, 0.f, 1.f};
    state_.lights[index] = light;
  }
  // Any nonzero enable is normalised to TRUE here; GetLightEnable reports enabled lights with its
  // own value.
  state_.lightEnabled[index] = enable ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  D3D9_LOG("GetLightEnable", LogDec(index), LogPtr(enable));
  // An index never given to SetLight or LightEnable fails, rather than reading as disabled.
  if (!enable || !state_.lights.count(index)) return D3DERR_INVALIDCALL;
  auto it = state_.lightEnabled.find(index);
  *enable = it != state_.lightEnabled.end() && it->second ? 128 : FALSE;  // Direct3D's TRUE here
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
  D3D9_LOG("SetClipPlane", LogDec(index), FloatList(plane, 4));
  // Six user clip planes are stored, each as four floats copied as given.
  if (!plane || index >= 6) return D3DERR_INVALIDCALL;
  std::memcpy(state_.clipPlanes[index], plane, sizeof(float) * 4);
  return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
  D3D9_LOG("GetClipPlane", LogDec(index), LogPtr(plane));
  if (!plane || index >= 6) return D3DERR_INVALIDCALL;
  std::memcpy(plane, state_.clipPlanes[index], sizeof(float) * 4);
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  D3D9_LOG("SetRenderState", LogRenderState(state), LogRenderStateValue(state, value));
  if ((DWORD)state >= (DWORD)kRenderStateCount) return D3DERR_INVALIDCALL;
  // StateChanged fires only when the value really differs, so setting the current value again
  // costs nothing.
  if (state_.rs[state] != value) {
    state_.rs[state] = value;
    StateChanged();
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  D3D9_LOG("GetRenderState", LogRenderState(state), LogPtr(value));
  if (!value || (DWORD)state >= (DWORD)kRenderStateCount) return D3DERR_INVALIDCALL;
  *value = state_.rs[state];
  return D3D_OK;
}

HRESULT Device::SetClipStatus(const D3DCLIPSTATUS9* status) {
  D3D9_LOG("SetClipStatus", LogPtr(status));
  if (!status) return D3DERR_INVALIDCALL;
  state_.clipStatus = *status;
  return D3D_OK;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS9* status) {
  D3D9_LOG("GetClipStatus", LogPtr(status));
  if (!status) return D3DERR_INVALIDCALL;
  *status = state_.clipStatus;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) {
  D3D9_LOG("GetTexture", LogDec(stage), LogPtr(pp));
  // The slot rule is the same as for samplers, so displacement-map and vertex-texture stages are
  // valid numbers here.
  int slot = SamplerSlot(stage);
  if (!pp || slot < 0) return D3DERR_INVALIDCALL;
  *pp = state_.textureIfaces[slot];
  // The returned interface gets its own reference; the caller must Release it. An empty slot
  // returns null and D3D_OK.
  if (*pp) (*pp)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  D3D9_LOG("SetTexture", LogDec(stage), LogObj(texture));
  int slot = SamplerSlot(stage);
  if (slot < 0) return D3DERR_INVALIDCALL;
  ChildCore* core = nullptr;
  if (texture) {
    core = dynamic_cast<ChildCore*>(texture);
    // Only objects built on ChildCore and created by this device may be bound; a texture from
    // another device is refused.
    if (!core || core->OwnerDevice() != this) return D3DERR_INVALIDCALL;
    // Scratch textures cannot be sampled; system-memory ones can (the device reads them in
    // place, as D3DDEVCAPS_TEXTURESYSTEMMEMORY says).
    auto* t2 = dynamic_cast<Texture*>(texture);
    auto* tc = dynamic_cast<CubeTexture*>(texture);
    // Only Texture and CubeTexture report a pool; any other texture kind falls through to
    // D3DPOOL_SCRATCH and is therefore refused below.
    D3DPOOL pool = t2 ? t2->Pool() : tc ? tc->Pool() : D3DPOOL_SCRATCH;
    if (pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  }
  // Rebinding the interface already in the slot returns early, so StateChanged does not fire.
  // Binding null to an empty slot also ends here.
  if (state_.textureIfaces[slot] == texture) return D3D_OK;
  // textures keeps the ChildCore object, while textureIfaces keeps the exact interface pointer
  // GetTexture hands back. Both are replaced together so they always name the same object or are
  // both empty.
  state_.textures[slot].Reset(core);
  state_.textureIfaces[slot] = texture;
  StateChanged();
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  D3D9_LOG("GetTextureStageState", LogDec(stage), LogStageState(type), LogPtr(value));
  // Stage numbers are bounded by kMaxStages directly; they do not go through the sampler slot
  // mapping.
  if (!value || stage >= (DWORD)kMaxStages || (DWORD)type >= (DWORD)kStageStateCount)
    return D3DERR_INVALIDCALL;
  *value = state_.stages[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  D3D9_LOG("SetTextureStageState", LogDec(stage), LogStageState(type),
           LogStageStateValue(type, value));
  if (stage >= (DWORD)kMaxStages || (DWORD)type >= (DWORD)kStageStateCount)
    return D3DERR_INVALIDCALL;
  // StateChanged fires only on an actual change, as with render states.
  if (state_.stages[stage][type] != value) {
    state_.stages[stage][type] = value;
    StateChanged();
  }
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  D3D9_LOG("GetSamplerState", LogDec(sampler), LogSamplerState(type), LogPtr(value));
  int slot = SamplerSlot(sampler);
  if (!value || slot < 0 || (DWORD)type >= (DWORD)kSamplerStateCount) return D3DERR_INVALIDCALL;
  *value = state_.samplers[slot][type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  D3D9_LOG("SetSamplerState", LogDec(sampler), LogSamplerState(type),
           LogSamplerStateValue(type, value));
  int slot = SamplerSlot(sampler);
  if (slot < 0 || (DWORD)type >= (DWORD)kSamplerStateCount) return D3DERR_INVALIDCALL;
  // Samplers share the slot mapping used by textures, so sampler state for slot kMaxSamplers + n
  // belongs to the same special sampler as that texture slot.
  if (state_.samplers[slot][type] != value) {
    state_.samplers[slot][type] = value;
    StateChanged();
  }
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* r) {
  D3D9_LOG("SetScissorRect", LogRect(r));
  if (!r) return D3DERR_INVALIDCALL;
  // The rectangle is stored as given, with no ordering or bounds check; StateChanged fires on
  // every call.
  state_.scissor = *r;
  StateChanged();
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* r) {
  D3D9_LOG("GetScissorRect", LogPtr(r));
  if (!r) return D3DERR_INVALIDCALL;
  *r = state_.scissor;
  return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software) {
  D3D9_LOG("SetSoftwareVertexProcessing", LogBool(software));
  // Only mixed devices can switch; both kinds run on the processor anyway.
  if (!(creation_.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)) return D3DERR_INVALIDCALL;
  // Any nonzero value is stored as TRUE.
  state_.softwareVertexProcessing = software ? TRUE : FALSE;
  return D3D_OK;
}

BOOL Device::GetSoftwareVertexProcessing() {
  D3D9_LOG("GetSoftwareVertexProcessing"); return state_.softwareVertexProcessing; }

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** pp) {
  D3D9_LOG("CreateVertexDeclaration", LogPtr(elements), LogPtr(pp));
  if (!elements || !pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  for (int i = 0;; ++i) {
    // Without the 0xFF stream marker within MAXD3DDECLLENGTH entries, the array is treated as
    // malformed instead of reading past it.
    if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;  // no end marker within the limit
    if (elements[i].Stream == 0xFF) break;
    const D3DVERTEXELEMENT9& e = elements[i];
    // Each element must use a stream below 16, a type below D3DDECLTYPE_UNUSED, usage, usage index
    // and method within their D3D maxima, and a 4-byte-aligned offset. An offset of 6, for
    // example, fails.
    if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Usage > MAXD3DDECLUSAGE ||
        e.UsageIndex > MAXD3DDECLUSAGEINDEX || e.Method > MAXD3DDECLMETHOD || (e.Offset & 3))
      return D3DERR_INVALIDCALL;
    // A usage and usage index pair may appear once per declaration, whatever its stream. Two
    // TEXCOORD 0 elements on streams 0 and 1 make the call fail.
    for (const D3DVERTEXELEMENT9& other : list)
      if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  *pp = new VertexDeclaration(this, std::move(list), 0);
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  D3D9_LOG("SetVertexDeclaration", LogObj(decl));
  auto* d = decl ? dynamic_cast<VertexDeclaration*>(decl) : nullptr;
  // Null unbinds. A non-null pointer must be a VertexDeclaration of this device.
  if (decl && (!d || d->OwnerDevice() != this)) return D3DERR_INVALIDCALL;
  state_.declOwner.Reset(d);
  state_.declaration = d;
  // Binding a declaration makes GetFVF report the declaration's own FVF; unbinding sets it to 0.
  state_.fvf = d ? d->Fvf() : 0;
  return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** pp) {
  D3D9_LOG("GetVertexDeclaration", LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = state_.declaration;
  if (*pp) (*pp)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
  D3D9_LOG("SetFVF", LogFVF(fvf));
  std::vector<D3DVERTEXELEMENT9> elements;
  UINT stride = 0;
  // An FVF of 0 skips conversion and leaves the element list empty. A nonzero one that cannot be
  // expressed as elements is refused, and nothing is changed.
  if (fvf && !ElementsFromFVF(fvf, &elements, &stride)) return D3DERR_INVALIDCALL;
  // An FVF replaces the declaration, as Direct3D does.
  state_.fvf = fvf;
  state_.fvfElements = std::move(elements);
  // Clearing the declaration means a later GetVertexDeclaration returns null until one is set
  // again.
  state_.declOwner.Reset(nullptr);
  state_.declaration = nullptr;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
  D3D9_LOG("GetFVF", LogPtr(fvf));
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** pp) {
  D3D9_LOG("CreateVertexShader", LogPtr(function), LogPtr(pp));
  if (!function || !pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  // The stream's length is not given: the decoder stops at the end token. The bound below only
  // caps a stream that has none.
  constexpr size_t kMaxShaderTokens = 1 << 20;
  // The decoder gets the kind, the token stream and the cap. A null result means the stream did
  // not decode as a vertex shader, and no object is created.
  auto program = DecodeShader(ShaderKind::Vertex, function, kMaxShaderTokens, nullptr);
  if (!program) return D3DERR_INVALIDCALL;
  *pp = new VertexShader(this, "vs", std::move(program));
  return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  D3D9_LOG("SetVertexShader", LogObj(shader));
  auto* s = shader ? dynamic_cast<VertexShader*>(shader) : nullptr;
  // Null unbinds; a non-null shader must be a VertexShader of this device.
  if (shader && (!s || s->OwnerDevice() != this)) return D3DERR_INVALIDCALL;
  // Unlike SetPixelShader, this has no early return for the same shader and does not call
  // StateChanged.
  state_.vsOwner.Reset(s);
  state_.vertexShader = s;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** pp) {
  D3D9_LOG("GetVertexShader", LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = state_.vertexShader;
  if (*pp) (*pp)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  // count is in four-float registers, so the log shows count * 4 floats, capped at 64.
  D3D9_LOG("SetVertexShaderConstantF", LogDec(start), FloatList(data, count * 4), LogDec(count));
  return SetConstants(state_.vsF, start, data, count);
}
HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
  D3D9_LOG("GetVertexShaderConstantF", LogDec(start), LogPtr(data), LogDec(count));
  return GetConstants(state_.vsF, start, data, count);
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
  D3D9_LOG("SetVertexShaderConstantI", LogDec(start), LogPtr(data), LogDec(count));
  return SetConstants(state_.vsI, start, data, count);
}
HRESULT Device::GetVertexShaderConstantI(UINT start, int* data, UINT count) {
  D3D9_LOG("GetVertexShaderConstantI", LogDec(start), LogPtr(data), LogDec(count));
  return GetConstants(state_.vsI, start, data, count);
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  D3D9_LOG("SetVertexShaderConstantB", LogDec(start), LogPtr(data), LogDec(count));
  return SetBools(state_.vsB, start, data, count);
}
HRESULT Device::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) {
  D3D9_LOG("GetVertexShaderConstantB", LogDec(start), LogPtr(data), LogDec(count));
  return GetBools(state_.vsB, start, data, count);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
  D3D9_LOG("SetStreamSource", LogDec(stream), LogObj(vb), LogDec(offset), LogDec(stride));
  // Sixteen streams are supported; the same bound appears in the declaration check.
  if (stream >= 16) return D3DERR_INVALIDCALL;
  auto* buffer = vb ? dynamic_cast<VertexBuffer*>(vb) : nullptr;
  if (vb && (!buffer || buffer->OwnerDevice() != this)) return D3DERR_INVALIDCALL;
  // The offset must be a multiple of 4. The stride is stored unchecked.
  if (offset & 3) return D3DERR_INVALIDCALL;
  DeviceState::Stream& s = state_.streams[stream];
  // Binding null clears both the held reference and the raw pointer, which unbinds the stream.
  s.owner.Reset(buffer);
  s.buffer = buffer;
  s.offset = offset;
  s.stride = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** pp, UINT* offset,
                                UINT* stride) {
  D3D9_LOG("GetStreamSource", LogDec(stream), LogPtr(pp), LogPtr(offset), LogPtr(stride));
  if (stream >= 16 || !pp || !offset || !stride) return D3DERR_INVALIDCALL;
  const DeviceState::Stream& s = state_.streams[stream];
  *pp = s.buffer;
  if (*pp) (*pp)->AddRef();
  *offset = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
  D3D9_LOG("SetStreamSourceFreq", LogDec(stream), LogHex(setting));
  if (stream >= 16) return D3DERR_INVALIDCALL;
  // The frequency word is stored raw, without decoding its flag bits.
  state_.streams[stream].frequency = setting;
  return D3D_OK;
}

HRESULT Device::GetStreamSourceFreq(UINT stream, UINT* setting) {
  D3D9_LOG("GetStreamSourceFreq", LogDec(stream), LogPtr(setting));
  if (stream >= 16 || !setting) return D3DERR_INVALIDCALL;
  *setting = state_.streams[stream].frequency;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* ib) {
  D3D9_LOG("SetIndices", LogObj(ib));
  auto* buffer = ib ? dynamic_cast<IndexBuffer*>(ib) : nullptr;
  // Null unbinds; a non-null buffer must be an IndexBuffer of this device.
  if (ib && (!buffer || buffer->OwnerDevice() != this)) return D3DERR_INVALIDCALL;
  state_.indexOwner.Reset(buffer);
  state_.indices = buffer;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** pp) {
  D3D9_LOG("GetIndices", LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = state_.indices;
  if (*pp) (*pp)->AddRef();
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** pp) {
  D3D9_LOG("CreatePixelShader", LogPtr(function), LogPtr(pp));
  if (!function || !pp) return D3DERR_INVALIDCALL;
  *pp = nullptr;
  constexpr size_t kMaxShaderTokens = 1 << 20;
  auto program = DecodeShader(ShaderKind::Pixel, function, kMaxShaderTokens, nullptr);
  if (!program) return D3DERR_INVALIDCALL;
  *pp = new PixelShader(this, "ps", std::move(program));
  return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  D3D9_LOG("SetPixelShader", LogObj(shader));
  auto* s = shader ? dynamic_cast<PixelShader*>(shader) : nullptr;
  if (shader && (!s || s->OwnerDevice() != this)) return D3DERR_INVALIDCALL;
  // Setting the shader already bound returns early, so StateChanged fires only on a real change.
  if (state_.pixelShader == s) return D3D_OK;
  state_.psOwner.Reset(s);
  state_.pixelShader = s;
  StateChanged();
  return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** pp) {
  D3D9_LOG("GetPixelShader", LogPtr(pp));
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = state_.pixelShader;
  if (*pp) (*pp)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  D3D9_LOG("SetPixelShaderConstantF", LogDec(start), FloatList(data, count * 4), LogDec(count));
  // StateChanged runs before the range check, so it fires whether or not the constants are then
  // stored.
  StateChanged();
  return SetConstants(state_.psF, start, data, count);
}
HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
  D3D9_LOG("GetPixelShaderConstantF", LogDec(start), LogPtr(data), LogDec(count));
  return GetConstants(state_.psF, start, data, count);
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
  D3D9_LOG("SetPixelShaderConstantI", LogDec(start), LogPtr(data), LogDec(count));
  // Integer constants are whole rows of M ints, copied by the same template as the float
  // registers.
  StateChanged();
  return SetConstants(state_.psI, start, data, count);
}
HRESULT Device::GetPixelShaderConstantI(UINT start, int* data, UINT count) {
  D3D9_LOG("GetPixelShaderConstantI", LogDec(start), LogPtr(data), LogDec(count));
  return GetConstants(state_.psI, start, data, count);
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
  D3D9_LOG("SetPixelShaderConstantB", LogDec(start), LogPtr(data), LogDec(count));
  // Boolean constants use the per-element template, so count here is a number of BOOLs.
  StateChanged();
  return SetBools(state_.psB, start, data, count);
}
HRESULT Device::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) {
  D3D9_LOG("GetPixelShaderConstantB", LogDec(start), LogPtr(data), LogDec(count));
  return GetBools(state_.psB, start, data, count);
}

}  // namespace d3d9sw
