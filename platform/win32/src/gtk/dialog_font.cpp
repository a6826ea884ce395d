// dialog_font.cpp - the font of dialogs on the desktop, and the layout scale that follows from it.
//
// Dialog templates name a Windows font ("MS Sans Serif", "MS Shell Dlg") at a point size; the
// desktop has neither, so dialogs use the system's sans-serif font at the template's size. The
// window system lays dialogs out in dialog units from the base units of that Windows font (6 x 13
// pixels at 8 points, scaled with the size). The real font's base units are measured the way
// Windows measures them: the average width of the 52 Latin letters, and the line height. Their
// ratio to the assumed ones scales each dialog's layout, so that a text sized for its box still
// fits.
#include <set>
#include <string>

#include "gtk_parts.h"

namespace win32::core::gtk {
namespace {

// Template boxes are small (a button is 14 dialog units high): let widgets take them.
constexpr const char* kDialogCss =
    ".tessaloon-dialog button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
constexpr const char* kDialogStyleClass = "tessaloon-dialog";

// The base units the window system assumes for the 8-point dialog font; other sizes scale them
// and round as the window system does (dialogs.cpp).
constexpr int kAssumedBaseUnitX8pt = 6;
constexpr int kAssumedBaseUnitY8pt = 13;
constexpr int kReferencePointSize = 8;
// Sizes outside this range are taken as the nearest end (a template may hold any WORD).
constexpr int kMinPointSize = 4;
constexpr int kMaxPointSize = 72;

constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void InstallCss(const std::string& css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// One style class per point size in use: "tessaloon-dialog-<points>pt", font and size for the
// dialog and everything in it.
std::string SizeClass(int points) {
  static std::set<int> s_installed;
  std::string cls = std::string(kDialogStyleClass) + "-" + std::to_string(points) + "pt";
  if (s_installed.empty()) InstallCss(kDialogCss);
  if (s_installed.insert(points).second)
    InstallCss("." + cls + ", ." + cls + " * { font-family: Sans; font-size: " +
               std::to_string(points) + "pt; }\n");
  return cls;
}

int ClampPoints(int points) {
  return points < kMinPointSize ? kMinPointSize : points > kMaxPointSize ? kMaxPointSize : points;
}

}  // namespace

LayoutScale ScaleFromMeasuredFont(int lettersWidth, int lineHeight, int pointSize) {
  LayoutScale scale;
  if (lettersWidth <= 0 || lineHeight <= 0 || pointSize <= 0) return scale;
  const int assumedX = (kAssumedBaseUnitX8pt * pointSize + kReferencePointSize / 2) / kReferencePointSize;
  const int assumedY = (kAssumedBaseUnitY8pt * pointSize + kReferencePointSize / 2) / kReferencePointSize;
  // Windows rounds the average of the 52 letters: (width / 26 + 1) / 2.
  const int baseX = (lettersWidth / 26 + 1) / 2;
  scale.x = static_cast<double>(baseX) / assumedX;
  scale.y = static_cast<double>(lineHeight) / assumedY;
  return scale;
}

LayoutScale StyleDialogWindow(GtkWidget* window, int pointSize) {
  const int points = ClampPoints(pointSize > 0 ? pointSize : kReferencePointSize);
  GtkStyleContext* context = gtk_widget_get_style_context(window);
  // A restyled dialog drops the class of its previous size.
  GList* classes = gtk_style_context_list_classes(context);
  for (GList* c = classes; c; c = c->next) {
    const std::string name = static_cast<const char*>(c->data);
    if (name.rfind(std::string(kDialogStyleClass) + "-", 0) == 0)
      gtk_style_context_remove_class(context, name.c_str());
  }
  g_list_free(classes);
  gtk_style_context_add_class(context, kDialogStyleClass);
  gtk_style_context_add_class(context, SizeClass(points).c_str());
  PangoLayout* layout = gtk_widget_create_pango_layout(window, kLetters);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_size(font, points * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(font);
  g_object_unref(layout);
  return ScaleFromMeasuredFont(width, height, pointSize > 0 ? pointSize : kReferencePointSize);
}

}  // namespace win32::core::gtk
