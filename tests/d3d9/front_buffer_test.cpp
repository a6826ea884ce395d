// The front buffer of a windowed device is the screen: GetFrontBufferData copies the headless
// backend's virtual screen into a screen-sized system-memory surface, with what the device
// presented at its window's client area and opaque black everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <d3d9.h>
#include <d3d9_calllog.h>
#include <launcher.h>
#include <win32_system.h>
#include <windows.h>

#include "headless_windows.h"
#include "last_release.h"

namespace {

constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 120;
constexpr int kClientWidth = 40;
constexpr int kClientHeight = 30;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr const char* kClassName = "FrontBufferTest";

// A frame pixel no other pixel of any frame equals, never black; its unused top byte is 0.
uint32_t PatternAt(int x, int y, uint32_t frameTag) { return frameTag << 16 | (y + 1) << 8 | (x + 1); }

class FrontBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        StartHeadlessWindows(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight), kClassName));
  }

  void TearDown() override {
    ExpectLastReleases(device, d3d);
    win32::StopWindowSystem();
  }

  // A shown window whose client area's top-left corner is at (x, y) on the screen.
  static HWND WindowWithClientAt(int x, int y) {
    return NewShownWindow(kClassName, "front buffer", kWindowStyle, RECT{x, y, x + kClientWidth, y + kClientHeight});
  }

  // A device whose back buffer is frameWidth x frameHeight.
  void CreateDevice(HWND window, int frameWidth = 50, int frameHeight = 20,
                    D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD) {
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    if (!d3d) d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = frameWidth;
    pp.BackBufferHeight = frameHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = swapEffect;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
  }

  // Fills the back buffer with PatternAt(x, y, frameTag) and presents it (into `override` when
  // given).
  void PresentPattern(uint32_t frameTag, HWND override = nullptr) {
    IDirect3DSurface9* pattern = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(frameWidth_, frameHeight_, D3DFMT_X8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &pattern, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(pattern->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < frameHeight_; ++y)
      for (int x = 0; x < frameWidth_; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            PatternAt(x, y, frameTag);
    pattern->UnlockRect();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->UpdateSurface(pattern, nullptr, back, nullptr), D3D_OK);
    back->Release();
    pattern->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, override, nullptr), D3D_OK);
  }

  IDirect3DSurface9* NewSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, pool, &s, nullptr), D3D_OK);
    return s;
  }

  // The screen as GetFrontBufferData gives it, rows packed.
  std::vector<uint32_t> FrontBuffer() {
    std::vector<uint32_t> screen;
    IDirect3DSurface9* s = NewSurface(kScreenWidth, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    if (!s) return screen;
    EXPECT_EQ(device->GetFrontBufferData(0, s), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    screen.resize((size_t)kScreenWidth * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
      std::memcpy(&screen[(size_t)y * kScreenWidth], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                  kScreenWidth * 4);
    s->UnlockRect();
    s->Release();
    return screen;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  int frameWidth_ = 0, frameHeight_ = 0;
};

// Where the client area's corner lies: inside the screen, past its right and bottom edges, and
// before its left and top edges; frames larger and smaller than the client area. The frame shows
// from the client area's corner, cut at the client area and at the screen's edges.
TEST_F(FrontBufferTest, ThePresentedFrameIsAtTheClientAreaOnABlackScreen) {
  const struct {
    int clientX, clientY;
    int frameWidth, frameHeight;
    int visiblePixels;  // of the frame, on the screen
  } cases[] = {
      {30, 50, 50, 20, kClientWidth * 20},    // wider and shorter than the client area
      {30, 50, 25, 45, 25 * kClientHeight},   // narrower and taller
      {140, 110, 50, 20, 20 * 10},
      {-10, -5, 25, 45, 15 * 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "client at " << c.clientX << ", " << c.clientY << ", frame "
                                    << c.frameWidth << " x " << c.frameHeight);
    HWND window = WindowWithClientAt(c.clientX, c.clientY);
    CreateDevice(window, c.frameWidth, c.frameHeight);
    PresentPattern(0x40);
    const std::vector<uint32_t> screen = FrontBuffer();
    ASSERT_EQ(screen.size(), (size_t)kScreenWidth * kScreenHeight);
    for (int fy = 0; fy < std::min(c.frameHeight, kClientHeight); ++fy)
      for (int fx = 0; fx < std::min(c.frameWidth, kClientWidth); ++fx) {
        const int x = c.clientX + fx, y = c.clientY + fy;
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
        ASSERT_EQ(screen[(size_t)y * kScreenWidth + x], kOpaqueBlack | PatternAt(fx, fy, 0x40))
            << "at frame pixel " << fx << ", " << fy;
      }
    int notBlack = 0;
    for (uint32_t p : screen) notBlack += p != kOpaqueBlack;
    EXPECT_EQ(notBlack, c.visiblePixels);  // nothing else: the rest of the screen is black
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    DestroyWindow(window);
  }
}

// Before the first Present the window shows no frame; a minimised or hidden window shows none.
// A discarding Present hands the back buffer's pixels to the window instead of copying them: each
// of several frames in a row shows whole. A copying one leaves the back buffer as it was.
TEST_F(FrontBufferTest, EachFrameShowsWholeAndOnlyACopyingPresentKeepsTheBackBuffer) {
  for (D3DSWAPEFFECT effect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
    SCOPED_TRACE(effect == D3DSWAPEFFECT_COPY ? "copy" : "discard");
    HWND window = WindowWithClientAt(30, 20);
    CreateDevice(window, kClientWidth, kClientHeight, effect);
    for (uint32_t tag = 1; tag <= 3; ++tag) {
      PresentPattern(tag);
      const std::vector<uint32_t> screen = FrontBuffer();
      ASSERT_EQ(screen.size(), (size_t)kScreenWidth * kScreenHeight);
      int wrong = 0;
      for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x)
          wrong += screen[(size_t)(20 + y) * kScreenWidth + 30 + x] != (kOpaqueBlack | PatternAt(x, y, tag));
      EXPECT_EQ(wrong, 0) << "frame " << tag;
    }
    if (effect == D3DSWAPEFFECT_COPY) {
      IDirect3DSurface9* back = nullptr;
      IDirect3DSurface9* copy = NewSurface(kClientWidth, kClientHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
      ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
      ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
      D3DLOCKED_RECT lr;
      ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      int kept = 0;
      for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x)
          kept += (reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] & 0xFFFFFF) ==
                  PatternAt(x, y, 3);
      EXPECT_EQ(kept, kClientWidth * kClientHeight) << "the back buffer still holds the last frame";
      copy->UnlockRect();
      copy->Release();
      back->Release();
    }
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    DestroyWindow(window);
  }
}

TEST_F(FrontBufferTest, TheScreenIsBlackBeforeAnyPresentAndWhileTheWindowIsNotShown) {
  HWND window = WindowWithClientAt(30, 50);
  CreateDevice(window);
  auto expectBlack = [&] {
    const std::vector<uint32_t> screen = FrontBuffer();
    ASSERT_EQ(screen.size(), (size_t)kScreenWidth * kScreenHeight);
    for (uint32_t p : screen) ASSERT_EQ(p, kOpaqueBlack);
  };
  {
    SCOPED_TRACE("before any Present");
    expectBlack();
  }
  PresentPattern(0x40);
  ShowWindow(window, SW_MINIMIZE);
  {
    SCOPED_TRACE("minimised");
    expectBlack();
  }
  ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_HIDE);
  {
    SCOPED_TRACE("hidden");
    expectBlack();
  }
}

// A Present into another window shows there; the device window keeps showing its last frame.
TEST_F(FrontBufferTest, AFramePresentedIntoAnotherWindowShowsThereToo) {
  HWND deviceWindow = WindowWithClientAt(0, 0);
  HWND other = WindowWithClientAt(100, 80);
  CreateDevice(deviceWindow);
  PresentPattern(0x40);
  PresentPattern(0x80, other);
  const std::vector<uint32_t> screen = FrontBuffer();
  ASSERT_EQ(screen.size(), (size_t)kScreenWidth * kScreenHeight);
  EXPECT_EQ(screen[0], kOpaqueBlack | PatternAt(0, 0, 0x40));
  EXPECT_EQ(screen[(size_t)19 * kScreenWidth + 39], kOpaqueBlack | PatternAt(39, 19, 0x40));
  EXPECT_EQ(screen[(size_t)80 * kScreenWidth + 100], kOpaqueBlack | PatternAt(0, 0, 0x80));
  EXPECT_EQ(screen[(size_t)99 * kScreenWidth + 139], kOpaqueBlack | PatternAt(39, 19, 0x80));
}

TEST_F(FrontBufferTest, OnlyAScreenSizedSystemMemoryA8R8G8B8SurfaceOnSwapChain0IsAccepted) {
  CreateDevice(WindowWithClientAt(30, 50));
  PresentPattern(0x40);
  const struct {
    const char* what;
    UINT swapChain, width, height;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {"screen-sized", 0, kScreenWidth, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3D_OK},
      {"X8R8G8B8", 0, kScreenWidth, kScreenHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"default pool", 0, kScreenWidth, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {"scratch pool", 0, kScreenWidth, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
      {"one row short", 0, kScreenWidth, kScreenHeight - 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"the client size", 0, kClientWidth, kClientHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"one column wide", 0, kScreenWidth + 1, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"one row tall", 0, kScreenWidth, kScreenHeight + 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"swap chain 1", 1, kScreenWidth, kScreenHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IDirect3DSurface9* s = NewSurface(c.width, c.height, c.format, c.pool);
    ASSERT_NE(s, nullptr);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    std::memset(lr.pBits, 0x5A, (size_t)lr.Pitch * c.height);
    s->UnlockRect();
    EXPECT_EQ(device->GetFrontBufferData(c.swapChain, s), c.expected);
    ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A refused call leaves the surface as it was.
    const uint32_t corner = *static_cast<const uint32_t*>(lr.pBits);
    EXPECT_EQ(corner, c.expected == D3D_OK ? kOpaqueBlack : 0x5A5A5A5Au);
    s->UnlockRect();
    s->Release();
  }
  d3d9log::BeginCallCapture();
  EXPECT_EQ(device->GetFrontBufferData(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d9log::EndCallCapture(), std::vector<std::string>{"GetFrontBufferData(0, NULL)"});
}

}  // namespace
