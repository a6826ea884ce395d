// classes.cpp - RegisterClassA and UnregisterClassA, and the system's own dialog and control
// classes.
//
// Class names compare without case, as in Win32. A class belongs to the module given at
// registration (NULL meaning the executable) and can only be removed by naming that module, and
// only while no window of it lives.
#include "core_state.h"

namespace win32::core {

namespace {

LRESULT CALLBACK ControlWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

std::shared_ptr<WindowClass> AddClass(const std::string& name, UINT style, WNDPROC proc,
                                      HINSTANCE instance, bool system) {
  State& s = S();
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = s.nextAtom++;
  cls->style = style;
  cls->proc = proc;
  cls->instance = instance;
  cls->system = system;
  s.classes[Lower(name)] = cls;
  return cls;
}

}  // namespace

// Defined in dialogs.cpp: the procedure of the dialog class, which calls the dialog procedure.
LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterSystemClasses() {
  AddClass("#32770", 0, DialogWindowProc, nullptr, true);
  AddClass("BUTTON", 0, ControlWindowProc, nullptr, true);
  AddClass("STATIC", 0, ControlWindowProc, nullptr, true);
  AddClass("EDIT", 0, ControlWindowProc, nullptr, true);
}

WindowClass* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  State& s = S();
  if (IS_INTRESOURCE(name)) {
    WORD atom = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [key, cls] : s.classes)
      if (cls->atom == atom) return cls.get();
    return nullptr;
  }
  auto it = s.classes.find(Lower(name));
  return it == s.classes.end() ? nullptr : it->second.get();
}

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  State& s = S();
  if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
      IS_INTRESOURCE(lpWndClass->lpszClassName) || !*lpWndClass->lpszClassName) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (s.classes.count(Lower(lpWndClass->lpszClassName))) {
    SetError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  HINSTANCE instance = lpWndClass->hInstance ? lpWndClass->hInstance : ExecutableModule();
  auto cls = AddClass(lpWndClass->lpszClassName, lpWndClass->style, lpWndClass->lpfnWndProc,
                      instance, false);
  cls->background = lpWndClass->hbrBackground;
  if (lpWndClass->lpszMenuName) {
    cls->hasMenu = true;
    if (IS_INTRESOURCE(lpWndClass->lpszMenuName))
      cls->menuId = LOWORD(reinterpret_cast<ULONG_PTR>(lpWndClass->lpszMenuName));
    else
      cls->menuName = lpWndClass->lpszMenuName;
  }
  return cls->atom;
}

extern "C" BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  State& s = S();
  WindowClass* cls = FindClass(lpClassName);
  HINSTANCE instance = hInstance ? hInstance : ExecutableModule();
  if (!cls || cls->system || cls->instance != instance) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->liveWindows > 0) {
    SetError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(Lower(cls->name));
  return TRUE;
}
