// message_box.cpp - MessageBoxA: checks its arguments, disables the owner while the backend shows
// the box, and returns the button chosen.
#include "core_state.h"

namespace win32::core {

int DefaultMessageBoxButton(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, 0, 0},                       // MB_OK
      {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                   // MB_YESNO
      {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE}  // MB_CANCELTRYCONTINUE
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof(kButtons) / sizeof(kButtons[0])) return 0;
  UINT which = (type & MB_DEFMASK) >> 8;
  // A default button the box does not have falls back to the first, as in Win32.
  if (which > 2 || kButtons[kind][which] == 0) which = 0;
  return kButtons[kind][which];
}

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  State& s = S();
  if (DefaultMessageBoxButton(uType) == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (hWnd && !IsWindow(hWnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND owner = FindWindow(hWnd) ? hWnd : nullptr;
  while (Window* w = FindWindow(owner)) {
    if (!w->parent) break;
    owner = w->parent;
  }
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  int result = s.backend->ShowMessageBox(owner, lpText ? lpText : "",
                                         lpCaption ? lpCaption : "Error", uType);
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  return result;
}
