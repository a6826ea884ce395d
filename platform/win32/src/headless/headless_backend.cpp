// headless_backend.cpp - the backend without a display: a virtual screen, Windows-like metrics,
// input from a script, frames kept in memory and written as PNG on request, message boxes written
// to standard error and answered with their default button.
//
// The script advances only when the program is idle (no posted message waits), so each command
// acts on a program that has handled the input before it. Commands run one after another until one
// produces input (keys, menu commands, size changes, ...) or waits (frames). A command that can
// never complete throws RunAborted with its line: frames while a modal loop waits for input, input
// for a dialog that is not open, the script ending inside a modal loop. When the script ends while
// the program runs normally, the backend closes the main window, as a user who is done would.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../core_state.h"
#include "png_file.h"
#include "script.h"

namespace win32::core {
namespace {

using headless::Command;
using headless::CommandKind;

// How many idle passes of the program's loop may go by without a presented frame while the script
// waits for frames, before the run is declared stuck. A program that draws presents within a few
// passes; one that never does would otherwise spin forever.
constexpr unsigned long kMaxPassesWithoutFrame = 1000000;

// Bits of a key message's lParam.
constexpr LPARAM kRepeatCountOne = 1;
constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr LPARAM kPreviousStateDown = LPARAM(1) << 30;
constexpr LPARAM kTransitionUp = LPARAM(1) << 31;

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(const SystemOptions& options, std::vector<Command> commands, bool hasScript)
      : m_options(options), m_commands(std::move(commands)), m_hasScript(hasScript) {}

  const char* Name() const override { return "headless"; }

  int SystemMetric(int index) const override {
    return DefaultSystemMetric(index, m_options.screenWidth, m_options.screenHeight);
  }

  void PumpEvents(bool idle) override {
    if (m_framesWanted > 0) {
      if (idle && ++m_passesWithoutFrame > kMaxPassesWithoutFrame)
        Abort(Current(), "the program presents no frames");
      return;
    }
    if (!idle || !m_hasScript) return;
    RunCommands();
  }

  void WaitForEvents(const std::string& whatWaits) override {
    if (m_framesWanted > 0)
      Abort(Current(), "cannot complete: " + whatWaits + " waits for input, and no frame is drawn "
                       "meanwhile");
    if (!m_hasScript)
      throw RunAborted("headless: " + whatWaits + " waits for input, and no script gives any");
    if (m_next >= m_commands.size())
      throw RunAborted("headless: the script ended while " + whatWaits + " waits for input");
    RunCommands();
  }

  void FramePresented(HWND, bool) override {
    m_passesWithoutFrame = 0;
    if (m_clockScripted) m_clockMs += m_clockStep;
    if (m_framesWanted > 0) --m_framesWanted;
  }

  int ShowMessageBox(HWND, const std::string& text, const std::string& caption,
                     UINT type) override {
    std::fprintf(stderr, "MessageBox \"%s\": %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return DefaultMessageBoxButton(type);
  }

  bool ScriptedClock(DWORD* pMs) const override {
    if (!m_clockScripted) return false;
    *pMs = static_cast<DWORD>(m_clockMs);
    return true;
  }

 private:
  const Command* Current() const {
    return m_next > 0 && m_next <= m_commands.size() ? &m_commands[m_next - 1] : nullptr;
  }

  [[noreturn]] void Abort(const Command* c, const std::string& why) const {
    if (c) throw RunAborted("script line " + std::to_string(c->line) + ": " + c->text + ": " + why);
    throw RunAborted("headless: " + why);
  }

  // Runs commands until one produces input or waits, or the script ends. A key held with
  // auto-repeat comes first: one repeat (or its release) per pass.
  void RunCommands() {
    if (m_held && DeliverHeldKey()) return;
    while (m_next < m_commands.size()) {
      const Command& c = m_commands[m_next++];
      if (Execute(c)) return;
    }
    EndOfScript();
  }

  void EndOfScript() {
    if (HWND dlg = ActiveModalDialog()) {
      (void)dlg;
      throw RunAborted("headless: the script ended while a modal dialog waits for input");
    }
    if (!m_closedAtEnd) {
      m_closedAtEnd = true;
      if (HWND main = MainWindow()) SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    if (++m_passesAfterEnd > kMaxPassesWithoutFrame)
      throw RunAborted("headless: the program still runs after the script ended and its window "
                       "was closed");
  }

  HWND RequireMain(const Command& c) const {
    HWND main = MainWindow();
    if (!main) Abort(&c, "there is no window");
    return main;
  }

  HWND RequireDialog(const Command& c) const {
    HWND dlg = ActiveModalDialog();
    if (!dlg) Abort(&c, "no dialog is open");
    return dlg;
  }

  // The window that has the keyboard focus: the open modal dialog, else the main window.
  HWND KeyboardTarget() const {
    HWND dlg = ActiveModalDialog();
    return dlg ? dlg : MainWindow();
  }

  void PostKeyDown(HWND target, const Command& c, bool repeat) {
    if (c.alt && !repeat) PostMessageA(target, WM_SYSKEYDOWN, VK_MENU, kRepeatCountOne | kAltContext);
    PostMessageA(target, c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, c.virtualKey,
                 kRepeatCountOne | (c.alt ? kAltContext : 0) | (repeat ? kPreviousStateDown : 0));
  }

  void PostKeyUp(HWND target, const Command& c) {
    PostMessageA(target, c.alt ? WM_SYSKEYUP : WM_KEYUP, c.virtualKey,
                 kRepeatCountOne | (c.alt ? kAltContext : 0) | kPreviousStateDown | kTransitionUp);
    if (c.alt) PostMessageA(target, WM_KEYUP, VK_MENU, kRepeatCountOne | kPreviousStateDown |
                                                           kTransitionUp);
  }

  // A single press goes down and up at once. A key held for COUNT presses goes down now; each
  // auto-repeat, and then the release, comes on a later pass of the program's loop and goes to
  // the window that has the focus at that moment, as on the desktop: a repeat of H after the
  // help dialog opened reaches the dialog, not the window below it.
  void PostKey(HWND target, const Command& c) {
    PostKeyDown(target, c, false);
    const uint64_t presses = c.kind == CommandKind::Key ? c.a : 1;
    if (presses <= 1) {
      PostKeyUp(target, c);
      return;
    }
    m_held = &c;
    m_repeatsLeft = presses - 1;
  }

  // Delivers the held key's next repeat or its release; false when no window is left to take it
  // (the key is then let go).
  bool DeliverHeldKey() {
    const Command& c = *m_held;
    HWND target = KeyboardTarget();
    if (!target) {
      m_held = nullptr;
      return false;
    }
    if (m_repeatsLeft > 0) {
      --m_repeatsLeft;
      PostKeyDown(target, c, true);
    } else {
      m_held = nullptr;
      PostKeyUp(target, c);
    }
    return true;
  }

  // Returns true when the command produced input or waits, so that the program runs next.
  bool Execute(const Command& c) {
    switch (c.kind) {
      case CommandKind::Key: {
        HWND dlg = ActiveModalDialog();
        HWND target = dlg ? dlg : RequireMain(c);
        if (!IsWindowEnabled(target)) Abort(&c, "the window is disabled");
        PostKey(target, c);
        return true;
      }
      case CommandKind::DialogKey:
        PostKey(RequireDialog(c), c);
        return true;
      case CommandKind::DialogButton: {
        HWND dlg = RequireDialog(c);
        int id = static_cast<int>(c.a);
        HWND button = GetDlgItem(dlg, id);
        Window* bw = FindWindow(button);
        if (!bw || Lower(bw->cls->name) != "button")
          Abort(&c, "the open dialog has no button " + std::to_string(id));
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return true;
      }
      case CommandKind::DialogClose:
        SendMessageA(RequireDialog(c), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      case CommandKind::Menu: {
        HWND main = RequireMain(c);
        Window* w = FindWindow(main);
        if (!w->menu) Abort(&c, "the window has no menu");
        if (!w->enabled) Abort(&c, "the window is disabled while a dialog is open");
        if (!MenuHasCommand(*w->menu, static_cast<UINT>(c.a)))
          Abort(&c, "the menu has no command " + std::to_string(c.a));
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(c.a, 0), 0);
        return true;
      }
      case CommandKind::Resize:
        SetOuterSize(RequireMain(c), static_cast<int>(c.a), static_cast<int>(c.b), true);
        return true;
      case CommandKind::Minimize:
        SendMessageA(RequireMain(c), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return true;
      case CommandKind::Maximize:
        SendMessageA(RequireMain(c), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        return true;
      case CommandKind::Restore:
        SendMessageA(RequireMain(c), WM_SYSCOMMAND, SC_RESTORE, 0);
        return true;
      case CommandKind::Close: {
        HWND dlg = ActiveModalDialog();
        SendMessageA(dlg ? dlg : RequireMain(c), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      case CommandKind::Frames:
        m_framesWanted = c.a;
        m_passesWithoutFrame = 0;
        return true;
      case CommandKind::Clock:
        m_clockScripted = true;
        m_clockMs = c.a;
        return false;
      case CommandKind::ClockStep:
        if (!m_clockScripted) {
          m_clockMs = timeGetTime();
          m_clockScripted = true;
        }
        m_clockStep = c.a;
        return false;
      case CommandKind::Screenshot:
        Screenshot(c);
        return false;
    }
    return false;
  }

  void Screenshot(const Command& c) {
    Window* w = FindWindow(RequireMain(c));
    std::string path = c.file;
    if (!m_options.screenshotDir.empty() && !path.empty() && path[0] != '/')
      path = m_options.screenshotDir + "/" + path;
    std::string error;
    bool ok;
    if (w->frameWidth > 0) {
      ok = headless::WritePngFile(path, w->frame.data(), w->frameWidth, w->frameHeight, &error);
    } else {
      // Nothing presented yet: the client area shows the class background, black here.
      SIZE size = ClientSize(*w);
      std::vector<uint32_t> black(static_cast<size_t>(size.cx) * size.cy, 0);
      ok = headless::WritePngFile(path, black.data(), size.cx, size.cy, &error);
    }
    if (!ok) Abort(&c, error);
  }

  SystemOptions m_options;
  std::vector<Command> m_commands;
  bool m_hasScript;
  size_t m_next = 0;
  const Command* m_held = nullptr;  // a key held with auto-repeat, in m_commands
  uint64_t m_repeatsLeft = 0;
  uint64_t m_framesWanted = 0;
  unsigned long m_passesWithoutFrame = 0;
  unsigned long m_passesAfterEnd = 0;
  bool m_closedAtEnd = false;
  bool m_clockScripted = false;
  uint64_t m_clockMs = 0;
  uint64_t m_clockStep = 0;
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(const SystemOptions& options, std::string* pError,
                                               int* pExitCode) {
  if (options.screenWidth <= 0 || options.screenHeight <= 0) {
    *pError = "the screen size must be positive";
    *pExitCode = 1;
    return nullptr;
  }
  std::string text;
  std::string source = "script";
  bool hasScript = true;
  if (options.hasScriptText) {
    text = options.scriptText;
  } else if (!options.scriptPath.empty()) {
    std::ifstream in(options.scriptPath, std::ios::binary);
    if (!in) {
      *pError = "cannot read the script \"" + options.scriptPath + "\"";
      *pExitCode = kExitScriptError;
      return nullptr;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    source = options.scriptPath;
  } else if (!options.tourScript.empty()) {
    text = options.tourScript;
    source = "built-in tour";
  } else {
    hasScript = false;
  }
  std::vector<Command> commands;
  headless::ScriptError error;
  if (hasScript && !headless::ParseScript(text, &commands, &error)) {
    *pError = source + ":" + std::to_string(error.line) + ": " + error.message;
    *pExitCode = kExitScriptError;
    return nullptr;
  }
  return std::make_unique<HeadlessBackend>(options, std::move(commands), hasScript);
}

}  // namespace win32::core
