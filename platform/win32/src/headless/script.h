// script.h - the headless backend's input script: parsing and the commands it yields.
//
// A script is text, one command per line; '#' starts a comment that runs to the end of the line;
// blank lines are skipped. Commands and key names are matched without case:
//   key NAME [COUNT]      a key press (NAME as below, "ALT+" in front holds Alt); with COUNT the
//                         later presses arrive as auto-repeat before the one release, one per
//                         pass of the program's loop, each at the window that has the focus then
//   menu ID               the menu command ID chosen in the main window's menu
//   dialog-key NAME       a key pressed in the open dialog
//   dialog-button ID      a button of the open dialog clicked
//   dialog-close          the open dialog's close box
//   resize W H            the main window's outer size set by the user
//   minimize | restore | maximize | close    the caption buttons (close: of the active window)
//   frames N              wait until the program has presented N more frames
//   clock MS              timeGetTime reads MS from now on
//   clock-step MS         ... and advances by MS with every presented frame
//   screenshot FILE       the main window's last presented frame, as PNG
// Key names: A-Z, 0-9, F1-F12, ESCAPE (ESC), RETURN (ENTER), SPACE, TAB, BACK (BACKSPACE), LEFT,
// RIGHT, UP, DOWN, HOME, END, PRIOR (PAGEUP), NEXT (PAGEDOWN), INSERT, DELETE, SHIFT, CONTROL,
// MENU (ALT), PAUSE, NUMPAD0-NUMPAD9, ADD, SUBTRACT, MULTIPLY, DIVIDE.
//
// Parsing never reads outside its input; the first bad line is reported with its number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace win32::headless {

enum class CommandKind {
  Key,
  Menu,
  DialogKey,
  DialogButton,
  DialogClose,
  Resize,
  Minimize,
  Restore,
  Maximize,
  Close,
  Frames,
  Clock,
  ClockStep,
  Screenshot,
};

struct Command {
  CommandKind kind = CommandKind::Key;
  int line = 0;
  UINT virtualKey = 0;  // Key, DialogKey
  bool alt = false;     // Key, DialogKey
  uint64_t a = 0;       // COUNT, ID, W, N, MS
  uint64_t b = 0;       // H
  std::string text;     // the source line without its comment, for messages
  std::string file;     // FILE of Screenshot
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// Parses a whole script. Returns false with the first error; *pCommands is then unspecified.
bool ParseScript(std::string_view text, std::vector<Command>* pCommands, ScriptError* pError);

// A key name as above, without the ALT+ prefix. False for an unknown name.
bool VirtualKeyFromName(std::string_view name, UINT* pVirtualKey);

}  // namespace win32::headless
