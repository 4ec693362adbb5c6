// The application shell: start-up, the main window's and the About dialog's procedures, the
// commands and the interaction modes.
#pragma once

#include <cstdint>

#include "platform/window/winapi.h"

constexpr const char* APPNAME = "CorVane";

// Control and command ids.
constexpr WORD IDEDIT = 1;
constexpr WORD IDSEARCH = 2;
constexpr WORD IDCANCEL_ = 3;  // the program's own constant 3, not the dialog manager's cancel id
constexpr WORD IDALL = 4;
constexpr WORD IDNAMES = 5;
constexpr WORD IDTEXT = 6;
constexpr WORD IDHOWMANY = 7;
constexpr WORD IDFOUND = 8;
constexpr WORD IDEDITTITLE = 101;
constexpr WORD IDFOUNDCAP = 102;
constexpr WORD IDLISTCAP = 103;
constexpr WORD IDMESSAGE = 104;
constexpr WORD IDTAB = 105;
constexpr WORD IDGOREAD = 106;
constexpr WORD IDCLIP = 107;
constexpr WORD IDNEXT = 108;
// The keys beside the described table ("Accelerators_2"): Shift+Tab, Ctrl+O, Alt+O and Esc; its
// Ctrl+C is command 107.
constexpr WORD IDBACKTAB = 109;
constexpr WORD IDOPENFILE = 110;
constexpr WORD IDOPENFOLDER = 111;
constexpr WORD IDCLOSEREAD = 112;
constexpr WPARAM IDM_ABOUT = 10;
constexpr int IDDOK = 1;

// The largest free block below which the program refuses to start.
constexpr long long MIN_FREE_MEMORY = 33600;

// The start of the status line's banner.
extern const char* const BANNER;

// Ends the program itself (throws ProgramEnd); never returns.
[[noreturn]] void WINMAIN();
LRESULT WINDOWPROCEDURE(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTPROCEDURE(HWND dialogwindow, UINT message, WPARAM wParam, LPARAM lParam);

// The largest block of memory the program could still get: on Linux the memory available to the
// process (MemAvailable, bounded by what the address-space limit leaves), unless a start option set it.
long long MAXAVAIL();
void set_maxavail_override(long long bytes);  // -1: measure

// A zeroed block for one of the buffers of start-up, kept until the next reset_shell_state().
uint8_t* allocate_start_up_buffer(int bytes);

// WM_COMMAND: the command table.
void DOCOMMAND(WORD id, WORD code);
void SEARCH();
// The search mode's switches, beside SEARCH, which runs the mode (the reading mode's are the
// reader's, beside READFILE).
void GOINSEARCH();
void GOINSEARCHNAMES();
void GETOUTSEARCH();
void MAKESEARCHBUTTON();
void MAKECLIPBOARDBUTTON();
