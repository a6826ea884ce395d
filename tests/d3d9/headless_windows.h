// headless_windows.h - the window system started headless on a virtual screen, with a window
// class whose windows take DefWindowProc, and shown windows of a given client size: for tests
// that present into real (headless) windows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <launcher.h>
#include <win32_system.h>
#include <windows.h>

// Starts the headless window system on a screen of `screen` ("WxH") and registers `className`.
// Call with ASSERT_NO_FATAL_FAILURE.
inline void StartHeadlessWindows(const std::string& screen, const char* className) {
  launcher::Options options;
  std::string error;
  ASSERT_TRUE(launcher::ParseOptions({"--backend=headless", "--screen=" + screen}, &options, &error)) << error;
  int exitCode = 0;
  ASSERT_TRUE(win32::StartWindowSystem(options.system, &error, &exitCode)) << error;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  ASSERT_NE(RegisterClassA(&wc), 0);
}

// A shown window of `className` with the given style whose client area is `client` on the screen.
inline HWND NewShownWindow(const char* className, const char* title, DWORD style, RECT client) {
  EXPECT_TRUE(AdjustWindowRect(&client, style, FALSE));
  HWND h = CreateWindowExA(0, className, title, style, client.left, client.top, client.right - client.left,
                           client.bottom - client.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(h, nullptr);
  ShowWindow(h, SW_SHOWNORMAL);
  return h;
}
