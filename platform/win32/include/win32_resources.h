// win32_resources.h - how a program links in its menu and dialog templates.
//
// On Windows, menus and dialogs are described in a resource script (.rc) that the resource compiler
// turns into data inside the executable, and LoadMenu / CreateWindowEx / DialogBoxParam find them by
// module and identifier. Here the same descriptions are written as C++ data that reads like the
// resource script, and a registration object puts each template into the executable's module when
// the program starts:
//
//   using namespace win32::rc;
//   static const win32::MenuResource kMainMenu(101, {
//       POPUP("Display", {
//           MENUITEM("Show help\t H", 40001),
//           MENUITEM("Toggle wireframe\tW", 40002),
//       }),
//   });
//   static const win32::DialogResource kHelpDialog(101, {
//       .x = 0, .y = 0, .cx = 196, .cy = 95,
//       .style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
//       .caption = "Help",
//       .pointSize = 8, .typeface = "MS Sans Serif",
//       .controls = {
//           DEFPUSHBUTTON("Close", IDOK, 72, 74, 50, 14),
//           LTEXT("W - toggle wireframe mode", IDC_STATIC, 7, 7, 85, 8),
//       },
//   });
//
// The statements add the default styles the resource compiler gives them (WS_CHILD | WS_VISIBLE for
// every control; LTEXT: SS_LEFT | WS_GROUP; DEFPUSHBUTTON: BS_DEFPUSHBUTTON | WS_TABSTOP; ...), and
// an extra style argument is combined with them, as in a resource script. Positions and sizes are in
// dialog units.
//
// Put the source files that define registration objects into the executable's own sources (or the
// test's), never into a static library: the linker leaves out library objects that nothing refers
// to, and their templates would silently be missing.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "windows.h"

namespace win32 {

// A resource's name: an integer identifier (MAKEINTRESOURCE) or a string, compared without case.
struct ResourceName {
  WORD id = 0;       // nonzero for integer identifiers
  std::string name;  // used when id is 0
  ResourceName(int nId) : id(static_cast<WORD>(nId)) {}
  ResourceName(const char* psz);  // accepts MAKEINTRESOURCE values too
};

struct MenuItemTemplate {
  std::string text;  // "\t" sets a key name apart at the right of the item
  UINT id = 0;       // command identifier sent in WM_COMMAND; 0 for pop-ups and separators
  bool popup = false;
  bool separator = false;
  std::vector<MenuItemTemplate> items;  // a pop-up's items
};

struct MenuTemplate {
  std::vector<MenuItemTemplate> items;  // the menu bar, left to right
  MenuTemplate() = default;
  MenuTemplate(std::initializer_list<MenuItemTemplate> bar) : items(bar) {}
};

struct DialogControlTemplate {
  std::string windowClass;  // "BUTTON", "STATIC", "EDIT", ...
  std::string text;
  int id = IDC_STATIC;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units, relative to the dialog's client area
  DWORD style = 0;
  DWORD exStyle = 0;
};

struct DialogTemplate {
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units; position relative to the owner's client area
  DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU;
  DWORD exStyle = 0;
  std::string caption;
  WORD pointSize = 8;  // meaningful with DS_SETFONT
  std::string typeface = "MS Shell Dlg";
  std::vector<DialogControlTemplate> controls;
};

// Registration objects: the template is part of the executable's module from construction to
// destruction. A second registration of the same kind and name replaces the first while it lives.
class MenuResource {
 public:
  MenuResource(ResourceName name, MenuTemplate menu);
  ~MenuResource();
  MenuResource(const MenuResource&) = delete;
  MenuResource& operator=(const MenuResource&) = delete;

 private:
  unsigned m_uToken;
};

class DialogResource {
 public:
  DialogResource(ResourceName name, DialogTemplate dialog);
  ~DialogResource();
  DialogResource(const DialogResource&) = delete;
  DialogResource& operator=(const DialogResource&) = delete;

 private:
  unsigned m_uToken;
};

// Looks up a template of hInstance (NULL: the executable). Returns nullptr when there is none, or
// when hInstance is not a loaded module. The template stays owned by its registration object.
const MenuTemplate* FindMenuTemplate(HINSTANCE hInstance, LPCSTR lpName);
const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpName);

// Statements of the resource-script language, for writing templates.
namespace rc {

inline MenuItemTemplate MENUITEM(const char* pszText, UINT uId) {
  MenuItemTemplate item;
  item.text = pszText;
  item.id = uId;
  return item;
}
inline MenuItemTemplate SEPARATOR() {
  MenuItemTemplate item;
  item.separator = true;
  return item;
}
inline MenuItemTemplate POPUP(const char* pszText, std::vector<MenuItemTemplate> items) {
  MenuItemTemplate item;
  item.text = pszText;
  item.popup = true;
  item.items = std::move(items);
  return item;
}

inline DialogControlTemplate CONTROL(const char* pszText, int nId, const char* pszClass,
                                     DWORD dwStyle, int x, int y, int cx, int cy,
                                     DWORD dwExStyle = 0) {
  DialogControlTemplate c;
  c.windowClass = pszClass;
  c.text = pszText;
  c.id = nId;
  c.x = static_cast<short>(x);
  c.y = static_cast<short>(y);
  c.cx = static_cast<short>(cx);
  c.cy = static_cast<short>(cy);
  c.style = WS_CHILD | WS_VISIBLE | dwStyle;
  c.exStyle = dwExStyle;
  return c;
}
inline DialogControlTemplate LTEXT(const char* pszText, int nId, int x, int y, int cx, int cy,
                                   DWORD dwStyle = 0, DWORD dwExStyle = 0) {
  return CONTROL(pszText, nId, "STATIC", SS_LEFT | WS_GROUP | dwStyle, x, y, cx, cy, dwExStyle);
}
inline DialogControlTemplate CTEXT(const char* pszText, int nId, int x, int y, int cx, int cy,
                                   DWORD dwStyle = 0, DWORD dwExStyle = 0) {
  return CONTROL(pszText, nId, "STATIC", SS_CENTER | WS_GROUP | dwStyle, x, y, cx, cy, dwExStyle);
}
inline DialogControlTemplate RTEXT(const char* pszText, int nId, int x, int y, int cx, int cy,
                                   DWORD dwStyle = 0, DWORD dwExStyle = 0) {
  return CONTROL(pszText, nId, "STATIC", SS_RIGHT | WS_GROUP | dwStyle, x, y, cx, cy, dwExStyle);
}
inline DialogControlTemplate PUSHBUTTON(const char* pszText, int nId, int x, int y, int cx, int cy,
                                        DWORD dwStyle = 0, DWORD dwExStyle = 0) {
  return CONTROL(pszText, nId, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP | dwStyle, x, y, cx, cy,
                 dwExStyle);
}
inline DialogControlTemplate DEFPUSHBUTTON(const char* pszText, int nId, int x, int y, int cx,
                                           int cy, DWORD dwStyle = 0, DWORD dwExStyle = 0) {
  return CONTROL(pszText, nId, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | dwStyle, x, y, cx, cy,
                 dwExStyle);
}

}  // namespace rc
}  // namespace win32
