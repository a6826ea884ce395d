// main.cpp - the process entry: hands over to the launcher, which calls the program's wWinMain.
// Only the executable links this file; tests link the launcher library and pass an entry point of
// their own.
#include <cstdio>
#include <unistd.h>

#include "launcher.h"

int main(int argc, char** argv) {
  int exitCode = launcher::Run(argc, argv, wWinMain);
  if (exitCode == win32::kExitRunAborted) {
    // The program was stopped in the middle of its work: leave without running its destructors,
    // which may wait on state that will never settle (a device's worker threads, say).
    std::fflush(nullptr);
    _exit(exitCode);
  }
  return exitCode;
}
