// Frames through the real window system, where a discarding Present hands the back buffer to the
// window and takes its previous frame back: the device skips clearing tiles it knows to hold the
// clear colour, and every frame must still be what full clears give, whatever wrote into the back
// buffer between frames (copies into it, another target, locks, Reset, a resized window, a
// Present into another window). And the window's side of it: the tag it gives back with the
// storage says the pixels are untouched, and nothing else does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <d3d9.h>
#include <launcher.h>
#include <win32_system.h>
#include <window_surface.h>
#include <windows.h>

#include "headless_windows.h"
#include "last_release.h"

namespace {

constexpr int kWidth = 300, kHeight = 200;  // 3 x 2 tiles of the renderer, cut at the edges
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr const char* kClassName = "PresentClearsTest";
constexpr uint32_t kRgb = 0x00FFFFFFu;
constexpr D3DCOLOR kColorA = 0xFF336699u, kColorB = 0xFF00C000u, kQuadColor = 0xFFFF8000u;
constexpr D3DCOLOR kScribble = 0xFF123456u;

struct TVertex {
  float x, y, z, rhw;
  DWORD color;
};

// Public throughout: the steps between frames below use it.
class PresentClears : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartHeadlessWindows("800x600", kClassName)); }

  void TearDown() override {
    ReleaseDevice();
    win32::StopWindowSystem();
  }

  static HWND NewWindow(int clientWidth, int clientHeight) {
    return NewShownWindow(kClassName, "present clears", kWindowStyle, RECT{20, 20, 20 + clientWidth, 20 + clientHeight});
  }

  // The back buffer takes the window's client size.
  D3DPRESENT_PARAMETERS Params() const {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = effect;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
  }

  void CreateDevice() {
    window = NewWindow(kWidth, kHeight);
    if (!d3d) d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = Params();
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    ApplyDrawState();
  }

  void ReleaseDevice() {
    ExpectLastReleases(device, d3d);
    if (window) DestroyWindow(window);
    window = nullptr;
  }

  // Also after a Reset, which sets the default state.
  void ApplyDrawState() {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  }

  void Reset(D3DSWAPEFFECT swapEffect) {
    D3DPRESENT_PARAMETERS pp = Params();
    pp.SwapEffect = swapEffect;
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    ApplyDrawState();
  }

  IDirect3DSurface9* BackBuffer() {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    return back;
  }

  // A quad covering exactly the pixels of `r`.
  void DrawQuad(const RECT& r) {
    const float l = (float)r.left - 0.5f, t = (float)r.top - 0.5f;
    const float rt = (float)r.right - 0.5f, b = (float)r.bottom - 0.5f;
    const TVertex v[4] = {{l, t, 0.5f, 1.f, kQuadColor}, {rt, t, 0.5f, 1.f, kQuadColor},
                          {l, b, 0.5f, 1.f, kQuadColor}, {rt, b, 0.5f, 1.f, kQuadColor}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertex)), D3D_OK);
  }

  // Clears the whole back buffer to `color`, draws a quad over `quad` where it is not empty,
  // presents, and checks that the window shows exactly that.
  void Frame(D3DCOLOR color, const RECT& quad = {}) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    if (quad.right > quad.left) DrawQuad(quad);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    back->Release();
    const int width = (int)d.Width, height = (int)d.Height;
    win32::PresentedFrame shown;
    ASSERT_TRUE(win32::GetPresentedFrame(window, &shown));
    ASSERT_NE(shown.pixels, nullptr);
    ASSERT_EQ(shown.width, width);
    ASSERT_EQ(shown.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool inQuad = x >= quad.left && x < quad.right && y >= quad.top && y < quad.bottom;
        wrong += (shown.pixels[(size_t)y * width + x] & kRgb) != ((inQuad ? kQuadColor : color) & kRgb);
      }
    EXPECT_EQ(wrong, 0);
  }

  D3DSWAPEFFECT effect = D3DSWAPEFFECT_DISCARD;
  D3DCOLOR next = 0;  // the colour the frame after the step clears to
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// Something done between two frames that may change the back buffer's pixels, or hand the
// device other pixels than it drew.
struct Between {
  const char* name;
  void (*run)(PresentClears& t);
};

const Between kBetween[] = {
    {"ColorFill into the back buffer",
     [](PresentClears& t) {
       IDirect3DSurface9* back = t.BackBuffer();
       const RECT r{10, 10, 290, 190};
       EXPECT_EQ(t.device->ColorFill(back, &r, kScribble), D3D_OK);
       back->Release();
     }},
    {"StretchRect into the back buffer",
     [](PresentClears& t) {
       IDirect3DSurface9* rt = nullptr;
       ASSERT_EQ(t.device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
       EXPECT_EQ(t.device->ColorFill(rt, nullptr, kScribble), D3D_OK);
       IDirect3DSurface9* back = t.BackBuffer();
       EXPECT_EQ(t.device->StretchRect(rt, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
       back->Release();
       rt->Release();
     }},
    {"UpdateSurface into the back buffer",
     [](PresentClears& t) {
       IDirect3DSurface9* sys = nullptr;
       ASSERT_EQ(t.device->CreateOffscreenPlainSurface(200, 150, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
       D3DLOCKED_RECT lr;
       ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
       for (int y = 0; y < 150; ++y)
         for (int x = 0; x < 200; ++x)
           reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = kScribble;
       sys->UnlockRect();
       IDirect3DSurface9* back = t.BackBuffer();
       const POINT at{50, 30};
       EXPECT_EQ(t.device->UpdateSurface(sys, nullptr, back, &at), D3D_OK);
       back->Release();
       sys->Release();
     }},
    {"another target cleared to the next frame's colour, the back buffer filled meanwhile",
     [](PresentClears& t) {
       IDirect3DSurface9* rt = nullptr;
       ASSERT_EQ(t.device->CreateRenderTarget(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
       IDirect3DSurface9* back = t.BackBuffer();
       EXPECT_EQ(t.device->SetRenderTarget(0, rt), D3D_OK);
       EXPECT_EQ(t.device->Clear(0, nullptr, D3DCLEAR_TARGET, t.next, 1.f, 0), D3D_OK);
       EXPECT_EQ(t.device->ColorFill(back, nullptr, kScribble), D3D_OK);
       EXPECT_EQ(t.device->SetRenderTarget(0, back), D3D_OK);
       back->Release();
       rt->Release();
     }},
    {"a Reset at the same size", [](PresentClears& t) { t.Reset(t.effect); }},
    {"the window resized, and a Reset to its size",
     [](PresentClears& t) {
       RECT r{20, 20, 20 + 260, 20 + 230};
       AdjustWindowRect(&r, kWindowStyle, FALSE);
       EXPECT_TRUE(MoveWindow(t.window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE));
       t.Reset(t.effect);
     }},
    {"frames of the other swap effect, a Reset either side",
     [](PresentClears& t) {
       t.Reset(t.effect == D3DSWAPEFFECT_COPY ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY);
       t.Frame(kScribble);
       t.Frame(t.next, {0, 0, 10, 10});
       t.Reset(t.effect);
     }},
    {"Presents into another window, which shows them whole",
     [](PresentClears& t) {
       HWND other = PresentClears::NewWindow(kWidth, kHeight);
       // The other window's storage comes back first: cleared to the colour of the buffer the
       // device window holds, then to the next frame's.
       const D3DCOLOR colors[4] = {t.next, t.next == kColorA ? kColorB : kColorA, kScribble, t.next};
       for (D3DCOLOR color : colors) {
         EXPECT_EQ(t.device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.f, 0), D3D_OK);
         EXPECT_EQ(t.device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
         win32::PresentedFrame shown;
         ASSERT_TRUE(win32::GetPresentedFrame(other, &shown));
         ASSERT_EQ(shown.width * shown.height, kWidth * kHeight);
         int wrong = 0;
         for (int i = 0; i < kWidth * kHeight; ++i) wrong += (shown.pixels[i] & kRgb) != (color & kRgb);
         EXPECT_EQ(wrong, 0) << "cleared to " << std::hex << color;
       }
       DestroyWindow(other);
     }},
    {"nothing", [](PresentClears&) {}},
};

// Discarding Presents alternate between two buffers, each cleared to its own colour: all of it
// known but where the quad was drawn. Copying Presents keep one buffer, cleared to one colour.
TEST_F(PresentClears, FramesAreWhatFullClearsGiveWhateverHappensBetween) {
  const RECT quad{100, 50, 220, 150};  // across four tiles
  for (D3DSWAPEFFECT swapEffect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
    for (const Between& between : kBetween) {
      SCOPED_TRACE(std::string(between.name) + (swapEffect == D3DSWAPEFFECT_COPY ? ", copying" : ", discarding"));
      effect = swapEffect;
      CreateDevice();
      auto color = [&](int frame) { return effect == D3DSWAPEFFECT_COPY || frame % 2 == 0 ? kColorA : kColorB; };
      Frame(color(0));
      Frame(color(1), quad);
      Frame(color(2));
      next = color(3);
      between.run(*this);
      for (int f = 3; f < 8; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        Frame(color(f), f == 5 ? quad : RECT{});
      }
      ReleaseDevice();
    }
  }
}

// A lockable render target written through a lock while bound: the same clear as before must
// clear again.
TEST_F(PresentClears, WritesThroughALockOfTheBoundTargetAreClearedAgain) {
  CreateDevice();
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
  auto countOther = [&](D3DCOLOR color) {
    D3DLOCKED_RECT lr;
    EXPECT_EQ(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int other = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        other += (reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] & kRgb) != (color & kRgb);
    rt->UnlockRect();
    return other;
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColorA, 1.f, 0), D3D_OK);
    EXPECT_EQ(countOther(kColorA), 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColorA, 1.f, 0), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(rt->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < kHeight; y += 3)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[(y * 7) % kWidth] = kScribble;
    rt->UnlockRect();
    EXPECT_GT(countOther(kColorA), 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColorA, 1.f, 0), D3D_OK);
    EXPECT_EQ(countOther(kColorA), 0) << "round " << round;
  }
  // Written while locked after a clear that was drawn meanwhile (a Present draws everything
  // recorded): what that clear left is no longer known once the lock ends.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(rt->LockRect(&lr, nullptr, 0), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColorA, 1.f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  for (int y = 0; y < kHeight; y += 3)
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[(y * 5) % kWidth] = kScribble;
  rt->UnlockRect();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColorA, 1.f, 0), D3D_OK);
  EXPECT_EQ(countOther(kColorA), 0) << "written while locked";
  IDirect3DSurface9* back = BackBuffer();
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  back->Release();
  rt->Release();
}

// A discarding Present hands the frame over with a tag, so that the device may know it again when
// the storage comes back; a copying one copies, and leaves none.
TEST_F(PresentClears, DiscardingPresentsHandFramesOverWithATag) {
  for (D3DSWAPEFFECT swapEffect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
    effect = swapEffect;
    CreateDevice();
    Frame(kColorA);
    std::vector<uint32_t> probe((size_t)kWidth * kHeight);
    uint64_t returned = 0;
    ASSERT_TRUE(win32::PresentWindowFrameTaking(window, probe, kWidth, kHeight, false, 0, &returned));
    if (swapEffect == D3DSWAPEFFECT_DISCARD)
      EXPECT_NE(returned, 0u) << "discarding";
    else
      EXPECT_EQ(returned, 0u) << "copying";
    ReleaseDevice();
  }
}

// The window gives a frame's tag back with its storage only while nothing else was written into
// it and the size is the same.
TEST_F(PresentClears, TheWindowGivesATagBackOnlyWithUntouchedStorage) {
  window = NewWindow(kWidth, kHeight);
  std::vector<uint32_t> pixels(6, 1u);
  uint64_t returned = 99;
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, pixels, 3, 2, false, 11, &returned));
  EXPECT_EQ(returned, 0u) << "the window had no frame";
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, pixels, 3, 2, false, 12, &returned));
  EXPECT_EQ(returned, 11u);
  EXPECT_EQ(pixels, std::vector<uint32_t>(6, 1u));
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, pixels, 3, 2, false, 0, &returned));
  EXPECT_EQ(returned, 12u);
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, pixels, 3, 2, false, 13, &returned));
  EXPECT_EQ(returned, 0u) << "handed over with no tag";
  const uint32_t copied[6] = {};
  ASSERT_TRUE(win32::PresentWindowFrame(window, copied, 3, 2, 12, false));
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, pixels, 3, 2, false, 14, &returned));
  EXPECT_EQ(returned, 0u) << "a copy was written into the storage tagged 13";
  std::vector<uint32_t> larger(8, 2u);
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, larger, 4, 2, false, 15, &returned));
  EXPECT_EQ(returned, 0u) << "the storage tagged 14 comes back resized";
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, larger, 4, 2, false, 16, &returned));
  EXPECT_EQ(returned, 15u);
  std::vector<uint32_t> odd(5, 3u);
  returned = 99;
  EXPECT_FALSE(win32::PresentWindowFrameTaking(window, odd, 3, 2, false, 17, &returned));
  EXPECT_EQ(returned, 0u);
  ASSERT_TRUE(win32::PresentWindowFrameTaking(window, larger, 4, 2, false, 18, &returned));
  EXPECT_EQ(returned, 16u) << "a refused hand-over changes nothing";
}

}  // namespace
