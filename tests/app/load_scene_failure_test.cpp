// load_scene_failure_test.cpp - LoadScene when a Lock or Unlock of a vertex or index buffer
// fails: it returns false or carries on, but leaves no buffer of its mesh locked and holds no
// reference it took (the device's count comes back to what it was once the scene is released).
//
// Each of the four methods is failed at each of its calls in turn (the device's test switch lets
// the first `skip` calls through), the loader's own calls and those inside the mesh loading and
// cloning alike, until a LoadScene runs with the failure never reached.
#include <gtest/gtest.h>

#include <d3d9_software.h>

#include "demo_fixture.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

namespace {

using demo_test::DemoFixture;

ULONG DeviceRefs() {
  g_lpD3DDevice->AddRef();
  return g_lpD3DDevice->Release();
}

// True when Unlock finds the buffer locked (and so unlocks it).
template <typename Buffer>
bool WasLocked(Buffer* lpBuffer) {
  if (lpBuffer == NULL) return false;
  bool bLocked = lpBuffer->Unlock() == D3D_OK;
  lpBuffer->Release();
  return bLocked;
}

class LoadSceneFailure : public DemoFixture {
 protected:
  void TearDown() override {
    d3d9sw::ClearTestFailures();
    DemoFixture::TearDown();
  }
};

TEST_F(LoadSceneFailure, FailedLocksAndUnlocksLeaveNothingLockedOrHeld) {
  ASSERT_TRUE(Start());
  ReleaseScene();
  const ULONG uBaseline = DeviceRefs();
  // Past this many calls of one method, LoadScene is taken to ignore the failure altogether.
  constexpr int kMaxSkip = 64;

  const char* const methods[] = {"IDirect3DVertexBuffer9::Lock", "IDirect3DVertexBuffer9::Unlock",
                                 "IDirect3DIndexBuffer9::Lock", "IDirect3DIndexBuffer9::Unlock"};
  for (const char* pszMethod : methods) {
    int nRefusals = 0;
    bool bReachedTheEnd = false;
    for (int nSkip = 0; nSkip < kMaxSkip && !bReachedTheEnd; ++nSkip) {
      SCOPED_TRACE(std::string(pszMethod) + " after " + std::to_string(nSkip) + " calls");
      d3d9sw::FailCallForTesting(pszMethod, nSkip);
      const bool bLoaded = LoadScene();
      bReachedTheEnd = d3d9sw::PendingTestFailures() > 0;
      d3d9sw::ClearTestFailures();
      if (bReachedTheEnd) {
        EXPECT_TRUE(bLoaded);  // with no failure on the way the scene loads
      } else if (!bLoaded) {
        ++nRefusals;
      }

      if (g_lpMesh != NULL) {
        IDirect3DVertexBuffer9* lpVB = NULL;
        IDirect3DIndexBuffer9* lpIB = NULL;
        g_lpMesh->GetVertexBuffer(&lpVB);
        g_lpMesh->GetIndexBuffer(&lpIB);
        EXPECT_FALSE(WasLocked(lpVB)) << "vertex buffer left locked";
        EXPECT_FALSE(WasLocked(lpIB)) << "index buffer left locked";
      }
      ReleaseScene();
      EXPECT_EQ(DeviceRefs(), uBaseline) << "references left behind";
    }
    EXPECT_TRUE(bReachedTheEnd) << pszMethod;
    // The loader's own call of each method is among those failed, and it reports it.
    EXPECT_GE(nRefusals, 1) << pszMethod;
  }
  // After all that the scene still loads, and the renderer releases down to nothing.
  EXPECT_TRUE(LoadScene());
  ReleaseRenderer();
  EXPECT_EQ(g_lpD3DDevice, nullptr);
}

}  // namespace
