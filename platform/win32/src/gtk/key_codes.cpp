// key_codes.cpp - GDK key symbols to Win32 virtual-key codes.
//
// In: the key symbol of a GDK key event and the key's unshifted symbol. Out: the virtual-key code
// a Win32 window would get in WM_KEYDOWN's wParam. Letters and digits take the code of their
// upper-case character (0x41-0x5A, 0x30-0x39) whatever Shift and Caps Lock say; function, cursor
// and editing keys take their VK_* codes.
#include <gdk/gdkkeysyms.h>

#include "gtk_backend.h"

namespace win32::core::gtk {
namespace {

struct KeyPair {
  guint keyval;
  unsigned vk;
};

// Keys whose symbol does not depend on Shift, matched on the symbol the event reports.
constexpr KeyPair kNamedKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},  {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},   {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},     {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL}, {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},        {GDK_KEY_Meta_L, VK_MENU},
    {GDK_KEY_Pause, VK_PAUSE},       {GDK_KEY_Caps_Lock, VK_CAPITAL},
    {GDK_KEY_Escape, VK_ESCAPE},     {GDK_KEY_space, VK_SPACE},
    {GDK_KEY_Page_Up, VK_PRIOR},     {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},           {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT},         {GDK_KEY_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},       {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_Print, VK_SNAPSHOT},    {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE},     {GDK_KEY_Help, VK_HELP},
    {GDK_KEY_Super_L, VK_LWIN},      {GDK_KEY_Super_R, VK_RWIN},
    {GDK_KEY_Menu, VK_APPS},         {GDK_KEY_KP_Left, VK_LEFT},
    {GDK_KEY_KP_Up, VK_UP},          {GDK_KEY_KP_Right, VK_RIGHT},
    {GDK_KEY_KP_Down, VK_DOWN},      {GDK_KEY_KP_Home, VK_HOME},
    {GDK_KEY_KP_End, VK_END},        {GDK_KEY_KP_Page_Up, VK_PRIOR},
    {GDK_KEY_KP_Page_Down, VK_NEXT}, {GDK_KEY_KP_Insert, VK_INSERT},
    {GDK_KEY_KP_Delete, VK_DELETE},
};

// Function keys F1-F24 are consecutive in both code sets.
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kFunctionKeys = 24;
constexpr unsigned kVkNumpad0 = VK_NUMPAD0;

}  // namespace

unsigned VirtualKeyOf(guint keyval, guint unshiftedKeyval) {
  for (const KeyPair& k : kNamedKeys)
    if (k.keyval == keyval) return k.vk;
  if (keyval >= GDK_KEY_F1 && keyval < GDK_KEY_F1 + kFunctionKeys) return kVkF1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return kVkNumpad0 + (keyval - GDK_KEY_KP_0);
  // Letters and digits: the key's own symbol decides, so Shift+1 is still '1' and Caps Lock + h
  // still 'H'. A layout whose unshifted symbol is no Latin letter or digit falls back to the
  // reported symbol.
  for (guint k : {unshiftedKeyval, keyval}) {
    if (k >= GDK_KEY_a && k <= GDK_KEY_z) return 'A' + (k - GDK_KEY_a);
    if (k >= GDK_KEY_A && k <= GDK_KEY_Z) return 'A' + (k - GDK_KEY_A);
    if (k >= GDK_KEY_0 && k <= GDK_KEY_9) return '0' + (k - GDK_KEY_0);
  }
  return 0;
}

}  // namespace win32::core::gtk
