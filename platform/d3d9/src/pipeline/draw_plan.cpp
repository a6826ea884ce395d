// draw_plan.cpp - see draw_plan.h. Each stage's fast path is taken where the switch allows it and
// the path covers the state; the general path otherwise.
#include "draw_plan.h"

#include <atomic>

#include "../shader/decoded_program.h"
#include "fast_ps1x.h"
#include "fast_stages.h"
#include "pixel_merge.h"
#include "texel_merge.h"

namespace d3d9sw {
namespace {

// Whether the pixels of a run of triangles of this state may wait in one shading buffer, shaded
// when it fills: each pixel that passes the depth test must then be written, with its depth
// written at once for the next triangle's test. So no blending (two pixels of one place could
// be merged together) and nothing that discards shaded pixels: alpha test, texkill, late depth
// or stencil.
bool MayShareShadingBuffer(const DrawState& st) {
  return !st.lateDepthStencil && !st.rs[D3DRS_ALPHABLENDENABLE] && !st.rs[D3DRS_ALPHATESTENABLE] &&
         !(st.pixelShader && st.pixelShader->kills);
}

// A triangle wholly behind what the cells hold has no pixel that passes, and with the depth
// tested early and no stencil nothing else changes for it.
bool MayDropBehindBounds(const DrawState& st) {
  const DWORD zFunc = st.rs[D3DRS_ZFUNC];
  return st.rs[D3DRS_ZENABLE] && !st.lateDepthStencil &&
         (zFunc == D3DCMP_LESS || zFunc == D3DCMP_LESSEQUAL || zFunc == D3DCMP_EQUAL);
}

int SlotOf(bool colorHasAlpha, bool hasDepth) { return (colorHasAlpha ? 2 : 0) + (hasDepth ? 1 : 0); }

}  // namespace

std::unique_ptr<DrawPlan> BuildDrawPlan(const DrawState& state, bool colorHasAlpha, bool hasDepth,
                                        FastStageSet stages) {
  static std::atomic<uint64_t> s_nextId{1};
  auto plan = std::make_unique<DrawPlan>();
  DrawPlan& p = *plan;
  p.id = s_nextId.fetch_add(1, std::memory_order_relaxed);
  p.stages = stages;
  p.colorHasAlpha = colorHasAlpha;
  p.hasDepth = hasDepth;
  auto on = [&](FastStage s) { return (stages & Bit(s)) != 0; };

  p.fastVertex = on(FastStage::Vertex);
  p.vectorSetup = on(FastStage::Setup);
  p.blockRaster = on(FastStage::Raster);
  p.depthBoundsDrop = on(FastStage::DepthBounds) && hasDepth && MayDropBehindBounds(state);
  p.shareShadingBuffer = MayShareShadingBuffer(state);
  p.fastSampler = on(FastStage::Sampler);

  // The paths below read textures through the fast sampler's kernels of their own: they go with it.
  const bool vectorLookups = on(FastStage::Sampler);
  if (state.pixelShader) {
    if (vectorLookups && (on(FastStage::Shade) || on(FastStage::ShadeMerge))) p.ps1x = PreparePixelShader1x(state);
  } else if (on(FastStage::Shade)) {
    p.fastStages = PrepareTextureStagesFast(state, p.fastSampler);
  }
  p.shading = state.pixelShader ? (p.ps1x && on(FastStage::Shade) ? DrawPlan::Shading::Ps1xFast : DrawPlan::Shading::Vm)
                                : (p.fastStages ? DrawPlan::Shading::StagesFast : DrawPlan::Shading::Stages);

  if (on(FastStage::Merge) || on(FastStage::ShadeMerge)) p.merge = PrepareMergeFast(state, colorHasAlpha, hasDepth);
  p.fastMerge = on(FastStage::Merge) && p.merge;
  if (on(FastStage::ShadeMerge)) {
    // Nothing may stand between shading and merging: fog, sRGB writes and the late tests change
    // or drop the shaded colour (the merge's preparation refuses them all).
    if (state.pixelShader && p.ps1x && p.merge) {
      p.shadeMerge = DrawPlan::ShadeMerge::Ps1x;
    } else if (!state.pixelShader && vectorLookups) {
      p.texelMerge = PrepareTexelMerge(state, colorHasAlpha, hasDepth);
      if (p.texelMerge) p.shadeMerge = DrawPlan::ShadeMerge::Texel;
    }
  }
  if (!p.fastMerge && p.shadeMerge != DrawPlan::ShadeMerge::Ps1x) p.merge = nullptr;

  p.use = UsedAttributes(state);
  // Pixels may come loose (not in quads) where whatever shades them needs no derivatives: the
  // vector 1.x programs and the texel pass read single levels alone, and so do fast stages whose
  // samplers have one level and one filter.
  p.use.perPixel = p.shadeMerge != DrawPlan::ShadeMerge::None || p.shading == DrawPlan::Shading::Ps1xFast ||
                   (p.shading == DrawPlan::Shading::StagesFast && TextureStagesFastCoverPerPixel(state));
  return plan;
}

void CountDraw(const DrawPlan& plan, PrimitiveKind kind, uint64_t vertices) {
  CountPath(plan.fastVertex ? PathId::VertexFast : PathId::VertexGeneral, 1, vertices);
  switch (kind) {
    case PrimitiveKind::Triangles:
      CountPath(plan.vectorSetup ? PathId::SetupVector : PathId::SetupScalar, 1, 0);
      CountPath(plan.blockRaster ? PathId::RasterBlocks : PathId::RasterQuads, 1, 0);
      break;
    case PrimitiveKind::Lines: CountPath(PathId::RasterLines, 1, 0); break;
    case PrimitiveKind::Points: CountPath(PathId::RasterPoints, 1, 0); break;
  }
  switch (plan.shadeMerge) {
    case DrawPlan::ShadeMerge::Texel: CountPath(PathId::ShadeMergeTexel, 1, 0); return;
    case DrawPlan::ShadeMerge::Ps1x: CountPath(PathId::ShadeMergePs1x, 1, 0); return;
    case DrawPlan::ShadeMerge::None: break;
  }
  static constexpr PathId kShading[] = {PathId::ShadeStages, PathId::ShadeStagesFast, PathId::ShadeVm,
                                        PathId::ShadePs1xFast};
  CountPath(kShading[(int)plan.shading], 1, 0);
  CountPath(plan.fastMerge ? PathId::MergeFast : PathId::MergeGeneral, 1, 0);
}

PlanSlots::PlanSlots() = default;
PlanSlots::PlanSlots(const PlanSlots&) : PlanSlots() {}
PlanSlots::~PlanSlots() = default;

const DrawPlan& PlanOf(const DrawState& state, bool colorHasAlpha, bool hasDepth) {
  PlanSlots& slots = state.plans;
  std::atomic<const DrawPlan*>& slot = slots.slots_[SlotOf(colorHasAlpha, hasDepth)];
  const FastStageSet stages = AllowedFastStages();
  const DrawPlan* plan = slot.load(std::memory_order_acquire);
  if (plan && plan->stages == stages) return *plan;
  std::lock_guard<std::mutex> lock(slots.mutex_);
  plan = slot.load(std::memory_order_acquire);
  if (plan && plan->stages == stages) return *plan;
  slots.owned_.push_back(BuildDrawPlan(state, colorHasAlpha, hasDepth, stages));
  plan = slots.owned_.back().get();
  slot.store(plan, std::memory_order_release);
  return *plan;
}

}  // namespace d3d9sw
