// backend.h - what a backend gives the window-system core, and the table of backends.
//
// The core owns every window, the queue and the modal loops; a backend only turns its own input
// into calls of the core's Win32 functions (posting keys, sending WM_SYSCOMMAND, ...), shows frames,
// answers message boxes and tells the core about its screen. The headless backend reads a script;
// a desktop backend would read a real window system's events. Backends are listed in a table, so a
// new one slots in by adding an entry.
#pragma once

#include <memory>
#include <string>

#include <win32_system.h>
#include <windows.h>

namespace win32::core {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;

  // The value of GetSystemMetrics(index); 0 for an unknown index.
  virtual int SystemMetric(int index) const = 0;

  // Called at the start of every PeekMessageA: delivers pending input. `idle` says that no posted
  // message, quit or paint waits, so the program has caught up with earlier input.
  virtual void PumpEvents(bool idle) = 0;

  // Called by a loop that cannot go on without input (GetMessageA, a modal dialog's loop with an
  // empty queue). Delivers some input, or throws RunAborted when none can ever come.
  // `whatWaits` names the loop for the message ("the dialog \"Help\"").
  virtual void WaitForEvents(const std::string& whatWaits) = 0;

  // A frame was shown in hWnd (the core has kept a copy). `paced`: wait for the next refresh.
  virtual void FramePresented(HWND hWnd, bool paced) = 0;

  // Where the backend shows hWnd's client area on its screen (its top-left corner), for backends
  // whose window manager decides where windows go. False: where the core placed the window.
  virtual bool ShownClientOrigin(HWND, POINT*) { return false; }

  // A modal message box: returns the ID* of the button chosen.
  virtual int ShowMessageBox(HWND hOwner, const std::string& text, const std::string& caption,
                             UINT type) = 0;

  // A scripted clock replaces timeGetTime when this returns true.
  virtual bool ScriptedClock(DWORD* pMs) const = 0;

  // Window lifetime and state, for backends that show real windows.
  virtual void WindowCreated(HWND) {}
  virtual void WindowDestroyed(HWND) {}
  virtual void WindowChanged(HWND) {}
};

struct BackendEntry {
  const char* name;
  bool (*available)();  // whether this backend can run here (a display opens, ...)
  // Returns nullptr with a message in *pError when the backend cannot start (a bad script: the
  // exit code goes to *pExitCode).
  std::unique_ptr<Backend> (*create)(const SystemOptions& options, std::string* pError,
                                     int* pExitCode);
};

// The backends built into this program, the preferred one for "auto" first.
const BackendEntry* BackendTable(size_t* pCount);

std::unique_ptr<Backend> CreateHeadlessBackend(const SystemOptions& options, std::string* pError,
                                               int* pExitCode);

// The button a message box of this MB_* type answers with when nobody chooses one: its default
// button (MB_DEFBUTTONn). 0 for an unknown type.
int DefaultMessageBoxButton(UINT type);

// Windows-like metrics at 96 dots per inch, for backends that have no window manager to ask.
int DefaultSystemMetric(int index, int screenWidth, int screenHeight);

}  // namespace win32::core
