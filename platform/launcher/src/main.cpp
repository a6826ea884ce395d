// main.cpp - the process entry: hands over to the launcher, which calls the program's wWinMain.
// Only the executable links this file; tests link the launcher library and pass an entry point of
// their own.
//
// The places below come from the build: where an installation keeps the data and the icon
// relative to the executable, and where the build tree keeps its own.
#include <cstdio>
#include <unistd.h>

#include "launcher.h"

int main(int argc, char** argv) {
  const launcher::InstallPlaces places{
      .installedDataDir = TESSALOON_INSTALLED_DATA_DIR,
      .installedIconsDir = TESSALOON_INSTALLED_ICONS_DIR,
      .buildDir = TESSALOON_BUILD_DIR,
      .buildDataDir = TESSALOON_BUILD_DATA_DIR,
      .buildIconsDir = TESSALOON_BUILD_ICONS_DIR,
  };
  int exitCode = launcher::Run(argc, argv, wWinMain, places);
  if (exitCode == win32::kExitRunAborted) {
    // The program was stopped in the middle of its work: leave without running its destructors,
    // which may wait on state that will never settle (a device's worker threads, say).
    std::fflush(nullptr);
    _exit(exitCode);
  }
  return exitCode;
}
