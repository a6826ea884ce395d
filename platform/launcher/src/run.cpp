// run.cpp - what main() does: options, window system, entry point, exit code.
#include <cstdio>
#include <cstdlib>

#include "launcher.h"

namespace launcher {
namespace {

std::string BaseName(const char* path) {
  std::string s = path ? path : "d3d_tessaloon";
  size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

bool DisplayPresent() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int Run(int argc, char** argv, EntryPoint entry) {
  std::string name = BaseName(argc > 0 ? argv[0] : nullptr);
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
  if (!options.traceCallsPath.empty())
    setenv(kTraceCallsVariable, options.traceCallsPath.c_str(), 1);

  win32::SystemOptions& system = options.system;
  if (system.backend != "desktop" && system.scriptPath.empty()) system.tourScript = BuiltInTourScript();
  int exitCode = 0;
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
    return entry(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  } catch (const win32::RunAborted& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return win32::kExitRunAborted;
  }
}

}  // namespace launcher
