// media_builder_test.cpp - the media builder writes the same files on every run, with or without
// the NASA image, its files have the layout the demo's loaders expect, and their contents give
// the look the shaders rely on: a water mask that matches the Earth's colours, gentle relief with
// a flat sea, and a calm lobby.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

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

// An uncompressed true-colour TGA as the builder writes it, rows turned top-down, each texel as
// stored: B, G, R (and A).
struct STga {
  int nWidth = 0, nHeight = 0, nBytesPerTexel = 0, nAlphaBits = 0;
  std::vector<uint8_t> vTexels;
  const uint8_t* At(int x, int y) const { return &vTexels[(size_t(y) * nWidth + x) * nBytesPerTexel]; }
};

STga ReadTga(const std::string& file) {
  STga tga;
  if (file.size() < 18 || file[0] != 0 || file[2] != 2) return tga;
  tga.nWidth = uint8_t(file[12]) | uint8_t(file[13]) << 8;
  tga.nHeight = uint8_t(file[14]) | uint8_t(file[15]) << 8;
  tga.nBytesPerTexel = uint8_t(file[16]) / 8;
  tga.nAlphaBits = uint8_t(file[17]) & 0x0F;
  const bool bTopDown = (uint8_t(file[17]) & 0x20) != 0;
  const size_t uRow = size_t(tga.nWidth) * tga.nBytesPerTexel;
  if (tga.nBytesPerTexel == 0 || file.size() != 18 + uRow * tga.nHeight) return STga{};
  tga.vTexels.resize(uRow * tga.nHeight);
  for (int y = 0; y < tga.nHeight; ++y)
    std::memcpy(&tga.vTexels[uRow * y], file.data() + 18 + uRow * (bTopDown ? y : tga.nHeight - 1 - y), uRow);
  return tga;
}

// The Earth texture and the normal map of one run of the builder: from the NASA image as the
// build wrote them, and the procedural planet.
struct SEarthMaps {
  std::string name;
  STga earth, normals;
};

std::vector<SEarthMaps> BuiltEarthMaps() {
  std::vector<SEarthMaps> vMaps;
  ScratchDir built;
  vMaps.push_back({"as built", ReadTga(built.ReadFile("Media/earth.tga")), ReadTga(built.ReadFile("Media/earth_normal.tga"))});
  ScratchDir procedural(false);
  if (RunBuilder(procedural, "none") == 0)
    vMaps.push_back({"procedural", ReadTga(procedural.ReadFile("earth.tga")), ReadTga(procedural.ReadFile("earth_normal.tga"))});
  return vMaps;
}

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

// The pixel shader weights the reflection by the normal map's alpha: it must be 1 on the water
// and 0 on the land of the very texture the second pass shows, texel for texel (a flipped or
// shifted mask would put the shine on the continents).
TEST(MediaBuilder, NormalMapAlphaIsTheWaterOfTheEarthTexture) {
  const std::vector<SEarthMaps> vMaps = BuiltEarthMaps();
  ASSERT_EQ(vMaps.size(), 2u);
  for (const SEarthMaps& maps : vMaps) {
    SCOPED_TRACE(maps.name);
    const STga& normals = maps.normals;
    ASSERT_EQ(normals.nBytesPerTexel, 4) << "32-bit TGA";
    EXPECT_EQ(normals.nAlphaBits, 8) << "read as A8R8G8B8";
    ASSERT_EQ(normals.nWidth, maps.earth.nWidth);
    ASSERT_EQ(normals.nHeight, maps.earth.nHeight);
    // Plainly water (dark, much bluer than red) and plainly land (at least as red as blue); the
    // texels in between (shallows, ice) may go either way.
    size_t uWater = 0, uWaterMasked = 0, uLand = 0, uLandMasked = 0;
    for (int y = 0; y < normals.nHeight; ++y)
      for (int x = 0; x < normals.nWidth; ++x) {
        const uint8_t* e = maps.earth.At(x, y);  // B, G, R
        const bool bWaterMask = normals.At(x, y)[3] >= 128;
        if (e[0] > e[2] + 30 && e[0] >= e[1] && e[0] < 200) ++uWater, uWaterMasked += bWaterMask;
        if (e[0] <= e[2]) ++uLand, uLandMasked += !bWaterMask;
      }
    const size_t uTexels = size_t(normals.nWidth) * normals.nHeight;
    ASSERT_GT(uWater, uTexels / 10);
    ASSERT_GT(uLand, uTexels / 10);
    EXPECT_GE(double(uWaterMasked) / double(uWater), 0.99);
    EXPECT_GE(double(uLandMasked) / double(uLand), 0.99);
  }
}

// The relief reads as terrain: no texel's normal leans more than 25 degrees (a coast drawn as a
// wall leans 40 or more), and the open sea, where the mask is full, is flat, so that it mirrors
// the lobby undistorted right up to the shore.
TEST(MediaBuilder, ReliefIsGentleAndTheOpenSeaIsFlat) {
  const float fSteepestZ = std::cos(25.0f * 3.14159265f / 180.0f);
  for (const SEarthMaps& maps : BuiltEarthMaps()) {
    SCOPED_TRACE(maps.name);
    const STga& normals = maps.normals;
    ASSERT_EQ(normals.nBytesPerTexel, 4);
    size_t uSteep = 0, uOpenSea = 0, uFlatSea = 0;
    for (int y = 0; y < normals.nHeight; ++y)
      for (int x = 0; x < normals.nWidth; ++x) {
        const uint8_t* n = normals.At(x, y);  // B, G, R, A
        if (n[0] / 255.0f * 2.0f - 1.0f < fSteepestZ) ++uSteep;
        if (n[3] == 255) ++uOpenSea, uFlatSea += n[0] == 255 && n[1] == 128 && n[2] == 128;
      }
    EXPECT_EQ(uSteep, 0u);
    ASSERT_GT(uOpenSea, 0u);
    EXPECT_GE(double(uFlatSea) / double(uOpenSea), 0.97);
  }
}

// The lobby is what the oceans mirror, and it has to read as sheen: every texel light, and no
// edge sharper than a tenth of the range between neighbouring texels (a checkerboard floor, dark
// panelling or lamp discs would break both).
TEST(MediaBuilder, LobbyIsLightAndSoft) {
  ScratchDir dir;
  const std::string dds = dir.ReadFile("Media/LobbyCube.dds");
  ASSERT_GE(dds.size(), 128u);
  const uint32_t uSize = U32(dds, 16);
  ASSERT_EQ(dds.size(), 128u + 6u * uSize * uSize * 4u);
  float fDarkest = 1.0f, fSharpest = 0.0f;
  for (uint32_t f = 0; f < 6; ++f) {
    std::vector<float> vLuma(size_t(uSize) * uSize);
    for (size_t i = 0; i < vLuma.size(); ++i) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(dds.data()) + 128 + (f * vLuma.size() + i) * 4;  // B G R X
      vLuma[i] = (0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0]) / 255.0f;
      fDarkest = std::min(fDarkest, vLuma[i]);
    }
    for (uint32_t y = 0; y < uSize; ++y)
      for (uint32_t x = 0; x < uSize; ++x) {
        const float fHere = vLuma[size_t(y) * uSize + x];
        if (x + 1 < uSize) fSharpest = std::max(fSharpest, std::fabs(fHere - vLuma[size_t(y) * uSize + x + 1]));
        if (y + 1 < uSize) fSharpest = std::max(fSharpest, std::fabs(fHere - vLuma[size_t(y + 1) * uSize + x]));
      }
  }
  EXPECT_GE(fDarkest, 0.5f);
  EXPECT_LE(fSharpest, 0.1f);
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
