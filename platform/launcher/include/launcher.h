// launcher.h - the process start-up: reads the launcher's own options, starts the window system
// and calls the program's entry point with the rest of the command line.
//
// Options (each may appear anywhere before a lone "--"; everything else is the program's):
//   --help                          usage, exit 0
//   --backend=auto|headless|desktop auto: the desktop backend where a display opens and one is
//                                   built in, headless otherwise
//   --script=FILE                   headless input (see the window system's script language)
//   --screen=WxH                    the headless virtual screen, 1920x1080 unless given
//   --screenshot-dir=DIR            where relative screenshot names go ("screenshots" unless given)
//   --trace-messages=FILE           every message delivered to a procedure, with its arguments
//   --trace-calls=FILE              the device's call log: passed on as TESSALOON_TRACE_CALLS=FILE
// Headless with no script runs a built-in tour of the program (its keys, dialog and menu commands,
// a screenshot of each state, then close).
//
// Exit codes: the entry point's result; 2 for bad options or a bad script (refused before any
// window exists); 3 when a scripted command cannot complete; 1 when no backend can start.
#pragma once

#include <string>
#include <vector>

#include <win32_system.h>
#include <windows.h>

namespace launcher {

typedef int(WINAPI* EntryPoint)(HINSTANCE, HINSTANCE, LPWSTR, int);

constexpr int kExitBadOptions = 2;

struct Options {
  win32::SystemOptions system;
  std::string traceCallsPath;
  bool help = false;
  std::vector<std::string> programArgs;  // passed to the entry point as its command line
};

// The environment variable through which the device learns where to write its call log.
constexpr const char* kTraceCallsVariable = "TESSALOON_TRACE_CALLS";

// Parses the arguments after the program name. False with a message for a malformed option.
bool ParseOptions(const std::vector<std::string>& args, Options* pOptions, std::string* pError);

std::string UsageText(const std::string& programName);

// The program's command line: its arguments joined by spaces, those with spaces quoted, widened
// from the locale's multibyte encoding.
std::wstring ProgramCommandLine(const std::vector<std::string>& args);

// The script of the built-in tour; screenshots are named by the state they show.
const char* BuiltInTourScript();

// Everything main() does; returns the process exit code.
int Run(int argc, char** argv, EntryPoint entry);

}  // namespace launcher
