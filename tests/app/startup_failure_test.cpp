// startup_failure_test.cpp - what start-up does when its media are missing or broken.
//
// A missing or corrupt mesh, cube map or shader file ends start-up with the box "Cannot
// initialize renderer" and exit code 0; a missing normal map or material texture does not stop
// the demo. Each case runs the executable in a scratch folder with an altered copy of Media/.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "demo_run.h"

namespace {

using demo_test::DemoResult;
using demo_test::RunDemo;
using demo_test::ScratchDir;

// The script handed to RunDemo in every case; each run is expected to end with exit code 0.
constexpr const char* kRunAndClose = "frames 2\nclose\n";
// Its presence in the captured stderr is what the tests take as the failure box having been shown.
constexpr const char* kFailureBox = "Cannot initialize renderer";

// Directory, Fifo and ZeroLink put something that is no regular file in the file's place: the
// program must neither abort, nor wait for a writer, nor read without end.
enum class EAlteration { Remove, Garble, Truncate, Directory, Fifo, ZeroLink };

// One start-up case; pszName becomes the test name suffix, so each must be unique and hold only
// letters, digits or underscores.
struct SMediaCase {
  const char* pszName;
  const char* pszFile;  // below Media/
  EAlteration alteration;
  // Whether kFailureBox is expected in stderr for this alteration.
  bool bStartupFails;
};

// Changes one file below Media/ in the scratch copy before the demo runs there.
void Alter(const ScratchDir& dir, const SMediaCase& c) {
  const std::string path = std::string("Media/") + c.pszFile;
  switch (c.alteration) {
    case EAlteration::Remove: std::filesystem::remove(dir.Path() / path); break;
    case EAlteration::Garble: dir.WriteFile(path, "this is not what the file should hold\n"); break;
    // Keeps the first third of the bytes, rounded down: a 10-byte file keeps 3, a 2-byte file
    // keeps none.
    case EAlteration::Truncate: {
      std::string content = dir.ReadFile(path);
      dir.WriteFile(path, content.substr(0, content.size() / 3));
      break;
    }
    // The file is removed first because create_directory, mkfifo and create_symlink do not replace
    // an existing file.
    case EAlteration::Directory:
      std::filesystem::remove(dir.Path() / path);
      std::filesystem::create_directory(dir.Path() / path);
      break;
    case EAlteration::Fifo:
      std::filesystem::remove(dir.Path() / path);
      // Owner read-write and read-only for the rest; a nonzero return ends only Alter, not the
      // test.
      ASSERT_EQ(mkfifo((dir.Path() / path).c_str(), 0644), 0);
      break;
    case EAlteration::ZeroLink:
      std::filesystem::remove(dir.Path() / path);
      // The link's target yields zero bytes endlessly, so a reader that reads to end of file never
      // stops.
      std::filesystem::create_symlink("/dev/zero", dir.Path() / path);
      break;
  }
}

class MediaCase : public ::testing::TestWithParam<SMediaCase> {};

// A fresh ScratchDir per case, so no alteration carries over into another case.
TEST_P(MediaCase, StartsOrReportsTheRenderer) {
  ScratchDir dir;
  Alter(dir, GetParam());
  DemoResult result = RunDemo(dir, kRunAndClose);
  // Start-up failure must still end with exit code 0, so this holds for failing and passing cases
  // alike.
  EXPECT_EQ(result.nExitCode, 0) << result.stderrText;
  bool bBoxShown = result.stderrText.find(kFailureBox) != std::string::npos;
  EXPECT_EQ(bBoxShown, GetParam().bStartupFails) << result.stderrText;
}

// The lambda names each instance after its pszName, e.g.
// Media/MediaCase.StartsOrReportsTheRenderer/MeshIsAFifo.
INSTANTIATE_TEST_SUITE_P(
    Media, MediaCase,
    ::testing::Values(SMediaCase{"MeshMissing", "earth.x", EAlteration::Remove, true},
                      SMediaCase{"MeshGarbled", "earth.x", EAlteration::Garble, true},
                      SMediaCase{"MeshTruncated", "earth.x", EAlteration::Truncate, true},
                      SMediaCase{"CubeMapMissing", "LobbyCube.dds", EAlteration::Remove, true},
                      SMediaCase{"CubeMapGarbled", "LobbyCube.dds", EAlteration::Garble, true},
                      SMediaCase{"CubeMapTruncated", "LobbyCube.dds", EAlteration::Truncate, true},
                      SMediaCase{"VertexShaderMissing", "tessaloon_shader.vsh", EAlteration::Remove, true},
                      SMediaCase{"VertexShaderGarbled", "tessaloon_shader.vsh", EAlteration::Garble, true},
                      SMediaCase{"PixelShaderMissing", "tessaloon_shader.psh", EAlteration::Remove, true},
                      SMediaCase{"PixelShaderGarbled", "tessaloon_shader.psh", EAlteration::Garble, true},
                      SMediaCase{"MeshIsADirectory", "earth.x", EAlteration::Directory, true},
                      SMediaCase{"MeshIsAFifo", "earth.x", EAlteration::Fifo, true},
                      SMediaCase{"MeshIsDevZero", "earth.x", EAlteration::ZeroLink, true},
                      SMediaCase{"VertexShaderIsADirectory", "tessaloon_shader.vsh", EAlteration::Directory, true},
                      SMediaCase{"VertexShaderIsAFifo", "tessaloon_shader.vsh", EAlteration::Fifo, true},
                      SMediaCase{"VertexShaderIsDevZero", "tessaloon_shader.vsh", EAlteration::ZeroLink, true},
                      SMediaCase{"PixelShaderIsADirectory", "tessaloon_shader.psh", EAlteration::Directory, true},
                      SMediaCase{"PixelShaderIsAFifo", "tessaloon_shader.psh", EAlteration::Fifo, true},
                      SMediaCase{"PixelShaderIsDevZero", "tessaloon_shader.psh", EAlteration::ZeroLink, true},
                      SMediaCase{"NormalMapMissing", "earth_normal.tga", EAlteration::Remove, false},
                      SMediaCase{"NormalMapGarbled", "earth_normal.tga", EAlteration::Garble, false},
                      SMediaCase{"MaterialTextureMissing", "earth.tga", EAlteration::Remove, false},
                      SMediaCase{"MaterialTextureTruncated", "earth.tga", EAlteration::Truncate, false}),
    [](const ::testing::TestParamInfo<SMediaCase>& info) { return std::string(info.param.pszName); });

// Breaks both the mesh and the vertex shader to show that start-up stops at the first failure.
TEST(StartupFailure, ShowsTheBoxOnceWithItsCaptionAndDoesNotReadTheShadersAfterAMeshFailure) {
  ScratchDir dir;
  std::filesystem::remove(dir.Media() / "earth.x");
  // An assembly failure with messages writes error.txt, so this file's absence afterwards shows
  // the vertex shader was never assembled.
  dir.WriteFile("Media/tessaloon_shader.vsh", "vs_1_1\nnot an instruction\n");
  DemoResult result = RunDemo(dir, kRunAndClose);
  EXPECT_EQ(result.nExitCode, 0);
  size_t uFirst = result.stderrText.find(kFailureBox);
  ASSERT_NE(uFirst, std::string::npos) << result.stderrText;
  // Searching again from one past the first match finds any second box.
  EXPECT_EQ(result.stderrText.find(kFailureBox, uFirst + 1), std::string::npos);
  // Looks for the caption anywhere in stderr, not only next to the box text.
  EXPECT_NE(result.stderrText.find("Error"), std::string::npos) << "the box's caption";
  EXPECT_FALSE(dir.Exists("error.txt")) << "the vertex shader must not be assembled after LoadScene failed";
}

}  // namespace
