// menu_bar.cpp - a GTK menu bar from a menu template.
//
// In: a MenuTemplate (pop-ups, items, separators). Out: a GtkMenuBar whose items call the sink
// with their command identifier when activated. An item's text is split at its tab: the label on
// the left, the key name (a label only: the program handles the keys itself) right-aligned.
#include "gtk_backend.h"
#include "gtk_parts.h"

namespace win32::core::gtk {
namespace {

// Least space between an item's label and its key name, in pixels: about four characters.
constexpr int kKeyNameGapPixels = 32;

struct Activation {
  HWND hWnd;
  UINT id;
  MenuSink* sink;
};

void OnActivate(GtkMenuItem*, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  a->sink->MenuCommand(a->hWnd, a->id);
}

void FreeActivation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

GtkWidget* ItemWidget(const MenuItemTemplate& item, HWND hWnd, MenuSink* sink);

GtkWidget* PopupMenu(const std::vector<MenuItemTemplate>& items, HWND hWnd, MenuSink* sink) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItemTemplate& item : items)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), ItemWidget(item, hWnd, sink));
  return menu;
}

GtkWidget* ItemWidget(const MenuItemTemplate& item, HWND hWnd, MenuSink* sink) {
  if (item.separator) return gtk_separator_menu_item_new();
  MenuItemText text = SplitMenuItemText(item.text);
  GtkWidget* menuItem = gtk_menu_item_new();
  GtkWidget* label = gtk_label_new_with_mnemonic(text.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (text.keyName.empty() || item.popup) {
    gtk_container_add(GTK_CONTAINER(menuItem), label);
  } else {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* key = gtk_label_new(text.keyName.c_str());
    gtk_label_set_xalign(GTK_LABEL(key), 1.0f);
    gtk_widget_set_margin_start(key, kKeyNameGapPixels);
    gtk_style_context_add_class(gtk_widget_get_style_context(key), "accelerator");
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row), key, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(menuItem), row);
  }
  if (item.popup) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(menuItem), PopupMenu(item.items, hWnd, sink));
  } else {
    g_signal_connect_data(menuItem, "activate", G_CALLBACK(OnActivate),
                          new Activation{hWnd, item.id, sink}, FreeActivation, GConnectFlags(0));
  }
  return menuItem;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

MenuItemText SplitMenuItemText(const std::string& text) {
  MenuItemText r;
  size_t tab = text.find('\t');
  std::string label = tab == std::string::npos ? text : text.substr(0, tab);
  if (tab != std::string::npos) r.keyName = Trim(text.substr(tab + 1));
  for (size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        r.label += '&';
        ++i;
      } else {
        r.label += '_';
      }
    } else if (c == '_') {
      r.label += "__";
    } else {
      r.label += c;
    }
  }
  return r;
}

GtkWidget* BuildMenuBar(const MenuTemplate& menu, HWND hWnd, MenuSink* sink) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const MenuItemTemplate& item : menu.items)
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), ItemWidget(item, hWnd, sink));
  return bar;
}

}  // namespace win32::core::gtk
