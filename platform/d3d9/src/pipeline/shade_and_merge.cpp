// shade_and_merge.cpp - see shade_and_merge.h.
#include "shade_and_merge.h"

#include "fast_ps1x.h"
#include "fog.h"
#include "general_merge.h"
#include "pixel_merge.h"
#include "pixel_shading.h"
#include "srgb.h"
#include "texel_merge.h"

namespace d3d9sw {
namespace {

// Pixels each path took on this thread, added to the process-wide counts once a tile is done.
thread_local uint64_t t_pathPixels[(int)PathId::kCount];

void CountPixels(PathId path, uint64_t pixels) { t_pathPixels[(int)path] += pixels; }

}  // namespace

void PublishPathPixels() {
  for (int i = 0; i < (int)PathId::kCount; ++i)
    if (t_pathPixels[i]) {
      CountPath((PathId)i, 0, t_pathPixels[i]);
      t_pathPixels[i] = 0;
    }
}

namespace {

// The covered pixels waiting in the buffer.
int PixelsWaiting(const ShadeBuffer& sb) {
  if (sb.perPixel) return sb.pixels;
  int n = 0;
  for (int i = 0; i < 4 * sb.quads; ++i) n += sb.covered[i];
  return n;
}

}  // namespace

// Runs the pixel pipeline over the buffered quads, by the paths of the state's plan, and writes
// what survives.
void ShadeAndMerge(const DrawState& st, const DrawPlan& plan, ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                   int width, bool colorHasAlpha) {
  const int waiting = PixelsWaiting(sb);
  CountPixels(sb.raster, waiting);
  // Shading and merging in one pass: by a 1.x shader's steps, or by one texel stage.
  if (plan.shadeMerge != DrawPlan::ShadeMerge::None) {
    if (plan.shadeMerge == DrawPlan::ShadeMerge::Ps1x) {
      ShadeAndMergePixelShader1xFast(*plan.ps1x, *plan.merge, sb, color, depth, width);
      CountPixels(PathId::ShadeMergePs1x, waiting);
    } else if (waiting) {
      ShadeAndMergeTexelFast(*plan.texelMerge, sb, color, depth, width);
      CountPixels(PathId::ShadeMergeTexel, waiting);
    }
    sb.quads = 0, sb.pixels = 0;
    return;
  }
  if (sb.perPixel) {
    // Whole vectors were stored: the lanes past the last pixel hold copies and are not covered.
    const int n = sb.pixels;
    sb.pixels = 0;
    sb.quads = (n + 3) / 4;
    for (int i = n; i < 4 * sb.quads; ++i) sb.covered[i] = false;
  }
  if (sb.quads == 0) return;
  PixelBatch& batch = sb.batch;
  batch.count = sb.quads * 4;
  batch.depthWritten = false;
  for (int i = 0; i < batch.count; ++i) batch.killed[i] = false;
  // Lanes a depth-writing shader leaves unwritten keep the interpolated depth.
  if (st.lateDepthStencil && sb.depthMax)
    for (int i = 0; i < batch.count; ++i) batch.outDepth[i] = (float)sb.depth[i] / (float)sb.depthMax;
  ShadePixels(st, plan, batch);
  static constexpr PathId kShading[] = {PathId::ShadeStages, PathId::ShadeStagesFast, PathId::ShadeVm,
                                        PathId::ShadePs1xFast};
  CountPixels(kShading[(int)plan.shading], waiting);
  if (st.fogMode != DrawState::kFogOff) ApplyFog(st, batch, sb.z);
  if (st.rs[D3DRS_SRGBWRITEENABLE])  // stored as sRGB; blending then works on the stored values
    for (int c = 0; c < 3; ++c) LinearToSrgb(batch.outColor[0][c], batch.count);
  if (st.lateDepthStencil) TestDepthStencilLate(st, sb, depth, width);
  CountPixels(plan.fastMerge ? PathId::MergeFast : PathId::MergeGeneral, waiting);
  if (plan.fastMerge) {
    MergePixelsFast(*plan.merge, sb, color, depth, width);
    sb.quads = 0;
    return;
  }
  MergePixelsGeneral(st, sb, color, depth, width, colorHasAlpha);
}

}  // namespace d3d9sw
