/*
 * Sets up a fresh window system for each test and writes down what its windows are told. The key,
 * character and mouse helpers feed host events in, pump takes the resulting messages off the
 * queue, and the recorder procedure logs them before handing them to DefWindowProc. The log, the
 * window names, the quiet list and the on_message hook are globals, so SetUp puts them back to a
 * known state each time. A window gets its name only after CreateWindow returns, so a message
 * logged during its creation shows the handle number instead.
 */
#include "core_fixture.h"

#include <algorithm>
#include <map>

namespace coretest {

// A quiet message is only kept out of the log; on_message and DefWindowProc still get it.
std::vector<UINT> quiet;
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> on_message;

namespace {
std::map<HWND, std::string>& names() {
  static std::map<HWND, std::string> n;
  return n;
}

LRESULT recorder_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (std::find(quiet.begin(), quiet.end(), msg) == quiet.end()) {
    log().lines.push_back(window_name(hwnd) + " " + message_name(msg) + " " + std::to_string(wParam) + " " +
                          std::to_string(lParam));
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    log().messages.push_back(m);
  }
  // The hook runs after the logging, so a message it swallows is still recorded. Its answer counts
  // only when it returns true.
  LRESULT answer = 0;
  if (on_message && on_message(hwnd, msg, wParam, lParam, &answer)) return answer;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

Log& log() {
  static Log l;
  return l;
}

void name_window(HWND hwnd, const std::string& name) { names()[hwnd] = name; }

std::string window_name(HWND hwnd) {
  auto it = names().find(hwnd);
  return it == names().end() ? std::to_string(hwnd) : it->second;
}

std::string message_name(UINT msg) {
  static const std::map<UINT, std::string> known = {
      {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
      {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"}, {WM_ENABLE, "ENABLE"},
      {WM_SETTEXT, "SETTEXT"}, {WM_GETTEXT, "GETTEXT"}, {WM_PAINT, "PAINT"}, {WM_CLOSE, "CLOSE"},
      {WM_SHOWWINDOW, "SHOWWINDOW"}, {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"},
      {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"}, {WM_SYSCHAR, "SYSCHAR"},
      {WM_COMMAND, "COMMAND"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_MOUSEMOVE, "MOUSEMOVE"},
      {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"}, {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
      {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"}, {WM_NCLBUTTONDBLCLK, "NCLBUTTONDBLCLK"},
      {WM_NCLBUTTONUP, "NCLBUTTONUP"}, {WM_NCMOUSEMOVE, "NCMOUSEMOVE"}, {WM_MOUSEWHEEL, "MOUSEWHEEL"},
      {WM_GETDLGCODE, "GETDLGCODE"}, {WM_INITDIALOG, "INITDIALOG"}, {WM_USER, "USER"},
      {WM_USER + 1, "USER+1"}, {WM_USER + 2, "USER+2"},
  };
  auto it = known.find(msg);
  return it == known.end() ? "0x" + std::to_string(msg) : it->second;
}

std::vector<std::string> recorded(UINT msg) {
  std::vector<std::string> out;
  for (const MSG& m : log().messages) {
    if (m.message == msg) out.push_back(window_name(m.hwnd) + " " + message_name(msg));
  }
  return out;
}

void register_recorder() {
  WNDCLASS wc{};
  wc.lpfnWndProc = recorder_proc;
  wc.lpszClassName = "Recorder";
  wc.hbrBackground = COLOR_WINDOW + 1;
  RegisterClass(&wc);
}

void Core::SetUp() {
  winsys::reset();
  winsys::set_backend(&host);
  names().clear();
  log().clear();
  quiet = {WM_GETTEXT, WM_SHOWWINDOW, WM_MOVE, WM_SIZE, WM_CREATE, WM_GETDLGCODE};
  on_message = nullptr;
  register_recorder();
}

void Core::TearDown() {
  // Dropped ahead of the reset: the hook may refer to locals of a test body that has already
  // ended, and a message sent during the reset would still call it.
  on_message = nullptr;
  winsys::reset();
}

HWND Core::top(const char* name, int w, int h, DWORD style) {
  HWND hwnd = CreateWindow("Recorder", name, style | WS_VISIBLE, 10, 20, w, h, 0, 0, 0, nullptr);
  name_window(hwnd, name);
  // The first top-level window stays the default target of host events; events for a later one
  // must name it.
  if (!main_window) main_window = hwnd;
  return hwnd;
}

HWND Core::child(HWND parent, const char* name, int x, int y, int w, int h, int id, DWORD style, const char* cls,
                 const char* text) {
  HWND hwnd = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           static_cast<HMENU>(id), 0, nullptr);
  name_window(hwnd, name);
  return hwnd;
}

void Core::key_down(int vk, HWND window) {
  winsys::HostEvent e{winsys::HostEvent::KeyDown};
  e.window = window ? window : main_window;
  e.vk = vk;
  winsys::host_event(e);
}

void Core::key_up(int vk, HWND window) {
  winsys::HostEvent e{winsys::HostEvent::KeyUp};
  e.window = window ? window : main_window;
  e.vk = vk;
  winsys::host_event(e);
}

void Core::chr(uint32_t ch, HWND window) {
  winsys::HostEvent e{winsys::HostEvent::Char};
  e.window = window ? window : main_window;
  e.ch = ch;
  winsys::host_event(e);
}

void Core::mouse(winsys::HostEvent::Kind kind, HWND window, int x, int y, bool dbl) {
  winsys::HostEvent e{kind};
  e.window = window ? window : main_window;
  e.x = x;
  e.y = y;
  e.dblclick = dbl;
  winsys::host_event(e);
}

void Core::pump() {
  MSG m;
  // The bound ends the loop even if a window never validates itself and so has a WM_PAINT waiting
  // forever.
  for (int guard = 0; guard < 10000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) {
      // The return must follow at once, since another round would take the reposted WM_QUIT again.
      PostQuitMessage(static_cast<int>(m.wParam));  // leave it for the test to see
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

MSG Core::next() {
  MSG m{};
  if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) m.message = WM_NULL;
  return m;
}

}  // namespace coretest
