// Messages a window receives on create, show, size changes and close, and the message loop's
// contract: one message per PeekMessageA, WM_QUIT last and dispatched before the loop ends.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace win32_test;

namespace {

// Each test stops the window system on teardown, so the next test's StartHeadless starts from
// nothing.
class WindowMessages : public ::testing::Test {
 protected:
  void TearDown() override { win32::StopWindowSystem(); }
};

// Works on a copy and removes every message listed in `drop`; the rest keep their order.
std::vector<UINT> Without(std::vector<UINT> seq, std::initializer_list<UINT> drop) {
  std::erase_if(seq, [&](UINT m) { return std::find(drop.begin(), drop.end(), m) != drop.end(); });
  return seq;
}

TEST_F(WindowMessages, CreateShowAndUpdateSendTheirMessagesInOrder) {
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  ASSERT_NE(h, nullptr);
  // Creation alone sends just these three messages; WM_SIZE waits for the first show.
  EXPECT_EQ(Sequence(h), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE}));
  EXPECT_TRUE(Only(WM_SIZE).empty()) << "no WM_SIZE before the window is shown";

  g_log.clear();
  // ShowWindow returns the earlier visibility, which is FALSE for a new window; the first show's
  // WM_SIZE packs the client width 584 in the low word and the height 542 in the high word.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWDEFAULT));
  EXPECT_TRUE(UpdateWindow(h));
  EXPECT_EQ(Sequence(h), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_SIZE,
                                            WM_MOVE, WM_PAINT}));
  auto sizes = Only(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(LOWORD(sizes[0].lParam), 584);
  EXPECT_EQ(HIWORD(sizes[0].lParam), 542);

  g_log.clear();
  EXPECT_TRUE(ShowWindow(h, SW_SHOW)) << "returns the previous visibility";
  EXPECT_TRUE(Only(WM_SIZE).empty()) << "showing again sends no WM_SIZE";
}

// A 600 x 600 frame loses 16 columns to its borders, and 58 rows with a menu or 39 without, so the
// menu bar takes 19 rows; AdjustWindowRect must turn each client size back into 600 x 600.
TEST_F(WindowMessages, ClientAreaOfA600By600WindowFollowsItsFrame) {
  StartHeadless(nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  struct Case {
    bool menu;
    LONG width, height;
  } cases[] = {{true, 584, 542}, {false, 584, 561}};
  for (const Case& c : cases) {
    StartHeadless(nullptr);
    HWND h = CreateTestWindow(c.menu);
    RECT rc{-1, -1, -1, -1};
    ASSERT_TRUE(GetClientRect(h, &rc));
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, c.width) << "menu " << c.menu;
    EXPECT_EQ(rc.bottom, c.height) << "menu " << c.menu;
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(h, &outer));
    EXPECT_EQ(outer.left, 660);
    EXPECT_EQ(outer.top, 240);
    RECT adjusted{0, 0, c.width, c.height};
    AdjustWindowRect(&adjusted, WS_OVERLAPPEDWINDOW, c.menu);
    EXPECT_EQ(adjusted.right - adjusted.left, 600);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 600);
  }
}

// An 800 x 600 resize yields 784 x 542 by the same 16 and 58; the repeated size sends nothing;
// maximised, 1080 less 42 rows of caption and menu bar (39 - 16 = 23 plus 19) gives 1038.
TEST_F(WindowMessages, ScriptedSizeChangesSendOneWmSizeEach) {
  StartHeadless(
      "frames 1\n"
      "resize 800 600\n"
      "resize 800 600   # the same size again: no message\n"
      "minimize\n"
      "restore\n"
      "maximize\n"
      "restore\n"
      "frames 1\n"
      "close\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  UpdateWindow(h);
  EXPECT_EQ(RunLoop(h), 0);

  struct Expected {
    WPARAM type;
    int width, height;
  } expected[] = {
      {SIZE_RESTORED, 584, 542},    // first show
      {SIZE_RESTORED, 784, 542},    // resize
      {SIZE_MINIMIZED, 0, 0},       // minimise
      {SIZE_RESTORED, 784, 542},    // restore
      {SIZE_MAXIMIZED, 1920, 1038}, // the screen less caption and menu bar
      {SIZE_RESTORED, 784, 542},    // restore
  };
  auto sizes = Only(WM_SIZE);
  ASSERT_EQ(sizes.size(), std::size(expected));
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].wParam, expected[i].type) << "WM_SIZE " << i;
    EXPECT_EQ(LOWORD(sizes[i].lParam), expected[i].width) << "WM_SIZE " << i;
    EXPECT_EQ(HIWORD(sizes[i].lParam), expected[i].height) << "WM_SIZE " << i;
  }
  EXPECT_EQ(Only(WM_ENTERSIZEMOVE).size(), 2u);
}

// The close box and Alt+F4 must follow one path; the log is cleared after ShowWindow, and key and
// paint messages are dropped, so both scripts compare against the same sequence.
TEST_F(WindowMessages, CloseBoxAndAltF4EndInDestroyAndQuit) {
  for (const char* script : {"close\n", "key ALT+F4\n"}) {
    SCOPED_TRACE(script);
    StartHeadless(script);
    HWND h = CreateTestWindow();
    ShowWindow(h, SW_SHOWDEFAULT);
    g_log.clear();
    EXPECT_EQ(RunLoop(h), 0);
    EXPECT_FALSE(IsWindow(h));
    auto seq = Without(Sequence(h), {WM_SYSKEYDOWN, WM_KEYDOWN, WM_SYSKEYUP, WM_KEYUP, WM_PAINT});
    EXPECT_EQ(seq, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  }
}

// The ten-pass limit stops the loop if WM_QUIT never comes; every pass must find a message.
TEST_F(WindowMessages, PeekRemovesOneMessageAtATimeAndWmQuitComesLast) {
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostQuitMessage(7);  // posted before the others, yet retrieved after them
  PostMessageA(h, WM_USER + 2, 0, 0);
  PostMessageA(nullptr, WM_USER + 3, 0, 0);  // a thread message

  std::vector<UINT> seen;
  MSG msg{};
  int passes = 0;
  while (msg.message != WM_QUIT && passes < 10) {
    ++passes;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    seen.push_back(msg.message);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);  // dispatching WM_QUIT does nothing and returns 0
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(Only(WM_USER + 1).size(), 1u);
  EXPECT_EQ(Only(WM_USER + 3).size(), 0u) << "thread messages reach no procedure";
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit is taken once";
}

// PM_NOREMOVE leaves WM_USER + 1 queued; a range filter then takes WM_USER + 2 ahead of it, a
// window filter takes WM_USER + 1, and the queue ends empty.
TEST_F(WindowMessages, PeekHonoursNoRemoveAndFilters) {
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessageA(&msg, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// "key W 3" sends three presses and one release, and only the repeats set bit 30, the previous key
// state; two key commands give two WM_KEYUP, and the key name "f1" is accepted in lower case.
TEST_F(WindowMessages, KeysArriveAsPostedKeyDownsWithAutoRepeat) {
  StartHeadless("key W 3\nkey f1\nclose\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  RunLoop(h);
  auto downs = Only(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(downs[i].wParam, static_cast<WPARAM>('W'));
    EXPECT_EQ((downs[i].lParam >> 30) & 1, i > 0 ? 1 : 0) << "previous-state bit of press " << i;
  }
  EXPECT_EQ(downs[3].wParam, static_cast<WPARAM>(VK_F1));
  EXPECT_EQ(Only(WM_KEYUP).size(), 2u);
}

// The script's "menu 50002" reaches the window as a WM_COMMAND for kCmdOther.
TEST_F(WindowMessages, MenuCommandsArriveAsWmCommand) {
  StartHeadless("menu 50002\nclose\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  RunLoop(h);
  auto commands = Only(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), kCmdOther);
  EXPECT_EQ(HIWORD(commands[0].wParam), 0) << "menu commands carry notification code 0";
}

TEST_F(WindowMessages, WmSizeBeforeTheLoopRunsIsDeliveredDuringShowWindow) {
  // The demo starts its renderer after ShowWindow; the WM_SIZE of the first show must already be
  // through by then, so that the renderer never sees it.
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  // The count is taken right after ShowWindow, before UpdateWindow and before any message is
  // dispatched, so the single WM_SIZE must be sent inside ShowWindow itself.
  size_t before = Only(WM_SIZE).size();
  UpdateWindow(h);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(Only(WM_SIZE).size(), 1u);
}

}  // namespace
