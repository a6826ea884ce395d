// clock.cpp - the millisecond clocks (timeGetTime, GetTickCount), Sleep and OutputDebugStringA.
//
// timeGetTime counts from the system's start (CLOCK_BOOTTIME) and wraps at 2^32 like the real one;
// a headless script can replace it with a clock of its own so that frames repeat exactly.
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "core_state.h"

namespace {

uint64_t Milliseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

const uint64_t g_processStartMs = Milliseconds(CLOCK_MONOTONIC);

}  // namespace

using namespace win32;
using namespace win32::core;

extern "C" DWORD WINAPI timeGetTime(void) {
  DWORD scripted = 0;
  if (S().backend->ScriptedClock(&scripted)) return scripted;
  return static_cast<DWORD>(Milliseconds(CLOCK_BOOTTIME));
}

extern "C" DWORD WINAPI GetTickCount(void) {
  return static_cast<DWORD>(Milliseconds(CLOCK_MONOTONIC) - g_processStartMs);
}

extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
  timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
              static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

extern "C" void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) std::fputs(lpOutputString, stderr);
}
