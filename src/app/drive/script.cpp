#include "app/drive/script.h"

#include "app/drive/text.h"
#include "base/utf8.h"
#include "platform/window/winsys.h"

namespace drive {

const char* const kControlNames[12] = {
    "SEARCHWND", "CANCELWND",  "EDITWND",  "EDITTITLEWND", "ALLWND",     "NAMESWND",
    "TEXTWND",   "HOWMANYWND", "FOUNDCAPWND", "FOUNDWND",  "LISTCAPWND", "MESSAGEWND",
};

int control_index(std::string_view name) {
  for (int i = 0; i < 12; ++i)
    if (name == kControlNames[i]) return i;
  return -1;
}

bool is_scene(Op op) {
  return op == Op::Drives || op == Op::Cwd || op == Op::Size || op == Op::Maxavail || op == Op::SecondCopy;
}

bool is_anywhere(Op op) {
  return op == Op::Answer || op == Op::ClipboardBusy || op == Op::ClipboardBroken || op == Op::HostClipboard;
}

bool is_input(Op op) {
  switch (op) {
    case Op::Type: case Op::Key: case Op::Click: case Op::ClickLine: case Op::DblClick: case Op::Pick:
    case Op::Resize: case Op::SysmenuAbout: case Op::SysmenuClose: case Op::Close:
      return true;
    default:
      return false;
  }
}

bool starts_program(Op op) { return !is_scene(op) && !is_anywhere(op); }

// ---------------------------------------------------------------- keys
namespace {

struct NamedKey {
  const char* name;
  int vk;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", VK_RETURN}, {"Tab", VK_TAB},    {"Esc", VK_ESCAPE},  {"Space", VK_SPACE},
    {"Back", VK_BACK},    {"Del", VK_DELETE}, {"Ins", VK_INSERT},  {"Up", VK_UP},
    {"Down", VK_DOWN},    {"Left", VK_LEFT},  {"Right", VK_RIGHT}, {"Home", VK_HOME},
    {"End", VK_END},      {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},  {"Menu", VK_APPS},
};

}  // namespace

bool parse_key(std::string_view name, KeyStroke* out) {
  KeyStroke key;
  for (;;) {
    const size_t plus = name.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = name.substr(0, plus);
    bool* flag = modifier == "Alt" ? &key.alt : modifier == "Ctrl" ? &key.ctrl : modifier == "Shift" ? &key.shift : nullptr;
    if (!flag || *flag) return false;  // not a modifier, or one given twice
    *flag = true;
    name.remove_prefix(plus + 1);
  }
  const bool plain = !key.ctrl && !key.alt;
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      key.vk = k.vk;
      if (k.vk == VK_SPACE && plain) key.ch = ' ';
      *out = key;
      return true;
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (name[1] == '0' || n < 1 || n > 12) return false;
    key.vk = VK_F1 + n - 1;
    *out = key;
    return true;
  }
  if (name.size() != 1) return false;
  const char c = name[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    const char lower = static_cast<char>(c >= 'a' ? c : c - 'A' + 'a');
    key.vk = lower - 'a' + 'A';
    if (plain) key.ch = static_cast<unsigned char>(key.shift ? lower - 'a' + 'A' : lower);
  } else if (c >= '0' && c <= '9') {
    key.vk = c;
    if (plain) {
      key.ch = static_cast<unsigned char>(key.shift ? winsys::us_shifted(c) : c);
    }
  } else {
    return false;
  }
  *out = key;
  return true;
}

bool typed_keys(std::string_view text, std::vector<TypedKey>* out, size_t* bad_at) {
  std::vector<TypedKey> keys;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    if (length == 0 || (b < 0x20 && b != '\t') || b == 0x7F) {
      if (bad_at) *bad_at = i;
      return false;
    }
    TypedKey key;
    if (b == '\t') {
      key.vk = VK_TAB;  // its character comes from TranslateMessage
    } else {
      key.vk = length == 1 ? winsys::us_key(static_cast<char>(b)).vk : 0;
      key.ch = base::pack_char(text.substr(i, length));
    }
    keys.push_back(key);
    i += length;
  }
  *out = std::move(keys);
  return true;
}

// ---------------------------------------------------------------- lines
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

bool parse_number(std::string_view word, long long low, long long high, long long* out) {
  if (word.empty() || word.size() > 18) return false;
  long long n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

constexpr long long kMaxSize = 32767;
constexpr long long kMaxIndex = 1000000000;
constexpr long long kMaxAvail = 1LL << 53;

struct PrintName {
  const char* name;
  PrintWhat what;
};
constexpr PrintName kPrintNames[] = {
    {"list", PrintWhat::List},   {"selected", PrintWhat::Selected}, {"status", PrintWhat::Status},
    {"edit", PrintWhat::Edit},   {"buttons", PrintWhat::Buttons},   {"checks", PrintWhat::Checks},
    {"combo", PrintWhat::Combo}, {"focus", PrintWhat::Focus},       {"clipboard", PrintWhat::Clipboard},
    {"mode", PrintWhat::Mode},   {"layout", PrintWhat::Layout},     {"all", PrintWhat::All},
};

// Parses one line whose first non-blank character starts a command (not a comment). On failure
// answers false with the reason in *error.
bool parse_line(std::string_view line, int number, Command* out, std::string* error) {
  Command cmd;
  cmd.line = number;
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  line.remove_prefix(start);
  size_t word_end = 0;
  while (word_end < line.size() && !blank(line[word_end])) ++word_end;
  const std::string_view word = line.substr(0, word_end);
  const std::string_view rest = line.substr(word_end);
  const std::vector<std::string_view> args = split_words(rest);

  // Commands whose argument is the rest of the line as written, after exactly one blank.
  auto text_argument = [&](bool may_be_empty) -> bool {
    if (rest.empty()) {
      if (may_be_empty) return true;
      *error = std::string("'") + std::string(word) + "' needs an argument";
      return false;
    }
    if (rest[0] != ' ') {
      *error = std::string("'") + std::string(word) + "' is followed by one blank, then its text";
      return false;
    }
    cmd.text = std::string(rest.substr(1));
    if (cmd.text.empty() && !may_be_empty) {
      *error = std::string("'") + std::string(word) + "' needs an argument";
      return false;
    }
    return true;
  };
  auto arg_count = [&](size_t n) -> bool {
    if (args.size() == n) return true;
    *error = std::string("'") + std::string(word) + "' takes " + std::to_string(n) +
             (n == 1 ? " argument" : " arguments");
    return false;
  };
  auto number_arg = [&](std::string_view w, long long low, long long high, long long* value) -> bool {
    if (parse_number(w, low, high, value)) return true;
    *error = "'" + std::string(w) + "' is not a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  };
  auto on_off = [&]() -> bool {
    if (!arg_count(1)) return false;
    if (args[0] == "on" || args[0] == "off") {
      cmd.on = args[0] == "on";
      return true;
    }
    *error = "expected on or off, not '" + std::string(args[0]) + "'";
    return false;
  };
  auto size_args = [&](long long low) -> bool {
    long long w, h;
    if (!arg_count(2) || !number_arg(args[0], low, kMaxSize, &w) || !number_arg(args[1], low, kMaxSize, &h))
      return false;
    cmd.width = static_cast<int>(w);
    cmd.height = static_cast<int>(h);
    return true;
  };

  if (word == "drives") {
    cmd.op = Op::Drives;
    if (!text_argument(false)) return false;
    std::string why;
    if (!dosfs::parse_drive_spec(cmd.text, &cmd.drives, &why)) {
      *error = "bad drive map: " + why;
      return false;
    }
  } else if (word == "cwd") {
    cmd.op = Op::Cwd;
    if (!text_argument(false)) return false;
  } else if (word == "size") {
    cmd.op = Op::Size;
    if (!size_args(1)) return false;
  } else if (word == "maxavail") {
    cmd.op = Op::Maxavail;
    if (!arg_count(1) || !number_arg(args[0], 0, kMaxAvail, &cmd.number)) return false;
  } else if (word == "second-copy") {
    cmd.op = Op::SecondCopy;
    if (!arg_count(0)) return false;
  } else if (word == "answer") {
    cmd.op = Op::Answer;
    if (!arg_count(1)) return false;
    if (args[0] == "ok") cmd.answer = Answer::Ok;
    else if (args[0] == "yes") cmd.answer = Answer::Yes;
    else if (args[0] == "no") cmd.answer = Answer::No;
    else {
      *error = "expected ok, yes or no, not '" + std::string(args[0]) + "'";
      return false;
    }
  } else if (word == "clipboard-busy") {
    cmd.op = Op::ClipboardBusy;
    if (!on_off()) return false;
  } else if (word == "clipboard-broken") {
    cmd.op = Op::ClipboardBroken;
    if (!on_off()) return false;
  } else if (word == "host-clipboard") {
    cmd.op = Op::HostClipboard;
    if (!text_argument(true)) return false;
  } else if (word == "type") {
    cmd.op = Op::Type;
    if (!text_argument(true)) return false;
    std::vector<TypedKey> keys;
    size_t bad = 0;
    if (!typed_keys(cmd.text, &keys, &bad)) {
      *error = "'type' text holds a control character or a byte that is not UTF-8 (byte " +
               std::to_string(bad + 1) + " of the text)";
      return false;
    }
  } else if (word == "key") {
    cmd.op = Op::Key;
    if (!arg_count(1)) return false;
    if (!parse_key(args[0], &cmd.key)) {
      *error = "unknown key '" + std::string(args[0]) + "'";
      return false;
    }
  } else if (word == "click" || word == "dblclick") {
    const bool dbl = word == "dblclick";
    if (args.empty() || args.size() > 3) {
      *error = dbl ? "'dblclick' takes FOUNDWND and a line" : "'click' takes a control, or FOUNDWND and a line";
      return false;
    }
    // A handle name is one of the twelve; any other name is the text of a dialog's control
    // (`click OK`), looked for when the line runs.
    const std::string_view name = args[0];
    const bool handle_like = name.size() > 3 && name.substr(name.size() - 3) == "WND";
    if (control_index(name) < 0 && (handle_like || dbl || args.size() > 1)) {
      *error = "unknown control '" + std::string(name) + "'";
      return false;
    }
    if (args.size() == 1 && !dbl) {
      cmd.op = Op::Click;
      cmd.text = std::string(args[0]);
    } else {
      if (args[0] != "FOUNDWND" || args.size() == 1 || (dbl && args.size() != 2)) {
        *error = dbl ? "'dblclick' takes FOUNDWND and a line" : "only FOUNDWND takes a line";
        return false;
      }
      cmd.op = dbl ? Op::DblClick : Op::ClickLine;
      cmd.text = "FOUNDWND";
      if (!number_arg(args[1], 0, kMaxIndex, &cmd.number)) return false;
      if (args.size() == 3) {
        if (args[2] == "shift") cmd.modifier = ClickModifier::Shift;
        else if (args[2] == "ctrl") cmd.modifier = ClickModifier::Ctrl;
        else {
          *error = "expected shift or ctrl, not '" + std::string(args[2]) + "'";
          return false;
        }
      }
    }
  } else if (word == "pick") {
    cmd.op = Op::Pick;
    if (!arg_count(1) || !number_arg(args[0], 0, kMaxIndex, &cmd.number)) return false;
  } else if (word == "resize") {
    cmd.op = Op::Resize;
    if (!size_args(0)) return false;
  } else if (word == "sysmenu") {
    if (!arg_count(1)) return false;
    if (args[0] == "about") cmd.op = Op::SysmenuAbout;
    else if (args[0] == "close") cmd.op = Op::SysmenuClose;
    else {
      *error = "expected about or close, not '" + std::string(args[0]) + "'";
      return false;
    }
  } else if (word == "close") {
    cmd.op = Op::Close;
    if (!arg_count(0)) return false;
  } else if (word == "wait") {
    cmd.op = Op::Wait;
    if (!arg_count(0)) return false;
  } else if (word == "print") {
    cmd.op = Op::Print;
    if (!arg_count(1)) return false;
    bool found = false;
    for (const PrintName& p : kPrintNames) {
      if (args[0] == p.name) {
        cmd.what = p.what;
        found = true;
      }
    }
    if (!found) {
      *error = "cannot print '" + std::string(args[0]) + "'";
      return false;
    }
  } else if (word == "screenshot") {
    cmd.op = Op::Screenshot;
    if (!text_argument(false)) return false;
  } else if (word == "during") {
    cmd.op = Op::During;
    size_t i = 0;
    while (i < rest.size() && blank(rest[i])) ++i;
    size_t n_end = i;
    while (n_end < rest.size() && !blank(rest[n_end])) ++n_end;
    if (i == n_end) {
      *error = "'during' takes a count and a command";
      return false;
    }
    if (!number_arg(rest.substr(i, n_end - i), 1, kMaxIndex, &cmd.number)) return false;
    const std::string_view inner_text = rest.substr(n_end);
    const std::vector<std::string_view> inner_words = split_words(inner_text);
    if (inner_words.empty()) {
      *error = "'during' takes a count and a command";
      return false;
    }
    // A `during` inside a `during` is refused before it is parsed: a line of thousands of them
    // would otherwise nest as deep as it is long.
    if (inner_words[0] == "during") {
      *error = "this command cannot run during the program's work";
      return false;
    }
    Command inner;
    if (!parse_line(inner_text, number, &inner, error)) return false;
    if (is_scene(inner.op) || inner.op == Op::During || inner.op == Op::Wait) {
      *error = "this command cannot run during the program's work";
      return false;
    }
    cmd.inner = std::make_shared<const Command>(std::move(inner));
  } else {
    *error = "unknown command '" + std::string(word) + "'";
    return false;
  }
  *out = std::move(cmd);
  return true;
}

}  // namespace

ParseResult parse_script(std::string_view script) {
  ParseResult result;
  bool started = false;
  int number = 0;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;
    Command cmd;
    std::string error;
    if (!parse_line(line, number, &cmd, &error)) {
      result.commands.clear();
      result.error_line = number;
      result.error = error;
      return result;
    }
    if (is_scene(cmd.op) && started) {
      result.commands.clear();
      result.error_line = number;
      result.error = "scene commands come before the program starts";
      return result;
    }
    started = started || starts_program(cmd.op);
    result.commands.push_back(std::move(cmd));
  }
  return result;
}

}  // namespace drive
