// Tests of the D3DX texture-file functions on the software Direct3D 9 device: D3DX's default
// choices (size, mip levels, format, pool), the file's own mip chain and cube faces reaching the
// right levels, the Ex forms' choices, and failures that write nothing and leak nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <d3d9.h>
#include <d3dx9tex.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "image_file.h"
#include "texture_file_builders.h"

using namespace texture_files;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;

// Fixture giving each test its own IDirect3D9 and device; TearDown deletes every file made through
// File, then requires the device's final Release to return 0.
class TextureFiles : public testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp stops the test before its body runs, so no test body ever sees a null m_pD3D
    // or m_pDevice.
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_pD3D, nullptr);
    // A small windowed back buffer whose format D3DFMT_UNKNOWN takes the current display format;
    // the tests never draw into it.
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    ASSERT_EQ(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, FakeWindow(),
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_pDevice),
              D3D_OK);
  }
  void TearDown() override {
    // Files go first, then the device check, so a failing count still leaves no temporary files
    // behind.
    for (const std::string& path : m_vFiles) std::remove(path.c_str());
    if (m_pDevice) {
      // A texture that was not released keeps a reference on its device, so a count above zero
      // here points to an object still alive.
      EXPECT_EQ(m_pDevice->Release(), 0u) << "a texture was leaked";
    }
    if (m_pD3D) m_pD3D->Release();
  }

  // The address of a function-local static, cast to HWND, is non-null and stable for the run, but
  // it is never a real window.
  static HWND FakeWindow() {
    static int window;
    return reinterpret_cast<HWND>(&window);
  }

  // Writes the bytes to a file of its own and returns its name.
  std::string File(const Bytes& bytes, const std::string& name) {
    // The process id keeps concurrent runs of the test binary apart; names must still differ
    // within a test, since a repeated name overwrites the file.
    const std::string path =
        testing::TempDir() + "d3dx9_tex_" + std::to_string(::getpid()) + "_" + name;
    // EXPECT rather than ASSERT: a failed write lets the test go on, and the load that follows
    // then fails with its own message.
    EXPECT_TRUE(WriteFile(path, bytes));
    // Recorded even when the write failed, so TearDown removes any partial file too.
    m_vFiles.push_back(path);
    return path;
  }

  // Reads the count without changing it: AddRef raises it by one and Release returns the count
  // after dropping it again, e.g. 3 becomes 4 and Release returns 3.
  ULONG DeviceReferences() {
    m_pDevice->AddRef();
    return m_pDevice->Release();
  }

  // The texels of one level of a 32-bit texture, top-down.
  template <typename Lock, typename Unlock>
  static std::vector<uint32_t> Read32(UINT width, UINT height, Lock lock, Unlock unlock) {
    std::vector<uint32_t> texels;
    D3DLOCKED_RECT locked{};
    // A failed lock yields an empty vector, which makes the caller's comparison fail instead of
    // reading through an unset pointer.
    if (FAILED(lock(&locked))) return texels;
    for (UINT y = 0; y < height; ++y) {
      // Rows are stepped by Pitch, which may be wider than width times 4 bytes; only the first
      // width texels of each row are copied.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                          y * locked.Pitch);
      texels.insert(texels.end(), row, row + width);
    }
    // Called only after a successful lock, so every lock is paired with exactly one unlock.
    unlock();
    return texels;
  }
  static std::vector<uint32_t> Level32(IDirect3DTexture9* pTexture, UINT level) {
    D3DSURFACE_DESC desc{};
    // The level's own size comes from GetLevelDesc, so a mip level such as 2 x 1 is read at that
    // size, not at the top level's.
    pTexture->GetLevelDesc(level, &desc);
    return Read32(desc.Width, desc.Height,
                  [&](D3DLOCKED_RECT* p) { return pTexture->LockRect(level, p, nullptr, D3DLOCK_READONLY); },
                  [&] { pTexture->UnlockRect(level); });
  }
  static std::vector<uint32_t> Face32(IDirect3DCubeTexture9* pTexture, UINT face, UINT level) {
    D3DSURFACE_DESC desc{};
    pTexture->GetLevelDesc(level, &desc);
    // Faces 0 to 5 follow the D3DCUBEMAP_FACES order, from positive X through negative Z.
    const auto f = static_cast<D3DCUBEMAP_FACES>(face);
    return Read32(desc.Width, desc.Height,
                  [&](D3DLOCKED_RECT* p) { return pTexture->LockRect(f, level, p, nullptr, D3DLOCK_READONLY); },
                  [&] { pTexture->UnlockRect(f, level); });
  }

  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  // Every path File wrote, including failed writes, for TearDown to delete.
  std::vector<std::string> m_vFiles;
};

// 4 x 2 true-colour TGA: red green / blue white, as X8R8G8B8.
const std::vector<uint32_t> kPicture = {kRed, kRed, kGreen, kGreen, kBlue, kBlue, kWhite, kWhite};

TEST_F(TextureFiles, DefaultsKeepTheSizeAndFormatAndBuildAFullBoxFilteredChain) {
  const std::string path =
      File(MakeTga(4, 2, kPicture, {.imageType = 2, .pixelBits = 24, .alphaBits = 0}), "a.tga");
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), &pTexture), D3D_OK);
  ASSERT_NE(pTexture, nullptr);
  EXPECT_EQ(pTexture->GetLevelCount(), 3u);  // 4 x 2, 2 x 1, 1 x 1
  D3DSURFACE_DESC desc{};
  pTexture->GetLevelDesc(0, &desc);
  // A 24-bit TGA with no alpha bits becomes X8R8G8B8, and D3DX picks the managed pool by default.
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Usage, 0u);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(Level32(pTexture, 0), kPicture);
  // Each 2 x 2 block averages red or green with blue or white.
  EXPECT_EQ(Level32(pTexture, 1), (std::vector<uint32_t>{0xFF800080, 0xFF80FF80}));
  // The 1 x 1 level averages the two 2 x 1 texels: red and blue are 0x80, and green (0x00 + 0xFF)
  // / 2 comes out as 0x80.
  EXPECT_EQ(Level32(pTexture, 2), (std::vector<uint32_t>{0xFF808080}));
  EXPECT_EQ(pTexture->Release(), 0u);
}

TEST_F(TextureFiles, SizesThatAreNotPowersOfTwoAreKept) {
  const std::string path = File(MakeDds(5, 3, kDdsA8R8G8B8, {std::vector<uint32_t>(15, kBlue)}), "b.dds");
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), &pTexture), D3D_OK);
  D3DSURFACE_DESC desc{};
  pTexture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 5u);
  EXPECT_EQ(desc.Height, 3u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  // Each side halves, rounding down, until 1 x 1: 5 x 3, then 2 x 1, then 1 x 1.
  EXPECT_EQ(pTexture->GetLevelCount(), 3u);
  pTexture->Release();
}

TEST_F(TextureFiles, TheFilesOwnMipLevelsAreUsedAndTheRestGenerated) {
  // 8 x 8 with two stored levels coloured unlike a box filter would make them.
  const Bytes file = MakeDds(8, 8, kDdsA8R8G8B8,
                             {std::vector<uint32_t>(64, kRed), std::vector<uint32_t>(16, kGreen)}, 2);
  const std::string path = File(file, "c.dds");
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), &pTexture), D3D_OK);
  // An 8 x 8 full chain is 8, 4, 2 and 1; the file stores the first two levels, and levels 2 and 3
  // are generated.
  ASSERT_EQ(pTexture->GetLevelCount(), 4u);
  // Level 1 is the file's green rather than a downsampling of the red level 0, so the stored level
  // was used.
  EXPECT_EQ(Level32(pTexture, 1), std::vector<uint32_t>(16, kGreen));
  EXPECT_EQ(Level32(pTexture, 3), std::vector<uint32_t>{kGreen});  // made from the green level
  pTexture->Release();
}

TEST_F(TextureFiles, CompressedFilesStayCompressed) {
  const Bytes block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  // One 4 x 4 DXT1 block after the header; the expected three levels (4, 2, 1) stay in DXT1.
  Bytes file = DdsHeader(4, 4, 1, DdsFourCC(FourCC('D', 'X', 'T', '1')));
  file.insert(file.end(), block.begin(), block.end());
  IDirect3DTexture9* pTexture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, File(file, "d.dds").c_str(), &pTexture), D3D_OK);
  D3DSURFACE_DESC desc{};
  pTexture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  EXPECT_EQ(pTexture->GetLevelCount(), 3u);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The first 8 bytes of level 0 equal the file's block byte for byte, so the block is copied
  // rather than decoded and compressed again.
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + 8), block);
  pTexture->UnlockRect(0);
  pTexture->Release();
}

// A top-down bitmap and the same picture as a .dib (no file header) load with their texels in
// place, and the file is reported as BMP or DIB.
TEST_F(TextureFiles, TopDownBitmapsAndDibFilesLoad) {
  for (bool dib : {false, true}) {
    SCOPED_TRACE(dib ? "dib" : "bmp");
    // The BMP is written top-down and the DIB bottom-up, so both row orders are covered; 8 bits
    // makes both paletted.
    const Bytes file = MakeBmp(4, 2, kPicture, {.bits = 8, .topDown = !dib, .dib = dib});
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* pTexture = nullptr;
    // MipLevels 1 limits the texture to level 0, the only level compared below.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, File(file, dib ? "f.dib" : "f.bmp").c_str(),
                                           D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                           nullptr, &pTexture),
              D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, dib ? D3DXIFF_DIB : D3DXIFF_BMP);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(Level32(pTexture, 0), kPicture);
    pTexture->Release();
  }
}

// Each texel encodes its place: red holds the face and blue the level, e.g. face 3 level 1 is
// 0xFF030001 on 2 x 2 = 4 texels.
Bytes CubeFile(uint32_t mips) {
  std::vector<std::vector<uint32_t>> levels;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < mips; ++level)
      levels.push_back(std::vector<uint32_t>((4u >> level) * (4u >> level), 0xFF000000 | (face << 16) | level));
  // Levels are pushed face by face, matching MakeDds's levels[face * mipCount + level] order.
  return MakeDds(4, 4, kDdsX8R8G8B8, levels, mips, kDdsCaps2Cube);
}

TEST_F(TextureFiles, CubeMapsGetEveryFaceInItsPlace) {
  IDirect3DCubeTexture9* pCube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileA(m_pDevice, File(CubeFile(2), "e.dds").c_str(), &pCube), D3D_OK);
  // The file stores 4 x 4 and 2 x 2; the third level, 1 x 1, is generated by D3DX.
  ASSERT_EQ(pCube->GetLevelCount(), 3u);
  D3DSURFACE_DESC desc{};
  pCube->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  // The X byte of X8R8G8B8 means nothing (the file's is copied, generated levels get 0xFF), so
  // only the colour is compared.
  const auto colours = [](std::vector<uint32_t> texels) {
    for (uint32_t& t : texels) t &= 0x00FFFFFF;
    return texels;
  };
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(colours(Face32(pCube, face, 0)), std::vector<uint32_t>(16, face << 16));
    EXPECT_EQ(colours(Face32(pCube, face, 1)), std::vector<uint32_t>(4, 1 | (face << 16)));
    // The generated 1 x 1 level comes from a 2 x 2 level whose texels are all the same, so it
    // keeps level number 1 in blue.
    EXPECT_EQ(colours(Face32(pCube, face, 2)), std::vector<uint32_t>(1, 1 | (face << 16)));
  }
  EXPECT_EQ(pCube->Release(), 0u);

  // A 2-D texture from a cube map file is its +X face; a cube from a 2-D file fails.
  IDirect3DTexture9* pTexture = nullptr;
  // m_vFiles.back() is still the cube file written above, because no other file has been made
  // since.
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, m_vFiles.back().c_str(), &pTexture), D3D_OK);
  // Face 0, the positive X face, has face number 0 in red and level 0 in blue, so all its colours
  // are zero.
  EXPECT_EQ(colours(Level32(pTexture, 0)), std::vector<uint32_t>(16, 0));
  pTexture->Release();
  // Reset so the check below can show that the failed call left the out-pointer null.
  pCube = nullptr;
  const std::string flat = File(MakeDds(4, 4, kDdsX8R8G8B8, {std::vector<uint32_t>(16, kRed)}), "f.dds");
  EXPECT_EQ(D3DXCreateCubeTextureFromFileA(m_pDevice, flat.c_str(), &pCube), D3DXERR_INVALIDDATA);
  EXPECT_EQ(pCube, nullptr);
}

TEST_F(TextureFiles, FailuresWriteNothingAndLeakNothing) {
  const Bytes good = MakeDds(4, 4, kDdsA8R8G8B8, {std::vector<uint32_t>(16, kRed)});
  // A header claiming 16384 x 16384 with no texel data after it.
  Bytes huge = DdsHeader(16384, 16384, 1, kDdsA8R8G8B8);
  const struct {
    const char* name;
    std::string path;
    HRESULT expected;
  } cases[] = {
      {"empty name", "", D3DERR_INVALIDCALL},
      {"missing file", testing::TempDir() + "no_such_texture.dds", D3DXERR_INVALIDDATA},
      {"a folder", testing::TempDir(), D3DXERR_INVALIDDATA},
      {"empty file", File({}, "empty.dds"), D3DXERR_INVALIDDATA},
      {"truncated", File(Bytes(good.begin(), good.end() - 1), "short.dds"), D3DXERR_INVALIDDATA},
      {"not an image", File(Bytes(300, 'x'), "text.dds"), D3DXERR_INVALIDDATA},
      {"absurdly large", File(huge, "huge.dds"), D3DXERR_INVALIDDATA},
  };
  // The baseline is taken after every case file has been written, and each case is compared with
  // it, so a leak shows under that case's trace.
  const ULONG nReferences = DeviceReferences();
  // Never dereferenced; it only shows whether a failing call wrote to the 2-D out-pointer, while
  // the cube pointer starts null and must stay null.
  auto* const pSentinel = reinterpret_cast<IDirect3DTexture9*>(0x1234);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* pTexture = pSentinel;
    EXPECT_EQ(D3DXCreateTextureFromFileA(m_pDevice, c.path.c_str(), &pTexture), c.expected);
    EXPECT_EQ(pTexture, pSentinel);
    IDirect3DCubeTexture9* pCube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFileA(m_pDevice, c.path.c_str(), &pCube), c.expected);
    EXPECT_EQ(pCube, nullptr);
    EXPECT_EQ(DeviceReferences(), nReferences);
  }
  IDirect3DTexture9* pTexture = nullptr;
  const std::string path = File(good, "good.dds");
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, path.c_str(), &pTexture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(m_pDevice, nullptr, &pTexture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(m_pDevice, path.c_str(), nullptr), D3DERR_INVALIDCALL);
  // Still null after the three refused calls, so none of them stored a texture.
  EXPECT_EQ(pTexture, nullptr);
}

TEST_F(TextureFiles, ExFormsHonourLevelsFormatPoolAndReportTheFile) {
  const std::string path = File(MakeDds(8, 8, kDdsL8, {std::vector<uint32_t>(64, 0xFF808080),
                                                       std::vector<uint32_t>(16, 0xFF404040)}, 2),
                                "g.dds");
  // Against an 8 x 8 L8 file with two stored levels: default levels give the full chain of 4,
  // D3DX_FROM_FILE gives the file's 2, and a count of 99 is cut to 4.
  const struct {
    UINT levels;
    D3DFORMAT format;
    UINT expectedLevels;
    D3DFORMAT expectedFormat;
  } cases[] = {
      {D3DX_DEFAULT, D3DFMT_UNKNOWN, 4, D3DFMT_L8},
      {0, D3DFMT_FROM_FILE, 4, D3DFMT_L8},
      {D3DX_FROM_FILE, D3DFMT_UNKNOWN, 2, D3DFMT_L8},
      {1, D3DFMT_A8R8G8B8, 1, D3DFMT_A8R8G8B8},
      {3, D3DFMT_R5G6B5, 3, D3DFMT_R5G6B5},
      {99, D3DFMT_UNKNOWN, 4, D3DFMT_L8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), D3DX_DEFAULT_NONPOW2, 0,
                                           c.levels, 0, c.format, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, &info, nullptr, &pTexture),
              D3D_OK);
    EXPECT_EQ(pTexture->GetLevelCount(), c.expectedLevels);
    D3DSURFACE_DESC desc{};
    pTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.expectedFormat);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // The info describes the file rather than the texture made, so it is the same in every case,
    // even where the format or levels were changed.
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.MipLevels, 2u);
    EXPECT_EQ(info.Format, D3DFMT_L8);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    if (c.expectedFormat == D3DFMT_A8R8G8B8) {
      // Grey 0x80 converted to A8R8G8B8 copies into red, green and blue with opaque alpha.
      EXPECT_EQ(Level32(pTexture, 0)[0], 0xFF808080u);
    }
    pTexture->Release();
  }
  IDirect3DTexture9* pTexture = nullptr;
  // Asking for 16 x 16 from this 8 x 8 file is refused with D3DERR_INVALIDCALL, and the
  // out-pointer stays null.
  EXPECT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), 16, 16, 1, 0, D3DFMT_UNKNOWN,
                                         D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                         nullptr, &pTexture),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(pTexture, nullptr);
}

// Default-pool textures cannot be locked; they are filled through UpdateTexture from a
// system-memory copy, which must leave nothing behind.
TEST_F(TextureFiles, DefaultPoolTexturesLoadAndLeaveNothingBehind) {
  const std::string path = File(MakeDds(4, 4, kDdsA8R8G8B8, {std::vector<uint32_t>(16, kRed)}), "p.dds");
  const ULONG nReferences = DeviceReferences();
  IDirect3DTexture9* pTexture = nullptr;
  // Zero size and zero levels take the file's 4 x 4 size and the full chain.
  const HRESULT hr = D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &pTexture);
  ASSERT_EQ(hr, D3D_OK);
  D3DSURFACE_DESC desc{};
  pTexture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(pTexture->GetLevelCount(), 3u);  // 4x4, 2x2, 1x1
  pTexture->Release();
  // Back to the baseline after the one Release, so nothing created while filling the texture still
  // holds the device.
  EXPECT_EQ(DeviceReferences(), nReferences);
}

TEST_F(TextureFiles, ColourKeyMakesMatchingTexelsTransparent) {
  const std::string path =
      File(MakeTga(4, 2, kPicture, {.imageType = 2, .pixelBits = 24, .alphaBits = 0}), "h.tga");
  IDirect3DTexture9* pTexture = nullptr;
  // A colour key of kGreen turns the two green texels into 0, and the texture gains an alpha
  // channel as A8R8G8B8.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                         D3DX_DEFAULT, kGreen, nullptr, nullptr, &pTexture),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  pTexture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(Level32(pTexture, 0), (std::vector<uint32_t>{kRed, kRed, 0, 0, kBlue, kBlue, kWhite, kWhite}));
  pTexture->Release();
}

// The demo's own normal map and cube map, as the demo loads them. Skipped when the media builder
// has not run.
TEST_F(TextureFiles, TheDemosMediaLoadWithFullMipChains) {
  const std::string media = TESSALOON_MEDIA_DIR;
  D3DXIMAGE_INFO info{};
  // The same info later gives the cube's expected width.
  if (D3DXGetImageInfoFromFileA((media + "/LobbyCube.dds").c_str(), &info) != D3D_OK)
    GTEST_SKIP() << "Media/ has not been generated";
  IDirect3DTexture9* pNormalMap = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(m_pDevice, (media + "/earth_normal.tga").c_str(), &pNormalMap),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  pNormalMap->GetLevelDesc(0, &desc);
  // A full chain has floor(log2(longest side)) + 1 levels, e.g. 1024 has bit_width 11, so 11
  // levels from 1024 down to 1.
  EXPECT_EQ(pNormalMap->GetLevelCount(), 1 + static_cast<DWORD>(std::bit_width(std::max(desc.Width, desc.Height)) - 1));
  pNormalMap->Release();
  IDirect3DCubeTexture9* pCube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileA(m_pDevice, (media + "/LobbyCube.dds").c_str(), &pCube), D3D_OK);
  pCube->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, info.Width);
  EXPECT_EQ(pCube->GetLevelCount(), 1 + static_cast<DWORD>(std::bit_width(info.Width) - 1));
  pCube->Release();
}

// No fixture and no device, because reading image info needs only the file.
TEST(ImageInfoFromFile, DescribesTheFileWithoutADevice) {
  const std::string path = testing::TempDir() + "d3dx9_tex_info_" + std::to_string(::getpid()) + ".dds";
  ASSERT_TRUE(WriteFile(path, CubeFile(3)));
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Height, 4u);
  EXPECT_EQ(info.Depth, 1u);
  EXPECT_EQ(info.MipLevels, 3u);
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  std::remove(path.c_str());
  // Once the file is removed, the same path fails as invalid data, while an empty name is refused
  // as an invalid call.
  EXPECT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXGetImageInfoFromFileA("", &info), D3DERR_INVALIDCALL);
}

// Every file-taking function refuses a name that leads anywhere but to a regular file within the
// size cap, at once and with nothing created: no waiting on a FIFO, no endless read of /dev/zero.
TEST_F(TextureFiles, HostileFilesFailAsInvalidData) {
  hostile::HostileFiles files(d3dx_tex::kMaxFileBytes + 1);
  for (const hostile::HostileFile& file : files.Files()) {
    SCOPED_TRACE(file.what);
    struct Results {
      HRESULT texture, cube, info;
      bool nothingCreated;
    };
    bool ran = false;
    // The lambda runs all three calls for the file, and ran records whether it was called at all.
    const Results results = hostile::ReadAs(
        file,
        [&] {
          IDirect3DTexture9* pTexture = nullptr;
          IDirect3DCubeTexture9* pCube = nullptr;
          D3DXIMAGE_INFO info{};
          // All three calls run before any result is checked; nothingCreated is filled in just
          // after, from both out-pointers.
          Results r{D3DXCreateTextureFromFileA(m_pDevice, file.path.c_str(), &pTexture),
                    D3DXCreateCubeTextureFromFileA(m_pDevice, file.path.c_str(), &pCube),
                    D3DXGetImageInfoFromFileA(file.path.c_str(), &info), false};
          r.nothingCreated = pTexture == nullptr && pCube == nullptr;
          return r;
        },
        &ran);
    // Without this check, a lambda that never ran would leave the results below unfilled, so their
    // comparisons could not be trusted.
    ASSERT_TRUE(ran);
    EXPECT_EQ(results.texture, D3DXERR_INVALIDDATA);
    EXPECT_EQ(results.cube, D3DXERR_INVALIDDATA);
    EXPECT_EQ(results.info, D3DXERR_INVALIDDATA);
    EXPECT_TRUE(results.nothingCreated);
  }
}

}  // namespace
