// The attributes a draw's pixels can read are exactly those listed: for each program, the general
// shader path gives the same colours when every attribute left off the list is spoiled (NaN or a
// wild value), and the list leaves off what the program cannot read (swizzled-away components,
// dot-product components past the third, texture registers that hold lookup results).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pipeline/attribute_use.h"
#include "pipeline/pixel_shading.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

struct Case {
  const char* name;
  const char* source;  // a 1.x pixel shader; null: the texture stages `stages` sets up
  std::vector<int> leftOff;  // attributes the list must not hold
  void (*stages)(DrawState&) = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int kV0 = kAttrColor0, kV1 = kAttrColor1;
constexpr int T(int reg, int c) { return kAttrTex0 + 4 * reg + c; }

DrawState State(const Case& c) {
  DrawState st;
  if (c.source) st.pixelShader = AssemblePixelShader(c.source);
  for (int s = 0; s < 4; ++s) {
    SamplerBinding& b = st.samplers[s];
    b.texture = RandomTexture(s == 3, 16, 16, 1, 20 + s);
    b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    b.states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    b.states[D3DSAMP_ADDRESSU] = b.states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
  }
  st.attributeCount = kAttrTex0 + 16;
  if (c.stages) {
    st.stages[1][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    c.stages(st);
  }
  return st;
}

float& Attribute(PixelBatch& batch, int k, int lane) {
  return k < kAttrTex0 ? batch.color[k / 4][k % 4][lane] : batch.tex[(k - kAttrTex0) / 4][k % 4][lane];
}

class AttributeUseTest : public ::testing::TestWithParam<Case> {};

TEST_P(AttributeUseTest, WhatIsLeftOffCannotChangeAColour) {
  const Case& c = GetParam();
  DrawState state = State(c);
  if (c.source) {
    ASSERT_TRUE(state.pixelShader) << "the test's shader should assemble";
  }
  const AttributeUse use = UsedAttributes(state);
  std::vector<bool> listed(kMaxAttributes, false);
  for (int j = 0; j < use.count; ++j) listed[use.index[j]] = true;
  for (int k : c.leftOff) EXPECT_FALSE(listed[k]) << "attribute " << k << " is listed";

  constexpr int kCount = 32;
  PixelBatch clean, spoiled;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.2f, 1.2f);
  for (int k = 0; k < state.attributeCount; ++k)
    for (int i = 0; i < kCount; ++i) Attribute(clean, k, i) = d(rng);
  spoiled = clean;
  for (int k = 0; k < state.attributeCount; ++k)
    if (!listed[k])
      for (int i = 0; i < kCount; ++i)
        Attribute(spoiled, k, i) = i % 2 ? std::numeric_limits<float>::quiet_NaN() : 1e6f;
  clean.count = spoiled.count = kCount;
  for (int i = 0; i < kCount; ++i) clean.killed[i] = spoiled.killed[i] = false;
  ShadePixelsGeneral(state, clean);
  ShadePixelsGeneral(state, spoiled);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(clean.killed[i], spoiled.killed[i]) << "lane " << i << " discarded differently";
    for (int ch = 0; ch < 4; ++ch)
      ASSERT_EQ(0, std::memcmp(&clean.outColor[0][ch][i], &spoiled.outColor[0][ch][i], sizeof(float)))
          << "lane " << i << " component " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AttributeUseTest,
    ::testing::Values(
        Case{"DemoBumpReflection",
             "ps_1_1\n def c0, 0.6, 0.6, 0.6, 1.0\n def c1, 0.1, 0.1, 0.12, 1.0\n def c2, 0.6, 0.6, 0.6, 0.0\n"
             " tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3vspec t3, t0_bx2\n"
             " dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, c1\n mul r1, t3, t0.a\n mul r1, r1, r0\n"
             " mad r0, r1, c2, r0\n",
             {kV0, kV0 + 1, kV0 + 2, kV0 + 3, kV1 + 3, T(0, 2), T(0, 3)}},
        Case{"SwizzlesAndMasks",
             "ps_1_2\n tex t0\n mul r0.rgb, v0.bgra, t0\n +mov r0.a, v1.b\n dp4 r1, v1, c0\n add r0.a, r0.a, r1.a\n",
             {kV0 + 3, T(0, 2), T(0, 3)}},
        Case{"ReplicatedAlpha", "ps_1_1\n tex t0\n mul r0, t0, v0.a\n", {kV0, kV0 + 1, kV0 + 2, kV1}},
        Case{"UnwrittenTextureRegisterReadsItsCoordinates", "ps_1_1\n tex t0\n mul r0, t0, t1\n", {kV0, kV1}},
        // texkill names the register it tests where other instructions name their destination.
        Case{"TexkillTestsTextureCoordinates", "ps_2_0\n def c0, 1, 0, 0, 1\n dcl t0\n texkill t0\n mov oC0, c0\n",
             {kV0, kV1}},
        Case{"TexkillTestsTextureCoordinates14", "ps_1_4\n def c0, 1, 0, 0, 1\n texkill t1\n mov r0, c0\n",
             {kV0, kV1, T(0, 0)}},
        Case{"TexcoordReadsItsCoordinates", "ps_1_1\n texcoord t1\n tex t0\n cnd r0, t1.a, t0, v0\n", {kV1}},
        // Stages: the diffuse texture modulated by the vertex colour, alpha from the texture.
        Case{"StagesModulateColourOnly", nullptr, {kV0 + 3, kV1, kV1 + 1, kV1 + 2, kV1 + 3},
             [](DrawState& st) {
               st.stages[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
               st.stages[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
               st.stages[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
               st.stages[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
               st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
             }},
        // Stage 0 reads an unbound texture, so it hands current (the diffuse colour) on, into
        // temp; stage 1 takes its alpha from temp: the diffuse alpha is read.
        Case{"StagesUnboundTextureIntoTemp", nullptr, {kV1, kV1 + 1, kV1 + 2, kV1 + 3},
             [](DrawState& st) {
               st.samplers[0].texture = nullptr;
               st.stages[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
               st.stages[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
               st.stages[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
               st.stages[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
               st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
               st.stages[0][D3DTSS_RESULTARG] = D3DTA_TEMP;
               st.stages[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
               st.stages[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
               st.stages[1][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
               st.stages[1][D3DTSS_ALPHAARG1] = D3DTA_TEMP;
               st.stages[1][D3DTSS_RESULTARG] = D3DTA_CURRENT;
               st.stages[2][D3DTSS_COLOROP] = D3DTOP_DISABLE;
             }},
        // The vertex alpha replicated into the colour, specular added: rgb of the diffuse colour unread.
        Case{"StagesReplicatedAlphaAndSpecular", nullptr, {kV0, kV0 + 1, kV0 + 2, kV1 + 3},
             [](DrawState& st) {
               st.rs[D3DRS_SPECULARENABLE] = TRUE;
               st.stages[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
               st.stages[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE;
               st.stages[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
               st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace d3d9sw
