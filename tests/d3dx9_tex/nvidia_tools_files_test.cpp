// Cube maps written by another tool: NVIDIA Texture Tools (Debian's libnvtt-bin) assembles six
// face images into a cube DDS with `nvassemble`, and `nvcompress` turns that into a DXT1 cube
// with a full mip chain. D3DXCreateCubeTextureFromFile(Ex) must put every face in its place the
// right way round: each face is its own colour with a white mark in the top-left two texels, so
// a swapped, flipped or turned face shows. Skipped where the tools are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "texture_file_builders.h"

using namespace texture_files;

namespace {

bool HaveNvidiaTools() {
  static const bool bHave = std::system("command -v nvassemble > /dev/null 2>&1 && "
                                        "command -v nvcompress > /dev/null 2>&1") == 0;
  return bHave;
}

constexpr uint32_t kWhite = 0xFFFFFFFF;
// +X, -X, +Y, -Y, +Z, -Z: pure colours that DXT1 stores exactly as block end points.
constexpr uint32_t kFaceColours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                      0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
constexpr uint32_t kEdge = 4;

std::vector<uint32_t> Face(uint32_t nFace) {
  std::vector<uint32_t> texels(kEdge * kEdge, kFaceColours[nFace]);
  texels[0] = texels[1] = kWhite;  // top row, left: shows flips and turns
  return texels;
}

class NvidiaToolsCubes : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveNvidiaTools()) GTEST_SKIP() << "nvassemble / nvcompress are not installed";
    m_sDir = testing::TempDir() + "d3dx9_nvtt_" + std::to_string(::getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + m_sDir + "'").c_str()), 0);
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_pD3D, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    static int window;
    ASSERT_EQ(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(&window),
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_pDevice),
              D3D_OK);
  }
  void TearDown() override {
    if (m_pDevice) {
      EXPECT_EQ(m_pDevice->Release(), 0u) << "a texture was leaked";
    }
    if (m_pD3D) m_pD3D->Release();
    if (!m_sDir.empty()) std::system(("rm -rf '" + m_sDir + "'").c_str());
  }

  // Writes the six faces as TGA files and assembles them; returns the cube file's path.
  std::string AssembleCube() {
    std::string command = "nvassemble -cube";
    for (uint32_t nFace = 0; nFace < 6; ++nFace) {
      const std::string face = m_sDir + "face" + std::to_string(nFace) + ".tga";
      EXPECT_TRUE(WriteFile(face, MakeTga(kEdge, kEdge, Face(nFace),
                                          {.imageType = 2, .pixelBits = 24, .alphaBits = 0})));
      command += " '" + face + "'";
    }
    const std::string cube = m_sDir + "cube.dds";
    command += " -o '" + cube + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return cube;
  }

  // Level nLevel of face nFace as ARGB, read back through a copy in A8R8G8B8.
  static std::vector<uint32_t> FaceTexels(IDirect3DCubeTexture9* pCube, UINT nFace, UINT nLevel) {
    D3DSURFACE_DESC desc{};
    pCube->GetLevelDesc(nLevel, &desc);
    std::vector<uint32_t> texels;
    D3DLOCKED_RECT locked{};
    if (FAILED(pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(nFace), nLevel, &locked, nullptr,
                               D3DLOCK_READONLY)))
      return texels;
    for (UINT y = 0; y < desc.Height; ++y) {
      const auto* pRow = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                           y * locked.Pitch);
      for (UINT x = 0; x < desc.Width; ++x) texels.push_back(pRow[x] | 0xFF000000);
    }
    pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(nFace), nLevel);
    return texels;
  }

  std::string m_sDir;
  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
};

TEST_F(NvidiaToolsCubes, AssembledCubeHasEveryFaceInPlaceAndTheRightWayRound) {
  const std::string cube = AssembleCube();
  IDirect3DCubeTexture9* pCube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileA(m_pDevice, cube.c_str(), &pCube), D3D_OK);
  D3DSURFACE_DESC desc{};
  pCube->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, kEdge);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  for (UINT nFace = 0; nFace < 6; ++nFace) EXPECT_EQ(FaceTexels(pCube, nFace, 0), Face(nFace)) << nFace;
  pCube->Release();
}

TEST_F(NvidiaToolsCubes, CompressedCubeWithMipsLoadsThroughTheExForm) {
  const std::string cube = AssembleCube();
  const std::string compressed = m_sDir + "cube_dxt1.dds";
  const std::string command =
      "nvcompress -bc1 '" + cube + "' '" + compressed + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  D3DXIMAGE_INFO info{};
  IDirect3DCubeTexture9* pCube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileExA(m_pDevice, compressed.c_str(), D3DX_DEFAULT,
                                             D3DX_FROM_FILE, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &pCube),
            D3D_OK);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  EXPECT_EQ(info.Format, D3DFMT_DXT1);
  EXPECT_EQ(info.Width, kEdge);
  EXPECT_EQ(pCube->GetLevelCount(), info.MipLevels);
  ASSERT_EQ(info.MipLevels, 3u);
  for (UINT nFace = 0; nFace < 6; ++nFace) {
    EXPECT_EQ(FaceTexels(pCube, nFace, 0), Face(nFace)) << nFace;
    // The smallest level is the tool's own, made from this face: one texel of the face's
    // colour lightened by the white mark (the tool averages in gamma space, so by up to ~100).
    const std::vector<uint32_t> last = FaceTexels(pCube, nFace, 2);
    ASSERT_EQ(last.size(), 1u);
    for (int nShift = 0; nShift < 24; nShift += 8) {
      const uint32_t nGot = (last[0] >> nShift) & 0xFF;
      if ((kFaceColours[nFace] >> nShift) & 0xFF) {
        EXPECT_GE(nGot, 0xE0u) << nFace;
      } else {
        EXPECT_LE(nGot, 0x70u) << nFace;
      }
    }
  }
  pCube->Release();
}

}  // namespace
