// The rules the program relies on, played through the real controls the way the program uses
// them: a main window with an edit box, a button, a list, its accelerator table, its message loop
// (accelerators first) and its one-message pump during long work.
#include <cstring>

#include "core_fixture.h"

namespace coretest {
namespace {

constexpr int kIdEdit = 1, kIdSearch = 2, kIdList = 8, kIdTab = 105;

class Rules : public Core {
 protected:
  void SetUp() override {
    Core::SetUp();
    // Each entry is flags, key and command id. Enter and Alt+S share the search id, so both give
    // the same command.
    winsys::register_accelerators("Accelerators_1", {{0x13, 'F', 1},
                                                      {0x03, VK_RETURN, kIdSearch},
                                                      {0x03, VK_TAB, kIdTab},
                                                      {0x93, 'S', kIdSearch}});
    accel = LoadAccelerators(0, "Accelerators_1");
    main = top("WINDOW", 640, 480);
    search = child(main, "SEARCHWND", 5, 15, 90, 30, kIdSearch, BS_DEFPUSHBUTTON, "BUTTON", "&Search");
    edit = child(main, "EDITWND", 100, 25, 200, 30, kIdEdit, WS_BORDER | ES_AUTOHSCROLL, "EDIT");
    list = child(main, "FOUNDWND", 5, 115, 600, 300, kIdList, WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY,
                 "LISTBOX");
    ASSERT_NE(search, 0);
    ASSERT_NE(edit, 0);
    ASSERT_NE(list, 0);
    loop();
    SetFocus(edit);
    // Comes after SetFocus, because the edit's focus notification would otherwise be the first
    // command each test sees.
    log().clear();
  }

  // The program's loop body for every waiting message: accelerators first.
  void loop() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      // A translated message is finished. Passing it on would also hand Enter to the focused edit
      // and turn it into a character.
      if (TranslateAccelerator(main, accel, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  // The pump of long work: at most one message; list clicks dropped when asked.
  void pump_one(bool drop_list_clicks) {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) return;
    if (TranslateAccelerator(main, accel, &m)) return;
    // The message has already left the queue, so returning here loses it for good. Only presses in
    // the list's client area match; those on its scroll bar carry another message number and go
    // through.
    if (drop_list_clicks && m.hwnd == list && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)) return;
    TranslateMessage(&m);
    DispatchMessage(&m);
    // Paints right away, since a queued paint would wait until no other message is left, and one
    // pass takes a single message.
    UpdateWindow(main);
  }

  // Commands that reached the main window, as "id code".
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const MSG& m : log().messages) {
      if (m.hwnd == main && m.message == WM_COMMAND) {
        // The code tells where a command came from: "2 1" is the search id from an accelerator, "2
        // 0" a click on the button itself.
        out.push_back(std::to_string(m.wParam) + " " + std::to_string(HIWORD(m.lParam)));
      }
    }
    return out;
  }

  std::string text_of(HWND hwnd) {
    char buf[300];
    GetWindowText(hwnd, buf, sizeof buf);
    return buf;
  }

  void type(const std::string& s) {
    for (char c : s) {
      // Turns a small letter into its key code, 'b' into 'B'; other characters are used as their
      // own key code, which suits digits and the space. The text comes from the character event,
      // not from the key.
      int vk = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      key_down(vk);
      chr(static_cast<unsigned char>(c));
      key_up(vk);
    }
  }

  void click_in(HWND control, int x, int y, bool dbl = false) {
    winsys::WindowInfo info;
    // The control's rectangle is relative to the main window, so adding its corner turns a point
    // in the control into one the host would report.
    winsys::window_info(control, &info);
    // Only the press carries the double-click mark; the release is a plain one.
    mouse(winsys::HostEvent::MouseDown, main, info.rect.left + x, info.rect.top + y, dbl);
    mouse(winsys::HostEvent::MouseUp, main, info.rect.left + x, info.rect.top + y);
  }

  HACCEL accel = 0;
  HWND main = 0, search = 0, edit = 0, list = 0;
};

TEST_F(Rules, EnterWithTheEditFocusedIsTheSearchCommandAndTypingArrivesOnce) {
  type("ab");
  press(VK_RETURN);
  press(VK_BACK);
  loop();
  EXPECT_EQ(text_of(edit), "a") << "each character once, Backspace through TranslateMessage";
  std::vector<std::string> got = commands();
  // The edit's own notifications come with their codes; the accelerator's with code 1.
  std::vector<std::string> accel_commands;
  // The edit's notifications start with its own id 1, so they drop out here and one Enter must
  // leave exactly one entry.
  for (const std::string& c : got) {
    if (c == "2 1") accel_commands.push_back(c);
  }
  EXPECT_EQ(accel_commands, std::vector<std::string>{"2 1"});
  key_down(VK_SHIFT);
  press(VK_TAB);
  key_up(VK_SHIFT);
  // Removes the commands of the first part, so that the check sees only what Shift+Tab caused.
  log().clear();
  loop();
  for (const std::string& c : commands()) EXPECT_NE(c, "105 1") << "Shift+Tab is not Tab";
}

TEST_F(Rules, WhatTheProgramSendsNeverNotifies) {
  SetWindowText(edit, "query");
  SendMessage(search, BM_SETCHECK, 1, 0);
  SetWindowText(search, "&Stop Search");
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\A.TXT"));
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\B.TXT"));
  SendMessage(list, LB_SETSEL, TRUE, 1);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // SetUp emptied the log, so anything here would come from the calls above: text, check mark,
  // added lines, selection and reset.
  EXPECT_TRUE(commands().empty());
  // A user's click does.
  click_in(search, 10, 10);
  loop();
  std::vector<std::string> clicks;
  for (const std::string& c : commands()) {
    // Keeps every code of the search button and leaves out the edit's notification about losing
    // the focus.
    if (c.rfind("2 ", 0) == 0) clicks.push_back(c);
  }
  EXPECT_EQ(clicks, std::vector<std::string>{"2 0"});
  EXPECT_EQ(GetFocus(), search) << "a click gives a button the focus";
}

TEST_F(Rules, DuringASearchTheFocusedEditIsDisabledAndEnterAndAltSStillStopIt) {
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\A.TXT"));
  EnableWindow(edit, FALSE);
  // Disabling the focused window leaves no focus at all. The keys below must still reach the
  // accelerators, which look at the message and not at who has the focus.
  EXPECT_EQ(GetFocus(), 0);
  log().clear();
  press(VK_RETURN);
  key_down(VK_MENU);
  press('S');
  key_up(VK_MENU);
  // Alt+Q matches nothing and does nothing.
  key_down(VK_MENU);
  press('Q');
  key_up(VK_MENU);
  // A pass that finds nothing waiting returns at once, so spare passes do no harm.
  for (int i = 0; i < 20; ++i) pump_one(true);
  EXPECT_EQ(commands(), (std::vector<std::string>{"2 1", "2 1"}));
  EXPECT_EQ(host.beeps, 0);
  EXPECT_TRUE(IsWindow(main));
}

TEST_F(Rules, DroppedListClicksStillLetTheUserScroll) {
  // Far more lines than fit into 300 pixels, so the list has somewhere to scroll.
  for (int i = 0; i < 200; ++i) {
    std::string line = "C:\\DIR\\FILE" + std::to_string(i) + ".TXT";
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  loop();
  log().clear();
  winsys::WindowInfo info;
  winsys::window_info(list, &info);
  // The width is 600, so width - 8 = 592 lies on the vertical bar. The height 300 - 16 - 8 = 276
  // is on its down arrow, just above the horizontal bar along the bottom.
  int width = info.rect.right - info.rect.left;
  // A click on a line is dropped by the pump: no selection, no focus.
  click_in(list, 50, 30);
  // A click on the vertical scroll bar's down arrow is a non-client click and scrolls.
  click_in(list, width - 8, 300 - 16 - 8);
  for (int i = 0; i < 20; ++i) pump_one(true);
  // Selection and focus come with the press, so dropping the press prevents both, even though its
  // release still reaches the list.
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
  EXPECT_NE(GetFocus(), list) << "the dropped click gave no focus";
  EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0) << "the scroll-bar click scrolled";
  for (const std::string& c : commands()) EXPECT_NE(c, "8 1") << "no selection change from a dropped click";
}

TEST_F(Rules, AUsersListClickNotifiesEveryTimeAndTheDoubleClickComesWithTheSecondPress) {
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\A.TXT"));
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\B.TXT"));
  loop();
  log().clear();
  // Half of this height is the middle of the first line, whatever the font.
  int line_height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  click_in(list, 20, line_height / 2);
  click_in(list, 20, line_height / 2);  // the same line again
  loop();
  std::vector<std::string> selchanges;
  for (const std::string& c : commands()) {
    if (c == "8 1") selchanges.push_back(c);
  }
  EXPECT_EQ(selchanges.size(), 2u) << "LBN_SELCHANGE each time, even when nothing changes";
  // Starts the count afresh for the double click, which is a full click followed by a press marked
  // as double.
  log().clear();
  click_in(list, 20, line_height / 2);
  winsys::WindowInfo info;
  winsys::window_info(list, &info);
  mouse(winsys::HostEvent::MouseDown, main, info.rect.left + 20, info.rect.top + line_height / 2, true);
  mouse(winsys::HostEvent::MouseUp, main, info.rect.left + 20, info.rect.top + line_height / 2);
  loop();
  std::vector<std::string> got = commands();
  EXPECT_NE(std::find(got.begin(), got.end(), "8 2"), got.end()) << "LBN_DBLCLK";
}


// Only id 1 ends this dialog. Esc sends another id, so the dialog stays open.
BOOL about_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && wParam == 1) EndDialog(dlg, 0);
  return FALSE;
}

TEST_F(Rules, AboutFromTheSystemMenuThenAltF4EndsTheMessageLoop) {
  winsys::DialogTemplate about;
  about.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  about.x = about.y = 18;
  about.cx = 155;
  about.cy = 102;
  about.caption = "About";
  about.items = {{"BUTTON", "&OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 59, 70, 36, 14, 1}};
  winsys::register_dialog_template("Dialog_2", about);
  AppendMenu(GetSystemMenu(main, FALSE), MF_SEPARATOR, 0, nullptr);
  AppendMenu(GetSystemMenu(main, FALSE), MF_STRING, 10, "&About ...");
  std::vector<std::string> seen;
  on_message = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* answer) {
    if (hwnd == main && msg == WM_SYSCOMMAND && wParam == 10) {
      seen.push_back("about");
      // Runs a nested loop inside the handling of this message. That loop also calls host.on_idle,
      // so the script goes on while the dialog is open, and "about closed" is noted only after
      // Enter.
      DialogBox(0, "Dialog_2", main, about_dialog_proc);
      seen.push_back("about closed");
      *answer = 0;
      return true;
    }
    // Links closing the window to the end of the loop: Alt+F4 destroys it, and the quit posted
    // here makes GetMessage return FALSE.
    if (hwnd == main && msg == WM_DESTROY) PostQuitMessage(0);
    return false;
  };
  // The script: each line runs when the program is idle.
  std::vector<std::function<void()>> script = {
      [&] {  // the system menu's About item, all keys at once
        // The keys are queued before the menu exists; its loop then finds the A already waiting
        // and picks About without another idle call.
        key_down(VK_MENU);
        press(VK_SPACE);
        key_up(VK_MENU);
        key_down('A');
        chr('a');
        key_up('A');
      },
      [&] {
        seen.push_back(winsys::modal_top() && !IsWindowEnabled(main) ? "dialog waits" : "no dialog");
        press(VK_ESCAPE);  // does nothing
      },
      [&] {
        seen.push_back(winsys::modal_top() ? "still open" : "closed by Esc");
        press(VK_RETURN);
      },
      [&] {
        seen.push_back(GetFocus() == edit ? "focus back in the edit" : "focus lost");
        key_down(VK_MENU);
        press(VK_F4);
        key_up(VK_MENU);
      },
  };
  size_t line = 0;
  host.on_idle = [&] {
    // Reached only if Alt+F4 did not end the loop; the exception turns an endless wait into a
    // failure.
    if (line >= script.size()) throw std::runtime_error("end: running");
    script[line++]();
  };
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    if (TranslateAccelerator(main, accel, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(m.wParam, 0u);
  // The order proves the nesting: both dialog steps lie between "about" and "about closed", and
  // the focus is back before the window closes.
  EXPECT_EQ(seen, (std::vector<std::string>{"about", "dialog waits", "still open", "about closed",
                                            "focus back in the edit"}));
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(winsys::top_level_windows().empty());
}

}  // namespace
}  // namespace coretest
