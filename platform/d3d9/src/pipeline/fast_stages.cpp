// fast_stages.cpp - see fast_stages.h. The arithmetic follows RunTextureStages, FetchArg and
// ApplyOp in pixel_shading.cpp operation for operation.
#include "fast_stages.h"

#include <cstring>

#include "fast_sampler.h"
#include "simd_x86.h"
#include "texture_sampler.h"

namespace d3d9sw {
namespace {

using namespace simd;

using Lanes = float[kPixelBatch];

bool UsesTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

bool Covered(DWORD op) {
  switch (op) {
    case D3DTOP_SELECTARG1: case D3DTOP_SELECTARG2: case D3DTOP_MODULATE: case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: case D3DTOP_ADD: case D3DTOP_ADDSIGNED: case D3DTOP_ADDSIGNED2X:
    case D3DTOP_SUBTRACT: case D3DTOP_ADDSMOOTH:
      return true;
    default:
      return false;
  }
}

bool ArgCovered(DWORD arg) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: case D3DTA_CURRENT: case D3DTA_TEXTURE: case D3DTA_TFACTOR:
    case D3DTA_SPECULAR: case D3DTA_TEMP: case D3DTA_CONSTANT:
      return (arg & ~(DWORD)(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0;
    default:
      return false;
  }
}

// A stage that hands current on unchanged: current is always saturated, so selecting it again
// changes nothing.
bool PassesCurrentOn(const DWORD* ss) {
  return ss[D3DTSS_COLOROP] == D3DTOP_SELECTARG1 && ss[D3DTSS_COLORARG1] == D3DTA_CURRENT &&
         (ss[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ||
          (ss[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1 && ss[D3DTSS_ALPHAARG1] == D3DTA_CURRENT)) &&
         (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) != D3DTA_TEMP;
}

float Channel(DWORD argb, int c) {
  const int shift[4] = {16, 8, 0, 24};
  return ((argb >> shift[c]) & 255) / 255.f;
}

struct Registers {
  alignas(32) Lanes a[4];
  alignas(32) Lanes b[4];
  alignas(32) Lanes temp[4];
  alignas(32) Lanes texture[4];
};

// The registers a stage reads: current, temp and the texture it sampled.
struct Sources {
  const Lanes* current;
  const Lanes* temp;
  const Lanes* texture;
};

// An argument of one channel resolved once per stage: lanes to read (saturated) or a constant,
// and whether it is complemented.
struct ArgSource {
  const float* lanes;  // null: `constant`
  float constant;
  bool complement;
};

SIMD_INLINE ArgSource Resolve(const Sources& reg, const PixelBatch& batch, const DWORD* ss, DWORD tfactor, DWORD arg,
                              int channel) {
  const int source = (arg & D3DTA_ALPHAREPLICATE) || channel == 3 ? 3 : channel;
  ArgSource a{nullptr, 0.f, (arg & D3DTA_COMPLEMENT) != 0};
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: a.lanes = batch.color[0][source]; break;
    case D3DTA_CURRENT: a.lanes = reg.current[source]; break;
    case D3DTA_TEXTURE: a.lanes = reg.texture[source]; break;
    case D3DTA_SPECULAR: a.lanes = batch.color[1][source]; break;
    case D3DTA_TEMP: a.lanes = reg.temp[source]; break;
    case D3DTA_CONSTANT: a.constant = Channel(ss[D3DTSS_CONSTANT], source); break;
    default: a.constant = Channel(tfactor, source); break;  // D3DTA_TFACTOR
  }
  return a;
}

// One argument of one channel (0-2 colour, 3 alpha), eight lanes from `i`.
SIMD_INLINE v8f Read(const ArgSource& a, int i) {
  const v8f v = a.lanes ? Saturate(Load(a.lanes + i)) : Splat(a.constant);
  return a.complement ? Splat(1.f) - v : v;
}

SIMD_INLINE v8f Apply(DWORD op, v8f a1, v8f a2) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return Splat(2.f) * a1 * a2;
    case D3DTOP_MODULATE4X: return Splat(4.f) * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    case D3DTOP_ADDSIGNED: return a1 + a2 - Splat(0.5f);
    case D3DTOP_ADDSIGNED2X: return Splat(2.f) * (a1 + a2 - Splat(0.5f));
    case D3DTOP_SUBTRACT: return a1 - a2;
    default: return a1 + a2 - a1 * a2;  // D3DTOP_ADDSMOOTH
  }
}

bool SelectsTexture(DWORD op, DWORD arg1, DWORD arg2) {
  return (op == D3DTOP_SELECTARG1 && arg1 == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && arg2 == D3DTA_TEXTURE);
}

// Whether a covered operation reads its first (which 1) or second (2) argument: the selects read
// one alone.
bool ReadsArgument(DWORD op, int which) {
  if (op == D3DTOP_SELECTARG1) return which == 1;
  if (op == D3DTOP_SELECTARG2) return which == 2;
  return true;
}

bool ReadsCurrent(const DWORD* ss) {
  const DWORD colorOp = ss[D3DTSS_COLOROP], alphaOp = ss[D3DTSS_ALPHAOP];
  if (alphaOp == D3DTOP_DISABLE) return true;  // alpha handed on from current
  auto current = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_CURRENT; };
  return (ReadsArgument(colorOp, 1) && current(ss[D3DTSS_COLORARG1])) ||
         (ReadsArgument(colorOp, 2) && current(ss[D3DTSS_COLORARG2])) ||
         (ReadsArgument(alphaOp, 1) && current(ss[D3DTSS_ALPHAARG1])) ||
         (ReadsArgument(alphaOp, 2) && current(ss[D3DTSS_ALPHAARG2]));
}

// Any argument of the stage, arg0 included, is the texture.
bool ReadsTextureAnywhere(const DWORD* ss) {
  for (DWORD arg : {ss[D3DTSS_COLORARG0], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], ss[D3DTSS_ALPHAARG0],
                    ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]})
    if (UsesTexture(arg)) return true;
  return false;
}

bool UsesTemp(const DWORD* ss) {
  const DWORD args[4] = {ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]};
  for (DWORD a : args)
    if ((a & D3DTA_SELECTMASK) == D3DTA_TEMP) return true;
  return (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
}

}  // namespace

// What a draw state's stages need, found once per state: the stages that change something and,
// for each, its sampler's fast form where it has one.
struct PreparedStages {
  int stages[kMaxStages];
  int stageCount = 0;
  FastSampler samplers[kMaxStages];
  bool fast[kMaxStages] = {};
};

namespace {

// `stages` lists the stages that change something, in order. Results alternate between two
// register sets, and the last stage writes the output itself, so nothing is copied.
SIMD_KERNEL void RunStages(const DrawState& state, PixelBatch& batch, const PreparedStages& prepared,
                           Registers& reg) {
  const int* stages = prepared.stages;
  const int stageCount = prepared.stageCount;
  // Whole vectors: a batch of an odd number of quads computes four lanes it does not use.
  const int n = (batch.count + kLanes - 1) & ~(kLanes - 1);
  const bool specular = state.rs[D3DRS_SPECULARENABLE] != 0;
  const DWORD tfactor = state.rs[D3DRS_TEXTUREFACTOR];
  bool temp = false, unboundAnywhere = false;
  for (int k = 0; k < stageCount; ++k) {
    temp |= UsesTemp(state.stages[stages[k]]);
    unboundAnywhere |= ReadsTextureAnywhere(state.stages[stages[k]]) && !state.samplers[stages[k]].texture;
  }
  Lanes* current = reg.a;
  if (stageCount == 0 || ReadsCurrent(state.stages[stages[0]]) || temp || unboundAnywhere)
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n; i += kLanes) Store(current[c] + i, Saturate(Load(batch.color[0][c] + i)));
  if (temp)
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n; i += kLanes) Store(reg.temp[c] + i, Splat(0.f));
  for (int k = 0; k < stageCount; ++k) {
    const int s = stages[k];
    const DWORD* ss = state.stages[s];
    const DWORD colorOp = ss[D3DTSS_COLOROP], alphaOp = ss[D3DTSS_ALPHAOP];
    const bool needTexture = UsesTexture(ss[D3DTSS_COLORARG1]) || UsesTexture(ss[D3DTSS_COLORARG2]) ||
                             UsesTexture(ss[D3DTSS_ALPHAARG1]) || UsesTexture(ss[D3DTSS_ALPHAARG2]);
    const bool toTemp = (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    const bool last = k == stageCount - 1 && !toTemp && !specular;
    Lanes* result = last ? batch.outColor[0] : (current == reg.a ? reg.b : reg.a);
    // A stage that selects its texel whole samples straight into its result: texels lie in
    // [0, 1], so saturating them changes nothing.
    // A part (colour, alpha) that reads an unbound texture hands current on instead.
    const bool colorReadsTexture = UsesTexture(ss[D3DTSS_COLORARG0]) || UsesTexture(ss[D3DTSS_COLORARG1]) ||
                                   UsesTexture(ss[D3DTSS_COLORARG2]);
    const bool alphaReadsTexture = alphaOp != D3DTOP_DISABLE &&
                                   (UsesTexture(ss[D3DTSS_ALPHAARG0]) || UsesTexture(ss[D3DTSS_ALPHAARG1]) ||
                                    UsesTexture(ss[D3DTSS_ALPHAARG2]));
    const bool unbound = (colorReadsTexture || alphaReadsTexture) && !state.samplers[s].texture;
    const bool texelOnly = !unbound && SelectsTexture(colorOp, ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]) &&
                           SelectsTexture(alphaOp, ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]);
    if (needTexture && !unbound) {
      const int set = (int)(ss[D3DTSS_TEXCOORDINDEX] & 7);
      Lanes* texel = texelOnly ? result : reg.texture;
      if (prepared.fast[s])
        SampleFast(prepared.samplers[s], batch.tex[set][0], batch.tex[set][1], batch.tex[set][2], batch.count,
                   texel[0], texel[1], texel[2], texel[3]);
      else
        SampleTexture(state.samplers[s], false, batch.tex[set][0], batch.tex[set][1], batch.tex[set][2],
                      batch.count, LodMode::Derivatives, nullptr, texel[0], texel[1], texel[2], texel[3]);
    }
    if (texelOnly) {
      if (last) return;
      if (toTemp)
        for (int c = 0; c < 4; ++c) std::memcpy(reg.temp[c], result[c], sizeof(float) * n);
      else
        current = result;
      continue;
    }
    const Sources src{current, reg.temp, reg.texture};
    for (int c = 0; c < 4; ++c) {
      const bool alpha = c == 3;
      if ((alpha && alphaOp == D3DTOP_DISABLE) || (unbound && (alpha ? alphaReadsTexture : colorReadsTexture))) {
        std::memcpy(result[c], current[c], sizeof(float) * n);
        continue;
      }
      const DWORD op = alpha ? alphaOp : colorOp;
      const ArgSource a1 = Resolve(src, batch, ss, tfactor, ss[alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1], c);
      const ArgSource a2 = Resolve(src, batch, ss, tfactor, ss[alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2], c);
      switch (op) {  // the common operations with the decision out of the loop
        case D3DTOP_MODULATE:
          for (int i = 0; i < n; i += kLanes) Store(result[c] + i, Saturate(Read(a1, i) * Read(a2, i)));
          break;
        case D3DTOP_SELECTARG1:
          for (int i = 0; i < n; i += kLanes) Store(result[c] + i, Saturate(Read(a1, i)));
          break;
        case D3DTOP_SELECTARG2:
          for (int i = 0; i < n; i += kLanes) Store(result[c] + i, Saturate(Read(a2, i)));
          break;
        default:
          for (int i = 0; i < n; i += kLanes) Store(result[c] + i, Saturate(Apply(op, Read(a1, i), Read(a2, i))));
          break;
      }
    }
    if (last) return;
    if (toTemp)
      for (int c = 0; c < 4; ++c) std::memcpy(reg.temp[c], result[c], sizeof(float) * n);
    else
      current = result;
  }
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < n; i += kLanes) {
      v8f v = Load(current[c] + i);
      if (specular && c < 3) v = Saturate(v + Saturate(Load(batch.color[1][c] + i)));
      Store(batch.outColor[0][c] + i, v);
    }
}

// The stages that change something, in order; false when one is not covered.
bool CoveredStages(const DrawState& state, int* stages, int* stageCount) {
  *stageCount = 0;
  for (int s = 0; s < kMaxStages; ++s) {
    const DWORD* ss = state.stages[s];
    if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    if (PassesCurrentOn(ss)) continue;
    stages[(*stageCount)++] = s;
    const DWORD colorOp = ss[D3DTSS_COLOROP], alphaOp = ss[D3DTSS_ALPHAOP];
    if (!Covered(colorOp) || !(alphaOp == D3DTOP_DISABLE || Covered(alphaOp))) return false;
    const DWORD args[4] = {ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]};
    bool needTexture = false;
    for (DWORD a : args) {
      if (!ArgCovered(a)) return false;
      needTexture |= UsesTexture(a);
    }
    if (needTexture && (ss[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0) return false;
  }
  return true;
}

}  // namespace

int FastTextureStages(const DrawState& state, int stages[kMaxStages]) {
  int count = 0;
  return CoveredStages(state, stages, &count) ? count : -1;
}

bool TextureStagesFastCoverPerPixel(const DrawState& state) {
  int stages[kMaxStages], stageCount = 0;
  if (!CoveredStages(state, stages, &stageCount)) return false;
  for (int k = 0; k < stageCount; ++k) {
    const DWORD* ss = state.stages[stages[k]];
    const bool needTexture = UsesTexture(ss[D3DTSS_COLORARG1]) || UsesTexture(ss[D3DTSS_COLORARG2]) ||
                             UsesTexture(ss[D3DTSS_ALPHAARG1]) || UsesTexture(ss[D3DTSS_ALPHAARG2]);
    FastSampler sampler;
    const SamplerBinding& binding = state.samplers[stages[k]];
    if (needTexture && binding.texture && !PrepareFastSampler(binding, LodMode::Derivatives, &sampler)) return false;
  }
  return true;
}

std::shared_ptr<const PreparedStages> PrepareTextureStagesFast(const DrawState& state, bool fastSampler) {
  auto prepared = std::make_shared<PreparedStages>();
  if (!CoveredStages(state, prepared->stages, &prepared->stageCount)) return nullptr;
  for (int s = 0; s < kMaxStages; ++s)
    prepared->fast[s] = fastSampler && PrepareFastSampler(state.samplers[s], LodMode::Derivatives, &prepared->samplers[s]);
  return prepared;
}

void RunTextureStagesFast(const DrawState& state, const PreparedStages& prepared, PixelBatch& batch) {
  // Large (about 1 KiB a register): one set per thread, scratch.
  thread_local Registers reg;
  // Opaque pointers: handed the thread-local itself, GCC specialises the kernel for it and reads
  // the thread pointer again inside its loops.
  Registers* registers = &reg;
  asm("" : "+r"(registers));
  RunStages(state, batch, prepared, *registers);
}

}  // namespace d3d9sw
