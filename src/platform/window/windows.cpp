// The window table: handles with generations, the records and their lifetime, the procedure
// calls that keep a record alive, the look-ups the rest of the window manager makes, and the views
// of it the painters and backends read.
#include <algorithm>

#include "platform/window/window_table.h"

namespace wm {

Table& table() {
  static Table t;
  return t;
}

HWND allocate_slot() {
  Table& t = table();
  unsigned index;
  if (t.slots.size() <= kMaxWindows) {
    // Fresh slots first: a freed slot is taken again only once every slot has been used, and
    // then the longest-free one, so a stale handle stays invalid for a long time.
    index = static_cast<unsigned>(t.slots.size());
    t.slots.emplace_back();
  } else if (!t.free_slots.empty()) {
    index = t.free_slots.front();
    t.free_slots.pop_front();
  } else {
    return 0;
  }
  Slot& s = t.slots[index];
  s.generation = static_cast<uint16_t>((s.generation + 1) & ((1u << (16 - kIndexBits)) - 1));
  return static_cast<HWND>((s.generation << kIndexBits) | index);
}

void finish_record(std::unique_ptr<Window> w) {
  if (w->deleter && w->data) {
    auto deleter = w->deleter;
    void* data = w->data;
    w->deleter = nullptr;
    w->data = nullptr;
    deleter(data);
  }
}

// Frees the slot of a destroyed window; the record itself waits while its procedure runs.
void release_slot(HWND hwnd) {
  Table& t = table();
  unsigned index = hwnd & kMaxWindows;
  Slot& s = t.slots[index];
  std::unique_ptr<Window> w = std::move(s.window);
  // The next handle of this slot gets a new generation when it is allocated.
  t.free_slots.push_back(index);
  if (w->busy > 0) {
    t.retired.push_back(std::move(w));
  } else {
    finish_record(std::move(w));
  }
}

Window* find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  Table& t = table();
  unsigned index = hwnd & kMaxWindows;
  if (index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  if (!s.window || s.window->dead || s.window->handle != hwnd) return nullptr;
  return s.window.get();
}

Window& get(HWND hwnd) { return *find(hwnd); }

HWND top_level_of(HWND hwnd) {
  Window* w = find(hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = find(hwnd);
  }
  return w ? hwnd : 0;
}

bool is_descendant(HWND ancestor, HWND hwnd) {
  Window* w = find(hwnd);
  while (w) {
    if (hwnd == ancestor) return true;
    hwnd = w->parent;
    w = find(hwnd);
  }
  return false;
}

bool is_shown(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return false;
  while (w) {
    if (!w->visible) return false;
    if (!w->parent) return true;
    w = find(w->parent);
  }
  return false;
}

void mark_dirty(HWND hwnd) {
  HWND top = top_level_of(hwnd);
  if (top && winsys::backend()) winsys::backend()->frame_dirty(top);
}

namespace {
// Depth first through shown windows only: a hidden window's children are not shown either.
HWND first_invalid_in(HWND hwnd, HWND filter) {
  Window* w = find(hwnd);
  if (!w || !w->visible) return 0;
  if (w->invalid && (filter == 0 || is_descendant(filter, hwnd))) return hwnd;
  for (HWND c : w->children) {
    if (HWND f = first_invalid_in(c, filter)) return f;
  }
  return 0;
}
}  // namespace

HWND first_invalid(HWND filter) {
  for (HWND top : table().top_levels) {
    if (HWND f = first_invalid_in(top, filter)) return f;
  }
  return 0;
}

LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = find(hwnd);
  if (!w || !w->proc) return 0;
  struct Hold {
    Window* w;
    explicit Hold(Window* win) : w(win) { ++w->busy; }
    ~Hold() {
      if (--w->busy == 0 && w->dead) {
        auto& retired = table().retired;
        for (auto it = retired.begin(); it != retired.end(); ++it) {
          if (it->get() == w) {
            std::unique_ptr<Window> record = std::move(*it);
            retired.erase(it);
            finish_record(std::move(record));
            break;
          }
        }
      }
    }
  } hold(w);
  return w->proc(hwnd, msg, wParam, lParam);
}

void ensure_init() {
  Table& t = table();
  if (t.init_done || t.in_init) return;
  t.in_init = true;
  register_core_classes();
  winsys::register_builtin_controls();
  t.in_init = false;
  t.init_done = true;
}

void reset_windows() {
  Table& t = table();
  // Destroy every top level, top first, so owned windows go before their owners.
  while (!t.top_levels.empty()) {
    HWND top = t.top_levels.back();
    if (!DestroyWindow(top)) {
      // a window stuck in its own destruction: drop it from the list all the same
      t.top_levels.pop_back();
    }
  }
  for (auto& r : t.retired) finish_record(std::move(r));
  t.retired.clear();
  for (Slot& s : t.slots) {
    if (s.window) finish_record(std::move(s.window));
  }
  // Generations carry on, so a handle from before the reset stays invalid.
  t.free_slots.clear();
  for (unsigned i = 1; i < t.slots.size(); ++i) t.free_slots.push_back(i);
  t.classes.clear();
  t.default_width = 640;
  t.default_height = 480;
  t.next_default_pos = 0;
  t.init_done = false;
  t.in_init = false;
  input() = InputState{};
  paint_hint() = false;
}

bool& paint_hint() {
  static bool hint = false;
  return hint;
}

}  // namespace wm

using wm::find;
using wm::Window;

namespace winsys {

void set_window_data(HWND hwnd, void* data, void (*deleter)(void*)) {
  Window* w = find(hwnd);
  if (!w) {
    if (deleter && data) deleter(data);
    return;
  }
  if (w->deleter && w->data && w->data != data) w->deleter(w->data);
  w->data = data;
  w->deleter = deleter;
}

void* window_data(HWND hwnd) {
  Window* w = find(hwnd);
  return w ? w->data : nullptr;
}

bool window_info(HWND hwnd, WindowInfo* info) {
  Window* w = find(hwnd);
  if (!w || !info) return false;
  info->class_name = w->cls ? w->cls->name : std::string();
  info->text = w->text;
  info->style = w->style;
  info->id = w->id;
  info->parent = w->parent;
  info->owner = w->owner;
  info->rect = w->rect;
  info->enabled = w->enabled;
  info->visible = w->visible;
  return true;
}

std::vector<HWND> top_level_windows() {
  std::vector<HWND> out;
  for (HWND h : wm::table().top_levels) {
    if (find(h)) out.push_back(h);
  }
  return out;
}

std::vector<HWND> child_windows(HWND parent) {
  Window* w = find(parent);
  if (!w) return {};
  std::vector<HWND> out;
  for (HWND c : w->children) {
    if (find(c)) out.push_back(c);
  }
  return out;
}

void set_default_client_size(int width, int height) {
  wm::table().default_width = std::max(0, width);
  wm::table().default_height = std::max(0, height);
}

}  // namespace winsys

BOOL IsWindow(HWND hwnd) { return find(hwnd) ? TRUE : FALSE; }
