// Tests of the desktop backend's translation tables: GDK keys to virtual-key codes, menu item texts
// to label and key name, message box types to buttons and to the answer of the close box, and
// the dialog layout scale from a measured font.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "gtk_backend.h"
#include "gtk_parts.h"

namespace gtk = win32::core::gtk;

TEST(VirtualKeyOf, MapsKeysTheProgramHandles) {
  struct Case {
    guint keyval;
    guint unshifted;
    unsigned vk;
  } cases[] = {
      {GDK_KEY_h, GDK_KEY_h, 0x48},            // plain letter
      {GDK_KEY_H, GDK_KEY_h, 0x48},            // Shift or Caps Lock: still 'H'
      {GDK_KEY_w, GDK_KEY_w, 0x57},
      {GDK_KEY_exclam, GDK_KEY_1, 0x31},       // Shift+1 is the key '1'
      {GDK_KEY_0, GDK_KEY_0, 0x30},
      {GDK_KEY_F1, GDK_KEY_F1, VK_F1},
      {GDK_KEY_F5, GDK_KEY_F5, VK_F5},
      {GDK_KEY_F12, GDK_KEY_F12, 0x7B},
      {GDK_KEY_Escape, GDK_KEY_Escape, VK_ESCAPE},
      {GDK_KEY_Return, GDK_KEY_Return, VK_RETURN},
      {GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, VK_RETURN},
      {GDK_KEY_Left, GDK_KEY_Left, VK_LEFT},
      {GDK_KEY_Down, GDK_KEY_Down, VK_DOWN},
      {GDK_KEY_Alt_L, GDK_KEY_Alt_L, VK_MENU},
      {GDK_KEY_KP_3, GDK_KEY_KP_Page_Down, VK_NUMPAD3},
      {GDK_KEY_Cyrillic_er, GDK_KEY_Cyrillic_er, 0},  // no Latin letter: the program sees nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(gtk::VirtualKeyOf(c.keyval, c.unshifted), c.vk) << "keyval 0x" << std::hex << c.keyval;
}

TEST(SplitMenuItemText, SeparatesLabelAndKeyName) {
  struct Case {
    const char* text;
    const char* label;
    const char* keyName;
  } cases[] = {
      {"Show help\t H", "Show help", "H"},  // blank after the tab is not part of the key name
      {"Normal texture\tF1", "Normal texture", "F1"},
      {"Display", "Display", ""},
      {"&Open\tCtrl+O", "_Open", "Ctrl+O"},  // Win32 mnemonic to GTK's
      {"Fish && chips", "Fish & chips", ""},
      {"snake_case", "snake__case", ""},  // a literal underscore is no mnemonic
      {"", "", ""},
  };
  for (const Case& c : cases) {
    gtk::MenuItemText t = gtk::SplitMenuItemText(c.text);
    EXPECT_EQ(t.label, c.label) << c.text;
    EXPECT_EQ(t.keyName, c.keyName) << c.text;
  }
}

TEST(MessageBoxButtons, FollowTheBoxType) {
  gtk::MessageBoxButton b[3];
  ASSERT_EQ(gtk::MessageBoxButtons(MB_OK | MB_ICONWARNING, b), 1);
  EXPECT_EQ(b[0].id, IDOK);
  ASSERT_EQ(gtk::MessageBoxButtons(MB_YESNOCANCEL, b), 3);
  EXPECT_EQ(b[0].id, IDYES);
  EXPECT_EQ(b[1].id, IDNO);
  EXPECT_EQ(b[2].id, IDCANCEL);
  EXPECT_EQ(gtk::MessageBoxButtons(0x7, b), 0);  // no such type
}

TEST(MessageBoxCloseAnswer, CancelWhereThereIsOneOkOnAnOkBoxElseNothing) {
  EXPECT_EQ(gtk::MessageBoxCloseAnswer(MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(gtk::MessageBoxCloseAnswer(MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(gtk::MessageBoxCloseAnswer(MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(gtk::MessageBoxCloseAnswer(MB_YESNO), 0);
  EXPECT_EQ(gtk::MessageBoxCloseAnswer(MB_ABORTRETRYIGNORE), 0);
}

TEST(ScaleFromMeasuredFont, ComparesWithTheBaseUnitsOfTheTemplatesPointSize) {
  struct Case {
    int lettersWidth, lineHeight, points;
    double x, y;
  };
  const Case cases[] = {
      {312, 13, 8, 1.0, 1.0},       // exactly the assumed 6 x 13 at 8 points
      {374, 13, 8, 7.0 / 6, 1.0},   // a wider font: average 7 pixels
      {624, 26, 16, 1.0, 1.0},      // twice the size at twice the points: no extra scaling
      {416, 16, 10, 1.0, 1.0},      // 10 points: 8 x 16 assumed (rounded as the layout does)
      {416, 16, 8, 8.0 / 6, 16.0 / 13},
      {0, 13, 8, 1.0, 1.0},         // nothing measured: unscaled
      {312, 13, 0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    gtk::LayoutScale s = gtk::ScaleFromMeasuredFont(c.lettersWidth, c.lineHeight, c.points);
    EXPECT_DOUBLE_EQ(s.x, c.x) << c.lettersWidth << " at " << c.points << " pt";
    EXPECT_DOUBLE_EQ(s.y, c.y) << c.lineHeight << " at " << c.points << " pt";
  }
}
