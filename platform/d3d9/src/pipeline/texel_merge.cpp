// texel_merge.cpp - see texel_merge.h. The stage arithmetic is RunStages' (fast_stages.cpp) for
// these operations, the texels the fast sampler's, the merge merge_kernels.h's.
#include "texel_merge.h"

#include "fast_sampler_kernels.h"
#include "fast_stages.h"
#include "merge_kernels.h"

namespace d3d9sw {
namespace {

using namespace simd;
using namespace merging;

// Where a part (colour or alpha) of the stage takes its value from.
enum class Source : uint8_t { kTexel, kDiffuse, kTexelTimesDiffuse };

// A part's operation and arguments as a Source; false when it is none of them. The stage is the
// first that changes the colour, so current is still the diffuse colour.
bool PartSource(DWORD op, DWORD arg1, DWORD arg2, bool alpha, Source* out) {
  if (alpha && op == D3DTOP_DISABLE) return *out = Source::kDiffuse, true;  // current's alpha handed on
  if (op == D3DTOP_MODULATE) {
    if ((arg1 == D3DTA_TEXTURE && arg2 == D3DTA_DIFFUSE) || (arg1 == D3DTA_DIFFUSE && arg2 == D3DTA_TEXTURE))
      return *out = Source::kTexelTimesDiffuse, true;
    return false;
  }
  DWORD picked;
  if (op == D3DTOP_SELECTARG1)
    picked = arg1;
  else if (op == D3DTOP_SELECTARG2)
    picked = arg2;
  else
    return false;
  if (picked == D3DTA_TEXTURE) return *out = Source::kTexel, true;
  if (picked == D3DTA_DIFFUSE || picked == D3DTA_CURRENT) return *out = Source::kDiffuse, true;
  return false;
}

// The kinds of colour the kernels are built for, so that the common ones are known when they are
// compiled.
enum class Form : uint8_t {
  kAny,               // colour and alpha as Prepared says
  kPackedTexel,       // unblended, the texel packed is the colour written (before the write mask)
  kModulatedNoAlpha,  // texel x diffuse, the source alpha read by nothing
};

// What a draw state needs, found once per state and target kind.
struct Prepared {
  bool colorHasAlpha = false, hasDepth = false;
  FastSampler sampler;
  int set = 0;  // texture coordinate set
  Source color = Source::kTexel, alpha = Source::kTexel;
  // The source alpha reaches the target or a blend factor.
  bool alphaUsed = false;
  Form form = Form::kAny;
  // The sampler is a 2-D one, bilinear, wrapping in u and v: the demo's, with loops of its own.
  bool linearWrap2D = false;
  MergeParams mp{};
};

bool ReadsSourceAlpha(DWORD factor) { return factor == D3DBLEND_SRCALPHA || factor == D3DBLEND_INVSRCALPHA; }

bool Prepare(const DrawState& st, Prepared* p) {
  if (st.pixelShader || st.fogMode != DrawState::kFogOff || st.lateDepthStencil || st.rs[D3DRS_SPECULARENABLE])
    return false;
  if (!PrepareMerge(st, p->colorHasAlpha, p->hasDepth, &p->mp)) return false;
  int stages[kMaxStages];
  if (FastTextureStages(st, stages) != 1) return false;
  const int s = stages[0];
  const DWORD* ss = st.stages[s];
  if ((ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) return false;
  if (!PartSource(ss[D3DTSS_COLOROP], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], false, &p->color) ||
      !PartSource(ss[D3DTSS_ALPHAOP], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2], true, &p->alpha))
    return false;
  if (p->color == Source::kDiffuse && p->alpha == Source::kDiffuse) return false;  // no texel read
  // Also false without a texture: a stage reading an unbound one hands current on instead.
  if (!PrepareFastSampler(st.samplers[s], LodMode::Derivatives, &p->sampler)) return false;
  p->set = (int)(ss[D3DTSS_TEXCOORDINDEX] & 7);
  p->linearWrap2D = !p->sampler.cube && p->sampler.linear && p->sampler.wrapU && p->sampler.wrapV;
  const MergeParams& mp = p->mp;
  p->alphaUsed = mp.alphaWritten || (mp.blend && (ReadsSourceAlpha(mp.srcBlend) || ReadsSourceAlpha(mp.destBlend)));
  if (!mp.blend && p->color == Source::kTexel && (p->alpha == Source::kTexel || !mp.alphaWritten))
    p->form = Form::kPackedTexel;
  else if (p->color == Source::kTexelTimesDiffuse && !p->alphaUsed)
    p->form = Form::kModulatedNoAlpha;
  else
    p->form = Form::kAny;
  return true;
}

// The merged colour of a group from its texels, for MergeGroup.
template <Form kForm, Factors kFactors>
struct TexelColor {
  const Prepared& p;
  const MergeParams& mp;
  const PixelBatch& batch;
  int i;
  v8u texel;
  SIMD_INLINE v8u operator()(v8u old) const {
    if (kForm == Form::kPackedTexel) return KeepMasked(mp, texel, old);
    const bool modulated = kForm == Form::kModulatedNoAlpha;
    const Source color = modulated ? Source::kTexelTimesDiffuse : p.color;
    const bool alphaUsed = modulated ? false : p.alphaUsed;
    static constexpr int kShift[4] = {16, 8, 0, 24};
    Rgba8 s;
    for (int c = 0; c < 4; ++c) {
      if (c == 3 && !alphaUsed) {
        s.c[3] = Splat(0.f);
        continue;
      }
      switch (c < 3 ? color : p.alpha) {
        case Source::kTexel: s.c[c] = sampling::Channel(texel, kShift[c]); break;
        case Source::kDiffuse: {
          const v8f v = Load(batch.color[0][c] + i);
          s.c[c] = mp.blend ? Saturate(v) : v;  // unblended, the packing clamps
          break;
        }
        default:  // Source::kTexelTimesDiffuse; a product of two values in [0, 1] needs no clamping
          s.c[c] = Saturate(Load(batch.color[0][c] + i)) * sampling::Channel(texel, kShift[c]);
          break;
      }
    }
    return MergedColor<kFactors>(mp, s, old);
  }
};

// The packed texels of eight coordinates: by the sampler's own flags, or (kLinearWrap2D) for a
// 2-D bilinear sampler that wraps, with no flag read.
template <bool kLinearWrap2D>
SIMD_INLINE v8u TexelsAt(const FastSampler& s, const float* u, const float* v, const float* w, int i) {
  if (kLinearWrap2D)
    return sampling::Pack(sampling::FilterSplitOf<true>(s, Load(u + i), Load(v + i), true, true,
                                                        sampling::LevelTexels{s.texels[0]}));
  return sampling::PackedTexels(s, Load(u + i), Load(v + i), Load(w + i));
}

template <bool kBlend, Form kForm, Factors kFactors = Factors::kAnyFactors, bool kLinearWrap2D = false>
SIMD_KERNEL void ShadeAndMerge(const Prepared& p, const ShadeBuffer& sb, const Target& targetIn) {
  // A copy no store into the buffers can change, as far as the compiler knows: the target's
  // pointers and sizes stay in registers instead of being read again for every group.
  const Target target = targetIn;
  // Copies the stores into the target cannot alias: the compiler keeps them in registers.
  const FastSampler sampler = p.sampler;
  MergeParams mp = p.mp;
  mp.blend = kBlend;  // a constant the compiler sees, to drop the other case's code
  const PixelBatch& batch = sb.batch;
  const float* u = batch.tex[p.set][0];
  const float* v = batch.tex[p.set][1];
  const float* w = batch.tex[p.set][2];
  // Nothing is killed without a pixel shader or a test.
  MergeCoveredGroups(mp, sb, target, [&](int i) SIMD_TARGET __attribute__((always_inline)) {
    // A group of fewer lanes reads the coordinates after them, within the batch's arrays: they
    // give some texel, which no lane writes.
    const v8u texel = TexelsAt<kLinearWrap2D>(sampler, u, v, w, i);
    return TexelColor<kForm, kFactors>{p, mp, batch, i, texel};
  });
}

template <Factors kFactors>
void ShadeAndMergeBlended(const Prepared& p, const ShadeBuffer& sb, const Target& target) {
  if (p.form == Form::kModulatedNoAlpha && p.linearWrap2D)
    ShadeAndMerge<true, Form::kModulatedNoAlpha, kFactors, true>(p, sb, target);
  else if (p.form == Form::kModulatedNoAlpha)
    ShadeAndMerge<true, Form::kModulatedNoAlpha, kFactors>(p, sb, target);
  else
    ShadeAndMerge<true, Form::kAny, kFactors>(p, sb, target);
}

}  // namespace

struct PreparedTexelMerge {
  Prepared p;
};

std::shared_ptr<const PreparedTexelMerge> PrepareTexelMerge(const DrawState& st, bool colorHasAlpha, bool hasDepth) {
  auto prepared = std::make_shared<PreparedTexelMerge>();
  prepared->p.colorHasAlpha = colorHasAlpha;
  prepared->p.hasDepth = hasDepth;
  if (!Prepare(st, &prepared->p)) return nullptr;
  return prepared;
}

void ShadeAndMergeTexelFast(const PreparedTexelMerge& merge, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                            int width) {
  const Prepared* prepared = &merge.p;
  const Target target{color, depth, width, sb.height};
  if (prepared->mp.blend) {
    switch (FactorsOf(prepared->mp)) {
      case Factors::kDestColorSrcColor: ShadeAndMergeBlended<Factors::kDestColorSrcColor>(*prepared, sb, target); break;
      case Factors::kSrcAlphaInvSrcAlpha: ShadeAndMergeBlended<Factors::kSrcAlphaInvSrcAlpha>(*prepared, sb, target); break;
      default: ShadeAndMergeBlended<Factors::kAnyFactors>(*prepared, sb, target); break;
    }
  } else if (prepared->form == Form::kPackedTexel && prepared->linearWrap2D) {
    ShadeAndMerge<false, Form::kPackedTexel, Factors::kAnyFactors, true>(*prepared, sb, target);
  } else if (prepared->form == Form::kPackedTexel) {
    ShadeAndMerge<false, Form::kPackedTexel>(*prepared, sb, target);
  } else {
    ShadeAndMerge<false, Form::kAny>(*prepared, sb, target);
  }
}

}  // namespace d3d9sw
