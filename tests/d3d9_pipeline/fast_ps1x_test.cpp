// Pixel shaders 1.1-1.3 on the fast path give the shader VM's colours bit for bit: a table of
// programs (the demo's own, every arithmetic instruction with every source modifier, shifts and
// saturation, write masks, the texture-addressing instructions with 2-D and cube lookups) over
// batches of random inputs, NaN and out-of-range values among them. Programs or samplers the
// path does not cover are refused, so they keep the VM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/fast_ps1x.h"
#include "pipeline/pixel_shading.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

// Shades the batch on the vector path; false, with nothing written, where it does not cover the
// state.
bool RunFast(const DrawState& state, PixelBatch& batch) {
  const auto prepared = PreparePixelShader1x(state);
  if (!prepared) return false;
  RunPixelShader1xFast(*prepared, batch);
  return true;
}


DrawState State(std::shared_ptr<const ShaderProgram> program, bool cubeOnStage3) {
  DrawState st;
  st.pixelShader = std::move(program);
  for (int s = 0; s < 4; ++s) {
    SamplerBinding& b = st.samplers[s];
    b.texture = RandomTexture(s == 3 && cubeOnStage3, 16, 16, 1, 10 + s);
    b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = s == 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    b.states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    b.states[D3DSAMP_ADDRESSU] = b.states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1.5f, 1.5f);
  for (auto& c : st.psConstF)
    for (float& v : c) v = d(rng);
  st.attributeCount = kAttrTex0 + 16;
  return st;
}

void FillBatch(PixelBatch& batch, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.3f, 1.3f);
  batch.count = count;
  for (auto& color : batch.color)
    for (auto& c : color)
      for (float& v : c) v = d(rng);
  for (auto& tex : batch.tex)
    for (auto& c : tex)
      for (float& v : c) v = d(rng) * 3.f;
  // Some lanes get values the arithmetic must carry exactly as the VM does.
  batch.color[0][0][5] = std::numeric_limits<float>::quiet_NaN();
  batch.tex[0][0][9] = std::numeric_limits<float>::infinity();
  batch.color[1][2][17] = -0.f;
  batch.tex[1][2][21] = std::numeric_limits<float>::quiet_NaN();
}

struct Case {
  const char* name;
  const char* source;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FastPs1x : public ::testing::TestWithParam<Case> {};

TEST_P(FastPs1x, GivesTheVmColoursBitForBit) {
  SKIP_WITHOUT_FAST_PATHS();
  auto program = AssemblePixelShader(GetParam().source);
  ASSERT_TRUE(program);
  DrawState state = State(program, true);
  for (int count : {64, 36}) {
    PixelBatch fast, vm;
    FillBatch(fast, count, 7);
    FillBatch(vm, count, 7);
    ASSERT_TRUE(RunFast(state, fast)) << "the path should cover this program";
    ShadePixelsGeneral(state, vm);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(0, std::memcmp(&fast.outColor[0][c][i], &vm.outColor[0][c][i], sizeof(float)))
            << "lane " << i << " component " << c << ": fast " << fast.outColor[0][c][i] << ", VM "
            << vm.outColor[0][c][i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FastPs1x,
    ::testing::Values(
        Case{"DemoBumpReflection",
             "ps_1_1\n def c0, 0.55, 0.55, 0.55, 1.0\n def c1, 0.05, 0.05, 0.07, 1.0\n"
             " def c2, 0.22, 0.22, 0.22, 0.0\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n"
             " texm3x3vspec t3, t0_bx2\n dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, c1\n mad r0, t3, c2, r0\n"},
        Case{"ArithmeticAndModifiers",
             "ps_1_2\n tex t0\n tex t1\n mul r0, t0, t1\n add_x2 r1, v0, -c0\n mad_sat r0, t0_bx2, v1_bias, -c1\n"
             " sub_d2 r1.rgb, r1, 1-t1\n +mov_x4 r1.a, t0.a\n lrp r0, r1, r0, c3\n dp4 r1, t0, c2\n"
             " cnd r0.rgb, r0.a, r1, t1_bias\n +add r0.a, -r1_bx2.a, c4.b\n"},
        Case{"CmpAndTexcoord", "ps_1_2\n texcoord t0\n tex t1\n cmp r0, t0_bias, t1, v0\n mul_x2_sat r0.rgb, r0, c5\n"},
        Case{"CndAndCmpIntoTextureRegisters",
             "ps_1_2\n tex t0\n tex t1\n mov r0.a, t0.b\n cnd t1, r0.a, t1, v0\n cmp t0, t0_bias, v1, t1\n"
             " mul r0, t0, t1\n"},
        Case{"Matrix3x3Tex", "ps_1_1\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3tex t3, t0_bx2\n"
                             " mov r0, t3\n"},
        Case{"Matrix3x3SpecConstantEye",
             "ps_1_1\n def c0, 0.3, -0.7, 0.5, 0\n tex t0\n texm3x3pad t1, t0\n texm3x3pad t2, t0\n"
             " texm3x3spec t3, t0, c0\n add r0, t3, v0\n"},
        // A modified operand read again after its register changed must be computed again.
        Case{"ModifiedOperandAfterItsRegisterChanges",
             "ps_1_1\n tex t0\n mov r1, t0\n mul r0, r1_bx2, v0\n add r1, r1, c0\n mad r0, r1_bx2, v1, r0\n"
             " mad r0, t0_bias, r1_bx2, r0\n"},
        Case{"Matrix3x2Tex", "ps_1_1\n tex t0\n texm3x2pad t1, t0_bx2\n texm3x2tex t2, t0_bx2\n mul r0, t2, v1\n"},
        // Registers read before anything wrote them start as 0 (t registers as their coordinates)
        // in every group of pixels, not as what the previous group left; r0.a is never written.
        Case{"RegistersReadBeforeWritten",
             "ps_1_1\n tex t0\n mov r1.a, t0.b\n add r0.rgb, r1, v0\n mov r1.rgb, t0\n mul r0.rgb, r0, t2\n"
             " mad r0.rgb, r1, c0, r0\n"},
        // Modified v registers are read from the batch with their swizzles; plain ones from the
        // registers.
        Case{"ModifiedAndSwizzledInputs",
             "ps_1_2\n tex t0\n mad r0, v0_bx2.a, t0, 1-v1\n mul r1, v1_bias, v1\n add r0.rgb, r0, -v0.b\n"
             " +mul r0.a, r1.a, -v1_bx2.b\n"},
        // A lookup computes the _bx2 of its own result only where that operand, unswizzled, is
        // computed right after it: not for another register's, nor for a replicated one.
        Case{"Bx2OfAnotherLookupsResult", "ps_1_1\n tex t0\n tex t1\n mul r0, t0_bx2, t1\n"},
        Case{"Bx2OfALookupReplicated", "ps_1_1\n tex t0\n tex t1\n mul r0, t1_bx2.a, t0_bx2\n"},
        // A matrix lookup computes its earlier rows itself only where their pads read its source,
        // unshifted and unsaturated.
        Case{"Matrix3x3RowsOfAnotherSource",
             "ps_1_1\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3tex t3, t0\n mov r0, t3\n"},
        Case{"Matrix3x3RowSaturated",
             "ps_1_1\n tex t0\n texm3x3pad_sat t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3vspec t3, t0_bx2\n"
             " mov r0, t3\n"},
        // _bx2 operands of dot products: both read by the dp3 alone, one of the dp4's read again
        // later (kept), a replicated one and -v1_bx2 (computed by steps). v0 is NaN in lane 5: no
        // NaNs of both signs meet in an add here, as the sum's sign would follow operand order.
        Case{"DotProductsOfSignedOperands",
             "ps_1_2\n tex t0\n tex t1\n dp3_sat r0, t1_bx2, v0_bx2\n dp4_x2 r1, v1_bx2, t0_bx2\n"
             " dp3 r1.a, -v1_bx2, t1_bx2.a\n mul r0.rgb, r0, t0_bx2\n add r0, r0, r1\n"},
        // Results of bounded values (texels, constants) whose clamps some values reach, between
        // ones no value can leave their range (left unclamped), at the range's ends among them.
        Case{"BoundedValuesReachingTheirClamps",
             "ps_1_1\n def c0, 1.0, -1.0, 0.5, -0.25\n tex t0\n tex t1\n mul_sat r0, t0_bx2, t1_bx2\n"
             " mul_x4 r1, t0_bx2, -t1_bx2\n add_x4 r1, r1, t0_bx2\n mad r1, r1, r1, c0\n add r0, r0, r1\n"},
        Case{"BoundedValuesScaledPastTheRange",
             "ps_1_2\n tex t0\n tex t1\n dp3_x4 r1, t0_bx2, t1_bx2\n lrp_sat r0, 1-t0, r1, -t1_bias\n"
             " cnd_x4 r1, t0.a, r1, -t1_bx2\n mad_d2 r0, r1, r0, r1\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// r0 and the v registers are read and written in the batch itself: the same prepared program
// on batches at other addresses, one of them not aligned to 32 bytes, in turn.
TEST(FastPs1xBatches, OneProgramOnBatchesAtDifferentAddresses) {
  SKIP_WITHOUT_FAST_PATHS();
  auto program = AssemblePixelShader(
      "ps_1_1\n def c0, 0.6, 0.6, 0.6, 1.0\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n"
      " texm3x3vspec t3, t0_bx2\n dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, v0\n mul r1, t3, r0.a\n"
      " mad r0.rgb, r1, r0, v1\n");
  ASSERT_TRUE(program);
  const DrawState state = State(program, true);
  std::vector<unsigned char> storage(2 * sizeof(PixelBatch) + 64);
  const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31};
  PixelBatch* batches[2] = {new (reinterpret_cast<void*>(base + 4)) PixelBatch,
                            new (reinterpret_cast<void*>(base + 36 + sizeof(PixelBatch))) PixelBatch};
  for (int round = 0; round < 4; ++round) {
    PixelBatch& fast = *batches[round % 2];
    PixelBatch vm;
    const int count = round < 2 ? 64 : 45;
    FillBatch(fast, count, 20 + round);
    FillBatch(vm, count, 20 + round);
    ASSERT_TRUE(RunFast(state, fast));
    ShadePixelsGeneral(state, vm);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(0, std::memcmp(&fast.outColor[0][c][i], &vm.outColor[0][c][i], sizeof(float)))
            << "round " << round << " lane " << i << " component " << c;
  }
}

// Lookups are specialised per sampler filter and addressing: every 2-D combination the path
// covers, and cube maps with each filter, against the VM.
TEST(FastPs1xSamplers, EveryFilterAndAddressingGivesTheVmColours) {
  SKIP_WITHOUT_FAST_PATHS();
  auto program = AssemblePixelShader(
      "ps_1_1\n tex t0\n tex t1\n tex t2\n tex t3\n mul r0, t0, t1\n mad r0, t2, t3, r0\n");
  ASSERT_TRUE(program);
  const DWORD wrap = D3DTADDRESS_WRAP, clamp = D3DTADDRESS_CLAMP;
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
    for (auto [u, v] : {std::pair{wrap, wrap}, std::pair{clamp, clamp}, std::pair{wrap, clamp}, std::pair{clamp, wrap}}) {
      DrawState state = State(program, true);
      for (SamplerBinding& b : state.samplers) {
        b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = filter;
        b.states[D3DSAMP_ADDRESSU] = u;
        b.states[D3DSAMP_ADDRESSV] = v;
      }
      PixelBatch fast, vm;
      FillBatch(fast, 60, 11);
      FillBatch(vm, 60, 11);
      ASSERT_TRUE(RunFast(state, fast));
      ShadePixelsGeneral(state, vm);
      for (int i = 0; i < 60; ++i)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(0, std::memcmp(&fast.outColor[0][c][i], &vm.outColor[0][c][i], sizeof(float)))
              << "filter " << filter << " address " << u << "/" << v << " lane " << i << " component " << c;
    }
}

// A lookup whose result only a mul reads skips the groups where the mul's other factor is 0 in
// every lane (a gloss mask in alpha). Stage 0's alpha is 0 in its top half, and some groups of
// eight lanes read only there, one group all but a lane; batches in turn steer other groups, so
// that a factor read at the wrong time shows. Where something else reads the result, or the factor
// changes after the lookup, every group must be looked up.
TEST(FastPs1xGuardedLookups, GiveTheVmColoursWhereTheOtherFactorIsZero) {
  SKIP_WITHOUT_FAST_PATHS();
  const char* programs[] = {
      // The demo's use: the reflection only where the mask in t0's alpha is set.
      "ps_1_1\n def c0, 0.6, 0.6, 0.6, 1.0\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n"
      " texm3x3vspec t3, t0_bx2\n dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, v0\n mul r1, t3, t0.a\n"
      " mul r1, r1, r0\n mad r0, r1, c2, r0\n",
      // The factors the other way round, a 2-D lookup, the product the colour.
      "ps_1_1\n tex t0\n tex t1\n mul r0, t0.a, t1\n",
      // A factor that is 0 everywhere, of both signs: the product keeps the factor's sign.
      "ps_1_1\n def c3, 0.0, -0.0, 0.0, 0.0\n tex t1\n mul r0, t1, c3\n",
      // The result read again, by another instruction and through a modifier.
      "ps_1_1\n tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3vspec t3, t0_bx2\n"
      " mul r1, t3, t0.a\n add r0, r1, t3\n",
      "ps_1_1\n tex t0\n tex t1\n mul r1, t1, t0.a\n mad r0, t1_bx2, v0, r1\n",
      // The factor written after the lookup.
      "ps_1_1\n tex t1\n tex t0\n mul r0, t1, t0.a\n",
  };
  auto mask = std::make_shared<TextureData>(*RandomTexture(false, 16, 16, 1, 40));
  for (int i = 0; i < 16 * 8; ++i) mask->levels[0].texels[i] &= 0x00FFFFFFu;  // rows 0-7: alpha 0
  for (const char* source : programs) {
    auto program = AssemblePixelShader(source);
    ASSERT_TRUE(program) << source;
    for (DWORD filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
      DrawState state = State(program, true);
      state.samplers[0].texture = mask;
      for (int s : {1, 3}) state.samplers[s].states[D3DSAMP_MAGFILTER] = state.samplers[s].states[D3DSAMP_MINFILTER] = filter;
      for (int round = 0; round < 4; ++round) {
        PixelBatch fast, vm;
        for (PixelBatch* b : {&fast, &vm}) {
          FillBatch(*b, 64, 30 + round);
          // Groups round % 2, + 2, + 4 read stage 0 in rows 1-6 only (bilinear included); the
          // next one too, but for one lane.
          for (int g = round % 2; g < 8; g += 2)
            for (int lane = 0; lane < 8; ++lane)
              if (g != 6 + round % 2 || lane != 3) b->tex[0][1][8 * g + lane] = 0.1f + 0.3f * (float)lane / 8;
        }
        ASSERT_TRUE(RunFast(state, fast)) << source;
        ShadePixelsGeneral(state, vm);
        for (int i = 0; i < 64; ++i)
          for (int c = 0; c < 4; ++c)
            ASSERT_EQ(0, std::memcmp(&fast.outColor[0][c][i], &vm.outColor[0][c][i], sizeof(float)))
                << source << "filter " << filter << " round " << round << " lane " << i << " component " << c
                << ": fast " << fast.outColor[0][c][i] << ", VM " << vm.outColor[0][c][i];
      }
    }
  }
}

TEST(FastPs1xRefuses, ProgramsAndSamplersItDoesNotCover) {
  // texkill, texbem and 1.4 stay with the VM.
  for (const char* source : {"ps_1_1\n tex t0\n texkill t1\n mov r0, t0\n", "ps_1_1\n tex t0\n texbem t1, t0\n mov r0, t1\n",
                             "ps_1_4\n texld r0, t0\n"}) {
    auto program = AssemblePixelShader(source);
    ASSERT_TRUE(program) << source;
    DrawState state = State(program, true);
    PixelBatch batch;
    FillBatch(batch, 8, 1);
    EXPECT_FALSE(RunFast(state, batch)) << source;
  }
  // A lookup whose sampler needs the general sampler (mirror addressing).
  auto program = AssemblePixelShader("ps_1_1\n tex t0\n mov r0, t0\n");
  ASSERT_TRUE(program);
  DrawState state = State(program, true);
  state.samplers[0].states[D3DSAMP_ADDRESSU] = D3DTADDRESS_MIRROR;
  PixelBatch batch;
  FillBatch(batch, 8, 1);
  EXPECT_FALSE(RunFast(state, batch));
}

}  // namespace
}  // namespace d3d9sw
