// message_box.cpp - MessageBoxA on the desktop: a modal GTK message dialog.
//
// In: the text, caption and MB_* type. Out: the ID* of the button the user chose. The box's icon
// follows MB_ICON*, its buttons MB_TYPEMASK, its default button MB_DEFBUTTONn. Esc and the close
// box answer as in Win32: IDCANCEL where there is a Cancel button, IDOK on an OK-only box; on the
// other boxes they do nothing and the box stays until a button is chosen.
#include "gtk_backend.h"
#include "gtk_parts.h"

namespace win32::core::gtk {

int MessageBoxButtons(unsigned type, MessageBoxButton out[3]) {
  static const MessageBoxButton kSets[][3] = {
      {{IDOK, "OK"}, {0, nullptr}, {0, nullptr}},                          // MB_OK
      {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {0, nullptr}},                  // MB_OKCANCEL
      {{IDABORT, "_Abort"}, {IDRETRY, "_Retry"}, {IDIGNORE, "_Ignore"}},   // MB_ABORTRETRYIGNORE
      {{IDYES, "_Yes"}, {IDNO, "_No"}, {IDCANCEL, "Cancel"}},              // MB_YESNOCANCEL
      {{IDYES, "_Yes"}, {IDNO, "_No"}, {0, nullptr}},                      // MB_YESNO
      {{IDRETRY, "_Retry"}, {IDCANCEL, "Cancel"}, {0, nullptr}},           // MB_RETRYCANCEL
      {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "_Try Again"}, {IDCONTINUE, "_Continue"}},
  };
  unsigned kind = type & MB_TYPEMASK;
  if (kind >= sizeof(kSets) / sizeof(kSets[0])) return 0;
  int n = 0;
  for (const MessageBoxButton& b : kSets[kind])
    if (b.id != 0) out[n++] = b;
  return n;
}

int MessageBoxCloseAnswer(unsigned type) {
  MessageBoxButton buttons[3];
  int n = MessageBoxButtons(type, buttons);
  for (int i = 0; i < n; ++i)
    if (buttons[i].id == IDCANCEL) return IDCANCEL;
  return n == 1 && buttons[0].id == IDOK ? IDOK : 0;
}

int RunMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption,
                  unsigned type) {
  GtkMessageType icon = GTK_MESSAGE_OTHER;
  const char* iconName = nullptr;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: icon = GTK_MESSAGE_ERROR; iconName = "dialog-error"; break;
    case MB_ICONQUESTION: icon = GTK_MESSAGE_QUESTION; iconName = "dialog-question"; break;
    case MB_ICONEXCLAMATION: icon = GTK_MESSAGE_WARNING; iconName = "dialog-warning"; break;
    case MB_ICONASTERISK: icon = GTK_MESSAGE_INFO; iconName = "dialog-information"; break;
    default: break;
  }
  // The text goes in as an argument of "%s", never as a format: it may contain '%'.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, icon, GTK_BUTTONS_NONE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  if (iconName) {
    // GTK 3 message dialogs no longer show their type's icon on their own; the box's icon is part
    // of what the program asked for, so it is set explicitly (the call is deprecated, not gone).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(image);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_window_set_position(GTK_WINDOW(box),
                          parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  MessageBoxButton buttons[3];
  int n = MessageBoxButtons(type, buttons);
  for (int i = 0; i < n; ++i)
    gtk_dialog_add_button(GTK_DIALOG(box), buttons[i].label, buttons[i].id);
  gtk_dialog_set_default_response(GTK_DIALOG(box), DefaultMessageBoxButton(type));
  int closeAnswer = MessageBoxCloseAnswer(type);
  int answer = 0;
  while (answer == 0) {
    int response = gtk_dialog_run(GTK_DIALOG(box));
    if (response > 0) {
      answer = response;
    } else if (closeAnswer != 0) {
      answer = closeAnswer;
    } else if (response == GTK_RESPONSE_NONE) {
      // The dialog was destroyed under us (the display went away): answer with the default.
      answer = DefaultMessageBoxButton(type);
      box = nullptr;
    }
  }
  if (box) gtk_widget_destroy(box);
  return answer;
}

}  // namespace win32::core::gtk
