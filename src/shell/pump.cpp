// One step of message handling during long work.
#include "shell/state.h"

void PUMPONEMESSAGE(bool drop_list_clicks) {
  MSG message;
  // The quit request ends the program at once: the long work is left as it stands.
  if (PeekMessage(&message, 0, 0, 0, PM_NOREMOVE) && message.message == WM_QUIT) {
    throw ProgramEnd{static_cast<int>(message.wParam)};
  }
  if (!PeekMessage(&message, 0, 0, 0, PM_REMOVE)) return;
  if (TranslateAccelerator(WINDOW, HACCEL_, &message)) return;
  if (TRANSLATEMOREKEYS(&message)) return;
  if (drop_list_clicks && message.hwnd == FOUNDWND &&
      (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessage(&message);
  UpdateWindow(WINDOW);
}

bool TRANSLATEMOREKEYS(MSG* message) {
  if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
    if (message->wParam == static_cast<WPARAM>(VK_ESCAPE) && !INREAD) return false;
    if (message->wParam == static_cast<WPARAM>('C') && GetFocus() != FOUNDWND) return false;
    // Ctrl+O and Alt+O held down open once: the keyboard's repeats of them are let go.
    if (message->wParam == static_cast<WPARAM>('O') && (message->lParam & KF_REPEAT_LPARAM) != 0) {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
      const bool alt = (message->lParam & KF_ALTDOWN_LPARAM) != 0 || GetKeyState(VK_MENU) < 0;
      if (!shift && ctrl != alt) return true;
    }
  }
  return TranslateAccelerator(WINDOW, HMOREACCEL, message) != 0;
}
