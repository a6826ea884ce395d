// entry.cpp - wWinMain: the window class, the centred main window, the renderer's start and the
// idle-time message loop.
//
// In: nothing from the command line (all four arguments are ignored). Out: the exit code, -1 when
// the class or the window cannot be created, 0 otherwise; the three start-up failures are shown
// in warning boxes captioned "Error".
#include "app/app.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

void ShowStartupError(LPCSTR pszText) { MessageBoxA(NULL, pszText, "Error", MB_ICONWARNING); }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  WNDCLASSA wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.hIcon = NULL;
  wc.hCursor = NULL;
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = MAKEINTRESOURCE(kMainMenuId);
  wc.lpszClassName = kWindowClassName;
  if (RegisterClassA(&wc) == 0) {
    ShowStartupError("Cannot register window class");
    return -1;
  }

  // Centre the 600 x 600 outer rectangle on the primary screen; no clamping on small screens.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2 - kWindowWidth / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2 - kWindowHeight / 2;
  g_hWnd = CreateWindowExA(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, x, y, kWindowWidth,
                           kWindowHeight, GetDesktopWindow(), NULL, wc.hInstance, NULL);
  if (g_hWnd == NULL) {
    ShowStartupError("Cannot create window");
    UnregisterClassA(kWindowClassName, wc.hInstance);
    return -1;
  }

  ShowWindow(g_hWnd, SW_SHOWDEFAULT);
  UpdateWindow(g_hWnd);

  if (!InitRenderer(g_hWnd)) {
    ShowStartupError("Cannot initialize renderer");
    UnregisterClassA(kWindowClassName, wc.hInstance);
    return 0;
  }

  // Messages first, one per pass; a frame only when none waits. WM_QUIT itself is dispatched
  // before the test at the top of the next pass ends the loop.
  MSG msg = {};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      RenderFrame();
    }
  }

  // The run ends with nothing of the renderer left behind, before its window class goes.
  ReleaseRenderer();
  UnregisterClassA(kWindowClassName, wc.hInstance);
  return 0;
}
