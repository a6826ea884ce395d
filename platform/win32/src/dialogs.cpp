// dialogs.cpp - modal dialogs built from templates: DialogBoxParamA, EndDialog and the procedure
// of the system's dialog class.
//
// In: a dialog template (win32_resources.h), an owner and a dialog procedure. Out: a dialog window
// of the class "#32770" with one child window per control, sized from dialog units, and a modal
// loop that runs until the dialog procedure calls EndDialog. While it runs the owner is disabled and
// the caller's own loop is not reached, so the program draws nothing. Keys pressed in the dialog are
// handled as Win32's dialog manager does: Enter presses the default button, Esc sends IDCANCEL; the
// close box sends IDCANCEL too. The dialog procedure decides what ends the dialog.
#include "core_state.h"

namespace win32::core {
namespace {

// Dialog base units of the template's font: the average character width and the character height
// in pixels. These are the figures of an 8-point sans-serif dialog font at 96 dots per inch; other
// sizes scale with the point size. A dialog unit is a quarter of the width, an eighth of the height.
constexpr int kBaseUnitX8pt = 6;
constexpr int kBaseUnitY8pt = 13;
constexpr int kReferencePointSize = 8;

struct BaseUnits {
  int x;
  int y;
};

int TemplatePointSize(const DialogTemplate& t) {
  return (t.style & DS_SETFONT) && t.pointSize > 0 ? t.pointSize : kReferencePointSize;
}

BaseUnits FontBaseUnits(const DialogTemplate& t) {
  int points = TemplatePointSize(t);
  return BaseUnits{(kBaseUnitX8pt * points + kReferencePointSize / 2) / kReferencePointSize,
                   (kBaseUnitY8pt * points + kReferencePointSize / 2) / kReferencePointSize};
}

int UnitsToPixelsX(int units, const BaseUnits& bu) { return (units * bu.x + 2) / 4; }
int UnitsToPixelsY(int units, const BaseUnits& bu) { return (units * bu.y + 4) / 8; }

HWND TopLevelOf(HWND h) {
  Window* w = FindWindow(h);
  while (w && w->parent) {
    h = w->parent;
    w = FindWindow(h);
  }
  return w ? h : nullptr;
}

int DefaultButtonId(HWND dlg) {
  Window* w = FindWindow(dlg);
  if (!w) return IDOK;
  for (HWND c : w->children) {
    Window* cw = FindWindow(c);
    if (cw && cw->cls && Lower(cw->cls->name) == "button" &&
        (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return cw->controlId;
  }
  return IDOK;
}

void SendButtonCommand(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

bool IsInDialog(HWND dlg, HWND h) {
  for (Window* w = FindWindow(h); w; w = FindWindow(w->parent)) {
    if (w->handle == dlg) return true;
    if (!w->parent) break;
  }
  return false;
}

// The dialog manager's share of keyboard input: true when the message was used up.
bool HandleDialogKey(HWND dlg, const MSG& m) {
  if (!IsInDialog(dlg, m.hwnd)) return false;
  if (m.message == WM_KEYDOWN) {
    if (m.wParam == VK_RETURN) SendButtonCommand(dlg, DefaultButtonId(dlg));
    if (m.wParam == VK_ESCAPE) SendButtonCommand(dlg, IDCANCEL);
    return true;
  }
  return m.message == WM_KEYUP || m.message == WM_CHAR;
}

bool DialogEnded(HWND dlg) {
  Window* w = FindWindow(dlg);
  return !w || w->dialogEnded;
}

}  // namespace

LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindow(hWnd);
  DLGPROC proc = w ? w->dialogProc : nullptr;
  if (proc) {
    INT_PTR handled = proc(hWnd, msg, wParam, lParam);
    if (handled) return handled;
  }
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) break;
      [[fallthrough]];
    case WM_CLOSE:
      SendButtonCommand(hWnd, IDCANCEL);
      return 0;
    case WM_INITDIALOG:
    case WM_COMMAND:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
  State& s = S();
  const DialogTemplate* t = FindDialogTemplate(hInstance, lpTemplateName);
  if (!t) {
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (hWndParent && !IsWindow(hWndParent)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  HWND owner = hWndParent ? TopLevelOf(hWndParent) : nullptr;
  HINSTANCE instance = hInstance ? hInstance : ExecutableModule();

  BaseUnits bu = FontBaseUnits(*t);
  DWORD style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  DWORD exStyle = t->exStyle | ((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT outer{0, 0, UnitsToPixelsX(t->cx, bu), UnitsToPixelsY(t->cy, bu)};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  // The template's position is relative to the owner's client area; DS_CENTER centres the dialog
  // on its owner (or on the screen without one).
  int x = UnitsToPixelsX(t->x, bu), y = UnitsToPixelsY(t->y, bu);
  RECT ownerRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) {
    GetWindowRect(owner, &ownerRect);
    Window* ow = FindWindow(owner);
    RECT m = NonClientMargins(ow->style, ow->exStyle, ow->menu != nullptr);
    if (!(t->style & DS_CENTER)) {
      x += ownerRect.left + m.left;
      y += ownerRect.top + m.top;
    }
  }
  if (t->style & DS_CENTER) {
    x = (ownerRect.left + ownerRect.right - width) / 2;
    y = (ownerRect.top + ownerRect.bottom - height) / 2;
  }
  // The dialog procedure sees nothing before WM_INITDIALOG, as in Win32.
  HWND dlg = CreateWindowExA(exStyle, "#32770", t->caption.c_str(), style, x, y, width, height,
                             owner, nullptr, instance, nullptr);
  if (!dlg) return -1;
  FindWindow(dlg)->modal = true;
  // The backend shows the texts at the template's size (the controls are created after this).
  FindWindow(dlg)->dialogPointSize = TemplatePointSize(*t);
  s.backend->WindowChanged(dlg);
  HWND firstTabStop = nullptr;
  for (const DialogControlTemplate& c : t->controls) {
    HWND control = CreateWindowExA(
        c.exStyle, c.windowClass.c_str(), c.text.c_str(), c.style | WS_CHILD,
        UnitsToPixelsX(c.x, bu), UnitsToPixelsY(c.y, bu), UnitsToPixelsX(c.cx, bu),
        UnitsToPixelsY(c.cy, bu), dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)),
        instance, nullptr);
    if (!control) {
      DestroyWindow(dlg);
      return -1;
    }
    if (!firstTabStop && (c.style & WS_TABSTOP)) firstTabStop = control;
  }
  if (Window* w = FindWindow(dlg)) w->dialogProc = lpDialogFunc;
  s.modalDialogs.push_back(dlg);

  Deliver(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), dwInitParam, "sent");
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (owner && ownerWasEnabled) EnableWindow(owner, FALSE);
  if (!DialogEnded(dlg)) ShowWindow(dlg, SW_SHOW);

  std::string what = "the dialog \"" + t->caption + "\"";
  INT_PTR result = 0;
  while (!DialogEnded(dlg)) {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The program's own loop must still see WM_QUIT: put it back and give up the dialog.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (!HandleDialogKey(dlg, m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      continue;
    }
    if (!DialogEnded(dlg)) s.backend->WaitForEvents(what);
  }
  if (Window* w = FindWindow(dlg)) result = w->dialogEnded ? w->dialogResult : 0;
  std::erase(s.modalDialogs, dlg);
  if (owner && ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (FindWindow(dlg)) DestroyWindow(dlg);
  return result;
}

extern "C" BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  Window* w = FindWindow(hDlg);
  if (!w || !w->modal) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->dialogEnded = true;
  w->dialogResult = nResult;
  return TRUE;
}
