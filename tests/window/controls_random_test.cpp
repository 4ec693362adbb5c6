// Random mixes of the user's input and the program's messages (fixed seeds): the controls keep
// their invariants and never touch memory they should not (the sanitizer build watches).
#include <random>
#include <string>
#include <vector>

#include "controls_fixture.h"

namespace ctltest {
namespace {

using Random = Controls;

TEST_F(Random, AListKeepsItsInvariantsWhateverHappens) {
  HWND list = make("LISTBOX", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, 10, 10, 200, 150, 8);
  SendMessage(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  // The fixed seed repeats the same numbers on each run of a build, so the step number in a
  // failure message is enough to get back to it.
  std::mt19937 rng(7);
  // Gives 0 to n - 1; n must be positive. The notification handler draws from the same generator,
  // so a change in which notifications arrive shifts all later choices.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // the parent empties or refills the list from inside some of its notifications
  on_command = [&](const Note& n) {
    if (n.id != 8) return;
    // The list is emptied while it is still handling the double click, so it can't rely on an
    // index or count it read before notifying.
    if (n.code == LBN_DBLCLK) SendMessage(list, LB_RESETCONTENT, 0, 0);
    if (n.code == LBN_SELCHANGE && pick(8) == 0) {
      // Picks 0 to 4 without looking at the count, so the index may be past the end.
      SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(pick(5)), 0);
    }
  };
  const int keys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_SPACE, VK_LEFT, VK_RIGHT, 'A'};
  const int modifiers[] = {0, VK_SHIFT, VK_CONTROL};
  for (int step = 0; step < 3000; ++step) {
    // The points reach past the list on every side, since it starts at (10, 10) and is at first
    // 200 by 150.
    int x = pick(240), y = pick(190);
    switch (pick(12)) {
      case 0:
      // Two of the twelve choices add a line, which helps the list grow despite the deletions.
      // Lengths run from 0 to 299.
      case 1: {
        std::string s(static_cast<size_t>(pick(300)), static_cast<char>('a' + pick(26)));
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        break;
      }
      // Indexes run from -5 to 54, covering negative ones and those past the end.
      case 2: SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(pick(60) - 5), reinterpret_cast<LPARAM>("ins")); break;
      case 3: SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(pick(60) - 5), 0); break;
      // Happens about once in 240 steps, so the list has time to fill up between resets.
      case 4: if (pick(20) == 0) SendMessage(list, LB_RESETCONTENT, 0, 0); break;
      case 5: SendMessage(list, LB_SETSEL, static_cast<WPARAM>(pick(2)), pick(60) - 1); break;
      // Press, move and release are chosen independently, so a release may come without a press
      // and a press may follow another.
      case 6: down(x, y, pick(3) == 0); break;
      case 7: move(x, y); break;
      case 8: up(x, y); break;
      case 9: {
        int m = modifiers[pick(3)];
        if (m) hold(m);
        // The bound must match the length of keys, as the one for modifiers must match its own
        // array.
        key(keys[pick(10)]);
        if (m) release(m);
        break;
      }
      case 10: wheel(x, y, (pick(5) - 2) * 120); break;
      // Widths are 40 to 239 and heights 0 to 179, so the list can shrink to no height at all.
      case 11: MoveWindow(list, 10, 10, 40 + pick(200), pick(180), TRUE); break;
    }
    if (!IsWindow(list)) break;
    int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    // One slot more than the count keeps the buffer non-empty for an empty list and leaves room
    // for a surplus index to show up.
    std::vector<int16_t> sel(static_cast<size_t>(count) + 1);
    int n = static_cast<int>(SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(sel.size()),
                                         reinterpret_cast<LPARAM>(sel.data())));
    ASSERT_EQ(n, SendMessage(list, LB_GETSELCOUNT, 0, 0)) << "step " << step;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(sel[i] >= 0 && sel[i] < count) << "step " << step;
      if (i > 0) {
        // Strictly ascending order also rules out duplicates.
        ASSERT_LT(sel[i - 1], sel[i]) << "step " << step;
      }
    }
    int caret = static_cast<int>(SendMessage(list, LB_GETCARETINDEX, 0, 0));
    int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    ASSERT_TRUE(count == 0 ? caret == 0 : caret >= 0 && caret < count) << "step " << step;
    ASSERT_TRUE(top >= 0 && (count == 0 ? top == 0 : top < count)) << "step " << step;
  }
}

TEST_F(Random, AnEditBoxAndAComboBoxKeepTheirInvariants) {
  HWND edit = make("EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 120, 30, 1);
  HWND combo = make("COMBOBOX", CBS_DROPDOWNLIST, 150, 10, 120, 130, 7);
  for (const char* s : {"one", "two", "three", "four", "five", "six", "seven", "eight"}) {
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  // Gives the paste keys something to insert, including a multi-byte character.
  host.set_host_clipboard("pasted \xE2\x82\xAC");
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Multi-byte characters are packed with their first byte lowest: 0xAC82E2 stands for the bytes
  // E2 82 AC, the same as in the clipboard text. 0xFF can't occur in valid UTF-8.
  const uint32_t chars[] = {'a', ' ', 0xA9C3, 0xAC82E2, 0x80989FF0, 0xFF, 8, 9, 13, 27};
  const int keys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, VK_BACK, VK_UP, VK_DOWN, VK_F4, VK_ESCAPE,
                      VK_RETURN, 'A', 'C', 'X', 'V', 'Z', VK_INSERT};
  const int modifiers[] = {0, VK_SHIFT, VK_CONTROL, VK_MENU};
  for (int step = 0; step < 3000; ++step) {
    int x = pick(300), y = pick(200);
    switch (pick(8)) {
      case 0: {
        winsys::HostEvent e{winsys::HostEvent::Char};
        e.window = parent;
        e.ch = chars[pick(10)];
        winsys::host_event(e);
        // Delivers the queued character before the checks below read the edit box.
        pump();
        break;
      }
      case 1: {
        int m = modifiers[pick(4)];
        if (m) hold(m);
        key(keys[pick(17)]);
        if (m) release(m);
        break;
      }
      case 2: down(x, y, pick(3) == 0); break;
      case 3: move(x, y); break;
      case 4: up(x, y); break;
      // Start is 0 to 39 and end -1 to 38, so they may be reversed or past the text. Picks of 30
      // and 5 ask for 30 to 4, yet EM_GETSEL must report an ordered range.
      case 5: SendMessage(edit, EM_SETSEL, 0, MAKELONG(pick(40), pick(40) - 1)); break;
      // Covers -1, which clears the selection, and 8, one past the last entry.
      case 6: SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(pick(10) - 1), 0); break;
      case 7: SetFocus(pick(2) ? edit : combo); break;
    }
    std::string text = text_of(edit);
    LRESULT s = SendMessage(edit, EM_GETSEL, 0, 0);
    ASSERT_LE(LOWORD(s), HIWORD(s)) << "step " << step;
    ASSERT_LE(HIWORD(s), text.size()) << "step " << step;
    ASSERT_EQ(static_cast<size_t>(GetWindowTextLength(edit)), text.size()) << "step " << step;
    LRESULT cur = SendMessage(combo, CB_GETCURSEL, 0, 0);
    // The loop never adds or removes entries, so the bound stays at the eight strings added above.
    ASSERT_TRUE(cur == CB_ERR || (cur >= 0 && cur < 8)) << "step " << step;
  }
}

}  // namespace
}  // namespace ctltest
