// demo_harness.cpp - see demo_harness.h.
#include "demo_harness.h"

#include <d3d9_software.h>
#include <win32_system.h>
#include <windows.h>

#include <filesystem>

#include "app/app.h"
#include "renderer/renderer.h"

namespace demo_harness {

bool StartDemo(const Options& options, std::string* pError) {
  std::error_code ec;
  std::filesystem::current_path(options.workingFolder, ec);
  if (ec) {
    *pError = "cannot enter " + options.workingFolder + ": " + ec.message();
    return false;
  }
  win32::SystemOptions system;
  system.backend = "headless";
  // The screen must hold the largest window asked for, frame and menu included.
  system.screenWidth = std::max(1920, options.clientWidth + 200);
  system.screenHeight = std::max(1080, options.clientHeight + 200);
  // A script that ran out would close the window: it waits for more frames than any run draws.
  system.scriptText = "clock " + std::to_string(options.clockMs) + "\nframes 1000000\n";
  system.hasScriptText = true;
  int nExit = 0;
  if (!win32::StartWindowSystem(system, pError, &nExit)) return false;
  d3d9sw::SetRasterThreadCount(options.threads);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = kWindowClassName;
  if (RegisterClassA(&wc) == 0) {
    *pError = "RegisterClassA failed";
    return false;
  }
  HWND hWnd = CreateWindowExA(0, kWindowClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, kWindowWidth,
                              kWindowHeight, GetDesktopWindow(), NULL, wc.hInstance, NULL);
  if (hWnd == NULL) {
    *pError = "CreateWindowExA failed";
    return false;
  }
  g_hWnd = hWnd;
  ShowWindow(hWnd, SW_SHOWDEFAULT);
  if (!InitRenderer(hWnd)) {
    *pError = "the renderer did not start (is Media/ complete?)";
    return false;
  }
  if (options.clientWidth > 0 && options.clientHeight > 0) {
    // The frame and menu around the client area stay as they are; WM_SIZE rebuilds the renderer.
    RECT rcWindow, rcClient;
    GetWindowRect(hWnd, &rcWindow);
    GetClientRect(hWnd, &rcClient);
    int nExtraX = (rcWindow.right - rcWindow.left) - rcClient.right;
    int nExtraY = (rcWindow.bottom - rcWindow.top) - rcClient.bottom;
    MoveWindow(hWnd, rcWindow.left, rcWindow.top, options.clientWidth + nExtraX,
               options.clientHeight + nExtraY, TRUE);
    GetClientRect(hWnd, &rcClient);
    if (rcClient.right != options.clientWidth || rcClient.bottom != options.clientHeight) {
      *pError = "the window system gave a client area of " + std::to_string(rcClient.right) + "x" +
                std::to_string(rcClient.bottom);
      return false;
    }
    if (g_lpD3DDevice == NULL) {
      *pError = "the renderer did not survive the resize";
      return false;
    }
  }
  // Let the window system read the script (the fixed clock) before the first frame.
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return true;
}

void StopDemo() {
  ReleaseRenderer();
  if (g_hWnd != NULL) DestroyWindow(g_hWnd);
  g_hWnd = NULL;
  UnregisterClassA(kWindowClassName, GetModuleHandleA(NULL));
  win32::StopWindowSystem();
  d3d9sw::SetRasterThreadCount(0);
}

const char* ModeName(int mode) {
  static const char* const kNames[4] = {"Normal texture", "Diffuse texture", "Light dot3 Normal texture",
                                        "Light dot3 Normal texture + Diffuse texture"};
  return mode >= 0 && mode < 4 ? kNames[mode] : "unknown";
}

}  // namespace demo_harness
