// test_support.cpp - the test program behind test_support.h.
#include "test_support.h"

#include <gtest/gtest.h>
#include <win32_resources.h>

namespace win32_test {

// RecordingProc appends to g_log and TestDialogProc fills g_dialog; the tests read both, and
// StartHeadless resets both.
std::vector<Delivered> g_log;
DialogLog g_dialog;

namespace {

using namespace win32::rc;

// The test program's templates, linked in like a program's own.
const win32::MenuResource kTestMenu(kMenuId, {
    POPUP("File", {
        MENUITEM("Open dialog\tD", kCmdOpenDialog),
        SEPARATOR(),
        MENUITEM("Other", kCmdOther),
    }),
});

// OK and kHelpButton end this dialog with their own identifiers, as TestDialogProc shows; the
// static text sends no command.
const win32::DialogResource kTestDialog(kDialogId, {
    .x = 0, .y = 0, .cx = 196, .cy = 95,
    .style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    .caption = "Test dialog",
    .pointSize = 8, .typeface = "MS Sans Serif",
    .controls = {
        DEFPUSHBUTTON("Close", IDOK, 72, 74, 50, 14),
        PUSHBUTTON("Help", kHelpButton, 130, 74, 50, 14),
        LTEXT("Some text", IDC_STATIC, 7, 7, 85, 8),
    },
});

// Records that WM_INITDIALOG arrived, the low word of each command, and whether the owner was
// enabled when a command came.
INT_PTR CALLBACK TestDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      g_dialog.initSeen = true;
      return FALSE;
    case WM_COMMAND:
      // This is read while the dialog is still open, so an owner that a modal dialog disables
      // leaves false here.
      g_dialog.ownerEnabledWhileOpen = IsWindowEnabled(GetParent(hDlg)) != FALSE;
      g_dialog.commands.push_back(LOWORD(wParam));
      // Like the demo's help dialog: only its OK button ends it; IDCANCEL does not.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == kHelpButton) EndDialog(hDlg, LOWORD(wParam));
      return FALSE;
    default:
      return FALSE;
  }
}

// Each message is logged before it is handled, so WM_DESTROY and the messages handled here appear
// in g_log as well.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_log.push_back({hWnd, msg, wParam, lParam});
  switch (msg) {
    case WM_DESTROY:
      // This posted quit is what ends RunLoop once the window is destroyed.
      PostQuitMessage(0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == 'D') {
        // Frame counts taken just before and after the modal DialogBoxParamA show whether frames
        // went on being presented while the dialog ran.
        g_dialog.framesWhenOpened = win32::PresentedFrameCount();
        g_dialog.result = DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), hWnd,
                                          TestDialogProc, 0);
        g_dialog.framesWhenClosed = win32::PresentedFrameCount();
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCmdOpenDialog) {
        g_dialog.result = DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), hWnd,
                                          TestDialogProc, 0);
      }
      break;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace

void StartHeadless(const char* script, const std::string& traceFile) {
  g_log.clear();
  g_dialog = DialogLog{};
  win32::SystemOptions options;
  options.backend = "headless";
  if (script) {
    options.hasScriptText = true;
    options.scriptText = script;
  }
  options.traceMessagesPath = traceFile;
  std::string error;
  int exitCode = 0;
  // An ASSERT inside a helper returns only from the helper, so the calling test goes on after a
  // failed start.
  ASSERT_TRUE(win32::StartWindowSystem(options, &error, &exitCode)) << error;
}

HWND CreateTestWindow(bool withMenu) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = withMenu ? MAKEINTRESOURCE(kMenuId) : nullptr;
  wc.lpszClassName = "TestWindow";
  EXPECT_NE(RegisterClassA(&wc), 0);
  return CreateWindowExA(0, "TestWindow", "Test", WS_OVERLAPPEDWINDOW, 660, 240, 600, 600,
                         GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
}

int RunLoop(HWND hWnd) {
  MSG msg{};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      int width = 0, height = 0;
      // Once the window is destroyed the size query fails, and the loop peeks again and finds the
      // WM_QUIT that WM_DESTROY posted.
      if (!win32::GetWindowClientSize(hWnd, &width, &height)) continue;
      // A minimised window reports a zero size, so a 1 x 1 frame is presented in its place.
      if (width == 0 || height == 0) width = height = 1;
      std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x000000FFu);
      win32::PresentWindowFrame(hWnd, pixels.data(), width, height, width * 4, true);
    }
  }
  return static_cast<int>(msg.wParam);
}

std::vector<Delivered> Only(UINT msg) {
  std::vector<Delivered> r;
  for (const Delivered& d : g_log)
    if (d.msg == msg) r.push_back(d);
  return r;
}

std::vector<UINT> Sequence(HWND hWnd) {
  std::vector<UINT> r;
  for (const Delivered& d : g_log)
    if (d.hWnd == hWnd) r.push_back(d.msg);
  return r;
}

}  // namespace win32_test
