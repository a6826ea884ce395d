// help_dialog.cpp - the help dialog's procedure.
//
// In: the dialog's messages. Out: EndDialog(IDOK) for the "Close" button (or Enter, which presses
// it); FALSE for every message. Esc and the caption's close box send IDCANCEL, which is not
// handled, so the dialog stays open.
#include "app/app.h"

INT_PTR CALLBACK HelpDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
  if (uMsg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(hDlg, IDOK);
  return FALSE;
}
