// system.cpp - starting and stopping the window system, the table of backends, and the metrics
// a backend without a window manager reports.
//
// In: SystemOptions from the launcher or a test. Out: the State that every Win32 function uses.
#include <algorithm>
#include <cctype>

#include "core_state.h"
#include "gtk/gtk_backend.h"

namespace win32::core {
namespace {

std::unique_ptr<State> g_pState;

bool AlwaysAvailable() { return true; }

const BackendEntry kBackends[] = {
    {"desktop", GtkBackendAvailable, CreateGtkBackend},
    {"headless", AlwaysAvailable, CreateHeadlessBackend},
};

// Frame and caption sizes of Windows 10 at 96 dots per inch. With them an overlapped window of
// outer size 600 x 600 with a menu bar has a client area of 584 x 542:
// 600 - 2 * (4 + 4) wide, 600 - 2 * (4 + 4) - 23 - 19 high.
constexpr int kSizeFrame = 4;      // sizing border
constexpr int kPaddedBorder = 4;   // added to every resizable or fixed frame
constexpr int kFixedFrame = 3;     // dialog frame
constexpr int kCaption = 23;
constexpr int kMenuBar = 19;
constexpr int kScrollBar = 17;
constexpr int kMinTrackWidth = 136;
constexpr int kMinTrackHeight = 39;

}  // namespace

const BackendEntry* BackendTable(size_t* pCount) {
  *pCount = sizeof(kBackends) / sizeof(kBackends[0]);
  return kBackends;
}

int DefaultSystemMetric(int index, int screenWidth, int screenHeight) {
  switch (index) {
    case SM_CXSCREEN: return screenWidth;
    case SM_CYSCREEN: return screenHeight;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return kScrollBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return kFixedFrame;
    case SM_CYMENU: return kMenuBar;
    case SM_CXFULLSCREEN: return screenWidth;
    case SM_CYFULLSCREEN: return screenHeight - kCaption;
    case SM_CXMIN: case SM_CXMINTRACK: return kMinTrackWidth;
    case SM_CYMIN: case SM_CYMINTRACK: return kMinTrackHeight;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXFRAME: case SM_CYFRAME: return kSizeFrame;
    case SM_CXMAXIMIZED: return screenWidth + 2 * (kSizeFrame + kPaddedBorder);
    case SM_CYMAXIMIZED: return screenHeight + 2 * (kSizeFrame + kPaddedBorder);
    case SM_CXPADDEDBORDER: return kPaddedBorder;
    default: return 0;
  }
}

bool Started() { return g_pState != nullptr; }

State& S() {
  if (!g_pState) {
    std::string error;
    int exitCode = 0;
    SystemOptions defaults;
    defaults.backend = "headless";
    StartWindowSystem(defaults, &error, &exitCode);
  }
  return *g_pState;
}

void SetError(DWORD code) {
  if (g_pState) g_pState->lastError = code;
}

std::string Lower(const std::string& s) {
  std::string r = s;
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

}  // namespace win32::core

namespace win32 {

bool StartWindowSystem(const SystemOptions& options, std::string* pError, int* pExitCode) {
  using namespace core;
  StopWindowSystem();
  size_t count = 0;
  const BackendEntry* table = BackendTable(&count);
  const BackendEntry* chosen = nullptr;
  if (options.backend == "auto") {
    for (size_t i = 0; i < count && !chosen; ++i)
      if (table[i].available()) chosen = &table[i];
  } else {
    for (size_t i = 0; i < count; ++i)
      if (options.backend == table[i].name) chosen = &table[i];
    if (!chosen) {
      *pError = "the backend \"" + options.backend + "\" is not built into this program";
      *pExitCode = 1;
      return false;
    }
    if (!chosen->available()) {
      *pError = "the backend \"" + options.backend + "\" cannot run here";
      *pExitCode = 1;
      return false;
    }
  }
  if (!chosen) {
    *pError = "no backend can run here";
    *pExitCode = 1;
    return false;
  }
  auto state = std::make_unique<State>();
  state->options = options;
  *pExitCode = 0;
  state->backend = chosen->create(options, pError, pExitCode);
  if (!state->backend) {
    if (*pExitCode == 0) *pExitCode = 1;
    return false;
  }
  if (options.showFrameRate) state->frameRate = std::make_unique<FrameRateMeter>();
  g_pState = std::move(state);
  RegisterSystemClasses();
  if (!options.traceMessagesPath.empty()) OpenTrace(options.traceMessagesPath);
  return true;
}

void StopWindowSystem() {
  using namespace core;
  if (!g_pState) return;
  // Destroy what the program left, top-level windows first in creation order; their children go
  // with them. Procedures still run, as they would when a Win32 process ends its thread.
  std::vector<HWND> topLevel;
  for (auto& [handle, w] : g_pState->windows)
    if (!w->parent) topLevel.push_back(w->handle);
  for (HWND h : topLevel)
    if (FindWindow(h)) DestroyWindow(h);
  CloseTrace();
  g_pState.reset();
}

const char* ActiveBackendName() { return core::S().backend->Name(); }

unsigned long PresentedFrameCount() { return core::S().framesPresented; }

std::string FrameRateSummary() {
  if (!core::Started() || !core::S().frameRate) return "";
  return core::S().frameRate->Summary();
}

}  // namespace win32
