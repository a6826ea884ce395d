// A draw's paths are chosen once, by its plan: the switch's values, the plan each state gets
// under it, and the counts that show which paths a scene's pixels took.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "d3d9_software.h"
#include "pipeline/draw_plan.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

struct SwitchCase {
  const char* spec;
  bool valid;
  FastStageSet stages;
};

constexpr FastStageSet kNoRasterMerge = kAllFastStages & ~Bit(FastStage::Raster) & ~Bit(FastStage::Merge);

TEST(FastPathSwitch, ParsesListsOfStages) {
  const SwitchCase cases[] = {
      {"", true, kAllFastStages},
      {"1", true, kAllFastStages},
      {"0", true, 0},
      {"-raster,-merge", true, kNoRasterMerge},
      {"0,+sampler", true, Bit(FastStage::Sampler)},
      {"-shade,1", true, kAllFastStages},
      {"-bounds,,-setup", true, kAllFastStages & ~Bit(FastStage::DepthBounds) & ~Bit(FastStage::Setup)},
      {"-rasterizer", false, 0},
      {"raster", false, 0},
      {"2", false, 0},
  };
  for (const SwitchCase& c : cases) {
    FastStageSet stages = 12345;
    std::string error;
    EXPECT_EQ(ParseFastStages(c.spec, &stages, &error), c.valid) << c.spec;
    if (c.valid)
      EXPECT_EQ(stages, c.stages) << c.spec;
    else
      EXPECT_FALSE(error.empty()) << c.spec << ": a refusal says why";
  }
  EXPECT_FALSE(SetFastPaths("-nothing")) << "a bad list changes nothing";
}

// A fixed-function state the fast paths cover throughout: one texel stage, no blending.
DrawState CoveredStageState() {
  DrawState st = DiffuseSpecularState(D3DTOP_SELECTARG1, {0, 0, 64, 64}, kAttrTex0 + 4);
  st.stages[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
  SamplerBinding& b = st.samplers[0];
  b.texture = RandomTexture(false, 16, 16, 1, 3);
  b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
  b.states[D3DSAMP_ADDRESSU] = b.states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
  return st;
}

TEST(DrawPlan, EachStageFollowsTheSwitch) {
  SKIP_WITHOUT_FAST_PATHS();
  const DrawState st = CoveredStageState();
  const auto all = BuildDrawPlan(st, true, true, kAllFastStages);
  EXPECT_TRUE(all->fastVertex && all->vectorSetup && all->blockRaster && all->depthBoundsDrop && all->fastMerge);
  EXPECT_EQ(all->shading, DrawPlan::Shading::StagesFast);
  EXPECT_EQ(all->shadeMerge, DrawPlan::ShadeMerge::Texel);
  EXPECT_TRUE(all->use.perPixel);

  const auto none = BuildDrawPlan(st, true, true, 0);
  EXPECT_FALSE(none->fastVertex || none->vectorSetup || none->blockRaster || none->depthBoundsDrop ||
               none->fastMerge || none->fastSampler);
  EXPECT_EQ(none->shading, DrawPlan::Shading::Stages);
  EXPECT_EQ(none->shadeMerge, DrawPlan::ShadeMerge::None);
  EXPECT_FALSE(none->use.perPixel) << "the general stages take pixels in quads";

  const auto noSampler = BuildDrawPlan(st, true, true, kAllFastStages & ~Bit(FastStage::Sampler));
  EXPECT_EQ(noSampler->shadeMerge, DrawPlan::ShadeMerge::None) << "the texel pass reads by the fast sampler";
  EXPECT_EQ(noSampler->shading, DrawPlan::Shading::StagesFast);

  const auto noMerge = BuildDrawPlan(st, true, true, kNoRasterMerge);
  EXPECT_FALSE(noMerge->blockRaster || noMerge->fastMerge);
  EXPECT_EQ(noMerge->shadeMerge, DrawPlan::ShadeMerge::Texel);
}

// Facts are read from the state's derived values, not from the render states behind them: a
// 3.0 shader fogs itself, so FOGENABLE leaves it nothing between shading and merging.
TEST(DrawPlan, FogEnabledForAShader30LeavesTheMergeFast) {
  SKIP_WITHOUT_FAST_PATHS();
  DrawState st = CoveredStageState();
  st.pixelShader = AssemblePixelShader("ps_3_0\n dcl_texcoord0 v0\n mov oC0, v0\n");
  ASSERT_TRUE(st.pixelShader);
  st.rs[D3DRS_FOGENABLE] = TRUE;  // fogMode stays off, as the device's snapshot leaves it
  const auto plan = BuildDrawPlan(st, true, true, kAllFastStages);
  EXPECT_EQ(plan->shading, DrawPlan::Shading::Vm);
  EXPECT_TRUE(plan->fastMerge);
  st.rs[D3DRS_STENCILENABLE] = TRUE;
  st.lateDepthStencil = true;
  EXPECT_FALSE(BuildDrawPlan(st, true, true, kAllFastStages)->fastMerge) << "stencil is tested late";
}

// A state keeps its plan while the switch stays, and gets a new one when it moves.
TEST(DrawPlan, KeptPerStateAndTargetUntilTheSwitchMoves) {
  SKIP_WITHOUT_FAST_PATHS();
  const DrawState st = CoveredStageState();
  const DrawPlan& first = PlanOf(st, true, true);
  EXPECT_EQ(&PlanOf(st, true, true), &first);
  EXPECT_NE(&PlanOf(st, false, true), &first) << "another target kind, another plan";
  ASSERT_TRUE(SetFastPaths("-merge"));
  const DrawPlan& changed = PlanOf(st, true, true);
  SetFastPaths("1");
  EXPECT_NE(changed.id, first.id);
  EXPECT_FALSE(changed.fastMerge);
  EXPECT_TRUE(first.fastMerge) << "the old plan lives on unchanged";
}

std::map<std::string, uint64_t> PixelsByPath() {
  std::map<std::string, uint64_t> pixels;
  for (const PathCount& c : PathCounts()) pixels[c.name] = c.pixels;
  return pixels;
}

// The same scene under the fast and the general paths: the counts name the paths its pixels took.
TEST(PathCounts, NameThePathsAScenesPixelsTook) {
  SKIP_WITHOUT_FAST_PATHS();
  const DrawState st = CoveredStageState();
  for (bool fast : {true, false}) {
    SetFastPaths(fast ? "1" : "0");
    ResetPathCounts();
    Renderer r(2);
    r.Resize(64, 64, D3DFMT_A8R8G8B8, D3DFMT_D16);
    ScreenVertex v[3] = {};
    const float xy[3][2] = {{0, 0}, {64, 0}, {0, 64}};
    for (int i = 0; i < 3; ++i) v[i].x = xy[i][0], v[i].y = xy[i][1], v[i].z = 0.5f, v[i].invW = 1.f;
    r.AddTriangle(&st, v[0], v[1], v[2], 1.f, false);
    r.Flush();
    SetFastPaths("1");
    std::map<std::string, uint64_t> pixels = PixelsByPath();
    const uint64_t drawn = 64 * 65 / 2;  // the top-left fill rule takes the diagonal's pixels
    if (fast) {
      EXPECT_EQ(pixels["raster.blocks"], drawn);
      EXPECT_EQ(pixels["shademerge.texel"], drawn);
      EXPECT_EQ(pixels["raster.quads"] + pixels["shade.stages"] + pixels["merge.general"], 0u);
    } else {
      EXPECT_EQ(pixels["raster.quads"], drawn);
      EXPECT_EQ(pixels["shade.stages"], drawn);
      EXPECT_EQ(pixels["merge.general"], drawn);
      EXPECT_EQ(pixels["raster.blocks"] + pixels["shademerge.texel"] + pixels["merge.fast"], 0u);
    }
  }
}

}  // namespace
}  // namespace d3d9sw
