// dialog_font.cpp - the font of dialogs on the desktop, and the layout scale that follows from it.
//
// Dialog templates name a Windows font ("MS Sans Serif", "MS Shell Dlg") at a point size; the
// desktop has neither, so dialogs use the system's sans-serif font at the classic 8-point dialog
// size. The window system lays dialogs out in dialog units from the base units of that Windows
// font (6 x 13 pixels at 8 points). The real font's base units are measured the way Windows
// measures them: the average width of the 52 Latin letters, and the line height. Their ratio to
// the assumed ones scales each dialog's layout, so that a text sized for its box still fits.
#include "gtk_parts.h"

namespace win32::core::gtk {
namespace {

constexpr const char* kDialogCss =
    ".tessaloon-dialog, .tessaloon-dialog * { font-family: Sans; font-size: 8pt; }\n"
    // Template boxes are small (a button is 14 dialog units high): let widgets take them.
    ".tessaloon-dialog button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
constexpr const char* kDialogFont = "Sans 8";
constexpr const char* kDialogStyleClass = "tessaloon-dialog";

// The base units the window system assumes for the 8-point dialog font.
constexpr double kAssumedBaseUnitX = 6;
constexpr double kAssumedBaseUnitY = 13;

constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void InstallDialogCss() {
  static bool s_installed = false;
  if (s_installed) return;
  s_installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kDialogCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

LayoutScale StyleDialogWindow(GtkWidget* window) {
  InstallDialogCss();
  gtk_style_context_add_class(gtk_widget_get_style_context(window), kDialogStyleClass);
  PangoLayout* layout = gtk_widget_create_pango_layout(window, kLetters);
  PangoFontDescription* font = pango_font_description_from_string(kDialogFont);
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(font);
  g_object_unref(layout);
  LayoutScale scale;
  if (width > 0 && height > 0) {
    // Windows rounds the average of the 52 letters: (width / 26 + 1) / 2.
    int baseX = (width / 26 + 1) / 2;
    scale.x = baseX / kAssumedBaseUnitX;
    scale.y = height / kAssumedBaseUnitY;
  }
  return scale;
}

}  // namespace win32::core::gtk
