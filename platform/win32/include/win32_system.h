// win32_system.h - starting and stopping the window system, for the launcher and for tests.
//
// The launcher reads its options into SystemOptions and starts the window system with one backend
// before it calls the program's entry point; tests start it with a script of their own. Every
// Win32 function also starts it on first use with the defaults (headless, no script), so code that
// only creates a window to draw into needs nothing from this file.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace win32 {

struct SystemOptions {
  std::string backend = "auto";  // "auto", "headless" or "desktop"
  // Headless input: a script file, or the script's text itself (tests). With neither, the tour
  // script runs if one is given; with nothing at all, no input ever arrives.
  std::string scriptPath;
  std::string scriptText;
  bool hasScriptText = false;
  std::string tourScript;
  int screenWidth = 1920;
  int screenHeight = 1080;
  std::string screenshotDir;      // relative screenshot names are resolved against it
  std::string traceMessagesPath;  // every message delivered to a procedure; empty: none
  // Desktop identity: the name the window class and messages go by, and the window icon at one
  // or more sizes (PNG files). Empty: none.
  std::string programName;
  std::vector<std::string> iconFiles;
  bool showFrameRate = false;  // the frame rate on stderr once a second while frames come
};

// Exit codes of a run the window system ends itself.
constexpr int kExitScriptError = 2;    // the script was refused before any window was created
constexpr int kExitRunAborted = 3;     // a scripted command could not complete

// Thrown out of a Win32 call when the run cannot go on: a scripted command that can never complete
// (frames while a modal dialog waits, the script ending inside a modal loop, a screenshot that
// cannot be written). The launcher catches it, prints what() and exits with kExitRunAborted.
struct RunAborted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Starts the window system: picks the backend ("auto" takes the desktop one where a display opens,
// otherwise headless), reads and checks the script. Returns false with a message in *pError and
// the exit code in *pExitCode (kExitScriptError for a bad script, 1 otherwise) when it cannot start.
// A running window system is stopped first.
bool StartWindowSystem(const SystemOptions& options, std::string* pError, int* pExitCode);

// Destroys every window and class, empties the queue, closes the trace and drops the backend.
void StopWindowSystem();

// The name of the backend that runs ("headless", "desktop"), starting the default one if needed.
const char* ActiveBackendName();

// Frames presented since the window system started, in every window.
unsigned long PresentedFrameCount();

// With showFrameRate: a one-line summary of the frames presented so far (count, seconds from the
// first to the last, mean and 1 % low frame rates). Empty otherwise.
std::string FrameRateSummary();

}  // namespace win32
