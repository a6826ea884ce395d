// messages.cpp - the thread's message queue, delivery to window procedures, and the default
// window procedure.
//
// Posted messages wait in one queue, in order; PostQuitMessage only raises a flag, so WM_QUIT comes
// after every message posted before it; WM_PAINT is made up for an invalid window when nothing else
// waits. Sent messages call the procedure at once. PeekMessageA lets the backend deliver its
// pending input first, so scripted or real input reaches the program at the same point as on
// Windows.
#include <cinttypes>

#include "core_state.h"

namespace win32::core {
namespace {

// Raises the shared send depth for as long as one procedure call lasts and lowers it on every way
// out of that call. A message the procedure sends from inside its own handler is therefore traced
// one level deeper.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// Walks up the parent links starting from h. It is true only when some ancestor is `ancestor`; h
// itself never counts. The walk stops at a window with no parent, or at a parent handle that no
// longer resolves.
bool IsDescendant(HWND ancestor, HWND h) {
  for (Window* w = FindWindow(h); w && w->parent; w = FindWindow(w->parent))
    if (w->parent == ancestor) return true;
  return false;
}

// Applies the PeekMessage window filter. A null filter takes every message. A filter of -1 takes
// only messages posted with no window. Any other filter takes that window and all of its
// descendants, so a filter naming a dialog also returns a message posted to a button inside it.
bool WindowMatches(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return h == nullptr;
  return h == filter || IsDescendant(filter, h);
}

// A range of 0..0 means no filter. Any other range is inclusive at both ends: first 5 and last 7
// accept 5, 6 and 7 but reject 8. When first is greater than last, nothing matches.
bool InRange(UINT msg, UINT first, UINT last) {
  return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

// Uses the same test as the WM_PAINT step of PeekMessageA, visible and invalid, so the backend
// hears "idle" only when that step would also find nothing.
bool AnyPaintPending() {
  for (auto& [handle, w] : S().windows)
    if (w->invalid && w->visible) return true;
  return false;
}

}  // namespace

// This is the common path for sent messages and dispatched posted messages. `how` only labels the
// trace line. The result is 0 when the handle is unknown or the window has no procedure.
LRESULT Deliver(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, const char* how) {
  Window* w = FindWindow(hWnd);
  if (!w || !w->proc) return 0;
  WNDPROC proc = w->proc;
  State& s = S();
  if (s.trace) {
    char line[200];
    // Each nesting level indents the line by two spaces. snprintf cuts off a longer line at the
    // buffer size.
    std::snprintf(line, sizeof(line), "%*s%s %s hwnd=0x%" PRIxPTR " wParam=0x%" PRIxPTR
                  " lParam=0x%" PRIxPTR,
                  s.sendDepth * 2, "", how, MessageName(msg).c_str(),
                  reinterpret_cast<uintptr_t>(hWnd), static_cast<uintptr_t>(wParam),
                  static_cast<uintptr_t>(lParam));
    TraceLine(line);
  }
  // The guard lives until proc returns, so any message the procedure sends while handling this one
  // is counted one level deeper.
  DepthGuard guard(s.sendDepth);
  return proc(hWnd, msg, wParam, lParam);
}

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

// Looks in a fixed order: the posted queue in posting order, then the quit flag, then a made-up
// WM_PAINT. A posted message that matches therefore always comes before WM_QUIT.
extern "C" BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                    UINT wMsgFilterMax, UINT wRemoveMsg) {
  State& s = S();
  if (!lpMsg) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Idleness is judged before pumping, because pumping can post messages.
  bool idle = s.queue.empty() && !s.quitPosted && !AnyPaintPending();
  s.backend->PumpEvents(idle);
  bool remove = (wRemoveMsg & PM_REMOVE) != 0;
  // The first matching message is taken. Messages ahead of it that do not match the filter stay
  // where they are.
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (WindowMatches(hWnd, it->hwnd) && InRange(it->message, wMsgFilterMin, wMsgFilterMax)) {
      *lpMsg = *it;
      if (remove) s.queue.erase(it);
      return TRUE;
    }
  }
  // PM_REMOVE clears the flag, so one PostQuitMessage yields one WM_QUIT. wParam carries the code
  // sign-extended, so an exit code of -1 arrives with every bit set.
  if (s.quitPosted && InRange(WM_QUIT, wMsgFilterMin, wMsgFilterMax)) {
    *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(s.quitCode)), 0,
                 timeGetTime(), POINT{0, 0}};
    if (remove) s.quitPosted = false;
    return TRUE;
  }
  // PM_REMOVE does not take this message away: the window stays invalid until DispatchMessageA,
  // the procedure or ValidateRect clears the flag. Until then the same WM_PAINT is returned each
  // time nothing else waits.
  if (InRange(WM_PAINT, wMsgFilterMin, wMsgFilterMax)) {
    for (auto& [handle, w] : s.windows) {
      if (w->invalid && w->visible && WindowMatches(hWnd, w->handle)) {
        *lpMsg = MSG{w->handle, WM_PAINT, 0, 0, timeGetTime(), POINT{0, 0}};
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Returns -1 on bad arguments, FALSE for WM_QUIT and TRUE otherwise. It blocks by asking the
// backend to wait between peeks that find nothing. A filter of -1 passes the handle check.
extern "C" BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                   UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !FindWindow(hWnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  while (!PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
    S().backend->WaitForEvents("the program's GetMessageA loop");
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

// Only reports whether the message is a key message; it posts no character messages.
extern "C" BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  UINT m = lpMsg->message;
  return (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) ? TRUE
                                                                                      : FALSE;
}

// A message with no window, such as a thread message or WM_QUIT, reaches no procedure and returns
// 0.
extern "C" LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;
  Window* w = FindWindow(lpMsg->hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The window counts as painted once WM_PAINT is handed over, so a procedure that never paints
  // cannot keep the queue busy with WM_PAINT.
  if (lpMsg->message == WM_PAINT) w->invalid = false;
  return Deliver(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam, "posted");
}

// The procedure runs at once, before this call returns. A null handle fails the FindWindow check.
extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!FindWindow(hWnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return Deliver(hWnd, Msg, wParam, lParam, "sent");
}

// A null hWnd queues a message for the thread, which only a null or -1 filter returns.
extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (hWnd && !FindWindow(hWnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  s.queue.push_back(MSG{hWnd, Msg, wParam, lParam, timeGetTime(), POINT{0, 0}});
  return TRUE;
}

// Adds nothing to the queue. A second call before WM_QUIT is taken only replaces the exit code.
extern "C" void WINAPI PostQuitMessage(int nExitCode) {
  State& s = S();
  s.quitPosted = true;
  s.quitCode = nExitCode;
}

extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindow(hWnd);
  if (!w) return 0;
  // Bit 29 of a key message's lParam: Alt was held.
  constexpr LPARAM kAltHeld = LPARAM(1) << 29;
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are masked off before matching, so a command with any of them
      // set still matches its SC_ value.
      switch (wParam & 0xFFF0) {
        // Sending WM_CLOSE lets the procedure refuse the close. Only the default WM_CLOSE handling
        // destroys the window.
        case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 from any window climbs the parent links to the top-level window and closes that:
      // SC_CLOSE, then WM_CLOSE, then DestroyWindow unless the procedure stops it.
      if (wParam == VK_F4 && (lParam & kAltHeld)) {
        HWND top = hWnd;
        while (Window* tw = FindWindow(top)) {
          if (!tw->parent) break;
          top = tw->parent;
        }
        SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PAINT:
      w->invalid = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
      return SetWindowTextA(hWnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      // wParam is the buffer size including the terminator; the result is the number of characters
      // copied.
      return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    default:
      return 0;
  }
}

extern "C" LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                          WPARAM wParam, LPARAM lParam) {
  // With no previous procedure the result is 0.
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// S() starts the default backend if nothing has started yet, whereas SetError does nothing before
// start-up.
extern "C" DWORD WINAPI GetLastError(void) { return S().lastError; }

extern "C" void WINAPI SetLastError(DWORD dwErrCode) { S().lastError = dwErrCode; }
