// device_draw.cpp - draws: validation, the state snapshot, vertex processing over the vertices
// the indices use, and primitive assembly into the renderer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "device.h"
#include "matrix_multiply.h"
#include "pipeline/primitive_assembly.h"
#include "shader/decoded_program.h"

namespace d3d9sw {
namespace {

void UnpackColor(DWORD argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.f;
  out[1] = ((argb >> 8) & 255) / 255.f;
  out[2] = (argb & 255) / 255.f;
  out[3] = (argb >> 24) / 255.f;
}

bool ValidPrimitive(D3DPRIMITIVETYPE type) {
  return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

void FinishLighting(const DeviceState& state, const D3DMATRIX& view, FixedFunctionState& ff);

// The smallest and largest of `count` (at least one) indices; a plain loop, which the compiler
// turns into vector code.
template <typename Index>
void IndexRange(const Index* indices, UINT count, UINT& low, UINT& high) {
  Index lo = indices[0], hi = indices[0];
  for (UINT i = 1; i < count; ++i) {
    lo = std::min(lo, indices[i]);
    hi = std::max(hi, indices[i]);
  }
  low = lo, high = hi;
}

// The cofactors of a 4 x 4 matrix; returns its determinant.
double Cofactors(const D3DMATRIX& matrix, double cof[4][4]) {
  double a[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = matrix.m[r][c];
  auto minor3 = [&](int skipRow, int skipCol) {
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skipRow) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skipCol) cols[k++] = i;
    auto e = [&](int r, int c) { return a[rows[r]][cols[c]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cof[r][c] = ((r + c) & 1 ? -1.0 : 1.0) * minor3(r, c);
  double det = 0;
  for (int c = 0; c < 4; ++c) det += a[0][c] * cof[0][c];
  return det;
}

// The upper 3 x 3 of the inverse transpose of a whole 4 x 4 matrix: cofactors of the 4 x 4
// over its determinant (as for the affine case, a singular matrix leaves the cofactors).
void NonAffineNormalMatrix(const D3DMATRIX& matrix, float out[3][3]) {
  double cof[4][4];
  double det = Cofactors(matrix, cof);
  double inv = det != 0 ? 1.0 / det : 1.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = (float)(cof[r][c] * inv);
}

// The enabled user clip planes in clip space. With shaders they are given in clip space; for
// the fixed function in world space, and a world-space plane p becomes p x inverse(V P)^T.
int UserClipPlanes(const DeviceState& state, bool shader, float out[6][4]) {
  double cof[4][4];
  double det = 1;
  if (!shader) {
    det = Cofactors(Multiply(state.transforms[D3DTS_VIEW], state.transforms[D3DTS_PROJECTION]), cof);
    if (det == 0) return 0;  // a singular camera: no plane can be placed
  }
  int count = 0;
  for (int i = 0; i < 6; ++i) {
    if (!(state.rs[D3DRS_CLIPPLANEENABLE] & (1u << i))) continue;
    const float* p = state.clipPlanes[i];
    for (int j = 0; j < 4; ++j) {
      if (shader) {
        out[count][j] = p[j];
        continue;
      }
      double sum = 0;  // row j of inverse(V P) is column j of the cofactors, over det
      for (int k = 0; k < 4; ++k) sum += cof[k][j] * p[k];
      out[count][j] = (float)(sum / det);
    }
    ++count;
  }
  return count;
}

// The stages whose coordinates the vertices must make (all active stages, when one generates
// or transforms its coordinates; 0 when none does).
int StageCoordinatesFor(const DeviceState& state, StageCoordinates out[8]) {
  int active = 0;
  bool needed = false;
  while (active < kMaxStages && state.stages[active][D3DTSS_COLOROP] != D3DTOP_DISABLE) {
    const DWORD* ss = state.stages[active];
    needed |= (ss[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) != 0 ||
              (ss[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) != D3DTTFF_DISABLE;
    ++active;
  }
  if (!needed) return 0;
  for (int s = 0; s < active; ++s) {
    const DWORD* ss = state.stages[s];
    out[s].source = ss[D3DTSS_TEXCOORDINDEX];
    out[s].count = (int)std::min<DWORD>(ss[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF, 4);
    std::memcpy(out[s].matrix, state.transforms[D3DTS_TEXTURE0 + s].m, sizeof out[s].matrix);
  }
  return active;
}

// Camera-space transforms and lights for vertex lighting.
void SetUpLighting(const DeviceState& state, FixedFunctionState& ff) {
  const D3DMATRIX& view = state.transforms[D3DTS_VIEW];
  D3DMATRIX wv = Multiply(state.transforms[D3DTS_WORLD], view);
  std::memcpy(ff.worldView, wv.m, sizeof wv.m);
  const float (*m)[4] = wv.m;
  if (m[0][3] != 0.f || m[1][3] != 0.f || m[2][3] != 0.f || m[3][3] != 1.f) {
    NonAffineNormalMatrix(wv, ff.normalMatrix);
    return FinishLighting(state, view, ff);
  }
  // Normals transform by the inverse transpose of the matrix; for an affine one that is the
  // inverse transpose of its 3 x 3 part: cofactors over the determinant (a singular matrix
  // leaves the cofactors, which keep directions).
  float cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
    }
  float det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
  float inv = det != 0.f ? 1.f / det : 1.f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ff.normalMatrix[r][c] = cof[r][c] * inv;
  FinishLighting(state, view, ff);
}

// Lights and lighting switches, in camera space.
void FinishLighting(const DeviceState& state, const D3DMATRIX& view, FixedFunctionState& ff) {
  ff.specularEnable = state.rs[D3DRS_SPECULARENABLE] != 0;
  ff.localViewer = state.rs[D3DRS_LOCALVIEWER] != 0;
  ff.normalizeNormals = state.rs[D3DRS_NORMALIZENORMALS] != 0;
  ff.specularSource = state.rs[D3DRS_SPECULARMATERIALSOURCE];
  ff.lightCount = 0;
  for (const auto& [index, enabled] : state.lightEnabled) {
    if (!enabled || ff.lightCount == kMaxActiveLights) continue;
    auto it = state.lights.find(index);
    if (it == state.lights.end()) continue;
    const D3DLIGHT9& l = it->second;
    CameraLight& out = ff.lights[ff.lightCount++];
    out.type = l.Type;
    std::memcpy(out.diffuse, &l.Diffuse, sizeof out.diffuse);
    std::memcpy(out.specular, &l.Specular, sizeof out.specular);
    std::memcpy(out.ambient, &l.Ambient, sizeof out.ambient);
    const float* pos = &l.Position.x;
    const float* dir = &l.Direction.x;
    float length = 0.f;
    for (int c = 0; c < 3; ++c) {
      out.position[c] = pos[0] * view.m[0][c] + pos[1] * view.m[1][c] + pos[2] * view.m[2][c] + view.m[3][c];
      out.direction[c] = dir[0] * view.m[0][c] + dir[1] * view.m[1][c] + dir[2] * view.m[2][c];
      length += out.direction[c] * out.direction[c];
    }
    length = std::sqrt(length);
    if (length > 0.f)
      for (float& d : out.direction) d /= length;
    out.range = l.Range > 0.f ? l.Range : std::numeric_limits<float>::max();
    out.falloff = l.Falloff;
    out.attenuation[0] = l.Attenuation0, out.attenuation[1] = l.Attenuation1, out.attenuation[2] = l.Attenuation2;
    out.cosHalfTheta = std::cos(l.Theta * 0.5f);
    out.cosHalfPhi = std::cos(l.Phi * 0.5f);
  }
}

}  // namespace

// What the vertices compute for fog: nothing for per-pixel fog; otherwise the factor, from the
// fixed-function formula (D3DRS_FOGVERTEXMODE), the shader's fog output, or the vertices' own
// specular alpha (pre-transformed vertices, or no vertex formula).
void Device::SetUpVertexFog(VertexJob& job) const {
  const DWORD* rs = state_.rs;
  VertexFog& fog = job.fog;
  const bool pixelShader3 =
      state_.pixelShader && D3DSHADER_VERSION_MAJOR(ShaderVersion(*state_.pixelShader->Program())) >= 3;
  if (!rs[D3DRS_FOGENABLE] || rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE || pixelShader3) return;
  auto floatState = [&](D3DRENDERSTATETYPE s) {
    float f;
    std::memcpy(&f, &rs[s], sizeof f);
    return f;
  };
  if (job.shader) {
    fog.kind = VertexFog::kFromShader;
  } else if (IsPretransformed(job) || rs[D3DRS_FOGVERTEXMODE] == D3DFOG_NONE) {
    fog.kind = VertexFog::kFromSpecular;
  } else {
    fog.kind = VertexFog::kCompute;
    fog.formula = rs[D3DRS_FOGVERTEXMODE];
    fog.range = rs[D3DRS_RANGEFOGENABLE] != 0;
    fog.start = floatState(D3DRS_FOGSTART);
    fog.end = floatState(D3DRS_FOGEND);
    fog.density = floatState(D3DRS_FOGDENSITY);
    D3DMATRIX wv = Multiply(state_.transforms[D3DTS_WORLD], state_.transforms[D3DTS_VIEW]);
    std::memcpy(job.ff.worldView, wv.m, sizeof wv.m);
  }
}

std::shared_ptr<const DrawState> Device::Snapshot() {
  if (snapshot_) return snapshot_;
  auto st = std::make_shared<DrawState>();
  std::memcpy(st->rs, state_.rs, sizeof st->rs);
  std::memcpy(st->stages, state_.stages, sizeof st->stages);
  for (int i = 0; i < kMaxSamplers; ++i) {
    SamplerBinding& b = st->samplers[i];
    std::memcpy(b.states, state_.samplers[i], sizeof b.states);
    IDirect3DBaseTexture9* iface = state_.textureIfaces[i];
    int lod = 0;
    if (auto* t = dynamic_cast<Texture*>(iface)) {
      b.texture = t->Store().Data();
      lod = (int)t->Lod();
    } else if (auto* c = dynamic_cast<CubeTexture*>(iface)) {
      b.texture = c->Store().Data();
      lod = (int)c->Lod();
    }
    // D3DSAMP_MAXMIPLEVEL limits mipmapping only: without a mip filter it has no effect.
    int maxMip = (int)std::min<DWORD>(b.states[D3DSAMP_MAXMIPLEVEL], 31);
    b.firstLevel = b.states[D3DSAMP_MIPFILTER] == D3DTEXF_NONE ? lod : std::max(lod, maxMip);
  }
  if (state_.pixelShader) {
    st->pixelShader = state_.pixelShader->Program();
    std::memcpy(st->psConstF, state_.psF, sizeof st->psConstF);
    std::memcpy(st->psConstI, state_.psI, sizeof st->psConstI);
    std::memcpy(st->psConstB, state_.psB, sizeof st->psConstB);
    // Pixel shaders 1.0-1.3 read texture coordinates t0-t3, 1.4 t0-t5, later versions t0-t7.
    DWORD version = ShaderVersion(*st->pixelShader);
    int sets = D3DSHADER_VERSION_MAJOR(version) >= 2 ? 8 : D3DSHADER_VERSION_MINOR(version) >= 4 ? 6 : 4;
    st->attributeCount = kAttrTex0 + 4 * sets;
  } else {
    // The fixed-function stages read the coordinate sets their TEXCOORDINDEX names; where the
    // vertices made coordinates per stage, each stage reads its own.
    for (int s = 0; s < snapshotStageCount_; ++s) st->stages[s][D3DTSS_TEXCOORDINDEX] = (DWORD)s;
    int sets = 0;
    for (int s = 0; s < kMaxStages && st->stages[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++s)
      sets = std::max(sets, (int)(st->stages[s][D3DTSS_TEXCOORDINDEX] & 7) + 1);
    st->attributeCount = kAttrTex0 + 4 * sets;
  }
  // Bump-map matrices, for texbem/texbeml/bem and the D3DTOP_BUMPENVMAP stages alike.
  const D3DTEXTURESTAGESTATETYPE bump[6] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                            D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11,
                                            D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET};
  for (int s = 0; s < kMaxStages; ++s)
    for (int k = 0; k < 6; ++k) std::memcpy(&st->bumpEnv[s][k], &state_.stages[s][bump[k]], sizeof(float));
  const D3DVIEWPORT9& vp = state_.viewport;
  RECT clip = {(LONG)vp.X, (LONG)vp.Y,
               (LONG)std::min<uint64_t>((uint64_t)vp.X + vp.Width, (uint64_t)renderer_.Width()),
               (LONG)std::min<uint64_t>((uint64_t)vp.Y + vp.Height, (uint64_t)renderer_.Height())};
  if (state_.rs[D3DRS_SCISSORTESTENABLE]) {
    const RECT& sc = state_.scissor;
    clip = {std::max(clip.left, sc.left), std::max(clip.top, sc.top),
            std::min(clip.right, sc.right), std::min(clip.bottom, sc.bottom)};
  }
  st->clip = clip;
  st->lateDepthStencil = (st->pixelShader && st->pixelShader->writesDepth) ||
                         state_.rs[D3DRS_STENCILENABLE] != 0;
  // Fog applies after the stages and after pixel shaders up to 2.x; 3.0 shaders fog themselves.
  if (state_.rs[D3DRS_FOGENABLE] && !(st->pixelShader && st->pixelShader->major >= 3))
    st->fogMode = state_.rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? DrawState::kFogTable
                                                                : DrawState::kFogVertex;
  snapshot_ = st;
  return snapshot_;
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT count, const StreamInput* userStream0,
                     const void* indices, bool indices32, UINT firstIndex, INT baseVertex,
                     size_t indexLimit) {
  if (!inScene_ || !ValidPrimitive(type)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  const std::vector<D3DVERTEXELEMENT9>& elements =
      state_.declaration ? state_.declaration->Elements() : state_.fvfElements;
  if (elements.empty() && !state_.vertexShader) return D3DERR_INVALIDCALL;
  UINT vertexUses = VerticesForPrimitives(type, count);
  if (indices && (uint64_t)firstIndex + vertexUses > indexLimit) return D3DERR_INVALIDCALL;

  VertexJob job;
  job.elements = elements;
  for (int s = 0; s < 16; ++s) {
    const DeviceState::Stream& stream = state_.streams[s];
    if (s == 0 && userStream0) {
      job.streams[0] = *userStream0;
    } else if (stream.buffer) {
      UINT length = stream.buffer->Length();
      job.streams[s].data = stream.buffer->Bytes() + std::min(stream.offset, length);
      job.streams[s].size = length - std::min(stream.offset, length);
      job.streams[s].stride = stream.stride;
    }
  }
  for (const D3DVERTEXELEMENT9& e : elements)
    if (!job.streams[e.Stream & 15].data) return D3DERR_INVALIDCALL;  // a stream is missing
  if (state_.vertexShader) {
    job.shader = state_.vertexShader->Program();
    job.constants = {state_.vsF, kVertexConstF, state_.vsI, kConstIB, state_.vsB, kConstIB};
  } else {
    D3DMATRIX wvp = Multiply(Multiply(state_.transforms[D3DTS_WORLD], state_.transforms[D3DTS_VIEW]),
                             state_.transforms[D3DTS_PROJECTION]);
    std::memcpy(job.ff.worldViewProj, wvp.m, sizeof wvp.m);
    // Pre-transformed vertices are never lit: they carry their final colours.
    job.ff.lighting = state_.rs[D3DRS_LIGHTING] != 0 && !IsPretransformed(job);
    if (job.ff.lighting) SetUpLighting(state_, job.ff);
    job.ff.material = state_.material;
    UnpackColor(state_.rs[D3DRS_AMBIENT], job.ff.ambient);
    job.ff.colorVertex = state_.rs[D3DRS_COLORVERTEX] != 0;
    job.ff.diffuseSource = state_.rs[D3DRS_DIFFUSEMATERIALSOURCE];
    job.ff.ambientSource = state_.rs[D3DRS_AMBIENTMATERIALSOURCE];
    job.ff.emissiveSource = state_.rs[D3DRS_EMISSIVEMATERIALSOURCE];
    if (!IsPretransformed(job)) {
      job.stageCount = StageCoordinatesFor(state_, job.stages);
      if (job.stageCount && !job.ff.lighting) SetUpLighting(state_, job.ff);  // camera space
    }
  }
  // Stages read per-stage coordinates exactly when the vertices make them.
  if (job.stageCount != snapshotStageCount_) {
    snapshotStageCount_ = job.stageCount;
    StateChanged();
  }

  SetUpVertexFog(job);

  // Process exactly the vertices the primitives use: the index range actually referenced.
  UINT first, last;
  if (!indices) {
    first = firstIndex;
    last = firstIndex + vertexUses - 1;
  } else if (indices32) {
    IndexRange(static_cast<const uint32_t*>(indices) + firstIndex, vertexUses, first, last);
  } else {
    IndexRange(static_cast<const uint16_t*>(indices) + firstIndex, vertexUses, first, last);
  }
  // A range beyond the caps' largest vertex index cannot come from a well-formed draw.
  if (last - first >= 0xFFFFFFu) return D3DERR_INVALIDCALL;
  UINT vertexCount = last - first + 1;
  std::shared_ptr<const DrawState> st = Snapshot();
  renderer_.Retain(st);
  job.attributeCount = st->attributeCount;
  const DrawPlan& plan = renderer_.PlanFor(st.get());
  const AttributeUse* kept = &plan.use;
  job.fastPaths = plan.fastVertex;
  const int packedStride = 4 + kept->count;
  if (clipVertices_.size() < vertexCount) {
    clipVertices_.resize(vertexCount);
    projectedVertices_.resize(vertexCount);
  }
  AssemblyParams params;
  params.type = type;
  params.primitiveCount = count;
  params.vertices = clipVertices_.data();
  params.projected = projectedVertices_.data();
  params.keptAttributes = kept;
  params.fastPaths = plan.fastVertex;
  params.kept = renderer_.KeptVertexStorage((size_t)vertexCount * packedStride, &params.keptStays);
  params.packedStride = packedStride;
  params.vertexCount = vertexCount;
  params.indices = indices;
  params.indices32 = indices32;
  params.firstIndex = firstIndex;
  params.indexBias = (INT)first;
  params.pretransformed = IsPretransformed(job);
  if (!params.pretransformed)
    params.userPlaneCount = UserClipPlanes(state_, job.shader != nullptr, params.userPlanes);
  params.viewport = state_.viewport;
  // A depth range of zero width is widened a little, as Direct3D does, so that depth tests
  // between primitives still see their order instead of one collapsed value.
  if (params.viewport.MinZ == params.viewport.MaxZ) {
    constexpr float kWidening = 0.001f;
    if (params.viewport.MaxZ + kWidening <= 1.f)
      params.viewport.MaxZ += kWidening;
    else
      params.viewport.MinZ -= kWidening;
  }
  const bool lines = type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
  const DWORD fill = state_.rs[D3DRS_FILLMODE];
  CountDraw(plan, type == D3DPT_POINTLIST || fill == D3DFILL_POINT ? PrimitiveKind::Points
                  : lines || fill == D3DFILL_WIREFRAME           ? PrimitiveKind::Lines
                                                                 : PrimitiveKind::Triangles,
            vertexCount);
  ProcessAndProject(job, params, st.get(), baseVertex, first);
  AssemblePrimitives(params, st.get(), renderer_);
  return D3D_OK;
}

void Device::ProcessAndProject(const VertexJob& job, const AssemblyParams& params,
                               const DrawState* state, INT baseVertex, UINT first) {
  auto part = [&](UINT begin, UINT count) {
    d3d9sw::ProcessVertices(job, baseVertex, first + begin, count, clipVertices_.data() + begin);
    ProjectVertices(params, state, clipVertices_.data() + begin, count,
                    projectedVertices_.data() + begin,
                    params.kept + (size_t)begin * params.packedStride);
  };
  const UINT vertexCount = params.vertexCount;
  WorkerPool& pool = renderer_.Pool();
  // Large draws are split over the renderer's threads, which are idle until the next flush.
  // Parts are whole numbers of vertex batches, so that every batch holds the same vertices as
  // on one thread; every vertex is processed on its own, so the results are the same anyway.
  constexpr UINT kMinPart = 8 * kVertexBatch;
  const UINT threads = (UINT)pool.Threads();
  if (threads < 2 || vertexCount < 2 * kMinPart) return part(0, vertexCount);
  const UINT batches = (vertexCount + kVertexBatch - 1) / kVertexBatch;
  const UINT partBatches = std::max<UINT>(kMinPart / kVertexBatch, (batches + 2 * threads - 1) / (2 * threads));
  const UINT partSize = partBatches * kVertexBatch;
  const int parts = (int)((vertexCount + partSize - 1) / partSize);
  pool.Run(parts, [&](int p) {
    const UINT begin = (UINT)p * partSize;
    part(begin, std::min(partSize, vertexCount - begin));
  });
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  D3D9_LOG("DrawPrimitive", LogPrimitive(type), LogDec(startVertex), LogDec(count));
  return Draw(type, count, nullptr, nullptr, false, startVertex, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                     UINT numVertices, UINT startIndex, UINT count) {
  D3D9_LOG("DrawIndexedPrimitive", LogPrimitive(type), LogDec(baseVertex), LogDec(minIndex),
           LogDec(numVertices), LogDec(startIndex), LogDec(count));
  if (!state_.indices) return D3DERR_INVALIDCALL;
  bool is32 = state_.indices->Format() == D3DFMT_INDEX32;
  size_t limit = state_.indices->Length() / (is32 ? 4 : 2);
  // minIndex and numVertices are hints; the indices themselves decide which vertices are read.
  (void)minIndex;
  (void)numVertices;
  return Draw(type, count, nullptr, state_.indices->Bytes(), is32, startIndex, baseVertex, limit);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  D3D9_LOG("DrawPrimitiveUP", LogPrimitive(type), LogDec(count), LogPtr(data), LogDec(stride));
  if (!data || stride == 0) return D3DERR_INVALIDCALL;
  StreamInput stream{static_cast<const uint8_t*>(data),
                     (size_t)VerticesForPrimitives(type, count) * stride, stride};
  HRESULT hr = Draw(type, count, &stream, nullptr, false, 0, 0, 0);
  // Afterwards stream 0 is unbound, as Direct3D leaves it.
  SetStreamSourceUnlogged(0);
  return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT count, const void* indexData, D3DFORMAT indexFormat,
                                       const void* data, UINT stride) {
  D3D9_LOG("DrawIndexedPrimitiveUP", LogPrimitive(type), LogDec(minIndex), LogDec(numVertices),
           LogDec(count), LogPtr(indexData), LogFormat(indexFormat), LogPtr(data), LogDec(stride));
  if (!data || !indexData || stride == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
  if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  StreamInput stream{static_cast<const uint8_t*>(data), (size_t)(minIndex + numVertices) * stride,
                     stride};
  HRESULT hr = Draw(type, count, &stream, indexData, indexFormat == D3DFMT_INDEX32, 0, 0,
                    VerticesForPrimitives(type, count));
  // Afterwards stream 0 and the index buffer are unbound, as Direct3D leaves them.
  SetStreamSourceUnlogged(0);
  state_.indexOwner.Reset(nullptr);
  state_.indices = nullptr;
  return hr;
}

void Device::SetStreamSourceUnlogged(UINT stream) {
  DeviceState::Stream& s = state_.streams[stream];
  s.owner.Reset(nullptr);
  s.buffer = nullptr;
  s.offset = s.stride = 0;
}

}  // namespace d3d9sw
