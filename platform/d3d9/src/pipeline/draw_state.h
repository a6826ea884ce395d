// draw_state.h - the state a recorded draw carries to the rasterizer.
//
// In: the device's render, texture-stage and sampler states, bound textures and pixel shader at
// the time of a draw. Out: one immutable snapshot, shared by every primitive of the draws that
// follow until a state changes. Rasterizer threads read snapshots only, so the application may
// change device state while earlier draws are still waiting to be rasterized.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <d3d9.h>

#include "../resources.h"
#include "../shader/shader_program.h"

namespace d3d9sw {

constexpr int kMaxStages = 8;
constexpr int kMaxSamplers = 16;
constexpr int kRenderStateCount = 256;
constexpr int kStageStateCount = 33;
constexpr int kSamplerStateCount = 14;
constexpr int kPixelConstF = 224;
constexpr int kVertexConstF = 256;
constexpr int kConstIB = 16;

// Interpolated attributes, four floats each: two colours, then eight texture coordinate sets.
constexpr int kAttrColor0 = 0;
constexpr int kAttrColor1 = 4;
constexpr int kAttrTex0 = 8;
constexpr int kMaxAttributes = kAttrTex0 + 4 * 8;

struct SamplerBinding {
  std::shared_ptr<const TextureData> texture;  // null: no texture bound
  int firstLevel = 0;  // the texture's LOD and D3DSAMP_MAXMIPLEVEL, whichever is larger
  DWORD states[kSamplerStateCount] = {};
};

struct DrawPlan;
struct DrawState;

// The plans a state has had built (draw_plan.h), one slot per target kind, and the ones replaced
// since, kept until the state goes. A copy of a state starts with none.
class PlanSlots {
 public:
  PlanSlots();
  PlanSlots(const PlanSlots&);
  PlanSlots& operator=(const PlanSlots&) { return *this; }
  ~PlanSlots();

 private:
  friend const DrawPlan& PlanOf(const DrawState& state, bool colorHasAlpha, bool hasDepth);
  std::atomic<const DrawPlan*> slots_[4] = {};
  std::mutex mutex_;  // taken to build a plan
  std::vector<std::unique_ptr<const DrawPlan>> owned_;
};

struct DrawState {
  mutable PlanSlots plans;

  DWORD rs[kRenderStateCount] = {};
  DWORD stages[kMaxStages][kStageStateCount] = {};
  SamplerBinding samplers[kMaxSamplers];
  std::shared_ptr<const ShaderProgram> pixelShader;  // null: fixed-function texture stages
  float psConstF[kPixelConstF][4] = {};
  int psConstI[kConstIB][4] = {};
  BOOL psConstB[kConstIB] = {};
  // Per stage: bump matrix 00, 01, 10, 11, luminance scale and offset (texbem, texbeml, bem).
  float bumpEnv[kMaxStages][6] = {};
  RECT clip = {};  // pixels that may be written: viewport, scissor and target, right/bottom open
  int attributeCount = kMaxAttributes;  // attributes in use, a multiple of 4
  // Depth and stencil are tested after shading, with no early depth test: the pixel shader writes
  // depth (oDepth, texdepth, texm3x2depth), or the stencil test is on.
  bool lateDepthStencil = false;
  // Fog (D3DRS_FOGENABLE): off, per pixel from its depth by D3DRS_FOGTABLEMODE, or the factor the
  // vertices computed, interpolated in the specular colour's alpha. Pixel shaders 3.0 fog
  // themselves. See fog.h.
  enum FogMode : uint8_t { kFogOff, kFogTable, kFogVertex };
  FogMode fogMode = kFogOff;
};

}  // namespace d3d9sw
