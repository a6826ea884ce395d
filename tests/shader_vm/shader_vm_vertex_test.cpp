// Vertex shader runs: transforms, every arithmetic family, modifiers and masks, relative
// addressing, constants and def, flow control with per-vertex divergence, vs_3_0 outputs.
#include <cmath>
#include <cstring>
#include <thread>

#include "sample_shaders.h"

#include "vm_fixture.h"

namespace {

using namespace shader_test;
using d3d9sw::ShaderKind;
using d3d9sw::VertexBatch;

// Test harness for one vertex run: the constants and batch are set directly by each test, then Run
// decodes and executes over the first `count` lanes, and Pos reads lane results back out of the
// component-major position arrays.
struct VsRun {
  Constants k;
  std::unique_ptr<VertexBatch> batch = std::make_unique<VertexBatch>();
  // The batch is reset to a value-initialised VertexBatch so every register and output starts from
  // zero before the lane count is set.
  explicit VsRun(int count = 4) {
    *batch = VertexBatch{};
    batch->count = count;
  }
  void SetInput(int reg, int lane, Vec4 v) {
    SetLane(batch->in[reg], lane, v);
  }
  // ASSERT_TRUE here only returns from Run on a failed decode, so the calling test keeps going and
  // its expectations then fail on the untouched batch; fCount limits how many float constant
  // registers the VM sees.
  void Run(const std::vector<DWORD>& tokens, int fCount = 256) {
    auto p = MustDecode(ShaderKind::Vertex, tokens);
    ASSERT_TRUE(p);
    d3d9sw::RunVertexShader(*p, k.View(fCount), *batch);
  }
  // Batch registers are stored as four arrays of lanes (component first), so one vertex's vector
  // is gathered across them.
  Vec4 Pos(int lane) const {
    return {batch->pos[0][lane], batch->pos[1][lane], batch->pos[2][lane], batch->pos[3][lane]};
  }
};

// The actual value is evaluated once into a_, and the do/while(0) makes the macro behave as a
// single statement after an if.
#define EXPECT_VEC4(actual, ex, ey, ez, ew)      \
  do {                                           \
    const Vec4 a_ = (actual);                    \
    EXPECT_NEAR(a_.x, (ex), 1e-5f) << "x";       \
    EXPECT_NEAR(a_.y, (ey), 1e-5f) << "y";       \
    EXPECT_NEAR(a_.z, (ez), 1e-5f) << "z";       \
    EXPECT_NEAR(a_.w, (ew), 1e-5f) << "w";       \
  } while (0)

TEST(VmVertexShader, TransformsPositionsThroughTwoTransposedMatrices) {
  // The demo's form: world in c0-c3 and view-projection in c4-c7, both transposed, position
  // with w supplied as 1, texture coordinates passed through.
  VsRun run(3);
  // Matrices are in row-vector form: a position p is transformed as p * world, so the last row (2,
  // 3, 4) is the translation.
  const float world[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {2, 3, 4, 1}};
  const float viewProj[4][4] = {{0.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}};
  // Storing f[c][r] = M[r][c] puts column c of each matrix in register c (c0-c3 world, c4-c7
  // view-projection), which is what m4x4's per-row dot products need; for example c0 = (1, 0, 0,
  // 2), so the first position (1, 2, 3, 1) gives world x = 1 + 2 = 3.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      run.k.f[c][r] = world[r][c];
      run.k.f[4 + c][r] = viewProj[r][c];
    }
  const Vec4 positions[3] = {{1, 2, 3, 1}, {-1, 0.5f, 0, 1}, {0, 0, -7, 1}};
  for (int i = 0; i < 3; ++i) {
    run.SetInput(0, i, positions[i]);
    // The z and w of the texture input are 9 so that the .xy write mask on oT0 can be seen to
    // hold: tex z must stay 0.
    run.SetInput(7, i, {0.25f * i, 0.75f, 9, 9});
  }
  run.Run(Stream(true, 1, 1)
              .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
              .Op(DCL, {DclUsage(USAGE_TEXCOORD), D(R_INPUT, 7)})
              .Op(M4x4, {D(R_TEMP, 0), S(R_INPUT, 0), S(R_CONST, 0)})
              .Op(M4x4, {D(R_RASTOUT, 0), S(R_TEMP, 0), S(R_CONST, 4)})
              .Op(MOV, {D(R_OUTPUT, 0, 0x3), S(R_INPUT, 7)})
              .End());
  // Reference result computed on the CPU with the same row-vector products, first world then
  // view-projection.
  for (int i = 0; i < 3; ++i) {
    const float p[4] = {positions[i].x, positions[i].y, positions[i].z, positions[i].w};
    float wp[4], clip[4];
    for (int c = 0; c < 4; ++c) wp[c] = p[0] * world[0][c] + p[1] * world[1][c] + p[2] * world[2][c] + p[3] * world[3][c];
    for (int c = 0; c < 4; ++c)
      clip[c] = wp[0] * viewProj[0][c] + wp[1] * viewProj[1][c] + wp[2] * viewProj[2][c] + wp[3] * viewProj[3][c];
    EXPECT_VEC4(run.Pos(i), clip[0], clip[1], clip[2], clip[3]);
    EXPECT_FLOAT_EQ(run.batch->tex[0][0][i], 0.25f * i);
    EXPECT_FLOAT_EQ(run.batch->tex[0][1][i], 0.75f);
    EXPECT_FLOAT_EQ(run.batch->tex[0][2][i], 0.0f);  // not written: the device's default stays
  }
}

struct ArithCase {
  const char* name;
  unsigned op;
  // Number of source operands, taken in order from c0, c1 and c2.
  int sources;
  DWORD swizzle;  // applied to every source
  Vec4 expected;
};

TEST(VmVertexShader, ArithmeticInstructions) {
  // Sources: c0 = a, c1 = b, c2 = c.
  const Vec4 a{0.5f, -2.0f, 4.0f, 2.0f}, b{3.0f, 0.5f, -1.0f, 2.0f}, c{1.0f, 1.0f, 2.0f, -3.0f};
  // Squared length of a.xyz: 0.25 + 4 + 16 = 20.25, so nrm divides every component, w included, by
  // 4.5.
  const float l2 = 0.25f + 4.0f + 16.0f;
  // Worked rows: lrp is a * (b - c) + c, so x = 0.5 * (3 - 1) + 1 = 2 and z = 4 * (-1 - 2) + 2 =
  // -10; dst gives (1, a.y * b.y, a.z, b.w) = (1, -1, 4, 2); expp of 0.5 gives (2^0, 0.5, 2^0.5,
  // 1); logp of 4 gives exponent 2 and mantissa 1; crs crosses a.xyz with b.xyz, so y = 4 * 3 -
  // 0.5 * (-1) = 12.5; sincos of 0.5 writes cos and sin to x and y only, leaving z and w at the
  // temp's starting 0.
  const ArithCase cases[] = {
      {"add", ADD, 2, kXYZW, {3.5f, -1.5f, 3, 4}},
      {"sub", SUB, 2, kXYZW, {-2.5f, -2.5f, 5, 0}},
      {"mul", MUL, 2, kXYZW, {1.5f, -1, -4, 4}},
      {"mad", MAD, 3, kXYZW, {2.5f, 0, -2, 1}},
      {"lrp", LRP, 3, kXYZW, {2.0f, 2.0f, -10.0f, 7.0f}},
      {"dp3", DP3, 2, kXYZW, {-3.5f, -3.5f, -3.5f, -3.5f}},
      {"dp4", DP4, 2, kXYZW, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"min", MIN, 2, kXYZW, {0.5f, -2, -1, 2}},
      {"max", MAX, 2, kXYZW, {3, 0.5f, 4, 2}},
      {"slt", SLT, 2, kXYZW, {1, 1, 0, 0}},
      {"sge", SGE, 2, kXYZW, {0, 0, 1, 1}},
      {"rcp of x", RCP, 1, Rep(0), {2, 2, 2, 2}},
      {"rcp reads w", RCP, 1, kXYZW, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"rsq of z", RSQ, 1, Rep(2), {0.5f, 0.5f, 0.5f, 0.5f}},
      {"exp", EXP, 1, Rep(1), {0.25f, 0.25f, 0.25f, 0.25f}},
      {"log of |y|", LOG, 1, Rep(1), {1, 1, 1, 1}},
      {"pow", POW, 2, Rep(2), {0.25f, 0.25f, 0.25f, 0.25f}},
      {"frc", FRC, 1, kXYZW, {0.5f, 0, 0, 0}},
      {"abs", ABS, 1, kXYZW, {0.5f, 2, 4, 2}},
      {"sgn", SGN, 3, kXYZW, {1, -1, 1, 1}},
      {"nrm", NRM, 1, kXYZW, {0.5f / std::sqrt(l2), -2 / std::sqrt(l2), 4 / std::sqrt(l2), 2 / std::sqrt(l2)}},
      {"dst", DST, 2, kXYZW, {1, -1, 4, 2}},
      {"expp", EXPP, 1, Rep(0), {1, 0.5f, std::sqrt(2.0f), 1}},
      {"logp", LOGP, 1, Rep(2), {2, 1, 2, 1}},
      {"crs", CRS, 2, kXYZW, {2 - 2, 12 + 0.5f, 0.25f + 6, 0}},
      {"sincos", SINCOS, 3, Rep(0), {std::cos(0.5f), std::sin(0.5f), 0, 0}},
  };
  for (const ArithCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Two lanes with identical inputs; lane 1 is checked so a result that only landed in lane 0
    // would fail.
    VsRun run(2);
    run.k.Set(0, a.x, a.y, a.z, a.w);
    run.k.Set(1, b.x, b.y, b.z, b.w);
    run.k.Set(2, c.x, c.y, c.z, c.w);
    std::vector<DWORD> ops{D(R_TEMP, 0)};
    for (int s = 0; s < tc.sources; ++s) ops.push_back(S(R_CONST, s, tc.swizzle));
    // Version 2.0 is used because three-source rows read three constant registers in one
    // instruction, which vs_1_1 does not allow.
    run.Run(Stream(true, 2, 0).Op(tc.op, ops).Op(MOV, {D(R_RASTOUT, 0), S(R_TEMP, 0)}).End());
    EXPECT_VEC4(run.Pos(1), tc.expected.x, tc.expected.y, tc.expected.z, tc.expected.w);
  }
}

TEST(VmVertexShader, LitClampsAndGatesTheSpecularTerm) {
  // Input x plays N.L, y plays N.H and w the specular power: lit gives (1, max(x, 0), x > 0 ?
  // max(y, 0)^w : 0, 1).
  VsRun run(3);
  // Lanes: lit from the front, N.L <= 0 (no specular), N.H <= 0.
  run.SetInput(0, 0, {0.5f, 0.25f, 0, 2});
  run.SetInput(0, 1, {-0.5f, 0.25f, 0, 2});
  run.SetInput(0, 2, {0.5f, -0.25f, 0, 2});
  run.Run(Stream(true, 1, 1)
              .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
              .Op(LIT, {D(R_RASTOUT, 0), S(R_INPUT, 0)})
              .End());
  // Lane 0: y = 0.5 and z = 0.25^2 = 0.0625; lane 1 has x <= 0, so both terms are 0; lane 2 keeps
  // the diffuse 0.5 but its negative y zeroes the specular.
  EXPECT_VEC4(run.Pos(0), 1, 0.5f, 0.0625f, 1);
  EXPECT_VEC4(run.Pos(1), 1, 0, 0, 1);
  EXPECT_VEC4(run.Pos(2), 1, 0.5f, 0, 1);
}

TEST(VmVertexShader, ModifiersMasksAndSaturate) {
  VsRun run(1);
  // Position is preset to 7 so the components the .xz mask skips can be seen to keep their old
  // value.
  run.batch->pos[0][0] = 7;
  run.batch->pos[1][0] = 7;
  run.batch->pos[2][0] = 7;
  run.batch->pos[3][0] = 7;
  run.k.Set(0, 1, 2, 3, 4);
  run.k.Set(1, -0.5f, 0.25f, 2, -1);
  run.Run(Stream(true, 2, 0)
              .Op(MOV, {D(R_RASTOUT, 0, 0x5), S(R_CONST, 0, Swz(3, 2, 1, 0), MOD_NEG)})  // .xz = -c0.wy
              .Op(MOV, {D(R_ATTROUT, 0, 0xF, kResultSaturate), S(R_CONST, 1)})
              .Op(ADD, {D(R_ATTROUT, 1), S(R_CONST, 1, kXYZW, MOD_ABS), S(R_CONST, 1, kXYZW, MOD_ABSNEG)})
              .End());
  // Swizzle wzyx with negation gives x = -c0.w = -4 and z = -c0.y = -2; saturate clamps c1 to (0,
  // 0.25, 1, 0); |c1| + (-|c1|) is zero in every component.
  EXPECT_VEC4(run.Pos(0), -4, 7, -2, 7);
  EXPECT_FLOAT_EQ(run.batch->color[0][0][0], 0.0f);
  EXPECT_FLOAT_EQ(run.batch->color[0][1][0], 0.25f);
  EXPECT_FLOAT_EQ(run.batch->color[0][2][0], 1.0f);
  EXPECT_FLOAT_EQ(run.batch->color[0][3][0], 0.0f);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(run.batch->color[1][c][0], 0.0f);
}

TEST(VmVertexShader, RelativeAddressingPerVertex) {
  VsRun run(4);
  // Each constant register n holds (n, 0, 0, 1), so the x read back names the register that was
  // addressed.
  for (int n = 0; n < 256; ++n) run.k.Set(n, static_cast<float>(n), 0, 0, 1);
  // vs_1_1's mov to a0 rounds down: 1.6 gives 1; 300 + 10 is outside.
  const float index[4] = {0.0f, 1.6f, -3.0f, 300.0f};
  for (int i = 0; i < 4; ++i) run.SetInput(0, i, {index[i], 0, 0, 0});
  run.Run(Stream(true, 1, 1)
              .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
              .Op(MOV, {D(R_ADDR, 0, 1), S(R_INPUT, 0, Rep(0))})
              .Op(MOV, {D(R_RASTOUT, 0), S(R_CONST, 10) | kRelativeBit})
              .End());
  // Lane traces: a0 = 0 reads c10; 1.6 rounds down to 1 and reads c11; -3 reads c7; 300 + 10 = 310
  // lies past the 256 registers and reads all zeros, w included.
  EXPECT_VEC4(run.Pos(0), 10, 0, 0, 1);
  EXPECT_VEC4(run.Pos(1), 11, 0, 0, 1);
  EXPECT_VEC4(run.Pos(2), 7, 0, 0, 1);
  EXPECT_VEC4(run.Pos(3), 0, 0, 0, 0);
}

TEST(VmVertexShader, DefOverridesDeviceConstantsAndUnsetOnesReadZero) {
  VsRun run(1);
  // Device c3 is (1, 1, 1, 1) but the def in the shader replaces it with (5, 6, 7, 8); c5 is set
  // yet lies past fCount = 4, so it reads 0 and the sum is just the def value.
  run.k.Set(3, 1, 1, 1, 1);
  run.k.Set(5, 9, 9, 9, 9);  // beyond the count the device passes
  // vs_2_0: vs_1_1 may read only one constant register per instruction.
  run.Run(Stream(true, 2, 0)
              .Def(3, 5, 6, 7, 8)
              .Op(ADD, {D(R_RASTOUT, 0), S(R_CONST, 3), S(R_CONST, 5)})
              .End(),
          /*fCount=*/4);
  EXPECT_VEC4(run.Pos(0), 5, 6, 7, 8);
}

TEST(VmVertexShader, RepLoopAndUniformBranches) {
  VsRun run(2);
  // c1 = (1, 10, 100, 0) is added three times by the rep loop; c2-c5 carry their own number in x
  // for the aL-relative read in the loop.
  run.k.Set(1, 1, 10, 100, 0);
  for (int n = 2; n < 6; ++n) run.k.Set(n, static_cast<float>(n), 0, 0, 0);
  // Only b1 is set: b0 stays FALSE from the zeroed Constants, so the first if takes its else
  // branch.
  run.k.b[1] = TRUE;
  run.Run(Stream(true, 2, 0)
              .Op(DEFI, {D(R_CONSTINT, 0), 3, 0, 0, 0})
              .Op(DEFI, {D(R_CONSTINT, 1), 3, 2, 1, 0})  // three times, aL = 2, 3, 4
              .Op(REP, {S(R_CONSTINT, 0)})
              .Op(ADD, {D(R_TEMP, 0), S(R_TEMP, 0), S(R_CONST, 1)})
              .Op(ENDREP, {})
              .Op(LOOP, {S(R_LOOP, 0), S(R_CONSTINT, 1)})
              .Op(ADD, {D(R_TEMP, 0, 0x8), S(R_TEMP, 0), S(R_CONST, 0, Rep(0)) | kRelativeBit, S(R_LOOP, 0)})
              .Op(ENDLOOP, {})
              .Op(IF, {S(R_CONSTBOOL, 0)})
              .Op(MOV, {D(R_TEMP, 0, 0x4), S(R_CONST, 2)})
              .Op(ELSE, {})
              .Op(ADD, {D(R_TEMP, 0, 0x2), S(R_TEMP, 0), S(R_TEMP, 0)})
              .Op(ENDIF, {})
              .Op(IF, {S(R_CONSTBOOL, 1)})
              .Op(ADD, {D(R_TEMP, 0, 0x1), S(R_TEMP, 0), S(R_CONST, 1)})
              .Op(ENDIF, {})
              .Op(MOV, {D(R_RASTOUT, 0), S(R_TEMP, 0)})
              .End());
  // rep: (3, 30, 300, 0); loop adds c2.x + c3.x + c4.x = 9 to w; b0 false: y doubled; b1: x + 1.
  EXPECT_VEC4(run.Pos(1), 4, 60, 300, 9);
}

TEST(VmVertexShader, PerVertexBranchesBreaksAndCalls) {
  VsRun run(4);
  // Limits per lane: 0.5 and -1 fall at or below the threshold c1.x = 2, 3.0 and 7.2 above it, and
  // only -1 is negative; c2 stays zero and is the predicate's comparand.
  const float limit[4] = {0.5f, 3.0f, 7.2f, -1.0f};
  for (int i = 0; i < 4; ++i) run.SetInput(0, i, {limit[i], 0, 0, 0});
  run.k.Set(0, 1, 1, 1, 1);
  run.k.Set(1, 2.0f, 0, 0, 0);
  // RET closes the main body, so the code after LABEL 4 runs only through the CALL.
  run.Run(Stream(true, 2, 1)
              .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
              .Op(DEFI, {D(R_CONSTINT, 0), 20, 0, 0, 0})
              // x: count up by one until reaching the vertex's limit (a per-vertex break).
              .Op(REP, {S(R_CONSTINT, 0)})
              .Op(BREAKC, {S(R_TEMP, 0, Rep(0)), S(R_INPUT, 0, Rep(0))}, CMP_GE << kControlShift)
              .Op(ADD, {D(R_TEMP, 0, 0x1), S(R_TEMP, 0), S(R_CONST, 0)})
              .Op(ENDREP, {})
              // y: 1 where the limit is above 2, else 5 via the else branch.
              .Op(IFC, {S(R_INPUT, 0, Rep(0)), S(R_CONST, 1, Rep(0))}, CMP_GT << kControlShift)
              .Op(MOV, {D(R_TEMP, 0, 0x2), S(R_CONST, 0)})
              .Op(ELSE, {})
              .Op(CALL, {S(R_LABEL, 4)})
              .Op(ENDIF, {})
              // z, w: a predicate from the sign of the limit selects a write.
              .Op(SETP, {D(R_PREDICATE, 0, 0x1), S(R_INPUT, 0), S(R_CONST, 2)}, CMP_LT << kControlShift)
              .Op(MOV, {D(R_TEMP, 0, 0x4), S(R_PREDICATE, 0, Rep(0)), S(R_CONST, 0)}, kPredicatedBit)
              .Op(MOV, {D(R_TEMP, 0, 0x8), S(R_PREDICATE, 0, Rep(0), MOD_NOT), S(R_CONST, 1, Rep(0))}, kPredicatedBit)
              .Op(MOV, {D(R_RASTOUT, 0), S(R_TEMP, 0)})
              .Op(RET, {})
              .Op(LABEL, {S(R_LABEL, 4)})
              .Op(MOV, {D(R_TEMP, 0, 0x2), S(R_CONST, 1, Rep(0))})
              .Op(ADD, {D(R_TEMP, 0, 0x2), S(R_TEMP, 0), S(R_TEMP, 0)})
              .Op(ADD, {D(R_TEMP, 0, 0x2), S(R_TEMP, 0), S(R_CONST, 0)})
              .Op(RET, {})
              .End());
  // Lane 0: x counts 0, 1 and breaks at 1 >= 0.5; its limit is not above 2, so the subroutine
  // gives y = 2 + 2 + 1 = 5; 0.5 < 0 is false, so only the negated-predicate write gives w = 2.
  EXPECT_VEC4(run.Pos(0), 1, 5, 0, 2);
  EXPECT_VEC4(run.Pos(1), 3, 1, 0, 2);
  EXPECT_VEC4(run.Pos(2), 8, 1, 0, 2);
  // Lane 3: 0 >= -1 breaks before any add, so x = 0; the predicate is true, so z = c0.z = 1 and
  // the w write is skipped, leaving 0.
  EXPECT_VEC4(run.Pos(3), 0, 5, 1, 0);
}

TEST(VmVertexShader, PartialBatchLeavesLanesBeyondTheCount) {
  VsRun run(3);
  // Every lane of the batch, not just the three counted, is filled so lane 3 shows whether the VM
  // wrote past count.
  for (int i = 0; i < d3d9sw::kVertexBatch; ++i) run.batch->pos[0][i] = -42;
  run.k.Set(0, 1, 2, 3, 4);
  run.Run(Stream(true, 1, 1).Op(MOV, {D(R_RASTOUT, 0), S(R_CONST, 0)}).End());
  EXPECT_FLOAT_EQ(run.batch->pos[0][2], 1.0f);
  EXPECT_FLOAT_EQ(run.batch->pos[0][3], -42.0f);
}

// In vs_3_0, outputs have no fixed meaning: the dcl usages send o0 to the position, o5.xy to
// texture set 1, o5.z to fog and o3 to colour 1.
TEST(VmVertexShader, Version3OutputsLandByDeclaredUsage) {
  VsRun run(1);
  run.k.Set(0, 1, 2, 3, 4);
  run.k.Set(1, 5, 6, 7, 8);
  run.Run(Stream(true, 3, 0)
              .Op(DCL, {DclUsage(USAGE_POSITION), D(R_OUTPUT, 0)})
              .Op(DCL, {DclUsage(USAGE_TEXCOORD, 1), D(R_OUTPUT, 5, 0x3)})
              .Op(DCL, {DclUsage(USAGE_FOG), D(R_OUTPUT, 5, 0x4)})
              .Op(DCL, {DclUsage(USAGE_COLOR, 1), D(R_OUTPUT, 3)})
              .Op(DEFI, {D(R_CONSTINT, 0), 1, 3, 0, 0})
              .Op(MOV, {D(R_OUTPUT, 0), S(R_CONST, 0)})
              .Op(MOV, {D(R_OUTPUT, 5), S(R_CONST, 1)})
              .Op(LOOP, {S(R_LOOP, 0), S(R_CONSTINT, 0)})  // aL = 3: o[aL] is o3
              .Op(MOV, {D(R_OUTPUT, 0) | kRelativeBit, S(R_LOOP, 0), S(R_CONST, 1)})
              .Op(ENDLOOP, {})
              .End());
  EXPECT_VEC4(run.Pos(0), 1, 2, 3, 4);
  EXPECT_FLOAT_EQ(run.batch->tex[1][0][0], 5);
  EXPECT_FLOAT_EQ(run.batch->tex[1][1][0], 6);
  // Fog is o5.z, taken from the same (5, 6, 7, 8) write that fills texture set 1's x and y.
  EXPECT_FLOAT_EQ(run.batch->fog[0], 7);
  EXPECT_FLOAT_EQ(run.batch->color[1][3][0], 8);
}

TEST(VmVertexShader, Version3TextureLoadsGoThroughTheVertexSampler) {
  VsRun run(3);
  // Lane i gets u = 0.25 * i, v = 0.5 and w = 2 + i, with w used as the explicit level of detail.
  for (int i = 0; i < 3; ++i) run.SetInput(0, i, {0.25f * i, 0.5f, 0, 2.0f + i});
  const auto tokens = Stream(true, 3, 0)
                          .Op(DCL, {DclUsage(USAGE_TEXCOORD), D(R_INPUT, 0)})
                          .Op(DCL, {DclUsage(USAGE_POSITION), D(R_OUTPUT, 0)})
                          .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 2)})
                          .Op(TEXLDL, {D(R_OUTPUT, 0), S(R_INPUT, 0), S(R_SAMPLER, 2)})
                          .End();
  auto program = MustDecode(ShaderKind::Vertex, tokens);
  ASSERT_TRUE(program);
  FakeSampler sampler;
  // This overload takes the sampler; the fake returns (u, v, w) as colour and stage / 8 as alpha,
  // so lane 2 yields (0.5, 0.5, 0, 2 / 8).
  d3d9sw::RunVertexShader(*program, run.k.View(), &sampler, *run.batch);
  // The whole batch goes to the sampler in one call, with the level of detail passed per lane.
  ASSERT_EQ(sampler.calls.size(), 1u);
  EXPECT_EQ(sampler.calls[0].stage, 2);
  EXPECT_EQ(sampler.calls[0].mode, d3d9sw::LodMode::Explicit);
  EXPECT_EQ(sampler.calls[0].u.size(), 4u);  // three vertices, rounded up to a quad
  EXPECT_FLOAT_EQ(sampler.calls[0].lod[2], 4.0f);
  EXPECT_VEC4(run.Pos(2), 0.5f, 0.5f, 0, 2.0f / 8.0f);
  // Without a sampler the load reads (0, 0, 0, 1).
  d3d9sw::RunVertexShader(*program, run.k.View(), *run.batch);
  EXPECT_VEC4(run.Pos(2), 0, 0, 0, 1);
}

TEST(VmVertexShader, ConcurrentRunsOfOneProgramMatchASingleRun) {
  // The device runs batches of one draw on several threads at once, with different constants
  // per thread's draw: no state may leak between runs or threads.
  auto program = MustDecode(ShaderKind::Vertex, TangentFrameVs11());
  ASSERT_TRUE(program);
  // Constants c0-c8 and inputs v0-v9 depend only on the seed, so every run with the same seed must
  // give the same output bits.
  auto runBatch = [&](int seed, VertexBatch& batch) {
    Constants k;
    for (int n = 0; n < 9; ++n) k.Set(n, 0.1f * (n + seed), 1.0f - 0.05f * n, 0.5f * seed, 1);
    batch = VertexBatch{};
    batch.count = d3d9sw::kVertexBatch;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 4; ++c)
        for (int v = 0; v < batch.count; ++v) batch.in[r][c][v] = std::sin(0.3f * (v + r + c + seed));
    d3d9sw::RunVertexShader(*program, k.View(), batch);
  };
  // Expected outputs are computed first on this thread, one batch per seed, before any concurrent
  // run starts.
  constexpr int kThreads = 4, kRounds = 50;
  std::vector<std::unique_ptr<VertexBatch>> expected;
  for (int t = 0; t < kThreads; ++t) {
    expected.push_back(std::make_unique<VertexBatch>());
    runBatch(t, *expected.back());
  }
  // Each thread writes only its own slot, so the counters need no locking and are read after join.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto batch = std::make_unique<VertexBatch>();
      for (int round = 0; round < kRounds; ++round) {
        runBatch(t, *batch);
        // memcmp demands bit-identical positions and texture outputs, not a tolerance.
        if (std::memcmp(batch->pos, expected[t]->pos, sizeof batch->pos) != 0 ||
            std::memcmp(batch->tex, expected[t]->tex, sizeof batch->tex) != 0)
          ++mismatches[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
