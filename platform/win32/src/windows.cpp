// windows.cpp - windows: creation, destruction, showing, sizes and placement, and the queries the
// program makes about them.
//
// In: Win32 calls from the program, and state changes the backends ask for (Minimize, Restore,
// SetOuterSize, ...). Out: the messages a Win32 window receives for each, sent straight to the
// window procedure:
//   create:  WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_CREATE
//   first show: WM_SHOWWINDOW, WM_ACTIVATE and WM_SETFOCUS (top-level), WM_SIZE, WM_MOVE
//   size change, minimise, maximise, restore: WM_SIZE (only when the client area or the state
//   changes); a size change by the user is framed by WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
//   destroy: WM_DESTROY (the window, then its children), WM_NCDESTROY (children first)
#include <cstring>

#include "core_state.h"

namespace win32::core {
namespace {

// The desktop window is not stored: it exists always, is never destroyed and has no procedure.
const HWND kDesktopWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Where Win32 parks a minimised window, and the size it gives it there.
constexpr int kMinimizedPosition = -32000;
// A minimised window keeps this 160 x 28 rectangle at -32000, -32000, but ClientSize reports 0 x 0
// for it.
constexpr int kMinimizedWidth = 160;
constexpr int kMinimizedHeight = 28;

// CW_USEDEFAULT places top-level windows at a fixed offset and gives them three quarters of the
// screen, as a Win32 desktop with no other windows does.
constexpr int kDefaultPosition = 26;

// Every size goes through the backend. Margins, default sizes and tracking limits therefore follow
// whatever metrics the active backend reports.
int Metric(int index) { return S().backend->SystemMetric(index); }

// MainWindow uses this test to skip windows of this class.
bool IsDialogWindow(const Window& w) { return w.cls && w.cls->name == "#32770"; }

// A menu only adds a bar to a window that is not a child.
bool HasMenuBar(const Window& w) { return !(w.style & WS_CHILD) && w.menu != nullptr; }

// Finds the screen position of the client area's top-left corner, recursing through the parents
// because a child's rect is relative to its parent's client area. Only left and top are set. With
// the default metrics, a top-level window at 26, 26 with a thick frame, caption and menu has its
// client area at 34, 76. A borderless child at 10, 10 inside it has its client area at 44, 86.
RECT ScreenClientOrigin(const Window& w) {
  RECT margins = NonClientMargins(w.style, w.exStyle, HasMenuBar(w));
  RECT r{w.rect.left + margins.left, w.rect.top + margins.top, 0, 0};
  if (w.parent) {
    if (const Window* p = FindWindow(w.parent)) {
      RECT po = ScreenClientOrigin(*p);
      r.left += po.left;
      r.top += po.top;
    }
  }
  return r;
}

// Setting sizeSent keeps Show from sending the first WM_SIZE again. A minimised window reports
// SIZE_MINIMIZED even when it is also maximised. lParam packs the client width low and the height
// high.
void SendSize(HWND h) {
  Window* w = FindWindow(h);
  if (!w) return;
  w->sizeSent = true;
  SIZE c = ClientSize(*w);
  WPARAM type = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  Deliver(h, WM_SIZE, type, MAKELONG(c.cx, c.cy), "sent");
}

// For a top-level window the point is in screen coordinates. For a child it is relative to the
// parent's client area, moved in by the child's own border. The SHORT casts keep negative values
// such as -32000 signed once packed.
void SendMove(HWND h) {
  Window* w = FindWindow(h);
  if (!w) return;
  RECT origin = w->parent ? RECT{w->rect.left, w->rect.top, 0, 0} : ScreenClientOrigin(*w);
  if (w->parent) {
    RECT margins = NonClientMargins(w->style, w->exStyle, false);
    origin.left += margins.left;
    origin.top += margins.top;
  }
  Deliver(h, WM_MOVE, 0, MAKELONG(static_cast<SHORT>(origin.left), static_cast<SHORT>(origin.top)),
          "sent");
}

// A size change leaves the window to be painted again. CS_HREDRAW / CS_VREDRAW ask for the whole
// window, any other class for the part that became visible; without partial regions both mean
// the whole window here.
void Invalidate(Window& w) { w.invalid = true; }

// Does nothing for a window already visible, so ShowWindow repeated does not send the messages
// again. After each Deliver the window is looked up again, because the procedure may have
// destroyed it. Only top-level windows are activated and focused. WM_SIZE and WM_MOVE go out here
// only if no WM_SIZE was sent before.
void Show(HWND h, bool activate) {
  Window* w = FindWindow(h);
  if (!w || w->visible) return;
  w->visible = true;
  w->style |= WS_VISIBLE;
  // Marking the window invalid makes PeekMessageA make up a WM_PAINT for it.
  w->invalid = true;
  Deliver(h, WM_SHOWWINDOW, TRUE, 0, "sent");
  w = FindWindow(h);
  if (!w) return;
  if (activate && !w->parent) {
    S().active = h;
    Deliver(h, WM_ACTIVATE, WA_ACTIVE, 0, "sent");
    if (!FindWindow(h)) return;
    S().focus = h;
    Deliver(h, WM_SETFOCUS, 0, 0, "sent");
    w = FindWindow(h);
    if (!w) return;
  }
  if (!w->sizeSent) {
    SendSize(h);
    SendMove(h);
  }
  // The backend hears of the change only after the procedure has seen every message.
  if ((w = FindWindow(h))) S().backend->WindowChanged(h);
}

// The parent gets WM_DESTROY before its children. The children list is copied because a procedure
// may destroy children while the loop runs. Marking each child as destroying makes a DestroyWindow
// on it fail and keeps MainWindow from choosing it.
void SendDestroy(HWND h) {
  if (!FindWindow(h)) return;
  Deliver(h, WM_DESTROY, 0, 0, "sent");
  Window* w = FindWindow(h);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    if (Window* cw = FindWindow(c)) {
      cw->destroying = true;
      SendDestroy(c);
    }
  }
}

// Works bottom-up: every child gets WM_NCDESTROY and is erased before its parent. The window is
// then unlinked, and its queued messages, focus and activation are dropped so that nothing refers
// to the handle afterwards.
void SendNcDestroyAndErase(HWND h) {
  Window* w = FindWindow(h);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) SendNcDestroyAndErase(c);
  Deliver(h, WM_NCDESTROY, 0, 0, "sent");
  State& s = S();
  w = FindWindow(h);
  if (!w) return;
  if (w->parent) {
    if (Window* p = FindWindow(w->parent)) std::erase(p->children, h);
  }
  std::erase_if(s.queue, [h](const MSG& m) { return m.hwnd == h; });
  if (s.focus == h) s.focus = nullptr;
  if (s.active == h) s.active = nullptr;
  s.backend->WindowDestroyed(h);
  if (w->cls) w->cls->liveWindows--;
  // This frees the Window, so w must not be used after this line.
  s.windows.erase(reinterpret_cast<uintptr_t>(h));
}

// An HMENU is accepted only if it is the template address that GetMenu returns for some window
// that still exists.
const MenuTemplate* KnownMenu(HMENU hMenu) {
  for (auto& [handle, w] : S().windows)
    if (w->menu && reinterpret_cast<HMENU>(const_cast<MenuTemplate*>(w->menu)) == hMenu)
      return w->menu;
  return nullptr;
}

}  // namespace

// A null handle returns at once without starting the window system. Any other handle goes through
// S(), which may start the default backend.
Window* FindWindow(HWND hWnd) {
  if (!hWnd) return nullptr;
  State& s = S();
  auto it = s.windows.find(reinterpret_cast<uintptr_t>(hWnd));
  return it == s.windows.end() ? nullptr : it->second.get();
}

// The border width comes from the first match: thick frame, then dialog frame, then thin border.
// With the default metrics, a thick frame with caption and menu gives 8 on the left, right and
// bottom and 8 + 23 + 19 = 50 on top. An outer size of 600 x 600 then leaves 584 x 542.
RECT NonClientMargins(DWORD style, DWORD exStyle, bool menuBar) {
  int border = 0;
  if (style & WS_THICKFRAME)
    border = Metric(SM_CXFRAME) + Metric(SM_CXPADDEDBORDER);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    border = Metric(SM_CXDLGFRAME) + Metric(SM_CXPADDEDBORDER);
  else if (style & WS_BORDER)
    border = Metric(SM_CXBORDER);
  int top = border;
  // The caption counts only when both of its style bits are set.
  if ((style & WS_CAPTION) == WS_CAPTION) top += Metric(SM_CYCAPTION);
  if (menuBar) top += Metric(SM_CYMENU);
  return RECT{border, top, border, border};
}

SIZE ClientSize(const Window& w) {
  // The client area of a minimised window is 0 x 0.
  if (w.minimized) return SIZE{0, 0};
  RECT m = NonClientMargins(w.style, w.exStyle, HasMenuBar(w));
  LONG cx = (w.rect.right - w.rect.left) - m.left - m.right;
  LONG cy = (w.rect.bottom - w.rect.top) - m.top - m.bottom;
  // Negative results are clamped, so a 10 x 10 window with 8-pixel borders has a client size of 0
  // x 0, not -6 x -6.
  return SIZE{cx < 0 ? 0 : cx, cy < 0 ? 0 : cy};
}

POINT ClientOrigin(const Window& w) {
  RECT origin = ScreenClientOrigin(w);
  return POINT{origin.left, origin.top};
}

void Minimize(HWND h) {
  Window* w = FindWindow(h);
  if (!w || w->minimized) return;
  // Saving only from the normal state keeps normalRect at the rectangle from before maximising.
  // Restore uses this to bring a minimised, maximised window back to the maximised state.
  if (!w->maximized) w->normalRect = w->rect;
  w->minimized = true;
  w->rect = RECT{kMinimizedPosition, kMinimizedPosition, kMinimizedPosition + kMinimizedWidth,
                 kMinimizedPosition + kMinimizedHeight};
  SendSize(h);
  if (FindWindow(h)) S().backend->WindowChanged(h);
}

void Maximize(HWND h) {
  Window* w = FindWindow(h);
  // This returns only when the window is maximised and not minimised. A minimised, maximised
  // window goes on and is shown maximised again.
  if (!w || (w->maximized && !w->minimized)) return;
  if (!w->minimized && !w->maximized) w->normalRect = w->rect;
  w->minimized = false;
  w->maximized = true;
  // The frame hangs off the screen's edges, so the client area spans the screen's width.
  RECT m = NonClientMargins(w->style, w->exStyle, false);
  // The frame is placed off-screen on each side. On a 1920-wide screen with an 8-pixel frame, left
  // is -8 and right is 1928, so the client width is 1920.
  w->rect = RECT{-m.left, -m.left, Metric(SM_CXSCREEN) + m.left, Metric(SM_CYSCREEN) + m.left};
  Invalidate(*w);
  SendSize(h);
  if (FindWindow(h)) S().backend->WindowChanged(h);
}

// Has two cases. A window minimised while maximised goes back to the maximised rectangle; any
// other minimised or maximised window goes back to normalRect. So maximise, minimise, restore ends
// maximised, and a second restore ends normal.
void Restore(HWND h) {
  Window* w = FindWindow(h);
  if (!w || (!w->minimized && !w->maximized)) return;
  if (w->minimized && w->maximized) {
    w->minimized = false;
    RECT m = NonClientMargins(w->style, w->exStyle, false);
    w->rect = RECT{-m.left, -m.left, Metric(SM_CXSCREEN) + m.left, Metric(SM_CYSCREEN) + m.left};
  } else {
    w->minimized = false;
    w->maximized = false;
    w->rect = w->normalRect;
  }
  Invalidate(*w);
  SendSize(h);
  if (FindWindow(h)) S().backend->WindowChanged(h);
}

void SetOuterSize(HWND h, int width, int height, bool byUser) {
  Window* w = FindWindow(h);
  if (!w) return;
  if (byUser) {
    // A size from the user is clamped to the minimum tracking size, 136 x 39 with the default
    // metrics, before WM_ENTERSIZEMOVE is sent.
    if (width < Metric(SM_CXMINTRACK)) width = Metric(SM_CXMINTRACK);
    if (height < Metric(SM_CYMINTRACK)) height = Metric(SM_CYMINTRACK);
    Deliver(h, WM_ENTERSIZEMOVE, 0, 0, "sent");
    if (!(w = FindWindow(h))) return;
  }
  bool stateChanged = w->minimized || w->maximized;
  // A new size takes the window out of the minimised or maximised state, back to its normal
  // rectangle. The new size then keeps that rectangle's left and top.
  if (stateChanged) {
    w->minimized = w->maximized = false;
    w->rect = w->normalRect;
  }
  SIZE before = ClientSize(*w);
  w->rect.right = w->rect.left + width;
  w->rect.bottom = w->rect.top + height;
  // normalRect follows the new size, so a later restore returns to this rectangle.
  w->normalRect = w->rect;
  SIZE after = ClientSize(*w);
  bool changed = stateChanged || before.cx != after.cx || before.cy != after.cy;
  if (changed) {
    Invalidate(*w);
    // A hidden window that was never shown gets no WM_SIZE here; Show sends its first one later.
    if (w->sizeSent || w->visible) SendSize(h);
  }
  if (FindWindow(h)) S().backend->WindowChanged(h);
  if (byUser && FindWindow(h)) Deliver(h, WM_EXITSIZEMOVE, 0, 0, "sent");
}

// Returns the first top-level window in the window table's order that is not a dialog and is not
// being destroyed.
HWND MainWindow() {
  for (auto& [handle, w] : S().windows)
    if (!w->parent && !w->destroying && !IsDialogWindow(*w)) return w->handle;
  return nullptr;
}

// The modal dialog opened last is on top.
HWND ActiveModalDialog() {
  State& s = S();
  return s.modalDialogs.empty() ? nullptr : s.modalDialogs.back();
}

// Searches depth-first through the popups. Popup items and separators never match an id
// themselves.
bool MenuHasCommand(const MenuTemplate& menu, UINT menuId) {
  struct Walk {
    static bool In(const std::vector<MenuItemTemplate>& items, UINT id) {
      for (const auto& item : items) {
        if (item.popup ? In(item.items, id) : (!item.separator && item.id == id)) return true;
      }
      return false;
    }
  };
  return Walk::In(menu.items, menuId);
}

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

// Checks the class, parent and menu first, then registers the window and sends the creation
// messages. If the procedure destroys the window during any of them, the result is null.
extern "C" HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                       HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                       LPVOID lpParam) {
  State& s = S();
  WindowClass* cls = FindClass(lpClassName);
  if (!cls) {
    SetError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool child = (dwStyle & WS_CHILD) != 0;
  // Passing the desktop as parent makes a top-level window.
  HWND parent = hWndParent == kDesktopWindow ? nullptr : hWndParent;
  if (parent && !FindWindow(parent)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (child && !parent) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // For a top-level window the menu is either an HMENU from GetMenu or the class's menu, found by
  // id or by name. A menu that cannot be found fails the creation before any window exists.
  const MenuTemplate* menu = nullptr;
  if (!child) {
    if (hMenu) {
      menu = KnownMenu(hMenu);
      if (!menu) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    } else if (cls->hasMenu) {
      menu = cls->menuId ? FindMenuTemplate(cls->instance, MAKEINTRESOURCEA(cls->menuId))
                         : FindMenuTemplate(cls->instance, cls->menuName.c_str());
      if (!menu) {
        SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
      }
    }
  }

  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  // Each new handle is two past the last one given out.
  s.nextHandle += 2;
  HWND h = reinterpret_cast<HWND>(s.nextHandle);
  w.handle = h;
  w.cls = s.classes[Lower(cls->name)];
  w.proc = cls->proc;
  // WS_VISIBLE is held back, so the window is hidden through WM_CREATE; Show sets it at the end.
  w.style = dwStyle & ~WS_VISIBLE;
  // Overlapped windows always get a caption, as in Win32.
  if (!child && !(dwStyle & WS_POPUP)) w.style |= WS_CAPTION | WS_CLIPSIBLINGS;
  w.exStyle = dwExStyle;
  w.title = lpWindowName ? lpWindowName : "";
  w.instance = hInstance;
  w.menu = menu;
  if (child) {
    w.parent = parent;
    // For a child, hMenu carries the control id that GetDlgItem searches for.
    w.controlId = static_cast<int>(reinterpret_cast<intptr_t>(hMenu));
  } else if (parent) {
    // A top-level window's "parent" is its owner; the owner chain ends at a top-level window.
    HWND ownerTop = parent;
    // The owner is the top-level window at the end of the given window's parent chain, so naming a
    // button as owner makes the button's top-level window the owner.
    while (Window* p = FindWindow(ownerTop)) {
      if (!p->parent) break;
      ownerTop = p->parent;
    }
    w.owner = ownerTop;
  }
  // With the default metrics a 1920 x 1080 screen gives a top-level window of 1440 x 810 at 26,
  // 26. Y and nHeight take the default when X and nWidth do.
  if (!child && X == CW_USEDEFAULT) {
    X = kDefaultPosition;
    Y = kDefaultPosition;
  }
  if (!child && nWidth == CW_USEDEFAULT) {
    nWidth = Metric(SM_CXSCREEN) * 3 / 4;
    nHeight = Metric(SM_CYSCREEN) * 3 / 4;
  }
  // For a child, CW_USEDEFAULT means 0.
  if (X == CW_USEDEFAULT) X = Y = 0;
  if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
  w.rect = RECT{X, Y, X + nWidth, Y + nHeight};
  w.normalRect = w.rect;
  // The window is registered and linked to its parent before any message, so FindWindow and
  // GetParent work inside the creation handlers.
  w.cls->liveWindows++;
  s.windows[reinterpret_cast<uintptr_t>(h)] = std::move(owned);
  if (parent) FindWindow(parent)->children.push_back(h);

  // The structure carries the position and size after defaults, but the original style with
  // WS_VISIBLE and the hWndParent the caller passed.
  CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                   static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  if (!child) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{Metric(SM_CXMAXIMIZED), Metric(SM_CYMAXIMIZED)};
    mmi.ptMinTrackSize = POINT{Metric(SM_CXMINTRACK), Metric(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{Metric(SM_CXMAXIMIZED), Metric(SM_CYMAXIMIZED)};
    Deliver(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), "sent");
  }
  if (!FindWindow(h)) return nullptr;
  // A zero from WM_NCCREATE fails the creation and destroys the window, so it still gets
  // WM_DESTROY and WM_NCDESTROY. DefWindowProcA returns TRUE here.
  if (!Deliver(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), "sent")) {
    if (FindWindow(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!FindWindow(h)) return nullptr;
  // Only -1 fails the creation; any other result goes on.
  if (Deliver(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), "sent") == -1) {
    if (FindWindow(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!FindWindow(h)) return nullptr;
  s.backend->WindowCreated(h);
  if (dwStyle & WS_VISIBLE) Show(h, !child);
  return FindWindow(h) ? h : nullptr;
}

// A window already being destroyed fails here, so a DestroyWindow on it from inside its own
// WM_DESTROY handling returns FALSE.
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  if (!w || w->destroying) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Windows owned by this one go first, as in Win32.
  std::vector<HWND> owned;
  for (auto& [handle, other] : S().windows)
    if (other->owner == hWnd && !other->destroying) owned.push_back(other->handle);
  // Each owned window goes through DestroyWindow itself, so the windows it owns go before it.
  for (HWND o : owned)
    if (FindWindow(o)) DestroyWindow(o);
  // A procedure run by the owned windows may have destroyed this one already; that still counts as
  // success.
  if (!(w = FindWindow(hWnd))) return TRUE;
  w->destroying = true;
  // Once hidden, the window no longer causes a made-up WM_PAINT while it is being torn down.
  w->visible = false;
  SendDestroy(hWnd);
  SendNcDestroyAndErase(hWnd);
  return TRUE;
}

// Returns whether the window was visible before. Minimise, maximise and restore show the window
// first and then change its state, so a window first shown minimised gets SIZE_RESTORED and then
// SIZE_MINIMIZED.
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = w->visible ? TRUE : FALSE;
  bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                  nCmdShow != SW_SHOWMINNOACTIVE;
  switch (nCmdShow) {
    case SW_HIDE:
      // Hiding sends no WM_SIZE and leaves focus and activation as they are.
      if (w->visible) {
        w->visible = false;
        w->style &= ~WS_VISIBLE;
        Deliver(hWnd, WM_SHOWWINDOW, FALSE, 0, "sent");
        if (FindWindow(hWnd)) S().backend->WindowChanged(hWnd);
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      Show(hWnd, activate);
      Minimize(hWnd);
      break;
    case SW_SHOWMAXIMIZED:
      Show(hWnd, activate);
      Maximize(hWnd);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      Show(hWnd, activate);
      Restore(hWnd);
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE, SW_SHOWDEFAULT
      Show(hWnd, activate);
      break;
  }
  return wasVisible;
}

extern "C" BOOL WINAPI UpdateWindow(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // WM_PAINT is sent directly, not queued. The flag is cleared first, so a procedure that
  // invalidates the window again while painting leaves it invalid.
  if (w->invalid && w->visible) {
    w->invalid = false;
    Deliver(hWnd, WM_PAINT, 0, 0, "sent");
  }
  return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
  return hWnd == kDesktopWindow || FindWindow(hWnd) != nullptr;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
  if (hWnd == kDesktopWindow) return TRUE;
  Window* w = FindWindow(hWnd);
  if (!w || !w->visible) return FALSE;
  // Every window in the parent chain must be visible; the owner does not matter.
  return w->parent ? IsWindowVisible(w->parent) : TRUE;
}

extern "C" BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  if (hWnd == kDesktopWindow) return TRUE;
  Window* w = FindWindow(hWnd);
  return w && w->enabled;
}

extern "C" BOOL WINAPI IsIconic(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  return w && w->minimized;
}

extern "C" BOOL WINAPI IsZoomed(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  // Stays false while the window is minimised, even though the maximised state is kept.
  return w && w->maximized && !w->minimized;
}

extern "C" BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result is the previous disabled state.
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  bool enable = bEnable != FALSE;
  if (w->enabled != enable) {
    w->enabled = enable;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    Deliver(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0, "sent");
    if (FindWindow(hWnd)) S().backend->WindowChanged(hWnd);
  }
  return wasDisabled;
}

extern "C" HWND WINAPI GetDesktopWindow(void) {
  // Called so the window system starts, as every other call would.
  S();
  return kDesktopWindow;
}

extern "C" HWND WINAPI GetParent(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->parent) return w->parent;
  // Only a WS_POPUP top-level window reports its owner.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hWnd == kDesktopWindow) {
    *lpRect = RECT{0, 0, Metric(SM_CXSCREEN), Metric(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SIZE c = ClientSize(*w);
  *lpRect = RECT{0, 0, c.cx, c.cy};
  return TRUE;
}

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hWnd == kDesktopWindow) return GetClientRect(hWnd, lpRect);
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A child's rectangle is relative to the parent's client area; adding that area's screen origin
  // gives screen coordinates.
  RECT r = w->rect;
  if (w->parent) {
    if (Window* p = FindWindow(w->parent)) {
      RECT origin = ScreenClientOrigin(*p);
      r.left += origin.left;
      r.right += origin.left;
      r.top += origin.top;
      r.bottom += origin.top;
    }
  }
  *lpRect = r;
  return TRUE;
}

extern "C" BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu,
                                          DWORD dwExStyle) {
  if (!lpRect) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Overlapped styles get a caption, as CreateWindowExA gives them. With the default metrics a
  // client rectangle of 0, 0, 584, 542 with a thick frame and menu becomes -8, -50, 592, 550.
  if (!(dwStyle & (WS_CHILD | WS_POPUP))) dwStyle |= WS_CAPTION;
  RECT m = NonClientMargins(dwStyle, dwExStyle, bMenu != FALSE);
  lpRect->left -= m.left;
  lpRect->top -= m.top;
  lpRect->right += m.right;
  lpRect->bottom += m.bottom;
  return TRUE;
}

extern "C" BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight,
                                  BOOL bRepaint) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The position changes only in the normal state, but any differing X or Y still produces WM_MOVE
  // after the resize.
  bool moved = w->rect.left != X || w->rect.top != Y;
  if (moved && !w->minimized && !w->maximized) {
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    w->rect = RECT{X, Y, X + width, Y + height};
    w->normalRect = w->rect;
  }
  // This can take a minimised or maximised window back to its normal state.
  SetOuterSize(hWnd, nWidth, nHeight, false);
  if (moved && FindWindow(hWnd)) SendMove(hWnd);
  // bRepaint marks the whole window invalid, whether or not anything changed.
  if (bRepaint && (w = FindWindow(hWnd))) w->invalid = true;
  return TRUE;
}

extern "C" BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->title = lpString ? lpString : "";
  S().backend->WindowChanged(hWnd);
  return TRUE;
}

extern "C" int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  Window* w = FindWindow(hWnd);
  if (!w || !lpString || nMaxCount <= 0) {
    if (!w) SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  size_t n = w->title.size();
  // Truncates to nMaxCount - 1 and always ends with a terminator. The title "Hello" with nMaxCount
  // 4 gives "Hel" and a result of 3.
  if (n > static_cast<size_t>(nMaxCount - 1)) n = static_cast<size_t>(nMaxCount - 1);
  std::memcpy(lpString, w->title.data(), n);
  lpString[n] = 0;
  return static_cast<int>(n);
}

extern "C" HMENU WINAPI GetMenu(HWND hWnd) {
  Window* w = FindWindow(hWnd);
  if (!w || !w->menu) return nullptr;
  // The handle is the template's address, which KnownMenu accepts back when another window is
  // created.
  return reinterpret_cast<HMENU>(const_cast<MenuTemplate*>(w->menu));
}

extern "C" HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Window* w = FindWindow(hDlg);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only direct children are searched, and the first match wins.
  for (HWND c : w->children)
    if (Window* cw = FindWindow(c); cw && cw->controlId == nIDDlgItem) return c;
  return nullptr;
}

// A null hWnd removes the focus. Asking for the window that already has focus returns it without
// sending any message.
extern "C" HWND WINAPI SetFocus(HWND hWnd) {
  State& s = S();
  HWND previous = s.focus;
  if (hWnd && !FindWindow(hWnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (previous == hWnd) return previous;
  if (previous && FindWindow(previous))
    Deliver(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0, "sent");
  s.focus = hWnd;
  if (hWnd && FindWindow(hWnd))
    Deliver(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0, "sent");
  return previous;
}

extern "C" HWND WINAPI GetFocus(void) { return S().focus; }

extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  if (!hWnd) {
    // A null hWnd marks every window. The rectangle and erase arguments are ignored, so the whole
    // window is always invalidated.
    for (auto& [handle, w] : S().windows) w->invalid = true;
    return TRUE;
  }
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->invalid = true;
  return TRUE;
}

extern "C" BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
  Window* w = FindWindow(hWnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The rectangle is ignored; the whole window is validated.
  w->invalid = false;
  return TRUE;
}

extern "C" int WINAPI GetSystemMetrics(int nIndex) { return Metric(nIndex); }

extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
  // Stock objects are fixed addresses; programs only pass them back to the system.
  static const int kStockObjects[20] = {};
  constexpr int kUnusedIndex = 9;  // no stock object has this index
  if (i < 0 || i >= 20 || i == kUnusedIndex) return nullptr;
  // Each index in range returns the address of its own array element, so every stock object has a
  // distinct address.
  return const_cast<int*>(&kStockObjects[i]);
}
