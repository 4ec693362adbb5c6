// Windows and classes: the handle table, creation and destruction, text, geometry, visibility,
// enabled state, focus and capture.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/window/wm.h"

namespace wm {
namespace {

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

Table& table() {
  static Table t;
  return t;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

WindowClass* find_class(std::string_view name) {
  std::string key = lower(name);
  for (WindowClass& c : table().classes) {
    if (lower(c.name) == key) return &c;
  }
  return nullptr;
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

void collect_tree(HWND hwnd, std::vector<HWND>* out) {
  out->push_back(hwnd);
  Window* w = find(hwnd);
  if (!w) return;
  for (HWND c : w->children) collect_tree(c, out);
}

void send_destroy(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return;
  w->destroying = true;
  call_proc(hwnd, WM_DESTROY, 0, 0);
  w = find(hwnd);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) send_destroy(c);
}

int client_width(const Window& w) { return std::max(0, w.rect.right - w.rect.left); }
int client_height(const Window& w) { return std::max(0, w.rect.bottom - w.rect.top); }

}  // namespace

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

// ---------------------------------------------------------------- classes

namespace winsys {

void register_system_class(const char* name, WNDPROC proc, const ClassHooks& hooks) {
  if (!name || !proc) return;
  wm::WindowClass* c = wm::find_class(name);
  if (!c) {
    wm::table().classes.emplace_back();
    c = &wm::table().classes.back();
  }
  c->name = name;
  c->proc = proc;
  c->hooks = hooks;
  c->system = true;
}

ClassHooks window_hooks(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->hooks : ClassHooks{};
}
HBRUSH class_background(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->background : 0;
}
HCURSOR class_cursor(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->cursor : 0;
}
HICON class_icon(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->icon : 0;
}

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

ATOM RegisterClass(const WNDCLASS* wc) {
  wm::ensure_init();
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
  if (wm::find_class(wc->lpszClassName)) return 0;
  auto& classes = wm::table().classes;
  if (classes.size() >= 0x3FFF) return 0;
  classes.emplace_back();
  wm::WindowClass& c = classes.back();
  c.name = wc->lpszClassName;
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  c.background = wc->hbrBackground;
  c.cursor = wc->hCursor;
  c.icon = wc->hIcon;
  return static_cast<ATOM>(0xC000 + classes.size());
}

// ---------------------------------------------------------------- creation and destruction

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
  (void)instance;
  wm::ensure_init();
  if (!class_name) return 0;
  wm::WindowClass* cls = wm::find_class(class_name);
  if (!cls) return 0;
  bool child = (style & WS_CHILD) != 0;
  Window* parent_record = find(parent);
  if (child && !parent_record) return 0;
  if (!child && parent && !parent_record) return 0;

  HWND hwnd = wm::allocate_slot();
  if (!hwnd) return 0;
  auto& t = wm::table();
  auto record = std::make_unique<Window>();
  Window* w = record.get();
  t.slots[hwnd & wm::kMaxWindows].window = std::move(record);
  w->handle = hwnd;
  w->cls = cls;
  w->proc = cls->proc;
  w->text = title ? title : "";
  w->style = style & ~(WS_VISIBLE | WS_DISABLED);
  w->enabled = (style & WS_DISABLED) == 0;
  if (!w->enabled) w->style |= WS_DISABLED;
  if (child) {
    w->parent = parent;
    w->id = menu_or_id;
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    parent_record->children.push_back(hwnd);
  } else {
    w->owner = parent;
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
      x = y = 32 + 24 * (t.next_default_pos++ % 8);
    }
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
      width = t.default_width;
      height = t.default_height;
    }
    t.top_levels.push_back(hwnd);
  }
  w->rect = RECT{x, y, x + width, y + height};

  if (!child && winsys::backend()) winsys::backend()->window_created(hwnd);
  if (wm::call_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  w = find(hwnd);
  if (!w) return 0;
  wm::call_proc(hwnd, WM_SIZE, 0, MAKELPARAM(wm::client_width(*w), wm::client_height(*w)));
  if (!find(hwnd)) return 0;
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  if (child) wm::mark_dirty(hwnd);
  return find(hwnd) ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || w->destroying) return FALSE;
  auto& t = wm::table();
  auto& in = wm::input();

  // Windows it owns go first (a system menu or a box left open).
  for (HWND other : std::vector<HWND>(t.top_levels)) {
    Window* o = find(other);
    if (o && o->owner == hwnd && other != hwnd) DestroyWindow(other);
  }
  w = find(hwnd);
  if (!w || w->destroying) return FALSE;

  std::vector<HWND> tree;
  wm::collect_tree(hwnd, &tree);
  for (HWND h : tree) wm::get(h).destroying = true;
  if (in.focus && std::find(tree.begin(), tree.end(), in.focus) != tree.end()) {
    HWND old = in.focus;
    in.focus = 0;
    wm::call_proc(old, WM_KILLFOCUS, 0, 0);
  }
  if (in.focus_before_deactivation &&
      std::find(tree.begin(), tree.end(), in.focus_before_deactivation) != tree.end()) {
    in.focus_before_deactivation = 0;
  }
  if (in.capture && std::find(tree.begin(), tree.end(), in.capture) != tree.end()) in.capture = 0;

  // WM_DESTROY to the window, then to its children.
  wm::send_destroy(hwnd);
  // The tree may have grown while it was told: collect again.
  tree.clear();
  wm::collect_tree(hwnd, &tree);
  wm::purge_queue_for(tree);
  if (in.focus && std::find(tree.begin(), tree.end(), in.focus) != tree.end()) in.focus = 0;
  if (in.capture && std::find(tree.begin(), tree.end(), in.capture) != tree.end()) in.capture = 0;

  w = find(hwnd);
  HWND parent = w->parent;
  HWND owner = w->owner;
  bool top = parent == 0;
  if (top) {
    t.top_levels.erase(std::remove(t.top_levels.begin(), t.top_levels.end(), hwnd), t.top_levels.end());
  } else if (Window* p = find(parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
  }
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    Window* d = find(*it);
    if (!d) continue;
    if (d->system_menu) wm::free_menu(d->system_menu);
    d->system_menu = 0;
    d->dead = true;
    wm::release_slot(*it);
  }
  if (top) {
    if (winsys::backend()) winsys::backend()->window_destroyed(hwnd);
    if (in.active == hwnd) {
      HWND next = 0;
      if (find(owner)) next = wm::top_level_of(owner);
      if (!next) {
        for (auto it = t.top_levels.rbegin(); it != t.top_levels.rend(); ++it) {
          Window* o = find(*it);
          if (o && o->visible) {
            next = *it;
            break;
          }
        }
      }
      in.active = next;
    }
  } else {
    wm::mark_dirty(parent);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return find(hwnd) ? TRUE : FALSE; }

// ---------------------------------------------------------------- visibility and painting

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  bool was = w->visible;
  bool show = cmd != SW_HIDE;
  if (was == show) return was ? TRUE : FALSE;
  w->visible = show;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    w->style &= ~WS_VISIBLE;
    auto& in = wm::input();
    if (in.focus && wm::is_descendant(hwnd, in.focus)) SetFocus(0);
  }
  wm::call_proc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  w = find(hwnd);
  if (!w) return was ? TRUE : FALSE;
  if (!w->parent) {
    if (show) {
      if (w->enabled) wm::set_active(hwnd);
      if (winsys::backend()) winsys::backend()->window_shown(hwnd);
    } else if (winsys::backend()) {
      winsys::backend()->window_changed(hwnd);
    }
  }
  wm::mark_dirty(hwnd);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return wm::is_shown(hwnd) ? TRUE : FALSE; }

void UpdateWindow(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || !w->invalid || !wm::is_shown(hwnd)) return;
  wm::call_proc(hwnd, WM_PAINT, 0, 0);
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)erase;
  if (hwnd == 0) {
    for (HWND top : winsys::top_level_windows()) InvalidateRect(top, rect, erase);
    return;
  }
  Window* w = find(hwnd);
  if (!w) return;
  if (rect && (rect->right <= rect->left || rect->bottom <= rect->top)) return;
  w->invalid = true;
  ++w->invalid_serial;
  wm::paint_hint() = true;
  wm::mark_dirty(hwnd);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  (void)rect;  // the whole window: the core keeps no update regions
  Window* w = find(hwnd);
  if (w) w->invalid = false;
}

// ---------------------------------------------------------------- geometry

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  RECT r{x, y, x + width, y + height};
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  if (!moved && !sized) {
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  bool top = w->parent == 0;
  UINT class_style = w->cls ? w->cls->style : 0;
  if (moved) wm::call_proc(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized && find(hwnd)) {
    wm::call_proc(hwnd, WM_SIZE, 0, MAKELPARAM(std::max(0, width), std::max(0, height)));
  }
  if (!find(hwnd)) return TRUE;
  if (repaint || (sized && (class_style & (CS_HREDRAW | CS_VREDRAW)))) InvalidateRect(hwnd, nullptr, TRUE);
  if (top && winsys::backend()) winsys::backend()->window_changed(hwnd);
  wm::mark_dirty(hwnd);
  return TRUE;
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = find(hwnd);
  *rect = w ? RECT{0, 0, wm::client_width(*w), wm::client_height(*w)} : RECT{0, 0, 0, 0};
}

void ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt) return;
  Window* w = find(hwnd);
  while (w) {
    pt->x += w->rect.left;
    pt->y += w->rect.top;
    w = find(w->parent);
  }
}

void ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt) return;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  pt->x -= origin.x;
  pt->y -= origin.y;
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = find(hwnd);
  if (!w) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  *rect = RECT{origin.x, origin.y, origin.x + wm::client_width(*w), origin.y + wm::client_height(*w)};
}

// ---------------------------------------------------------------- enabled state

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  bool was_disabled = !w->enabled;
  bool on = enable != FALSE;
  if (w->enabled == on) return was_disabled ? TRUE : FALSE;
  w->enabled = on;
  if (on) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    auto& in = wm::input();
    if (in.focus && wm::is_descendant(hwnd, in.focus)) SetFocus(0);
    if (in.focus_before_deactivation && wm::is_descendant(hwnd, in.focus_before_deactivation)) {
      in.focus_before_deactivation = 0;
    }
    if (in.capture && wm::is_descendant(hwnd, in.capture)) ReleaseCapture();
  }
  wm::call_proc(hwnd, WM_ENABLE, on ? 1 : 0, 0);
  w = find(hwnd);
  if (w && !w->parent && winsys::backend()) winsys::backend()->window_changed(hwnd);
  wm::mark_dirty(hwnd);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

// ---------------------------------------------------------------- text and identity

void SetWindowText(HWND hwnd, LPCSTR text) {
  if (!find(hwnd)) return;
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (!find(hwnd) || !buffer || size <= 0) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!find(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  Window* w = find(hwnd);
  if (!w || !w->cls || !buffer || size <= 0) return 0;
  size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HWND GetParent(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return 0;
  return w->parent ? w->parent : (find(w->owner) ? w->owner : 0);
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->parent ? w->id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = find(dialog);
  if (!w) return 0;
  for (HWND c : w->children) {
    Window* cw = find(c);
    if (cw && cw->id == id) return c;
  }
  return 0;
}

DWORD GetWindowStyle(HWND hwnd) {
  Window* w = find(hwnd);
  return w ? w->style : 0;
}

// ---------------------------------------------------------------- focus, activation, capture

namespace wm {
InputState& input() {
  static InputState state;
  return state;
}

void set_active(HWND top) {
  top = top_level_of(top);
  if (top) input().active = top;
}
}  // namespace wm

HWND SetFocus(HWND hwnd) {
  auto& in = wm::input();
  if (hwnd != 0 && !find(hwnd)) return 0;
  if (!in.host_active) {
    // The host window is inactive: the focus lands when it is activated again.
    HWND old = in.focus_before_deactivation;
    in.focus_before_deactivation = hwnd;
    if (hwnd) wm::set_active(hwnd);
    return old;
  }
  HWND old = in.focus;
  if (old == hwnd) return old;
  in.focus = hwnd;
  if (hwnd) wm::set_active(hwnd);
  if (find(old)) {
    wm::call_proc(old, WM_KILLFOCUS, hwnd, 0);
    wm::mark_dirty(old);
  }
  if (hwnd && in.focus == hwnd && find(hwnd)) {
    wm::call_proc(hwnd, WM_SETFOCUS, find(old) ? old : 0, 0);
    wm::mark_dirty(hwnd);
  }
  return find(old) ? old : 0;
}

HWND GetFocus() {
  HWND f = wm::input().focus;
  return find(f) ? f : 0;
}

HWND GetActiveWindow() {
  HWND a = wm::input().active;
  return find(a) ? a : 0;
}

HWND SetCapture(HWND hwnd) {
  auto& in = wm::input();
  HWND old = find(in.capture) ? in.capture : 0;
  if (find(hwnd)) in.capture = hwnd;
  return old;
}

void ReleaseCapture() { wm::input().capture = 0; }

HWND GetCapture() {
  HWND c = wm::input().capture;
  return find(c) ? c : 0;
}
