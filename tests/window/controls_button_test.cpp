// BUTTON: clicks by mouse and Space, what changes its check, what it answers.
#include "controls_fixture.h"

namespace ctltest {
namespace {

using Button = Controls;

// Two clicks tell the kinds apart: an automatic check box goes to 1 and back to 0, while an
// automatic radio button stays at 1 because a click never clears it.
TEST_F(Button, AClickNotifiesAndOnlyTheAutomaticKindsChangeTheirOwnCheck) {
  struct Case {
    const char* name;
    DWORD style;
    int after_one, after_two;  // BM_GETCHECK after one and after two clicks
  };
  const Case cases[] = {
      {"check box", BS_CHECKBOX, 0, 0},
      {"radio button", BS_RADIOBUTTON, 0, 0},
      {"auto check box", BS_AUTOCHECKBOX, 1, 0},
      {"auto radio button", BS_AUTORADIOBUTTON, 1, 1},
      {"push button", BS_PUSHBUTTON, 0, 0},
      {"default push button", BS_DEFPUSHBUTTON, 0, 0},
  };
  for (const Case& c : cases) {
    HWND b = make("BUTTON", c.style, 10, 10, 120, 20, 4, "&Box");
    // Reading the codes also empties them, so this discards anything sent while the button was
    // made and the next read sees one click only.
    codes(4);
    click(20, 15);
    EXPECT_EQ(codes(4), std::vector<int>{BN_CLICKED}) << c.name;
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.after_one) << c.name;
    EXPECT_EQ(GetFocus(), b) << c.name << ": a click gives a button the focus";
    click(20, 15);
    EXPECT_EQ(codes(4), std::vector<int>{BN_CLICKED}) << c.name;
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.after_two) << c.name;
    // The next case puts its button at the same place with the same id, so this one has to be gone
    // before the clicks at (20, 15).
    DestroyWindow(b);
  }
}

// With these kinds the check belongs to the program: a click sends BN_CLICKED and leaves the check
// as it was, and setting the check or the text from code sends nothing.
TEST_F(Button, TheProgramsCheckStaysThroughClicksAndNeverNotifies) {
  HWND check = make("BUTTON", BS_CHECKBOX, 10, 10, 120, 20, 4, "All");
  HWND radio = make("BUTTON", BS_RADIOBUTTON, 10, 40, 120, 20, 5, "Names");
  SendMessage(check, BM_SETCHECK, 1, 0);
  SendMessage(radio, BM_SETCHECK, 1, 0);
  SetWindowText(check, "Search &All");
  EXPECT_TRUE(notes().empty());
  // The first point lies in the check box, y 10 to 30, and the second in the radio button, y 40 to
  // 60.
  click(20, 15);
  click(20, 45);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(radio, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(codes(4), std::vector<int>{BN_CLICKED});
  EXPECT_EQ(codes(5), std::vector<int>{BN_CLICKED});
  SendMessage(check, BM_SETCHECK, 0, 0);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 0);
  EXPECT_TRUE(notes().empty());
}

// The button covers x 10 to 90 and y 10 to 40, so (30, 20) and (40, 25) are inside and (200, 200)
// is outside. Leaving with the mouse held does not cancel the press; only the place of the release
// counts.
TEST_F(Button, TheMouseActsOnTheReleaseInsideOnly) {
  HWND b = make("BUTTON", BS_PUSHBUTTON, 10, 10, 80, 30, 2, "&Search");
  struct Case {
    const char* name;
    std::function<void()> play;
    int clicks;
  };
  const Case cases[] = {
      {"press and release inside", [&] { click(30, 20); }, 1},
      {"released outside", [&] { down(30, 20); move(200, 200); up(200, 200); }, 0},
      {"out and back in", [&] { down(30, 20); move(200, 200); move(40, 25); up(40, 25); }, 1},
      {"a release without its press", [&] { up(30, 20); }, 0},
      {"pressed elsewhere, released inside", [&] { down(200, 200); up(30, 20); }, 0},
  };
  for (const Case& c : cases) {
    codes(2);
    c.play();
    EXPECT_EQ(codes(2).size(), static_cast<size_t>(c.clicks)) << c.name;
    // Bit 0x0004 of the state is set while the button is drawn pressed. All cases share one
    // button, so a press or capture left over from one would spoil the next.
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 0x0004, 0) << c.name << ": left pressed";
    EXPECT_NE(GetCapture(), b) << c.name;
  }
}

TEST_F(Button, SpaceClicksOnItsReleaseUnlessTheFocusLeftMeanwhile) {
  HWND b = make("BUTTON", BS_PUSHBUTTON, 10, 10, 80, 30, 2, "&Go");
  HWND other = make("BUTTON", BS_PUSHBUTTON, 10, 50, 80, 30, 3, "&Other");
  SetFocus(b);
  codes(2);
  hold(VK_SPACE);
  EXPECT_NE(SendMessage(b, BM_GETSTATE, 0, 0) & 0x0004, 0) << "pressed while Space is down";
  EXPECT_TRUE(codes(2).empty()) << "nothing before the release";
  release(VK_SPACE);
  EXPECT_EQ(codes(2), std::vector<int>{BN_CLICKED});

  // The release reaches the other button, which never saw the press, so neither a click nor a
  // pressed look may remain on the first.
  hold(VK_SPACE);
  SetFocus(other);
  release(VK_SPACE);
  EXPECT_TRUE(codes(2).empty());
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 0x0004, 0);

  SetFocus(b);
  hold(VK_SPACE);
  // Esc comes while Space is still held, so the release that follows finds no press to complete.
  key(VK_ESCAPE);
  release(VK_SPACE);
  EXPECT_TRUE(codes(2).empty()) << "Esc cancels the press";
}

TEST_F(Button, AThrownAwayReleaseDoesNotLeaveItPressed) {
  HWND b = make("BUTTON", BS_PUSHBUTTON, 10, 10, 80, 30, 2, "&Go");
  down(30, 20);
  EXPECT_EQ(GetCapture(), b);
  // the release is taken from the queue and dropped, as at the end of a search
  winsys::HostEvent e{winsys::HostEvent::MouseUp};
  // The event carries the parent window and a point in it, since mouse input reaches a control
  // through its parent or through the capture.
  e.window = parent;
  e.x = 30;
  e.y = 20;
  winsys::host_event(e);
  MSG m;
  // The messages are removed without being dispatched, so the button never learns of the release
  // and still holds the capture here.
  while (PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  // A move with no mouse button held is what tells the control that its release was lost; it then
  // gives up the press and the capture without a click.
  move(35, 22);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & 0x0004, 0);
  EXPECT_NE(GetCapture(), b);
  codes(2);
  up(35, 22);
  EXPECT_TRUE(codes(2).empty());
}

TEST_F(Button, DialogCodesAndAutomaticRadioGroups) {
  // These three overlap at the corner, which does no harm as they are only sent messages and never
  // clicked.
  HWND push = make("BUTTON", BS_PUSHBUTTON, 0, 0, 10, 10, 1);
  HWND def = make("BUTTON", BS_DEFPUSHBUTTON, 0, 0, 10, 10, 2);
  HWND check = make("BUTTON", BS_CHECKBOX, 0, 0, 10, 10, 3);
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(SendMessage(def, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessage(check, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
  // the dialog manager moves the default with BM_SETSTYLE
  SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);

  // WS_GROUP starts a group that runs up to the next control with that style, so One and Two
  // belong together and the third button stands in a group of its own.
  HWND r1 = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 100, 80, 20, 11, "One");
  HWND r2 = make("BUTTON", BS_AUTORADIOBUTTON, 10, 130, 80, 20, 12, "Two");
  HWND r3 = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 160, 80, 20, 13, "Other group");
  EXPECT_EQ(SendMessage(r1, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  // Checked before the clicks, so that clearing beyond the group's end would show. The click on
  // One then sets it, and the click on Two must clear One alone.
  SendMessage(r3, BM_SETCHECK, 1, 0);
  click(20, 105);
  click(20, 135);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), 1) << "another group is left alone";
}

}  // namespace
}  // namespace ctltest
