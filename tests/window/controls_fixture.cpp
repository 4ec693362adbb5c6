/*
 * Sets up a fresh window system with one parent window for each test, feeds it mouse and keyboard
 * events as the host would, and records the notifications that come back. An input helper queues a
 * host event and then pumps, so the controls have reacted by the time it returns. Their WM_COMMAND
 * messages end in parent_proc, which stores them in one process-wide list that codes() and notes()
 * read. That list and on_command outlive a test, so SetUp has to clear both.
 */
#include "controls_fixture.h"

namespace ctltest {

std::function<void(const Note&)> Controls::on_command;

namespace {
std::vector<Note>& all_notes() {
  static std::vector<Note> n;
  return n;
}

// Takes the control id from wParam, and the code and the window from the high and low words of
// lParam.
LRESULT parent_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    Note n{static_cast<int>(wParam), HIWORD(lParam), static_cast<HWND>(LOWORD(lParam))};
    all_notes().push_back(n);
    // The note is a local copy and already stored, so the callback may read or clear the list, or
    // cause further notifications.
    if (Controls::on_command) Controls::on_command(n);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

void Controls::SetUp() {
  winsys::reset();
  winsys::set_backend(&host);
  all_notes().clear();
  on_command = nullptr;
  WNDCLASS wc{};
  wc.lpfnWndProc = parent_proc;
  wc.lpszClassName = "CtlParent";
  wc.hbrBackground = COLOR_WINDOW + 1;
  ASSERT_NE(RegisterClass(&wc), 0);
  parent = CreateWindow("CtlParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  ASSERT_NE(parent, 0);
}

void Controls::TearDown() {
  // Must precede the reset: the callback may hold references to locals of a test body that has
  // ended, and it must not run while windows go away.
  on_command = nullptr;
  winsys::reset();
}

HWND Controls::make(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text) {
  HWND hwnd = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, static_cast<HMENU>(id), 0,
                           nullptr);
  EXPECT_NE(hwnd, 0) << cls;
  return hwnd;
}

// Splits the notes and keeps the order of both halves: from 7, 8, 7 a call with 7 returns two
// codes and leaves the note of 8.
std::vector<int> Controls::codes(int id) {
  std::vector<int> out;
  std::vector<Note> rest;
  for (const Note& n : all_notes()) {
    if (n.id == id) {
      out.push_back(n.code);
    } else {
      rest.push_back(n);
    }
  }
  all_notes() = rest;
  return out;
}

std::vector<Note>& Controls::notes() { return all_notes(); }

void Controls::pump() {
  MSG m;
  // The limit ends the loop even if handling messages keeps producing new ones.
  for (int guard = 0; guard < 10000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) return;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

namespace {
void mouse_event(HWND top, winsys::HostEvent::Kind kind, int x, int y, bool dbl) {
  winsys::HostEvent e{kind};
  e.window = top;
  e.x = x;
  e.y = y;
  e.dblclick = dbl;
  winsys::host_event(e);
}
}  // namespace

void Controls::down(int x, int y, bool dbl) {
  mouse_event(parent, winsys::HostEvent::MouseDown, x, y, dbl);
  pump();
}

void Controls::up(int x, int y) {
  mouse_event(parent, winsys::HostEvent::MouseUp, x, y, false);
  pump();
}

void Controls::move(int x, int y) {
  mouse_event(parent, winsys::HostEvent::MouseMove, x, y, false);
  pump();
}

void Controls::wheel(int x, int y, int delta) {
  winsys::HostEvent e{winsys::HostEvent::Wheel};
  e.window = parent;
  e.x = x;
  e.y = y;
  e.delta = delta;
  winsys::host_event(e);
  pump();
}

void Controls::hold(int vk) {
  winsys::HostEvent e{winsys::HostEvent::KeyDown};
  e.window = parent;
  e.vk = vk;
  winsys::host_event(e);
  pump();
}

void Controls::release(int vk) {
  winsys::HostEvent e{winsys::HostEvent::KeyUp};
  e.window = parent;
  e.vk = vk;
  winsys::host_event(e);
  pump();
}

void Controls::key(int vk) {
  hold(vk);
  release(vk);
}

void Controls::key_with(int modifier, int vk) {
  hold(modifier);
  key(vk);
  release(modifier);
}

void Controls::type(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length. The bytes are packed with the first one lowest, so C3 A9
    // becomes 0xA9C3, and a sequence cut off by the end of the string is sent with the bytes it
    // has.
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t ch = 0;
    for (size_t k = 0; k < len && i + k < utf8.size(); ++k) {
      ch |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[i + k])) << (8 * k);
    }
    i += len;
    winsys::HostEvent e{winsys::HostEvent::Char};
    e.window = parent;
    e.ch = ch;
    winsys::host_event(e);
    pump();
  }
}

std::string text_of(HWND hwnd) {
  char buf[1024];
  LRESULT n = SendMessage(hwnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace ctltest
