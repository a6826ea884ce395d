// Error and warning messages: "file(line): error Xnnnn: text", every error in one run, failure
// with no tokens; warnings alone leave the result a success.
#include <gtest/gtest.h>

#include <string>

#include "assembler.h"

namespace {

// Passing a null name makes messages start with "memory", as every expected prefix below shows.
d3dxasm::AssemblyResult Assemble(const std::string& source, const char* name = nullptr) {
  return D3DXAssembleShaderText(source.data(), source.size(), name);
}

struct ErrorCase {
  const char* name;
  const char* source;
  const char* expected;  // the start of the one message expected, up to and including the code
};

const ErrorCase kErrors[] = {
    {"empty", "", "memory(1): error X5020:"},
    {"no_version", "mov r0, v0\n", "memory(1): error X5001:"},
    {"version_missing_minor", "vs_1\n", "memory(1): error X5001:"},
    {"version_that_does_not_exist", "ps_1_5\n", "memory(1): error X5001:"},
    {"second_version", "vs_1_1\nvs_2_0\n", "memory(2): error X5002:"},
    {"unknown_instruction", "vs_1_1\nfoo r0, v0\n", "memory(2): error X5003:"},
    {"instruction_not_in_version", "ps_1_1\nrcp r0, c0\n", "memory(2): error X5004:"},
    {"texld_form_of_1_4_in_2_0", "ps_2_0\ntexld r0, t0\n", "memory(2): error X5005:"},
    {"too_few_operands", "vs_1_1\nadd r0, v0\n", "memory(2): error X5005:"},
    {"unknown_register", "vs_1_1\nmov q0, v0\n", "memory(2): error X5006:"},
    {"register_of_other_kind", "vs_1_1\nmov oC0, v0\n", "memory(2): error X5007:"},
    {"register_out_of_range", "ps_1_1\nmov r2, v0\n", "memory(2): error X5008:"},
    {"label_past_the_number_field", "vs_2_0\ncall l2048\nret\n", "memory(2): error X5008:"},
    {"relative_register_past_the_number_field", "vs_3_0\nadd r0, v2048[aL], r2\n",
     "memory(2): error X5008:"},
    {"write_mask_out_of_order", "vs_1_1\nmov r0.yx, v0\n", "memory(2): error X5009:"},
    {"swizzle_too_long", "vs_1_1\nmov r0, v0.xyzwx\n", "memory(2): error X5010:"},
    {"swizzle_bad_letter", "vs_1_1\nmov r0, v0.xq\n", "memory(2): error X5010:"},
    {"ps1_modifier_in_vs", "vs_2_0\nmov r0, v0_bx2\n", "memory(2): error X5011:"},
    {"shift_outside_ps1", "ps_2_0\nmul_x2 r0, c0, c1\n", "memory(2): error X5011:"},
    {"missing_comparison", "ps_2_x\nsetp p0, c0, c1\n", "memory(2): error X5011:"},
    {"relative_a0_y_in_1_1", "vs_1_1\nmov r0, c[a0.y]\n", "memory(2): error X5012:"},
    {"relative_in_ps_2_0", "ps_2_0\nmov r0, c[a0.x]\n", "memory(2): error X5012:"},
    {"def_bad_number", "ps_1_1\ndef c0, 1, x, 0, 0\n", "memory(2): error X5013:"},
    {"def_on_temp", "ps_1_1\ndef r0, 1, 0, 0, 0\n", "memory(2): error X5013:"},
    {"defb_not_bool", "vs_2_0\ndefb b0, 2\n", "memory(2): error X5013:"},
    {"dcl_without_usage_in_vs", "vs_1_1\ndcl v0\n", "memory(2): error X5014:"},
    {"sampler_without_type", "ps_2_0\ndcl s0\n", "memory(2): error X5014:"},
    {"coissue_in_vs", "vs_1_1\nmov r0, v0\n+mov r1, v0\n", "memory(3): error X5015:"},
    {"coissue_first", "ps_1_1\n+mov r0, v0\n", "memory(2): error X5015:"},
    {"predicate_in_2_0", "vs_2_0\n(p0) mov r0, v0\n", "memory(2): error X5016:"},
    {"predicate_not_p0", "vs_2_x\n(b0) mov r0, v0\n", "memory(2): error X5016:"},
    {"missing_bracket", "vs_1_1\nmov r0, c[a0.x\n", "memory(2): error X5017:"},
    {"reading_an_output", "vs_1_1\nmov r0, oPos\n", "memory(2): error X5019:"},
    {"writing_a_constant", "vs_1_1\nmov c0, v0\n", "memory(2): error X5019:"},
    {"else_without_if", "vs_2_0\nelse\n", "memory(2): error X5021:"},
    {"break_outside_loop", "vs_2_x\nbreak\n", "memory(2): error X5021:"},
    {"loop_left_open", "vs_2_0\nloop aL, i0\nmov r0, v0\n", "memory(2): error X5021:"},
    {"dcl_after_instruction", "vs_2_0\nmov r0, v0\ndcl_position v0\n", "memory(3): error X5022:"},
    {"texture_after_arithmetic", "ps_1_1\nmov r0, v0\ntex t0\n", "memory(3): error X5022:"},
    {"texld_after_arithmetic_in_phase", "ps_1_4\ntexld r0, t0\nmov r1, r0\ntexld r2, t1\n",
     "memory(4): error X5022:"},
    {"crossed_blocks", "vs_2_0\nrep i0\nif b0\nendrep\nendif\n", "memory(4): error X5021:"},
};

// The case name becomes the test's name, so each must be unique and usable as an identifier.
class ErrorMessage : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorMessage, FailsWithTheMessageAndNoTokens) {
  const ErrorCase& c = GetParam();
  d3dxasm::AssemblyResult r = Assemble(c.source);
  EXPECT_FALSE(r.succeeded);
  EXPECT_TRUE(r.tokens.empty());
  // Only the start of the text is checked, so further messages after the expected one would not
  // fail the test.
  EXPECT_EQ(r.messages.rfind(c.expected, 0), 0u) << r.messages;
  // Each message, including the last, ends in a newline.
  EXPECT_EQ(r.messages.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorMessage, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, EveryErrorIsReportedWithItsOwnLine) {
  d3dxasm::AssemblyResult r = Assemble(
      "vs_1_1\n"
      "mov r0, v0\n"
      "foo r0, r1\n"
      "mov r0, v0\n"
      "mov r99, v0\n"
      "add r0, v0\n",
      "shader.vsh");
  EXPECT_FALSE(r.succeeded);
  EXPECT_EQ(r.messages,
            "shader.vsh(3): error X5003: unknown instruction 'foo'\n"
            "shader.vsh(5): error X5008: register 'r99' out of range for vs_1_1 (12 available)\n"
            "shader.vsh(6): error X5005: 'add' takes 3 operands, not 2\n");
}

// A runaway source cannot grow the message text without bound.
TEST(Messages, ManyErrorsAreCappedButStillFail) {
  std::string src = "vs_1_1\n";
  // Each message is about 55 bytes, so 5000 uncapped errors would be about 275000 bytes. The
  // 200000 limit therefore needs the cap.
  for (int i = 0; i < 5000; ++i) src += "bogus\n";
  d3dxasm::AssemblyResult r = Assemble(src);
  EXPECT_FALSE(r.succeeded);
  EXPECT_LT(r.messages.size(), 200000u);
  EXPECT_NE(r.messages.find("memory(1001): error X5003"), std::string::npos);
}

}  // namespace
