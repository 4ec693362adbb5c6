// The terminal backend: ncurses for the screen (it keeps the last frame and sends only the
// difference) and for the keys it knows; the escape sequences ncurses leaves alone (SGR mouse,
// bracketed paste, OSC 52) are switched on and read here.
#define NCURSES_WIDECHAR 1
#include "platform/backend/terminal/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/clock.h"
#include "base/utf8.h"

#undef lines
#undef columns

namespace terminal {
namespace {

// Turned on after ncurses has taken the terminal, off before it is given back: mouse button and
// drag reports in the SGR form, and bracketed paste.
constexpr char kModesOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr char kModesOff[] = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";

using base::coarse_ns;

// ---------------------------------------------------------------- the terminal's state, for signals
// What a signal handler needs to give the terminal back: only async-signal-safe calls on these.
struct Saved {
  int fd = -1;
  termios shell{};     // the terminal as we found it
  termios program{};   // the terminal as ncurses set it
  char leave[512] = {};  // modes off, attributes off, cursor shown, main screen back
  size_t leave_len = 0;
  char enter[512] = {};  // the alternate screen again, modes on
  size_t enter_len = 0;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resumed = 0;
  volatile sig_atomic_t winched = 0;  // the terminal's size changed
  int wake[2] = {-1, -1};  // a byte here ends a wait (after SIGCONT)
  int saved_stderr = -1;   // standard error as it was, while the screen is ours
};
Saved g_saved;

void write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void give_back_now() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  write_all(g_saved.fd, g_saved.leave, g_saved.leave_len);
  tcsetattr(g_saved.fd, TCSADRAIN, &g_saved.shell);
  if (g_saved.saved_stderr >= 0) dup2(g_saved.saved_stderr, STDERR_FILENO);
}

// Raises `sig` again on this thread, unblocked (it is blocked while its handler runs).
void raise_again(int sig) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  give_back_now();
  signal(sig, SIG_DFL);
  raise_again(sig);
  errno = saved_errno;
}

// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL) gives the terminal back first and then ends as it
// would have: the action found before ours (a sanitizer's report, or the default's core) is put
// back; a fault made by the program meets it when the faulting instruction runs again on return,
// a signal sent from outside is raised again. Only async-signal-safe calls.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_crash_before[sizeof kCrashSignals / sizeof kCrashSignals[0]];

void on_crash_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  give_back_now();
  size_t k = 0;
  while (k < sizeof kCrashSignals / sizeof kCrashSignals[0] && kCrashSignals[k] != sig) ++k;
  const bool had_handler = k < sizeof kCrashSignals / sizeof kCrashSignals[0] &&
                           (g_crash_before[k].sa_flags & SA_SIGINFO ? g_crash_before[k].sa_sigaction != nullptr
                                                                    : (g_crash_before[k].sa_handler != SIG_DFL &&
                                                                       g_crash_before[k].sa_handler != SIG_IGN));
  if (had_handler) {
    sigaction(sig, &g_crash_before[k], nullptr);
  } else {
    signal(sig, SIG_DFL);
  }
  // A fault the kernel reported comes again when the instruction does; anything else is raised.
  if (info && info->si_code > 0) {
    errno = saved_errno;
    return;
  }
  raise_again(sig);
  errno = saved_errno;
}

void on_stop(int) {
  const int saved_errno = errno;
  const bool was = g_saved.active;
  give_back_now();
  signal(SIGTSTP, SIG_DFL);
  // The stop is blocked while its handler runs: let it through now, so the process stops here.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);
  // Here again after SIGCONT.
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (was) {
    tcsetattr(g_saved.fd, TCSADRAIN, &g_saved.program);
    write_all(g_saved.fd, g_saved.enter, g_saved.enter_len);
    g_saved.active = 1;
    g_saved.resumed = 1;
    if (g_saved.wake[1] >= 0) {
      const char b = 1;
      (void)!::write(g_saved.wake[1], &b, 1);
    }
  }
  errno = saved_errno;
}

void on_winch(int) {
  const int saved_errno = errno;
  g_saved.winched = 1;
  if (g_saved.wake[1] >= 0) {
    const char b = 1;
    (void)!::write(g_saved.wake[1], &b, 1);
  }
  errno = saved_errno;
}

void at_exit_give_back() { give_back_now(); }

void append(char* buf, size_t cap, size_t* len, const char* s) {
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(s);
  if (*len + n >= cap) return;
  std::memcpy(buf + *len, s, n);
  *len += n;
}

const char* cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  return (s && s != reinterpret_cast<char*>(-1)) ? s : nullptr;
}

bool locale_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

KeyCodes library_codes() {
  KeyCodes k;
  k.up = KEY_UP, k.down = KEY_DOWN, k.left = KEY_LEFT, k.right = KEY_RIGHT;
  k.home = KEY_HOME, k.end = KEY_END, k.ppage = KEY_PPAGE, k.npage = KEY_NPAGE;
  k.ic = KEY_IC, k.dc = KEY_DC, k.backspace = KEY_BACKSPACE, k.enter = KEY_ENTER, k.btab = KEY_BTAB;
  k.f1 = KEY_F(1);
  k.sleft = KEY_SLEFT, k.sright = KEY_SRIGHT, k.sup = KEY_SR, k.sdown = KEY_SF;
  k.shome = KEY_SHOME, k.send = KEY_SEND, k.sprev = KEY_SPREVIOUS, k.snext = KEY_SNEXT;
  k.sdc = KEY_SDC, k.sic = KEY_SIC, k.resize = KEY_RESIZE;
  return k;
}

attr_t curses_attr(uint8_t a) {
  attr_t out = A_NORMAL;
  if (a & kBold) out |= A_BOLD;
  if (a & kReverse) out |= A_REVERSE;
  if (a & kDim) out |= A_DIM;
  if (a & kUnderline) out |= A_UNDERLINE;
  return out;
}

SCREEN* g_screen = nullptr;

}  // namespace

TerminalBackend::TerminalBackend() : decoder_(library_codes(), true) {}

TerminalBackend::~TerminalBackend() { close(); }

bool TerminalBackend::open(std::string* error) {
  if (open_) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (error) *error = "no terminal (standard input and output are not a terminal)";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = locale_is_utf8();
  decoder_ = InputDecoder(library_codes(), utf8_);
  g_saved.fd = STDOUT_FILENO;
  if (tcgetattr(g_saved.fd, &g_saved.shell) != 0) {
    if (error) *error = "cannot read the terminal's settings";
    return false;
  }
  // Esc alone waits this long for the rest of a sequence (ncurses' default is a whole second).
  if (!std::getenv("ESCDELAY")) set_escdelay(100);
  g_screen = newterm(nullptr, stdout, stdin);
  if (!g_screen) {
    if (error) *error = std::string("cannot use the terminal \"") + (std::getenv("TERM") ? std::getenv("TERM") : "") + "\"";
    return false;
  }
  set_term(g_screen);
  if (!cap("cup")) {
    // A terminal that cannot place the cursor (TERM=dumb) cannot show a window.
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    tcsetattr(g_saved.fd, TCSADRAIN, &g_saved.shell);
    if (error) *error = std::string("the terminal \"") + (std::getenv("TERM") ? std::getenv("TERM") : "") + "\" cannot place the cursor";
    return false;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  curs_set(0);
  // Mouse reports are read here (the SGR form), never as ncurses' own mouse key.
  keyok(KEY_MOUSE, FALSE);
  getmaxyx(stdscr, rows_, cols_);
  tcgetattr(g_saved.fd, &g_saved.program);

  g_saved.leave_len = g_saved.enter_len = 0;
  append(g_saved.leave, sizeof g_saved.leave, &g_saved.leave_len, kModesOff);
  append(g_saved.leave, sizeof g_saved.leave, &g_saved.leave_len, cap("sgr0"));
  append(g_saved.leave, sizeof g_saved.leave, &g_saved.leave_len, cap("cnorm"));
  append(g_saved.leave, sizeof g_saved.leave, &g_saved.leave_len, cap("rmkx"));
  append(g_saved.leave, sizeof g_saved.leave, &g_saved.leave_len, cap("rmcup"));
  append(g_saved.enter, sizeof g_saved.enter, &g_saved.enter_len, cap("smcup"));
  append(g_saved.enter, sizeof g_saved.enter, &g_saved.enter_len, cap("smkx"));
  append(g_saved.enter, sizeof g_saved.enter, &g_saved.enter_len, cap("civis"));
  append(g_saved.enter, sizeof g_saved.enter, &g_saved.enter_len, kModesOn);
  if (pipe(g_saved.wake) == 0) {
    for (int fd : g_saved.wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // What the program writes on standard error while the screen is ours would land in the middle
  // of the picture: it is kept and written out once the terminal is given back.
  if (isatty(STDERR_FILENO)) {
    int err[2];
    if (pipe(err) == 0) {
      for (int fd : err) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);
      std::fflush(stderr);
      g_saved.saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
      if (g_saved.saved_stderr >= 0 && dup2(err[1], STDERR_FILENO) >= 0) {
        err_pipe_ = err[0];
      } else if (g_saved.saved_stderr >= 0) {
        ::close(g_saved.saved_stderr);
        g_saved.saved_stderr = -1;
        ::close(err[0]);
      } else {
        ::close(err[0]);
      }
      ::close(err[1]);
    }
  }
  refresh();
  write_all(g_saved.fd, kModesOn, sizeof kModesOn - 1);
  g_saved.active = 1;

  static bool once = false;
  if (!once) {
    once = true;
    std::atexit(at_exit_give_back);
  }
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) sigaction(sig, &sa, nullptr);
  struct sigaction crash {};
  crash.sa_sigaction = on_crash_signal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (size_t k = 0; k < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++k) {
    sigaction(kCrashSignals[k], &crash, &g_crash_before[k]);
  }
  // Standard input is read here, in blocks, never by the library (which reads a byte at a time):
  // so the size change that the library would report as a key is watched here too.
  struct sigaction wn {};
  wn.sa_handler = on_winch;
  sigemptyset(&wn.sa_mask);
  sigaction(SIGWINCH, &wn, nullptr);
  struct sigaction st {};
  st.sa_handler = on_stop;
  sigemptyset(&st.sa_mask);
  sigaction(SIGTSTP, &st, nullptr);

  if (const char* ms = std::getenv("CORVANE_TERMINAL_FRAME_MS")) {
    char* end = nullptr;
    const long v = std::strtol(ms, &end, 10);
    if (end != ms && *end == '\0' && v >= 0 && v <= 1000) frame_ns_ = static_cast<uint64_t>(v) * 1'000'000u;
  }
  shown_ = Grid(cols_, rows_);
  full_ = true;
  open_ = true;
  return true;
}

void TerminalBackend::close() {
  if (!open_) return;
  open_ = false;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGTSTP, SIGWINCH}) signal(sig, SIG_DFL);
  for (size_t k = 0; k < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++k) {
    sigaction(kCrashSignals[k], &g_crash_before[k], nullptr);
  }
  write_all(g_saved.fd, kModesOff, sizeof kModesOff - 1);
  curs_set(1);
  endwin();
  g_saved.active = 0;
  tcsetattr(g_saved.fd, TCSADRAIN, &g_saved.shell);
  if (g_screen) {
    delscreen(g_screen);
    g_screen = nullptr;
  }
  for (int& fd : g_saved.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (g_saved.saved_stderr >= 0) {
    std::fflush(stderr);
    drain_stderr();
    dup2(g_saved.saved_stderr, STDERR_FILENO);
    ::close(g_saved.saved_stderr);
    g_saved.saved_stderr = -1;
    write_all(STDERR_FILENO, kept_stderr_.data(), kept_stderr_.size());
    kept_stderr_.clear();
  }
  if (err_pipe_ >= 0) ::close(err_pipe_);
  err_pipe_ = -1;
}

void TerminalBackend::drain_stderr() {
  if (err_pipe_ < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(err_pipe_, buf, sizeof buf);
    if (n <= 0) break;
    if (kept_stderr_.size() < kKeptStderr) kept_stderr_.append(buf, std::min<size_t>(static_cast<size_t>(n), kKeptStderr - kept_stderr_.size()));
  }
}

// ---------------------------------------------------------------- windows

HWND TerminalBackend::main_window() const {
  for (HWND top : winsys::top_level_windows()) {
    winsys::WindowInfo info;
    if (winsys::window_info(top, &info) && !(info.style & WS_POPUP)) return top;
  }
  return 0;
}

HWND TerminalBackend::key_window() const {
  if (const HWND modal = winsys::modal_top()) return modal;
  if (const HWND main = main_window()) return main;
  const auto tops = winsys::top_level_windows();
  return tops.empty() ? 0 : tops.back();
}

void TerminalBackend::window_shown(HWND top) {
  (void)top;
  dirty_ = true;
}

void TerminalBackend::window_destroyed(HWND top) {
  exposed_.erase(top);
  dirty_ = true;
}

void TerminalBackend::window_changed(HWND top) {
  (void)top;
  dirty_ = true;
}

void TerminalBackend::frame_dirty(HWND top) {
  (void)top;
  dirty_ = true;
}

void TerminalBackend::expose_pending() {
  // The first exposure of a shown window invalidates all of it, so its next paint lays it out.
  std::vector<HWND> tops;
  for (HWND top : winsys::top_level_windows()) {
    winsys::WindowInfo info;
    if (winsys::window_info(top, &info) && info.visible && exposed_.insert(top).second) tops.push_back(top);
  }
  for (HWND top : tops) InvalidateRect(top, nullptr, TRUE);
}

// ---------------------------------------------------------------- presentation

void TerminalBackend::present() {
  if (!open_) return;
  dirty_ = false;
  last_present_ns_ = coarse_ns();
  Grid next(cols_, rows_);
  compose(next, utf8_);
  if (g_saved.resumed) {
    g_saved.resumed = 0;
    full_ = true;
    clearok(curscr, TRUE);
    curs_set(0);  // the return hid the cursor behind ncurses' back: let it know, so it shows again
  }
  const bool all = full_ || shown_.cols() != cols_ || shown_.rows() != rows_;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const Cell& cell = next.at(c, r);
      if (!all && cell == shown_.at(c, r)) continue;
      if (cell.glyph.empty()) continue;  // the right half of a wide character
      attrset(curses_attr(cell.attr));
      mvaddstr(r, c, cell.glyph.c_str());
    }
  }
  attrset(A_NORMAL);
  if (next.cursor_on && next.cursor_r < rows_ && next.cursor_c < cols_) {
    move(next.cursor_r, next.cursor_c);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  shown_ = std::move(next);
  full_ = false;
}

void TerminalBackend::present_due() {
  if ((dirty_ || g_saved.resumed) && coarse_ns() - last_present_ns_ >= frame_ns_) present();
}

// ---------------------------------------------------------------- input

void TerminalBackend::resized() {
  int rows = rows_, cols = cols_;
  getmaxyx(stdscr, rows, cols);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  full_ = true;
  dirty_ = true;
  if (const HWND main = main_window()) {
    winsys::HostEvent ev{winsys::HostEvent::Resize};
    ev.window = main;
    ev.x = client_width();
    ev.y = client_height();
    winsys::host_event(ev);
  }
}

void TerminalBackend::deliver(const Stroke& s) {
  switch (s.kind) {
    case Stroke::Resize:
      resized();
      return;
    case Stroke::Key:
      for (const winsys::HostEvent& e : key_events(s, key_window())) winsys::host_event(e);
      return;
    case Stroke::Paste: {
      // The pasted text becomes the clipboard's, and the focus pastes it as from the keyboard.
      clipboard_ = s.text;
      has_clipboard_ = true;
      Stroke ctrl_v;
      ctrl_v.vk = 'V';
      ctrl_v.ctrl = true;
      for (const winsys::HostEvent& e : key_events(ctrl_v, key_window())) winsys::host_event(e);
      return;
    }
    default:
      break;
  }
  if (!shown_.inside(s.col, s.row)) return;
  Target t = shown_.target(s.col, s.row);
  if (s.kind == Stroke::MouseMove || s.kind == Stroke::MouseUp) {
    // A drag keeps to the window it started in (the core routes it to the capture).
    if (pressed_button_ && (!t.top || t.top != press_target_.top)) t = press_target_.top ? press_target_ : t;
  }
  if (!t.top) return;
  winsys::HostEvent ev{winsys::HostEvent::MouseMove};
  ev.window = t.top;
  ev.x = t.pt.x;
  ev.y = t.pt.y;
  ev.button = s.button;
  // The modifiers the report carries hold for the click (Shift+click, Ctrl+click in the list).
  std::vector<int> mods;
  if (s.kind == Stroke::MouseDown || s.kind == Stroke::Wheel) {
    if (s.shift) mods.push_back(VK_SHIFT);
    if (s.ctrl) mods.push_back(VK_CONTROL);
  }
  auto key = [&](winsys::HostEvent::Kind kind, int vk) {
    winsys::HostEvent k{kind};
    k.window = t.top;
    k.vk = vk;
    winsys::host_event(k);
  };
  for (int vk : mods) key(winsys::HostEvent::KeyDown, vk);
  switch (s.kind) {
    case Stroke::MouseDown:
      ev.kind = winsys::HostEvent::MouseDown;
      ev.dblclick = clicks_.press(s.button, s.col, s.row, coarse_ns() / 1'000'000u);
      pressed_button_ = s.button;
      press_target_ = t;
      break;
    case Stroke::MouseUp:
      ev.kind = winsys::HostEvent::MouseUp;
      if (pressed_button_) ev.button = pressed_button_;  // SGR releases name the button; keep the pressed one
      pressed_button_ = 0;
      break;
    case Stroke::Wheel:
      ev.kind = winsys::HostEvent::Wheel;
      ev.delta = s.delta;
      break;
    default:
      ev.kind = winsys::HostEvent::MouseMove;
      break;
  }
  winsys::host_event(ev);
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) key(winsys::HostEvent::KeyUp, *it);
}

// Bytes of standard input to items: characters of UTF-8 (a sequence cut off at the end of a
// block waits for the next), every byte that is no character as a byte of its own.
void TerminalBackend::feed_bytes(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (!utf8_ || (b < 0x80 && partial_.empty())) {
      InputItem item;
      item.ch = b;
      item.byte = b >= 0x80;
      decoder_.feed(item);
      continue;
    }
    partial_ += static_cast<char>(b);
    flush_partial(false);
  }
}

// The bytes held in partial_: a whole character goes on as one item, bytes that cannot begin one
// as bytes; `all` (nothing more is coming) lets an unfinished sequence go as bytes too.
void TerminalBackend::flush_partial(bool all) {
  while (!partial_.empty()) {
    uint32_t cp = 0;
    const size_t length = base::utf8_decode(partial_, 0, &cp);
    if (length > 0) {
      InputItem item;
      item.ch = cp;
      decoder_.feed(item);
      partial_.erase(0, length);
      continue;
    }
    // Not (yet) a character: is it the start of one that the next bytes may finish?
    const auto lead = static_cast<unsigned char>(partial_[0]);
    if (base::utf8_unfinished(partial_) && !all) return;
    InputItem item;
    item.ch = lead;
    item.byte = lead >= 0x80;
    decoder_.feed(item);
    partial_.erase(0, 1);
  }
}

void TerminalBackend::read_input() {
  if (!open_) return;
  drain_stderr();
  if (g_saved.winched) {
    g_saved.winched = 0;
    winsize ws{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
    InputItem item;
    item.is_key = true;
    item.code = KEY_RESIZE;
    decoder_.feed(item);
  }
  // What waits is read in blocks; a lone ESC, or a character cut off, waits the library's escape
  // delay for the rest.
  static char block[64 * 1024];
  size_t total = 0;
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const bool waiting = decoder_.at_escape() || !partial_.empty();
    const int ready = ::poll(&in, 1, waiting ? std::max(0, get_escdelay()) : 0);
    if (ready <= 0 || !(in.revents & POLLIN)) break;
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n <= 0) break;
    feed_bytes(block, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    for (Stroke& s : decoder_.take()) pending_.push_back(std::move(s));
    if (total >= (8u << 20)) break;  // a huge paste goes on at the next look
  }
  if (total < (8u << 20)) {
    flush_partial(true);
    decoder_.idle();
  }
  for (Stroke& s : decoder_.take()) pending_.push_back(std::move(s));
}

bool TerminalBackend::queue_empty() {
  in_peek_ = true;
  MSG m;
  const bool busy = PeekMessage(&m, 0, 0, 0, PM_NOREMOVE) != FALSE;
  in_peek_ = false;
  return !busy;
}

bool TerminalBackend::deliver_next() {
  // One stroke at a time, once the queue is empty, as from a keyboard: the window system routes a
  // key to the focus of the moment it is posted, so the keys after Alt+L must wait until Alt+L
  // has moved the focus. (A terminal hands over typed-ahead keys, and a slow link whole bursts.)
  if (pending_.empty()) return false;
  const Stroke s = std::move(pending_.front());
  pending_.pop_front();
  deliver(s);
  return true;
}

void TerminalBackend::poll(bool ask_host) {
  if (!open_ || in_peek_) return;
  const uint64_t now = coarse_ns();
  if (ask_host || now - last_ask_ns_ >= 4'000'000u) {
    last_ask_ns_ = now;
    expose_pending();
    read_input();
  }
  if (!pending_.empty() && queue_empty()) deliver_next();
  present_due();
}

void TerminalBackend::wait() {
  if (!open_) return;
  bool unexposed = false;
  for (HWND top : winsys::top_level_windows()) {
    winsys::WindowInfo info;
    if (winsys::window_info(top, &info) && info.visible && !exposed_.count(top)) unexposed = true;
  }
  if (unexposed) {
    expose_pending();  // a paint is pending now: nothing to block for
    return;
  }
  read_input();
  if (deliver_next()) return;
  present();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_saved.wake[0], POLLIN, 0}};
  const int n = ::poll(fds, g_saved.wake[0] >= 0 ? 2 : 1, -1);
  if (n > 0 && (fds[1].revents & POLLIN)) {
    char buf[16];
    while (::read(g_saved.wake[0], buf, sizeof buf) > 0) {
    }
  }
  if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
    // The terminal has gone: end as a hang-up ends us.
    give_back_now();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
  }
  read_input();
  deliver_next();
  if (g_saved.resumed) present();
  last_ask_ns_ = coarse_ns();
}

// ---------------------------------------------------------------- clipboard and beep

void TerminalBackend::set_host_clipboard(const std::string& text) {
  clipboard_ = text;
  has_clipboard_ = true;
  if (!open_) return;
  // The terminal (or tmux, or the terminal at the other end of an SSH link) takes it from here.
  const std::string seq = osc52(text);
  write_all(g_saved.fd, seq.data(), seq.size());
}

bool TerminalBackend::host_clipboard(std::string* text) {
  if (!has_clipboard_) return false;
  *text = clipboard_;
  return true;
}

void TerminalBackend::beep() {
  if (open_) ::beep();
}

bool TerminalBackend::has_desktop() const {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != 0) return true;
  }
  return false;
}

}  // namespace terminal
