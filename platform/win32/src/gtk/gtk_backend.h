// gtk_backend.h - the desktop backend on GTK 3, and the pieces of it that need no display.
//
// The backend shows each top-level window as a GtkWindow: a menu bar built from the window's menu
// template above a drawing area that is the client area. GTK's signal handlers only record what
// happened; the recorded events are turned into Win32 messages when the core next pumps events,
// so the program's procedures never run inside GTK's own event handling.
#pragma once

#include <memory>
#include <string>

#include <gdk/gdk.h>

#include "../backend.h"

namespace win32::core {

// Whether a display opens (GTK initialises); the answer is computed once.
bool GtkBackendAvailable();

// The desktop backend; nullptr with a message when no display opens.
std::unique_ptr<Backend> CreateGtkBackend(const SystemOptions& options, std::string* pError,
                                          int* pExitCode);

namespace gtk {

// The Win32 virtual-key code of a key: `keyval` as the event reports it, `unshiftedKeyval` the
// key's symbol without any modifier (level 0 of the first group), which decides for letters and
// digits so that Shift and Caps Lock do not matter. 0 for a key the program cannot see.
unsigned VirtualKeyOf(guint keyval, guint unshiftedKeyval);

// A menu item's text split at its first tab: the label on the left, and the key name shown at the
// right with surrounding blanks removed ("Show help\t H" -> "Show help", "H"). Win32's '&'
// mnemonic marks become GTK's '_' ("&&" is a literal '&', and '_' is doubled).
struct MenuItemText {
  std::string label;
  std::string keyName;
};
MenuItemText SplitMenuItemText(const std::string& text);

// The buttons of a message box of this MB_* type, as ID* values in the order shown; empty for an
// unknown type. Returns how many there are.
struct MessageBoxButton {
  int id;
  const char* label;
};
int MessageBoxButtons(unsigned type, MessageBoxButton out[3]);

// What closing a message box without a button (Esc, the close box) answers: IDCANCEL where the
// box has a Cancel button, IDOK for a box with OK alone, 0 where the box cannot be closed so.
int MessageBoxCloseAnswer(unsigned type);

}  // namespace gtk
}  // namespace win32::core
