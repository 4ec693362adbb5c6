// The script parser: what it accepts, what it refuses and on which line.
#include <gtest/gtest.h>

#include "app/drive/script.h"
#include "platform/window/winapi.h"

namespace {

using drive::Op;

// Parses a single line and hands back its command. The checks are EXPECT, so after a failed parse
// the helper still returns; a default Command stands in for the missing one, because indexing the
// empty vector would be undefined. Lines that should be refused go to parse_script directly.
drive::Command parse_one(const std::string& line) {
  drive::ParseResult r = drive::parse_script(line + "\n");
  EXPECT_EQ(r.error_line, 0) << line << ": " << r.error;
  EXPECT_EQ(r.commands.size(), 1u) << line;
  return r.commands.empty() ? drive::Command{} : r.commands[0];
}

// Only the op is compared here; the arguments have their own test. The rows fix where one word
// leads to different ops: "click FOUNDWND" is Click, while a line number after it makes ClickLine.
// They also fix that blanks and tabs before a command are skipped and that blanks after a bare
// "wait" do no harm.
TEST(ParseScript, AcceptedCommands) {
  struct Case {
    const char* line;
    Op op;
  };
  const Case cases[] = {
      {"drives C=/", Op::Drives},
      {"cwd /tmp", Op::Cwd},
      {"size 640 480", Op::Size},
      {"maxavail 33599", Op::Maxavail},
      {"second-copy", Op::SecondCopy},
      {"answer yes", Op::Answer},
      {"clipboard-busy on", Op::ClipboardBusy},
      {"clipboard-broken off", Op::ClipboardBroken},
      {"host-clipboard some text", Op::HostClipboard},
      {"type abc", Op::Type},
      {"key Enter", Op::Key},
      {"click SEARCHWND", Op::Click},
      {"click MESSAGEWND", Op::Click},
      {"click FOUNDWND", Op::Click},
      {"click OK", Op::Click},
      {"click &OK", Op::Click},
      {"click FOUNDWND 3", Op::ClickLine},
      {"click FOUNDWND 3 shift", Op::ClickLine},
      {"dblclick FOUNDWND 0", Op::DblClick},
      {"pick 5", Op::Pick},
      {"resize 0 0", Op::Resize},
      {"sysmenu about", Op::SysmenuAbout},
      {"sysmenu close", Op::SysmenuClose},
      {"close", Op::Close},
      {"wait", Op::Wait},
      {"print all", Op::Print},
      {"print layout", Op::Print},
      {"print elapsed", Op::Print},
      {"screenshot /tmp/x.png", Op::Screenshot},
      {"during 3 print mode", Op::During},
      {"  \tkey Tab", Op::Key},
      {"wait   ", Op::Wait},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_one(c.line).op, c.op) << c.line;
}

// Free text and parsed arguments land in different fields of Command, so each kind is checked
// through the field it fills. Free text is taken raw from the rest of the line, which is why a #
// inside it starts no comment.
TEST(ParseScript, ArgumentsAreKept) {
  drive::Command c = parse_one("type a#b  ");
  EXPECT_EQ(c.text, "a#b  ") << "everything after one blank, blanks and # included";
  // Of the two blanks the first separates and the second belongs to the text, hence " lead".
  EXPECT_EQ(parse_one("type  lead").text, " lead");
  EXPECT_EQ(parse_one("type ").text, "");
  EXPECT_EQ(parse_one("type").text, "") << "a bare type types nothing";
  EXPECT_EQ(parse_one("host-clipboard").text, "");
  EXPECT_EQ(parse_one("host-clipboard x y").text, "x y");
  EXPECT_EQ(parse_one("cwd /a dir/with blanks").text, "/a dir/with blanks");
  EXPECT_EQ(parse_one("screenshot out.png").text, "out.png");

  c = parse_one("size 800 600");
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 600);
  // Zero is a valid amount here, whereas "size 0 480" is refused.
  EXPECT_EQ(parse_one("maxavail 0").number, 0);
  EXPECT_TRUE(parse_one("clipboard-busy on").on);
  EXPECT_FALSE(parse_one("clipboard-busy off").on);
  EXPECT_EQ(parse_one("answer no").answer, drive::Answer::No);
  EXPECT_EQ(parse_one("answer ok").answer, drive::Answer::Ok);

  c = parse_one("click FOUNDWND 12 ctrl");
  EXPECT_EQ(c.number, 12);
  EXPECT_EQ(c.modifier, drive::ClickModifier::Ctrl);
  EXPECT_EQ(parse_one("click FOUNDWND 12").modifier, drive::ClickModifier::None);
  EXPECT_EQ(parse_one("click EDITWND").text, "EDITWND");
  EXPECT_EQ(parse_one("print selected").what, drive::PrintWhat::Selected);
  EXPECT_EQ(parse_one("print elapsed").what, drive::PrintWhat::Elapsed);

  // The list is split at the semicolon. The second part, "d:removable=/tmp", shows the letter
  // folded to upper case and the optional type between colon and equals sign. Both folders must
  // exist on the host, since a drive on a folder that does not exist is refused.
  c = parse_one("drives C=/;d:removable=/tmp");
  // ASSERT, because the next lines index drives[1].
  ASSERT_EQ(c.drives.size(), 2u);
  EXPECT_EQ(c.drives[1].letter, 'D');
  EXPECT_EQ(c.drives[1].type, DRIVE_REMOVABLE);

  // The outer command keeps the count 7 in number; the rest of the line is parsed as a command of
  // its own and hangs on inner, its text with the blank intact.
  c = parse_one("during 7 type x y");
  EXPECT_EQ(c.number, 7);
  ASSERT_TRUE(c.inner);
  EXPECT_EQ(c.inner->op, Op::Type);
  EXPECT_EQ(c.inner->text, "x y");
  // The inner command carries the line of the script it stands on, the same as its outer one.
  EXPECT_EQ(c.inner->line, 1);
}

TEST(ParseScript, CommentsBlankLinesAndLineNumbers) {
  drive::ParseResult r = drive::parse_script("# a comment\n\n   \n  # indented comment\nkey Enter\r\nprint edit");
  ASSERT_EQ(r.error_line, 0) << r.error;
  ASSERT_EQ(r.commands.size(), 2u);
  EXPECT_EQ(r.commands[0].line, 5);
  EXPECT_EQ(r.commands[1].line, 6);
  EXPECT_EQ(r.commands[1].what, drive::PrintWhat::Edit) << "CR LF line ends";
  EXPECT_TRUE(drive::parse_script("").commands.empty());
}

// Each script has one bad line, and the last rows are bad only by order: "size", "drives" and
// "cwd" are refused once a command such as "print" or "wait" has come before them. Several rows
// sit next to an accepted form, such as "key enter" beside "key Enter", so loosening the parser
// shows up here.
TEST(ParseScript, RejectedLinesNameTheirLine) {
  struct Case {
    const char* script;
    int line;
  };
  // In "a\x01" "b" the literal is split because b is a hex digit and would otherwise be read as
  // part of the escape.
  const Case cases[] = {
      {"wait\nfrobnicate\n", 2},
      {"Wait\n", 1},
      {"key\n", 1},
      {"key enter\n", 1},
      {"key ENTER\n", 1},
      {"key F13\n", 1},
      {"key F0\n", 1},
      {"key F01\n", 1},
      {"key Alt+Alt+S\n", 1},
      {"key Meta+S\n", 1},
      {"key alt+S\n", 1},
      {"key Alt+\n", 1},
      {"key ab\n", 1},
      {"key Enter Tab\n", 1},
      {"key !\n", 1},
      {"type\tx\n", 1},
      {"type a\x01" "b\n", 1},
      {"type caf\xE9\n", 1},
      {"type \x7F\n", 1},
      {"click\n", 1},
      {"click NOSUCHWND\n", 1},
      {"click SERCHWND\n", 1},
      {"click OK 3\n", 1},
      {"dblclick OK\n", 1},
      {"click EDITWND 3\n", 1},
      {"click FOUNDWND -1\n", 1},
      {"click FOUNDWND x\n", 1},
      {"click FOUNDWND 1 alt\n", 1},
      {"click FOUNDWND 1 shift extra\n", 1},
      {"dblclick FOUNDWND\n", 1},
      {"dblclick EDITWND 1\n", 1},
      {"dblclick FOUNDWND 1 shift\n", 1},
      {"pick\n", 1},
      {"pick -1\n", 1},
      {"pick 1 2\n", 1},
      {"size 640\n", 1},
      {"size 0 480\n", 1},
      {"size 40000 480\n", 1},
      {"size +640 480\n", 1},
      {"resize 1 2 3\n", 1},
      {"maxavail\n", 1},
      {"maxavail -5\n", 1},
      {"maxavail 12k\n", 1},
      {"second-copy now\n", 1},
      {"answer cancel\n", 1},
      {"answer\n", 1},
      {"clipboard-busy yes\n", 1},
      {"clipboard-broken\n", 1},
      {"sysmenu\n", 1},
      {"sysmenu minimize\n", 1},
      {"close now\n", 1},
      {"wait 5\n", 1},
      {"print\n", 1},
      {"print everything\n", 1},
      {"print list edit\n", 1},
      {"screenshot\n", 1},
      {"cwd\n", 1},
      {"drives\n", 1},
      {"drives C\n", 1},
      {"drives C=relative/path\n", 1},
      {"drives C=/;C=/tmp\n", 1},
      {"drives C:floppy=/\n", 1},
      {"drives C=/no/such/directory/anywhere\n", 1},
      {"during\n", 1},
      {"during 3\n", 1},
      {"during 0 print mode\n", 1},
      {"during x print mode\n", 1},
      {"during 3 wait\n", 1},
      {"during 3 during 2 print mode\n", 1},
      {"during 3 size 1 1\n", 1},
      {"during 3 frobnicate\n", 1},
      {"# ok\n\nprint mode\nsize 640 480\n", 4},
      {"wait\ndrives C=/\n", 2},
      {"during 2 print mode\ncwd /\n", 2},
  };
  for (const Case& c : cases) {
    drive::ParseResult r = drive::parse_script(c.script);
    EXPECT_EQ(r.error_line, c.line) << "script: " << c.script;
    EXPECT_FALSE(r.error.empty()) << c.script;
    EXPECT_TRUE(r.commands.empty()) << c.script;
  }
}

// The counterpart of the order rows above: "size", "maxavail" and "second-copy" come before the
// first "print", while "answer", "host-clipboard" and "clipboard-broken" are still accepted after
// it.
TEST(ParseScript, SceneAndAnywhereCommandsBeforeTheStart) {
  drive::ParseResult r = drive::parse_script(
      "answer no\nsize 300 200\nclipboard-busy on\nmaxavail 100\nsecond-copy\nprint mode\nanswer yes\n"
      "host-clipboard x\nclipboard-broken on\n");
  EXPECT_EQ(r.error_line, 0) << r.error;
  EXPECT_EQ(r.commands.size(), 9u);
}

// A stroke has a virtual key and the character it produces, 0 for none. Ctrl or Alt takes the
// character away, and Shift alone changes it: "Shift+1" is key '1' with '!'. The case of a letter
// in the name does not matter, so "A" gives 'a' and only "Shift+a" gives 'A'. Modifiers may come
// in either order.
TEST(ParseKey, KeysAndTheirCharacters) {
  struct Case {
    const char* name;
    int vk;
    bool ctrl, shift, alt;
    uint32_t ch;
  };
  const Case cases[] = {
      {"Enter", VK_RETURN, false, false, false, 0},
      {"Tab", VK_TAB, false, false, false, 0},
      {"Esc", VK_ESCAPE, false, false, false, 0},
      {"Space", VK_SPACE, false, false, false, ' '},
      {"Shift+Space", VK_SPACE, false, true, false, ' '},
      {"Ctrl+Space", VK_SPACE, true, false, false, 0},
      {"Back", VK_BACK, false, false, false, 0},
      {"Del", VK_DELETE, false, false, false, 0},
      {"Ins", VK_INSERT, false, false, false, 0},
      {"Up", VK_UP, false, false, false, 0},
      {"Down", VK_DOWN, false, false, false, 0},
      {"Left", VK_LEFT, false, false, false, 0},
      {"Right", VK_RIGHT, false, false, false, 0},
      {"Home", VK_HOME, false, false, false, 0},
      {"End", VK_END, false, false, false, 0},
      {"PgUp", VK_PRIOR, false, false, false, 0},
      {"PgDn", VK_NEXT, false, false, false, 0},
      {"F1", VK_F1, false, false, false, 0},
      {"F10", VK_F10, false, false, false, 0},
      {"F12", VK_F12, false, false, false, 0},
      {"Alt+F4", VK_F4, false, false, true, 0},
      {"a", 'A', false, false, false, 'a'},
      {"A", 'A', false, false, false, 'a'},
      {"Shift+a", 'A', false, true, false, 'A'},
      {"Alt+S", 'S', false, false, true, 0},
      {"Alt+s", 'S', false, false, true, 0},
      {"Ctrl+c", 'C', true, false, false, 0},
      {"Shift+End", VK_END, false, true, false, 0},
      {"Ctrl+Shift+Alt+x", 'X', true, true, true, 0},
      {"Shift+Alt+Ctrl+x", 'X', true, true, true, 0},
      {"7", '7', false, false, false, '7'},
      {"Shift+1", '1', false, true, false, '!'},
      {"Alt+1", '1', false, false, true, 0},
  };
  for (const Case& c : cases) {
    // A fresh stroke for each row, so no flag set by an earlier row can carry over.
    drive::KeyStroke k;
    ASSERT_TRUE(drive::parse_key(c.name, &k)) << c.name;
    EXPECT_EQ(k.vk, c.vk) << c.name;
    EXPECT_EQ(k.ctrl, c.ctrl) << c.name;
    EXPECT_EQ(k.shift, c.shift) << c.name;
    EXPECT_EQ(k.alt, c.alt) << c.name;
    EXPECT_EQ(k.ch, c.ch) << c.name;
  }
}

// Here the case of the text counts, unlike in a key name: 'Z' yields the character 'Z'. A
// character beyond the US keyboard has vk 0 and its UTF-8 bytes packed into ch, first byte lowest,
// so C3 A9 becomes 0xA9C3.
TEST(TypedKeys, UsKeyboardKeysAndUtf8Characters) {
  std::vector<drive::TypedKey> keys;
  ASSERT_TRUE(drive::typed_keys("aZ5 !_~.\\\t\xC3\xA9\xE2\x82\xAC", &keys, nullptr));
  const drive::TypedKey expected[] = {
      {'A', 'a'}, {'Z', 'Z'}, {'5', '5'}, {VK_SPACE, ' '}, {'1', '!'}, {VK_OEM_MINUS, '_'},
      {VK_OEM_3, '~'}, {VK_OEM_PERIOD, '.'}, {VK_OEM_5, '\\'}, {VK_TAB, 0},
      {0, 0xA9C3}, {0, 0xAC82E2},
  };
  // The counts must agree first, since the loop indexes the fixed array by the size of keys.
  ASSERT_EQ(keys.size(), std::size(expected));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].vk, expected[i].vk) << "key " << i;
    EXPECT_EQ(keys[i].ch, expected[i].ch) << "key " << i;
  }
  // On failure the third argument receives the byte offset of the first unusable byte: 2 for the
  // overlong sequence after "ab", 1 for the CR after "a".
  size_t bad = 0;
  EXPECT_FALSE(drive::typed_keys("ab\xC0\xAF", &keys, &bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(drive::typed_keys("a\rb", &keys, &bad));
  EXPECT_EQ(bad, 1u);
}

}  // namespace
