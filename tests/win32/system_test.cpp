// Classes, module lookup, bad handles, scripts that are refused, screenshots, the scripted clock
// and the message trace.
#include <png.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "test_support.h"

using namespace win32_test;

namespace {

// TearDown stops the window system after every test, so each test begins with its own
// StartHeadless.
class System : public ::testing::Test {
 protected:
  void TearDown() override { win32::StopWindowSystem(); }
};

std::string OwnFileName() {
  char buffer[PATH_MAX] = {};
  // readlink writes no terminating zero, so its returned length sets the string; on failure n is
  // -1 and the path is empty, and find_last_of then gives npos, whose + 1 wraps to 0, so the whole
  // empty string comes back.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(path.find_last_of('/') + 1);
}

// The process id in the name keeps two test programs that run at once from sharing files in the
// temporary directory.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("win32_test_" + std::to_string(getpid()) + "_" + name);
}

// The program must be found by its own file name, with or without ".exe" and in any case; near
// misses such as a bare ".exe", an empty name or another extension are refused; a loaded shared
// library is found but is not the program's handle.
TEST_F(System, ModuleLookupByFileName) {
  StartHeadless(nullptr);
  HMODULE exe = GetModuleHandleA(nullptr);
  ASSERT_NE(exe, nullptr);
  std::string own = OwnFileName();
  std::string upper = own;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // isExe: the lookup must equal GetModuleHandleA(nullptr); found: it must return any handle at
  // all.
  struct Case {
    std::string name;
    bool isExe;
    bool found;
  } cases[] = {
      {own, true, true},
      {own + ".exe", true, true},
      {upper + ".EXE", true, true},
      {"d3d_tessaloon_missing.exe", false, false},
      {own + ".dll", false, false},
      {".exe", false, false},
      {"", false, false},
      {"libc.so.6", false, true},
  };
  for (const Case& c : cases) {
    HMODULE m = GetModuleHandleA(c.name.c_str());
    EXPECT_EQ(m != nullptr, c.found) << c.name;
    EXPECT_EQ(m == exe, c.isExe) << c.name;
  }
}

// CreateTestWindow has already registered "TestWindow", so the first RegisterClassA below fails as
// a duplicate; a null WNDCLASSA and a null class name also give 0.
TEST_F(System, ClassRegistrationRules) {
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  ASSERT_NE(h, nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "testwindow";  // names compare without case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  wc.lpszClassName = nullptr;
  EXPECT_EQ(RegisterClassA(&wc), 0);

  // Unregistering fails while a window of the class exists, succeeds after DestroyWindow and fails
  // a second time; a window of the removed class can then no longer be created.
  EXPECT_FALSE(UnregisterClassA("TestWindow", nullptr)) << "a window of the class lives";
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(UnregisterClassA("TestWindow", GetModuleHandleA(nullptr)));
  EXPECT_FALSE(UnregisterClassA("TestWindow", nullptr)) << "already gone";
  EXPECT_EQ(CreateWindowExA(0, "TestWindow", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// The test program links in a menu only under kMenuId, so a class that asks for menu 4242 makes
// window creation return null.
TEST_F(System, MissingClassMenuFailsWindowCreation) {
  StartHeadless(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszMenuName = MAKEINTRESOURCE(4242);
  wc.lpszClassName = "NoMenu";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(CreateWindowExA(0, "NoMenu", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr),
            nullptr);
}

// A null handle and the handle of a destroyed window must both make each call fail or return 0,
// and must leave out-parameters as they were.
TEST_F(System, BadHandlesFailWithoutCrashing) {
  StartHeadless(nullptr);
  HWND dead = CreateTestWindow();
  DestroyWindow(dead);
  for (HWND bad : {static_cast<HWND>(nullptr), dead}) {
    RECT rc{1, 2, 3, 4};
    EXPECT_FALSE(GetClientRect(bad, &rc));
    EXPECT_EQ(rc.left, 1) << "nothing written";
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(bad));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_EQ(SendMessageA(bad, WM_USER, 0, 0), 0);
    EXPECT_EQ(DefWindowProcA(bad, WM_CLOSE, 0, 0), 0);
    int w = -1, h = -1;
    EXPECT_FALSE(win32::GetWindowClientSize(bad, &w, &h));
    uint32_t pixel = 0;
    EXPECT_FALSE(win32::PresentWindowFrame(bad, &pixel, 1, 1, 4, false));
  }
  EXPECT_FALSE(PostMessageA(dead, WM_USER, 0, 0));
  EXPECT_FALSE(GetClientRect(GetDesktopWindow(), nullptr));
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(System, ScriptsWithErrorsAreRefusedWithTheirLine) {
  struct Case {
    const char* script;
    int line;
    const char* fragment;
  } cases[] = {
      {"jump 3\n", 1, "unknown command \"jump\""},
      {"# fine\n\nkey\n", 3, "wrong number of arguments"},
      {"key F13\n", 1, "unknown key name \"F13\""},
      {"key A 0\n", 1, "COUNT must be a whole number from 1"},
      {"frames\n", 1, "frames N"},
      {"frames -1\n", 1, "N must be"},
      {"resize 800\n", 1, "resize W H"},
      {"resize 0 600\n", 1, "W must be"},
      {"menu 65536\n", 1, "ID must be"},
      {"clock 4294967296\n", 1, "MS must be"},
      {"close now\n", 1, "takes no arguments"},
      {"screenshot a b\n", 1, "one word"},
      {"key A\r\nkey B extra\n", 2, "COUNT must be"},
      {"key\x01\n", 1, "unknown command \"key?\""},
  };
  for (const Case& c : cases) {
    win32::SystemOptions options;
    options.backend = "headless";
    options.hasScriptText = true;
    options.scriptText = c.script;
    std::string error;
    int exitCode = 0;
    EXPECT_FALSE(win32::StartWindowSystem(options, &error, &exitCode)) << c.script;
    EXPECT_EQ(exitCode, win32::kExitScriptError);
    EXPECT_NE(error.find("script:" + std::to_string(c.line) + ":"), std::string::npos) << error;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  // A script file that cannot be opened is refused with the same exit code as a script with
  // errors.
  win32::SystemOptions missing;
  missing.backend = "headless";
  missing.scriptPath = "/nonexistent/script.txt";
  std::string error;
  int exitCode = 0;
  EXPECT_FALSE(win32::StartWindowSystem(missing, &error, &exitCode));
  EXPECT_EQ(exitCode, win32::kExitScriptError);
}

// The directory is removed first, so the screenshot command must create it; the PNG read back must
// be the 584 x 542 client area, and its first pixel must be pure blue, from RunLoop's 0x000000FF.
TEST_F(System, ScreenshotKeepsTheLastPresentedFrame) {
  auto dir = TempPath("shots");
  std::filesystem::remove_all(dir);
  std::string script = "frames 2\nscreenshot " + (dir / "a.png").string() + "\nclose\n";
  StartHeadless(script.c_str());
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  RunLoop(h);  // presents solid blue frames of the client size

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "a.png").string().c_str()))
      << image.message;
  // PNG_FORMAT_RGB gives three bytes per pixel, so rgb[0..2] are the red, green and blue of the
  // top-left pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 584u);
  EXPECT_EQ(image.height, 542u);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 255);
  std::filesystem::remove_all(dir);
}

// The vector passed in becomes the window's frame, and the frame shown before comes back in it:
// after the second call `second` holds the pixels of `first`.
TEST_F(System, AFrameHandedOverBecomesTheWindowsAndItsStorageComesBack) {
  StartHeadless(nullptr);
  HWND h = CreateTestWindow();
  std::vector<uint32_t> first(6, 0x00112233u), second(6, 0x00445566u);
  ASSERT_TRUE(win32::PresentWindowFrameTaking(h, first, 3, 2, false));
  EXPECT_EQ(first.size(), 6u) << "storage of the frame's size comes back";
  ASSERT_TRUE(win32::PresentWindowFrameTaking(h, second, 3, 2, false));
  win32::PresentedFrame shown;
  ASSERT_TRUE(win32::GetPresentedFrame(h, &shown));
  ASSERT_NE(shown.pixels, nullptr);
  EXPECT_EQ(shown.width, 3);
  EXPECT_EQ(shown.height, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown.pixels[i], 0x00445566u) << i;
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(second[0], 0x00112233u) << "the frame shown before comes back";
  // A size that does not match, or a dead window: refused, nothing taken.
  std::vector<uint32_t> odd(5, 0x00778899u);
  // Five pixels cannot make a 3 x 2 frame, so the call is refused and neither the vector nor the
  // shown frame changes; the same holds once the window is destroyed.
  EXPECT_FALSE(win32::PresentWindowFrameTaking(h, odd, 3, 2, false));
  EXPECT_EQ(odd, std::vector<uint32_t>(5, 0x00778899u));
  ASSERT_TRUE(win32::GetPresentedFrame(h, &shown));
  EXPECT_EQ(shown.pixels[0], 0x00445566u);
  DestroyWindow(h);
  std::vector<uint32_t> late(6, 1u);
  EXPECT_FALSE(win32::PresentWindowFrameTaking(h, late, 3, 2, false));
  EXPECT_EQ(late, std::vector<uint32_t>(6, 1u));
}

// A screenshot under /proc cannot be written, so the run ends by throwing RunAborted out of
// RunLoop instead of returning.
TEST_F(System, ScreenshotThatCannotBeWrittenEndsTheRun) {
  StartHeadless("screenshot /proc/forbidden/a.png\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  EXPECT_THROW(RunLoop(h), win32::RunAborted);
}

// 4294967200 is 2^32 - 96; three 40 ms steps add 120, and after the 32-bit wrap 120 - 96 leaves
// 24.
TEST_F(System, ScriptedClockAdvancesWithPresentedFrames) {
  StartHeadless("clock 4294967200\nclock-step 40\nframes 3\nclose\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  RunLoop(h);
  // Three frames of 40 ms past 2^32 - 96: the clock wraps like the real one.
  EXPECT_EQ(timeGetTime(), 24u);
}

// The DWORD subtraction stays correct even if the clock wraps, and the test asks for only 15 of
// the 20 ms slept.
TEST_F(System, RealClockRunsWithoutAScript) {
  StartHeadless(nullptr);
  DWORD a = timeGetTime();
  Sleep(20);
  DWORD b = timeGetTime();
  EXPECT_GE(static_cast<DWORD>(b - a), 15u);
}

// In lParam=0x21e0248 the high word 0x21e is 542 and the low word 0x248 is 584, the client size of
// the first WM_SIZE; the leading spaces mean the test only accepts an indented WM_CLOSE line.
TEST_F(System, MessageTraceNamesEveryDelivery) {
  auto trace = TempPath("trace.txt");
  StartHeadless("close\n", trace.string());
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  RunLoop(h);
  win32::StopWindowSystem();
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (const char* needle : {"sent WM_CREATE", "sent WM_SIZE", "wParam=0x0 lParam=0x21e0248",
                             "sent WM_SYSCOMMAND", "  sent WM_CLOSE", "sent WM_DESTROY"})
    EXPECT_NE(s.find(needle), std::string::npos) << needle << "\n" << s;
  std::filesystem::remove(trace);
}

// The script runs out without "close", yet the main window is still closed, so RunLoop returns
// quit code 0 and the window is gone.
TEST_F(System, ScriptEndClosesTheMainWindow) {
  StartHeadless("frames 1\n");
  HWND h = CreateTestWindow();
  ShowWindow(h, SW_SHOWDEFAULT);
  EXPECT_EQ(RunLoop(h), 0);
  EXPECT_FALSE(IsWindow(h));
}

// With no window, no script and an empty queue, GetMessageA could never return, so it throws
// RunAborted; after a post it returns TRUE, and after PostQuitMessage(3) it returns FALSE with 3
// in wParam.
TEST_F(System, GetMessageWithNoPossibleInputEndsTheRun) {
  StartHeadless(nullptr);
  MSG msg;
  EXPECT_THROW(GetMessageA(&msg, nullptr, 0, 0), win32::RunAborted);
  PostMessageA(nullptr, WM_USER, 1, 2);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  PostQuitMessage(3);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
}

// SystemOptions overrides the default 1920 x 1080 screen; a backend name that is not built in
// makes StartWindowSystem fail with an error that names it.
TEST_F(System, ScreenSizeIsAnOption) {
  win32::SystemOptions options;
  options.backend = "headless";
  options.screenWidth = 800;
  options.screenHeight = 500;
  std::string error;
  int exitCode = 0;
  ASSERT_TRUE(win32::StartWindowSystem(options, &error, &exitCode));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 500);
  options.backend = "teletype";
  EXPECT_FALSE(win32::StartWindowSystem(options, &error, &exitCode));
  EXPECT_NE(error.find("\"teletype\" is not built into this program"), std::string::npos) << error;
}

}  // namespace
