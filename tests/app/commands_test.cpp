// commands_test.cpp - keys and menu commands change the display variables; the help dialog is
// modal and ends only through its button or Enter; closing ends the run with exit code 0.
//
// The tables run in the test process through the window procedure; the dialog and the exit codes
// run the demo's executable headless with scripts.
#include <gtest/gtest.h>
#include <win32_system.h>
#include <windows.h>

#include <algorithm>

#include "app/app.h"
#include "demo_run.h"

namespace {

using demo_test::RunDemo;
using demo_test::ScratchDir;

struct SDisplayState {
  int nShowPhase;
  bool bWireframe;
  bool bShowTangentSpace;
};

void ResetDisplay() {
  g_nShowPhase = 3;
  g_bWireframe = false;
  g_bShowTangentSpace = false;
}

struct SCommandCase {
  UINT uMsg;
  WPARAM wParam;
  SDisplayState after;  // from the initial state (3, false, false)
};

class CommandTable : public ::testing::TestWithParam<SCommandCase> {};

TEST_P(CommandTable, ChangesTheDisplayVariablesFromTheInitialState) {
  const SCommandCase& c = GetParam();
  ResetDisplay();
  // No window is needed: the procedure acts on the variables, then the default handling of an
  // unknown window returns 0.
  WndProc(NULL, c.uMsg, c.wParam, 0);
  EXPECT_EQ(g_nShowPhase, c.after.nShowPhase);
  EXPECT_EQ(g_bWireframe, c.after.bWireframe);
  EXPECT_EQ(g_bShowTangentSpace, c.after.bShowTangentSpace);
}

INSTANTIATE_TEST_SUITE_P(
    KeysAndMenu, CommandTable,
    ::testing::Values(
        SCommandCase{WM_KEYDOWN, 'W', {3, true, false}}, SCommandCase{WM_KEYDOWN, VK_F1, {0, false, false}},
        SCommandCase{WM_KEYDOWN, VK_F2, {1, false, false}}, SCommandCase{WM_KEYDOWN, VK_F3, {2, false, false}},
        SCommandCase{WM_KEYDOWN, VK_F4, {3, false, false}}, SCommandCase{WM_KEYDOWN, VK_F5, {3, false, true}},
        // Unhandled keys: lower-case codes are not virtual keys, F6 and Esc do nothing.
        SCommandCase{WM_KEYDOWN, 'w', {3, false, false}}, SCommandCase{WM_KEYDOWN, VK_F6, {3, false, false}},
        SCommandCase{WM_KEYDOWN, VK_ESCAPE, {3, false, false}},
        SCommandCase{WM_COMMAND, 40002, {3, true, false}}, SCommandCase{WM_COMMAND, 40003, {3, false, true}},
        SCommandCase{WM_COMMAND, 40006, {0, false, false}}, SCommandCase{WM_COMMAND, 40007, {1, false, false}},
        SCommandCase{WM_COMMAND, 40008, {2, false, false}}, SCommandCase{WM_COMMAND, 40009, {3, false, false}},
        // Only the low word is the command; the notification code in the high word is ignored.
        SCommandCase{WM_COMMAND, MAKELONG(40006, 1), {0, false, false}},
        SCommandCase{WM_COMMAND, 40004, {3, false, false}}, SCommandCase{WM_COMMAND, 40005, {3, false, false}},
        // Key codes sent as commands, and commands sent as keys, do nothing.
        SCommandCase{WM_COMMAND, VK_F1, {3, false, false}}, SCommandCase{WM_KEYUP, VK_F1, {3, false, false}}));

TEST(Commands, TogglesFlipBackAndModesDoNotCycle) {
  ResetDisplay();
  OnKeyDown('W');
  OnKeyDown('W');
  OnCommand(40003);
  OnKeyDown(VK_F5);
  EXPECT_FALSE(g_bWireframe);
  EXPECT_FALSE(g_bShowTangentSpace);
  OnKeyDown(VK_F2);
  OnKeyDown(VK_F2);
  EXPECT_EQ(g_nShowPhase, 1);
  ResetDisplay();
}

// The headless runs: each script ends with `close` where the run should end normally.
struct SScriptCase {
  const char* pszName;
  const char* pszScript;
  int nExitCode;
};

class ScriptedRun : public ::testing::TestWithParam<SScriptCase> {};

TEST_P(ScriptedRun, EndsWithTheExpectedExitCode) {
  ScratchDir dir;
  demo_test::DemoResult result = RunDemo(dir, GetParam().pszScript);
  EXPECT_EQ(result.nExitCode, GetParam().nExitCode) << result.stderrText;
  EXPECT_EQ(result.stderrText.find("Cannot"), std::string::npos) << result.stderrText;
}

// While the help dialog is open no frame is drawn, so `frames` cannot complete and the window
// system ends the run (exit code 3); Esc does not close the dialog, Enter and the button do.
INSTANTIATE_TEST_SUITE_P(
    Headless, ScriptedRun,
    ::testing::Values(SScriptCase{"StartAndClose", "frames 2\nclose\n", 0},
                      SScriptCase{"EveryKey", "key F1\nframes 1\nkey F2\nframes 1\nkey F3\nframes 1\nkey F4\nframes 1\n"
                                              "key W\nframes 1\nkey F5\nframes 1\nkey W 3\nframes 1\nclose\n", 0},
                      SScriptCase{"EveryMenuCommand", "menu 40006\nframes 1\nmenu 40007\nframes 1\nmenu 40008\nframes 1\n"
                                                      "menu 40009\nframes 1\nmenu 40002\nmenu 40003\nframes 1\nclose\n", 0},
                      SScriptCase{"HelpByKeyIsModal", "key H\nframes 1\n", 3},
                      SScriptCase{"HelpByMenuIsModal", "menu 40001\nframes 1\n", 3},
                      SScriptCase{"HelpIgnoresEscape", "key H\ndialog-key ESCAPE\nframes 1\n", 3},
                      SScriptCase{"HelpIgnoresCancel", "key H\ndialog-button 2\nframes 1\n", 3},
                      SScriptCase{"HelpEndsWithEnter", "key H\ndialog-key RETURN\nframes 1\nclose\n", 0},
                      // H held: the repeats reach the open dialog, so Enter ends the only one.
                      SScriptCase{"HelpByHeldKeyOpensOneDialog", "key H 9\ndialog-key RETURN\nframes 1\nclose\n", 0},
                      SScriptCase{"HelpEndsWithClose", "menu 40001\ndialog-button 1\nframes 1\nclose\n", 0}),
    [](const ::testing::TestParamInfo<SScriptCase>& info) { return std::string(info.param.pszName); });

}  // namespace

namespace {

TEST(ExitCode, ClassThatCannotBeRegisteredEndsWithMinusOneAndItsBox) {
  win32::SystemOptions options;
  options.backend = "headless";
  std::string error;
  int nExit = 0;
  ASSERT_TRUE(win32::StartWindowSystem(options, &error, &nExit)) << error;
  // A class of the same name already exists, so the program's registration fails.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = kWindowClassName;
  ASSERT_NE(RegisterClassA(&wc), 0);
  ::testing::internal::CaptureStderr();
  int nResult = wWinMain(NULL, NULL, NULL, SW_SHOWDEFAULT);
  std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(nResult, -1);
  EXPECT_NE(text.find("Cannot register window class"), std::string::npos) << text;
  EXPECT_EQ(text.find("Cannot create window"), std::string::npos) << text;
  EXPECT_NE(UnregisterClassA(kWindowClassName, GetModuleHandleA(NULL)), FALSE) << "the program's failure leaves the class alone";
  win32::StopWindowSystem();
}

}  // namespace

namespace {

// The frames of a call log, each from its BeginScene to its Present.
std::vector<std::vector<std::string>> SplitFrames(const std::vector<std::string>& vCalls) {
  std::vector<std::vector<std::string>> vFrames;
  bool bInFrame = false;
  for (const std::string& call : vCalls) {
    if (call == "BeginScene()") {
      vFrames.emplace_back();
      bInFrame = true;
    }
    if (bInFrame) vFrames.back().push_back(call);
    if (call.rfind("Present(", 0) == 0) bInFrame = false;
  }
  return vFrames;
}

bool Contains(const std::vector<std::string>& vFrame, const std::string& call) {
  return std::find(vFrame.begin(), vFrame.end(), call) != vFrame.end();
}

TEST(Commands, KeysTakeEffectInTheNextFrameOfARun) {
  ScratchDir dir;
  demo_test::DemoResult result = RunDemo(dir, "frames 1\nkey F1\nkey W\nkey F5\nframes 1\nmenu 40009\nmenu 40002\nframes 1\nclose\n", true);
  ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
  std::vector<std::vector<std::string>> vFrames = SplitFrames(result.vCalls);
  ASSERT_GE(vFrames.size(), 3u);
  const std::vector<std::string>& before = vFrames[vFrames.size() - 3];
  const std::vector<std::string>& after = vFrames[vFrames.size() - 2];
  const std::vector<std::string>& last = vFrames.back();
  // Before the keys: mode 3, solid, no overlay.
  EXPECT_TRUE(Contains(before, "SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID)"));
  EXPECT_TRUE(Contains(before, "SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)"));
  EXPECT_FALSE(Contains(before, "SetFVF(D3DFVF_XYZ|D3DFVF_DIFFUSE)"));
  // F1, W, F5: mode 0, wireframe, overlay.
  EXPECT_TRUE(Contains(after, "SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME)"));
  EXPECT_TRUE(Contains(after, "SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2)"));
  EXPECT_FALSE(Contains(after, "SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)"));
  EXPECT_TRUE(Contains(after, "SetFVF(D3DFVF_XYZ|D3DFVF_DIFFUSE)"));
  // Menu 40009 and 40002: mode 3 again, solid, overlay still on.
  EXPECT_TRUE(Contains(last, "SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID)"));
  EXPECT_TRUE(Contains(last, "SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)"));
  EXPECT_TRUE(Contains(last, "SetFVF(D3DFVF_XYZ|D3DFVF_DIFFUSE)"));
}

}  // namespace
