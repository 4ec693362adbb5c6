// The corvane-drive script parser on any text: it never crashes; a refused script names a line
// of the text (and gives back no commands), an accepted one gives its commands in line order,
// scene commands before the first command that starts the program, and each `during` a command
// that may run during the work; `type` texts are valid UTF-8 without control characters but Tab.
// Parsing is pure: the same text gives the same answer.
#include <string>
#include <string_view>

#include "app/drive/script.h"
#include "fuzz_util.h"

// A line of very many nested `during`s is refused as one would be, without nesting as deep as it
// is long (which ran out of stack, or of memory, before).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string deep;
  for (int i = 0; i < 300000; ++i) deep += "during 1 ";
  deep += "key Enter\n";
  const drive::ParseResult r = drive::parse_script(deep);
  fuzz::check(r.error_line == 1 && r.commands.empty(), "a deep line of nested during is refused");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const drive::ParseResult r = drive::parse_script(text);
  int lines = 0;
  for (size_t pos = 0; pos < text.size(); ++lines) {
    const size_t end = text.find('\n', pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  if (r.error_line != 0) {
    fuzz::check(r.commands.empty(), "a refused script gives no commands");
    fuzz::check(r.error_line >= 1 && r.error_line <= lines, "the refused line is a line of the script");
    fuzz::check(!r.error.empty(), "a refusal is explained");
  } else {
    bool started = false;
    int previous = 0;
    for (const drive::Command& c : r.commands) {
      fuzz::check(c.line > previous && c.line <= lines, "commands in line order");
      previous = c.line;
      fuzz::check(!(started && drive::is_scene(c.op)), "scene commands come first");
      started = started || drive::starts_program(c.op);
      if (c.op == drive::Op::During) {
        fuzz::check(c.inner != nullptr, "during holds a command");
        fuzz::check(!drive::is_scene(c.inner->op) && c.inner->op != drive::Op::During && c.inner->op != drive::Op::Wait,
                    "during holds a command that can run during the work");
        fuzz::check(c.number >= 1, "during counts from 1");
      }
      if (c.op == drive::Op::Type) {
        std::vector<drive::TypedKey> keys;
        fuzz::check(drive::typed_keys(c.text, &keys, nullptr), "type text is accepted");
      }
      if (c.op == drive::Op::Drives) fuzz::check(!c.drives.empty(), "a drive map holds a drive");
    }
  }
  const drive::ParseResult again = drive::parse_script(text);
  fuzz::check(again.error_line == r.error_line && again.error == r.error && again.commands.size() == r.commands.size(),
              "the same text, the same answer");
  return 0;
}
