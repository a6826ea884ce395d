// What the assembler writes, the device's shader validator must accept: the seed shaders of the
// fuzz target (every version, flow control, predicates, relative addressing, co-issue, phase)
// and the demo's own two shaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assembler.h"
#include "shader_program.h"

namespace {

TEST(DeviceAcceptance, AssembledShadersDecode) {
  std::vector<std::filesystem::path> files;
  // The hand-written seeds; the fuzzer's grown corpus beside them holds anything at all.
  for (const auto& entry : std::filesystem::directory_iterator(TESSALOON_ASM_SEEDS_DIR))
    if (entry.path().extension() == ".vsh" || entry.path().extension() == ".psh") files.push_back(entry.path());
  files.push_back(std::filesystem::path(TESSALOON_MEDIA_DIR) / "tessaloon_shader.vsh");
  files.push_back(std::filesystem::path(TESSALOON_MEDIA_DIR) / "tessaloon_shader.psh");
  ASSERT_GE(files.size(), 8u);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    d3dxasm::AssemblyResult r = D3DXAssembleShaderText(text.data(), text.size(), nullptr);
    ASSERT_TRUE(r.succeeded) << file << "\n" << r.messages;
    const bool pixel = (r.tokens[0] >> 16) == 0xFFFF;
    std::string error;
    auto program = d3d9sw::DecodeShader(pixel ? d3d9sw::ShaderKind::Pixel
                                              : d3d9sw::ShaderKind::Vertex,
                                        r.tokens.data(), r.tokens.size(), &error);
    EXPECT_NE(program, nullptr) << file << ": " << error;
  }
}

// A ps_1_1 of 23 arithmetic instructions (its budget is 8) is refused by the assembler's
// validation; assembled without it, the device's validation refuses the tokens.
TEST(DeviceAcceptance, SlotBudgetsHoldInTheAssemblerAndTheDevice) {
  std::string source = "ps_1_1\n";
  for (int i = 0; i < 23; ++i) source += "add r0, r0, v0\n";
  d3dxasm::AssemblyResult checked = d3dxasm::AssembleSource(source, "memory", {}, nullptr, 0);
  EXPECT_FALSE(checked.succeeded);
  EXPECT_NE(checked.messages.find("memory(10): error X5023: shader fails validation: more than 8 "
                                  "arithmetic instruction slots for ps_1_1"),
            std::string::npos)
      << checked.messages;
  constexpr uint32_t kSkipValidation = 1u << 1;
  d3dxasm::AssemblyResult unchecked = d3dxasm::AssembleSource(source, "memory", {}, nullptr, kSkipValidation);
  ASSERT_TRUE(unchecked.succeeded) << unchecked.messages;
  std::string error;
  EXPECT_EQ(d3d9sw::DecodeShader(d3d9sw::ShaderKind::Pixel, unchecked.tokens.data(), unchecked.tokens.size(), &error),
            nullptr);
  EXPECT_NE(error.find("slots"), std::string::npos) << error;
}

}  // namespace
