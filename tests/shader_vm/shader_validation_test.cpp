// Validation: well-formed streams of every version are accepted and keep their tokens; malformed
// ones are refused with a reason, without reading past the token count given.
#include <gtest/gtest.h>

#include "shader_program.h"
#include "token_stream.h"

namespace {

using namespace shader_test;
using d3d9sw::DecodeShader;
using d3d9sw::ShaderKind;

// Decodes from a heap copy of exactly `count` tokens, so that a read past the end is a
// sanitizer error in the sanitized build.
std::shared_ptr<const d3d9sw::ShaderProgram> DecodeExact(ShaderKind kind,
                                                         const std::vector<DWORD>& tokens,
                                                         std::string* error, size_t count) {
  // The buffer holds exactly `count` tokens, so any read past the count lands outside the
  // allocation. At least one element is allocated even when `count` is zero, but that buffer is
  // never handed over, because a zero count passes nullptr instead.
  std::unique_ptr<DWORD[]> copy(new DWORD[count > 0 ? count : 1]);
  // Only the first `count` tokens are copied, so `count` must not exceed `tokens.size()`. Every
  // caller keeps to this: Decode passes the full size, and the truncation test counts up from zero
  // to the size.
  std::copy(tokens.begin(), tokens.begin() + static_cast<long>(count), copy.get());
  // A zero count reaches the decoder as a null pointer with a zero length; the "empty" bad case
  // goes down this path.
  return DecodeShader(kind, count ? copy.get() : nullptr, count, error);
}

// Whole-stream decode through the same exact-size copy, so every test reads from a buffer no
// longer than its token count. `error` defaults to null for tests that only check success.
std::shared_ptr<const d3d9sw::ShaderProgram> Decode(ShaderKind kind,
                                                    const std::vector<DWORD>& tokens,
                                                    std::string* error = nullptr) {
  return DecodeExact(kind, tokens, error, tokens.size());
}

// A stream that must decode for its shader kind; `name` is passed to SCOPED_TRACE so a failing
// case can be identified.
struct ValidCase {
  const char* name;
  ShaderKind kind;
  std::vector<DWORD> tokens;
};

// One stream per version named in the cases, from vs_1_1 to ps_3_0. The first Stream argument is
// true exactly for the vertex cases, and the next two give the major and minor numbers. Order
// matters: NeverReadsPastTheTokenCount takes element 1, the vs_2_0 stream, so inserting a case
// before it changes what that test cuts short.
std::vector<ValidCase> ValidCases() {
  const auto V = ShaderKind::Vertex;
  const auto P = ShaderKind::Pixel;
  return {
      {"vs_1_1", V,
       Stream(true, 1, 1)
           .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
           .Op(M4x4, {D(R_RASTOUT, 0), S(R_INPUT, 0), S(R_CONST, 0)})
           .Op(MOV, {D(R_ADDR, 0, 1), S(R_CONST, 9, Rep(0))})
           .Op(MOV, {D(R_ATTROUT, 0), S(R_CONST, 4, kXYZW) | kRelativeBit})
           .End()},
      {"vs_2_0", V,
       Stream(true, 2, 0)
           .Op(DEFI, {D(R_CONSTINT, 0), 3, 0, 1, 0})
           .Op(REP, {S(R_CONSTINT, 0)})
           .Op(ADD, {D(R_TEMP, 0), S(R_TEMP, 0), S(R_CONST, 1)})
           .Op(ENDREP, {})
           .Op(CALL, {S(R_LABEL, 1)})
           .Op(MOV, {D(R_RASTOUT, 0), S(R_TEMP, 0)})
           .Op(RET, {})
           .Op(LABEL, {S(R_LABEL, 1)})
           .Op(NRM, {D(R_TEMP, 1), S(R_TEMP, 0)})
           .Op(RET, {})
           .End()},
      {"vs_2_x", V,
       Stream(true, 2, 1)
           .Op(SETP, {D(R_PREDICATE, 0), S(R_CONST, 0), S(R_CONST, 1)}, CMP_GT << kControlShift)
           .Op(MOV, {D(R_TEMP, 31), S(R_PREDICATE, 0, Rep(0)), S(R_CONST, 2)}, kPredicatedBit)
           .End()},
      {"vs_3_0", V,
       Stream(true, 3, 0)
           .Op(DCL, {DclUsage(USAGE_POSITION), D(R_OUTPUT, 0)})
           .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 0)})
           .Op(TEXLDL, {D(R_OUTPUT, 0), S(R_CONST, 0), S(R_SAMPLER, 0)})
           .End()},
      {"ps_1_1", P,
       Stream(false, 1, 1)
           .Op(TEX, {D(R_TEXTURE, 0)})
           .Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
           .Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
           .Op(TEXM3x3VSPEC, {D(R_TEXTURE, 3), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
           .Op(MUL, {D(R_TEMP, 0, 0x7), S(R_TEXTURE, 3), S(R_INPUT, 0)})
           .Op(MOV, {D(R_TEMP, 0, 0x8), S(R_INPUT, 0)}, kCoissueBit)
           .End()},
      {"ps_1_2", P, Stream(false, 1, 2).Op(TEX, {D(R_TEXTURE, 0)}).Op(TEXDP3, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)}).End()},
      {"ps_1_3", P, Stream(false, 1, 3).Op(TEX, {D(R_TEXTURE, 0)}).Op(TEXM3x2PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)}).Op(TEXM3x2DEPTH, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)}).End()},
      {"ps_1_4", P,
       Stream(false, 1, 4)
           .Op(TEXCOORD, {D(R_TEMP, 0, 0x7), S(R_TEXTURE, 0)})
           .Op(TEX, {D(R_TEMP, 1), S(R_TEXTURE, 1, kXYZW, MOD_DW)})
           .Op(PHASE, {})
           .Op(TEX, {D(R_TEMP, 2), S(R_TEMP, 0)})
           .Op(MOV, {D(R_TEMP, 0), S(R_TEMP, 2)})
           .End()},
      {"ps_2_0", P,
       Stream(false, 2, 0)
           .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
           .Op(DCL, {DclSampler(TT_CUBE), D(R_SAMPLER, 0)})
           .Op(TEX, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_SAMPLER, 0)})
           .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 0)})
           .End()},
      {"ps_2_x", P,
       Stream(false, 2, 1)
           .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
           .Op(DSX, {D(R_TEMP, 0), S(R_TEXTURE, 0)})
           .Op(IF, {S(R_CONSTBOOL, 0)})
           .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 0)})
           .Op(ENDIF, {})
           .End()},
      {"ps_3_0", P,
       Stream(false, 3, 0)
           .Op(DCL, {DclUsage(USAGE_TEXCOORD, 2), D(R_INPUT, 9)})
           .Op(DCL, {kParamBit, D(R_MISCTYPE, 0)})
           .Op(MOV, {D(R_COLOROUT, 0), S(R_MISCTYPE, 0)})
           .Op(MOV, {D(R_DEPTHOUT, 0, 1), S(R_INPUT, 9)})
           .End()},
  };
}

// Success alone is not enough. The decoded program must hand back the full input vector, including
// the version token and the end token, and its version must be the input's first token.
TEST(ShaderValidation, AcceptsEveryVersionAndKeepsItsTokens) {
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto program = Decode(c.kind, c.tokens, &error);
    ASSERT_TRUE(program) << error;
    // Every valid case is built with End(), so this equality requires the stored tokens to keep
    // the end token.
    EXPECT_EQ(d3d9sw::ShaderTokens(*program), c.tokens);
    EXPECT_EQ(d3d9sw::ShaderVersion(*program), c.tokens[0]);
  }
}

// The comment body contains the end-token value, so the decoder must skip a comment by its length
// field. If it scanned the body for the end token, the stream would end early and the MOV would be
// lost.
TEST(ShaderValidation, StopsAtTheEndTokenAndSkipsComments) {
  std::vector<DWORD> tokens = Stream(true, 1, 1)
                                  .Comment({0x42424242, kEndToken, 0xFFFFFFFF})
                                  .Op(MOV, {D(R_RASTOUT, 0), S(R_CONST, 0)})
                                  .End();
  // Counts everything through the end token, including the comment block, before the extra token
  // is appended.
  const size_t programSize = tokens.size();
  tokens.push_back(0xDEADBEEF);  // whatever follows the end token is not read as shader
  auto program = Decode(ShaderKind::Vertex, tokens);
  ASSERT_TRUE(program);
  // Equal sizes show that the comment tokens are kept and that the token after the end token is
  // dropped, even though it lies within the count given to the decoder.
  EXPECT_EQ(d3d9sw::ShaderTokens(*program).size(), programSize);
}

// Bindings come back one per input declaration, in declaration order; the MOV that reads v0 adds
// none.
TEST(ShaderValidation, ReportsInputBindingsByUsage) {
  auto program = Decode(ShaderKind::Vertex,
                        Stream(true, 1, 1)
                            .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
                            .Op(DCL, {DclUsage(USAGE_NORMAL), D(R_INPUT, 3)})
                            .Op(DCL, {DclUsage(USAGE_TEXCOORD, 2), D(R_INPUT, 7)})
                            .Op(MOV, {D(R_RASTOUT, 0), S(R_INPUT, 0)})
                            .End());
  ASSERT_TRUE(program);
  auto bindings = d3d9sw::VertexInputBindings(*program);
  // Three DCLs give three bindings. Index 0, the position at v0, is not checked field by field.
  ASSERT_EQ(bindings.size(), 3u);
  EXPECT_EQ(bindings[1].usage, USAGE_NORMAL);
  EXPECT_EQ(bindings[1].reg, 3);
  EXPECT_EQ(bindings[2].usage, USAGE_TEXCOORD);
  EXPECT_EQ(bindings[2].usageIndex, 2);
  EXPECT_EQ(bindings[2].reg, 7);
}

// Same shape as ValidCase, but the stream must be refused.
struct BadCase {
  const char* name;
  ShaderKind kind;
  std::vector<DWORD> tokens;
};

// Each stream here must be refused with a non-empty reason. The builder lambdas give every case a
// fresh stream of the named version.
std::vector<BadCase> BadCases() {
  const auto V = ShaderKind::Vertex;
  const auto P = ShaderKind::Pixel;
  auto vs11 = [] { return Stream(true, 1, 1); };
  auto vs20 = [] { return Stream(true, 2, 0); };
  auto ps11 = [] { return Stream(false, 1, 1); };
  auto ps20 = [] { return Stream(false, 2, 0); };
  // The ADD header's length field claims 2 operand tokens while three follow, so the field and the
  // operand count disagree.
  std::vector<DWORD> badLength = vs20().NoEnd();
  badLength.insert(badLength.end(), {ADD | (2u << kLengthShift), D(R_TEMP, 0), S(R_CONST, 0),
                                     S(R_CONST, 1), kEndToken});
  // The MAD claims 4 operand tokens, but only 2 follow and there is no end token, so the decoder
  // must stop at the token count.
  std::vector<DWORD> truncated = vs20().NoEnd();
  truncated.insert(truncated.end(), {MAD | (4u << kLengthShift), D(R_TEMP, 0), S(R_CONST, 0)});
  // The comment claims 100 tokens, but only three follow, and the end token falls inside that
  // claimed span.
  std::vector<DWORD> longComment = vs11().NoEnd();
  longComment.insert(longComment.end(), {COMMENT | (100u << kCommentLengthShift), 1, 2, kEndToken});
  // The cases cover the header, token framing, opcodes allowed per version, register ranges,
  // operand encoding, declarations, flow-control nesting and the 1.x texture-op rules. Each case
  // is decoded on its own, so their order does not matter.
  return {
      {"empty", V, {}},
      {"pixel version for a vertex shader", V, ps11().End()},
      {"vertex version for a pixel shader", P, vs11().End()},
      {"vs_1_0", V, Stream(true, 1, 0).End()},
      {"ps_4_0", P, Stream(false, 4, 0).End()},
      {"no end token", V, vs11().Op(MOV, {D(R_RASTOUT, 0), S(R_CONST, 0)}).NoEnd()},
      {"truncated instruction", V, truncated},
      {"comment past the end", V, longComment},
      {"length field disagrees", V, badLength},
      {"unknown opcode", V, vs11().Op(200, {D(R_TEMP, 0), S(R_CONST, 0)}).End()},
      {"pixel opcode in a vertex shader", V, vs11().Op(TEXM3x3PAD, {D(R_TEMP, 1), S(R_TEMP, 0)}).End()},
      {"nrm in ps_1_1", P, ps11().Op(NRM, {D(R_TEMP, 0), S(R_INPUT, 0)}).End()},
      {"dsx in ps_2_0", P, ps20().Op(DSX, {D(R_TEMP, 0), S(R_TEXTURE, 0)}).End()},
      {"r12 in vs_1_1", V, vs11().Op(MOV, {D(R_TEMP, 12), S(R_CONST, 0)}).End()},
      {"c8 in ps_1_1", P, ps11().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 8)}).End()},
      {"t4 in ps_1_1", P, ps11().Op(TEX, {D(R_TEXTURE, 4)}).End()},
      {"c256 in vs_1_1", V, vs11().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 256)}).End()},
      {"matrix rows past the constants", V, vs11().Op(M4x4, {D(R_RASTOUT, 0), S(R_INPUT, 0), S(R_CONST, 254)}).End()},
      {"write to an input", V, vs11().Op(MOV, {D(R_INPUT, 0), S(R_CONST, 0)}).End()},
      {"empty write mask", V, vs11().Op(MOV, {D(R_TEMP, 0, 0), S(R_CONST, 0)}).End()},
      {"operand without marker bit", V, vs11().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0) & ~kParamBit}).End()},
      {"too few operands", V, vs20().Op(ADD, {D(R_TEMP, 0), S(R_CONST, 0)}).End()},
      {"bx2 in a vertex shader", V, vs11().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0, kXYZW, MOD_SIGN)}).End()},
      {"relative addressing in ps_2_0", P, ps20().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0) | kRelativeBit, S(R_LOOP, 0)}).End()},
      {"bad sampler type", P, ps20().Op(DCL, {DclSampler(7), D(R_SAMPLER, 0)}).End()},
      {"input read without a declaration", V, vs11().Op(MOV, {D(R_RASTOUT, 0), S(R_INPUT, 0)}).End()},
      {"sampler used without a declaration", P,
       ps20().Op(DCL, {kParamBit, D(R_TEXTURE, 0)}).Op(TEX, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_SAMPLER, 0)}).End()},
      {"declaration after an instruction", V,
       vs11().Op(MOV, {D(R_RASTOUT, 0), S(R_CONST, 0)}).Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)}).End()},
      {"else without if", V, vs20().Op(ELSE, {}).End()},
      {"endrep without rep", V, vs20().Op(ENDREP, {}).End()},
      {"if not closed", V, vs20().Op(IF, {S(R_CONSTBOOL, 0)}).End()},
      {"break outside a loop", V, Stream(true, 2, 1).Op(BREAK, {}).End()},
      {"call to a missing label", V, vs20().Op(CALL, {S(R_LABEL, 3)}).End()},
      {"loops nested five deep", V,
       vs20().Op(REP, {S(R_CONSTINT, 0)}).Op(REP, {S(R_CONSTINT, 0)}).Op(REP, {S(R_CONSTINT, 0)})
           .Op(REP, {S(R_CONSTINT, 0)}).Op(REP, {S(R_CONSTINT, 0)}).Op(ENDREP, {}).Op(ENDREP, {})
           .Op(ENDREP, {}).Op(ENDREP, {}).Op(ENDREP, {}).End()},
      {"predication in vs_2_0", V, vs20().Op(MOV, {D(R_TEMP, 0), S(R_PREDICATE, 0), S(R_CONST, 0)}, kPredicatedBit).End()},
      {"vspec without its rows", P, ps11().Op(TEX, {D(R_TEXTURE, 0)}).Op(TEXM3x3VSPEC, {D(R_TEXTURE, 3), S(R_TEXTURE, 0)}).End()},
      {"texture rows out of order", P,
       ps11().Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0)}).Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0)})
           .Op(TEXM3x3VSPEC, {D(R_TEXTURE, 3), S(R_TEXTURE, 0)}).End()},
      {"texkill of r0 in ps_1_1", P, ps11().Op(TEXKILL, {D(R_TEMP, 0)}).End()},
      {"texkill of a constant in ps_2_0", P, ps20().Op(TEXKILL, {D(R_CONST, 0)}).End()},
      {"texkill of an undeclared t0 in ps_2_0", P, ps20().Op(TEXKILL, {D(R_TEXTURE, 0)}).End()},
      {"texkill with saturate", P,
       ps20().Op(DCL, {kParamBit, D(R_TEXTURE, 0)}).Op(TEXKILL, {D(R_TEXTURE, 0, 0xF, kResultSaturate)}).End()},
      {"co-issue in a vertex shader", V, vs11().Op(MOV, {D(R_TEMP, 0), S(R_CONST, 0)}, kCoissueBit).End()},
  };
}

// Both conditions are required for every case: a null program and a message saying why.
TEST(ShaderValidation, RefusesMalformedStreams) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Decode(c.kind, c.tokens, &error));
    // A refusal that leaves `error` empty still fails the test.
    EXPECT_FALSE(error.empty());
  }
}

TEST(ShaderValidation, NeverReadsPastTheTokenCount) {
  // The same valid stream cut short at every length is refused, read from an exact-size copy.
  const std::vector<DWORD> tokens = ValidCases()[1].tokens;
  // Runs from zero tokens, which takes the nullptr path, up to the prefix that lacks only the end
  // token. Every shorter prefix must be refused without reading past its exact-size copy.
  for (size_t count = 0; count < tokens.size(); ++count) {
    SCOPED_TRACE(count);
    std::string error;
    EXPECT_FALSE(DecodeExact(ShaderKind::Vertex, tokens, &error, count));
  }
  // The full-length stream is accepted, even with a null error pointer. This shows that the
  // shorter prefixes are refused only because of their length.
  EXPECT_TRUE(DecodeExact(ShaderKind::Vertex, tokens, nullptr, tokens.size()));
}

}  // namespace
