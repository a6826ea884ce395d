// media_builder_test.cpp - the media builder writes the same files on every run, with or without
// the NASA image, and its files have the layout the demo's loaders expect.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "demo_run.h"

namespace {

using demo_test::ScratchDir;

int RunBuilder(const ScratchDir& dir, const std::string& earthImage) {
  std::string command = std::string("'") + TESSALOON_MEDIA_EXE + "' '" + dir.Path().string() + "'";
  if (!earthImage.empty()) command += " '" + earthImage + "'";
  int nStatus = std::system((command + " 2>/dev/null").c_str());
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

uint32_t U32(const std::string& s, size_t uOffset) {
  uint32_t n = 0;
  std::memcpy(&n, s.data() + uOffset, 4);
  return n;
}

constexpr const char* kFiles[] = {"earth.x", "earth.tga", "earth_normal.tga", "LobbyCube.dds"};

TEST(MediaBuilder, WritesTheSameBytesAsTheBuildDid) {
  ScratchDir dir(false);
  ASSERT_EQ(RunBuilder(dir, ""), 0);
  ScratchDir built;  // a copy of the Media/ the build wrote
  for (const char* pszFile : kFiles)
    EXPECT_TRUE(dir.ReadFile(pszFile) == built.ReadFile(std::string("Media/") + pszFile)) << pszFile;
}

TEST(MediaBuilder, ProceduralPlanetIsDeterministicAndSizedLikeTheEarth) {
  ScratchDir first(false), second(false);
  ASSERT_EQ(RunBuilder(first, "none"), 0);
  ASSERT_EQ(RunBuilder(second, "/nonexistent/earth.jpg"), 0) << "a missing image falls back to the procedural planet";
  for (const char* pszFile : kFiles) EXPECT_TRUE(first.ReadFile(pszFile) == second.ReadFile(pszFile)) << pszFile;
  std::string tga = first.ReadFile("earth.tga");
  ASSERT_GE(tga.size(), 18u);
  EXPECT_EQ(uint8_t(tga[2]), 2) << "uncompressed true-colour";
  EXPECT_EQ(uint8_t(tga[12]) | uint8_t(tga[13]) << 8, 1024);
  EXPECT_EQ(uint8_t(tga[14]) | uint8_t(tga[15]) << 8, 512);
  EXPECT_EQ(tga.size(), 18u + 1024u * 512u * 3u);
}

TEST(MediaBuilder, CubeMapIsACompleteDdsCube) {
  ScratchDir dir;
  std::string dds = dir.ReadFile("Media/LobbyCube.dds");
  ASSERT_GE(dds.size(), 128u);
  EXPECT_EQ(dds.substr(0, 4), "DDS ");
  EXPECT_EQ(U32(dds, 4), 124u);
  const uint32_t uSize = U32(dds, 16);
  EXPECT_EQ(U32(dds, 12), uSize) << "square faces";
  EXPECT_EQ(U32(dds, 112) & 0xFE00u, 0xFE00u) << "cube map with all six faces";
  EXPECT_EQ(dds.size(), 128u + 6u * uSize * uSize * 4u);
}

TEST(MediaBuilder, UnwritableFolderFails) {
  ScratchDir dir(false);
  std::filesystem::path file = dir.Path() / "not_a_folder";
  dir.WriteFile("not_a_folder", "x");
  std::string command = std::string("'") + TESSALOON_MEDIA_EXE + "' '" + file.string() + "' none 2>/dev/null";
  int nStatus = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 1);
}

}  // namespace
