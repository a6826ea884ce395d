// The launcher: its options, the program's command line, exit codes, the call-log variable, and
// the built-in tour run against a small program with the demo's keys, menu and help dialog.
#include <launcher.h>
#include <unistd.h>
#include <win32_resources.h>
#include <window_surface.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <gtest/gtest.h>

namespace {

// Stopping the window system after each test lets the next Run start it again from nothing.
class Launcher : public ::testing::Test {
 protected:
  void TearDown() override { win32::StopWindowSystem(); }
};

// The process id keeps these files apart from those of other test processes running at the same
// time.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("launcher_test_" + std::to_string(getpid()) + "_" + name);
}

// args is taken by value and outlives the call, so the char pointers into its strings stay valid
// while Run uses them; argv ends with the null pointer that C programs expect.
int RunWith(std::vector<std::string> args, launcher::EntryPoint entry) {
  args.insert(args.begin(), "/some/where/d3d_tessaloon");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return launcher::Run(static_cast<int>(args.size()), argv.data(), entry);
}

// Entries are plain function pointers and cannot capture anything, so they report what they
// received through this one global, which each test resets before a run.
struct EntryCall {
  bool called = false;
  std::filesystem::path folder;  // the working folder the entry runs in
  HINSTANCE instance = nullptr;
  std::wstring commandLine;
  int show = -1;
  std::string traceCalls;
};
EntryCall g_call;

// Returns 42 so a test can check that the entry's result becomes the exit code. The call-log
// variable is read here, from inside the entry, so the test sees the environment the program
// itself sees.
int WINAPI RecordingEntry(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nShowCmd) {
  g_call.called = true;
  g_call.folder = std::filesystem::current_path();
  g_call.instance = hInstance;
  g_call.commandLine = lpCmdLine;
  g_call.show = nShowCmd;
  const char* v = std::getenv(launcher::kTraceCallsVariable);
  g_call.traceCalls = v ? v : "";
  return 42;
}

// Dispatches messages until GetMessageA returns 0 or less, so this entry only ends if the run ends
// it from outside.
int WINAPI WaitingEntry(HINSTANCE, HINSTANCE, LPWSTR, int) {
  g_call.called = true;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

// Every listed option is parsed once. The rows show that --screen refuses a missing height, a zero
// width and an oversized width, and that anything after "--" goes to the program even when it
// looks like an option.
TEST_F(Launcher, OptionsAreParsedOrRefused) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string check;  // what to compare, as "field=value"
  } cases[] = {
      {{"--backend=headless"}, true, "backend=headless"},
      {{"--backend=gtk"}, false, ""},
      {{"--backend"}, false, ""},
      {{"--script=s.txt"}, true, "script=s.txt"},
      {{"--script="}, false, ""},
      {{"--screen=800x600"}, true, "screen=800x600"},
      {{"--screen=800"}, false, ""},
      {{"--screen=0x600"}, false, ""},
      {{"--screen=99999x600"}, false, ""},
      {{"--screenshot-dir=out"}, true, "shots=out"},
      {{}, true, "shots=screenshots"},
      {{"--trace-messages=m.txt"}, true, "messages=m.txt"},
      {{"--trace-calls=c.txt"}, true, "calls=c.txt"},
      {{"--trace-calls"}, false, ""},
      {{"--help"}, true, "help=1"},
      {{"x", "--", "--script=y"}, true, "args=x|--script=y"},
      {{"--data-dir=/opt/x"}, true, "data=/opt/x"},
      {{"--data-dir="}, false, ""},
      {{"--data-dir"}, false, ""},
      {{"--fps"}, true, "fps=1"},
      {{}, true, "fps=0"},
  };
  for (const Case& c : cases) {
    launcher::Options o;
    std::string error;
    bool ok = launcher::ParseOptions(c.args, &o, &error);
    // Only the first argument labels a failure message; an empty list is shown as "(none)".
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(ok, c.ok) << what << ": " << error;
    // Every refusal must explain itself, and its fields are not checked.
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    std::string args;
    // The program arguments are joined with "|" so a single string comparison covers their order
    // and count, e.g. "x" and "--script=y" become "x|--script=y".
    for (const auto& a : o.programArgs) args += (args.empty() ? "" : "|") + a;
    std::string got;
    // The check names one field before '='; a field matching none of the tests below compares as
    // an empty value.
    std::string field = c.check.substr(0, c.check.find('='));
    if (field == "backend") got = o.system.backend;
    if (field == "script") got = o.system.scriptPath;
    if (field == "screen")
      got = std::to_string(o.system.screenWidth) + "x" + std::to_string(o.system.screenHeight);
    if (field == "shots") got = o.system.screenshotDir;
    if (field == "messages") got = o.system.traceMessagesPath;
    if (field == "calls") got = o.traceCallsPath;
    if (field == "help") got = o.help ? "1" : "0";
    if (field == "data") got = o.dataDir;
    if (field == "fps") got = o.system.showFrameRate ? "1" : "0";
    if (field == "args") got = args;
    EXPECT_EQ(field + "=" + got, c.check) << what;
  }
}

// An empty list gives an empty line; an argument with a space, or an empty one, is wrapped in
// double quotes, and arguments are separated by single spaces.
TEST_F(Launcher, ProgramCommandLineQuotesArgumentsWithSpaces) {
  EXPECT_EQ(launcher::ProgramCommandLine({}), L"");
  EXPECT_EQ(launcher::ProgramCommandLine({"a", "b c", ""}), L"a \"b c\" \"\"");
}

TEST_F(Launcher, EntryGetsModuleShowCommandCommandLineAndCallLog) {
  g_call = EntryCall{};
  auto script = TempPath("empty.txt");
  std::ofstream(script) << "# nothing\n";
  // The variable is cleared so the value the entry sees can only come from --trace-calls; it is
  // cleared again afterwards so that later tests do not inherit it.
  unsetenv(launcher::kTraceCallsVariable);
  int rc = RunWith({"--backend=headless", "--script=" + script.string(),
                    "--trace-calls=/tmp/calls.txt", "one", "two words"},
                   RecordingEntry);
  EXPECT_EQ(rc, 42) << "the entry's result is the exit code";
  ASSERT_TRUE(g_call.called);
  EXPECT_EQ(g_call.instance, GetModuleHandleA(nullptr));
  // The entry expects SW_SHOWDEFAULT as its show command and the module handle of the program
  // itself as its instance.
  EXPECT_EQ(g_call.show, SW_SHOWDEFAULT);
  EXPECT_EQ(g_call.commandLine, L"one \"two words\"");
  EXPECT_EQ(g_call.traceCalls, "/tmp/calls.txt");
  unsetenv(launcher::kTraceCallsVariable);
  std::filesystem::remove(script);
}

TEST_F(Launcher, RefusalsHappenBeforeTheEntryRuns) {
  auto bad = TempPath("bad.txt");
  std::ofstream(bad) << "key F1\nframes\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stderrFragment;
  } cases[] = {
      {{"--backend=headless", "--script=" + bad.string()}, 2, ":2: wrong number of arguments"},
      {{"--screen=wide"}, 2, "--screen must be"},
      {{"--backend=headless", "--script=/nonexistent/x.txt"}, 2, "cannot read the script"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    g_call = EntryCall{};
    // Both streams are captured so that nothing from the launcher reaches the test's output. The
    // --help row uses an empty fragment, which any stderr contains.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int rc = RunWith(c.args, RecordingEntry);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.exitCode) << c.args[0];
    EXPECT_FALSE(g_call.called) << c.args[0];
    EXPECT_NE(err.find(c.stderrFragment), std::string::npos) << err;
    if (c.exitCode == 0) {
      EXPECT_NE(out.find("--script=FILE"), std::string::npos);
    }
  }
  std::filesystem::remove(bad);
}

// The script ends after "clock 5" while WaitingEntry still waits for messages, so the run cannot
// finish; the test expects kExitRunAborted and a message saying the program waits for input.
TEST_F(Launcher, ARunThatCannotCompleteExitsWithThree) {
  auto script = TempPath("short.txt");
  std::ofstream(script) << "clock 5\n";
  g_call = EntryCall{};
  testing::internal::CaptureStderr();
  int rc = RunWith({"--backend=headless", "--script=" + script.string()}, WaitingEntry);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_call.called);
  EXPECT_EQ(rc, win32::kExitRunAborted);
  EXPECT_NE(err.find("waits for input"), std::string::npos) << err;
  std::filesystem::remove(script);
}

// A program with the demo's keys, menu commands and help dialog, to run the tour against.
namespace tour_app {

using namespace win32::rc;
// Menu 101: its command ids are the ones WndProc reacts to, 40001 for help and 40006 to 40009 for
// the four phases.
const win32::MenuResource kMenu(101, {
    POPUP("Display", {
        MENUITEM("Show help\t H", 40001),
        MENUITEM("Toggle wireframe\tW", 40002),
        MENUITEM("Toggle tangent space\tF5", 40003),
    }),
    POPUP("Show phase", {
        MENUITEM("Normal texture\tF1", 40006),
        MENUITEM("Diffuse texture\tF2", 40007),
        MENUITEM("Light dot3 Normal texture\tF3", 40008),
        MENUITEM("Light dot3 Normal texture + Diffuse texture\tF4", 40009),
    }),
});
// Dialog 101 has a single default button whose IDOK HelpProc turns into EndDialog.
const win32::DialogResource kHelp(101, {
    .cx = 196, .cy = 95,
    .style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    .caption = "Help",
    .controls = {DEFPUSHBUTTON("Close", IDOK, 72, 74, 50, 14)},
});

// The phase starts at 3, the last of the four phases. g_dialogs counts the help dialogs opened,
// over the whole process.
int g_phase = 3;
int g_dialogs = 0;

// Returning FALSE for every message leaves all messages to the default dialog handling; only IDOK
// closes the dialog.
INT_PTR CALLBACK HelpProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(hDlg, IDOK);
  return FALSE;
}

void OpenHelp(HWND hWnd) {
  // The count goes up before the call because DialogBoxParamA does not return until the dialog is
  // closed.
  ++g_dialogs;
  DialogBoxParamA(GetModuleHandleA("d3d_tessaloon.exe"), MAKEINTRESOURCE(101), hWnd, HelpProc, 0);
}

// Posting the quit message on WM_DESTROY is what ends Entry's loop once the window is closed.
LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  // F1 to F4 select phases 0 to 3, as the menu labels show.
  if (msg == WM_KEYDOWN && wParam >= VK_F1 && wParam <= VK_F4) g_phase = int(wParam - VK_F1);
  if (msg == WM_KEYDOWN && wParam == 'H') OpenHelp(hWnd);
  if (msg == WM_COMMAND && LOWORD(wParam) == 40001) OpenHelp(hWnd);
  // Any command id of 40006 or above selects a phase, e.g. 40008 gives 2; 40002 and 40003 are
  // below that limit and only reach DefWindowProcA.
  if (msg == WM_COMMAND && LOWORD(wParam) >= 40006) g_phase = LOWORD(wParam) - 40006;
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// The window class carries menu 101, and the window is 600x600 and centred on the screen. A frame
// is presented only when no message is waiting, so input is always handled before drawing.
int WINAPI Entry(HINSTANCE, HINSTANCE, LPWSTR, int nShowCmd) {
  WNDCLASSA wc{CS_HREDRAW | CS_VREDRAW, WndProc, 0, 0, GetModuleHandleA(nullptr), nullptr, nullptr,
                static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), MAKEINTRESOURCE(101), "Quorvel"};
  if (!RegisterClassA(&wc)) return -1;
  HWND h = CreateWindowExA(0, "Quorvel", "Quorvel - Tessaloon", WS_OVERLAPPEDWINDOW,
                           GetSystemMetrics(SM_CXSCREEN) / 2 - 300,
                           GetSystemMetrics(SM_CYSCREEN) / 2 - 300, 600, 600, GetDesktopWindow(),
                           nullptr, wc.hInstance, nullptr);
  if (!h) return -1;
  ShowWindow(h, nShowCmd);
  UpdateWindow(h);
  MSG msg{};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      int width = 0, height = 0;
      win32::GetWindowClientSize(h, &width, &height);
      // Every pixel gets the same value, and that value changes with the phase, so frames from
      // different phases differ.
      std::vector<uint32_t> pixels(static_cast<size_t>(width) * height,
                                   0x00100000u * static_cast<uint32_t>(g_phase + 1));
      // The stride is width * 4, since each pixel takes one uint32_t.
      win32::PresentWindowFrame(h, pixels.data(), width, height, width * 4, true);
    }
  }
  // The class is unregistered so that a later run in the same process, such as each pass of the
  // --fps test, can register it again.
  UnregisterClassA("Quorvel", wc.hInstance);
  return 0;
}

}  // namespace tour_app

// A run with no script runs the built-in tour, which must end with exit 0. It must open help
// twice, once by key and once by menu, and leave 11 PNG screenshots.
TEST_F(Launcher, BuiltInTourRunsThroughEveryStateAndCloses) {
  auto dir = TempPath("tour");
  // The folder is emptied first so only this run's screenshots are counted.
  std::filesystem::remove_all(dir);
  testing::internal::CaptureStderr();
  int rc = RunWith({"--backend=headless", "--screenshot-dir=" + dir.string()}, tour_app::Entry);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(tour_app::g_dialogs, 2) << "by key H and by the menu";
  size_t shots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().extension(), ".png");
    ++shots;
  }
  EXPECT_EQ(shots, 11u);
  EXPECT_NE(err.find("built-in tour"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The working folder as it was, whatever a run changed it to.
class KeepWorkingFolder {
 public:
  // Restoring in the destructor also covers a test that returns early on a failed ASSERT.
  KeepWorkingFolder() : m_folder(std::filesystem::current_path()) {}
  ~KeepWorkingFolder() { std::filesystem::current_path(m_folder); }

 private:
  std::filesystem::path m_folder;
};

TEST_F(Launcher, DataDirIsWhereTheEntryRunsAndRelativeOptionsKeepTheirFolder) {
  KeepWorkingFolder keep;
  auto root = TempPath("data_dir");
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "data" / "Media");
  std::filesystem::create_directories(root / "start");
  std::ofstream(root / "start" / "input.txt") << "# nothing\n";
  // Starting in "start" makes every relative option, including "../data", name something relative
  // to that folder.
  std::filesystem::current_path(root / "start");
  g_call = EntryCall{};
  unsetenv(launcher::kTraceCallsVariable);
  testing::internal::CaptureStderr();
  int rc = RunWith({"--backend=headless", "--data-dir=../data", "--script=input.txt",
                    "--trace-calls=calls.txt"},
                   RecordingEntry);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 42) << err;
  ASSERT_TRUE(g_call.called) << err;
  // current_path returns a resolved folder, so the expected folder is resolved too.
  auto data = std::filesystem::canonical(root / "data");
  EXPECT_EQ(g_call.folder, data);
  EXPECT_EQ(g_call.traceCalls, (std::filesystem::canonical(root / "start") / "calls.txt").string())
      << "a relative name still means the folder the program was started in";
  EXPECT_NE(err.find("running in " + data.string() + " (as --data-dir asks)"), std::string::npos)
      << err;
  unsetenv(launcher::kTraceCallsVariable);
  std::filesystem::remove_all(root);
}

// A --data-dir without Media must stop the run with kExitBadOptions before the entry is called.
TEST_F(Launcher, DataDirWithoutMediaIsRefusedBeforeTheEntryRuns) {
  KeepWorkingFolder keep;
  auto empty = TempPath("no_media");
  std::filesystem::create_directories(empty);
  g_call = EntryCall{};
  testing::internal::CaptureStderr();
  int rc = RunWith({"--backend=headless", "--data-dir=" + empty.string()}, RecordingEntry);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, launcher::kExitBadOptions);
  EXPECT_FALSE(g_call.called);
  EXPECT_NE(err.find("holds no Media folder"), std::string::npos) << err;
  std::filesystem::remove_all(empty);
}

// The summary line must appear only when --fps is given, and its frame count must equal
// PresentedFrameCount and be at least the 12 frames the script asks for.
TEST_F(Launcher, FpsPrintsASummaryOfThePresentedFramesAtExit) {
  auto script = TempPath("frames.txt");
  std::ofstream(script) << "frames 12\n";
  for (bool fps : {true, false}) {
    std::vector<std::string> args = {"--backend=headless", "--script=" + script.string()};
    if (fps) args.push_back("--fps");
    testing::internal::CaptureStderr();
    int rc = RunWith(args, tour_app::Entry);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << err;
    std::smatch m;
    std::regex summary(R"(d3d_tessaloon: (\d+) frames in [0-9.]+ s: mean [0-9.]+ fps, 1% low [0-9.]+ fps\n)");
    bool found = std::regex_search(err, m, summary);
    EXPECT_EQ(found, fps) << err;
    if (found) EXPECT_EQ(std::stoul(m[1]), win32::PresentedFrameCount());
    if (found) EXPECT_GE(std::stoul(m[1]), 12u);
  }
  std::filesystem::remove(script);
}

}  // namespace
