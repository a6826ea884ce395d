// shader_loader_test.cpp - the shader loaders and "error.txt".
//
// A failed assembly writes the assembler's message buffer to "error.txt", all of its bytes with
// every line feed as CR LF, replacing what the file held; a load that succeeds or fails without
// messages leaves the file alone; a failure leaves the shader variable untouched. The failure
// paths need no device, so these run in the test process in a scratch working folder.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_run.h"
#include "scene/scene.h"

namespace {

using demo_test::ScratchDir;

class ShaderLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousDir = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(m_previousDir); }

  // The bytes the loader should write for pszFile: the assembler's messages, LF as CR LF.
  static std::string ExpectedErrorText(const char* pszFile) {
    ID3DXBuffer* lpCode = NULL;
    ID3DXBuffer* lpMessages = NULL;
    EXPECT_NE(D3DXAssembleShaderFromFileA(pszFile, NULL, NULL, 0, &lpCode, &lpMessages), S_OK);
    if (lpCode != NULL) lpCode->Release();
    if (lpMessages == NULL) return std::string();
    std::string text;
    const char* p = static_cast<const char*>(lpMessages->GetBufferPointer());
    for (DWORD i = 0; i < lpMessages->GetBufferSize(); ++i) {
      if (p[i] == '\n') text += '\r';
      text += p[i];
    }
    lpMessages->Release();
    return text;
  }

  ScratchDir m_dir;
  std::filesystem::path m_previousDir;
};

TEST_F(ShaderLoader, VertexShaderErrorReplacesErrorTxtWithTheMessagesInCrLf) {
  m_dir.WriteFile("error.txt", "an older failure\n");
  m_dir.WriteFile("Media/tessaloon_shader.vsh", "vs_1_1\nmov oPos, v0\nfrobnicate r0, r1\nmov oD0, q7\n");
  IDirect3DVertexShader9* const lpBefore = g_lpVertexShader;
  EXPECT_FALSE(LoadVertexShader());
  EXPECT_EQ(g_lpVertexShader, lpBefore);

  std::string written = m_dir.ReadFile("error.txt");
  std::string expected = ExpectedErrorText("Media/tessaloon_shader.vsh");
  ASSERT_FALSE(expected.empty()) << "the assembler gives messages for a bad instruction";
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.find("an older failure"), std::string::npos);
  EXPECT_NE(written.find("tessaloon_shader.vsh(3)"), std::string::npos) << written;
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i] == '\n') {
      EXPECT_TRUE(i > 0 && written[i - 1] == '\r') << "bare line feed at " << i;
    }
}

TEST_F(ShaderLoader, PixelShaderErrorWritesItsOwnMessages) {
  m_dir.WriteFile("error.txt", "vertex shader messages of an earlier run\n");
  m_dir.WriteFile("Media/tessaloon_shader.psh", "ps_1_1\ntex t0\nmul r0, t0, t9\n");
  EXPECT_FALSE(LoadPixelShader());
  std::string written = m_dir.ReadFile("error.txt");
  EXPECT_EQ(written, ExpectedErrorText("Media/tessaloon_shader.psh"));
  EXPECT_NE(written.find("tessaloon_shader.psh"), std::string::npos) << written;
}

TEST_F(ShaderLoader, MissingSourceLeavesErrorTxtAloneUnlessTheAssemblerGivesMessages) {
  m_dir.WriteFile("error.txt", "kept\n");
  std::filesystem::remove(m_dir.Media() / "tessaloon_shader.vsh");
  EXPECT_FALSE(LoadVertexShader());
  std::string expected = ExpectedErrorText("Media/tessaloon_shader.vsh");
  EXPECT_EQ(m_dir.ReadFile("error.txt"), expected.empty() ? std::string("kept\n") : expected);
}

TEST_F(ShaderLoader, UnwritableErrorTxtStillFailsCleanly) {
  std::filesystem::create_directory(m_dir.Path() / "error.txt");  // a folder cannot be opened as a file
  m_dir.WriteFile("Media/tessaloon_shader.vsh", "vs_1_1\nbogus\n");
  EXPECT_FALSE(LoadVertexShader());
  EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path() / "error.txt"));
}

}  // namespace
