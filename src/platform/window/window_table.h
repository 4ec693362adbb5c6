// The window table the files of the window manager share: slots with generations, the top-level
// order, the classes. Only the files of platform/window include it.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/window/wm.h"

namespace wm {

struct Slot {
  std::unique_ptr<Window> window;
  uint16_t generation = 0;
};

struct Table {
  std::vector<Slot> slots{1};        // slot 0 stays unused, so no handle is 0
  std::deque<unsigned> free_slots;   // freed slots, oldest first
  std::vector<HWND> top_levels;      // bottom to top
  std::deque<WindowClass> classes;   // stable addresses: windows point at their class
  std::vector<std::unique_ptr<Window>> retired;  // destroyed while their procedure still ran
  int default_width = 640, default_height = 480;
  int next_default_pos = 0;
  bool init_done = false;
  bool in_init = false;
};

Table& table();
WindowClass* find_class(std::string_view name);  // names in either case
HWND allocate_slot();                             // 0 when every slot is taken
void release_slot(HWND hwnd);  // frees a destroyed window's slot; its record waits for its procedure
void finish_record(std::unique_ptr<Window> w);
void collect_tree(HWND hwnd, std::vector<HWND>* out);  // the window and every descendant
void send_destroy(HWND hwnd);                           // WM_DESTROY to the window, then its children
inline int client_width(const Window& w) { return std::max(0, w.rect.right - w.rect.left); }
inline int client_height(const Window& w) { return std::max(0, w.rect.bottom - w.rect.top); }

}  // namespace wm
