// resize_test.cpp - WM_SIZE rebuilds: a new size, the same size, minimise (0 x 0) and restore.
//
// Each rebuild keeps the display variables, leaves the scene complete whenever the device takes
// the new size, and the frames drawn in between never fail, even while the scene is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <d3d9_calllog.h>

#include "app/app.h"
#include "demo_fixture.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

namespace {

using demo_test::DemoFixture;

// All bytes of the mesh's vertex buffer.
std::vector<BYTE> MeshVertexBytes() {
  // GetVertexBuffer adds a reference that is released once the bytes are copied. Offset 0 with
  // size 0 locks the whole buffer, read-only, and exactly desc.Size bytes are copied out. The
  // caller must have a mesh in g_lpMesh.
  IDirect3DVertexBuffer9* lpVB = NULL;
  g_lpMesh->GetVertexBuffer(&lpVB);
  D3DVERTEXBUFFER_DESC desc;
  lpVB->GetDesc(&desc);
  void* pData = NULL;
  EXPECT_EQ(lpVB->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
  std::vector<BYTE> v(static_cast<BYTE*>(pData), static_cast<BYTE*>(pData) + desc.Size);
  lpVB->Unlock();
  lpVB->Release();
  return v;
}

class Resize : public DemoFixture {
 protected:
  // Checks the seven objects a complete scene and its shaders leave non-null; each rebuild below
  // is held to this.
  void ExpectSceneComplete() {
    EXPECT_NE(g_lpMesh, nullptr);
    EXPECT_NE(g_lpMeshTextures, nullptr);
    EXPECT_NE(g_lpNormalMap, nullptr);
    EXPECT_NE(g_lpEnvCubeMap, nullptr);
    EXPECT_NE(g_pNormalLines, nullptr);
    EXPECT_NE(g_lpVertexShader, nullptr);
    EXPECT_NE(g_lpPixelShader, nullptr);
  }
  // Outer size whose client area is nWidth x nHeight, from the frame the window has now.
  void ResizeClientTo(int nWidth, int nHeight) {
    // The frame is the outer size minus the client size. For example, an outer 616 x 639 around a
    // 600 x 600 client gives a frame of 16 x 39, so asking for 800 x 600 moves the window to 816 x
    // 639 at the same top-left corner.
    RECT rcWindow;
    GetWindowRect(m_hWnd, &rcWindow);
    int cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    int nFrameW = (rcWindow.right - rcWindow.left) - cw, nFrameH = (rcWindow.bottom - rcWindow.top) - ch;
    MoveWindow(m_hWnd, rcWindow.left, rcWindow.top, nWidth + nFrameW, nHeight + nFrameH, TRUE);
  }
};

TEST_F(Resize, StartUpTakesTheClientAreaOfThe600By600Window) {
  ASSERT_TRUE(Start());
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  EXPECT_EQ(g_rcClient.right - g_rcClient.left, cw);
  EXPECT_EQ(g_rcClient.bottom - g_rcClient.top, ch);
  // The aspect must be the exact float quotient of the client sides.
  EXPECT_EQ(g_fAspect, float(cw) / float(ch));
  EXPECT_EQ(g_d3dpp.Windowed, TRUE);
  EXPECT_EQ(g_d3dpp.AutoDepthStencilFormat, D3DFMT_D16);
}

TEST_F(Resize, NewSizeRebuildsEverythingAndKeepsTheDisplayVariables) {
  ASSERT_TRUE(Start());
  // Non-default display settings are set first so the test can show that the rebuild leaves them
  // as they were.
  g_nShowPhase = 1;
  g_bWireframe = true;
  g_bShowTangentSpace = true;
  d3d9log::BeginCallCapture();
  ResizeClientTo(800, 600);
  std::vector<std::string> vCalls = d3d9log::EndCallCapture();
  // The logged Reset call begins with the requested back buffer size, so the prefix shows the new
  // size reached the device.
  EXPECT_NE(std::find_if(vCalls.begin(), vCalls.end(), [](const std::string& s) { return s.rfind("Reset({800x600, ", 0) == 0; }),
            vCalls.end());
  // 800 / 600 rounded to float is 1.3333334f.
  EXPECT_EQ(g_fAspect, 1.3333334f);
  EXPECT_EQ(g_d3dpp.BackBufferWidth, 800u);
  EXPECT_EQ(g_d3dpp.BackBufferHeight, 600u);
  ExpectSceneComplete();
  EXPECT_EQ(g_nShowPhase, 1);
  EXPECT_TRUE(g_bWireframe);
  EXPECT_TRUE(g_bShowTangentSpace);
  RenderFrame();
}

TEST_F(Resize, SameSizeStillReleasesResetsAndRebuilds) {
  ASSERT_TRUE(Start());
  const int nVertices = g_nNumVertices;
  const std::vector<BYTE> vBefore = MeshVertexBytes();
  d3d9log::BeginCallCapture();
  // The message is sent directly and the window is not moved, so no new size comes from the window
  // itself.
  SendMessageA(m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  std::vector<std::string> vCalls = d3d9log::EndCallCapture();
  auto count = [&](const char* pszPrefix) {
    return std::count_if(vCalls.begin(), vCalls.end(), [&](const std::string& s) { return s.rfind(pszPrefix, 0) == 0; });
  };
  // One Reset and one creation of each shader per rebuild; the cube texture may be created more
  // than once.
  EXPECT_EQ(count("Reset("), 1);
  EXPECT_EQ(count("CreateVertexShader("), 1);
  EXPECT_EQ(count("CreatePixelShader("), 1);
  EXPECT_GE(count("CreateCubeTexture("), 1);
  ExpectSceneComplete();
  EXPECT_EQ(g_nNumVertices, nVertices);
  // The rebuilt mesh is compared byte for byte with the one loaded at start-up.
  EXPECT_TRUE(MeshVertexBytes() == vBefore) << "a rebuild yields the same vertex data";
}

TEST_F(Resize, MinimiseAndRestoreTenTimesWithFramesBetween) {
  ASSERT_TRUE(Start());
  const float fAspect = g_fAspect;
  for (int i = 0; i < 10; ++i) {
    d3d9log::BeginCallCapture();
    ShowWindow(m_hWnd, SW_MINIMIZE);
    std::vector<std::string> vCalls = d3d9log::EndCallCapture();
    EXPECT_EQ(g_rcClient.right - g_rcClient.left, 0);
    EXPECT_EQ(std::count_if(vCalls.begin(), vCalls.end(), [](const std::string& s) { return s.rfind("Reset({0x0, ", 0) == 0; }), 1)
        << "the back buffer of a minimised window is requested as 0 x 0";
    // A 0 x 0 client gives 0.0f / 0.0f, which is NaN.
    EXPECT_TRUE(std::isnan(g_fAspect)) << "0 / 0 is not guarded";
    RenderFrame();  // whatever the reset did, the frame must not go through a released object
    ShowWindow(m_hWnd, SW_RESTORE);
    // Restoring brings back the original client size, so the aspect returns to the exact start-up
    // value.
    EXPECT_EQ(g_fAspect, fAspect);
    ExpectSceneComplete();
    RenderFrame();
  }
}

TEST_F(Resize, FramesWithTheSceneReleasedDrawNothingThroughNull) {
  ASSERT_TRUE(Start());
  // With the scene and both shaders released, every object a frame could draw through is gone.
  ReleaseScene();
  ReleasePixelShader();
  ReleaseVertexShader();
  // Each of phases 0-3 is tried with the tangent-space overlay on, so every drawing branch runs
  // with nothing to draw.
  for (int nPhase = 0; nPhase < 4; ++nPhase) {
    g_nShowPhase = nPhase;
    g_bShowTangentSpace = true;
    d3d9log::BeginCallCapture();
    RenderFrame();
    std::vector<std::string> vCalls = d3d9log::EndCallCapture();
    ASSERT_FALSE(vCalls.empty());
    // A frame still ends in Present even when nothing is drawn.
    EXPECT_EQ(vCalls.back(), "Present(NULL, NULL, NULL, NULL)");
    for (const std::string& call : vCalls) {
      // rfind with position 0 tests for a prefix: npos means the call does not start with that
      // name.
      EXPECT_EQ(call.rfind("DrawIndexedPrimitive", 0), std::string::npos) << call;
      EXPECT_EQ(call.rfind("DrawPrimitiveUP", 0), std::string::npos) << call;
    }
  }
}

}  // namespace
