// The window manager's own records, shared by the core's source files (windows, queue, default
// procedure, modal UI). Nothing outside src/platform/window/*.cpp includes this.
#pragma once

#include <bitset>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/winsys.h"

namespace wm {

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  winsys::ClassHooks hooks;
  UINT style = 0;
  HBRUSH background = 0;
  HCURSOR cursor = 0;
  HICON icon = 0;
  bool system = false;  // registered by the platform (survives nothing: reset forgets all)
};

struct Window {
  HWND handle = 0;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  std::string text;
  DWORD style = 0;  // WS_VISIBLE and WS_DISABLED follow `visible` and `enabled`
  int id = 0;
  HWND parent = 0;
  HWND owner = 0;
  RECT rect{};  // as given: parent-client coordinates (child), screen coordinates of the client (top)
  bool enabled = true;
  bool visible = false;
  bool invalid = false;
  unsigned invalid_serial = 0;  // bumped by every invalidation
  bool destroying = false;      // WM_DESTROY has been sent or is being sent
  bool dead = false;            // the handle is invalid; the record waits for its last caller
  int busy = 0;                 // calls of its procedure under way
  std::vector<HWND> children;   // creation order
  void* data = nullptr;
  void (*deleter)(void*) = nullptr;
  HMENU system_menu = 0;
};

// Handle table. A handle is (generation << kIndexBits) | index; index 0 is never used.
constexpr int kIndexBits = 12;
constexpr unsigned kMaxWindows = (1u << kIndexBits) - 1;

Window* find(HWND hwnd);  // nullptr for 0, a stale or a destroyed handle
Window& get(HWND hwnd);   // REQUIRES: find(hwnd) != nullptr
HWND top_level_of(HWND hwnd);
bool is_descendant(HWND ancestor, HWND hwnd);  // hwnd == ancestor counts
bool is_shown(HWND hwnd);  // visible itself and every ancestor visible
void mark_dirty(HWND hwnd);  // the window's top-level frame needs presenting again
// The first shown window that needs a paint (top levels bottom to top, parents before children),
// limited to `filter` and its descendants unless filter is 0.
HWND first_invalid(HWND filter);  // every live window, top levels bottom to top, each followed by its tree

// Calls the window's procedure with the record kept alive (a window destroyed from inside its
// own procedure keeps its record until the call returns). 0 for an invalid handle.
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Focus, activation and input state.
struct InputState {
  HWND focus = 0;
  HWND active = 0;
  HWND capture = 0;
  bool host_active = true;
  HWND focus_before_deactivation = 0;
  std::bitset<256> keys;       // the host's current state (asynchronous)
  std::bitset<256> sync_keys;  // as of the last message taken from the queue (GetKeyState)
  std::bitset<256> toggles;
};
InputState& input();
void set_active(HWND top);

// The queue.
struct Queued {
  MSG msg;
  std::bitset<256> keys;  // key state when the message was queued
};
void post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // no validity test (hwnd 0 allowed)
void purge_queue_for(const std::vector<HWND>& windows);
bool message_pending();
bool& paint_hint();  // set by every invalidation: some window may need a paint  // a queued message, the quit flag or an invalid shown window
// Takes the next message (any window, any number), or returns false. The platform's own loops
// use it; it does not call the program's peek hook.
bool take_message(MSG* msg, bool remove);
// Returns at once when something is pending, else waits once in the backend (the caller looks
// again: a wait may end with nothing queued). false when nothing can ever arrive (no backend).
bool wait_for_message();

// Modal loops.
std::vector<HWND>& modal_stack();

// Built-in classes of the core (dialog, message box, system menu).
void ensure_init();
void register_core_classes();
// Whether the host's window manager can carry out a system command (SC_MOVE, SC_SIZE,
// SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE) for the top level now, its style asking for it.
bool host_can(HWND top, WPARAM command);
bool open_system_menu(HWND hwnd);  // runs the system menu of hwnd's top level; false if it has none
void reset_windows();
void reset_queue();
void reset_resources();
void reset_memory();
void reset_modal();
void free_menu(HMENU menu);
void reset_menus();
void register_menu_class();
void register_dialog_classes();

}  // namespace wm
