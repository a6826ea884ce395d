// draw_plan.h - the paths a draw takes through the pipeline, chosen once per draw state.
//
// In: a DrawState, the kind of target it draws into (alpha in the colour buffer, a depth buffer)
// and the fast-path switch (fast_paths.h). Out: one read-only DrawPlan: for each stage of the
// pipeline, the fast path or the general one, with everything the fast paths prepared for this
// state (programs, samplers, merge parameters) and the attributes its pixels read. Every worker
// reads the same plan; nothing below the plan asks the switch or decides coverage again.
//
// A state builds its plan on first use for a target kind and keeps it (DrawState::plans), so a
// state that lives for many frames is planned once. A plan built under another switch value is
// replaced on the next use; the old one lives on with the state until the state goes.
#pragma once

#include <cstdint>
#include <memory>

#include "attribute_use.h"
#include "draw_state.h"
#include "fast_paths.h"

namespace d3d9sw {

struct PreparedPixelShader1x;  // fast_ps1x.h
struct PreparedStages;         // fast_stages.h
struct PreparedTexelMerge;     // texel_merge.h
struct PreparedMerge;          // pixel_merge.h

struct DrawPlan {
  enum class Shading : uint8_t {
    Stages,      // the general stage cascade
    StagesFast,  // the stage cascade on vectors
    Vm,          // the shader VM
    Ps1xFast,    // a 1.x shader on vectors
  };
  enum class ShadeMerge : uint8_t {
    None,   // shading, then the steps between (fog, sRGB, late tests), then the merge
    Texel,  // one stage's texel straight to the target
    Ps1x,   // a 1.x shader's groups merged as they are shaded
  };

  FastStageSet stages = 0;  // the switch this plan was built under
  bool colorHasAlpha = false, hasDepth = false;

  AttributeUse use;           // what setup keeps and pixels read; perPixel as the paths allow
  bool fastVertex = false;    // vertex fetch, vector programs and projection on vectors
  bool vectorSetup = false;   // triangle setup on vectors
  bool blockRaster = false;   // triangles by 4 x 2 blocks (those whose edges fit 32 bits)
  bool depthBoundsDrop = false;  // triangles behind every cell's greatest depth are dropped
  // Triangles of the state may wait in one shading buffer, their depth written as they pass.
  bool shareShadingBuffer = false;
  bool fastSampler = false;   // the general shading paths' lookups of one level on vectors
  Shading shading = Shading::Stages;
  ShadeMerge shadeMerge = ShadeMerge::None;
  bool fastMerge = false;

  std::shared_ptr<const PreparedPixelShader1x> ps1x;     // Shading::Ps1xFast or ShadeMerge::Ps1x
  std::shared_ptr<const PreparedStages> fastStages;      // Shading::StagesFast
  std::shared_ptr<const PreparedTexelMerge> texelMerge;  // ShadeMerge::Texel
  std::shared_ptr<const PreparedMerge> merge;            // fastMerge or ShadeMerge::Ps1x

  // A number no other plan has, for scratch that holds a copy of what the plan prepared.
  uint64_t id = 0;
};

enum class PrimitiveKind : uint8_t { Triangles, Lines, Points };

// Counts a draw of `vertices` vertices drawn as `kind` on every path the plan takes for it.
void CountDraw(const DrawPlan& plan, PrimitiveKind kind, uint64_t vertices);

// Builds the plan of `state` for a target of this kind under the switch `stages`.
std::unique_ptr<DrawPlan> BuildDrawPlan(const DrawState& state, bool colorHasAlpha, bool hasDepth,
                                        FastStageSet stages);

// The plan of `state` for a target of this kind under the switch as it is now: built on the
// first call and kept with the state. Called while the state's draws are recorded (and by tests),
// never by two threads at once for one state.
const DrawPlan& PlanOf(const DrawState& state, bool colorHasAlpha, bool hasDepth);

}  // namespace d3d9sw
