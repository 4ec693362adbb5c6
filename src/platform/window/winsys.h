// The window system's inside: what its parts (core, controls, painting, backends) and the
// drivers (corvane, corvane-drive, tests) need of each other. The program above the platform
// includes winapi.h only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/winapi.h"

namespace winsys {

// ---------------------------------------------------------------- resources built in code
// LoadAccelerators, DialogBox and LoadIcon look their resource up by name among these.
void register_accelerators(const char* name, const std::vector<ACCEL>& table);

struct DialogItem {
  std::string class_name;  // "BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX"
  std::string text;
  DWORD style;             // WS_CHILD is implied
  int x, y, cx, cy;        // dialog units
  int id;                  // -1 for a static line nobody addresses
};
struct DialogTemplate {
  DWORD style;             // WS_POPUP | WS_CAPTION | DS_MODALFRAME ...
  int x, y, cx, cy;        // dialog units, relative to the owner's client area
  std::string caption;
  std::vector<DialogItem> items;
};
void register_dialog_template(const char* name, const DialogTemplate& tmpl);

// A 32 x 32 picture of 16 colours: palette indices, row by row, and the palette (0xRRGGBB).
// Index 255 is transparent.
struct IconImage {
  uint8_t pixels[32 * 32];
  uint32_t palette[16];
};
void register_icon(const char* name, const IconImage& image);
const IconImage* icon_image(HICON icon);  // nullptr for an unknown handle

// ---------------------------------------------------------------- drawing
struct Color {
  uint8_t r, g, b;
};
namespace colors {
constexpr Color kWindow{255, 255, 255};      // COLOR_WINDOW
constexpr Color kText{0, 0, 0};
constexpr Color kFace{192, 192, 192};        // button face, dialog background
constexpr Color kLight{255, 255, 255};       // bevel highlight
constexpr Color kShadow{128, 128, 128};      // bevel shadow
constexpr Color kDarkShadow{0, 0, 0};
constexpr Color kHighlight{0, 0, 128};       // selected line background
constexpr Color kHighlightText{255, 255, 255};
constexpr Color kGrayText{128, 128, 128};    // disabled text
constexpr Color kScrollTrack{224, 224, 224};
}  // namespace colors

enum class Font { Normal, Bold };

// Text measurement in the fonts that painting uses. Until a painter installs its fonts a fixed
// measure (7 pixels a character, 16 a line) answers, so layout logic works with no fonts at all.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual int width(std::string_view utf8, Font font = Font::Normal) const = 0;
  virtual int line_height(Font font = Font::Normal) const = 0;
};
const TextMeasure& text_measure();
void set_text_measure(const TextMeasure* measure);  // nullptr restores the fixed measure
// Changes each time set_text_measure is called: what a control measured before may differ now.
unsigned text_measure_generation();

// A drawing target. Coordinates are relative to the current origin; everything is clipped to
// the current clip rectangle. Text is UTF-8: invalid bytes draw as a replacement glyph and
// control characters as a narrow visible glyph; a line is never broken.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Moves the origin to r's top-left and narrows the clip to r (both in current coordinates).
  virtual void push(const RECT& r) = 0;
  virtual void pop() = 0;
  virtual void fill_rect(const RECT& r, Color c) = 0;
  virtual void frame_rect(const RECT& r, Color c) = 0;  // one pixel inside r
  virtual void line(int x0, int y0, int x1, int y1, Color c) = 0;  // inclusive ends
  virtual void dotted_rect(const RECT& r, Color c) = 0;  // the focus rectangle
  virtual void pixel(int x, int y, Color c) = 0;
  virtual void text(int x, int y, std::string_view utf8, Color c, Font font = Font::Normal) = 0;  // y = top
  virtual void icon(int x, int y, const IconImage& image) = 0;
};

// Text with "&" mnemonics: "&&" draws one "&", the letter after a single "&" is underlined.
void draw_mnemonic_text(Canvas& canvas, int x, int y, std::string_view text, Color c);
int mnemonic_text_width(std::string_view text);

// Paints one top-level window (its client area and all its children, then the overlays) onto a
// canvas whose origin is the client area's top-left.
void paint_top_level(HWND top, Canvas& canvas);
// Renders a top-level window's client area into a PNG file. false with a reason on failure.
bool write_png(HWND top, const std::string& path, std::string* error);

// ---------------------------------------------------------------- classes of the platform
struct ClassHooks {
  // Draws the window at origin (0, 0) of its own rectangle; called at presentation, never from
  // WM_PAINT. The painter does not draw a window's children for it.
  void (*paint)(HWND hwnd, Canvas& canvas) = nullptr;
  // Drawn after every window of the top level, origin at the window's top-left (a dropped list).
  void (*paint_overlay)(HWND hwnd, Canvas& canvas) = nullptr;
  // HTNOWHERE, HTCLIENT, HTVSCROLL, HTHSCROLL ... for a point in window coordinates (which may lie
  // outside the window's rectangle while an overlay is active). nullptr: HTCLIENT inside the rect.
  int (*hit_test)(HWND hwnd, POINT local) = nullptr;
  // While true the window is hit-tested before every other child of its top-level window.
  bool (*overlay_active)(HWND hwnd) = nullptr;
  // Where the overlay draws the text of its list's line `index` (its top-left, window
  // coordinates); false when it shows no such line now. For a painter that places the lines
  // itself (the terminal) and must click on the very line it shows.
  bool (*overlay_line_origin)(HWND hwnd, int index, POINT* at) = nullptr;
  // What the click rule and the dialog manager ask of a class, instead of its name. A label
  // (STATIC) takes no focus from a click, and its mnemonic hands the focus to the next tab stop;
  // a button (BUTTON) is pressed by its mnemonic, and its push kinds answer the dialog's Enter.
  // Neither takes a dialog's characters. Every other class: Other.
  enum class Kind { Other, Label, Button };
  Kind kind = Kind::Other;
};
void register_system_class(const char* name, WNDPROC proc, const ClassHooks& hooks);
// What painting and the backends need of a window's class: its hooks (all nullptr for a class the
// program registered, or for an invalid handle), its background brush (COLOR_x + 1 as registered,
// 0 for none), its cursor (the IDC_ value LoadCursor was given, 0 for none) and its icon.
ClassHooks window_hooks(HWND hwnd);
HBRUSH class_background(HWND hwnd);
HCURSOR class_cursor(HWND hwnd);
HICON class_icon(HWND hwnd);
void register_builtin_controls();  // BUTTON, EDIT, STATIC, COMBOBOX, LISTBOX (the controls' part)

// Per-window storage for a class of the platform; the deleter runs when the window is destroyed.
void set_window_data(HWND hwnd, void* data, void (*deleter)(void*));
void* window_data(HWND hwnd);

struct WindowInfo {
  std::string class_name;
  std::string text;
  DWORD style = 0;
  int id = 0;
  HWND parent = 0;  // 0 for a top-level window
  HWND owner = 0;   // top-level windows: the owner given at creation
  RECT rect{};      // exactly as last given to CreateWindow or MoveWindow: parent-client
                    // coordinates for a child, screen coordinates of the client area for a top level
  bool enabled = false;
  bool visible = false;
};
bool window_info(HWND hwnd, WindowInfo* info);  // false for an invalid handle
std::vector<HWND> top_level_windows();          // bottom to top
std::vector<HWND> child_windows(HWND parent);   // creation order
HWND modal_top();  // the top-level window of the innermost running modal loop, else 0

// ---------------------------------------------------------------- host input
// A backend reports what the host saw; the window system turns it into queued messages at once:
// key state, routing to the focus or the window under the pointer, WM_SYSKEYDOWN while Alt is
// down, merging of consecutive moves, capture, the non-client codes of scroll bars.
struct HostEvent {
  enum Kind { KeyDown, KeyUp, Char, MouseDown, MouseUp, MouseMove, Wheel, Resize, Close, Activate, Deactivate };
  Kind kind;
  HWND window = 0;       // the top-level window the host event belongs to
  int vk = 0;            // KeyDown, KeyUp: virtual key (VK_SHIFT, VK_CONTROL, VK_MENU come as keys too)
  uint32_t ch = 0;       // Char: the UTF-8 bytes of one character, first byte in the low byte
  int x = 0, y = 0;      // mouse: client coordinates of `window`; Resize: the new client width, height
  int button = 1;        // 1 left, 2 middle, 3 right
  bool dblclick = false; // MouseDown: the second press of a double click
  int delta = 0;         // Wheel: 120 a notch, positive away from the user
};
void host_event(const HostEvent& event);

// ---------------------------------------------------------------- keys, as a keyboard makes them
// The US keyboard's key that types a printable ASCII character, and whether Shift is held for
// it ('a' -> 'A' plain, '!' -> '1' shifted, ' ' -> VK_SPACE); vk 0 for any other character.
struct UsKey {
  int vk = 0;
  bool shift = false;
};
UsKey us_key(char c);
// The character that Shift makes with the key of an unshifted character ('1' -> '!'); c itself
// when that key has no other.
char us_shifted(char c);
// The host events of one key stroke to `window`, in the order a keyboard makes them: the
// modifiers' downs (Ctrl, Shift, Alt), the key's down, its character (0: none), the key's up,
// the modifiers' ups in reverse order. vk 0: the character alone, without a key of its own.
std::vector<HostEvent> key_stroke_events(HWND window, int vk, uint32_t ch, bool shift, bool ctrl, bool alt);

// ---------------------------------------------------------------- backends
class Backend {
 public:
  virtual ~Backend() = default;
  // Puts waiting host input into the queue (through host_event). `ask_host` is true for a peek
  // with a message range and for the first peek after a quiet period; otherwise the backend may
  // skip the host when it asked it a few milliseconds ago.
  virtual void poll(bool ask_host) = 0;
  // Blocks until host input arrives; called when a GetMessage, WaitMessage or modal loop finds
  // nothing to take. (Headless: tells its driver that the program is idle.)
  virtual void wait() = 0;
  // Top-level windows of ours come and go, change and need painting.
  virtual void window_created(HWND top) { (void)top; }
  virtual void window_shown(HWND top) { (void)top; }
  virtual void window_destroyed(HWND top) { (void)top; }
  virtual void window_changed(HWND top) { (void)top; }  // title, size or enabled state
  virtual void frame_dirty(HWND top) { (void)top; }
  virtual void set_host_clipboard(const std::string& text) = 0;
  virtual bool host_clipboard(std::string* text) = 0;
  virtual void beep() = 0;
  // Whether files can be opened on a desktop from this host (HostOpen): a terminal without a
  // display cannot.
  virtual bool has_desktop() const { return true; }
  // The window manager's own moves, offered in a top level's system menu: whether the host can
  // carry out `command` (SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE or SC_MAXIMIZE) for the window
  // now, and carrying it out. Without a window manager to ask there is none (the default).
  virtual bool can_do_window_command(HWND top, WPARAM command) {
    (void)top, (void)command;
    return false;
  }
  virtual void do_window_command(HWND top, WPARAM command) { (void)top, (void)command; }
  // Asked once by MessageBox before its modal loop takes any message: a backend that answers
  // boxes itself (from a script) returns true with IDOK, IDYES or IDNO.
  virtual bool answer_message_box(HWND box, const char* text, const char* caption, UINT style, int* answer) {
    (void)box, (void)text, (void)caption, (void)style, (void)answer;
    return false;
  }
};
void set_backend(Backend* backend);  // not owned; nullptr: no host (queue only)
Backend* backend();

// ---------------------------------------------------------------- drivers and tests
// Called at the start of every PeekMessage that the program's code makes (the platform's own
// loops - GetMessage, DialogBox, MessageBox - do not count).
void set_program_peek_hook(std::function<void()> hook);
// Client size that CW_USEDEFAULT gives a top-level window (default 640 x 480).
void set_default_client_size(int width, int height);
// Test switches: OpenClipboard fails as if another program held the clipboard; EmptyClipboard fails.
void set_clipboard_busy(bool busy);
void set_clipboard_broken(bool broken);
// Number of lines a list box created afterwards holds before it answers LB_ERRSPACE (32,767).
void set_listbox_capacity(int lines);
int listbox_capacity();
// Destroys every window and forgets classes, resources, the queue and every switch: a clean
// window system for the next test in the same process. It forgets the backend too (without
// telling it anything, since a previous test's backend may be gone): call set_backend afterwards.
// The built-in classes register themselves again on the next RegisterClass or CreateWindow.
void reset();

}  // namespace winsys
