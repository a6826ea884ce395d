// gtk_parts.h - the parts of the desktop backend that build GTK widgets: the menu bar, message
// boxes, and the font of dialogs. The backend (gtk_backend.cpp) puts them together.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include <win32_resources.h>

namespace win32::core::gtk {

// Receives menu activations; the backend turns them into WM_COMMAND.
class MenuSink {
 public:
  virtual void MenuCommand(HWND hWnd, UINT id) = 0;

 protected:
  ~MenuSink() = default;
};

// A GtkMenuBar with one pop-up per top-level entry of `menu`; items show the key name after the
// tab at their right. Activating an item calls sink->MenuCommand(hWnd, its id). The sink must
// outlive the menu bar.
GtkWidget* BuildMenuBar(const MenuTemplate& menu, HWND hWnd, MenuSink* sink);

// Runs a modal GTK message dialog with the caption, text, icon and buttons of the MB_* type, over
// `parent` (may be null: centred on the screen). Returns the ID* of the button chosen.
int RunMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption,
                  unsigned type);

// Dialogs show their texts in the system's sans-serif font at the template font's point size
// (`pointSize`, 0 for the 8-point default), so that the texts fit the boxes their templates give
// in dialog units. Adds the style classes that do it to `window` (a dialog's GtkWindow, which may
// be restyled for another size) and returns how much larger, per axis, the real font's base units
// are than the ones the window system laid the dialog out with.
struct LayoutScale {
  double x = 1;
  double y = 1;
};
LayoutScale StyleDialogWindow(GtkWidget* window, int pointSize);

// The scale for a font whose 52 Latin letters measure `lettersWidth` pixels and whose line is
// `lineHeight` pixels high, shown at `pointSize` points, against the base units the window
// system assumes at that size. Non-positive figures give the scale 1.
LayoutScale ScaleFromMeasuredFont(int lettersWidth, int lineHeight, int pointSize);

}  // namespace win32::core::gtk
