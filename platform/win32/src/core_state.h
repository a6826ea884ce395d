// core_state.h - the window system's state: classes, windows, the posted-message queue, modal
// dialogs, and the backend that feeds it events and shows its frames.
//
// Everything is owned by one State record for the one thread that uses the window system. Win32
// entry points (classes.cpp, windows.cpp, messages.cpp, dialogs.cpp, ...) reach it through State(),
// which starts the default backend on first use. Windows are found by handle; a handle is never
// reused, so a stale handle is simply unknown. Code that calls a window procedure must look the
// window up again afterwards: the procedure may have destroyed it.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <win32_resources.h>
#include <win32_system.h>
#include <windows.h>

#include "backend.h"
#include "frame_rate.h"

namespace win32::core {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;  // used when menuId is 0
  WORD menuId = 0;
  bool hasMenu = false;
  bool system = false;  // the dialog and control classes; never unregistered by programs
  int liveWindows = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // nullptr for top-level windows (the desktop is not stored)
  HWND owner = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string title;
  HINSTANCE instance = nullptr;
  int controlId = 0;                     // child windows
  const MenuTemplate* menu = nullptr;    // top-level windows with a menu bar
  RECT rect{};                           // outer rectangle; screen coordinates, or the parent's
                                         // client coordinates for children
  RECT normalRect{};                     // the rectangle to restore to from minimised / maximised
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool sizeSent = false;  // the first WM_SIZE has been sent
  bool invalid = false;   // needs WM_PAINT
  bool destroying = false;
  std::vector<HWND> children;

  // Dialogs.
  DLGPROC dialogProc = nullptr;
  int dialogPointSize = 0;  // the template font's size in points; 0 until the dialog has it
  bool modal = false;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;

  // The last frame presented into the client area, X8R8G8B8 rows top down.
  std::vector<uint32_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  // The tag the frame's storage was handed over with (PresentWindowFrameTaking) while it holds
  // exactly those pixels; 0 once anything else is written into it.
  uint64_t frameTag = 0;
};

struct State {
  SystemOptions options;
  std::unique_ptr<Backend> backend;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;  // registered class atoms live in 0xC000-0xFFFF, as in Win32
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10010;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<HWND> modalDialogs;  // innermost last
  HWND focus = nullptr;
  HWND active = nullptr;
  DWORD lastError = 0;
  unsigned long framesPresented = 0;
  std::unique_ptr<FrameRateMeter> frameRate;  // with --fps only
  FILE* trace = nullptr;
  int sendDepth = 0;
};

// The state, starting the default window system (headless, no script) if none runs.
State& S();
bool Started();

Window* FindWindow(HWND hWnd);
WindowClass* FindClass(LPCSTR name);  // a name or an atom
HINSTANCE ExecutableModule();
bool IsExecutableModule(HINSTANCE hInstance);
void RegisterSystemClasses();

// Calls hWnd's window procedure and traces the delivery ("sent", "posted", ...). 0 for no window.
LRESULT Deliver(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, const char* how);

// Client size in pixels; 0 x 0 while minimised.
SIZE ClientSize(const Window& w);
// The screen position of the client area's top-left corner, where the core placed the window.
POINT ClientOrigin(const Window& w);
// The frame, caption and menu bar around a client area of a window of this kind.
RECT NonClientMargins(DWORD style, DWORD exStyle, bool menuBar);

// Window state changes shared by ShowWindow, DefWindowProcA and the backends. Each sends the
// messages a Win32 window gets for it.
void Minimize(HWND hWnd);
void Maximize(HWND hWnd);
void Restore(HWND hWnd);
void SetOuterSize(HWND hWnd, int width, int height, bool byUser);

// The top-level window that receives scripted input when no dialog is open: the first created
// top-level window that is still alive and not a dialog. nullptr when none.
HWND MainWindow();
// The innermost open modal dialog, or nullptr.
HWND ActiveModalDialog();
// Whether menuId is a command of the window's menu bar.
bool MenuHasCommand(const MenuTemplate& menu, UINT menuId);

// Message tracing (message_trace.cpp).
void OpenTrace(const std::string& path);
void CloseTrace();
void TraceLine(const std::string& line);
std::string MessageName(UINT msg);

void SetError(DWORD code);
std::string Lower(const std::string& s);

}  // namespace win32::core
