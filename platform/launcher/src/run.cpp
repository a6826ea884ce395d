// run.cpp - what main() does: options, the folder to run in, window system, entry point, exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Keeps what follows the last '/': "./bin/app" gives "app". A null argv[0] gives a fixed name, and
// a trailing slash gives an empty name.
std::string BaseName(const char* path) {
  std::string s = path ? path : "d3d_tessaloon";
  size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// True when either variable is set and not empty; only used to word the message when "auto" ends
// up headless.
bool DisplayPresent() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// The running executable's path: the kernel's link, else argv[0] as given.
std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  // The kernel's link gives the absolute path even when the program was started by a bare name
  // from PATH. The argv[0] fallback may be relative or a bare name.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return argv0 ? argv0 : "";
}

// A relative path in the options keeps naming what it named in the folder the user started in.
void Anchor(std::string* pPath, const fs::path& startFolder) {
  // Started in /home/u, "shots" becomes "/home/u/shots". Empty paths stay empty so that they keep
  // meaning "none", and absolute paths are untouched.
  if (!pPath->empty() && fs::path(*pPath).is_relative()) *pPath = (startFolder / *pPath).string();
}

// Changes to the folder the program runs in and says why. False with a message when it cannot.
bool EnterRunFolder(const std::string& name, Options* pOptions, const char* argv0,
                    const InstallPlaces& places) {
  std::error_code ec;
  // The start folder is read before any change of folder, because both the data-folder choice and
  // the anchoring of relative options depend on it.
  fs::path startFolder = fs::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot read the working folder: %s\n", name.c_str(),
                 ec.message().c_str());
    return false;
  }
  DataFolderChoice choice;
  std::string error;
  if (!ChooseDataFolder(startFolder.string(), pOptions->dataDir, ExecutablePath(argv0), places,
                        &choice, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  // The options are anchored only when the process is about to change folder, and this must happen
  // before chdir, while relative paths still mean the start folder.
  if (!choice.folder.empty()) {
    win32::SystemOptions& system = pOptions->system;
    for (std::string* p : {&system.scriptPath, &system.screenshotDir, &system.traceMessagesPath,
                           &pOptions->traceCallsPath})
      Anchor(p, startFolder);
    if (chdir(choice.folder.c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot enter \"%s\"\n", name.c_str(), choice.folder.c_str());
      return false;
    }
    std::fprintf(stderr, "%s: running in %s (%s)\n", name.c_str(), choice.folder.c_str(),
                 choice.reason.c_str());
  } else if (!choice.reason.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), choice.reason.c_str());
  }
  // error.txt is written where the program runs; where it cannot be, the assembler's messages
  // go to stderr as well.
  if (access(".", W_OK) != 0) {
    setenv(kShaderMessagesVariable, "stderr", 1);
    std::fprintf(stderr, "%s: error.txt cannot be written here; shader messages go to stderr\n",
                 name.c_str());
  }
  return true;
}

void PrintFrameRateSummary(const std::string& name) {
  std::string summary = win32::FrameRateSummary();
  // Prints nothing when the summary is empty, which is the case without --fps.
  if (!summary.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), summary.c_str());
}

}  // namespace

// The steps run in this order: options, help, run folder, trace variable, window system, entry
// point, summary. Option and folder errors return kExitBadOptions and help returns 0. A failed
// start returns the code the window system gave. Otherwise the entry's result is returned, or
// kExitRunAborted.
int Run(int argc, char** argv, EntryPoint entry, const InstallPlaces& places) {
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  std::string name = BaseName(argv0);
  // Drops argv[0]; with argc 0 the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", name.c_str(), error.c_str(), UsageText(name).c_str());
    return kExitBadOptions;
  }
  if (options.help) {
    std::fputs(UsageText(name).c_str(), stdout);
    return 0;
  }
  if (!EnterRunFolder(name, &options, argv0, places)) return kExitBadOptions;
  // The variable is set before the window system starts and before the entry runs, so code started
  // from either can see it.
  if (!options.traceCallsPath.empty())
    setenv(kTraceCallsVariable, options.traceCallsPath.c_str(), 1);

  win32::SystemOptions& system = options.system;
  system.programName = kApplicationName;
  system.iconFiles = FindIconFiles(ExecutablePath(argv0), places);
  // With "auto" the tour is given even if the desktop backend is picked; the window system decides
  // whether it is used.
  if (system.backend != "desktop" && system.scriptPath.empty()) system.tourScript = BuiltInTourScript();
  int exitCode = 0;
  // On failure exitCode holds the window system's own code: kExitScriptError for a bad script, 1
  // otherwise.
  if (!win32::StartWindowSystem(system, &error, &exitCode)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return exitCode;
  }
  const char* backend = win32::ActiveBackendName();
  if (system.backend == "auto") {
    if (std::string(backend) == "desktop")
      std::fprintf(stderr, "%s: a display is open: running in a desktop window\n", name.c_str());
    else if (DisplayPresent())
      std::fprintf(stderr, "%s: the display cannot be opened; running headless\n", name.c_str());
    else
      std::fprintf(stderr, "%s: no display; running headless\n", name.c_str());
  }
  if (std::string(backend) == "headless" && system.scriptPath.empty())
    std::fprintf(stderr, "%s: headless without a script: running the built-in tour, screenshots "
                 "in \"%s\"\n", name.c_str(), system.screenshotDir.c_str());

  std::wstring commandLine = ProgramCommandLine(options.programArgs);
  try {
    // commandLine outlives the call, and data() gives the entry the mutable buffer that LPWSTR
    // wants.
    exitCode = entry(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  } catch (const win32::RunAborted& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    exitCode = win32::kExitRunAborted;
  }
  // Runs after both a normal return and an abort, but not on the early returns above.
  PrintFrameRateSummary(name);
  return exitCode;
}

}  // namespace launcher
