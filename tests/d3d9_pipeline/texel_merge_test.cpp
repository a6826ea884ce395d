// The pass that shades by one texel stage and merges in one go (texel_merge.h) writes what the
// general stage cascade and merge write: scenes go through a renderer with and without the fast
// paths and must match to the bit. They cover targets that keep or write alpha, the packed texel
// written unblended (with a texture holding every byte value in every channel, so that each one
// must pack back to itself), texel x diffuse, alpha from the texel, the diffuse colour or their
// product, blending, write masks, cube maps, a texel stage behind a stage that hands current on,
// and another coordinate set. A second test holds the states the pass must leave alone.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/fast_paths.h"
#include "pipeline/renderer.h"
#include "pipeline/texel_merge.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

struct TexelScene {
  const char* name;
  D3DFORMAT target;
  DWORD colorOp, colorArg1, colorArg2;
  DWORD alphaOp, alphaArg1, alphaArg2;
  DWORD filter;
  bool blend;
  DWORD srcBlend, destBlend;
  DWORD writeMask;
  bool cube = false;
  int stage = 0;  // 1: stage 0 hands current on, stage 1 reads the texture
  int texSet = 0;
  DWORD addressV = D3DTADDRESS_CLAMP;  // u always wraps
};

void PrintTo(const TexelScene& s, std::ostream* os) { *os << s.name; }

constexpr int kWidth = 123, kHeight = 91;
constexpr DWORD kAll = 0xF;
constexpr uint32_t kClearColor = 0x80402010;

// 16 x 16 texels whose channels each run through all 256 byte values, in different orders.
std::shared_ptr<TextureData> EveryByteTexture() {
  auto tex = RandomTexture(false, 16, 16, 1, 3);
  std::vector<uint32_t>& texels = tex->levels[0].texels;
  for (uint32_t k = 0; k < 256; ++k)
    texels[k] = ((k * 13u + 7u) & 255u) << 24 | k << 16 | (255u - k) << 8 | ((k * 101u) & 255u);
  return tex;
}

DrawState MakeState(const TexelScene& s) {
  DrawState st;
  st.rs[D3DRS_ZENABLE] = TRUE;
  st.rs[D3DRS_ZWRITEENABLE] = TRUE;
  st.rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  st.rs[D3DRS_COLORWRITEENABLE] = s.writeMask;
  st.rs[D3DRS_ALPHABLENDENABLE] = s.blend;
  st.rs[D3DRS_SRCBLEND] = s.srcBlend;
  st.rs[D3DRS_DESTBLEND] = s.destBlend;
  st.rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  st.rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  if (s.stage == 1) {
    st.stages[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    st.stages[0][D3DTSS_COLORARG1] = D3DTA_CURRENT;
    st.stages[0][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
  }
  DWORD* ss = st.stages[s.stage];
  ss[D3DTSS_COLOROP] = s.colorOp;
  ss[D3DTSS_COLORARG1] = s.colorArg1;
  ss[D3DTSS_COLORARG2] = s.colorArg2;
  ss[D3DTSS_ALPHAOP] = s.alphaOp;
  ss[D3DTSS_ALPHAARG1] = s.alphaArg1;
  ss[D3DTSS_ALPHAARG2] = s.alphaArg2;
  ss[D3DTSS_TEXCOORDINDEX] = (DWORD)s.texSet;
  // The demo's later stages: hand current on.
  st.stages[s.stage + 1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  st.stages[s.stage + 1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
  st.stages[s.stage + 1][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
  st.stages[s.stage + 2][D3DTSS_COLOROP] = D3DTOP_DISABLE;
  SamplerBinding& b = st.samplers[s.stage];
  b.texture = s.cube ? RandomTexture(true, 8, 8, 1, 11) : EveryByteTexture();
  b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = s.filter;
  b.states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  b.states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
  b.states[D3DSAMP_ADDRESSV] = s.addressV;
  st.clip = {0, 0, kWidth, kHeight};
  st.attributeCount = kAttrTex0 + 8;
  return st;
}

// Small and middling triangles all over the target, colours a little outside [0, 1] (the stages
// saturate them), coordinates past the texture's edges.
std::vector<ScreenVertex> Triangles() {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  std::vector<ScreenVertex> v;
  for (int i = 0; i < 240; ++i) {
    const float cx = unit(rng) * kWidth, cy = unit(rng) * kHeight, size = i % 4 == 0 ? 40.f : 9.f;
    for (int k = 0; k < 3; ++k) {
      ScreenVertex s{};
      s.x = cx + (unit(rng) - 0.5f) * size, s.y = cy + (unit(rng) - 0.5f) * size;
      s.z = unit(rng);
      s.invW = 0.3f + unit(rng);
      for (float& a : s.attr) a = unit(rng) * 1.6f - 0.3f;
      for (int t = kAttrTex0; t < kAttrTex0 + 8; ++t) s.attr[t] = unit(rng) * 3.f - 1.f;
      v.push_back(s);
    }
  }
  return v;
}

std::vector<uint32_t> Draw(const TexelScene& s, bool fast, std::vector<uint32_t>* depth) {
  SetFastPaths(fast ? "1" : "0");
  ResetPathCounts();
  Renderer r(2);
  r.Resize(kWidth, kHeight, s.target, D3DFMT_D16);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 0.8f);
  DrawState state = MakeState(s);
  std::vector<ScreenVertex> v = Triangles();
  for (size_t i = 0; i + 2 < v.size(); i += 3) r.AddTriangle(&state, v[i], v[i + 1], v[i + 2], 1.f, false);
  r.Flush();
  SetFastPaths("1");
  const bool refused = std::string(s.name).find("Refused") != std::string::npos;
  EXPECT_EQ(PixelsThrough("shademerge.texel") > 0, fast && simd::SimdAvailable() && !refused) << "the pixels took another path";
  depth->assign(r.Depth(), r.Depth() + kWidth * kHeight);
  return std::vector<uint32_t>(r.Color(), r.Color() + kWidth * kHeight);
}

class TexelMerge : public ::testing::TestWithParam<TexelScene> {};

TEST_P(TexelMerge, DrawsWhatTheGeneralPathsDraw) {
  const TexelScene& s = GetParam();
  std::vector<uint32_t> fastDepth, generalDepth;
  const std::vector<uint32_t> fast = Draw(s, true, &fastDepth), general = Draw(s, false, &generalDepth);
  ExpectSameFrames(fast, general, fastDepth, generalDepth, kWidth);
  int drawn = 0;
  for (uint32_t c : fast) drawn += c != kClearColor;
  EXPECT_GT(drawn, kWidth * kHeight / 3) << "the scene should cover the target";
}

constexpr DWORD kTex = D3DTA_TEXTURE, kDiff = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT;
constexpr DWORD kSel1 = D3DTOP_SELECTARG1, kSel2 = D3DTOP_SELECTARG2, kMod = D3DTOP_MODULATE;

INSTANTIATE_TEST_SUITE_P(
    Scenes, TexelMerge,
    ::testing::Values(
        // The texel written as it is: alpha kept by the format, or written.
        TexelScene{"TexelPointAlphaKept", D3DFMT_X8R8G8B8, kSel2, kCur, kTex, kSel1, kTex, kCur, D3DTEXF_POINT, false,
                   D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        TexelScene{"TexelPointAlphaWritten", D3DFMT_A8R8G8B8, kSel1, kTex, kDiff, kSel1, kTex, kDiff, D3DTEXF_POINT,
                   false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        // Bilinear and wrapping both ways, as the demo samples its 2-D textures (loops of their own).
        TexelScene{"TexelLinearWrapping", D3DFMT_X8R8G8B8, kSel1, kTex, kDiff, kSel1, kTex, kDiff, D3DTEXF_LINEAR,
                   false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false, 0, 0, D3DTADDRESS_WRAP},
        TexelScene{"TexelLinearMasked", D3DFMT_A8R8G8B8, kSel2, kCur, kTex, kSel1, kTex, kCur, D3DTEXF_LINEAR, false,
                   D3DBLEND_ONE, D3DBLEND_ZERO, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA},
        // The texel's colour with another alpha: through floats.
        TexelScene{"TexelDiffuseAlphaWritten", D3DFMT_A8R8G8B8, kSel2, kCur, kTex, D3DTOP_DISABLE, kTex, kCur,
                   D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        TexelScene{"TexelCurrentAlphaInStageOne", D3DFMT_A8R8G8B8, kSel2, kCur, kTex, kSel2, kTex, kCur,
                   D3DTEXF_POINT, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false, 1, 1},
        // Texel x diffuse, as the demo's blended pass draws it, and with other factors.
        TexelScene{"ModulateDestSrcColorAlphaKept", D3DFMT_X8R8G8B8, kMod, kDiff, kTex, kSel1, kTex, kCur,
                   D3DTEXF_LINEAR, true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll},
        TexelScene{"ModulateDestSrcColorWrapping", D3DFMT_X8R8G8B8, kMod, kDiff, kTex, kSel1, kTex, kCur,
                   D3DTEXF_LINEAR, true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll, false, 0, 0, D3DTADDRESS_WRAP},
        TexelScene{"ModulateSrcColorInvSrcColorAlphaKept", D3DFMT_X8R8G8B8, kMod, kTex, kDiff, kSel2, kTex, kDiff,
                   D3DTEXF_POINT, true, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, kAll},
        TexelScene{"ModulateBothPartsSrcAlpha", D3DFMT_A8R8G8B8, kMod, kTex, kDiff, kMod, kDiff, kTex, D3DTEXF_POINT,
                   true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kAll},
        TexelScene{"ModulateUnblendedMasked", D3DFMT_X8R8G8B8, kMod, kTex, kDiff, D3DTOP_DISABLE, kTex, kCur,
                   D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO,
                   D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE},
        TexelScene{"TexelBlendedInvDestAlpha", D3DFMT_A8R8G8B8, kSel1, kTex, kCur, kMod, kTex, kDiff, D3DTEXF_LINEAR,
                   true, D3DBLEND_INVDESTCOLOR, D3DBLEND_DESTALPHA, kAll},
        // A cube map read through another coordinate set, behind a stage that hands current on.
        TexelScene{"CubeTexelStageOne", D3DFMT_X8R8G8B8, kSel1, kTex, kDiff, kSel1, kTex, kDiff, D3DTEXF_LINEAR,
                   false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, true, 1, 1},
        TexelScene{"CubeModulateBlended", D3DFMT_A8R8G8B8, kMod, kDiff, kTex, kSel1, kTex, kDiff, D3DTEXF_POINT, true,
                   D3DBLEND_DESTCOLOR, D3DBLEND_ONE, kAll, true}),
    [](const ::testing::TestParamInfo<TexelScene>& info) { return std::string(info.param.name); });

// States whose colour is not the texel pass's to make: each must be refused, having drawn
// nothing, so that the general cascade and merge draw it.
TEST(TexelMergeRefuses, StatesItDoesNotCover) {
  SKIP_WITHOUT_FAST_PATHS();
  const TexelScene base{"", D3DFMT_A8R8G8B8, kSel2, kCur, kTex, kSel1, kTex, kCur, D3DTEXF_LINEAR, false,
                        D3DBLEND_ONE, D3DBLEND_ZERO, kAll};
  struct Case {
    const char* name;
    void (*change)(DrawState&);
  };
  const Case cases[] = {
      {"pixel shader", [](DrawState& st) { st.pixelShader = AssemblePixelShader("ps_1_1\n tex t0\n mov r0, t0\n"); }},
      {"specular", [](DrawState& st) { st.rs[D3DRS_SPECULARENABLE] = TRUE; }},
      {"vertex fog", [](DrawState& st) { st.fogMode = DrawState::kFogVertex; }},
      {"late depth", [](DrawState& st) { st.lateDepthStencil = true; }},
      {"alpha test", [](DrawState& st) { st.rs[D3DRS_ALPHATESTENABLE] = TRUE; }},
      {"blend subtract", [](DrawState& st) { st.rs[D3DRS_ALPHABLENDENABLE] = TRUE, st.rs[D3DRS_BLENDOP] = D3DBLENDOP_SUBTRACT; }},
      {"modulate 2x", [](DrawState& st) { st.stages[0][D3DTSS_COLOROP] = D3DTOP_MODULATE2X; }},
      {"complemented texel", [](DrawState& st) { st.stages[0][D3DTSS_COLORARG2] = D3DTA_TEXTURE | D3DTA_COMPLEMENT; }},
      {"diffuse alone", [](DrawState& st) {
         st.stages[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
         st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
       }},
      {"texel times factor", [](DrawState& st) {
         st.stages[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
         st.stages[0][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
       }},
      {"result to temp", [](DrawState& st) { st.stages[0][D3DTSS_RESULTARG] = D3DTA_TEMP; }},
      {"second stage", [](DrawState& st) {
         st.stages[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
         st.stages[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
         st.stages[1][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
       }},
      {"no texture", [](DrawState& st) { st.samplers[0].texture = nullptr; }},
      {"mip-mapped", [](DrawState& st) {
         st.samplers[0].texture = RandomTexture(false, 16, 16, 3, 4);
         st.samplers[0].states[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
       }},
      {"projected", [](DrawState& st) { st.stages[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3 | D3DTTFF_PROJECTED; }},
  };
  {
    DrawState covered = MakeState(base);
    EXPECT_EQ(PlanOf(covered, true, true).shadeMerge, DrawPlan::ShadeMerge::Texel) << "the base state is covered";
  }
  for (const Case& c : cases) {
    DrawState st = MakeState(base);
    c.change(st);
    EXPECT_NE(PlanOf(st, true, true).shadeMerge, DrawPlan::ShadeMerge::Texel) << c.name;
  }
}

}  // namespace
}  // namespace d3d9sw
