// message_trace.cpp - the message trace: one line per message delivered to a window procedure,
// with how it came (sent or posted), its name and its arguments, indented by the depth of nested
// sends. Switched on by the launcher's --trace-messages=FILE.
#include <cstdio>

#include "core_state.h"

namespace win32::core {

std::string MessageName(UINT msg) {
  struct Name {
    UINT msg;
    const char* name;
  };
  static const Name kNames[] = {
      {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"},
      {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"},
      {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
      {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"}, {WM_PAINT, "WM_PAINT"},
      {WM_CLOSE, "WM_CLOSE"}, {WM_QUIT, "WM_QUIT"}, {WM_ERASEBKGND, "WM_ERASEBKGND"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_NCCREATE, "WM_NCCREATE"},
      {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
      {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
      {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"},
      {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"}, {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
  };
  for (const Name& n : kNames)
    if (n.msg == msg) return n.name;
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%04x", msg);
  return buffer;
}

void OpenTrace(const std::string& path) {
  State& s = S();
  CloseTrace();
  s.trace = std::fopen(path.c_str(), "w");
  if (!s.trace)
    std::fprintf(stderr, "win32: cannot write the message trace \"%s\"\n", path.c_str());
}

void CloseTrace() {
  State& s = S();
  if (s.trace) std::fclose(s.trace);
  s.trace = nullptr;
}

void TraceLine(const std::string& line) {
  State& s = S();
  if (!s.trace) return;
  std::fputs(line.c_str(), s.trace);
  std::fputc('\n', s.trace);
  // Flushed line by line: an aborted run keeps everything up to the abort.
  std::fflush(s.trace);
}

}  // namespace win32::core
