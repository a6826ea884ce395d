// Modal dialogs from templates (Enter, Esc, the close box, buttons, EndDialog), the stop of the
// caller's loop while one is open, runs that cannot complete, and message boxes.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace win32_test;

namespace {

class Dialogs : public ::testing::Test {
 protected:
  void TearDown() override { win32::StopWindowSystem(); }
};

HWND StartWindow(const char* script) {
  StartHeadless(script);
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  UpdateWindow(h);
  return h;
}

TEST_F(Dialogs, OnlyWhatTheProcedureEndsOnClosesTheDialog) {
  struct Case {
    const char* script;
    std::vector<int> commands;  // what the dialog procedure received
    INT_PTR result;
  } cases[] = {
      // Esc and the close box send IDCANCEL, which this procedure ignores; Enter presses the
      // default button.
      {"frames 2\nkey D\ndialog-key ESCAPE\ndialog-close\ndialog-key RETURN\nframes 2\nclose\n",
       {IDCANCEL, IDCANCEL, IDOK}, IDOK},
      {"key D\ndialog-button 7\nclose\n", {kHelpButton}, kHelpButton},
      {"menu 50001\nclose\ndialog-button 1\nclose\n", {IDCANCEL, IDOK}, IDOK},
      {"key D\nkey RETURN\nclose\n", {IDOK}, IDOK},  // plain keys go to the open dialog
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HWND h = StartWindow(c.script);
    EXPECT_EQ(RunLoop(h), 0);
    EXPECT_TRUE(g_dialog.initSeen);
    EXPECT_EQ(g_dialog.commands, c.commands);
    EXPECT_EQ(g_dialog.result, c.result);
    EXPECT_FALSE(g_dialog.ownerEnabledWhileOpen) << "the owner is disabled while the dialog runs";
  }
}

TEST_F(Dialogs, TheCallersLoopDrawsNothingWhileTheDialogIsOpen) {
  HWND h = StartWindow(
      "frames 3\nkey D\ndialog-key ESCAPE\ndialog-key ESCAPE\ndialog-key RETURN\nframes 1\n"
      "close\n");
  RunLoop(h);
  EXPECT_GE(g_dialog.framesWhenOpened, 3u);
  EXPECT_EQ(g_dialog.framesWhenClosed, g_dialog.framesWhenOpened);
  EXPECT_TRUE(Only(WM_KEYDOWN).size() == 1u) << "keys pressed in the dialog do not reach the owner";
  // The owner was disabled and enabled again around the dialog.
  auto enables = Only(WM_ENABLE);
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_TRUE(IsWindow(h) == FALSE);
}

TEST_F(Dialogs, AutoRepeatGoesToTheWindowThatHasTheFocusAtEachRepeat) {
  // D held for nine presses: the first opens the dialog, whose modal loop then has the focus, so
  // the eight repeats and the release reach the dialog and no second dialog opens.
  HWND h = StartWindow("frames 1\nkey D 9\ndialog-key RETURN\nframes 1\nclose\n");
  EXPECT_EQ(RunLoop(h), 0);
  const auto downs = Only(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u) << "one press reaches the main window";
  EXPECT_EQ(downs[0].lParam & (LPARAM(1) << 30), 0) << "the first press is not a repeat";
  EXPECT_EQ(g_dialog.commands, std::vector<int>{IDOK});
  EXPECT_EQ(g_dialog.result, IDOK);
}

TEST_F(Dialogs, CommandsThatCannotCompleteEndTheRunWithTheirLine) {
  struct Case {
    const char* script;
    const char* fragment;
  } cases[] = {
      {"key D\nframes 5\n", "line 2: frames 5: cannot complete"},
      {"key D\ndialog-key ESCAPE\n", "script ended while a modal dialog waits"},
      {"dialog-button 1\n", "line 1: dialog-button 1: no dialog is open"},
      {"key D\ndialog-button 3\n", "has no button 3"},
      {"menu 999\n", "the menu has no command 999"},
      {"key D\nmenu 50002\n", "disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HWND h = StartWindow(c.script);
    try {
      RunLoop(h);
      ADD_FAILURE() << "the run should have been ended";
    } catch (const win32::RunAborted& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST_F(Dialogs, TemplateLookupFailsCleanly) {
  HWND h = StartWindow(nullptr);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(999), h, nullptr, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, nullptr, h, nullptr, 0), -1);
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777));
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), bogus, nullptr, 0), -1);
  HMODULE other = GetModuleHandleA("libc.so.6");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(DialogBoxParamA(other, MAKEINTRESOURCE(kDialogId), h, nullptr, 0), -1)
      << "templates live in the executable only";
  EXPECT_FALSE(EndDialog(h, 1)) << "not a dialog";
  EXPECT_TRUE(IsWindowEnabled(h));
}

TEST_F(Dialogs, DialogGeometryComesFromDialogUnits) {
  // 196 x 95 dialog units of an 8-point font: 294 x 154 pixels of client area; the dialog sits at
  // the owner's client origin.
  HWND h = StartWindow("key D\ndialog-key RETURN\nclose\n");
  static HWND s_dialog;
  static RECT s_client, s_outer;
  s_dialog = nullptr;
  struct Hook {
    static INT_PTR CALLBACK Proc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
      if (msg == WM_INITDIALOG) {
        s_dialog = d;
        GetClientRect(d, &s_client);
        GetWindowRect(d, &s_outer);
      }
      if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(d, IDOK);
      return FALSE;
    }
  };
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(kDialogId), h, Hook::Proc,
                            0),
            IDOK);
  ASSERT_NE(s_dialog, nullptr);
  EXPECT_FALSE(IsWindow(s_dialog)) << "the dialog is destroyed when it ends";
  EXPECT_EQ(s_client.right, 294);
  EXPECT_EQ(s_client.bottom, 154);
  RECT owner{};
  GetWindowRect(h, &owner);
  EXPECT_EQ(s_outer.left, owner.left + 8);
  EXPECT_EQ(s_outer.top, owner.top + 8 + 23 + 19);
}

TEST_F(Dialogs, MessageBoxesWriteToStderrAndAnswerWithTheDefaultButton) {
  HWND h = StartWindow(nullptr);
  struct Case {
    UINT type;
    int result;
  } cases[] = {
      {MB_ICONWARNING, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first is the default
      {MB_ABORTRETRYIGNORE, IDABORT},
      {7, 0},                               // not a button set
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int result = MessageBoxA(h, "Cannot initialize renderer", "Error", c.type);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << "type " << c.type;
    if (c.result) {
      EXPECT_NE(err.find("Error"), std::string::npos);
      EXPECT_NE(err.find("Cannot initialize renderer"), std::string::npos);
    }
  }
  EXPECT_TRUE(IsWindowEnabled(h)) << "the owner is enabled again";
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)), "x", "y", MB_OK),
            0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "no owner", nullptr, MB_OK), IDOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no owner"), std::string::npos);
}

}  // namespace
