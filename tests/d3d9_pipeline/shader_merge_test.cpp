// Draws of 1.x pixel shaders whose pixels the shader path merges itself, group by group
// (ShadeAndMergePixelShader1xFast), write what the VM followed by the general merge writes:
// scenes go through a renderer with and without the fast paths and must match to the bit, colour
// and depth. They cover targets that keep or write alpha, no blending and blending with the
// factor pairs the kernels are built for and others, write masks (none at all included), depth
// functions, depth writes off, no depth buffer, a shader leaving r0's alpha unwritten and one whose
// colour leaves [0, 1]. States with a step between shading and merging (fog, sRGB writes, alpha
// test, stencil) or a merge the vector merge does not do must be refused: drawn through the path,
// their pictures would differ, and a second test holds that the function itself says no.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pipeline/fast_paths.h"
#include "pipeline/fast_ps1x.h"
#include "pipeline/renderer.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

// The demo's shader: a normal map on stage 0, the texm3x3 reflection into a cube on stage 3.
constexpr const char* kBumpReflect =
    "ps_1_1\n def c0, 0.6, 0.6, 0.6, 1.0\n def c1, 0.1, 0.1, 0.12, 1.0\n def c2, 0.6, 0.6, 0.6, 0.0\n"
    " tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3vspec t3, t0_bx2\n"
    " dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, c1\n mul r1, t3, t0.a\n mul r1, r1, r0\n mad r0, r1, c2, r0\n";
// An alpha of its own, for the source-alpha factors.
constexpr const char* kTexelTimesDiffuse = "ps_1_1\n tex t0\n mul r0, t0, v0\n";
// r0's alpha never written (0), the colour scaled and saturated by the last instruction.
constexpr const char* kColorOnlyScaled = "ps_1_1\n tex t0\n mul_x2_sat r0.rgb, t0, v0\n";
// A colour well outside [0, 1] both ways: the packing clamps it.
constexpr const char* kOutOfRange = "ps_1_1\n tex t0\n add_x4 r0, t0_bx2, v1_bx2\n";
// Last instructions the merge computes itself, group by group: add saturated, and mov of a
// modified operand (computed by a step of its own) that leaves [0, 1] below.
constexpr const char* kAddSaturated = "ps_1_1\n tex t0\n add_sat r0, t0, v0\n";
constexpr const char* kMovModified = "ps_1_1\n tex t0\n mul r1, t0, v1\n mov r0, r1_bx2\n";
// Last two instructions the merge computes (an add whose result only the last reads, as its
// first source), and two it must not: the result read in a second source too, or replicated.
constexpr const char* kFeedingAdd = "ps_1_1\n def c0, 0.25, -0.5, 0.75, 0.5\n tex t0\n add r1, t0, c0\n mul r0, r1, v0\n";
constexpr const char* kFedTwice = "ps_1_1\n def c0, 0.25, -0.5, 0.75, 0.5\n tex t0\n mul r1, t0, c0\n mad r0, r1, v0, r1\n";
constexpr const char* kFedReplicated =
    "ps_1_1\n def c0, 0.25, -0.5, 0.75, 0.5\n tex t0\n mul r1, t0, c0\n mad r0, r1.a, v0, t0\n";
// A last instruction the merge computes, whose values leave [-8, 8] both ways (up to +-72).
constexpr const char* kLastPastTheRange = "ps_1_1\n tex t0\n add_x4 r1, t0_bx2, v1_bx2\n mad r0, r1, r1.bgra, r1\n";

struct ShaderScene {
  const char* name;
  const char* shader;
  D3DFORMAT target, depthFormat;
  DWORD zFunc;
  bool zWrite;
  bool blend;
  DWORD srcBlend, destBlend;
  DWORD writeMask;
  void (*change)(DrawState&) = nullptr;  // a state the path must refuse
};

void PrintTo(const ShaderScene& s, std::ostream* os) { *os << s.name; }

constexpr int kWidth = 117, kHeight = 83;
constexpr DWORD kAll = 0xF;
constexpr uint32_t kClearColor = 0x80402010;

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

DrawState MakeState(const ShaderScene& s) {
  DrawState st;
  st.rs[D3DRS_ZENABLE] = s.depthFormat != D3DFMT_UNKNOWN;
  st.rs[D3DRS_ZWRITEENABLE] = s.zWrite;
  st.rs[D3DRS_ZFUNC] = s.zFunc;
  st.rs[D3DRS_COLORWRITEENABLE] = s.writeMask;
  st.rs[D3DRS_ALPHABLENDENABLE] = s.blend;
  st.rs[D3DRS_SRCBLEND] = s.srcBlend;
  st.rs[D3DRS_DESTBLEND] = s.destBlend;
  st.rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  st.pixelShader = AssemblePixelShader(s.shader);
  SamplerBinding& b = st.samplers[0];
  b.texture = RandomTexture(false, 32, 16, 1, 5);
  b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
  b.states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  b.states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
  b.states[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
  st.samplers[3] = b;
  st.samplers[3].texture = RandomTexture(true, 8, 8, 1, 6);
  st.clip = {0, 0, kWidth, kHeight};
  st.attributeCount = kAttrTex0 + 16;
  if (s.change) s.change(st);
  return st;
}

// Small and middling triangles all over the target, a few covering most of it, and two too large
// for the block rasterizer (whose pixels reach the shader in quads); facing both ways.
std::vector<ScreenVertex> Triangles() {
  RandomTriangles t(31);
  t.Scattered(260, kWidth, kHeight, 3.f);
  t.Huge(2);
  return t.vertices;
}

// `clearedDepth`: what the depth buffer holds where nothing is drawn.
std::vector<uint32_t> Draw(const ShaderScene& s, bool fast, std::vector<uint32_t>* depth, uint32_t* clearedDepth) {
  SetFastPaths(fast ? "1" : "0");
  ResetPathCounts();
  Renderer r(2);
  r.Resize(kWidth, kHeight, s.target, s.depthFormat);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 0.6f);
  *clearedDepth = r.HasDepth() ? r.Depth()[0] : 0;
  DrawState state = MakeState(s);
  EXPECT_TRUE(state.pixelShader) << "the test's shader should assemble";
  const std::vector<ScreenVertex> v = Triangles();
  for (size_t i = 0; i + 2 < v.size(); i += 3) r.AddTriangle(&state, v[i], v[i + 1], v[i + 2], i % 2 ? 1.f : -1.f, false);
  r.Flush();
  SetFastPaths("1");
  // The scene tests the one pass where it is covered, and the separate passes otherwise.
  const bool refused = std::string(s.name).find("Refused") != std::string::npos;
  EXPECT_EQ(PixelsThrough("shademerge.ps1x") > 0, fast && simd::SimdAvailable() && !refused) << "the pixels took another path";
  if (r.HasDepth()) depth->assign(r.Depth(), r.Depth() + kWidth * kHeight);
  return std::vector<uint32_t>(r.Color(), r.Color() + kWidth * kHeight);
}

class ShaderMerge : public ::testing::TestWithParam<ShaderScene> {};

TEST_P(ShaderMerge, DrawsWhatTheGeneralPathsDraw) {
  const ShaderScene& s = GetParam();
  std::vector<uint32_t> fastDepth, generalDepth;
  uint32_t clearedDepth = 0;
  const std::vector<uint32_t> fast = Draw(s, true, &fastDepth, &clearedDepth);
  const std::vector<uint32_t> general = Draw(s, false, &generalDepth, &clearedDepth);
  ExpectSameFrames(fast, general, fastDepth, generalDepth, kWidth);
  // Something must be drawn, or the comparison proves nothing: colour, or depth where the write
  // mask keeps every channel.
  int drawn = 0;
  for (size_t i = 0; i < fast.size(); ++i) drawn += s.writeMask ? fast[i] != kClearColor : fastDepth[i] != clearedDepth;
  EXPECT_GT(drawn, kWidth * kHeight / 4) << "the scene should cover the target";
}

constexpr DWORD kRGB = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;

INSTANTIATE_TEST_SUITE_P(
    Scenes, ShaderMerge,
    ::testing::Values(
        // Taken by the path.
        ShaderScene{"DemoOpaqueAlphaKept", kBumpReflect, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"DemoOpaqueAlphaWritten", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"DemoDestColorSrcColor", kBumpReflect, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_GREATER, true, true,
                    D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll},
        ShaderScene{"SrcAlphaInvSrcAlpha", kTexelTimesDiffuse, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_GREATEREQUAL, true,
                    true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kAll},
        ShaderScene{"InvDestColorDestAlpha", kTexelTimesDiffuse, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_NOTEQUAL, true,
                    true, D3DBLEND_INVDESTCOLOR, D3DBLEND_DESTALPHA, kAll},
        ShaderScene{"MaskedRedAlpha", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA},
        ShaderScene{"MaskedBlendedGreenBlue", kTexelTimesDiffuse, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, true,
                    D3DBLEND_SRCCOLOR, D3DBLEND_ONE, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE},
        ShaderScene{"NothingWrittenButDepth", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, 0},
        ShaderScene{"DepthWriteOff", kBumpReflect, D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DCMP_LESSEQUAL, false, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"NoDepthBuffer", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DCMP_ALWAYS, true, true,
                    D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll},
        ShaderScene{"DepthAlways", kTexelTimesDiffuse, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_ALWAYS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"AlphaUnwrittenInvSrcAlpha", kColorOnlyScaled, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true,
                    true, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCCOLOR, kAll},
        ShaderScene{"AlphaUnwrittenOpaque", kColorOnlyScaled, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true,
                    false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"OutOfRangeOpaque", kOutOfRange, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"OutOfRangeBlended", kOutOfRange, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, true,
                    D3DBLEND_ONE, D3DBLEND_ONE, kRGB},
        ShaderScene{"AddSaturatedOpaque", kAddSaturated, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"AddSaturatedInvSrcColor", kAddSaturated, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, true,
                    D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, kAll},
        ShaderScene{"MovModifiedOpaque", kMovModified, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_GREATER, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"MovModifiedOneInvSrcAlpha", kMovModified, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DCMP_LESSEQUAL, true, true,
                    D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, kAll},
        ShaderScene{"LastPastTheRangeOpaque", kLastPastTheRange, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"LastPastTheRangeBlended", kLastPastTheRange, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, true,
                    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kAll},
        ShaderScene{"FeedingAddOpaque", kFeedingAdd, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        ShaderScene{"FeedingAddBlended", kFeedingAdd, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, true,
                    D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll},
        ShaderScene{"FedTwice", kFedTwice, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false, D3DBLEND_ONE,
                    D3DBLEND_ZERO, kAll},
        ShaderScene{"FedReplicated", kFedReplicated, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESS, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll},
        // Refused: these must come out as the separate passes draw them.
        ShaderScene{"TableFogRefused", kBumpReflect, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll,
                    [](DrawState& st) {
                      st.rs[D3DRS_FOGENABLE] = TRUE;
                      st.rs[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
                      st.rs[D3DRS_FOGSTART] = FloatBits(0.1f);
                      st.rs[D3DRS_FOGEND] = FloatBits(0.9f);
                      st.rs[D3DRS_FOGCOLOR] = 0x00C08040;
                      st.fogMode = DrawState::kFogTable;
                    }},
        ShaderScene{"VertexFogRefused", kTexelTimesDiffuse, D3DFMT_X8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll,
                    [](DrawState& st) {
                      st.rs[D3DRS_FOGENABLE] = TRUE;
                      st.rs[D3DRS_FOGCOLOR] = 0x0020C0F0;
                      st.fogMode = DrawState::kFogVertex;
                    }},
        ShaderScene{"SrgbWriteRefused", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, true,
                    D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll,
                    [](DrawState& st) { st.rs[D3DRS_SRGBWRITEENABLE] = TRUE; }},
        ShaderScene{"AlphaTestRefused", kTexelTimesDiffuse, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                    D3DBLEND_ONE, D3DBLEND_ZERO, kAll,
                    [](DrawState& st) {
                      st.rs[D3DRS_ALPHATESTENABLE] = TRUE;
                      st.rs[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
                      st.rs[D3DRS_ALPHAREF] = 0x50;
                    }},
        ShaderScene{"SubtractBlendRefused", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, true,
                    D3DBLEND_ONE, D3DBLEND_ONE, kAll,
                    [](DrawState& st) { st.rs[D3DRS_BLENDOP] = D3DBLENDOP_REVSUBTRACT; }},
        ShaderScene{"TexkillRefused", "ps_1_1\n tex t0\n texkill t1\n mul r0, t0, v0\n", D3DFMT_A8R8G8B8, D3DFMT_D16,
                    D3DCMP_LESSEQUAL, true, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll}),
    [](const ::testing::TestParamInfo<ShaderScene>& info) { return std::string(info.param.name); });

// The plan leaves what the pass does not cover to the separate passes; the base state takes it,
// the pass writing its pixel alone.
TEST(ShaderMergeRefuses, StatesItDoesNotCover) {
  SKIP_WITHOUT_FAST_PATHS();
  const ShaderScene base{"", kBumpReflect, D3DFMT_A8R8G8B8, D3DFMT_D16, D3DCMP_LESSEQUAL, true, false,
                         D3DBLEND_ONE, D3DBLEND_ZERO, kAll};
  struct Case {
    const char* name;
    void (*change)(DrawState&);
  };
  const Case cases[] = {
      {"no pixel shader", [](DrawState& st) { st.pixelShader = nullptr; }},
      {"texkill", [](DrawState& st) { st.pixelShader = AssemblePixelShader("ps_1_1\n texkill t0\n mov r0, v0\n"); }},
      {"shader 2.0", [](DrawState& st) { st.pixelShader = AssemblePixelShader("ps_2_0\n dcl v0\n mov oC0, v0\n"); }},
      {"table fog", [](DrawState& st) { st.fogMode = DrawState::kFogTable; }},
      {"vertex fog", [](DrawState& st) { st.fogMode = DrawState::kFogVertex; }},
      {"fog enabled", [](DrawState& st) { st.rs[D3DRS_FOGENABLE] = TRUE, st.fogMode = DrawState::kFogVertex; }},
      {"sRGB write", [](DrawState& st) { st.rs[D3DRS_SRGBWRITEENABLE] = TRUE; }},
      {"late depth and stencil", [](DrawState& st) { st.lateDepthStencil = true; }},
      {"stencil", [](DrawState& st) { st.rs[D3DRS_STENCILENABLE] = TRUE, st.lateDepthStencil = true; }},
      {"alpha test", [](DrawState& st) { st.rs[D3DRS_ALPHATESTENABLE] = TRUE; }},
      {"blend subtract", [](DrawState& st) { st.rs[D3DRS_ALPHABLENDENABLE] = TRUE, st.rs[D3DRS_BLENDOP] = D3DBLENDOP_SUBTRACT; }},
      {"separate alpha blend", [](DrawState& st) {
         st.rs[D3DRS_ALPHABLENDENABLE] = TRUE;
         st.rs[D3DRS_SEPARATEALPHABLENDENABLE] = TRUE;
       }},
      {"blend factor constant", [](DrawState& st) {
         st.rs[D3DRS_ALPHABLENDENABLE] = TRUE;
         st.rs[D3DRS_SRCBLEND] = D3DBLEND_BLENDFACTOR;
       }},
  };
  auto sb = std::make_unique<ShadeBuffer>();
  sb->height = 4;
  // One loose pixel at (1, 2), depth 1234: refused states must leave it alone.
  sb->perPixel = true;
  sb->pixels = 1;
  sb->x[0] = 1, sb->y[0] = 2, sb->depth[0] = 1234;
  uint32_t color[16] = {}, depth[16] = {};
  for (const Case& c : cases) {
    DrawState st = MakeState(base);
    c.change(st);
    EXPECT_NE(PlanOf(st, true, true).shadeMerge, DrawPlan::ShadeMerge::Ps1x) << c.name;
  }
  // The base state is covered: its pixel is written, and nothing else.
  DrawState covered = MakeState(base);
  const DrawPlan& plan = PlanOf(covered, true, true);
  ASSERT_EQ(plan.shadeMerge, DrawPlan::ShadeMerge::Ps1x) << "the base state is covered";
  ShadeAndMergePixelShader1xFast(*plan.ps1x, *plan.merge, *sb, color, depth, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(depth[i], i == 2 * 4 + 1 ? 1234u : 0u) << "depth at " << i;
  for (int i = 0; i < 16; ++i) {
    if (i != 2 * 4 + 1) {
      EXPECT_EQ(color[i], 0u) << "colour at " << i;
    }
  }
}

}  // namespace
}  // namespace d3d9sw
