// Start-up, the main window's procedure, the About dialog and the message loop.
#include "shell/winmain.h"

#include "shell/layout.h"
#include "shell/shell.h"
#include "shell/state.h"

const char* const BANNER = " CorVane v1.1 - finds files by name or by the text inside them";

namespace {

long long maxavail_override = -1;

struct ControlRow {
  HWND* handle;
  const char* class_name;
  const char* text;
  DWORD styles;
  WORD id;
  LayoutControl place;
};

void CREATECONTROL(const ControlRow& row) {
  const ControlPlace p = CREATION_PLACE(row.place);
  *row.handle = CreateWindow(row.class_name, row.text, WS_CHILD | row.styles, p.x, p.y, p.width, p.height,
                             WINDOW, row.id, HINSTANCE_, nullptr);
}

void SHOWCONTROL(HWND control) {
  ShowWindow(control, CMDSHOW);
  UpdateWindow(control);
}

// One item of the match-count box; answers its position.
int32_t ADDMATCHCOUNT(const char* item) {
  return static_cast<int32_t>(SendMessage(HOWMANYWND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)));
}

}  // namespace

long long MAXAVAIL() {
  if (maxavail_override >= 0) return maxavail_override;
  const long long largest = HostAvailableMemory();
  // Nothing could be measured: assume the memory is there and let the allocations decide.
  return largest >= 0 ? largest : (1LL << 40);
}

void set_maxavail_override(long long bytes) { maxavail_override = bytes; }

void WINMAIN() {
  // Enough memory for the buffers? Too little ends the program before anything is allocated.
  if (MAXAVAIL() < MIN_FREE_MEMORY) {
    MessageBox(0, "Sorry,  not enough Memory to run CorVane", "Out of Memory", MB_ICONHAND | MB_OK);
    throw ProgramEnd{1};
  }
  // The long-lived buffers, in this order.
  POST_STRING = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  NULLCLIPLINE = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  CLIPNOTIFYSTR = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  NULLS = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  FILESEARCH_STRING = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  DIRSEARCH_STRING = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  OPENSTRING = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  FILE_BUFFER = allocate_start_up_buffer(FILE_BUFFER_SIZE);
  TEXTG_LINE = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  TEXTPOSTSTR = reinterpret_cast<char*>(allocate_start_up_buffer(TEXTPOSTSTR_SIZE));
  NULLT_BUFFER = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
  // Neither searching nor reading.
  INSEARCH = false;
  INREAD = false;
  // One copy at a time: a second copy says so and ends.
  if (HPREVINST != 0) {
    MessageBox(0, "You Cannot Run More Than One Copy Of CorVane At a Time", "CorVane Already Running",
               MB_ICONHAND);
    throw ProgramEnd{0};
  }
  // The main window's class; a refusal ends the program silently.
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = WINDOWPROCEDURE;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = HINSTANCE_;
  wc.hIcon = LoadIcon(HINSTANCE_, "ICON_3");
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_CROSS));
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = APPNAME;
  if (RegisterClass(&wc) == 0) throw ProgramEnd{255};
  // The main window, shown at once.
  WINDOW = CreateWindow(APPNAME, APPNAME, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, HINSTANCE_, nullptr);
  ShowWindow(WINDOW, CMDSHOW);
  UpdateWindow(WINDOW);
  // "&About ..." in the system menu, below a separator.
  HSYSMENU = GetSystemMenu(WINDOW, FALSE);
  AppendMenu(HSYSMENU, MF_SEPARATOR, 0, nullptr);
  AppendMenu(HSYSMENU, MF_STRING, IDM_ABOUT, "&About ...");
  // The accelerator table that the message loop and the pump translate with.
  HACCEL_ = LoadAccelerators(HINSTANCE_, "Accelerators_1");
  HMOREACCEL = LoadAccelerators(HINSTANCE_, "Accelerators_2");
  // The layout the controls are created in.
  CREATION_LAYOUT();
  // The twelve controls, each created and shown in turn.
  CREATECONTROL({&SEARCHWND, "BUTTON", "&Search", BS_DEFPUSHBUTTON, IDSEARCH, L_SEARCH});
  CLIP = false;
  SHOWCONTROL(SEARCHWND);
  CREATECONTROL({&CANCELWND, "BUTTON", "&Cancel", BS_PUSHBUTTON, IDCANCEL_, L_CANCEL});
  SHOWCONTROL(CANCELWND);
  CREATECONTROL({&EDITWND, "EDIT", "", WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_NOHIDESEL, IDEDIT, L_EDIT});
  SHOWCONTROL(EDITWND);
  CREATECONTROL({&EDITTITLEWND, "STATIC", "Search &For ...", SS_LEFT, IDEDITTITLE, L_EDITTITLE});
  SHOWCONTROL(EDITTITLEWND);
  CREATECONTROL({&ALLWND, "BUTTON", "Search &All Fixed Drives", BS_CHECKBOX, IDALL, L_ALL});
  SHOWCONTROL(ALLWND);
  CREATECONTROL({&NAMESWND, "BUTTON", "File&Names", BS_RADIOBUTTON, IDNAMES, L_NAMES});
  SHOWCONTROL(NAMESWND);
  CREATECONTROL({&TEXTWND, "BUTTON", "&Text", BS_RADIOBUTTON, IDTEXT, L_TEXT});
  SHOWCONTROL(TEXTWND);
  CREATECONTROL({&HOWMANYWND, "COMBOBOX", "", CBS_DROPDOWNLIST, IDHOWMANY, L_HOWMANY});
  SHOWCONTROL(HOWMANYWND);
  CREATECONTROL({&FOUNDCAPWND, "STATIC", "&Items Found ...", SS_LEFT, IDFOUNDCAP, L_FOUNDCAP});
  SHOWCONTROL(FOUNDCAPWND);
  CREATECONTROL({&FOUNDWND, "LISTBOX", "", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY,
                 IDFOUND, L_FOUND});
  SHOWCONTROL(FOUNDWND);
  SendMessage(FOUNDWND, LB_SETHORIZONTALEXTENT, 2000, 0);
  CREATECONTROL({&LISTCAPWND, "STATIC", "&Listing ...", SS_LEFT, IDLISTCAP, L_LISTCAP});
  SHOWCONTROL(LISTCAPWND);
  CREATECONTROL({&MESSAGEWND, "STATIC", BANNER, SS_LEFT, IDMESSAGE, L_MESSAGE});
  SHOWCONTROL(MESSAGEWND);
  // The match-count items; the box does not sort, so the positions are 0 to 5.
  HINDEX_1 = ADDMATCHCOUNT("    1 Best Match");
  HINDEX_5 = ADDMATCHCOUNT("    5 Best Matches");
  HINDEX_10 = ADDMATCHCOUNT("  10 Best Matches");
  HINDEX_20 = ADDMATCHCOUNT("  20 Best Matches");
  HINDEX_100 = ADDMATCHCOUNT("100 Best Matches");
  HINDEX_EXACT = ADDMATCHCOUNT(" All Exact Matches");
  // The initial states: all fixed drives, 100 best matches, file names.
  SendMessage(ALLWND, BM_SETCHECK, 1, 0);
  SendMessage(HOWMANYWND, CB_SETCURSEL, 4, 0);
  SendMessage(NAMESWND, BM_SETCHECK, 1, 0);
  SendMessage(TEXTWND, BM_SETCHECK, 0, 0);
  // The query box has the focus.
  SetFocus(EDITWND);
  // The message loop, until the quit message; its code is the exit code.
  MSG message{};
  while (GetMessage(&message, 0, 0, 0)) {
    if (!TranslateAccelerator(WINDOW, HACCEL_, &message) && !TRANSLATEMOREKEYS(&message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  throw ProgramEnd{static_cast<int>(message.wParam)};
}

LRESULT WINDOWPROCEDURE(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if (wParam == IDM_ABOUT) {
        FARPROC instance = MakeProcInstance(reinterpret_cast<FARPROC>(ABOUTPROCEDURE), HINSTANCE_);
        RESULT = static_cast<int16_t>(
            DialogBox(HINSTANCE_, "Dialog_2", WINDOW, reinterpret_cast<DLGPROC>(instance)));
        FreeProcInstance(instance);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_GETMINMAXINFO:
      // The host window is not to be made smaller than the layout has room for.
      if (lParam) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = MINIMUM_CLIENT_SIZE();
      return 0;
    case WM_PAINT:
      PAINT_LAYOUT(window);
      break;
    case WM_COMMAND:
      DOCOMMAND(static_cast<WORD>(wParam), HIWORD(lParam));
      break;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

BOOL ABOUTPROCEDURE(HWND dialogwindow, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && wParam == static_cast<WPARAM>(IDDOK)) {
    EndDialog(dialogwindow, RESULT);
    return FALSE;
  }
  // Everything else, the dialog manager's cancel id (Esc) included, is left alone.
  return FALSE;
}

int run_program(const StartOptions& options) {
  reset_program_state();
  HPREVINST = options.previous_instance ? 1 : 0;
  set_maxavail_override(options.maxavail);
  try {
    WINMAIN();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
}

void close_program_windows() {
  if (WINDOW != 0 && IsWindow(WINDOW)) DestroyWindow(WINDOW);
}
