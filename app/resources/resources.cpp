// resources.cpp - the menu and dialog templates of the executable (resource 101 of each kind).
//
// Linked into the executable itself (and into tests that run the program's code), never into a
// library: the registration objects below would otherwise be left out by the linker.
#include <win32_resources.h>

#include "app/app.h"

namespace {

using namespace win32::rc;

const win32::MenuResource kMainMenu(kMainMenuId, {
    POPUP("Display", {
        MENUITEM("Show help\t H", kCmdShowHelp),
        MENUITEM("Toggle wireframe\tW", kCmdToggleWireframe),
        MENUITEM("Toggle tangent space\tF5", kCmdToggleTangentSpace),
    }),
    POPUP("Show phase", {
        MENUITEM("Normal texture\tF1", kCmdPhaseNormalTexture),
        MENUITEM("Diffuse texture\tF2", kCmdPhaseDiffuseTexture),
        MENUITEM("Light dot3 Normal texture\tF3", kCmdPhaseDot3),
        MENUITEM("Light dot3 Normal texture + Diffuse texture\tF4", kCmdPhaseDot3Diffuse),
    }),
});

const win32::DialogResource kHelpDialog(kHelpDialogId, {
    .x = 0, .y = 0, .cx = 196, .cy = 95,
    .style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    .caption = "Help",
    .pointSize = 8, .typeface = "MS Sans Serif",
    .controls = {
        DEFPUSHBUTTON("Close", IDOK, 72, 74, 50, 14),
        LTEXT("W - toggle wireframe mode", IDC_STATIC, 7, 7, 85, 8),
        LTEXT("H - show this dialog", IDC_STATIC, 7, 16, 62, 8),
        LTEXT("F1 - Normal texture", IDC_STATIC, 7, 25, 60, 8),
        LTEXT("F2 - Diffuse texture", IDC_STATIC, 7, 34, 60, 8),
        LTEXT("F3 - Cube enviroment map dot3 normal map", IDC_STATIC, 7, 43, 138, 8),
        LTEXT("F4 - Cube enviroment map dot3 normal map + diffuse map", IDC_STATIC, 7, 52, 182, 8),
        LTEXT("F5 - Toggle tangent space", IDC_STATIC, 7, 61, 84, 8),
    },
});

}  // namespace
