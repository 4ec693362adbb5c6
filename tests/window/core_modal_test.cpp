// Dialogs, message boxes and the system menu: their own loops, keys, owners.
#include "core_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace coretest {
namespace {

using Modal = Core;

// ---------------------------------------------------------------- DialogBox

struct AboutLog {
  // What the procedure received, in order. The tests compare the whole list, so a command that
  // arrives twice or not at all shows up.
  std::vector<std::string> events;
  // Set at WM_INITDIALOG and kept after the dialog ends, so the steps can send keys to it and a
  // test can ask IsWindow about the old handle.
  HWND dialog = 0;
  // Differs from the button ids 1 and 5, so a result of 42 shows that the value came through
  // EndDialog and not from the button pressed.
  int result_on_ok = 42;
} about;

// Ends on id 1 only, as the program's About procedure does.
BOOL about_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG:
      about.dialog = dlg;
      about.events.push_back("init");
      return TRUE;
    case WM_COMMAND:
      // The entry holds the id and the high word of lParam, "command 1 0" for OK. It is written
      // before EndDialog, so the command that ends the dialog is in the list too.
      about.events.push_back("command " + std::to_string(wParam) + " " + std::to_string(HIWORD(lParam)));
      if (wParam == 1) EndDialog(dlg, about.result_on_ok);
      return FALSE;
    default:
      return FALSE;
  }
}

// Positions and sizes are in dialog units, not pixels. The order of the items matters: OK stands
// before More, so it is the first tab stop, and the label with id -1 has no WS_TABSTOP and is
// passed over.
winsys::DialogTemplate about_template() {
  winsys::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.x = 18;
  t.y = 18;
  t.cx = 155;
  t.cy = 102;
  t.caption = "About";
  t.items = {
      {"STATIC", "line one", WS_VISIBLE | SS_LEFT, 10, 10, 100, 8, -1},
      {"BUTTON", "&OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 59, 70, 36, 14, 1},
      {"BUTTON", "&More", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 100, 70, 36, 14, 5},
  };
  return t;
}

class Dialogs : public Core {
 protected:
  void SetUp() override {
    Core::SetUp();
    // The log is shared by the whole file, so each test starts from a fresh one; otherwise the
    // events of the previous dialog would still be in the list.
    about = AboutLog{};
    winsys::register_dialog_template("Dialog_2", about_template());
    owner = top("Owner", 640, 480);
    edit = child(owner, "E", 0, 0, 50, 20);
    pump();
    // Gives the owner a focused control before the dialog opens, so a test can see the focus
    // return to this child and not just to the owner window.
    SetFocus(edit);
  }
  // Runs the dialog with the script: each step runs when the dialog is idle.
  int run(std::vector<std::function<void()>> steps) {
    size_t next = 0;
    // The lambda holds its own copy of the steps and of the position, hence mutable. When the
    // steps run out while the dialog is still open it throws, with the events seen so far in the
    // text; without that the modal loop would go on waiting for input.
    host.on_idle = [this, steps, next]() mutable {
      if (next >= steps.size()) {
        std::string seen;
        for (const std::string& e : about.events) seen += " [" + e + "]";
        throw std::runtime_error("dialog still open after the script:" + seen);
      }
      // The position moves on before the step runs, so a step that throws or leads to another idle
      // call is not run twice.
      steps[next++]();
    };
    return DialogBox(0, "Dialog_2", owner, about_proc);
  }
  HWND owner = 0, edit = 0;
};

TEST_F(Dialogs, EscDoesNothingWhenTheProcedureIgnoresItAndEnterEnds) {
  bool owner_disabled = false;
  int focus_in_dialog = 0;
  // Esc comes in as command 2, which the procedure logs and ignores, so the dialog is still there
  // for the second step. Enter then presses the default button, command 1, and EndDialog hands
  // back 42.
  int result = run({
      [&] {
        owner_disabled = !IsWindowEnabled(owner);
        focus_in_dialog = GetDlgCtrlID(GetFocus());
        press(VK_ESCAPE, about.dialog);
      },
      [&] { press(VK_RETURN, about.dialog); },
  });
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(owner_disabled);
  EXPECT_EQ(about.events, (std::vector<std::string>{"init", "command 2 0", "command 1 0"}));
  EXPECT_EQ(focus_in_dialog, 1) << "TRUE from WM_INITDIALOG focuses the first tab stop";
  EXPECT_FALSE(IsWindow(about.dialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetFocus(), edit) << "the focus comes back to the owner's control";
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(Dialogs, TabMovesBetweenTabStopsAndEnterPressesTheFocusedButton) {
  std::vector<int> focus_ids;
  // The focus starts on OK (1). Tab moves it to More (5), Shift+Tab back to 1, and the next Tab to
  // 5 again, where Enter sends command 5 and not the default button's 1. The dialog therefore
  // stays open until Alt+O. Each focus is read one step later, after the loop has handled the
  // keys.
  int result = run({
      [&] { press(VK_TAB, about.dialog); },
      [&] {
        focus_ids.push_back(GetDlgCtrlID(GetFocus()));
        key_down(VK_SHIFT, about.dialog);
        press(VK_TAB, about.dialog);
        key_up(VK_SHIFT, about.dialog);
      },
      [&] {
        focus_ids.push_back(GetDlgCtrlID(GetFocus()));
        press(VK_TAB, about.dialog);
        press(VK_RETURN, about.dialog);  // on "&More": its own id, which the procedure ignores
      },
      [&] {
        key_down(VK_MENU, about.dialog);  // Alt+O: the OK button's mnemonic
        press('O', about.dialog);
        key_up(VK_MENU, about.dialog);
      },
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(focus_ids, (std::vector<int>{5, 1}));
  EXPECT_EQ(about.events, (std::vector<std::string>{"init", "command 5 0", "command 1 0"}));
}

TEST_F(Dialogs, ClickingOkEnds) {
  int result = run({[&] {
    HWND ok = GetDlgItem(about.dialog, 1);
    winsys::WindowInfo info;
    winsys::window_info(ok, &info);
    // The button's rectangle is relative to the dialog, and the click is addressed to the dialog
    // as the host's window, so the two fit without conversion. Three pixels in from the corner
    // lies inside the button.
    click(about.dialog, info.rect.left + 3, info.rect.top + 3);
  }});
  EXPECT_EQ(result, 42);
  EXPECT_EQ(about.events.back(), "command 1 0");
}

TEST_F(Dialogs, DialogUnitsFollowTheTextMeasure) {
  winsys::WindowInfo dlg, ok;
  int result = run({[&] {
    winsys::window_info(about.dialog, &dlg);
    winsys::window_info(GetDlgItem(about.dialog, 1), &ok);
    // Ends the dialog from outside its procedure; the 3 must come back from DialogBox unchanged.
    EndDialog(about.dialog, 3);
  }});
  EXPECT_EQ(result, 3);
  // The fixed measure: 7 pixels a character, 16 a line: x * 7 / 4, y * 16 / 8.
  RECT owner_rect;
  // The dialog's place is measured from its owner's corner, the button's from the dialog. Integer
  // division drops the rest: 18 * 7 / 4 is 31, 155 * 7 / 4 is 271, and 59 * 7 / 4 is 103.
  GetWindowRect(owner, &owner_rect);
  EXPECT_EQ(dlg.rect.left - owner_rect.left, 18 * 7 / 4);
  EXPECT_EQ(dlg.rect.top - owner_rect.top, 18 * 2);
  EXPECT_EQ(dlg.rect.right - dlg.rect.left, 155 * 7 / 4);
  EXPECT_EQ(dlg.rect.bottom - dlg.rect.top, 102 * 2);
  EXPECT_EQ(ok.rect.left, 59 * 7 / 4);
  EXPECT_EQ(ok.rect.top, 70 * 2);
  EXPECT_EQ(ok.rect.right - ok.rect.left, 36 * 7 / 4);
  EXPECT_EQ(ok.rect.bottom - ok.rect.top, 14 * 2);
  EXPECT_EQ(winsys::modal_top(), 0);
}

TEST_F(Dialogs, UnknownTemplateFailsAndTheQuitEndsTheLoop) {
  // A name that was never registered answers -1, the same result as a loop ended by a quit below.
  EXPECT_EQ(DialogBox(0, "Nope", owner, about_proc), -1);
  int result = run({[&] { PostQuitMessage(0); }});
  EXPECT_EQ(result, -1);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT) << "the quit stays for the loop outside";
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, TheModalLoopKeepsOwnerAndDialogTidyWhenTheDriverThrows) {
  // The exception leaves through DialogBox itself, so EndDialog is never called. The owner must
  // still be enabled again, the dialog window gone and the modal entry removed.
  EXPECT_THROW(run({[&] { throw std::runtime_error("end of script"); }}), std::runtime_error);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(winsys::top_level_windows(), std::vector<HWND>{owner});
  EXPECT_EQ(winsys::modal_top(), 0);
}

// ---------------------------------------------------------------- MessageBox

TEST_F(Modal, MessageBoxAnswersItsDefaultOrTheQueuedAnswer) {
  HWND w = top("W");
  HWND e = child(w, "E", 0, 0, 50, 20);
  pump();
  SetFocus(e);
  bool owner_disabled_meanwhile = false;
  HWND modal_meanwhile = 0;
  // Called while the box is up, the one moment at which the disabled owner and the modal window
  // can be observed; by the time MessageBox returns both are undone.
  host.on_message_box = [&](const headless::MessageBoxRecord&) {
    owner_disabled_meanwhile = !IsWindowEnabled(w);
    modal_meanwhile = winsys::modal_top();
  };
  // The second button of a Yes/No box is No, so the default answer is IDNO. Without MB_DEFBUTTON2
  // it is the first, Yes. A queued answer goes before the default and serves one box.
  EXPECT_EQ(MessageBox(w, "Sure?", "Q", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_TRUE(owner_disabled_meanwhile);
  EXPECT_NE(modal_meanwhile, 0);
  EXPECT_EQ(MessageBox(w, "Sure?", "Q", MB_YESNO | MB_ICONQUESTION), IDYES);
  host.queue_answer(IDYES);
  EXPECT_EQ(MessageBox(w, "Sure?", "Q", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(MessageBox(0, "Sorry", "Out of Memory", MB_OK | MB_ICONHAND), IDOK);
  host.queue_answer(IDYES);
  // An OK box has no Yes button, so the queued IDYES is refused with an exception. The refused box
  // leaves no record: five calls succeed or throw, and four records remain, the last being the box
  // without an owner.
  EXPECT_THROW(MessageBox(w, "Note", "", MB_OK | MB_ICONEXCLAMATION), headless::BadAnswer);
  ASSERT_EQ(host.message_boxes.size(), 4u);
  EXPECT_EQ(host.message_boxes[3].text, "Sorry");
  EXPECT_EQ(host.message_boxes[3].caption, "Out of Memory");
  EXPECT_EQ(host.message_boxes[3].style, MB_OK | MB_ICONHAND);
  EXPECT_EQ(host.message_boxes[3].answer, IDOK);
  EXPECT_TRUE(IsWindowEnabled(w));
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(winsys::top_level_windows(), std::vector<HWND>{w}) << "every box is gone, also the refused one";
  EXPECT_EQ(host.beeps, 0) << "a box makes no beep of its own";
}

// A host that leaves boxes to their keys.
class KeyHost : public headless::HeadlessBackend {
 public:
  // False means the host gives no answer, so MessageBox runs its own loop and the keys sent from
  // on_idle decide.
  bool answer_message_box(HWND, const char*, const char*, UINT, int*) override { return false; }
};

TEST_F(Modal, MessageBoxKeys) {
  KeyHost keys;
  winsys::set_backend(&keys);
  HWND w = top("W");
  pump();
  struct Case {
    const char* name;
    UINT style;
    std::vector<std::vector<int>> presses;  // one list of keys per idle turn; {VK_MENU, k} is Alt+k
    int expected;
  };
  const Case cases[] = {
      {"Enter on OK", MB_OK, {{VK_RETURN}}, IDOK},
      {"Esc on OK", MB_OK | MB_ICONEXCLAMATION, {{VK_ESCAPE}}, IDOK},
      {"Enter on the default No", MB_YESNO | MB_DEFBUTTON2, {{VK_RETURN}}, IDNO},
      {"Esc on Yes/No does nothing, then Y", MB_YESNO | MB_DEFBUTTON2, {{VK_ESCAPE}, {'Y'}}, IDYES},
      {"Tab then Enter", MB_YESNO, {{VK_TAB}, {VK_RETURN}}, IDNO},
      {"Alt+N", MB_YESNO, {{VK_MENU, 'N'}}, IDNO},
  };
  for (const Case& c : cases) {
    size_t turn = 0;
    keys.on_idle = [&] {
      if (turn >= c.presses.size()) throw std::runtime_error(std::string(c.name) + ": box still open");
      HWND box = winsys::modal_top();
      const std::vector<int>& k = c.presses[turn++];
      // In a list of two the first key is held down around the second, as with {VK_MENU, 'N'}.
      if (k.size() == 2) key_down(k[0], box);
      key_down(k.back(), box);
      // A bare letter also brings its character in lower case, 'Y' giving 'y'. With Alt held no
      // plain character is sent, so the mnemonic has to work from the key alone.
      if (k.back() >= 'A' && k.back() <= 'Z' && k.size() == 1) chr(static_cast<uint32_t>(k.back() - 'A' + 'a'), box);
      key_up(k.back(), box);
      if (k.size() == 2) key_up(k[0], box);
    };
    EXPECT_EQ(MessageBox(w, "text", "", c.style), c.expected) << c.name;
    EXPECT_TRUE(IsWindowEnabled(w)) << c.name;
  }
}

TEST_F(Modal, AccelaratorsOfADisabledOwnerStayQuietWhileABoxRuns) {
  KeyHost keys;
  winsys::set_backend(&keys);
  HWND w = top("W");
  pump();
  winsys::register_accelerators("Acc", {{0x93, VK_RETURN, 2}});
  HACCEL acc = LoadAccelerators(0, "Acc");
  // An owner's loop that offers everything to its accelerators first still gets nothing.
  int commands = 0;
  // Counts commands that reach the owner and returns false, so each message still gets its normal
  // handling.
  on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (hwnd == w && msg == WM_COMMAND) ++commands;
    return false;
  };
  keys.on_idle = [&] {
    HWND box = winsys::modal_top();
    // The key is addressed to the box but offered to the owner's table, where Enter is bound to
    // command 2. The answer must be 0 because the owner is disabled. The real Enter that follows
    // closes the box.
    MSG m{box, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_EQ(TranslateAccelerator(w, acc, &m), 0);
    press(VK_RETURN, box);
  };
  EXPECT_EQ(MessageBox(w, "x", "", MB_OK), IDOK);
  EXPECT_EQ(commands, 0);
}

// ---------------------------------------------------------------- the system menu

TEST_F(Modal, SystemMenuByKeys) {
  HWND w = top("W");
  HWND e = child(w, "E", 0, 0, 50, 20);
  pump();
  SetFocus(e);
  HMENU menu = GetSystemMenu(w, FALSE);
  ASSERT_NE(menu, 0);
  // Asking again gives the same menu, so the items appended below are still there when the menu
  // opens.
  EXPECT_EQ(GetSystemMenu(w, FALSE), menu);
  EXPECT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenu(menu, MF_STRING, 10, "&About ..."));
  struct Case {
    const char* name;
    std::vector<std::vector<int>> turns;  // keys while the menu is open; letters come with their character
    std::string command;                  // the WM_SYSCOMMAND that follows, "" for none
  };
  // The selection starts on Close, as the default host offers no window moves. Down skips the
  // separator and lands on About; Up wraps to About as well, and a second Up goes to Close. 61536
  // is SC_CLOSE. A greyed letter leaves the menu open, which is why M needs a turn with Esc after
  // it.
  const Case cases[] = {
      {"A chooses About", {{'A'}}, "10"},
      {"Esc closes it", {{VK_ESCAPE}}, ""},
      {"M is greyed (Move)", {{'M'}, {VK_ESCAPE}}, ""},
      {"Down from Close reaches About", {{VK_DOWN, VK_RETURN}}, "10"},
      {"Up twice wraps back to Close", {{VK_UP, VK_UP, VK_RETURN}}, "61536"},
      {"Up once wraps to About", {{VK_UP, VK_RETURN}}, "10"},
      {"C is Close", {{'C'}}, "61536"},
  };
  for (const Case& c : cases) {
    size_t turn = 0;
    bool menu_seen = false;
    host.on_idle = [&] {
      HWND popup = winsys::modal_top();
      if (!popup) throw std::runtime_error(std::string(c.name) + ": no menu");
      menu_seen = true;
      if (turn >= c.turns.size()) throw std::runtime_error(std::string(c.name) + ": menu still open");
      for (int k : c.turns[turn]) {
        key_down(k);
        if (k >= 'A' && k <= 'Z') chr(static_cast<uint32_t>(k - 'A' + 'a'));
        key_up(k);
      }
      ++turn;
    };
    std::vector<std::string> commands;
    on_message = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* answer) {
      // SC_KEYMENU is let through because its default handling opens the menu. Other system
      // commands are recorded and answered here; SC_CLOSE would otherwise destroy the window that
      // the next cases use again.
      if (hwnd == w && msg == WM_SYSCOMMAND && wParam != SC_KEYMENU) {
        commands.push_back(std::to_string(wParam));
        *answer = 0;
        return true;  // keep the window open
      }
      return false;
    };
    log().clear();
    // Alt+Space as the host would report it, which becomes SC_KEYMENU on its way through the
    // queue.
    key_down(VK_MENU);
    press(VK_SPACE);
    key_up(VK_MENU);
    pump();  // opens the menu, runs its loop, posts the command
    pump();
    EXPECT_TRUE(menu_seen) << c.name;
    // No command has to mean an empty list, not a list holding one empty string.
    EXPECT_EQ(commands, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command})
        << c.name;
    EXPECT_EQ(winsys::top_level_windows(), std::vector<HWND>{w}) << c.name;
    EXPECT_EQ(GetFocus(), e) << c.name << ": the menu does not take the focus";
    EXPECT_TRUE(recorded(WM_CHAR).empty()) << c.name << ": the menu's letters reach nobody else";
  }
  // The handler refers to variables local to the loop, so it must not outlive them.
  on_message = nullptr;
}

// A host with a window manager that can do what `can` holds, and records what it was asked.
struct ManagedHost : headless::HeadlessBackend {
  std::vector<WPARAM> can;
  std::vector<WPARAM> done;
  // Decides whether an item is offered or greyed, and whether a command sent directly is passed
  // on. The host merely records the request, so no window really moves.
  bool can_do_window_command(HWND, WPARAM command) override {
    return std::find(can.begin(), can.end(), command) != can.end();
  }
  void do_window_command(HWND, WPARAM command) override { done.push_back(command); }
};

TEST_F(Modal, SystemMenuOffersTheWindowManagersMoves) {
  const std::vector<WPARAM> all = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE};
  // This style has a caption and a system menu but no sizing frame and no maximize box, so Size
  // and Maximize stay greyed even when the host can do them.
  const DWORD dialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  struct Case {
    const char* name;
    std::vector<WPARAM> can;  // what the window manager can do now
    DWORD style;
    int letter;               // the mnemonic pressed; Esc follows when the item is greyed
    std::vector<WPARAM> done;  // what the window manager is asked to do
  };
  const Case cases[] = {
      {"no window manager: Move stays greyed", {}, WS_OVERLAPPEDWINDOW, 'M', {}},
      {"no window manager: Maximize stays greyed", {}, WS_OVERLAPPEDWINDOW, 'X', {}},
      {"M moves", all, WS_OVERLAPPEDWINDOW, 'M', {SC_MOVE}},
      {"S sizes", all, WS_OVERLAPPEDWINDOW, 'S', {SC_SIZE}},
      {"N minimises", all, WS_OVERLAPPEDWINDOW, 'N', {SC_MINIMIZE}},
      {"X maximises", all, WS_OVERLAPPEDWINDOW, 'X', {SC_MAXIMIZE}},
      {"R restores when the host can", all, WS_OVERLAPPEDWINDOW, 'R', {SC_RESTORE}},
      {"R is greyed while there is nothing to restore", {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE},
       WS_OVERLAPPEDWINDOW, 'R', {}},
      {"a Wayland host: Move greyed, Maximize offered", {SC_MINIMIZE, SC_MAXIMIZE}, WS_OVERLAPPEDWINDOW, 'M', {}},
      {"a dialog moves", all, dialog, 'M', {SC_MOVE}},
      {"a dialog has no frame to size", all, dialog, 'S', {}},
      {"a dialog has no Maximize", all, dialog, 'X', {}},
  };
  ManagedHost managed;
  winsys::set_backend(&managed);
  for (const Case& c : cases) {
    managed.can = c.can;
    managed.done.clear();
    HWND w = top("W", 400, 300, c.style);
    // Keys sent without a window go to main_window, which has to be this case's window, since each
    // case makes and destroys its own.
    main_window = w;
    pump();
    size_t turn = 0;
    managed.on_idle = [&] {
      if (!winsys::modal_top()) throw std::runtime_error(std::string(c.name) + ": no menu");
      // A letter that chooses an item closes the menu after one idle turn. A greyed one leaves it
      // open, a second turn sends Esc, and the count becomes 2, which is checked below.
      if (turn++ == 0) {
        key_down(c.letter);
        chr(static_cast<uint32_t>(c.letter - 'A' + 'a'));
        key_up(c.letter);
      } else {
        press(VK_ESCAPE);
      }
    };
    // Sending SC_KEYMENU with a space opens the system menu directly, with no Alt+Space; the pump
    // then dispatches the command that was chosen.
    SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    pump();
    EXPECT_EQ(managed.done, c.done) << c.name;
    EXPECT_EQ(turn, c.done.empty() ? 2u : 1u) << c.name << ": a greyed item does not close the menu";
    // Sent by anyone, a command the window manager cannot do now does nothing.
    managed.done.clear();
    managed.can.clear();
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_TRUE(managed.done.empty()) << c.name;
    DestroyWindow(w);
    pump();
  }
  // The managed host is local to this test, so the fixture's host takes its place again before it
  // goes away.
  winsys::set_backend(&host);
}

TEST_F(Modal, SystemMenuClick) {
  HWND w = top("W");
  pump();
  AppendMenu(GetSystemMenu(w, FALSE), MF_STRING, 10, "&About ...");
  UINT chosen = 0;
  on_message = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* answer) {
    if (hwnd == w && msg == WM_SYSCOMMAND && wParam == 10) {
      chosen = 10;
      *answer = 0;
      return true;
    }
    return false;
  };
  host.on_idle = [&] {
    HWND popup = winsys::modal_top();
    ASSERT_NE(popup, 0);
    RECT r;
    GetClientRect(popup, &r);
    // The appended About is the bottom item, so a point 8 pixels above the lower edge hits it
    // whatever the number of items above.
    click(popup, 10, r.bottom - 8);  // the last item
  };
  SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  pump();
  EXPECT_EQ(chosen, 10u);
  // TRUE puts the standard menu back and answers 0 instead of a handle.
  EXPECT_EQ(GetSystemMenu(w, TRUE), 0);
}

}  // namespace
}  // namespace coretest
