// demo_fixture.cpp - bringing the renderer up and down inside a test.
//
// In: the demo's library and the window system's headless backend. Out: DemoFixture.
#include <windows.h>

#include "demo_fixture.h"

#include <win32_system.h>

#include "app/app.h"
#include "renderer/renderer.h"

namespace demo_test {

// Starts the headless window system, then makes the scratch folder the working folder, remembering
// the old one for TearDown, and resets the display variables to the program's initial mode 3,
// solid, no overlay. A failed start returns from SetUp before the working folder changes.
void DemoFixture::SetUp() {
  win32::SystemOptions options;
  options.backend = "headless";
  std::string error;
  int nExit = 0;
  ASSERT_TRUE(win32::StartWindowSystem(options, &error, &nExit)) << error;
  m_previousDir = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.Path());
  g_nShowPhase = 3;
  g_bWireframe = false;
  g_bShowTangentSpace = false;
}

// Releases the renderer before its window goes, and unregisters the class so that the next test's
// Start can register the same class name again; the working folder is restored last.
void DemoFixture::TearDown() {
  ReleaseRenderer();
  if (m_hWnd != NULL) DestroyWindow(m_hWnd);
  UnregisterClassA(kWindowClassName, GetModuleHandleA(NULL));
  win32::StopWindowSystem();
  g_hWnd = NULL;
  std::filesystem::current_path(m_previousDir);
}

// Returns false at the first failed step; m_hWnd stays NULL when window creation fails, so
// TearDown then skips DestroyWindow.
bool DemoFixture::Start() {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = kWindowClassName;
  wc.lpszMenuName = MAKEINTRESOURCE(kMainMenuId);
  if (RegisterClassA(&wc) == 0) return false;
  m_hWnd = CreateWindowExA(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 660, 240, kWindowWidth,
                           kWindowHeight, GetDesktopWindow(), NULL, wc.hInstance, NULL);
  if (m_hWnd == NULL) return false;
  g_hWnd = m_hWnd;
  ShowWindow(m_hWnd, SW_SHOWDEFAULT);
  return InitRenderer(m_hWnd);
}

void DemoFixture::ClientSize(int* pWidth, int* pHeight) const {
  RECT rc;
  GetClientRect(m_hWnd, &rc);
  *pWidth = rc.right - rc.left;
  *pHeight = rc.bottom - rc.top;
}

}  // namespace demo_test
