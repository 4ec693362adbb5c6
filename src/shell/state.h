// The program's shared state: flags, control handles, the long-lived buffers, the query settings
// and the message pump. Every subsystem of the program includes this header; each subsystem's
// own state (the walk's, the scores', the best-match table's) lives in its own header.
//
// All state is global in spirit and lives for the whole run. It sits in one struct so that
// reset_program() gives a test a clean program in the same process; the names below are
// references into it, so the code reads INSEARCH, FOUNDWND, DIRSEARCH_STRING as the procedures
// name them.
#pragma once

#include <cstdint>

#include "platform/window/winapi.h"

struct ShellState {
  // windows and resources
  HINSTANCE HINSTANCE_ = 1;
  HINSTANCE HPREVINST = 0;
  int CMDSHOW = SW_SHOWNORMAL;
  HWND WINDOW = 0;
  HMENU HSYSMENU = 0;
  HACCEL HACCEL_ = 0;
  HACCEL HMOREACCEL = 0;  // "Accelerators_2", the keys added beside the described table
  HWND SEARCHWND = 0, CANCELWND = 0, EDITWND = 0, EDITTITLEWND = 0, ALLWND = 0, NAMESWND = 0,
       TEXTWND = 0, HOWMANYWND = 0, FOUNDCAPWND = 0, FOUNDWND = 0, LISTCAPWND = 0, MESSAGEWND = 0;
  // layout
  int16_t RECTWT = 0, RECTHT = 0, BUTWTDISP = 0, NAMESWTDISP = 0, TEXTWTDISP = 0, HOWMANYWTDISP = 0,
          FOUNDCAPWTDISP = 0, LISTCAPWTDISP = 0, ALLWTDISP = 0, ALLINDENT = 0, CHECKSPACING = 0;
  // positions of the match-count items
  int32_t HINDEX_1 = 0, HINDEX_5 = 0, HINDEX_10 = 0, HINDEX_20 = 0, HINDEX_100 = 0, HINDEX_EXACT = 0;
  // mode and request flags
  bool INSEARCH = false, INREAD = false, CLIP = false, ABORT = false, SKIP = false, DOCLIP = false,
       ZEROOUT = false;
  int16_t RESULT = 0;
  // the eleven buffers allocated at start-up (33,162 bytes in all)
  char* POST_STRING = nullptr;        // 260
  char* NULLCLIPLINE = nullptr;       // 260
  char* CLIPNOTIFYSTR = nullptr;      // 260
  char* NULLS = nullptr;              // 260
  char* FILESEARCH_STRING = nullptr;  // 260
  char* DIRSEARCH_STRING = nullptr;   // 260
  char* OPENSTRING = nullptr;         // 260
  uint8_t* FILE_BUFFER = nullptr;     // 30300
  char* TEXTG_LINE = nullptr;         // 260
  char* TEXTPOSTSTR = nullptr;        // 522
  char* NULLT_BUFFER = nullptr;       // 260
  // the query and the request settings
  char T_BUFFER[13] = {};
  char TEXT_BUFFER[250] = {};
  char SEARCHDRIVE = 0;
  uint8_t MAXBEST = 0;
  uint8_t MAXBESTX2 = 0;
};

extern ShellState SHELL;

inline HINSTANCE& HINSTANCE_ = SHELL.HINSTANCE_;
inline HINSTANCE& HPREVINST = SHELL.HPREVINST;
inline int& CMDSHOW = SHELL.CMDSHOW;
inline HWND& WINDOW = SHELL.WINDOW;
inline HMENU& HSYSMENU = SHELL.HSYSMENU;
inline HACCEL& HACCEL_ = SHELL.HACCEL_;
inline HACCEL& HMOREACCEL = SHELL.HMOREACCEL;
inline HWND& SEARCHWND = SHELL.SEARCHWND;
inline HWND& CANCELWND = SHELL.CANCELWND;
inline HWND& EDITWND = SHELL.EDITWND;
inline HWND& EDITTITLEWND = SHELL.EDITTITLEWND;
inline HWND& ALLWND = SHELL.ALLWND;
inline HWND& NAMESWND = SHELL.NAMESWND;
inline HWND& TEXTWND = SHELL.TEXTWND;
inline HWND& HOWMANYWND = SHELL.HOWMANYWND;
inline HWND& FOUNDCAPWND = SHELL.FOUNDCAPWND;
inline HWND& FOUNDWND = SHELL.FOUNDWND;
inline HWND& LISTCAPWND = SHELL.LISTCAPWND;
inline HWND& MESSAGEWND = SHELL.MESSAGEWND;
inline int16_t& RECTWT = SHELL.RECTWT;
inline int16_t& RECTHT = SHELL.RECTHT;
inline int16_t& BUTWTDISP = SHELL.BUTWTDISP;
inline int16_t& NAMESWTDISP = SHELL.NAMESWTDISP;
inline int16_t& TEXTWTDISP = SHELL.TEXTWTDISP;
inline int16_t& HOWMANYWTDISP = SHELL.HOWMANYWTDISP;
inline int16_t& FOUNDCAPWTDISP = SHELL.FOUNDCAPWTDISP;
inline int16_t& LISTCAPWTDISP = SHELL.LISTCAPWTDISP;
inline int16_t& ALLWTDISP = SHELL.ALLWTDISP;
inline int16_t& ALLINDENT = SHELL.ALLINDENT;
inline int16_t& CHECKSPACING = SHELL.CHECKSPACING;
inline int32_t& HINDEX_1 = SHELL.HINDEX_1;
inline int32_t& HINDEX_5 = SHELL.HINDEX_5;
inline int32_t& HINDEX_10 = SHELL.HINDEX_10;
inline int32_t& HINDEX_20 = SHELL.HINDEX_20;
inline int32_t& HINDEX_100 = SHELL.HINDEX_100;
inline int32_t& HINDEX_EXACT = SHELL.HINDEX_EXACT;
inline bool& INSEARCH = SHELL.INSEARCH;
inline bool& INREAD = SHELL.INREAD;
inline bool& CLIP = SHELL.CLIP;
inline bool& ABORT = SHELL.ABORT;
inline bool& SKIP = SHELL.SKIP;
inline bool& DOCLIP = SHELL.DOCLIP;
inline bool& ZEROOUT = SHELL.ZEROOUT;
inline int16_t& RESULT = SHELL.RESULT;
inline char*& POST_STRING = SHELL.POST_STRING;
inline char*& NULLCLIPLINE = SHELL.NULLCLIPLINE;
inline char*& CLIPNOTIFYSTR = SHELL.CLIPNOTIFYSTR;
inline char*& NULLS = SHELL.NULLS;
inline char*& FILESEARCH_STRING = SHELL.FILESEARCH_STRING;
inline char*& DIRSEARCH_STRING = SHELL.DIRSEARCH_STRING;
inline char*& OPENSTRING = SHELL.OPENSTRING;
inline uint8_t*& FILE_BUFFER = SHELL.FILE_BUFFER;
inline char*& TEXTG_LINE = SHELL.TEXTG_LINE;
inline char*& TEXTPOSTSTR = SHELL.TEXTPOSTSTR;
inline char*& NULLT_BUFFER = SHELL.NULLT_BUFFER;
inline char (&T_BUFFER)[13] = SHELL.T_BUFFER;
inline char (&TEXT_BUFFER)[250] = SHELL.TEXT_BUFFER;
inline char& SEARCHDRIVE = SHELL.SEARCHDRIVE;
inline uint8_t& MAXBEST = SHELL.MAXBEST;
inline uint8_t& MAXBESTX2 = SHELL.MAXBESTX2;

// Buffer sizes, as start-up allocates them.
constexpr int STRING_BUFFER_SIZE = 260;
constexpr int FILE_BUFFER_SIZE = 30300;
constexpr int TEXTPOSTSTR_SIZE = 522;

// One step of message handling during long work (see shell/pump.cpp). Does not return when it
// sees the quit message: it ends the program by throwing ProgramEnd.
void PUMPONEMESSAGE(bool drop_list_clicks);
// The keys added beside the described table, offered after it by the message loop and the pump:
// true when the message was one of them and its command has been delivered. Esc is taken only
// while a file is shown and Ctrl+C only from the results list; elsewhere they stay the focused
// control's own (the combo box's Esc closes its list, the query box's Ctrl+C copies its text).
// The keyboard's repeats of Ctrl+O and Alt+O are taken and do nothing (one press, one opener).
bool TRANSLATEMOREKEYS(MSG* message);

// The five query controls - the match count, the two radio buttons, the check box and the edit
// box - enabled or disabled, one after the other in that order: searching and reading disable
// them, leaving a search or the reader enables them again.
void ENABLE_QUERY_CONTROLS(bool enable);
// The Search button's own label, "&Search", back on the button (every search's end sets it).
void SET_SEARCH_LABEL();

// Thrown to end the program from inside long work or start-up; caught by run_program(), which
// returns its code. Nothing is posted or tidied on the way out.
struct ProgramEnd {
  int code;
};

// Each subsystem gives back its own state as at the start of a run: the shell its state and the
// start-up buffers, the searches the walk's, the scores' and the two searches' state (search/
// request.cpp), the results the table's, the clipboard copy's and the reader's (results/reset.cpp).
void reset_shell_state();
void reset_search_state();
void reset_results_state();
// The one list of them, with the file system's listing cache: run_program() calls it at
// start-up, and reset_program() for a test.
void reset_program_state();
// reset_program_state() and a clean window system (winsys::reset()): a test's clean program in
// the same process.
void reset_program();
