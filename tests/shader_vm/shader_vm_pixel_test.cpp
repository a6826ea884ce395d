// Pixel shader runs against a known texture (the fake sampler): 1.x texture addressing, the 1.x
// value range and modifiers, ps 1.4 phases, texld variants, derivatives from quads, per-pixel
// flow control, outputs and kills.
#include <cmath>

#include "sample_shaders.h"
#include "vm_fixture.h"

namespace {

using namespace shader_test;
using d3d9sw::LodMode;
using d3d9sw::PixelBatch;
using d3d9sw::ShaderKind;

// Holds one pixel-shader run. A test fills the constants, sampler state and per-lane inputs, then
// calls Run, then reads results through Out, CallFor or the batch fields. Run both decodes and
// executes, so results are valid only after it returns.
struct PsRun {
  Constants k;
  FakeSampler sampler;
  // Created on the heap and then, in the constructor, overwritten with a value-initialised
  // PixelBatch before `count` is set.
  std::unique_ptr<PixelBatch> batch = std::make_unique<PixelBatch>();
  explicit PsRun(int count = 4) {
    *batch = PixelBatch{};
    // The number of lanes the shader runs over. The default of 4 is one quad; the derivative test
    // uses 8, which is two quads.
    batch->count = count;
  }
  // Sets texture-coordinate set `set` for a single lane. The batch stores each component as an
  // array over lanes.
  void Tex(int set, int lane, Vec4 v) {
    SetLane(batch->tex[set], lane, v);
  }
  void Color(int set, int lane, Vec4 v) {
    SetLane(batch->color[set], lane, v);
  }
  // Because ASSERT_TRUE sits inside a void helper, a decode failure returns from Run only; the
  // calling test's later expectations still run and report as well.
  void Run(const std::vector<DWORD>& tokens) {
    auto p = MustDecode(ShaderKind::Pixel, tokens);
    ASSERT_TRUE(p);
    d3d9sw::RunPixelShader(*p, k.View(), sampler, *batch);
  }
  // outColor is indexed target, component, lane, so one lane's colour is gathered from four
  // component arrays.
  Vec4 Out(int lane, int target = 0) const {
    const auto& o = batch->outColor[target];
    return {o[0][lane], o[1][lane], o[2][lane], o[3][lane]};
  }
  // Returns the first recorded call for `stage`. If that stage was never sampled, it marks the
  // test failed and returns the first call of any stage instead.
  const FakeSampler::Call& CallFor(int stage) const {
    for (const auto& c : sampler.calls)
      if (c.stage == stage) return c;
    ADD_FAILURE() << "stage " << stage << " never sampled";
    return sampler.calls.front();
  }
};

// Evaluates `actual` once, then checks each component within 1e-5 and tags which component failed.
// The do/while(0) wrapper makes the macro a single statement.
#define EXPECT_VEC4(actual, ex, ey, ez, ew) \
  do {                                      \
    const Vec4 a_ = (actual);               \
    EXPECT_NEAR(a_.x, (ex), 1e-5f) << "x";  \
    EXPECT_NEAR(a_.y, (ey), 1e-5f) << "y";  \
    EXPECT_NEAR(a_.z, (ez), 1e-5f) << "z";  \
    EXPECT_NEAR(a_.w, (ew), 1e-5f) << "w";  \
  } while (0)

// In ps_1_1, TEX with no source samples stage n at coordinate set n. Judging by the expected
// values here and below, the fake sampler returns the coordinates as rgb and stage/8 as alpha.
// Lane 3: t0 is (0.3, 0.2, 0.3) with alpha 0, and t2 is (0.5, 0.75, 0) with alpha 2/8, so the sum
// is (0.8, 0.95, 0.3, 0.25).
TEST(VmPixelShader1x, TexSamplesItsStageAtItsCoordinates) {
  PsRun run;
  for (int i = 0; i < 4; ++i) {
    run.Tex(0, i, {0.1f * i, 0.2f, 0.3f, 1});
    run.Tex(2, i, {0.5f, 0.25f * i, 0, 1});
  }
  run.Run(Stream(false, 1, 1)
              .Op(TEX, {D(R_TEXTURE, 0)})
              .Op(TEX, {D(R_TEXTURE, 2)})
              .Op(ADD, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_TEXTURE, 2)})
              .End());
  // One sampler call per TEX instruction covers every lane; the per-lane coordinates are arrays
  // inside the call.
  ASSERT_EQ(run.sampler.calls.size(), 2u);
  EXPECT_EQ(run.sampler.calls[0].mode, LodMode::Derivatives);
  // Lane 3 on stage 2 has v = 0.25 * 3.
  EXPECT_FLOAT_EQ(run.CallFor(2).v[3], 0.75f);
  EXPECT_VEC4(run.Out(3), 0.3f + 0.5f, 0.2f + 0.75f, 0.3f, 0.25f);
}

// One ps_1_x arithmetic case. `minor` selects ps_1_minor, and `expected` is r0 as read back on
// lane 1.
struct RangeCase {
  const char* name;
  int minor;
  std::vector<DWORD> body;  // operations writing r0
  Vec4 expected;
};

TEST(VmPixelShader1x, ArithmeticModifiersAndRange) {
  // v0 = (0.25, 0.5, 0.75, 1), v1 = (1, 0, 0.5, 0.25), c0 = (0.5, -0.5, 1, 0), and c1 defined as
  // (2, -3, 0.5, 0.5), which reads as (1, -1, 0.5, 0.5).
  const DWORD r0 = D(R_TEMP, 0), v0 = S(R_INPUT, 0), v1 = S(R_INPUT, 1), c0 = S(R_CONST, 0);
  // Builds a raw instruction: the opcode ORed with `flags` (the co-issue bit here), followed by
  // the operand tokens, with nothing else added.
  auto op = [](unsigned code, std::vector<DWORD> operands, DWORD flags = 0) {
    std::vector<DWORD> t{code | flags};
    t.insert(t.end(), operands.begin(), operands.end());
    return t;
  };
  // Joins two instructions into one body, used by the co-issue case.
  auto cat = [](std::vector<DWORD> a, const std::vector<DWORD>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Worked values: mad = v0*v1 + c0 gives (0.75, -0.5, 1.375, 0.25). lrp = v1*v0 + (1-v1)*c0 gives
  // z = 0.375 + 0.5 = 0.875. bx2 of v0 is (-0.5, 0, 0.5) and of v1 is (1, -1, 0), whose dp3 is
  // -0.5. cnd picks v1 where v0 > 0.5, else c0. cmp picks v0 where c0 >= 0, else v1. v0+v1 =
  // (1.25, 0.5, 1.25, 1.25): times 4 this gives (5, 2, 5, 5), and times 8 the 10s are clamped to
  // 8. The co-issued ADD writes alpha 1 + 0.25.
  const RangeCase cases[] = {
      {"mul", 1, op(MUL, {r0, v0, v1}), {0.25f, 0, 0.375f, 0.25f}},
      {"mad", 1, op(MAD, {r0, v0, v1, c0}), {0.75f, -0.5f, 1.375f, 0.25f}},
      {"lrp", 1, op(LRP, {r0, v1, v0, c0}), {0.25f, -0.5f, 0.875f, 0.25f}},
      {"dp3 of bx2", 1, op(DP3, {r0, S(R_INPUT, 0, kXYZW, MOD_SIGN), S(R_INPUT, 1, kXYZW, MOD_SIGN)}),
       {-0.5f, -0.5f, -0.5f, -0.5f}},
      {"add_x2", 1, op(ADD, {D(R_TEMP, 0, 0xF, 0, 1), v0, v1}), {2.5f, 1, 2.5f, 2.5f}},
      {"add_d2", 1, op(ADD, {D(R_TEMP, 0, 0xF, 0, -1), v0, v1}), {0.625f, 0.25f, 0.625f, 0.625f}},
      {"add_x4 within range", 1, op(ADD, {D(R_TEMP, 0, 0xF, 0, 2), v0, v1}), {5, 2, 5, 5}},
      {"add_x8 clamps at the range", 4, op(ADD, {D(R_TEMP, 0, 0xF, 0, 3), v0, v1}), {8, 4, 8, 8}},
      {"add_sat", 1, op(ADD, {D(R_TEMP, 0, 0xF, kResultSaturate), v0, v1}), {1, 0.5f, 1, 1}},
      {"constants read within [-1, 1]", 1, op(MOV, {r0, S(R_CONST, 1)}), {1, -1, 0.5f, 0.5f}},
      {"bias and complement", 1, op(SUB, {r0, S(R_INPUT, 0, kXYZW, MOD_BIAS), S(R_INPUT, 1, kXYZW, MOD_COMP)}),
       {-0.25f, -1, -0.25f, -0.25f}},
      {"negate and swizzle", 1, op(MOV, {r0, S(R_INPUT, 0, Rep(3), MOD_NEG)}), {-1, -1, -1, -1}},
      {"cnd", 1, op(CND, {r0, v0, v1, c0}), {0.5f, -0.5f, 0.5f, 0.25f}},
      {"cmp", 2, op(CMP, {r0, c0, v0, v1}), {0.25f, 0, 0.75f, 1}},
      {"dp4", 2, op(DP4, {r0, v0, v1}), {0.25f + 0.375f + 0.25f, 0.875f, 0.875f, 0.875f}},
      {"co-issued colour and alpha", 1,
       cat(op(MUL, {D(R_TEMP, 0, 0x7), v0, v1}), op(ADD, {D(R_TEMP, 0, 0x8), v0, v1}, kCoissueBit)),
       {0.25f, 0, 0.375f, 1.25f}},
      {"ps 1.4 x2 source", 4, op(MOV, {r0, S(R_INPUT, 1, kXYZW, MOD_X2)}), {2, 0, 1, 0.5f}},
  };
  // Each case gets a fresh run with v0 and v1 set on lane 1 only. c0 comes from the constant
  // store, while c1 comes from a def in the stream, so the read of an out-of-range def is what the
  // "constants" case checks.
  for (const RangeCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    PsRun run;
    run.Color(0, 1, {0.25f, 0.5f, 0.75f, 1});
    run.Color(1, 1, {1, 0, 0.5f, 0.25f});
    run.k.Set(0, 0.5f, -0.5f, 1, 0);
    // NoEnd leaves the stream open, so the body and the end token can be appended by hand after
    // the def.
    std::vector<DWORD> t = Stream(false, 1, tc.minor).Def(1, 2, -3, 0.5f, 0.5f).NoEnd();
    t.insert(t.end(), tc.body.begin(), tc.body.end());
    t.push_back(kEndToken);
    run.Run(t);
    EXPECT_VEC4(run.Out(1), tc.expected.x, tc.expected.y, tc.expected.z, tc.expected.w);
  }
}

// Normal-map texel (r, g, b) chosen so that _bx2 gives the normal; rows of the identity.
void SetUpBumpReflect(PsRun& run) {
  // _bx2 maps these texels to the normals (0,0,1), (1,0,0), (0,1,0) and zero. The coordinates of
  // stages 1 to 3 are rows of the identity, and their w components carry the eye vector.
  const Vec4 normalTexel[4] = {{0.5f, 0.5f, 1, 0}, {1, 0.5f, 0.5f, 0}, {0.5f, 1, 0.5f, 0},
                               {0.5f, 0.5f, 0.5f, 0}};
  for (int i = 0; i < 4; ++i) {
    run.Tex(0, i, normalTexel[i]);  // the fake sampler returns these coordinates as the texel
    run.Tex(1, i, {1, 0, 0, 1});    // eye = (1, 0, 1) in the w components
    run.Tex(2, i, {0, 1, 0, 0});
    run.Tex(3, i, {0, 0, 1, 1});
  }
}

// Lane by lane, checks the coordinates stage 3 is sampled at. The colour alpha is 3/8, matching
// the fake sampler's alpha for stage 3.
TEST(VmPixelShader1x, Texm3x3VspecReflectsTheEyeAboutTheBumpedNormal) {
  PsRun run;
  SetUpBumpReflect(run);
  run.Run(BumpReflectPs11());
  const auto& call = run.CallFor(3);
  // N = (0,0,1): R = 2N(N.E) - E = (-1, 0, 1). N = (1,0,0): (1, 0, -1). N = (0,1,0): (-1, 0, -1).
  // N = 0: the reflection degenerates to -E.
  const float expected[4][3] = {{-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, -1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(call.u[i], expected[i][0], 1e-6f);
    EXPECT_NEAR(call.v[i], expected[i][1], 1e-6f);
    EXPECT_NEAR(call.w[i], expected[i][2], 1e-6f);
    EXPECT_VEC4(run.Out(i), expected[i][0], expected[i][1], expected[i][2], 3.0f / 8.0f);
  }
}

// Both shaders run on identical inputs, and the ps_1_1 result must match the ps_2_0 result on each
// checked lane.
TEST(VmPixelShader1x, Ps20EquivalentOfVspecGivesTheSameColours) {
  PsRun a, b;
  SetUpBumpReflect(a);
  SetUpBumpReflect(b);
  a.Run(BumpReflectPs11());
  b.Run(BumpReflectPs20());
  for (int i = 0; i < 3; ++i) {  // lane 3 has a zero normal, which 2.0's rcp does not guard
    SCOPED_TRACE(i);
    const Vec4 o = b.Out(i);
    EXPECT_VEC4(a.Out(i), o.x, o.y, o.z, o.w);
  }
}

// The setup fills lane 0 only. In each block below, the fake sampler's alpha follows the stage
// that is sampled.
TEST(VmPixelShader1x, TextureMatrixFamilies) {
  // Rows (1,2,0), (0,1,1), (1,0,1) against t0 = (0.5, 0.25, 0.125): u = 1, v = 0.375, w = 0.625.
  auto setup = [](PsRun& run) {
    run.Tex(0, 0, {0.5f, 0.25f, 0.125f, 0});
    run.Tex(1, 0, {1, 2, 0, 0.5f});
    run.Tex(2, 0, {0, 1, 1, 0});
    run.Tex(3, 0, {1, 0, 1, 0.5f});
  };
  {
    SCOPED_TRACE("texm3x3tex");
    PsRun run;
    setup(run);
    run.Run(Stream(false, 1, 1).Op(TEX, {D(R_TEXTURE, 0)})
                .Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)}).Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)})
                .Op(TEXM3x3TEX, {D(R_TEXTURE, 3), S(R_TEXTURE, 0)}).Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 3)}).End());
    // texm3x3tex samples stage 3 at (u, v, w), so the output is those coordinates with alpha 3/8.
    EXPECT_VEC4(run.Out(0), 1, 0.375f, 0.625f, 3.0f / 8.0f);
  }
  {
    SCOPED_TRACE("texm3x3 writes the vector");
    PsRun run;
    setup(run);
    run.Run(Stream(false, 1, 2).Op(TEX, {D(R_TEXTURE, 0)})
                .Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)}).Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)})
                .Op(TEXM3x3, {D(R_TEXTURE, 3), S(R_TEXTURE, 0)}).Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 3)}).End());
    // texm3x3 writes the vector itself with w = 1, and the only sampler call is t0's TEX.
    EXPECT_VEC4(run.Out(0), 1, 0.375f, 0.625f, 1);
    EXPECT_EQ(run.sampler.calls.size(), 1u);
  }
  {
    SCOPED_TRACE("texm3x3spec with a constant eye");
    PsRun run;
    setup(run);
    // A constant eye of (0, 0, 1) in c0 replaces the eye from the coordinates' w components.
    run.k.Set(0, 0, 0, 1, 0);
    run.Run(Stream(false, 1, 1).Op(TEX, {D(R_TEXTURE, 0)})
                .Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)}).Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)})
                .Op(TEXM3x3SPEC, {D(R_TEXTURE, 3), S(R_TEXTURE, 0), S(R_CONST, 0)}).Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 3)}).End());
    // N = (1, 0.375, 0.625), N.E = 0.625, N.N = 1.53125.
    const float f = 2 * 0.625f / 1.53125f;
    // R = 2N(N.E)/(N.N) - E. E has only a z part, so 1 is subtracted from z alone.
    EXPECT_VEC4(run.Out(0), f, f * 0.375f, f * 0.625f - 1, 3.0f / 8.0f);
  }
  {
    SCOPED_TRACE("texm3x2tex and texm3x2depth");
    PsRun run;
    setup(run);
    run.Run(Stream(false, 1, 1).Op(TEX, {D(R_TEXTURE, 0)})
                .Op(TEXM3x2PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)})
                .Op(TEXM3x2TEX, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)}).Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 2)}).End());
    // texm3x2tex samples stage 2 at (u, v) = (1, 0.375), giving z 0 and alpha 2/8.
    EXPECT_VEC4(run.Out(0), 1, 0.375f, 0, 2.0f / 8.0f);
    PsRun depth;
    setup(depth);
    // With t1's row now (0.25, 0, 0), z = 0.25 * 0.5. The t2 row (0, 1, 1) gives w = 0.25 + 0.125.
    depth.Tex(1, 0, {0.25f, 0, 0, 0});  // z row: 0.125; w row (t2): 0.375
    depth.Run(Stream(false, 1, 3).Op(TEX, {D(R_TEXTURE, 0)})
                  .Op(TEXM3x2PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)})
                  .Op(TEXM3x2DEPTH, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)}).Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 0)}).End());
    EXPECT_TRUE(depth.batch->depthWritten);
    // Depth is z divided by w.
    EXPECT_NEAR(depth.batch->outDepth[0], 0.125f / 0.375f, 1e-6f);
  }
  {
    SCOPED_TRACE("texdp3 and texdp3tex");
    PsRun run;
    setup(run);
    run.Run(Stream(false, 1, 2).Op(TEX, {D(R_TEXTURE, 0)})
                .Op(TEXDP3, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)})
                .Op(TEXDP3TEX, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)})
                .Op(ADD, {D(R_TEMP, 0), S(R_TEXTURE, 1), S(R_TEXTURE, 2)}).End());
    // texdp3 writes the dot product 1 to every component of t1. texdp3tex samples stage 2 at u =
    // 0.375, giving (0.375, 0, 0, 2/8); the sum is taken component-wise.
    EXPECT_VEC4(run.Out(0), 1 + 0.375f, 1, 1, 1 + 2.0f / 8.0f);
  }
}

// Each case samples t0 and then feeds it to one dependent op that writes t1; the test checks where
// stage 1 was sampled.
TEST(VmPixelShader1x, DependentReadsBumpAndTexcoord) {
  auto body = [](unsigned op, int minor = 1) {
    return Stream(false, 1, minor).Op(TEX, {D(R_TEXTURE, 0)}).Op(op, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)})
        .Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 1)}).End();
  };
  struct Case {
    const char* name;
    unsigned op;
    int minor;
    Vec4 coords;  // what stage 1 is sampled at
  };
  // t0 texel = (0.25, 0.5, 0.75, 0); the fake sampler's alpha for stage 0 is 0.
  const Case cases[] = {
      {"texreg2ar", TEXREG2AR, 1, {0, 0.25f, 0, 0}},
      {"texreg2gb", TEXREG2GB, 1, {0.5f, 0.75f, 0, 0}},
      {"texreg2rgb", TEXREG2RGB, 2, {0.25f, 0.5f, 0.75f, 0}},
      // bump matrix of stage 1: (2, 0.5; -1, 1): du = 2*0.25 - 1*0.5 = 0, dv = 0.5*0.25 + 0.5.
      {"texbem", TEXBEM, 1, {0.1f + 0.0f, 0.2f + 0.625f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsRun run;
    run.Tex(0, 0, {0.25f, 0.5f, 0.75f, 0});
    run.Tex(1, 0, {0.1f, 0.2f, 0.3f, 0});
    // Four bump-matrix entries followed by two luminance terms, which the texbeml block below uses
    // as scale and offset.
    float bm[6] = {2, 0.5f, -1, 1, 0, 0};
    std::copy(bm, bm + 6, run.k.bump[1]);
    run.Run(body(c.op, c.minor));
    const auto& call = run.CallFor(1);
    EXPECT_NEAR(call.u[0], c.coords.x, 1e-6f);
    EXPECT_NEAR(call.v[0], c.coords.y, 1e-6f);
    EXPECT_NEAR(call.w[0], c.coords.z, 1e-6f);
  }
  {
    // The zero matrix leaves stage 1's coordinates unchanged, so only the colour is scaled, by
    // luminance from t0's blue. Lane 0 saturates to 1, giving (0.4, 0.2); lane 1 uses 0.75, giving
    // (0.3, 0.15). The alpha of 1/8 is not scaled.
    SCOPED_TRACE("texbeml scales by luminance");
    PsRun run;
    run.Tex(0, 0, {0, 0, 0.5f, 0});
    run.Tex(1, 0, {0.4f, 0.2f, 0, 0});
    float bm[6] = {0, 0, 0, 0, 2, 0.25f};  // luminance = 0.5 * 2 + 0.25, saturated to 1
    std::copy(bm, bm + 6, run.k.bump[1]);
    run.Tex(0, 1, {0, 0, 0.25f, 0});  // lane 1: 0.25 * 2 + 0.25 = 0.75
    run.Tex(1, 1, {0.4f, 0.2f, 0, 0});
    run.Run(body(TEXBEML));
    EXPECT_VEC4(run.Out(0), 0.4f, 0.2f, 0, 1.0f / 8.0f);
    EXPECT_VEC4(run.Out(1), 0.3f, 0.15f, 0, 1.0f / 8.0f);
  }
}

TEST(VmPixelShader1x, TexcoordSaturatesAndTexkillDiscardsNegativeCoordinates) {
  PsRun run;
  run.Tex(0, 0, {1.5f, -0.5f, 0.25f, 7});
  run.Tex(1, 0, {0, 0, 0, -1});  // w is not tested
  run.Tex(1, 1, {0, -0.01f, 0, 0});
  run.Tex(1, 2, {0.5f, 0.5f, 0.5f, 0.5f});
  run.Tex(1, 3, {0, 0, -2, 0});
  run.Run(Stream(false, 1, 1)
              .Op(TEXCOORD, {D(R_TEXTURE, 0)})
              .Op(TEXKILL, {D(R_TEXTURE, 1)})
              .Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 0)})
              .End());
  // texcoord clamps (1.5, -0.5, 0.25) to (1, 0, 0.25) and reads w as 1, not 7.
  EXPECT_VEC4(run.Out(0), 1, 0, 0.25f, 1);
  // Lane 0's only negative component is w, which texkill in ps_1_1 ignores. Lanes 1 and 3 have a
  // negative y and z respectively.
  EXPECT_FALSE(run.batch->killed[0]);
  EXPECT_TRUE(run.batch->killed[1]);
  EXPECT_FALSE(run.batch->killed[2]);
  EXPECT_TRUE(run.batch->killed[3]);
}

// texkill in the later versions: 1.4 tests x, y and z of a t# (the coordinates) or of an r#
// (its value); 2.0 and later test the components the write mask names, w included.
TEST(VmPixelShader, TexkillTestsTheRegisterItNamesInEachVersion) {
  // Lane inputs on texture coordinate set 0 (also v0 in 3.0): only one component negative.
  const Vec4 lanes[4] = {{0, 0, 0, -1}, {-0.5f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, -2, 0}};
  // `killed` lists the expected discard for each of the four lanes.
  struct Case {
    const char* name;
    std::vector<DWORD> tokens;
    bool killed[4];
  };
  // In ps_1_4 only xyz are tested, so lane 0 (negative w) survives. The ps_2_0 full mask also
  // kills lane 0. r0.x kills only lane 1's -0.5. Mask 0xC tests z and w, which kills lanes 3 and
  // 0.
  const Case cases[] = {
      {"ps_1_4 t0", Stream(false, 1, 4).Op(TEXKILL, {D(R_TEXTURE, 0)}).End(),
       {false, true, false, true}},
      {"ps_1_4 r1 after texcrd",
       Stream(false, 1, 4)
           .Op(TEXCOORD, {D(R_TEMP, 1, 0x7), S(R_TEXTURE, 0)})
           .Op(TEXKILL, {D(R_TEMP, 1)})
           .End(),
       {false, true, false, true}},
      {"ps_2_0 t0.xyzw",
       Stream(false, 2, 0).Op(DCL, {kParamBit, D(R_TEXTURE, 0)}).Op(TEXKILL, {D(R_TEXTURE, 0)}).End(),
       {true, true, false, true}},
      {"ps_2_0 r0.x",
       Stream(false, 2, 0)
           .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
           .Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 0)})
           .Op(TEXKILL, {D(R_TEMP, 0, 0x1)})
           .End(),
       {false, true, false, false}},
      {"ps_3_0 v0.zw",
       Stream(false, 3, 0)
           .Op(DCL, {DclUsage(USAGE_TEXCOORD, 0), D(R_INPUT, 0)})
           .Op(TEXKILL, {D(R_INPUT, 0, 0xC)})
           .End(),
       {true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsRun run;
    for (int i = 0; i < 4; ++i) run.Tex(0, i, lanes[i]);
    run.Run(c.tokens);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.batch->killed[i], c.killed[i]) << "lane " << i;
  }
}

// t1 is never written, so reading it returns its coordinates on lane 2. t2 is sampled at (9, 9,
// 9).
TEST(VmPixelShader1x, UnwrittenTextureRegistersReadTheirCoordinates) {
  PsRun run;
  run.Tex(1, 2, {0.5f, 0.25f, -0.5f, 2});
  run.Tex(2, 2, {9, 9, 9, 9});
  run.Run(Stream(false, 1, 1)
              .Op(TEX, {D(R_TEXTURE, 2)})
              .Op(ADD, {D(R_TEMP, 1), S(R_TEXTURE, 1), S(R_TEXTURE, 2)})
              .Op(MOV, {D(R_TEMP, 0), S(R_TEMP, 1)})
              .End());
  // The texel (9, 9, 9) is already held to the range (8) in t2; the sum is clamped again.
  EXPECT_VEC4(run.Out(2), 8, 8, 7.5f, 2 + 2.0f / 8.0f);
}

// Phase 1: texcoord with _dz divides by z = 2, and tex with _dw divides t1 by w = 2. bem then adds
// c0 through stage 3's identity matrix to get (0.375, 0.625) in r3. Phase 2: stage 2 is sampled at
// r3, and texdepth divides r5.x by r5.y.
TEST(VmPixelShader14, PhasesDependentReadsBemAndDepth) {
  PsRun run;
  run.Tex(0, 0, {0.5f, 0.25f, 2.0f, 4.0f});
  run.Tex(1, 0, {0.2f, 0.4f, 0.0f, 2.0f});
  float bm[6] = {1, 0, 0, 1, 0, 0};
  std::copy(bm, bm + 6, run.k.bump[3]);
  run.k.Set(0, 0.125f, 0.5f, 0, 0);
  run.Run(Stream(false, 1, 4)
              .Op(TEXCOORD, {D(R_TEMP, 0), S(R_TEXTURE, 0, kXYZW, MOD_DZ)})  // (0.25, 0.125, 2, 4)
              .Op(TEX, {D(R_TEMP, 1), S(R_TEXTURE, 1, kXYZW, MOD_DW)})      // at (0.1, 0.2, 0)
              .Op(BEM, {D(R_TEMP, 3, 0x3), S(R_TEMP, 0), S(R_CONST, 0)})     // (0.375, 0.625)
              .Op(PHASE, {})
              .Op(TEX, {D(R_TEMP, 2), S(R_TEMP, 3)})                         // stage 2 at r3
              .Op(MOV, {D(R_TEMP, 5, 0x3), S(R_CONST, 0, Swz(0, 1, 0, 0))})
              .Op(TEXDEPTH, {D(R_TEMP, 5)})                                  // 0.125 / 0.5
              .Op(ADD, {D(R_TEMP, 0), S(R_TEMP, 1), S(R_TEMP, 2)})
              .End());
  EXPECT_NEAR(run.CallFor(1).u[0], 0.1f, 1e-6f);
  EXPECT_NEAR(run.CallFor(1).v[0], 0.2f, 1e-6f);
  EXPECT_NEAR(run.CallFor(2).u[0], 0.375f, 1e-6f);
  EXPECT_NEAR(run.CallFor(2).v[0], 0.625f, 1e-6f);
  EXPECT_TRUE(run.batch->depthWritten);
  EXPECT_FLOAT_EQ(run.batch->outDepth[0], 0.25f);
  // r1 is stage 1's texel with alpha 1/8, and r2 is stage 2's texel with alpha 2/8.
  EXPECT_VEC4(run.Out(0), 0.1f + 0.375f, 0.2f + 0.625f, 0, 3.0f / 8.0f);
}

// Each lane has t0.w = 2 + lane. The three TEX forms sample stages 4, 5 and 6, so each one's
// results can be told apart by stage.
TEST(VmPixelShader2, TexldVariantsPassCoordinatesAndLevelsOfDetail) {
  PsRun run;
  for (int i = 0; i < 4; ++i) run.Tex(0, i, {0.5f, 0.25f, 0.75f, 2.0f + i});
  run.Run(Stream(false, 2, 0)
              .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
              .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 4)})
              .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 5)})
              .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 6)})
              .Op(TEX, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_SAMPLER, 4)})
              .Op(TEX, {D(R_TEMP, 1), S(R_TEXTURE, 0), S(R_SAMPLER, 5)}, kTexldProject << kControlShift)
              .Op(TEX, {D(R_TEMP, 2), S(R_TEXTURE, 0), S(R_SAMPLER, 6)}, kTexldBias << kControlShift)
              .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 0)})
              .Op(MOV, {D(R_COLOROUT, 1), S(R_TEMP, 1)})
              .Op(MOV, {D(R_DEPTHOUT, 0, 1), S(R_TEMP, 2, Rep(3))})
              .End());
  ASSERT_EQ(run.sampler.calls.size(), 3u);
  EXPECT_EQ(run.CallFor(4).mode, LodMode::Derivatives);
  // The plain form returns the coordinates, with stage 4's alpha of 4/8.
  EXPECT_VEC4(run.Out(2, 0), 0.5f, 0.25f, 0.75f, 0.5f);
  EXPECT_VEC4(run.Out(2, 1), 0.125f, 0.0625f, 0.1875f, 5.0f / 8.0f);  // divided by w = 4
  EXPECT_EQ(run.CallFor(6).mode, LodMode::Bias);
  ASSERT_EQ(run.CallFor(6).lod.size(), 4u);
  // In bias mode, each lane's level of detail is its t0.w: lane 3 gives 2 + 3.
  EXPECT_FLOAT_EQ(run.CallFor(6).lod[3], 5.0f);
  EXPECT_TRUE(run.batch->depthWritten);
  // oDepth takes r2.w, which is stage 6's alpha of 6/8.
  EXPECT_FLOAT_EQ(run.batch->outDepth[1], 6.0f / 8.0f);
}

// Eight lanes form two quads. Within a quad, lane p sits at x = p & 1, y = p >> 1, so texcoord 2's
// x changes by 1 across and by 10 down in both quads, whatever q is. The position input gives 100
// + x and 200 + y.
TEST(VmPixelShader3, DerivativesInputsByUsageAndExplicitLevels) {
  PsRun run(8);
  // Two quads; texcoord 2 holds x * 1 + y * 10 of the pixel's place in its quad.
  for (int q = 0; q < 2; ++q)
    for (int p = 0; p < 4; ++p) {
      const float x = static_cast<float>(p & 1), y = static_cast<float>(p >> 1);
      run.Tex(2, 4 * q + p, {x + 10 * y + q, 0, 0, 0.5f * q});
      run.batch->position[0][4 * q + p] = 100 + x;
      run.batch->position[1][4 * q + p] = 200 + y;
    }
  run.Run(Stream(false, 3, 0)
              .Op(DCL, {DclUsage(USAGE_TEXCOORD, 2), D(R_INPUT, 4)})
              .Op(DCL, {kParamBit, D(R_MISCTYPE, 0, 0x3)})
              .Op(DCL, {DclSampler(TT_CUBE), D(R_SAMPLER, 1)})
              .Op(DSX, {D(R_TEMP, 0, 0x1), S(R_INPUT, 4, Rep(0))})
              .Op(DSY, {D(R_TEMP, 0, 0x2), S(R_INPUT, 4, Rep(0))})
              .Op(MOV, {D(R_TEMP, 0, 0xC), S(R_MISCTYPE, 0, Swz(0, 0, 0, 1))})
              .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 0)})
              .Op(TEXLDL, {D(R_COLOROUT, 1), S(R_INPUT, 4), S(R_SAMPLER, 1, Swz(3, 2, 1, 0))})
              .End());
  // r0.xy hold the two derivatives. r0.zw take the position's x and y through the swizzle, so w is
  // 200 for the top row of a quad and 201 for the bottom row.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Vec4 o = run.Out(i);
    EXPECT_FLOAT_EQ(o.x, 1);
    EXPECT_FLOAT_EQ(o.y, 10);
    EXPECT_FLOAT_EQ(o.w, 200 + (i % 4 >= 2 ? 1 : 0));
  }
  EXPECT_EQ(run.CallFor(1).mode, LodMode::Explicit);
  // texldl takes its level from v4.w, which is 0.5 * q, so lane 5 in the second quad gets 0.5.
  EXPECT_FLOAT_EQ(run.CallFor(1).lod[5], 0.5f);
  EXPECT_FLOAT_EQ(run.Out(5, 1).x, 1.0f / 8.0f);  // sampler swizzle .wzyx: alpha first
}

// With c0 = (0, 1, 0, 0), the nested if_gt gives 10 when x > 1, 20 when 0 < x <= 1, and 30
// otherwise. setp_eq compares x with 0, and only lane 3 (x = 0) then writes 40 into r0.y.
TEST(VmPixelShader2x, PerPixelBranchesAndPredicates) {
  PsRun run;
  const float x[4] = {-1, 0.5f, 2, 0};
  for (int i = 0; i < 4; ++i) run.Tex(0, i, {x[i], 0, 0, 0});
  run.k.Set(0, 0, 1, 0, 0);
  run.Run(Stream(false, 2, 1)
              .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
              .Def(1, 10, 20, 30, 40)
              .Op(IFC, {S(R_TEXTURE, 0, Rep(0)), S(R_CONST, 0, Rep(0))}, CMP_GT << kControlShift)
              .Op(IFC, {S(R_TEXTURE, 0, Rep(0)), S(R_CONST, 0, Rep(1))}, CMP_GT << kControlShift)
              .Op(MOV, {D(R_TEMP, 0, 0x1), S(R_CONST, 1, Rep(0))})
              .Op(ELSE, {})
              .Op(MOV, {D(R_TEMP, 0, 0x1), S(R_CONST, 1, Rep(1))})
              .Op(ENDIF, {})
              .Op(ELSE, {})
              .Op(MOV, {D(R_TEMP, 0, 0x1), S(R_CONST, 1, Rep(2))})
              .Op(ENDIF, {})
              .Op(SETP, {D(R_PREDICATE, 0, 0x1), S(R_TEXTURE, 0), S(R_CONST, 0)}, CMP_EQ << kControlShift)
              .Op(MOV, {D(R_TEMP, 0, 0x2), S(R_PREDICATE, 0, Rep(0)), S(R_CONST, 1, Rep(3))}, kPredicatedBit)
              .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 0)})
              .End());
  EXPECT_VEC4(run.Out(0), 30, 0, 0, 0);
  EXPECT_VEC4(run.Out(1), 20, 0, 0, 0);
  EXPECT_VEC4(run.Out(2), 10, 0, 0, 0);
  EXPECT_VEC4(run.Out(3), 30, 40, 0, 0);
}

}  // namespace
