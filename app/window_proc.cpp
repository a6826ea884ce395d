// window_proc.cpp - the main window's procedure and its key and menu command handlers.
//
// In: WM_DESTROY, WM_SIZE, WM_KEYDOWN and WM_COMMAND (every other message goes to the default
// procedure). Out: the quit message, a renderer resize, changes of the display variables, or the
// modal help dialog. Keys are matched as virtual-key codes, so Shift and Caps Lock do not matter,
// and every auto-repeated press acts again.
#include "app/app.h"
#include "renderer/renderer.h"

int g_nShowPhase = 3;
bool g_bWireframe = false;
bool g_bShowTangentSpace = false;

namespace {

constexpr WPARAM kKeyH = 0x48;
constexpr WPARAM kKeyW = 0x57;

void OpenHelpDialog() {
  // The module is looked up by file name at every opening; NULL (another file name) still finds
  // the template in the process's executable.
  DialogBoxParamA(GetModuleHandleA(kModuleFileName), MAKEINTRESOURCE(kHelpDialogId), g_hWnd, HelpDlgProc, 0);
}

}  // namespace

int OnKeyDown(WPARAM wKey) {
  switch (wKey) {
    case kKeyH: OpenHelpDialog(); break;
    case kKeyW: g_bWireframe = !g_bWireframe; break;
    case VK_F1: g_nShowPhase = 0; break;
    case VK_F2: g_nShowPhase = 1; break;
    case VK_F3: g_nShowPhase = 2; break;
    case VK_F4: g_nShowPhase = 3; break;
    case VK_F5: g_bShowTangentSpace = !g_bShowTangentSpace; break;
    default: break;
  }
  return 0;
}

int OnCommand(WORD wId) {
  switch (wId) {
    case kCmdShowHelp: OpenHelpDialog(); break;
    case kCmdToggleWireframe: g_bWireframe = !g_bWireframe; break;
    case kCmdToggleTangentSpace: g_bShowTangentSpace = !g_bShowTangentSpace; break;
    case kCmdPhaseNormalTexture: g_nShowPhase = 0; break;
    case kCmdPhaseDiffuseTexture: g_nShowPhase = 1; break;
    case kCmdPhaseDot3: g_nShowPhase = 2; break;
    case kCmdPhaseDot3Diffuse: g_nShowPhase = 3; break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Sizes sent while the window is created and first shown arrive before the device exists.
      if (g_lpD3DDevice != NULL) ResizeRenderer();
      break;
    case WM_KEYDOWN:
      OnKeyDown(wParam);
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      break;
    default:
      break;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
