// The SDL backend's translation of host events, on SDL's dummy video driver: SDL events are
// pushed as the host would make them and the messages that reach the queue are compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/paint/surface.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace {

// Feeds synthetic SDL key, text and mouse events to the backend and compares the window messages
// that come out, written as one string. The push_ helpers queue events addressed to the fixture's
// host window; drain() then has the backend poll them and empties the message queue. Because
// drain() consumes what it reports, each call covers just the events pushed since the one before,
// and the order of the words is checked along with their content. The last test calls the key
// mapping directly and needs no events.
LRESULT top_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class SdlInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Hints are read while the video subsystem starts, so they come before SDL_InitSubSystem. The
    // override priority makes the dummy driver win over a driver named in the environment.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  void SetUp() override {
    winsys::reset();
    backend_ = new sdl::SdlBackend;
    // The backend is installed before the window is created and shown, so that a host window
    // exists for the search below.
    winsys::set_backend(backend_);
    WNDCLASS wc{};
    wc.lpfnWndProc = top_proc;
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = "SdlInputMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    top_ = CreateWindow("SdlInputMain", "SdlInputMain", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(top_, 0);
    ShowWindow(top_, SW_SHOWNORMAL);
    // SDL numbers windows upwards through the life of the subsystem, so a later test's window
    // doesn't get id 1 again. The search goes by title, and 0, which SDL doesn't use as an id,
    // means not found.
    for (Uint32 id = 1; id < 64 && !window_id_; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::string(SDL_GetWindowTitle(w)) == "SdlInputMain") window_id_ = id;
    }
    ASSERT_NE(window_id_, 0u) << "no host window for the top-level window";
    // Throws away what creating and showing the window queued, so a test's first drain() starts
    // from its own events.
    drain();
  }
  void TearDown() override {
    // The order matters: the reset runs while the backend is still installed, and the backend is
    // detached before it is deleted, so no pointer to a dead object stays behind.
    winsys::reset();
    winsys::set_backend(nullptr);
    delete backend_;
  }

  // mod is the modifier state the event reports, given by the caller and not tracked here. A
  // sequence of calls must therefore keep it consistent with the keys it holds down.
  void push_key(SDL_Keycode key, bool down, Uint16 mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    e.key.timestamp = SDL_GetTicks() + 100;  // no focus change just before
    SDL_PushEvent(&e);
  }
  void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id_;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  // clicks is the running count SDL gives to a burst of clicks. Press and release of one click
  // carry the same number.
  void push_click(int clicks, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = 20;
    e.button.y = 30;
    SDL_PushEvent(&e);
  }
  // The keyboard and mouse messages now in the queue, as "name:wParam" words.
  std::string drain() {
    backend_->poll(true);
    std::string out;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      const char* name = nullptr;
      switch (m.message) {
        case WM_KEYDOWN: name = "down"; break;
        case WM_KEYUP: name = "up"; break;
        case WM_SYSKEYDOWN: name = "sysdown"; break;
        case WM_SYSKEYUP: name = "sysup"; break;
        case WM_CHAR: name = "char"; break;
        case WM_SYSCHAR: name = "syschar"; break;
        case WM_LBUTTONDOWN: name = "lbdown"; break;
        case WM_LBUTTONUP: name = "lbup"; break;
        case WM_LBUTTONDBLCLK: name = "lbdbl"; break;
        default: break;
      }
      if (!name) {
        // A pending WM_PAINT isn't taken out by PM_REMOVE; it comes back until the window is
        // validated, and without the dispatch this loop would not end.
        DispatchMessage(&m);  // paints validate the window
        continue;
      }
      if (!out.empty()) out += ' ';
      out += name;
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
        out += ':';
        // Character messages carry their UTF-8 bytes in wParam, lowest byte first, up to four and
        // ended by a zero byte. For 0xA9C3 this appends C3 and then A9.
        for (int i = 0; i < 4 && ((m.wParam >> (8 * i)) & 0xFF); ++i) out += static_cast<char>((m.wParam >> (8 * i)) & 0xFF);
      } else if (m.message < WM_MOUSEFIRST) {
        char hex[8];
        SDL_snprintf(hex, sizeof hex, ":%02X", static_cast<unsigned>(m.wParam));
        out += hex;
      }
    }
    return out;
  }

  sdl::SdlBackend* backend_ = nullptr;
  HWND top_ = 0;
  Uint32 window_id_ = 0;
};

TEST_F(SdlInput, TextFollowsItsKeyAndCommandKeysTypeNothing) {
  struct Case {
    const char* name;
    SDL_Keycode mod_key;  // SDLK_UNKNOWN: none
    Uint16 mod;
    SDL_Keycode key;
    const char* text;
    const char* want;
  } cases[] = {
      {"plain letter", SDLK_UNKNOWN, 0, SDLK_s, "s", "down:53 char:s up:53"},
      {"UTF-8 from the layout", SDLK_UNKNOWN, 0, SDLK_e, "\xC3\xA9", "down:45 char:\xC3\xA9 up:45"},
      {"left Alt+S is a command", SDLK_LALT, KMOD_LALT, SDLK_s, "s", "sysdown:12 sysdown:53 sysup:53 sysup:12"},
      {"Ctrl+V is a command", SDLK_LCTRL, KMOD_LCTRL, SDLK_v, "v", "down:11 down:56 up:56 up:11"},
      // X11's AltGr (ISO_Level3_Shift) is SDL's MODE key: no virtual key, and its text is typed.
      {"AltGr types its own character", SDLK_MODE, KMOD_MODE, SDLK_q, "@", "down:51 char:@ up:51"},
      // Where the right Alt is a plain Alt, its letter's own text is dropped like the left one's.
      {"right Alt with the plain letter is a command", SDLK_RALT, KMOD_RALT, SDLK_s, "s",
       "sysdown:12 sysdown:53 sysup:53 sysup:12"},
  };
  for (const Case& c : cases) {
    if (c.mod_key != SDLK_UNKNOWN) push_key(c.mod_key, true, c.mod);
    push_key(c.key, true, c.mod);
    // The text is pushed for command keys too: those cases check that the backend drops it, as no
    // "char" word may appear.
    push_text(c.text);
    push_key(c.key, false, c.mod);
    // The modifier's own release reports state 0, because by then nothing is held.
    if (c.mod_key != SDLK_UNKNOWN) push_key(c.mod_key, false, 0);
    EXPECT_EQ(drain(), c.want) << c.name;
  }
}

TEST_F(SdlInput, ModifierPairsAreOneKey) {
  // The first press gives "down:10" and the second adds nothing. Releasing the left key while the
  // right is still held is silent as well, and the last release gives "up:10".
  push_key(SDLK_LSHIFT, true, KMOD_LSHIFT);
  push_key(SDLK_RSHIFT, true, KMOD_SHIFT);
  push_key(SDLK_LSHIFT, false, KMOD_RSHIFT);
  push_key(SDLK_RSHIFT, false, 0);
  EXPECT_EQ(drain(), "down:10 up:10");
}

TEST_F(SdlInput, EverySecondClickOfABurstIsADoubleClick) {
  // Counts 1 and 3 must arrive as plain presses, 2 and 4 as double clicks. Four quick clicks are
  // thus two double clicks, and the releases look alike throughout.
  for (int clicks = 1; clicks <= 4; ++clicks) {
    push_click(clicks, true);
    push_click(clicks, false);
  }
  EXPECT_EQ(drain(), "lbdown lbup lbdbl lbup lbdown lbup lbdbl lbup");
}

// Left and right variants share one code, as do the two Enter keys, and letters and digits map to
// their ASCII capitals and digits. An expected 0 stands for a key without a virtual key, here Caps
// Lock.
TEST_F(SdlInput, VirtualKeys) {
  struct Case {
    SDL_Keycode key;
    int vk;
  } cases[] = {{SDLK_a, 'A'}, {SDLK_z, 'Z'}, {SDLK_0, '0'}, {SDLK_9, '9'}, {SDLK_F1, VK_F1}, {SDLK_F12, VK_F12},
               {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_BACKSPACE, VK_BACK},
               {SDLK_TAB, VK_TAB}, {SDLK_PAGEUP, VK_PRIOR}, {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_DELETE, VK_DELETE},
               {SDLK_INSERT, VK_INSERT}, {SDLK_LALT, VK_MENU}, {SDLK_RCTRL, VK_CONTROL}, {SDLK_SLASH, VK_OEM_2},
               {SDLK_BACKSLASH, VK_OEM_5}, {SDLK_CAPSLOCK, 0}, {SDLK_F10, VK_F10}, {SDLK_APPLICATION, VK_APPS}};
  for (const Case& c : cases) EXPECT_EQ(sdl::virtual_key(c.key), c.vk) << SDL_GetKeyName(c.key);
}

}  // namespace
