// test_support.h - a small program for the window-system tests: a window class whose procedure
// records every message, a help-like dialog template, and a message loop shaped like the demo's
// (one message per pass, a frame presented whenever none waits).
#pragma once

#include <string>
#include <vector>

#include <win32_system.h>
#include <window_surface.h>
#include <windows.h>

namespace win32_test {

struct Delivered {
  HWND hWnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

extern std::vector<Delivered> g_log;

constexpr int kMenuId = 201;
constexpr int kDialogId = 201;
constexpr UINT kCmdOpenDialog = 50001;
constexpr UINT kCmdOther = 50002;
constexpr int kHelpButton = 7;  // a second button, which ends the dialog with its own identifier

// Starts the window system headless with this script (no script when `script` is nullptr).
void StartHeadless(const char* script, const std::string& traceFile = "");

// Registers the recording class "TestWindow" (with the menu kMenuId when withMenu) and creates an
// overlapped 600 x 600 window of it, not yet shown.
HWND CreateTestWindow(bool withMenu = true);

// The demo's loop: returns the WM_QUIT code. Each frame is a solid colour.
int RunLoop(HWND hWnd);

// The messages of one kind delivered so far, in order.
std::vector<Delivered> Only(UINT msg);
// Names of the messages to hWnd, in order, leaving out those in `skip`.
std::vector<UINT> Sequence(HWND hWnd);

// Dialog bookkeeping: what the dialog procedure saw.
struct DialogLog {
  std::vector<int> commands;  // low words of WM_COMMAND
  bool initSeen = false;
  bool ownerEnabledWhileOpen = true;
  INT_PTR result = -100;
  unsigned long framesWhenOpened = 0;
  unsigned long framesWhenClosed = 0;
};
extern DialogLog g_dialog;

}  // namespace win32_test
