// Focus, host input routing, characters, accelerators, the mouse.
#include "core_fixture.h"

namespace coretest {
namespace {

using Input = Core;

TEST_F(Input, SetFocusSendsKillFocusBeforeSetFocusAndNothingForTheSameWindow) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  HWND b = child(w, "B", 20, 0, 10, 10);
  SetFocus(a);
  log().clear();
  EXPECT_EQ(SetFocus(b), a);
  // Each message names the other window in wParam: A learns who gains the focus, B who lost it.
  EXPECT_EQ(log().lines, (std::vector<std::string>{"A KILLFOCUS " + std::to_string(b) + " 0",
                                                   "B SETFOCUS " + std::to_string(a) + " 0"}));
  log().clear();
  EXPECT_EQ(SetFocus(b), b);
  EXPECT_TRUE(log().lines.empty());
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(Input, FocusNotificationsComeWhoeverMovesTheFocus) {
  HWND w = top("W");
  HWND edit = child(w, "EDIT", 0, 0, 100, 20, 1, WS_BORDER, "EDIT");
  HWND button = child(w, "BUTTON", 0, 30, 80, 20, 2, BS_PUSHBUTTON, "BUTTON", "&Go");
  ASSERT_NE(edit, 0);
  ASSERT_NE(button, 0);
  SetFocus(button);
  log().clear();
  SetFocus(edit);
  std::vector<std::string> codes;
  for (const MSG& m : log().messages) {
    // The control's id is in wParam and the notification code in the high word of lParam. Keeping
    // only id 1 leaves out what the button reports about losing the focus.
    if (m.message == WM_COMMAND && m.wParam == 1) codes.push_back(std::to_string(HIWORD(m.lParam)));
  }
  EXPECT_EQ(codes, std::vector<std::string>{std::to_string(EN_SETFOCUS)});
}

TEST_F(Input, DisabledFocusAndKeysGoingToTheActiveWindow) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  SetFocus(a);
  log().clear();
  // Disabling the focused window leaves no window focused.
  EnableWindow(a, FALSE);
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_EQ(recorded(WM_KILLFOCUS), std::vector<std::string>{"A KILLFOCUS"});
  // Keys then go to the active top-level window, Alt ones as system keys.
  key_down(VK_RETURN);
  key_down(VK_MENU);
  key_down('S');
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_RETURN));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_MENU));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('S'));
  // This bit in lParam records that Alt was held when S went down.
  EXPECT_NE(m.lParam & KF_ALTDOWN_LPARAM, 0);
  key_up('S');
  key_up(VK_MENU);
  pump();
  // SetFocus to a disabled window gives it the focus, but it ignores keys and clicks.
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  log().clear();
  // Both inputs are aimed at A: the key by the focus, the click because 5,5 lies inside its 10 by
  // 10 pixels.
  press('Q');
  click(w, 5, 5);
  pump();
  // A search from position 0 backwards can match only at the start of the line, so this picks out
  // lines logged for A. The blank keeps longer names that begin with A from matching.
  for (const std::string& line : log().lines) EXPECT_NE(line.rfind("A ", 0), 0u) << line;
}

TEST_F(Input, HostDeactivationTakesTheFocusAwayAndGivesItBack) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  SetFocus(a);
  log().clear();
  winsys::HostEvent e{winsys::HostEvent::Deactivate};
  e.window = w;
  winsys::host_event(e);
  EXPECT_EQ(GetFocus(), 0);
  e.kind = winsys::HostEvent::Activate;
  winsys::host_event(e);
  EXPECT_EQ(GetFocus(), a);
  // Both messages carry 0 in wParam because the focus goes to and comes from outside the program,
  // so there is no other window to name. The child is focused again without the test calling
  // SetFocus.
  EXPECT_EQ(log().lines, (std::vector<std::string>{"A KILLFOCUS 0 0", "A SETFOCUS 0 0"}));
}

TEST_F(Input, AClickGivesTheFocusAndGoesToTheWindowUnderThePointer) {
  HWND w = top("W");
  HWND a = child(w, "A", 10, 10, 50, 20);
  HWND b = child(w, "B", 100, 10, 50, 20);
  HWND button = child(w, "BUTTON", 10, 50, 80, 24, 2, BS_PUSHBUTTON, "BUTTON", "&Go");
  HWND label = child(w, "STATIC", 10, 90, 80, 16, 9, SS_LEFT, "STATIC", "&Label");
  // Takes the paints left from creation off the queue, so that what follows is due to the input
  // alone.
  pump();
  SetFocus(a);
  log().clear();
  key_down(VK_SHIFT);
  click(w, 110, 15);
  key_up(VK_SHIFT);
  pump();
  EXPECT_EQ(GetFocus(), b);
  std::vector<MSG> downs;
  for (const MSG& m : log().messages) {
    if (m.message == WM_LBUTTONDOWN) downs.push_back(m);
  }
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, b);
  // wParam holds the state at the moment of the press: the left button just gone down and Shift
  // not yet released.
  EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
  // B starts at 100,10 in its parent, so the click at 110,15 arrives as 10,5.
  EXPECT_EQ(LOWORD(downs[0].lParam), 10) << "client coordinates of the target";
  EXPECT_EQ(HIWORD(downs[0].lParam), 5);
  click(w, 20, 60);
  pump();
  EXPECT_EQ(GetFocus(), button) << "buttons take the focus too";
  click(w, 20, 95);
  pump();
  EXPECT_EQ(GetFocus(), button) << "static text does not";
  (void)label;
  // A disabled window takes no clicks at all.
  EnableWindow(a, FALSE);
  log().clear();
  click(w, 20, 15);
  // Looked at before pump runs: the click on A queued nothing, neither for A nor for its parent.
  EXPECT_EQ(next().message, WM_NULL);
  pump();
  EXPECT_EQ(GetFocus(), button);
}

// A control whose scroll bar occupies its right 10 pixels.
int scrolled_hit(HWND, POINT p) {
  // The control is 60 by 40 pixels: x from 0 to 49 is client area, 50 to 59 is the scroll bar, and
  // 60 is already outside. With the list placed at 0,30, a click at 55,35 becomes 55,5 here and
  // hits the bar.
  if (p.x < 0 || p.y < 0 || p.x >= 60 || p.y >= 40) return HTNOWHERE;
  return p.x >= 50 ? HTVSCROLL : HTCLIENT;
}
// Shared by the two hooks below and not reset by SetUp, so a test that turns it on has to turn it
// off again.
bool overlay_on = false;
// The area is 100 pixels high while the test's window is only 20, so it reaches well past the
// window's own rectangle, as an open drop-down list does.
int overlay_hit(HWND, POINT p) { return overlay_on && p.y >= 0 && p.y < 100 && p.x >= 0 && p.x < 60 ? HTCLIENT : HTNOWHERE; }
bool overlay_active(HWND) { return overlay_on; }
// Unlike the recorder it leaves lParam out of the line, so expected lines need no positions, and
// it does not look at the quiet list. The full message is still kept for tests that want the
// coordinates.
LRESULT logged(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  log().lines.push_back(window_name(hwnd) + " " + message_name(msg) + " " + std::to_string(wParam));
  log().messages.push_back(MSG{hwnd, msg, wParam, lParam, 0, {}});
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Input, ScrollBarClicksAreNonClientAndOverlaysAreHitFirst) {
  winsys::ClassHooks hooks;
  hooks.hit_test = scrolled_hit;
  winsys::register_system_class("Scrolled", logged, hooks);
  winsys::ClassHooks drop;
  drop.hit_test = overlay_hit;
  drop.overlay_active = overlay_active;
  winsys::register_system_class("Dropper", logged, drop);
  HWND w = top("W");
  HWND dropper = child(w, "D", 0, 0, 60, 20, 0, 0, "Dropper");
  HWND list = child(w, "L", 0, 30, 60, 40, 0, 0, "Scrolled");
  pump();
  log().clear();
  click(w, 55, 35);
  mouse(winsys::HostEvent::MouseDown, w, 55, 35, true);
  pump();
  EXPECT_EQ(GetFocus(), 0) << "a scroll-bar click leaves the focus where it is";
  click(w, 10, 35);
  pump();
  std::vector<std::string> buttons;
  for (const std::string& line : log().lines) {
    if (line.find("BUTTON") != std::string::npos) buttons.push_back(line);
  }
  EXPECT_EQ(GetFocus(), list) << "the client click gave the focus";
  // For the non-client messages wParam is the hit-test code, 7 being HTVSCROLL. For the client
  // ones it is the button state: 1 while the left button is down, 0 once it is up.
  EXPECT_EQ(buttons, (std::vector<std::string>{
                             "L NCLBUTTONDOWN 7", "L NCLBUTTONUP 7", "L NCLBUTTONDBLCLK 7",
                             "L LBUTTONDOWN 1", "L LBUTTONUP 0"}));
  // The point 10,35 now lies in two places: in the list as 10,5 and in the dropped area as 10,35.
  overlay_on = true;
  log().clear();
  click(w, 10, 35);  // over the list, but the dropped part lies on top
  pump();
  overlay_on = false;
  const MSG* down = nullptr;
  for (const MSG& m : log().messages) {
    // The pointer goes into the log's own vector, so nothing may be logged or cleared until the
    // last check on it is done.
    if (m.message == WM_LBUTTONDOWN && !down) down = &m;
  }
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->hwnd, dropper);
  // 35 shows that the position is counted from the dropper's top at 0; counted from the list's top
  // at 30 it would be 5.
  EXPECT_EQ(HIWORD(down->lParam), 35);
}

TEST_F(Input, CaptureTakesTheButtonUpAndMovesMerge) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 20, 20);
  HWND b = child(w, "B", 50, 0, 20, 20);
  (void)b;
  pump();
  // The moves and the release below all lie over B, so only the capture can bring them to A.
  SetCapture(a);
  log().clear();
  mouse(winsys::HostEvent::MouseMove, w, 55, 5);
  mouse(winsys::HostEvent::MouseMove, w, 56, 6);
  mouse(winsys::HostEvent::MouseMove, w, 57, 7);
  mouse(winsys::HostEvent::MouseUp, w, 58, 8);
  pump();
  // The three waiting moves become one that carries the last position, 57,7. The release stays a
  // message of its own behind it. A sits at 0,0, so its coordinates equal those of the parent.
  EXPECT_EQ(log().lines, (std::vector<std::string>{"A MOUSEMOVE 0 " + std::to_string(MAKELPARAM(57, 7)),
                                                   "A LBUTTONUP 0 " + std::to_string(MAKELPARAM(58, 8))}));
  ReleaseCapture();
  log().clear();
  mouse(winsys::HostEvent::MouseUp, w, 58, 8);
  pump();
  EXPECT_EQ(recorded(WM_LBUTTONUP), std::vector<std::string>{"B LBUTTONUP"});
}

TEST_F(Input, CharactersComeRightBehindTheirKeyAndTranslateAddsOnlyControlCharacters) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  pump();
  SetFocus(a);
  log().clear();
  key_down('E');
  chr(0xA9C3);  // "é" as UTF-8 bytes, first byte lowest
  key_up('E');
  key_down(VK_RETURN);
  key_up(VK_RETURN);
  key_down(VK_MENU);
  key_down(VK_BACK);  // Alt+Backspace makes no character
  key_up(VK_BACK);
  key_up(VK_MENU);
  key_down(VK_TAB);
  pump();
  std::vector<std::string> seen;
  for (const MSG& m : log().messages) {
    if (m.hwnd == a && (m.message == WM_KEYDOWN || m.message == WM_CHAR || m.message == WM_SYSKEYDOWN ||
                        m.message == WM_KEYUP || m.message == WM_SYSKEYUP)) {
      seen.push_back(message_name(m.message) + " " + std::to_string(m.wParam));
    }
  }
  // 43459 is 0xA9C3, so the two bytes of one character arrive in a single CHAR. Enter and Tab get
  // their CHAR 13 and CHAR 9 from TranslateMessage in pump, while E gets none beyond the one the
  // host sent.
  EXPECT_EQ(seen, (std::vector<std::string>{"KEYDOWN 69", "CHAR 43459", "KEYUP 69", "KEYDOWN 13", "CHAR 13",
                                            "KEYUP 13", "SYSKEYDOWN 18", "SYSKEYDOWN 8", "SYSKEYUP 8",
                                            "SYSKEYUP 18", "KEYDOWN 9", "CHAR 9"}));
  // The translated character is the very next message taken, ahead of input already queued.
  key_down(VK_ESCAPE);
  key_down('Z');
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMessage(&m));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  // 27 is Escape as a control character. It comes out ahead of the Z key, which was queued before
  // TranslateMessage ran.
  EXPECT_EQ(m.wParam, 27u);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_FALSE(TranslateMessage(&m)) << "letters come from the host as characters";
}

// The program's table: Alt entries 0x13, plain entries 0x03, the last with 0x80.
const std::vector<ACCEL> kTable = {
    {0x13, 'F', 1}, {0x03, VK_RETURN, 2}, {0x03, VK_TAB, 105}, {0x13, 'S', 2}, {0x93, 'X', 108},
    {0x03, 'Q', 999},  // after the end mark: never used
};

struct Pumped {
  std::vector<std::string> commands;  // "id code"
  std::vector<std::string> to_focus;  // what the focused child saw
};

TEST_F(Input, AcceleratorsMatchOnlyTheirExactModifiers) {
  HWND w = top("W");
  HWND edit = child(w, "A", 0, 0, 10, 10);
  winsys::register_accelerators("Acc", kTable);
  HACCEL acc = LoadAccelerators(0, "Acc");
  ASSERT_NE(acc, 0);
  EXPECT_EQ(LoadAccelerators(0, "Other"), 0);
  pump();
  SetFocus(edit);
  struct Case {
    const char* name;
    std::vector<int> mods;
    int vk;
    const char* command;  // "" when no command
  };
  const Case cases[] = {
      {"Alt+S", {VK_MENU}, 'S', "2 1"},
      {"Enter", {}, VK_RETURN, "2 1"},
      {"Tab", {}, VK_TAB, "105 1"},
      {"Shift+Tab is not Tab", {VK_SHIFT}, VK_TAB, ""},
      {"Ctrl+Enter is not Enter", {VK_CONTROL}, VK_RETURN, ""},
      {"Alt+Enter is not Enter", {VK_MENU}, VK_RETURN, ""},
      {"S without Alt", {}, 'S', ""},
      {"Alt+Shift+S", {VK_MENU, VK_SHIFT}, 'S', ""},
      {"Alt+X, the last entry", {VK_MENU}, 'X', "108 1"},
      {"Q past the end mark", {}, 'Q', ""},
      {"Alt+Z matches nothing", {VK_MENU}, 'Z', ""},
  };
  for (const Case& c : cases) {
    // Everything is queued before the loop looks, as when a script types ahead.
    for (int m : c.mods) key_down(m);
    key_down(c.vk);
    key_up(c.vk);
    // Modifiers are released in reverse order, and no case leaves one held down for the next.
    for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it) key_up(*it);
    log().clear();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      // A match sends the command to W straight away, so the key must not go on to translation and
      // dispatch, or the focused child would see it as well.
      if (TranslateAccelerator(w, acc, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    std::string command;
    bool focus_saw_key = false;
    for (const MSG& r : log().messages) {
      if (r.hwnd == w && r.message == WM_COMMAND) {
        // Alt+S gives "2 1": the id from the table, then 1 in the high word, which marks an
        // accelerator. Enter has the same id and so gives the same text.
        command = std::to_string(r.wParam) + " " + std::to_string(HIWORD(r.lParam));
        EXPECT_EQ(LOWORD(r.lParam), 0) << c.name;
      }
      if (r.hwnd == edit && (r.message == WM_KEYDOWN || r.message == WM_SYSKEYDOWN) && r.wParam == static_cast<WPARAM>(c.vk)) {
        focus_saw_key = true;
      }
      // Character 13 counts too, so an Enter that became a command but still left its character
      // behind fails the check.
      if (r.hwnd == edit && r.message == WM_CHAR && r.wParam == 13) focus_saw_key = true;
    }
    EXPECT_EQ(command, c.command) << c.name;
    // The right side is true for an empty command text, so the child must see the key exactly when
    // no command is expected.
    EXPECT_EQ(focus_saw_key, *c.command == 0) << c.name << ": a translated key is not seen by the focus";
  }
  EXPECT_EQ(host.beeps, 0) << "no key beeps";
}

TEST_F(Input, AcceleratorsAreNotTranslatedForADisabledWindow) {
  HWND w = top("W");
  winsys::register_accelerators("Acc", kTable);
  HACCEL acc = LoadAccelerators(0, "Acc");
  pump();
  EnableWindow(w, FALSE);
  // Built by hand and never queued. The same message is tried twice, so only the window's enabled
  // state can make the difference.
  MSG m{w, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  EXPECT_EQ(TranslateAccelerator(w, acc, &m), 0);
  EnableWindow(w, TRUE);
  EXPECT_EQ(TranslateAccelerator(w, acc, &m), 1);
}

TEST_F(Input, AltF4ClosesAndOtherAltKeysDoNothing) {
  HWND w = top("W");
  HWND a = child(w, "A", 0, 0, 10, 10);
  pump();
  SetFocus(a);
  log().clear();
  key_down(VK_MENU);
  press('K');
  pump();
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(recorded(WM_SYSCOMMAND).empty());
  // Alt is still down from above, which makes this Alt+F4. The key goes to the focused child A,
  // yet the log must show the system command and the close at W.
  press(VK_F4);
  key_up(VK_MENU);
  pump();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(recorded(WM_SYSCOMMAND), std::vector<std::string>{"W SYSCOMMAND"});
  EXPECT_EQ(recorded(WM_CLOSE), std::vector<std::string>{"W CLOSE"});
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(Input, HostCloseAsksTheWindowThroughSysCommand) {
  HWND w = top("W");
  pump();
  bool refuse = true;
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* answer) {
    *answer = 0;
    // True swallows WM_CLOSE, so DefWindowProc, which would destroy the window, never gets it.
    // Once refuse is false, the same host event goes all the way through.
    return hwnd == w && msg == WM_CLOSE && refuse;
  };
  winsys::HostEvent e{winsys::HostEvent::Close};
  e.window = w;
  winsys::host_event(e);
  pump();
  EXPECT_TRUE(IsWindow(w)) << "the procedure may refuse";
  refuse = false;
  winsys::host_event(e);
  pump();
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Input, ResizeSendsSizeAndInvalidates) {
  HWND w = top("W");
  pump();
  log().clear();
  // WM_SIZE is on the quiet list by default and would be missing from the log. Pumping first has
  // already used up the paint from creation, so the one counted below comes from the resize.
  quiet.clear();
  winsys::HostEvent e{winsys::HostEvent::Resize};
  e.window = w;
  // For a resize, x and y carry the new client width and height, as the rectangle below confirms.
  e.x = 321;
  e.y = 123;
  winsys::host_event(e);
  pump();
  EXPECT_EQ(recorded(WM_SIZE), std::vector<std::string>{"W SIZE"});
  EXPECT_EQ(recorded(WM_PAINT), std::vector<std::string>{"W PAINT"});
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 321);
  EXPECT_EQ(r.bottom, 123);
}

}  // namespace
}  // namespace coretest
