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
//   --data-dir=DIR                  the folder to run in, holding Media/ (see below)
//   --fps                           the frame rate once a second on stderr, and a summary at exit
// Headless with no script runs a built-in tour of the program (its keys, dialog and menu commands,
// a screenshot of each state, then close).
//
// The program reads Media/ and writes error.txt in its working folder, so the launcher picks that
// folder before the entry runs: --data-dir when given; else the folder it was started in, when
// that holds Media/; else the installed data folder beside the executable (../share/d3d_tessaloon);
// else, for the executable the build made, the build's own. Relative paths in the options keep
// meaning the folder the user started in.
//
// Exit codes: the entry point's result; 2 for bad options (a --data-dir without Media/ among them)
// or a bad script (refused before any window exists); 3 when a scripted command cannot complete;
// 1 when no backend can start.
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
  std::string dataDir;  // --data-dir; empty: chosen as above
  bool help = false;
  std::vector<std::string> programArgs;  // passed to the entry point as its command line
};

// The environment variable through which the device learns where to write its call log.
constexpr const char* kTraceCallsVariable = "TESSALOON_TRACE_CALLS";

// Set to "stderr" when the run folder cannot be written: the shader assembler then also prints
// the messages of a failed assembly, which error.txt could not keep.
constexpr const char* kShaderMessagesVariable = "TESSALOON_SHADER_MESSAGES";

// Where an installed program and the program the build made find their files; compiled into the
// executable's main(). Relative folders are taken from the executable's own folder. Empty fields
// are not looked at (tests run with none).
struct InstallPlaces {
  std::string installedDataDir;   // "../share/d3d_tessaloon"
  std::string installedIconsDir;  // "../share/icons/hicolor"
  std::string buildDir;           // the build tree; the two below serve only executables inside it
  std::string buildDataDir;       // the folder holding the build's Media/
  std::string buildIconsDir;      // the icon theme folder the media builder writes
};

// The folder to run in. `folder` is empty when the program should stay where it was started:
// that folder holds Media/, or no candidate does (`reason` then says so). Otherwise `reason`
// says which candidate `folder` is.
struct DataFolderChoice {
  std::string folder;
  std::string reason;
};

// Chooses as described at the top of this file. `workingDir` is the folder the program was
// started in, `requested` the --data-dir value, `executable` the program's own path. False with
// a message when the requested folder holds no Media/.
bool ChooseDataFolder(const std::string& workingDir, const std::string& requested,
                      const std::string& executable, const InstallPlaces& places,
                      DataFolderChoice* pChoice, std::string* pError);

// The program's icon at every size found in the installed icon theme folder, else (for the
// executable the build made) in the build's; largest first. Empty when there is none.
std::vector<std::string> FindIconFiles(const std::string& executable, const InstallPlaces& places);

// The name under which the desktop knows the program: its desktop entry, icon and window class.
constexpr const char* kApplicationName = "d3d_tessaloon";

// Parses the arguments after the program name. False with a message for a malformed option.
bool ParseOptions(const std::vector<std::string>& args, Options* pOptions, std::string* pError);

std::string UsageText(const std::string& programName);

// The program's command line: its arguments joined by spaces, those with spaces quoted, widened
// from the locale's multibyte encoding.
std::wstring ProgramCommandLine(const std::vector<std::string>& args);

// The script of the built-in tour; screenshots are named by the state they show.
const char* BuiltInTourScript();

// Everything main() does; returns the process exit code. Without places, the program runs in the
// folder it was started in unless --data-dir says otherwise.
int Run(int argc, char** argv, EntryPoint entry, const InstallPlaces& places = {});

}  // namespace launcher
