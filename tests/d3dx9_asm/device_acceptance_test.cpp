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
  for (const auto& entry : std::filesystem::directory_iterator(TESSALOON_ASM_SEEDS_DIR))
    files.push_back(entry.path());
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

}  // namespace
