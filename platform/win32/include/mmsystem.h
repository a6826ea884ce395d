// mmsystem.h - the multimedia timer. timeGetTime is declared with the rest of the window system in
// windows.h; this file exists so that sources written for Windows find it under its usual name.
#pragma once

#include "windows.h"

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
