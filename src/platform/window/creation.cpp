// Creating windows and destroying them with their children and the windows they own.
#include <algorithm>
#include <new>

#include "platform/window/window_table.h"

namespace wm {

// Lists a window before its descendants: A with children B and D, B holding C, gives A, B, C, D.
// DestroyWindow walks the list backwards to release children before their parents.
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
  // The handler may have destroyed windows or changed the child list, so the record is looked up
  // again and the children are copied only now; ones added during WM_DESTROY are told too.
  w = find(hwnd);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) send_destroy(c);
}

}  // namespace wm

using wm::find;
using wm::Window;

namespace {

// CreateWindow but for running out of memory; *made is the window once it has its record.
HWND create_window(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu_or_id, void* param, HWND* made) {
  wm::ensure_init();
  if (!class_name) return 0;
  wm::WindowClass* cls = wm::find_class(class_name);
  if (!cls) return 0;
  bool child = (style & WS_CHILD) != 0;
  Window* parent_record = find(parent);
  // A child needs a live parent; a top-level window may have no owner, but a nonzero handle that
  // finds no window is refused.
  if (child && !parent_record) return 0;
  if (!child && parent && !parent_record) return 0;

  // Allocated before a slot is taken, so running out of memory here leaves no slot without a
  // window.
  auto record = std::make_unique<Window>();
  HWND hwnd = wm::allocate_slot();
  if (!hwnd) return 0;
  auto& t = wm::table();
  Window* w = record.get();
  t.slots[hwnd & wm::kMaxWindows].window = std::move(record);
  *made = hwnd;
  w->handle = hwnd;
  w->cls = cls;
  w->proc = cls->proc;
  w->text = title ? title : "";
  // WS_VISIBLE is held back until WM_CREATE and WM_SIZE have been handled; ShowWindow then shows
  // the window.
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
    // One default coordinate replaces both. Successive windows step from 32 by 24 up to 200, and
    // the ninth starts at 32 again.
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
  // A result of -1 refuses the window. It is already linked into its parent or the top-level list,
  // so DestroyWindow has to undo that.
  if (wm::call_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // Handlers can destroy the window they are called for, so the handle is looked up again after
  // WM_CREATE, after WM_SIZE and before returning it.
  w = find(hwnd);
  if (!w) return 0;
  wm::call_proc(hwnd, WM_SIZE, 0, MAKELPARAM(wm::client_width(*w), wm::client_height(*w)));
  if (!find(hwnd)) return 0;
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  if (child) wm::mark_dirty(hwnd);
  return find(hwnd) ? hwnd : 0;
}

}  // namespace

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
  (void)instance;
  // Declared outside the try so the catch can tell whether a record was already in the table; it
  // stays 0 if memory ran out earlier.
  HWND made = 0;
  try {
    return create_window(class_name, title, style, x, y, width, height, parent, menu_or_id, param, &made);
  } catch (const std::bad_alloc&) {
    // No room for the window, or for what it makes of itself in WM_CREATE: no window.
    if (made && find(made)) DestroyWindow(made);
    return 0;
  }
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = find(hwnd);
  // Refuses a second call for a window already going, such as one made from its own WM_DESTROY
  // handler.
  if (!w || w->destroying) return FALSE;
  auto& t = wm::table();
  auto& in = wm::input();

  // Windows it owns go first (a system menu or a box left open).
  for (HWND other : std::vector<HWND>(t.top_levels)) {
    // The loop runs over a copy because each nested call erases from top_levels; a handle in the
    // copy may be gone by its turn.
    Window* o = find(other);
    if (o && o->owner == hwnd && other != hwnd) DestroyWindow(other);
  }
  w = find(hwnd);
  if (!w || w->destroying) return FALSE;

  std::vector<HWND> tree;
  wm::collect_tree(hwnd, &tree);
  // The whole tree is marked before any handler runs, so a handler calling DestroyWindow on one of
  // these windows gets FALSE.
  for (HWND h : tree) wm::get(h).destroying = true;
  if (in.focus && std::find(tree.begin(), tree.end(), in.focus) != tree.end()) {
    HWND old = in.focus;
    // Cleared before the message goes out, so the WM_KILLFOCUS handler already finds no focus
    // window.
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
  // Handlers may have set focus or capture back into the tree since the first pass, so both are
  // checked again before the slots are released.
  if (in.focus && std::find(tree.begin(), tree.end(), in.focus) != tree.end()) in.focus = 0;
  if (in.capture && std::find(tree.begin(), tree.end(), in.capture) != tree.end()) in.capture = 0;

  w = find(hwnd);
  // Parent and owner are copied out because they are still needed after the slots are released.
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
    // Activation passes to the owner's top-level window, or else to the visible window nearest the
    // back of top_levels, where new ones are added. With neither, active becomes 0.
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

