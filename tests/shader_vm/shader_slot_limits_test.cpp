// Instruction-slot budgets: for each limited version a program exactly at the budget is accepted
// and one instruction more is refused with a reason; versions limited only by device caps take
// long programs.
#include <gtest/gtest.h>

#include <functional>

#include "shader_program.h"
#include "token_stream.h"

namespace {

using namespace shader_test;
using d3d9sw::ShaderKind;

// Each case repeats one instruction after optional declarations, for one shader version, until its
// slot budget is reached.
struct BudgetCase {
  const char* name;
  bool vertex;
  int major, minor;
  std::function<void(Stream&)> prologue;  // declarations; may be empty
  std::function<void(Stream&, int)> repeat;  // adds the i-th repeated instruction
  int accepted;   // repetitions that still fit
  int refusedAt;  // repetitions that no longer fit (0: never refused)
};

// The counts give the slot costs. For vs_1_1, 128 one-slot MOVs fit and 129 do not; 32 M4x4 fit at
// four slots each, which is 128; 12 EXP at ten slots each give 120, while 13 would need 130.
std::vector<BudgetCase> Cases() {
  auto movVs = [](Stream& s, int) { s.Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0)}); };
  auto movPs1 = [](Stream& s, int) { s.Op(MOV, {D(R_TEMP, 0), S(R_INPUT, 0)}); };
  auto movPs2 = [](Stream& s, int) { s.Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0)}); };
  auto dclV0 = [](Stream& s) { s.Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)}); };
  auto dclTexture = [](Stream& s) {
    s.Op(DCL, {kParamBit, D(R_TEXTURE, 0)}).Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 0)});
  };
  return {
      {"vs_1_1 single slots", true, 1, 1, nullptr, movVs, 128, 129},
      {"vs_1_1 m4x4 takes four", true, 1, 1, dclV0,
       [](Stream& s, int) { s.Op(M4x4, {D(R_TEMP, 0), S(R_INPUT, 0), S(R_CONST, 0)}); }, 32, 33},
      {"vs_1_1 exp takes ten", true, 1, 1, nullptr,
       [](Stream& s, int) { s.Op(EXP, {D(R_TEMP, 0), S(R_CONST, 0, Rep(3))}); }, 12, 13},
      {"vs_2_0 is not limited here", true, 2, 0, nullptr, movVs, 300, 0},
      {"ps_1_1 arithmetic", false, 1, 1, nullptr, movPs1, 8, 9},
      {"ps_1_1 co-issued pairs share a slot", false, 1, 1, nullptr,
       [](Stream& s, int) {
         // With kCoissueBit set, each MUL and MOV pair counts as one slot, so eight pairs fit just
         // as eight single instructions do.
         s.Op(MUL, {D(R_TEMP, 0, 0x7), S(R_INPUT, 0), S(R_INPUT, 1)})
             .Op(MOV, {D(R_TEMP, 0, 0x8), S(R_INPUT, 0)}, kCoissueBit);
       },
       8, 9},
      {"ps_1_3 texture", false, 1, 3, nullptr,
       [](Stream& s, int) { s.Op(TEXKILL, {D(R_TEXTURE, 0)}); }, 4, 5},
      {"ps_1_4 arithmetic per phase", false, 1, 4,
       [](Stream& s) {
         // Eight MOVs and a PHASE fill the first phase, so the repeated MOVs count against the
         // second phase's own limit of eight.
         for (int i = 0; i < 8; ++i) s.Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0)});
         s.Op(PHASE, {});
       },
       [](Stream& s, int) { s.Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0)}); }, 8, 9},
      {"ps_1_4 texture per phase", false, 1, 4, nullptr,
       [](Stream& s, int i) { s.Op(TEXCOORD, {D(R_TEMP, i % 6, 0x7), S(R_TEXTURE, 0)}); }, 6, 7},
      {"ps_2_0 arithmetic", false, 2, 0, nullptr, movPs2, 64, 65},
      {"ps_2_0 m4x4 takes four", false, 2, 0, nullptr,
       [](Stream& s, int) { s.Op(M4x4, {D(R_TEMP, 0), S(R_CONST, 0), S(R_CONST, 4)}); }, 16, 17},
      {"ps_2_0 texture", false, 2, 0, dclTexture,
       [](Stream& s, int) { s.Op(TEX, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_SAMPLER, 0)}); }, 32, 33},
      {"ps_3_0 is not limited here", false, 3, 0, nullptr, movPs2, 600, 0},
  };
}

// The stream is the version header, then the prologue if there is one, then the given number of
// repeats, then End.
std::vector<DWORD> Build(const BudgetCase& c, int repetitions) {
  Stream s(c.vertex, c.major, c.minor);
  if (c.prologue) c.prologue(s);
  for (int i = 0; i < repetitions; ++i) c.repeat(s, i);
  return s.End();
}

// Each program exactly at its budget must decode. For a limited version, one more repeat must fail
// with an error that mentions slots; a refusedAt of 0 means only the long program is tried.
TEST(ShaderSlotLimits, AcceptsTheBudgetAndRefusesOneMore) {
  for (const BudgetCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const ShaderKind kind = c.vertex ? ShaderKind::Vertex : ShaderKind::Pixel;
    std::string error;
    std::vector<DWORD> fits = Build(c, c.accepted);
    EXPECT_TRUE(d3d9sw::DecodeShader(kind, fits.data(), fits.size(), &error)) << error;
    if (c.refusedAt == 0) continue;
    // The error is cleared so that the "slots" check sees only the refusal's message, not anything
    // left from the first decode.
    error.clear();
    std::vector<DWORD> over = Build(c, c.refusedAt);
    EXPECT_FALSE(d3d9sw::DecodeShader(kind, over.data(), over.size(), &error));
    EXPECT_NE(error.find("slots"), std::string::npos) << error;
  }
}

}  // namespace
