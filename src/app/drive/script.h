// The corvane-drive script: one command a line, read whole before the program starts.
//
// parse_script() is pure: it turns the script's text into commands, or names the first line it
// cannot accept (unknown command, malformed argument, a drive map that does not parse, a scene
// command after the command that starts the program). Nothing here touches the window system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dosfs.h"

namespace drive {

enum class Op {
  // scene: only before the program starts
  Drives, Cwd, Size, Maxavail, SecondCopy,
  // anywhere, starting nothing
  Answer, ClipboardBusy, ClipboardBroken, HostClipboard,
  // input
  Type, Key, Click, ClickLine, DblClick, Pick, Resize, SysmenuAbout, SysmenuClose, Close,
  // the rest
  Wait, Print, Screenshot, During,
};

enum class Answer { Ok, Yes, No };
enum class ClickModifier { None, Shift, Ctrl };
enum class PrintWhat { List, Selected, Status, Edit, Buttons, Checks, Combo, Focus, Clipboard, Mode, Layout, All,
                       Elapsed };

// One key with its modifiers, as `key` names it.
struct KeyStroke {
  int vk = 0;
  bool ctrl = false, shift = false, alt = false;
  uint32_t ch = 0;  // the WM_CHAR it makes (UTF-8 bytes, first in the low byte), 0 for none
};

struct Command {
  Op op = Op::Wait;
  int line = 0;                     // 1-based line of the script
  std::string text;                 // Type, HostClipboard, Cwd, Drives (the map as written),
                                    // Screenshot (the file), Click (a handle name of the
                                    // twelve, or the text of a dialog's control, "&" optional)
  std::vector<dosfs::Drive> drives; // Drives
  long long number = 0;             // Maxavail; ClickLine, DblClick, Pick (the line); During (N)
  int width = 0, height = 0;        // Size, Resize
  bool on = false;                  // ClipboardBusy, ClipboardBroken
  Answer answer = Answer::Ok;
  KeyStroke key;
  ClickModifier modifier = ClickModifier::None;
  PrintWhat what = PrintWhat::All;
  std::shared_ptr<const Command> inner;  // During: the command it registers
};

bool is_scene(Op op);
bool is_anywhere(Op op);  // answer, clipboard switches, host clipboard
bool is_input(Op op);
bool starts_program(Op op);  // neither scene nor anywhere

struct ParseResult {
  std::vector<Command> commands;
  int error_line = 0;  // 0 when the whole script parsed
  std::string error;
};
ParseResult parse_script(std::string_view script);

// The twelve controls' handle names, in creation order.
extern const char* const kControlNames[12];
// The index into kControlNames, or -1.
int control_index(std::string_view name);

// A key name of `key` ("Enter", "Alt+S", "Shift+End", "Ctrl+Shift+a"); false for a name that is
// not one of them.
bool parse_key(std::string_view name, KeyStroke* out);

// What `type` posts for one character: the virtual key of the US-keyboard key that makes it
// (0 when none), and the character's UTF-8 bytes as one WM_CHAR (0 for Tab, whose character the
// window system makes from the key).
struct TypedKey {
  int vk = 0;
  uint32_t ch = 0;
};
// false (with the offending byte's position) for text that is not valid UTF-8 or holds a control
// character other than Tab.
bool typed_keys(std::string_view text, std::vector<TypedKey>* out, size_t* bad_at);

}  // namespace drive
