// Token streams for every shader version, checked against hand-encoded tokens.
//
// Each expected token was worked out by hand from the documented layout: version 0xFFFE/0xFFFF
// prefix; instruction opcode in bits 0-15, controls in 16-23, length in 24-27 from version 2,
// predicated bit 28, co-issue bit 30; parameter tokens with bit 31 set, register number in bits
// 0-10, register type bits 0-2 in 28-30 and bits 3-4 in 11-12, relative bit 13, write mask 16-19,
// result modifiers 20-23, shift scale 24-27, swizzle 16-23, source modifier 24-27.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"

namespace {

struct StreamCase {
  const char* name;
  const char* source;
  std::vector<uint32_t> tokens;
};

const StreamCase kCases[] = {
    {"vs_1_1_transform",
     "vs_1_1\n"
     "dcl_position v0\n"
     "m4x4 oPos, v0, c0\n"
     "mov oD0, c4.x\n",
     {0xFFFE0101,
      0x0000001F, 0x80000000, 0x900F0000,              // dcl_position v0 (no length before 2.0)
      0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,  // m4x4 oPos: rasterizer-output type 4
      0x00000001, 0xD00F0000, 0xA0000004,              // oD0: type 5; .x replicated = 0x00
      0x0000FFFF}},
    {"vs_1_1_dotted_version_sub_and_a0",
     "vs.1.1\n"
     "mov a0.x, c1.x\n"
     "add r0, c[a0.x + 2], -v1\n"
     "sub r1, r0, c3\n",
     {0xFFFE0101,
      0x00000001, 0xB0010000, 0xA0000001,              // a0: type 3, mask .x
      0x00000002, 0x800F0000, 0xA0E42002, 0x91E40001,  // relative bit 13, no extra token in 1.1
      0x00000002, 0x800F0001, 0x80E40000, 0xA1E40003,  // sub = add with the second source negated
      0x0000FFFF}},
    {"vs_2_0_loop_and_relative_tokens",
     "vs_2_0\n"
     "defi i0, 3, 0, 1, 0\n"
     "dcl_position v0\n"
     "mova a0.y, v0.x\n"
     "loop aL, i0\n"
     "add r0, r0, c[aL + 4]\n"
     "endloop\n"
     "mov r1, c[a0.y + 1]\n",
     {0xFFFE0200,
      0x05000030, 0xF00F0000, 3, 0, 1, 0,                          // defi: i is type 7
      0x0200001F, 0x80000000, 0x900F0000,
      0x0200002E, 0xB0020000, 0x90000000,                          // mova a0.y, v0.x
      0x0200001B, 0xF0E40800, 0xF0E40000,                          // loop: aL is type 15
      0x04000002, 0x800F0000, 0x80E40000, 0xA0E42004, 0xF0E40800,  // + aL address token
      0x0000001D,
      0x03000001, 0x800F0001, 0xA0E42001, 0xB0550000,              // a0.y: swizzle .yyyy
      0x0000FFFF}},
    {"vs_3_0_outputs_predicates_and_texldl",
     "vs_3_0\n"
     "dcl_position v0\n"
     "dcl_position o0\n"
     "dcl_texcoord2 o3.xy\n"
     "dcl_2d s1\n"
     "setp_lt p0.x, v0.x, c0.x\n"
     "(p0.x) mov o0, v0\n"
     "(!p0) mov o3.xy, c1\n"
     "if_ge v0.y, c0.y\n"
     "sincos r0.xy, v0.x\n"
     "endif\n"
     "texldl r1, v0, s1\n",
     {0xFFFE0300,
      0x0200001F, 0x80000000, 0x900F0000,
      0x0200001F, 0x80000000, 0xE00F0000,              // o0: output type 6
      0x0200001F, 0x80020005, 0xE0030003,              // texcoord (5), index 2
      0x0200001F, 0x90000000, 0xA00F0801,              // 2-D sampler (2 << 27); s is type 10
      0x0304005E, 0xB0011000, 0x90000000, 0xA0000000,  // setp, less-than (4); p is type 19
      0x13000001, 0xE00F0000, 0xB0001000, 0x90E40000,  // predicated: p0.x token after the dest
      0x13000001, 0xE0030003, 0xBDE41000, 0xA0E40001,  // !p0: modifier 13
      0x02030029, 0x90550000, 0xA0550000,              // if_ge is ifc with comparison 3
      0x02000025, 0x80030000, 0x90000000,              // sincos: one source in 3.0
      0x0000002B,
      0x0300005F, 0x800F0001, 0x90E40000, 0xA0E40801,
      0x0000FFFF}},
    {"ps_1_1_environment_bump",
     "ps.1.1\n"
     "tex t0\n"
     "texm3x3pad t1, t0_bx2\n"
     "texm3x3pad t2, t0_bx2\n"
     "texm3x3vspec t3, t0_bx2\n"
     "mul r0.rgb, t3, v0\n"
     "+mov r0.a, 1-t0.a\n"
     "lrp_sat r0, c0, r0, -t0_bias\n",
     {0xFFFF0101,
      0x00000042, 0xB00F0000,              // tex t0: t is type 3
      0x00000049, 0xB00F0001, 0xB4E40000,  // _bx2 is modifier 4
      0x00000049, 0xB00F0002, 0xB4E40000,
      0x0000004D, 0xB00F0003, 0xB4E40000,
      0x00000005, 0x80070000, 0xB0E40003, 0x90E40000,
      0x40000001, 0x80080000, 0xB6FF0000,  // co-issue bit 30; 1-x is modifier 6
      0x00000012, 0x801F0000, 0xA0E40000, 0x80E40000, 0xB3E40000,  // _sat; -x_bias is 3
      0x0000FFFF}},
    {"ps_1_4_phases_and_modifiers",
     "ps_1_4\n"
     "def c0, 0.5, 1.0, -2.0, 0\n"
     "texcrd r0.rgb, t0\n"
     "texld r1, t1\n"
     "phase\n"
     "texld r2, r0_dz\n"
     "mul_x2 r0.rgb, r1_bx2, c0\n"
     "+add_d2_sat r0.a, -r2, r1_x2\n"
     "cnd r3, r0.a, r1, 1-r2\n",
     {0xFFFF0104,
      0x00000051, 0xA00F0000, 0x3F000000, 0x3F800000, 0xC0000000, 0x00000000,
      0x00000040, 0x80070000, 0xB0E40000,  // texcrd is the texcoord opcode
      0x00000042, 0x800F0001, 0xB0E40001,  // texld is the tex opcode, with a source
      0x0000FFFD,                          // phase
      0x00000042, 0x800F0002, 0x89E40000,  // _dz is modifier 9
      0x00000005, 0x81070000, 0x84E40001, 0xA0E40000,  // _x2: shift scale 1
      0x40000002, 0x8F180000, 0x81E40002, 0x87E40001,  // _d2 = 0xF, _sat, .a; _x2 source = 7
      0x00000050, 0x800F0003, 0x80FF0000, 0x80E40001, 0x86E40002,
      0x0000FFFF}},
    {"ps_2_0_samplers_and_texld_variants",
     "ps_2_0\n"
     "def c0, 1, 2, 3, 4\n"
     "dcl_pp t0\n"
     "dcl t1.xy\n"
     "dcl_2d s0\n"
     "dcl_cube s3\n"
     "texld r0, t1, s0\n"
     "texldp_pp r1, t0, s3\n"
     "texldb r2, t0, s0\n"
     "sincos_pp r3.xy, t0.x, c0, c1\n"
     "texkill t0\n"
     "dp2add r4, r0, c0, c0.x\n"
     "mov oC0, r0\n",
     {0xFFFF0200,
      0x05000051, 0xA00F0000, 0x3F800000, 0x40000000, 0x40400000, 0x40800000,
      0x0200001F, 0x80000000, 0xB02F0000,  // _pp: result modifier 2
      0x0200001F, 0x80000000, 0xB0030001,
      0x0200001F, 0x90000000, 0xA00F0800,
      0x0200001F, 0x98000000, 0xA00F0803,  // cube: 3 << 27
      0x03000042, 0x800F0000, 0xB0E40001, 0xA0E40800,
      0x03010042, 0x802F0001, 0xB0E40000, 0xA0E40803,  // texldp: control 1
      0x03020042, 0x800F0002, 0xB0E40000, 0xA0E40800,  // texldb: control 2
      0x04000025, 0x80230003, 0xB0000000, 0xA0E40000, 0xA0E40001,  // three sources before 3.0
      0x01000041, 0xB00F0000,
      0x0400005A, 0x800F0004, 0x80E40000, 0xA0E40000, 0xA0000000,
      0x02000001, 0x800F0800, 0x80E40000,  // oC0: type 8
      0x0000FFFF}},
    {"ps_2_x_flow_control",
     "ps_2_x\n"
     "defb b0, true\n"
     "dcl t0.xy\n"
     "dcl_2d s0\n"
     "rep i0\n"
     "break_ne c0.x, c1.x\n"
     "endrep\n"
     "callnz l1, b0\n"
     "dsx r1, t0\n"
     "texldd r2, t0, s0, r1, r1\n"
     "mov oC0, r2\n"
     "ret\n"
     "label l1\n"
     "ret\n",
     {0xFFFF0201,
      0x0200002F, 0xE00F0800, 0x00000001,  // defb: b is type 14
      0x0200001F, 0x80000000, 0xB0030000,
      0x0200001F, 0x90000000, 0xA00F0800,
      0x01000026, 0xF0E40000,
      0x0205002D, 0xA0000000, 0xA0000001,  // breakc, not-equal (5)
      0x00000027,
      0x0200001A, 0xA0E41001, 0xE0E40800,  // l1: label type 18
      0x0200005B, 0x800F0001, 0xB0E40000,
      0x0500005D, 0x800F0002, 0xB0E40000, 0xA0E40800, 0x80E40001, 0x80E40001,
      0x02000001, 0x800F0800, 0x80E40002,
      0x0000001C,
      0x0100001E, 0xA0E41001,
      0x0000001C,
      0x0000FFFF}},
    {"ps_3_0_inputs_misc_registers_and_abs",
     "ps_3_0\n"
     "dcl_texcoord0_centroid v0.xy\n"
     "dcl_color1 v1\n"
     "dcl vPos.xy\n"
     "dcl vFace\n"
     "defi i0, 2, 0, 1, 0\n"
     "loop aL, i0\n"
     "add r0, r0, v[aL]\n"
     "endloop\n"
     "cmp oC0, vFace, -r0_abs, v1\n"
     "mov oDepth, vPos.x\n",
     {0xFFFF0300,
      0x0200001F, 0x80000005, 0x90430000,  // _centroid: result modifier 4
      0x0200001F, 0x8001000A, 0x900F0001,  // color (10), index 1
      0x0200001F, 0x80000000, 0x90031000,  // vPos: misc type 17, number 0
      0x0200001F, 0x80000000, 0x900F1001,  // vFace: number 1
      0x05000030, 0xF00F0000, 2, 0, 1, 0,
      0x0200001B, 0xF0E40800, 0xF0E40000,
      0x04000002, 0x800F0000, 0x80E40000, 0x90E42000, 0xF0E40800,
      0x0000001D,
      0x04000058, 0x800F0800, 0x90E41001, 0x8CE40000, 0x90E40001,  // -abs is modifier 12
      0x02000001, 0x900F0800, 0x90001000,  // oDepth: type 9
      0x0000FFFF}},
    // Label numbers run to 2047 in every version with labels, whatever its count of labels; a
    // call to a label never defined is left to the device's validation.
    {"vs_2_0_call_to_label_2047",
     "vs_2_0\n"
     "call l2047\n",
     {0xFFFE0200,
      0x01000019, 0xA0E417FF,  // l2047: number 0x7FF
      0x0000FFFF}},
    {"ps_2_x_label_2047",
     "ps_2_x\n"
     "call l2047\n"
     "ret\n"
     "label l2047\n"
     "ret\n",
     {0xFFFF0201,
      0x01000019, 0xA0E417FF,
      0x0000001C,
      0x0100001E, 0xA0E417FF,
      0x0000001C,
      0x0000FFFF}},
    {"vs_3_0_relative_input_past_the_count",
     "vs_3_0\n"
     "add r0, v20[aL], r2\n",
     {0xFFFE0300,
      0x04000002, 0x800F0000, 0x90E42014, 0xF0E40800, 0x80E40002,  // v20: not range-checked
      0x0000FFFF}},
    {"ps_1_3_x2_source_modifier",
     "ps_1_3\n"
     "mov_sat r0, -r1_x2\n",
     {0xFFFF0103,
      0x00000001, 0x801F0000, 0x88E40001,  // -x_x2 is modifier 8
      0x0000FFFF}},
    {"ps_3_0_dcl_input_without_usage",
     "ps_3_0\n"
     "dcl v0\n",
     {0xFFFF0300,
      0x0200001F, 0x80000000, 0x900F0000,  // usage 0, index 0
      0x0000FFFF}},
};

class TokenStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TokenStream, MatchesHandEncodedTokens) {
  const StreamCase& c = GetParam();
  std::string source = c.source;
  d3dxasm::AssemblyResult r = D3DXAssembleShaderText(source.data(), source.size(), nullptr);
  ASSERT_TRUE(r.succeeded) << r.messages;
  EXPECT_EQ(r.messages, "");
  ASSERT_EQ(r.tokens.size(), c.tokens.size());
  for (size_t i = 0; i < c.tokens.size(); ++i)
    EXPECT_EQ(r.tokens[i], c.tokens[i]) << "token " << i << std::hex << ": got 0x" << r.tokens[i]
                                        << ", want 0x" << c.tokens[i];
}

INSTANTIATE_TEST_SUITE_P(Versions, TokenStream, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names are case-insensitive, comments of all three kinds vanish, and blank lines do not count.
TEST(TokenStreamText, CaseAndCommentsDoNotChangeTheTokens) {
  std::string plain = "vs_1_1\nmov oPos, v0\n";
  std::string noisy =
      "\xEF\xBB\xBF; header comment, after a byte-order mark\n\n  VS_1_1 // version\n/* block\n comment */ MOV opos , V0 ; tail\n";
  auto a = D3DXAssembleShaderText(plain.data(), plain.size(), nullptr);
  auto b = D3DXAssembleShaderText(noisy.data(), noisy.size(), nullptr);
  ASSERT_TRUE(a.succeeded && b.succeeded) << a.messages << b.messages;
  EXPECT_EQ(a.tokens, b.tokens);
}

// Short swizzles repeat their last component; both letter sets name the same components.
TEST(TokenStreamText, SwizzleExpansion) {
  struct Case {
    const char* swizzle;
    uint32_t field;
  } cases[] = {{".x", 0x00}, {".y", 0x55}, {".xy", 0x54}, {".wzyx", 0x1B}, {".bgra", 0xC6}};
  for (const Case& c : cases) {
    std::string src = std::string("vs_1_1\nmov r0, v0") + c.swizzle + "\n";
    auto r = D3DXAssembleShaderText(src.data(), src.size(), nullptr);
    ASSERT_TRUE(r.succeeded) << r.messages;
    EXPECT_EQ((r.tokens[3] >> 16) & 0xFF, c.field) << c.swizzle;
  }
}

}  // namespace

namespace {

// def values are C-style decimal floats; defi values 32-bit integers.
TEST(TokenStreamText, ConstantValueForms) {
  std::string src = "vs_2_0\ndef c0, 1.5f, +2, -.25, 1e2\ndefi i1, -1, +7, 2147483647, 0\n";
  auto r = D3DXAssembleShaderText(src.data(), src.size(), nullptr);
  ASSERT_TRUE(r.succeeded) << r.messages;
  std::vector<uint32_t> want = {0xFFFE0200,
                                0x05000051, 0xA00F0000, 0x3FC00000, 0x40000000, 0xBE800000,
                                0x42C80000,
                                0x05000030, 0xF00F0001, 0xFFFFFFFF, 7, 0x7FFFFFFF, 0,
                                0x0000FFFF};
  EXPECT_EQ(r.tokens, want);
  for (const char* bad : {"def c0, 1e50, 0, 0, 0", "def c0, inf, 0, 0, 0", "def c0, 0x10, 0, 0, 0",
                          "defi i0, 2147483648, 0, 0, 0", "defi i0, 1.5, 0, 0, 0"}) {
    std::string s = std::string("vs_2_0\n") + bad + "\n";
    auto e = D3DXAssembleShaderText(s.data(), s.size(), nullptr);
    EXPECT_EQ(e.messages.rfind("memory(2): error X5013:", 0), 0u) << bad << ": " << e.messages;
  }
}

}  // namespace
