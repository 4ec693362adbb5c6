// COMBOBOX (drop-down list): the program's messages, dropping and picking with the mouse and the
// keys, what closes the list, and the closed box not covering what lies below its field.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls_fixture.h"

namespace ctltest {
namespace {

// These ids travel with the notifications, and codes(id) sorts the recorded notes by them.
constexpr int kCombo = 7, kList = 8, kEdit = 1;
// The rectangle covers y 20 to 150 and includes the room for the dropped list, so it overlaps the
// list box, which starts at y 60. The field itself ends at y 50 or above, since its height is
// checked to be 20 to 30.
constexpr int kX = 200, kY = 20, kW = 150, kH = 130;

// The leading spaces count when a typed character picks a line: index 4 is the one line that
// begins with "1", and the other five begin with a space.
const char* const kItems[] = {"    1 Best Match",  "    5 Best Matches", "  10 Best Matches",
                              "  20 Best Matches", "100 Best Matches",   " All Exact Matches"};

class Combo : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    edit = make("EDIT", WS_BORDER, 10, 20, 150, 24, kEdit);
    combo = make("COMBOBOX", CBS_DROPDOWNLIST, kX, kY, kW, kH, kCombo);
    list = make("LISTBOX", WS_BORDER | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, 10, 60, 380, 200, kList);
    for (const char* item : kItems) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (int i = 0; i < 10; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a line"));
    SendMessage(combo, CB_SETCURSEL, 4, 0);
    // A wParam of -1 asks for the height of the field, while 0 asks for the height of a line in
    // the dropped list.
    field = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    item = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // Comes last, so that a test sees just the notifications it causes itself.
    notes().clear();
  }
  int sel() { return static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0)); }
  bool dropped() { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
  POINT on_field() { return POINT{kX + 20, kY + field / 2}; }
  POINT on_item(int i) { return POINT{kX + 20, kY + field + 1 + i * item + item / 2}; }
  void click_at(POINT p) { click(p.x, p.y); }

  HWND edit = 0, combo = 0, list = 0;
  int field = 0, item = 0;
};

TEST_F(Combo, TheProgramsMessagesAnswerAndNeverNotify) {
  HWND fresh = make("COMBOBOX", CBS_DROPDOWNLIST, 10, 250, 100, 100, 9);
  EXPECT_EQ(SendMessage(fresh, CB_GETCURSEL, 0, 0), CB_ERR) << "nothing selected at first";
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(SendMessage(fresh, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kItems[i])), i) << "unsorted: appended";
  }
  EXPECT_EQ(SendMessage(fresh, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessage(fresh, CB_SETCURSEL, 4, 0), 4);
  EXPECT_EQ(SendMessage(fresh, CB_GETCURSEL, 0, 0), 4);
  char buf[64] = "";
  EXPECT_EQ(SendMessage(fresh, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf)), 16);
  EXPECT_EQ(std::string(buf), "100 Best Matches");
  EXPECT_EQ(SendMessage(fresh, CB_GETLBTEXTLEN, 0, 0), 16);
  // Index 6 is one past the last line.
  EXPECT_EQ(SendMessage(fresh, CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  EXPECT_EQ(text_of(fresh), "100 Best Matches") << "its text is the selected line";

  SendMessage(fresh, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_NE(SendMessage(fresh, CB_GETDROPPEDSTATE, 0, 0), 0);
  RECT r{};
  SendMessage(fresh, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The dropped rectangle is reported in screen coordinates, so the corner given to make() has to
  // be converted before the comparison.
  POINT origin{10, 250};
  ClientToScreen(parent, &origin);
  EXPECT_EQ(r.left, origin.x);
  EXPECT_EQ(r.top, origin.y);
  EXPECT_EQ(r.right, origin.x + 100);
  EXPECT_GT(r.bottom, origin.y + field) << "the dropped list reaches below the field";
  // The height given at creation, 100, limits the field and the dropped list together.
  EXPECT_LE(r.bottom, origin.y + 100);
  SendMessage(fresh, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(SendMessage(fresh, CB_GETDROPPEDSTATE, 0, 0), 0);

  // An index out of range is answered with CB_ERR and also clears the selection, as the next line
  // checks.
  EXPECT_EQ(SendMessage(fresh, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(fresh, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessage(fresh, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(fresh, CB_GETCOUNT, 0, 0), 0);
  // The notes of the whole parent are looked at, not those of one id, so dropping and closing by
  // message must be silent too.
  EXPECT_TRUE(notes().empty());
  // The other tests lean on this range: the field has to end above the list box at y 60, and the
  // point 30 pixels below the field has to fall on that list box.
  EXPECT_GE(field, 20);
  EXPECT_LE(field, 30);
}

TEST_F(Combo, ClicksDropPickAndClose) {
  struct Step {
    const char* name;
    std::function<void()> play;
    std::vector<int> codes;
    int sel;
    bool dropped;
  };
  // The steps build on each other, each starting from the selection and the open or closed state
  // the previous one left. CBN_SETFOCUS comes with the first click alone, since the box keeps the
  // focus afterwards. Picking the line already selected closes the list without CBN_SELCHANGE.
  const std::vector<Step> steps = {
      {"click on the field", [&] { click_at(on_field()); }, {CBN_SETFOCUS, CBN_DROPDOWN}, 4, true},
      {"click on a line", [&] { click_at(on_item(2)); }, {CBN_SELCHANGE, CBN_CLOSEUP}, 2, false},
      {"drop again", [&] { click_at(on_field()); }, {CBN_DROPDOWN}, 2, true},
      {"the selected line again", [&] { click_at(on_item(2)); }, {CBN_CLOSEUP}, 2, false},
      {"press on the field, release on a line",
       [&] {
         POINT f = on_field(), i = on_item(5);
         down(f.x, f.y);
         move(i.x, i.y);
         up(i.x, i.y);
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 5, false},
      {"drop once more", [&] { click_at(on_field()); }, {CBN_DROPDOWN}, 5, true},
      {"the field closes it", [&] { click_at(on_field()); }, {CBN_CLOSEUP}, 5, false},
      {"drop for the last time", [&] { click_at(on_field()); }, {CBN_DROPDOWN}, 5, true},
      {"a click elsewhere closes it and does nothing else", [&] { click(30, 200); }, {CBN_CLOSEUP}, 5, false},
  };
  for (const Step& s : steps) {
    s.play();
    // codes() also forgets what it returns, so a step is compared with its own notifications only.
    EXPECT_EQ(codes(kCombo), s.codes) << s.name;
    EXPECT_EQ(sel(), s.sel) << s.name;
    EXPECT_EQ(dropped(), s.dropped) << s.name;
  }
  // The list box lies under the dropped lines and under the closing click at (30, 200), so a click
  // let through would show up here.
  EXPECT_TRUE(codes(kList).empty()) << "the list below got no click";
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(Combo, TheClosedBoxDoesNotCoverWhatLiesBelowItsField) {
  winsys::ClassHooks hooks = winsys::window_hooks(combo);
  ASSERT_NE(hooks.hit_test, nullptr);
  ASSERT_NE(hooks.overlay_active, nullptr);
  // Hook points are relative to the combo. With a field of 24 this is (20, 54), which the click
  // below turns into (220, 74) in the parent.
  POINT below{20, field + 30};  // inside the combo's rectangle, over the results list
  EXPECT_EQ(hooks.hit_test(combo, POINT{20, field / 2}), HTCLIENT);
  // HTNOWHERE is what lets the click go on to the window underneath.
  EXPECT_EQ(hooks.hit_test(combo, below), HTNOWHERE);
  EXPECT_FALSE(hooks.overlay_active(combo));
  click(kX + below.x, kY + below.y);
  std::vector<int> got = codes(kList);
  EXPECT_NE(std::find(got.begin(), got.end(), LBN_SELCHANGE), got.end()) << "the click reached the list";
  EXPECT_EQ(GetFocus(), list);
  EXPECT_TRUE(codes(kCombo).empty());

  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(hooks.overlay_active(combo));
  EXPECT_EQ(hooks.hit_test(combo, below), HTCLIENT);
  // At y 170 the point is outside the 130 pixels of the combo, which even a dropped list does not
  // claim.
  EXPECT_EQ(hooks.hit_test(combo, POINT{20, kH + 40}), HTNOWHERE);
}

TEST_F(Combo, KeysChangeTheSelectionAndDropTheList) {
  SetFocus(combo);
  // Throws away the notification of taking the focus, which the first step does not expect.
  codes(kCombo);
  struct Step {
    const char* name;
    int modifier, vk;
    std::vector<int> codes;
    int sel;
    bool dropped;
  };
  const Step steps[] = {
      {"down while closed", 0, VK_DOWN, {CBN_SELCHANGE}, 5, false},
      {"down at the end changes nothing", 0, VK_DOWN, {}, 5, false},
      {"up", 0, VK_UP, {CBN_SELCHANGE}, 4, false},
      {"home", 0, VK_HOME, {CBN_SELCHANGE}, 0, false},
      {"up at the start", 0, VK_UP, {}, 0, false},
      {"end", 0, VK_END, {CBN_SELCHANGE}, 5, false},
      {"F4 drops", 0, VK_F4, {CBN_DROPDOWN}, 5, true},
      {"up while dropped", 0, VK_UP, {CBN_SELCHANGE}, 4, true},
      {"Esc closes and keeps the selection", 0, VK_ESCAPE, {CBN_CLOSEUP}, 4, false},
      {"Alt+Down drops", VK_MENU, VK_DOWN, {CBN_DROPDOWN}, 4, true},
      {"Alt+Up closes", VK_MENU, VK_UP, {CBN_CLOSEUP}, 4, false},
      {"F4 again", 0, VK_F4, {CBN_DROPDOWN}, 4, true},
      {"Enter closes", 0, VK_RETURN, {CBN_CLOSEUP}, 4, false},
  };
  for (const Step& s : steps) {
    if (s.modifier) {
      key_with(s.modifier, s.vk);
    } else {
      key(s.vk);
    }
    EXPECT_EQ(codes(kCombo), s.codes) << s.name;
    EXPECT_EQ(sel(), s.sel) << s.name;
    EXPECT_EQ(dropped(), s.dropped) << s.name;
  }
  type(" ");
  EXPECT_EQ(sel(), 5) << "a typed character selects the next line beginning with it";
  type("1");
  EXPECT_EQ(sel(), 4);
  EXPECT_EQ(codes(kCombo), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));
}

TEST_F(Combo, LosingTheFocusOrBeingDisabledClosesTheList) {
  click_at(on_field());
  ASSERT_TRUE(dropped());
  codes(kCombo);
  SetFocus(edit);
  EXPECT_FALSE(dropped());
  // The list closes before the loss of focus is reported.
  EXPECT_EQ(codes(kCombo), (std::vector<int>{CBN_CLOSEUP, CBN_KILLFOCUS}));
  EXPECT_NE(GetCapture(), combo);

  SetFocus(combo);
  key(VK_F4);
  ASSERT_TRUE(dropped());
  codes(kCombo);
  EnableWindow(combo, FALSE);
  EXPECT_FALSE(dropped());
  EXPECT_EQ(sel(), 4);
  std::vector<int> got = codes(kCombo);
  // Counted instead of compared as a whole, so other codes may accompany the disabling, but the
  // list must close exactly once.
  EXPECT_EQ(std::count(got.begin(), got.end(), CBN_CLOSEUP), 1);
  EXPECT_NE(GetCapture(), combo);
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST_F(Combo, TheWheelTurnsTheFocusedBoxOnly) {
  POINT f = on_field();
  // The pointer is over the field here as well as below, so the focus alone makes the difference.
  wheel(f.x, f.y, -120);
  EXPECT_EQ(sel(), 4) << "not focused: the wheel passes by";
  SetFocus(combo);
  codes(kCombo);
  wheel(f.x, f.y, -120);
  EXPECT_EQ(sel(), 5);
  // 240 is two notches away from the user: 5 goes to 3, with a single CBN_SELCHANGE for the whole
  // turn.
  wheel(f.x, f.y, 240);
  EXPECT_EQ(sel(), 3);
  EXPECT_EQ(codes(kCombo), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));
}

}  // namespace
}  // namespace ctltest
