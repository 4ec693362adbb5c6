/*
 * Cuts script text into lines and turns each into a Command, stopping at the first line it must
 * refuse. parse_script hands a line to parse_line, which splits it into a LineParser, finds the
 * command word in kCommandWords and lets that entry's parser fill the Command; `during` goes
 * through parse_line a second time for the command it carries. A refusal travels back as false
 * with its reason in one string shared by pointer, and parse_script adds the line number. The
 * tables are constant and nothing is kept between calls.
 */
#include "app/drive/script.h"

#include "app/drive/text.h"
#include "base/utf8.h"
#include "platform/window/winsys.h"

namespace drive {

// control_index answers positions in this array, so reordering changes its results. The length 12
// is repeated in the header's declaration and in control_index's loop.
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

// An Op missing from this list answers false through the default, so a new input command must be
// added here by hand.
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

// Peels modifiers off the front one '+' at a time, then tries what is left as a named key, a
// function key and a single letter or digit. Modifiers may come in any order, names are
// case-sensitive, and *out is written only on success. The '+' key itself has no name here: "+"
// reads as an empty modifier and fails.
bool parse_key(std::string_view name, KeyStroke* out) {
  KeyStroke key;
  for (;;) {
    const size_t plus = name.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = name.substr(0, plus);
    bool* flag = modifier == "Alt" ? &key.alt : modifier == "Ctrl" ? &key.ctrl : modifier == "Shift" ? &key.shift : nullptr;
    if (!flag || *flag) return false;  // not a modifier, or one given twice
    *flag = true;
    // "Alt+" leaves an empty name, which matches no key below and is refused by the length test.
    name.remove_prefix(plus + 1);
  }
  // Shift doesn't count against plain, since it only changes which character is made. With Ctrl or
  // Alt held, ch stays 0.
  const bool plain = !key.ctrl && !key.alt;
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      key.vk = k.vk;
      // Space is the one named key given a character here; Enter, Tab, Back and the others leave
      // ch at 0.
      if (k.vk == VK_SPACE && plain) key.ch = ' ';
      *out = key;
      return true;
    }
  }
  // A name of two or three characters starting with F is settled in this block; "F" alone is too
  // short and goes on to be the letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    // Refusing a leading zero keeps one spelling per key: "F1" passes, "F01" does not. "F10" gives
    // n = 10, hence VK_F1 + 9.
    if (name[1] == '0' || n < 1 || n > 12) return false;
    key.vk = VK_F1 + n - 1;
    *out = key;
    return true;
  }
  if (name.size() != 1) return false;
  const char c = name[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // "a" and "A" name the same key; only the Shift modifier decides the character. "A" gives ch
    // 'a', and "Shift+a" gives 'A'.
    const char lower = static_cast<char>(c >= 'a' ? c : c - 'A' + 'a');
    // The virtual key of a letter is its uppercase ASCII code, and that of a digit is the digit's
    // own ASCII code.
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

// Builds the keys in a local vector, so on failure *out keeps what it had. bad_at may be null;
// otherwise it receives a zero-based byte offset.
bool typed_keys(std::string_view text, std::vector<TypedKey>* out, size_t* bad_at) {
  std::vector<TypedKey> keys;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    // A length of 0 must leave here, because the loop advances by length and would otherwise never
    // end.
    if (length == 0 || (b < 0x20 && b != '\t') || b == 0x7F) {
      if (bad_at) *bad_at = i;
      return false;
    }
    TypedKey key;
    if (b == '\t') {
      key.vk = VK_TAB;  // its character comes from TranslateMessage
    } else {
      // A character of several bytes becomes one entry with vk 0 and all its bytes in ch: "é" (C3
      // A9) is one key, and i moves on by 2.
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

// The words are views into s, not copies. Runs of blanks and blanks at either end give no empty
// words.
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
  // Eighteen digits at most keep n below 10^18, so the multiplication cannot overflow long long.
  // Leading zeros are accepted, but count towards the eighteen.
  if (word.empty() || word.size() > 18) return false;
  long long n = 0;
  for (char c : word) {
    // Signs are refused here too, so "-1" and "+1" are not numbers whatever the range.
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

constexpr long long kMaxSize = 32767;
constexpr long long kMaxIndex = 1000000000;
// 2^53 is 9007199254740992, sixteen digits, so parse_number's limit of eighteen still lets the
// whole range through.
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
    {"elapsed", PrintWhat::Elapsed},
};

// "'word'", built by appending (GCC 12 at -O3 takes a text put in front of a string for an
// overlapping copy).
std::string quoted(std::string_view word) {
  std::string q = "'";
  q.append(word);
  q += '\'';
  return q;
}

// One line being parsed: its command word, the rest of the line (from right after the word) and
// the rest's words; the command it makes, and on failure the reason in *error.
struct LineParser {
  // Views into the script's text, good only while it lives; whatever a command must keep is copied
  // into cmd.
  std::string_view word, rest;
  std::vector<std::string_view> args;
  Command cmd;
  // parse_line sets this before any parser runs; fail() writes through it without a test.
  std::string* error = nullptr;

  // Answers false every time, so a parser can report and leave in one `return p.fail(...)`.
  bool fail(std::string why) {
    *error = std::move(why);
    return false;
  }
  // The rest of the line as written, after exactly one blank.
  bool text_argument(bool may_be_empty) {
    if (rest.empty()) return may_be_empty || fail(quoted(word) + " needs an argument");
    // A tab after the word is refused here, although it separates words everywhere else.
    if (rest[0] != ' ') return fail(quoted(word) + " is followed by one blank, then its text");
    // Only the first blank is dropped: `type  a`, with two blanks, types " a". Trailing blanks are
    // kept as well.
    cmd.text = std::string(rest.substr(1));
    if (cmd.text.empty() && !may_be_empty) return fail(quoted(word) + " needs an argument");
    return true;
  }
  bool arg_count(size_t n) {
    if (args.size() == n) return true;
    return fail(quoted(word) + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments"));
  }
  bool number_arg(std::string_view w, long long low, long long high, long long* value) {
    if (parse_number(w, low, high, value)) return true;
    return fail(quoted(w) + " is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  // The one argument, one of `words`; its index in *chosen.
  bool choice(std::initializer_list<std::string_view> words, const char* expected, int* chosen) {
    if (!arg_count(1)) return false;
    int i = 0;
    for (std::string_view w : words) {
      if (args[0] == w) {
        *chosen = i;
        return true;
      }
      ++i;
    }
    return fail(std::string("expected ") + expected + ", not '" + std::string(args[0]) + "'");
  }
  bool on_off() {
    int i = 0;
    if (!choice({"on", "off"}, "on or off", &i)) return false;
    cmd.on = i == 0;
    return true;
  }
  bool size_args(long long low) {
    long long w, h;
    // The order matters: arg_count fails first, so args[0] and args[1] are read only when both
    // exist. The bound kMaxSize makes the casts to int below lossless.
    if (!arg_count(2) || !number_arg(args[0], low, kMaxSize, &w) || !number_arg(args[1], low, kMaxSize, &h))
      return false;
    cmd.width = static_cast<int>(w);
    cmd.height = static_cast<int>(h);
    return true;
  }
};

// Declared ahead because during_args calls it, while its own definition needs the table that names
// during_args.
bool parse_line(std::string_view line, int number, Command* out, std::string* error);

// ---- the argument parsers of the commands that take more than a count of words

bool drives_args(LineParser& p) {
  if (!p.text_argument(false)) return false;
  std::string why;
  if (!dosfs::parse_drive_spec(p.cmd.text, &p.cmd.drives, &why)) return p.fail("bad drive map: " + why);
  return true;
}

bool answer_args(LineParser& p) {
  int i = 0;
  if (!p.choice({"ok", "yes", "no"}, "ok, yes or no", &i)) return false;
  p.cmd.answer = i == 0 ? Answer::Ok : i == 1 ? Answer::Yes : Answer::No;
  return true;
}

bool type_args(LineParser& p) {
  if (!p.text_argument(true)) return false;
  // The keys are thrown away; the conversion runs only so that bad text is reported with its line.
  // The command keeps the text itself.
  std::vector<TypedKey> keys;
  size_t bad = 0;
  if (!typed_keys(p.cmd.text, &keys, &bad))
    return p.fail("'type' text holds a control character or a byte that is not UTF-8 (byte " +
                  std::to_string(bad + 1) + " of the text)");
  return true;
}

bool key_args(LineParser& p) {
  if (!p.arg_count(1)) return false;
  if (!parse_key(p.args[0], &p.cmd.key)) return p.fail("unknown key '" + std::string(p.args[0]) + "'");
  return true;
}

// `click NAME`, `click FOUNDWND N [shift|ctrl]`, `dblclick FOUNDWND N`.
bool click_args(LineParser& p) {
  const bool dbl = p.word == "dblclick";
  const std::vector<std::string_view>& args = p.args;
  if (args.empty() || args.size() > 3)
    return p.fail(dbl ? "'dblclick' takes FOUNDWND and a line" : "'click' takes a control, or FOUNDWND and a line");
  // A handle name is one of the twelve; any other name is the text of a dialog's control
  // (`click OK`), looked for when the line runs.
  const std::string_view name = args[0];
  // A name ending in WND that is not one of the twelve is taken for a mistyped handle and refused
  // now, instead of being kept as a dialog control's text.
  const bool handle_like = name.size() > 3 && name.substr(name.size() - 3) == "WND";
  // Extra words are refused for dialog controls, so `click Save As` fails with "unknown control
  // 'Save'".
  if (control_index(name) < 0 && (handle_like || dbl || args.size() > 1))
    return p.fail("unknown control '" + std::string(name) + "'");
  if (args.size() == 1 && !dbl) {
    p.cmd.op = Op::Click;
    p.cmd.text = std::string(args[0]);
    return true;
  }
  // The name is one of the twelve by now. `click EDITWND 3` stops here, as does `dblclick
  // FOUNDWND` without its line.
  if (args[0] != "FOUNDWND" || args.size() == 1 || (dbl && args.size() != 2))
    return p.fail(dbl ? "'dblclick' takes FOUNDWND and a line" : "only FOUNDWND takes a line");
  // Replaces the op parse_line took from the table, which is Click or DblClick by the command word
  // alone.
  p.cmd.op = dbl ? Op::DblClick : Op::ClickLine;
  p.cmd.text = "FOUNDWND";
  if (!p.number_arg(args[1], 0, kMaxIndex, &p.cmd.number)) return false;
  if (args.size() == 3) {
    if (args[2] == "shift") p.cmd.modifier = ClickModifier::Shift;
    else if (args[2] == "ctrl") p.cmd.modifier = ClickModifier::Ctrl;
    else return p.fail("expected shift or ctrl, not '" + std::string(args[2]) + "'");
  }
  return true;
}

bool sysmenu_args(LineParser& p) {
  int i = 0;
  if (!p.choice({"about", "close"}, "about or close", &i)) return false;
  p.cmd.op = i == 0 ? Op::SysmenuAbout : Op::SysmenuClose;
  return true;
}

bool print_args(LineParser& p) {
  if (!p.arg_count(1)) return false;
  for (const PrintName& n : kPrintNames) {
    if (p.args[0] == n.name) {
      p.cmd.what = n.what;
      return true;
    }
  }
  return p.fail("cannot print '" + std::string(p.args[0]) + "'");
}

// `during N COMMAND`: the count, then a command of its own line.
bool during_args(LineParser& p) {
  // Works on the raw rest, not on args, because the inner command's text must keep its blanks:
  // `during 2 type  hi` still types " hi".
  const std::string_view rest = p.rest;
  size_t i = 0;
  while (i < rest.size() && blank(rest[i])) ++i;
  size_t n_end = i;
  while (n_end < rest.size() && !blank(rest[n_end])) ++n_end;
  if (i == n_end) return p.fail("'during' takes a count and a command");
  if (!p.number_arg(rest.substr(i, n_end - i), 1, kMaxIndex, &p.cmd.number)) return false;
  const std::string_view inner_text = rest.substr(n_end);
  const std::vector<std::string_view> inner_words = split_words(inner_text);
  if (inner_words.empty()) return p.fail("'during' takes a count and a command");
  // A `during` inside a `during` is refused before it is parsed: a line of thousands of them
  // would otherwise nest as deep as it is long.
  if (inner_words[0] == "during") return p.fail("this command cannot run during the program's work");
  Command inner;
  // The inner command gets the outer line's number and the same error string, so its reason is
  // already in place when this returns false.
  if (!parse_line(inner_text, p.cmd.line, &inner, p.error)) return false;
  if (is_scene(inner.op) || inner.op == Op::During || inner.op == Op::Wait)
    return p.fail("this command cannot run during the program's work");
  // Copies of the outer Command share this one inner command, which is const for that reason.
  p.cmd.inner = std::make_shared<const Command>(std::move(inner));
  return true;
}

// Every command word, the command it makes (its parser may choose another: click, sysmenu)
// and its argument parser.
struct CommandWord {
  const char* word;
  Op op;
  bool (*parse)(LineParser& p);
};
// Each parser is a plain function pointer, so the lambdas here cannot capture; all they need comes
// through the LineParser.
const CommandWord kCommandWords[] = {
    {"drives", Op::Drives, drives_args},
    {"cwd", Op::Cwd, [](LineParser& p) { return p.text_argument(false); }},
    {"size", Op::Size, [](LineParser& p) { return p.size_args(1); }},
    {"maxavail", Op::Maxavail,
     [](LineParser& p) { return p.arg_count(1) && p.number_arg(p.args[0], 0, kMaxAvail, &p.cmd.number); }},
    {"second-copy", Op::SecondCopy, [](LineParser& p) { return p.arg_count(0); }},
    {"answer", Op::Answer, answer_args},
    {"clipboard-busy", Op::ClipboardBusy, [](LineParser& p) { return p.on_off(); }},
    {"clipboard-broken", Op::ClipboardBroken, [](LineParser& p) { return p.on_off(); }},
    {"host-clipboard", Op::HostClipboard, [](LineParser& p) { return p.text_argument(true); }},
    {"type", Op::Type, type_args},
    {"key", Op::Key, key_args},
    {"click", Op::Click, click_args},
    {"dblclick", Op::DblClick, click_args},
    {"pick", Op::Pick,
     [](LineParser& p) { return p.arg_count(1) && p.number_arg(p.args[0], 0, kMaxIndex, &p.cmd.number); }},
    {"resize", Op::Resize, [](LineParser& p) { return p.size_args(0); }},
    {"sysmenu", Op::SysmenuAbout, sysmenu_args},
    {"close", Op::Close, [](LineParser& p) { return p.arg_count(0); }},
    {"wait", Op::Wait, [](LineParser& p) { return p.arg_count(0); }},
    {"print", Op::Print, print_args},
    {"screenshot", Op::Screenshot, [](LineParser& p) { return p.text_argument(false); }},
    {"during", Op::During, during_args},
};

// Parses one line whose first non-blank character starts a command (not a comment). On failure
// answers false with the reason in *error.
bool parse_line(std::string_view line, int number, Command* out, std::string* error) {
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  line.remove_prefix(start);
  size_t word_end = 0;
  while (word_end < line.size() && !blank(line[word_end])) ++word_end;
  LineParser p;
  p.word = line.substr(0, word_end);
  p.rest = line.substr(word_end);
  p.args = split_words(p.rest);
  p.cmd.line = number;
  p.error = error;
  for (const CommandWord& c : kCommandWords) {
    if (p.word != c.word) continue;
    // Set before the parser runs, so that click_args and sysmenu_args can overwrite it.
    p.cmd.op = c.op;
    // On failure *out is left alone; the half-filled command goes away with p.
    if (!c.parse(p)) return false;
    *out = std::move(p.cmd);
    return true;
  }
  return p.fail("unknown command " + quoted(p.word));
}

}  // namespace

// All or nothing: the result holds either every command with error_line 0, or no commands and the
// first refused line. An empty script parses to no commands.
ParseResult parse_script(std::string_view script) {
  ParseResult result;
  bool started = false;
  int number = 0;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    // The last line needs no newline; pos then passes the end of the script and the loop stops.
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so the numbers match the script as an
    // editor shows it.
    ++number;
    // Lets scripts with CRLF line ends through; otherwise the carriage return would end up in the
    // last argument.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    // '#' opens a comment only as the first non-blank character; `type #1` types "#1".
    if (first == line.size() || line[first] == '#') continue;
    Command cmd;
    std::string error;
    if (!parse_line(line, number, &cmd, &error)) {
      result.commands.clear();
      result.error_line = number;
      result.error = error;
      return result;
    }
    // Checked after the parse, so a malformed scene line is reported for its own mistake first,
    // even when it also comes too late.
    if (is_scene(cmd.op) && started) {
      result.commands.clear();
      result.error_line = number;
      result.error = "scene commands come before the program starts";
      return result;
    }
    // Once true it stays true. `answer ok` leaves it false, so a `size 80 25` after it is still
    // accepted.
    started = started || starts_program(cmd.op);
    result.commands.push_back(std::move(cmd));
  }
  return result;
}

}  // namespace drive
