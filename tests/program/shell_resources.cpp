// The accelerator table, the About dialog's template and the single-instance lock.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/instance_lock.h"
#include "app/common/resources.h"
#include "platform/window/winsys.h"
#include "shell/state.h"

namespace {

// Kept outside the test because a window procedure is a plain function pointer and can capture
// nothing. Each case clears it first, so no command carries over.
std::vector<std::string> commands;

LRESULT command_recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Writes the command and the high word of lParam, which is 1 for an accelerator: Alt+F becomes
  // "1/1", Tab "105/1".
  if (msg == WM_COMMAND) commands.push_back(std::to_string(wParam) + "/" + std::to_string(HIWORD(lParam)));
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(ShellResources, AcceleratorsDeliverTheirCommands) {
  reset_program();
  register_corvane_resources();
  WNDCLASS wc{};
  wc.lpfnWndProc = command_recorder;
  wc.lpszClassName = "Recorder";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND window = CreateWindow("Recorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  const HACCEL table = LoadAccelerators(1, "Accelerators_1");
  ASSERT_NE(table, 0);
  struct Case {
    bool alt;
    int key;
    const char* command;  // "" when nothing matches
  } cases[] = {
      {true, 'F', "1/1"},         {false, VK_RETURN, "2/1"}, {false, VK_TAB, "105/1"}, {true, 'R', "106/1"},
      {true, 'P', "107/1"},       {true, 'N', "5/1"},        {true, 'T', "6/1"},       {true, 'C', "3/1"},
      {true, 'A', "4/1"},         {true, 'L', "7/1"},        {true, 'I', "8/1"},       {true, 'S', "2/1"},
      {true, 'X', "108/1"},
      // Alt entries want Alt, plain ones want none.
      {false, 'S', ""},           {true, VK_RETURN, ""},     {true, VK_TAB, ""},       {true, 'Q', ""},
  };
  for (const Case& c : cases) {
    commands.clear();
    MSG msg{};
    msg.hwnd = window;
    // Alt is told twice, by the message kind and by the lParam flag, and the two must agree, as
    // they do in a real Alt key-down.
    msg.message = c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(c.key);
    msg.lParam = c.alt ? KF_ALTDOWN_LPARAM : 0;
    const std::string name = std::string(c.alt ? "Alt+" : "") + std::to_string(c.key);
    // No message loop runs here, so the command has to reach command_recorder before this call
    // returns; a merely posted one would leave the list empty.
    const int translated = TranslateAccelerator(window, table, &msg);
    EXPECT_EQ(translated != 0, c.command[0] != 0) << name;
    EXPECT_EQ(commands, c.command[0] ? std::vector<std::string>{c.command} : std::vector<std::string>{}) << name;
  }
  // Thirteen entries, the last one marking the end of the table.
  const std::vector<ACCEL> entries = corvane_accelerators();
  ASSERT_EQ(entries.size(), 13u);
  std::string flags;
  for (const ACCEL& a : entries) flags += std::to_string(a.fVirt) + " ";
  // The flags add up from virtual key 1, no-invert 2 and Alt 16: 19 is an Alt key, 3 a plain one
  // (Return and Tab), and 147 is 19 plus the end mark 128.
  EXPECT_EQ(flags, "19 3 3 19 19 19 19 19 19 19 19 19 147 ");
  reset_program();
}

// The keys beside the described table: five entries, none of them a key of the first table (a
// key there would never reach this one), Ctrl+C giving the Clip command 107.
TEST(ShellResources, MoreAcceleratorsBesideTheDescribedOnes) {
  const std::vector<ACCEL> more = corvane_more_accelerators();
  std::string entries;
  for (const ACCEL& a : more) entries += std::to_string(a.fVirt) + ":" + std::to_string(a.key) + ">" + std::to_string(a.cmd) + " ";
  // Each entry reads flags:key>command. With Shift 4 and Ctrl 8, 11:79 is Ctrl+O, 7:9 is
  // Shift+Tab, and 139:67 is Ctrl+C with the end mark.
  EXPECT_EQ(entries, "11:79>110 19:79>111 7:9>109 3:27>112 139:67>107 ");
  for (const ACCEL& a : more) {
    for (const ACCEL& b : corvane_accelerators()) {
      // The mask 0x1C keeps Shift, Ctrl and Alt only, so the end mark cannot hide a clash. Tab
      // stands in both tables but passes: 3 masks to 0, 7 to 4.
      EXPECT_FALSE(a.key == b.key && (a.fVirt & 0x1C) == (b.fVirt & 0x1C)) << "key " << a.key << " is in both tables";
    }
  }
}

TEST(ShellResources, AboutDialogTemplate) {
  const winsys::DialogTemplate dialog = corvane_about_dialog();
  EXPECT_EQ(dialog.style, WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  EXPECT_EQ(dialog.caption, "About CorVane v1.1");
  EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}), (std::vector<int>{18, 18, 155, 102}));
  int statics = 0, buttons = 0;
  for (const winsys::DialogItem& item : dialog.items) {
    if (item.class_name == "STATIC") {
      ++statics;
      EXPECT_EQ(item.id, -1);
      // Only the low four bits, the kind of static, are compared; the other style bits are left
      // open.
      EXPECT_EQ(item.style & 0x0F, SS_LEFT);
      EXPECT_FALSE(item.text.empty());
    } else {
      ++buttons;
      EXPECT_EQ(item.class_name, "BUTTON");
      EXPECT_EQ(item.text, "&OK");
      EXPECT_EQ(item.id, 1);
      EXPECT_EQ(item.style, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE);
      EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}), (std::vector<int>{59, 70, 36, 14}));
    }
  }
  EXPECT_EQ(statics, 6);
  EXPECT_EQ(buttons, 1);
}

TEST(ShellResources, InstanceLockIsHeldByTheFirstSocketOnly) {
  const std::string name = "corvane-test-" + std::to_string(getpid());
  // Starts as true so that the check after the first bind proves the call wrote false. The third
  // bind likewise finds true, left by the refused second one.
  bool in_use = true;
  const int first = instance_lock::bind_abstract(name, &in_use);
  ASSERT_GE(first, 0);
  EXPECT_FALSE(in_use);
  EXPECT_EQ(instance_lock::bind_abstract(name, &in_use), -1);
  EXPECT_TRUE(in_use) << "a second holder is told the name is taken";
  // An abstract socket name has no file to unlink: closing its last descriptor is what frees it.
  close(first);
  const int again = instance_lock::bind_abstract(name, &in_use);
  EXPECT_GE(again, 0) << "the lock vanishes with its socket";
  EXPECT_FALSE(in_use);
  close(again);
}

}  // namespace
