// Resources built in code (accelerator tables, dialog templates, icons), cursors, procedure
// instances, accelerator translation, beeps, the fixed text measure and the reset of the whole
// window system.
#include <cstring>
#include <map>

#include "base/utf8.h"
#include "platform/window/wm.h"

using wm::find;

namespace wm {
namespace {

// Names lead to handles and handles to data in separate maps, so registering a name again swaps
// the data while handles already given out stay good.
struct Resources {
  std::map<std::string, HACCEL> accel_names;
  std::map<HACCEL, std::vector<ACCEL>> accels;
  std::map<std::string, winsys::DialogTemplate> templates;
  std::map<std::string, HICON> icon_names;
  std::map<HICON, winsys::IconImage> icons;
  // Handles count up from 1, because 0 is what the load calls return when nothing is found.
  HACCEL next_accel = 1;
  HICON next_icon = 1;
};

Resources& res() {
  static Resources r;
  return r;
}

// A resource is named by a string or by a number in the name pointer ("#123" stands for 123).
std::string resource_key(LPCSTR name) {
  // A pointer value up to 0xFFFF is a number and is not dereferenced. The value 123 gives "#123",
  // the same key as the string "#123".
  uintptr_t v = reinterpret_cast<uintptr_t>(name);
  if (v == 0) return std::string();
  if (v <= 0xFFFF) {
    std::string key = "#";  // appended to: "#" + a string, GCC 12 -O3 warns wrongly (-Wrestrict)
    return key += std::to_string(v);
  }
  return std::string(name);
}

class FixedMeasure : public winsys::TextMeasure {
 public:
  // The font is ignored, so a five-letter ASCII word is 35 pixels wide in whatever font is asked
  // for.
  int width(std::string_view utf8, winsys::Font) const override {
    return 7 * static_cast<int>(base::utf8_count(utf8));  // 7 pixels a character
  }
  int line_height(winsys::Font) const override { return 16; }
};

const FixedMeasure& fixed_measure() {
  static FixedMeasure m;
  return m;
}
// Null selects the fixed measure. The pointer is not owned, so the object behind it must outlive
// its use here.
const winsys::TextMeasure* current_measure = nullptr;
// Goes up with each set_text_measure, so code that keeps measured sizes can compare numbers and
// tell that they are out of date.
unsigned measure_generation = 0;

}  // namespace

// The result points into the map: registering the same name again overwrites what it points to,
// and reset_resources leaves it dangling.
const winsys::DialogTemplate* find_dialog_template(LPCSTR name) {
  auto it = res().templates.find(resource_key(name));
  return it == res().templates.end() ? nullptr : &it->second;
}

// The handle counters go back to 1 as well, so a handle kept from before a reset may name a
// different resource afterwards.
void reset_resources() { res() = Resources{}; }

void register_core_classes() {
  register_dialog_classes();
  register_menu_class();
}

}  // namespace wm

namespace winsys {

// Copies the entries up to and including the first one flagged FACCEL_END and ignores what
// follows; a table without that flag is copied whole.
void register_accelerators(const char* name, const std::vector<ACCEL>& table) {
  auto& r = wm::res();
  std::string key = wm::resource_key(name);
  std::vector<ACCEL> entries;
  for (const ACCEL& a : table) {
    entries.push_back(a);
    if (a.fVirt & FACCEL_END) break;
  }
  // A known name keeps its handle and gets the new entries, so a program that has already loaded
  // the table sees the change.
  auto named = r.accel_names.find(key);
  if (named != r.accel_names.end()) {
    r.accels[named->second] = std::move(entries);
    return;
  }
  HACCEL h = r.next_accel++;
  r.accel_names[key] = h;
  r.accels[h] = std::move(entries);
}

void register_dialog_template(const char* name, const DialogTemplate& tmpl) {
  wm::res().templates[wm::resource_key(name)] = tmpl;
}

void register_icon(const char* name, const IconImage& image) {
  auto& r = wm::res();
  std::string key = wm::resource_key(name);
  auto named = r.icon_names.find(key);
  HICON h;
  if (named != r.icon_names.end()) {
    h = named->second;
  } else {
    h = r.next_icon++;
    r.icon_names[key] = h;
  }
  r.icons[h] = image;
}

const IconImage* icon_image(HICON icon) {
  auto it = wm::res().icons.find(icon);
  return it == wm::res().icons.end() ? nullptr : &it->second;
}

const TextMeasure& text_measure() { return wm::current_measure ? *wm::current_measure : wm::fixed_measure(); }
// The generation goes up even when the same measure is set again or null brings back the fixed
// one.
void set_text_measure(const TextMeasure* measure) {
  wm::current_measure = measure;
  ++wm::measure_generation;
}
unsigned text_measure_generation() { return wm::measure_generation; }

void reset() {
  // The backend goes first: the one a previous test set may no longer exist.
  set_backend(nullptr);
  // reset_queue keeps the backend it finds, so the set_backend call above is what drops it.
  wm::reset_modal();
  wm::reset_windows();
  wm::reset_queue();
  wm::reset_menus();
  wm::reset_resources();
  wm::reset_memory();
  set_program_peek_hook(nullptr);
  set_default_client_size(640, 480);
  set_clipboard_busy(false);
  set_clipboard_broken(false);
  set_listbox_capacity(32767);
}

}  // namespace winsys

// A registered icon wins, even under the number of the stock icon. Otherwise the stock image is
// drawn on the first request and registered, so later calls find it by name.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  auto& r = wm::res();
  auto it = r.icon_names.find(wm::resource_key(name));
  if (it != r.icon_names.end()) return it->second;
  if (reinterpret_cast<uintptr_t>(name) == IDI_APPLICATION) {
    // The stock application icon: a window with a blue title bar.
    winsys::IconImage img{};
    img.palette[0] = 0x000000;
    img.palette[1] = 0xFFFFFF;
    img.palette[2] = 0x000080;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        bool edge = x == 2 || x == 29 || y == 3 || y == 28;
        bool inside = x > 2 && x < 29 && y > 3 && y < 28;
        // Pixels are palette indexes. Rows 4 to 8 inside the frame take 2, the title bar, and rows
        // 9 to 27 take 1; pixel (10, 5) gets 2.
        img.pixels[y * 32 + x] = edge ? 0 : inside ? (y < 9 ? 2 : 1) : 255;
        // The edge test holds along the whole of rows 3 and 28 and columns 2 and 29, so the lines
        // overshoot the corners. Pixel (0, 3) is first set to 0 and put back to 255 here.
        if (x < 2 || x > 29 || y < 3 || y > 28) img.pixels[y * 32 + x] = 255;
      }
    }
    winsys::register_icon(wm::resource_key(name).c_str(), img);
    return r.icon_names[wm::resource_key(name)];
  }
  return 0;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id == IDC_ARROW || id == IDC_IBEAM || id == IDC_CROSS) return static_cast<HCURSOR>(id);
  return 0;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  auto& r = wm::res();
  auto it = r.accel_names.find(wm::resource_key(name));
  return it == r.accel_names.end() ? 0 : it->second;
}

// Returns 1 once a command has been sent, which tells the message loop not to translate or
// dispatch the message as well.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !find(hwnd)) return 0;
  // A window held by a modal dialog or box takes no commands from its accelerators.
  if (!IsWindowEnabled(hwnd)) return 0;
  auto it = wm::res().accels.find(table);
  if (it == wm::res().accels.end()) return 0;
  UINT m = msg->message;
  bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool chr = m == WM_CHAR || m == WM_SYSCHAR;
  if (!key && !chr) return 0;
  // GetKeyState answers for the last message taken, so the modifiers fit msg only when it is
  // judged before another one is removed from the queue.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = (msg->lParam & KF_ALTDOWN_LPARAM) != 0 || GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : it->second) {
    bool want_shift = (a.fVirt & FSHIFT) != 0;
    bool want_ctrl = (a.fVirt & FCONTROL) != 0;
    bool want_alt = (a.fVirt & FALT) != 0;
    bool matches;
    if (a.fVirt & FVIRTKEY) {
      // Shift, Ctrl and Alt must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      matches = key && msg->wParam == a.key && shift == want_shift && ctrl == want_ctrl && alt == want_alt;
    } else {
      // A character entry matches the character itself; only Alt is told apart.
      matches = chr && msg->wParam == a.key && alt == want_alt;
    }
    if (matches) {
      // The 1 in the high word marks the command as coming from an accelerator. The window
      // procedure runs inside this call and may change the tables, so the loop must not go on
      // afterwards.
      SendMessage(hwnd, WM_COMMAND, a.cmd, MAKELONG(0, 1));
      return 1;
    }
  }
  return 0;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance) {
  (void)instance;
  return proc;
}

void FreeProcInstance(FARPROC proc) { (void)proc; }

BOOL MessageBeep(UINT type) {
  (void)type;
  if (winsys::backend()) winsys::backend()->beep();
  return TRUE;
}
