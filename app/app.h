// app.h - the application shell: entry, main window, message loop, window procedure, commands and
// the help dialog, with the display variables the render pass reads.
//
// wWinMain registers the class "Quorvel", opens the centred 600 x 600 window, starts the renderer
// and draws a frame whenever no message waits; WndProc turns keys and menu commands into changes
// of the display variables or opens the modal help dialog, and follows size changes.
#pragma once

#include <windows.h>

// Display variables: written only by the command handlers, read once per frame.
extern int g_nShowPhase;          // display mode 0-3, starts at 3
extern bool g_bWireframe;         // draw the globe as wireframe
extern bool g_bShowTangentSpace;  // draw the tangent-frame overlay

// Resource identifiers of the menu and the help dialog, and the menu's commands.
constexpr int kMainMenuId = 101;
constexpr int kHelpDialogId = 101;
constexpr WORD kCmdShowHelp = 40001;
constexpr WORD kCmdToggleWireframe = 40002;
constexpr WORD kCmdToggleTangentSpace = 40003;
constexpr WORD kCmdPhaseNormalTexture = 40006;
constexpr WORD kCmdPhaseDiffuseTexture = 40007;
constexpr WORD kCmdPhaseDot3 = 40008;
constexpr WORD kCmdPhaseDot3Diffuse = 40009;

constexpr const char* kWindowClassName = "Quorvel";
constexpr const char* kWindowTitle = "Quorvel - Tessaloon";
constexpr const char* kModuleFileName = "d3d_tessaloon.exe";  // module the help dialog is looked up in
constexpr int kWindowWidth = 600;                              // outer size, frame and menu included
constexpr int kWindowHeight = 600;

// The program's entry, wWinMain (declared by windows.h, called by the launcher), returns -1 when
// the class or the window cannot be created and 0 otherwise.

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HelpDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Key (virtual-key code) and menu command (identifier) handlers; their results are not used.
int OnKeyDown(WPARAM wKey);
int OnCommand(WORD wId);
