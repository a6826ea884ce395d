// What a shader must be to assemble: the assembler's own checks for the version, which
// D3DXSHADER_SKIPVALIDATION leaves on, and the device's validation of the finished stream, which
// that flag alone switches off. Both report the error at the line of the statement at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "shader_program.h"

namespace {

d3dxasm::AssemblyResult Assemble(const std::string& source, uint32_t flags) {
  return d3dxasm::AssembleSource(source, "memory", {}, nullptr, flags);
}

struct InvalidCase {
  const char* name;
  const char* source;
  const char* expected;  // the start of the first message
};

// Shaders invalid for their version: refused with or without the flag, with the same message.
const InvalidCase kInvalidForVersion[] = {
    {"instruction_not_in_version", "ps_1_1\nrcp r0, c0\n", "memory(2): error X5004:"},
    {"register_number", "ps_1_1\nmov r3, c0\n", "memory(2): error X5008:"},
    {"register_type", "vs_1_1\nmov oC0, r0\n", "memory(2): error X5007:"},
    {"ps1_source_modifier_in_vs", "vs_2_0\nmov r0, r1_bx2\n", "memory(2): error X5011:"},
    {"abs_in_ps_1_4", "ps_1_4\nmov r0, r1_abs\n", "memory(2): error X5011:"},
    {"shift_in_ps_2_0", "ps_2_0\nmul_x2 r0, r1, r1\n", "memory(2): error X5011:"},
    {"pp_in_vs", "vs_2_0\nmov_pp r0, r1\n", "memory(2): error X5011:"},
    {"coissue_in_ps_2_0", "ps_2_0\nmov r0, r1\n+mov r1, r0\n", "memory(3): error X5015:"},
    {"predicate_in_vs_2_0", "vs_2_0\n(p0) mov r0, r1\n", "memory(2): error X5016:"},
    {"relative_a0_y_in_vs_1_1", "vs_1_1\nmov r0, c[a0.y]\n", "memory(2): error X5012:"},
    {"relative_in_ps_2_0", "ps_2_0\nmov r0, c[a0.x]\n", "memory(2): error X5012:"},
    {"relative_temp_in_vs_2_0", "vs_2_0\nmov r0, r[a0.x]\n", "memory(2): error X5012:"},
    {"aL_in_vs_1_1", "vs_1_1\nmov r0, c[aL]\n", "memory(2): error X5012:"},
    {"dcl_sat", "ps_2_0\ndcl_sat t0\n", "memory(2): error X5011:"},
    {"else_without_if", "vs_2_0\nelse\n", "memory(2): error X5021:"},
};

class InvalidForVersion : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidForVersion, RefusedWhetherOrNotValidationIsSkipped) {
  const InvalidCase& c = GetParam();
  const d3dxasm::AssemblyResult strict = Assemble(c.source, 0);
  const d3dxasm::AssemblyResult lax = Assemble(c.source, d3dxasm::kFlagSkipValidation);
  for (const d3dxasm::AssemblyResult* r : {&strict, &lax}) {
    EXPECT_FALSE(r->succeeded);
    EXPECT_TRUE(r->tokens.empty());
    EXPECT_EQ(r->messages.rfind(c.expected, 0), 0u) << r->messages;
  }
  EXPECT_EQ(strict.messages, lax.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidForVersion, ::testing::ValuesIn(kInvalidForVersion),
                         [](const auto& info) { return std::string(info.param.name); });

// Shaders the assembler can encode but the device refuses at creation: refused by default at
// the line of the instruction at fault, assembled with D3DXSHADER_SKIPVALIDATION.
const InvalidCase kRefusedByTheDevice[] = {
    {"undeclared_input", "vs_1_1\nmov oPos, v0\n", "memory(2): error X5023:"},
    {"vs_1_1_two_constants", "vs_1_1\ndcl_position v0\nmov r0, v0\nadd oPos, c0, c1\n",
     "memory(4): error X5023:"},
    {"vs_1_1_two_inputs", "vs_1_1\ndcl_position v0\ndcl_normal v1\nadd oPos, v0, v1\n",
     "memory(4): error X5023:"},
    {"vs_1_1_relative_and_plain_constant",
     "vs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmad oPos, v0, c[a0.x], c1\n",
     "memory(4): error X5023:"},
    {"ps_1_1_five_texture_slots", "ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\ntexkill t0\n",
     "memory(6): error X5023:"},
    {"ps_1_4_texld_from_a_constant", "ps_1_4\ntexld r0, c0\n", "memory(2): error X5023:"},
    {"ps_1_4_texcrd_from_a_colour", "ps_1_4\ntexcrd r0.xyz, v0\n", "memory(2): error X5023:"},
    {"ps_1_4_texld_from_r_in_the_first_phase", "ps_1_4\ntexld r0, r1\n",
     "memory(2): error X5023:"},
    {"undeclared_sampler", "ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n",
     "memory(3): error X5023:"},
    {"undefined_label", "vs_2_0\ncall l3\nret\n", "memory(2): error X5018:"},
};

class RefusedByTheDevice : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(RefusedByTheDevice, RefusedAtItsLineUnlessValidationIsSkipped) {
  const InvalidCase& c = GetParam();
  const d3dxasm::AssemblyResult strict = Assemble(c.source, 0);
  EXPECT_FALSE(strict.succeeded);
  EXPECT_TRUE(strict.tokens.empty());
  EXPECT_EQ(strict.messages.rfind(c.expected, 0), 0u) << strict.messages;
  const d3dxasm::AssemblyResult lax = Assemble(c.source, d3dxasm::kFlagSkipValidation);
  EXPECT_TRUE(lax.succeeded) << lax.messages;
  // What was skipped is exactly what the device refuses.
  const bool pixel = (lax.tokens[0] >> 16) == 0xFFFF;
  EXPECT_EQ(d3d9sw::DecodeShader(pixel ? d3d9sw::ShaderKind::Pixel : d3d9sw::ShaderKind::Vertex,
                                 lax.tokens.data(), lax.tokens.size(), nullptr),
            nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedByTheDevice, ::testing::ValuesIn(kRefusedByTheDevice),
                         [](const auto& info) { return std::string(info.param.name); });

// The read-port and texld rules still leave the valid forms alone.
TEST(DeviceValidation, ValidNeighboursOfTheRefusedFormsAssemble) {
  for (const char* source : {
           "vs_1_1\ndcl_position v0\nmad oPos, v0, c0, c0\n",  // one constant read twice
           "vs_1_1\ndcl_position v0\nmul r0, v0, v0\nadd oPos, r0, c1\n",
           "ps_1_4\ntexld r0, t0\ntexcrd r1.xyz, t1\nphase\ntexld r2, r0\nmov r0, r2\n",
           "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n",
       }) {
    const d3dxasm::AssemblyResult r = Assemble(source, 0);
    EXPECT_TRUE(r.succeeded) << source << "\n" << r.messages;
  }
}

// The device refuses _sat on a declaration however the tokens were made.
TEST(DeviceValidation, SaturateOnADeclarationTokenIsRefused) {
  d3dxasm::AssemblyResult r = Assemble("ps_2_0\ndcl t0\nmov oC0, t0\n", 0);
  ASSERT_TRUE(r.succeeded) << r.messages;
  ASSERT_NE(d3d9sw::DecodeShader(d3d9sw::ShaderKind::Pixel, r.tokens.data(), r.tokens.size(),
                                 nullptr),
            nullptr);
  r.tokens[3] |= 1u << 20;  // the register token of the dcl: saturate
  std::string error;
  EXPECT_EQ(d3d9sw::DecodeShader(d3d9sw::ShaderKind::Pixel, r.tokens.data(), r.tokens.size(),
                                 &error),
            nullptr);
  EXPECT_NE(error.find("_sat"), std::string::npos) << error;
}

// Relative addressing: from vs_2_0 the address register may be written bare (the full .xyzw
// swizzle goes into its token) or with a full swizzle; vs_1_1 needs a0.x; aL takes none.
TEST(RelativeAddressing, AddressRegisterForms) {
  const struct {
    const char* source;
    uint32_t addressToken;  // the extra token after c0's parameter token
  } good[] = {
      {"vs_2_0\nmova a0, r0\nmov r1, c0[a0]\n", 0xB0E40000},
      {"vs_2_0\nmova a0, r0\nmov r1, c0[a0.xyww]\n", 0xB0F40000},
      {"vs_2_0\nmova a0, r0\nmov r1, c0[a0.x]\n", 0xB0000000},
      {"vs_2_0\nmova a0, r0\nmov r1, c[a0.w + 3]\n", 0xB0FF0000},
  };
  for (const auto& c : good) {
    const d3dxasm::AssemblyResult r = Assemble(c.source, d3dxasm::kFlagSkipValidation);
    ASSERT_TRUE(r.succeeded) << c.source << r.messages;
    // version, mova (3 tokens), mov, dst, src, address token, end
    ASSERT_EQ(r.tokens.size(), 9u) << c.source;
    EXPECT_EQ(r.tokens[7], c.addressToken) << c.source;
    EXPECT_TRUE(r.tokens[6] & 0x2000u) << c.source;  // the relative bit
  }
  for (const char* bad : {"vs_1_1\nmov a0.x, c1.x\nmov r1, c0[a0]\n",
                          "vs_1_1\nmov a0.x, c1.x\nmov r1, c0[a0.xy]\n",
                          "vs_2_0\ndefi i0, 1, 0, 1, 0\nloop aL, i0\nmov r1, c0[aL.x]\nendloop\n",
                          "vs_2_0\nmova a0, r0\nmov r1, c0[a0.xyzwx]\n"}) {
    const d3dxasm::AssemblyResult r = Assemble(bad, d3dxasm::kFlagSkipValidation);
    EXPECT_FALSE(r.succeeded) << bad;
    EXPECT_NE(r.messages.find("error X50"), std::string::npos) << bad << r.messages;
  }
}

// def and defi take a sign standing apart from its number.
TEST(Definitions, SignsSeparatedFromTheirNumbers) {
  const d3dxasm::AssemblyResult r = Assemble(
      "vs_2_0\ndef c0, - 1, -  0.5, + 2, -0\ndefi i0, - 3, +  4, 0, -1\n",
      d3dxasm::kFlagSkipValidation);
  ASSERT_TRUE(r.succeeded) << r.messages;
  const std::vector<uint32_t> expected = {
      0xFFFE0200,
      0x05000051, 0xA00F0000, 0xBF800000, 0xBF000000, 0x40000000, 0x80000000,
      0x05000030, 0xF00F0000, 0xFFFFFFFD, 4, 0, 0xFFFFFFFF,
      0x0000FFFF};
  EXPECT_EQ(r.tokens, expected);
  for (const char* bad : {"vs_2_0\ndef c0, - - 1, 0, 0, 0\n", "vs_2_0\ndef c0, -, 0, 0, 0\n",
                          "vs_2_0\ndefi i0, - x, 0, 0, 0\n"})
    EXPECT_FALSE(Assemble(bad, d3dxasm::kFlagSkipValidation).succeeded) << bad;
}

}  // namespace
