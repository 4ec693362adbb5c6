#include "app/drive/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

#include "app/common/resources.h"
#include "app/drive/text.h"
#include "base/mnemonic.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/paint/paint.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/state.h"
#include "shell/winmain.h"

namespace drive {
namespace {

// The twelve handles, in the order of kControlNames.
HWND ShellState::* const kHandles[12] = {
    &ShellState::SEARCHWND, &ShellState::CANCELWND,  &ShellState::EDITWND,     &ShellState::EDITTITLEWND,
    &ShellState::ALLWND,    &ShellState::NAMESWND,   &ShellState::TEXTWND,     &ShellState::HOWMANYWND,
    &ShellState::FOUNDCAPWND, &ShellState::FOUNDWND, &ShellState::LISTCAPWND,  &ShellState::MESSAGEWND,
};

// Thrown out of the program's calls to end the run: with `status` as the driver's exit status.
struct DriverStop {
  int status;
};

std::string window_text(HWND hwnd) {
  const int length = GetWindowTextLength(hwnd);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowText(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(got, 0, length)));
  return text;
}

class Driver {
 public:
  Driver(const std::vector<Command>& commands, std::FILE* out) : commands_(commands), out_(out) {}

  int run() {
    // The scene, and what may come before it, up to the first command that starts the program.
    while (next_ < commands_.size() && !starts_program(commands_[next_].op)) {
      const Command& c = commands_[next_++];
      if (is_scene(c.op)) set_scene(c);
      else run_command(c, false);
    }
    return start();
  }

 private:
  // ---------------------------------------------------------------- the run
  void set_scene(const Command& c) {
    switch (c.op) {
      case Op::Drives: drives_ = &c; break;
      case Op::Cwd: cwd_ = &c; break;
      case Op::Size: width_ = c.width, height_ = c.height; break;
      case Op::Maxavail: options_.maxavail = c.number; break;
      case Op::SecondCopy: options_.previous_instance = true; break;
      default: break;
    }
  }

  int start() {
    winsys::set_default_client_size(width_, height_);
    if (drives_) dosfs::set_drive_map(drives_->drives);
    else dosfs::init_drive_map();
    if (cwd_) {
      std::error_code ec;
      std::filesystem::path path = std::filesystem::absolute(cwd_->text, ec);
      dosfs::set_working_directory(ec ? cwd_->text : path.lexically_normal().string());
    }
    backend_.on_idle = [this] { idle(); };
    backend_.on_message_box = [this](const headless::MessageBoxRecord& box) { message_box(box); };
    backend_.on_beep = [this] {
      emit("beep");
      flush();
    };
    winsys::set_backend(&backend_);
    winsys::set_program_peek_hook([this] { program_peek(); });
    paint::install_font_measure();
    register_corvane_resources();

    int status;
    try {
      const int code = run_program(options_);
      emit("exit: " + std::to_string(code));
      status = code & 0xFF;
    } catch (const DriverStop& stop) {
      status = stop.status;
    } catch (const headless::BadAnswer& bad) {
      fail(answer_lines_.empty() ? 0 : answer_lines_.front(),
           "the queued answer fits none of the buttons of the message box \"" + escape_text(bad.text) + "\"");
      status = 2;
    }
    flush();
    // A run ended by the driver leaves the program's windows standing: destroy them (their
    // procedures run once more, with nothing left to act on).
    backend_.on_idle = nullptr;
    backend_.on_message_box = nullptr;
    backend_.on_beep = nullptr;
    winsys::reset();
    winsys::set_backend(nullptr);
    paint::clear_line_cache();
    return status;
  }

  // The program waits for input with nothing pending: the next lines run, up to and including
  // the next input command, whose input the program then works off.
  void idle() {
    for (;;) {
      if (next_ >= commands_.size()) {
        emit("end: running");
        flush();
        throw DriverStop{3};
      }
      const Command& c = commands_[next_++];
      run_command(c, false);
      flush();
      if (is_input(c.op)) return;
    }
  }

  // Every PeekMessage that the program's code makes.
  void program_peek() {
    ++peeks_;
    for (Registered& r : active_) {
      if (r.fired || r.at != peeks_) continue;
      r.fired = true;
      run_command(*r.command, true);
      flush();
    }
  }

  void message_box(const headless::MessageBoxRecord& box) {
    if (!answer_lines_.empty()) answer_lines_.pop_front();  // the backend took a queued answer
    char style[16];
    std::snprintf(style, sizeof style, "0x%x", static_cast<unsigned>(box.style));
    const char* answer = box.answer == IDYES ? "yes" : box.answer == IDNO ? "no" : box.answer == IDCANCEL ? "cancel" : "ok";
    emit("msgbox: " + escape_text(box.text));
    emit("  caption: " + escape_text(box.caption));
    emit(std::string("  style: ") + style);
    emit(std::string("  answer: ") + answer);
    flush();
  }

  // ---------------------------------------------------------------- commands
  void run_command(const Command& c, bool fired) {
    line_ = c.line;
    if (is_input(c.op) && !fired) {
      // A new input command: the `during` lines registered since the last one count its peeks.
      active_.clear();
      for (const Command* d : pending_) active_.push_back(Registered{d->inner.get(), d->number, false});
      pending_.clear();
      peeks_ = 0;
    }
    // `print elapsed` counts from here: every input command, one fired by `during` too.
    if (is_input(c.op)) input_began_ = std::chrono::steady_clock::now();
    switch (c.op) {
      case Op::Answer:
        backend_.queue_answer(c.answer == Answer::Yes ? IDYES : c.answer == Answer::No ? IDNO : IDOK);
        answer_lines_.push_back(c.line);
        break;
      case Op::ClipboardBusy: winsys::set_clipboard_busy(c.on); break;
      case Op::ClipboardBroken: winsys::set_clipboard_broken(c.on); break;
      case Op::HostClipboard: backend_.set_host_clipboard(c.text); break;
      case Op::Type: type(c.text); break;
      case Op::Key: key(c.key); break;
      case Op::Click: click_control(c.text); break;
      case Op::ClickLine: click_line(c.number, c.modifier, false); break;
      case Op::DblClick: click_line(c.number, ClickModifier::None, true); break;
      case Op::Pick: pick(c.number); break;
      case Op::Resize: {
        winsys::HostEvent e{winsys::HostEvent::Resize};
        e.window = main_window();
        e.x = c.width;
        e.y = c.height;
        winsys::host_event(e);
        break;
      }
      case Op::SysmenuAbout: sysmenu(10); break;
      case Op::SysmenuClose: sysmenu(SC_CLOSE); break;
      case Op::Close: {
        winsys::HostEvent e{winsys::HostEvent::Close};
        e.window = main_window();
        winsys::host_event(e);
        break;
      }
      case Op::Wait: break;  // lines run only when the program is idle already
      case Op::Print: print(c.what); break;
      case Op::Screenshot: {
        std::string error;
        if (!winsys::write_png(main_window(), c.text, &error)) cannot("cannot write the screenshot: " + error);
        break;
      }
      case Op::During: pending_.push_back(&c); break;
      default: break;  // scene commands were taken before the start
    }
  }

  [[noreturn]] void cannot(const std::string& why) {
    fail(line_, why);
    throw DriverStop{2};
  }

  void fail(int line, const std::string& why) {
    flush();
    // what a script line or the program brought in is shown escaped, never as raw control bytes
    const std::string shown = escape_text(why);
    if (line > 0) std::fprintf(stderr, "corvane-drive: line %d: %s\n", line, shown.c_str());
    else std::fprintf(stderr, "corvane-drive: %s\n", shown.c_str());
    std::fflush(stderr);
  }

  HWND main_window() {
    if (!IsWindow(WINDOW)) cannot("the main window does not exist");
    return WINDOW;
  }
  HWND handle(int index) { return SHELL.*kHandles[index]; }
  HWND handle(const std::string& name) { return handle(control_index(name)); }

  // The window that keys go to: the innermost modal dialog, else the main window.
  HWND key_window() {
    const HWND modal = winsys::modal_top();
    return modal ? modal : main_window();
  }

  // ---------------------------------------------------------------- input
  void post_key(winsys::HostEvent::Kind kind, int vk) {
    winsys::HostEvent e{kind};
    e.window = key_window();
    e.vk = vk;
    winsys::host_event(e);
  }
  void post_char(uint32_t ch) {
    winsys::HostEvent e{winsys::HostEvent::Char};
    e.window = key_window();
    e.ch = ch;
    winsys::host_event(e);
  }

  void key(const KeyStroke& k) {
    for (const winsys::HostEvent& e : winsys::key_stroke_events(key_window(), k.vk, k.ch, k.shift, k.ctrl, k.alt))
      winsys::host_event(e);
  }

  void type(const std::string& text) {
    std::vector<TypedKey> keys;
    typed_keys(text, &keys, nullptr);  // checked when the script was read
    for (const TypedKey& k : keys) {
      post_key(winsys::HostEvent::KeyDown, k.vk);
      if (k.ch) post_char(k.ch);
      post_key(winsys::HostEvent::KeyUp, k.vk);
    }
  }

  // A press and release of the left button at `pt`, client coordinates of the top-level window.
  void mouse(POINT pt, bool dblclick) { mouse(main_window(), pt, dblclick); }
  void mouse(HWND top, POINT pt, bool dblclick) {
    winsys::HostEvent down{winsys::HostEvent::MouseDown};
    down.window = top;
    down.x = pt.x;
    down.y = pt.y;
    down.dblclick = dblclick;
    winsys::host_event(down);
    winsys::HostEvent up = down;
    up.kind = winsys::HostEvent::MouseUp;
    up.dblclick = false;
    winsys::host_event(up);
  }

  HWND existing_control(const std::string& name) {
    const HWND h = handle(name);
    if (!IsWindow(h)) cannot(name + " does not exist");
    return h;
  }

  // A control of the innermost modal dialog whose text, "&" marks aside, is `name`.
  HWND dialog_control(const std::string& name) {
    auto plain = [](const std::string& text) { return base::parse_mnemonic(text).shown; };
    const HWND dialog = winsys::modal_top();
    if (dialog)
      for (HWND child : winsys::child_windows(dialog)) {
        const std::string text = window_text(child);
        if (text == name || plain(text) == plain(name)) return child;
      }
    cannot("unknown control '" + name + "'" + (dialog ? " in the dialog" : ": no dialog is open"));
  }

  void click_control(const std::string& name) {
    const bool ours = control_index(name) >= 0;
    const HWND h = ours ? existing_control(name) : dialog_control(name);
    const HWND top = ours ? main_window() : GetParent(h);
    RECT r;
    GetWindowRect(h, &r);
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // A drop-down combo box's window is as tall as its dropped list: aim at its closed field.
    if (h == HOWMANYWND) pt.y = r.top + std::min(12, std::max(0, (r.bottom - r.top) / 2));
    ScreenToClient(top, &pt);
    mouse(top, pt, false);
  }

  // A point of the list's line `index` where a click lands on the line itself (not on a scroll
  // bar or outside the list), in the list's client coordinates; false when none.
  bool line_point(HWND list, WPARAM index, POINT* out) {
    RECT item{};
    if (SendMessage(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)) == LB_ERR) return false;
    RECT window;
    GetWindowRect(list, &window);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    const int dx = origin.x - window.left, dy = origin.y - window.top;  // client to window
    const winsys::ClassHooks hooks = winsys::window_hooks(list);
    auto on_line = [&](int x, int y) {
      const POINT local{x + dx, y + dy};
      if (local.x < 0 || local.y < 0 || local.x >= window.right - window.left || local.y >= window.bottom - window.top)
        return false;
      return !hooks.hit_test || hooks.hit_test(list, local) == HTCLIENT;
    };
    const int x = (item.left + item.right) / 2;
    // The middle of the first stretch of the line that takes clicks.
    int first = item.top;
    while (first < item.bottom && !on_line(x, first)) ++first;
    if (first >= item.bottom) return false;
    int last = first;
    while (last + 1 < item.bottom && on_line(x, last + 1)) ++last;
    *out = POINT{x, (first + last) / 2};
    return true;
  }

  void click_line(long long line, ClickModifier modifier, bool dblclick) {
    const HWND list = existing_control("FOUNDWND");
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    if (line >= count)
      cannot("line " + std::to_string(line) + " is out of range: the list holds " + std::to_string(std::max<LRESULT>(count, 0)) +
             (count == 1 ? " line" : " lines"));
    const WPARAM index = static_cast<WPARAM>(line);
    POINT pt;
    // Scrolled into view first, as a user scrolls it: to the top of the list when it is above the
    // lines shown or below them.
    if (line < SendMessage(list, LB_GETTOPINDEX, 0, 0) || !line_point(list, index, &pt)) {
      SendMessage(list, LB_SETTOPINDEX, index, 0);
      if (!line_point(list, index, &pt)) cannot("line " + std::to_string(line) + " cannot be scrolled into view");
    }
    ClientToScreen(list, &pt);
    ScreenToClient(main_window(), &pt);

    const int held = modifier == ClickModifier::Shift ? VK_SHIFT : modifier == ClickModifier::Ctrl ? VK_CONTROL : 0;
    if (held) post_key(winsys::HostEvent::KeyDown, held);
    mouse(pt, false);
    if (dblclick) mouse(pt, true);
    if (held) post_key(winsys::HostEvent::KeyUp, held);
  }

  void pick(long long item) {
    const HWND combo = existing_control("HOWMANYWND");
    if (!SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0)) cannot("the combo box's list is not dropped down");
    const LRESULT count = SendMessage(combo, CB_GETCOUNT, 0, 0);
    if (item >= count)
      cannot("item " + std::to_string(item) + " is out of range: the combo box holds " +
             std::to_string(std::max<LRESULT>(count, 0)) + " items");
    RECT dropped{};
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    RECT field;
    GetWindowRect(combo, &field);
    const int field_height = static_cast<int>(
        std::max<LRESULT>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(static_cast<WORD>(-1)), 0), 0));
    const int item_height = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    if (item_height <= 0) cannot("the combo box reports no item height");
    // The dropped list lies below the closed field and shows `visible` items. Which ones it shows
    // is found as a user finds it: the wheel over the list scrolls it to its top, or to its end.
    const int list_top = std::max(dropped.top, field.top + field_height);
    const int visible = std::max(1, (dropped.bottom - list_top) / item_height);
    auto wheel = [&](int notches) {
      const int16_t delta = static_cast<int16_t>(notches * 120);
      SendMessage(combo, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0);
    };
    long long first_shown = 0;
    wheel(273);  // as far up as the wheel goes in one turn: the list's top
    if (item >= visible) {
      wheel(-273);
      first_shown = std::max<long long>(0, count - visible);
    }
    if (item < first_shown || item >= first_shown + visible)
      cannot("item " + std::to_string(item) + " cannot be scrolled into view in the dropped list");
    POINT pt{(dropped.left + dropped.right) / 2,
             list_top + static_cast<int>((item - first_shown) * item_height + item_height / 2)};
    ScreenToClient(main_window(), &pt);
    mouse(pt, false);
  }

  void sysmenu(WPARAM command) {
    const HWND top = main_window();
    if (!IsWindowEnabled(top)) cannot("the main window is disabled: its system menu does not open");
    PostMessage(top, WM_SYSCOMMAND, command, 0);
  }

  // ---------------------------------------------------------------- output
  void emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
  }
  void flush() { std::fflush(out_); }

  std::string name_of(HWND h) {
    if (!h) return "none";
    if (h == WINDOW) return "WINDOW";
    for (int i = 0; i < 12; ++i)
      if (h == handle(i)) return kControlNames[i];
    winsys::WindowInfo info;
    const std::string cls = winsys::window_info(h, &info) ? info.class_name : std::string();
    return "other: " + escape_text(cls) + " " + escape_text(window_text(h));
  }

  void print(PrintWhat what) {
    switch (what) {
      case PrintWhat::List: {
        const HWND list = FOUNDWND;
        const LRESULT count = std::max<LRESULT>(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
        emit("list: " + std::to_string(count));
        for (LRESULT i = 0; i < count; ++i) {
          const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
          std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
          if (length > 0) SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
          emit("list[" + std::to_string(i) + "]: " + escape_text(up_to_zero(text)));
        }
        break;
      }
      case PrintWhat::Selected: {
        const HWND list = FOUNDWND;
        const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
        std::string line = "selected: ";
        if (count > 0) {
          std::vector<int16_t> items(static_cast<size_t>(count));
          const LRESULT got = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
          for (LRESULT i = 0; i < std::min(got, count); ++i) {
            if (i > 0) line += ' ';
            line += std::to_string(items[static_cast<size_t>(i)]);
          }
        }
        emit(line);
        break;
      }
      case PrintWhat::Status: emit("status: " + escape_text(window_text(MESSAGEWND))); break;
      case PrintWhat::Edit: emit("edit: " + escape_text(window_text(EDITWND))); break;
      case PrintWhat::Buttons:
        for (const char* name : {"SEARCHWND", "CANCELWND"}) {
          const HWND h = handle(name);
          emit(std::string("button ") + name + ": " + escape_text(window_text(h)) +
               (IsWindowEnabled(h) ? " enabled" : " disabled"));
        }
        break;
      case PrintWhat::Checks:
        for (const char* name : {"ALLWND", "NAMESWND", "TEXTWND"})
          emit(std::string("check ") + name + ": " + std::to_string(SendMessage(handle(name), BM_GETCHECK, 0, 0)));
        break;
      case PrintWhat::Combo: {
        const HWND combo = HOWMANYWND;
        const LRESULT sel = IsWindow(combo) ? SendMessage(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
        emit("combo HOWMANYWND: " + std::to_string(sel));
        break;
      }
      case PrintWhat::Focus: emit("focus: " + name_of(GetFocus())); break;
      case PrintWhat::Clipboard: {
        std::string text;
        if (!backend_.host_clipboard(&text)) text.clear();
        emit("clipboard: " + escape_text(up_to_zero(text)));
        break;
      }
      case PrintWhat::Mode: emit(std::string("mode: ") + (INSEARCH ? "searching" : INREAD ? "reading" : "idle")); break;
      case PrintWhat::Layout:
        for (int i = 0; i < 12; ++i) {
          winsys::WindowInfo info;
          if (!winsys::window_info(handle(i), &info)) info.rect = RECT{0, 0, 0, 0};
          const RECT& r = info.rect;
          emit(std::string("layout ") + kControlNames[i] + ": " + std::to_string(r.left) + " " + std::to_string(r.top) +
               " " + std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
        }
        break;
      case PrintWhat::Elapsed: {
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - input_began_;
        char text[48];
        std::snprintf(text, sizeof text, "elapsed: %.3f", ms.count());
        emit(text);
        break;
      }
      case PrintWhat::All:
        for (PrintWhat w : {PrintWhat::List, PrintWhat::Selected, PrintWhat::Status, PrintWhat::Edit, PrintWhat::Buttons,
                            PrintWhat::Checks, PrintWhat::Combo, PrintWhat::Focus, PrintWhat::Clipboard, PrintWhat::Mode})
          print(w);
        break;
    }
  }

  struct Registered {
    const Command* command;
    long long at;
    bool fired;
  };

  const std::vector<Command>& commands_;
  std::FILE* out_;
  size_t next_ = 0;
  int line_ = 0;  // the line being run, for reports

  const Command* drives_ = nullptr;
  const Command* cwd_ = nullptr;
  int width_ = 640, height_ = 480;
  StartOptions options_;

  headless::HeadlessBackend backend_;
  std::deque<int> answer_lines_;  // lines of the answers still queued in the backend
  std::vector<const Command*> pending_;  // `during` lines for the next input command
  std::vector<Registered> active_;       // those of the input command being worked off
  long long peeks_ = 0;
  // When the last input command began (before any: when the driver started).
  std::chrono::steady_clock::time_point input_began_ = std::chrono::steady_clock::now();
};

}  // namespace

int run_script(const std::vector<Command>& commands, std::FILE* out) {
  Driver driver(commands, out);
  return driver.run();
}

}  // namespace drive
