// Terminal input decoded into strokes, and strokes into host events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/terminal/keys.h"

namespace {

using terminal::InputItem;
using terminal::Stroke;

// The key codes every decoder in these tests is built with. key_item feeds the same numbers back,
// so 1001 has to come out as VK_UP. Keep the values distinct and leave a gap above f1: function
// keys are counted from it, 1104 being VK_F1 + 4, and the cases with modifiers reach 1100 + 51.
terminal::KeyCodes codes() {
  terminal::KeyCodes k;
  k.up = 1001, k.down = 1002, k.left = 1003, k.right = 1004, k.home = 1005, k.end = 1006, k.ppage = 1007;
  k.npage = 1008, k.ic = 1009, k.dc = 1010, k.backspace = 1011, k.enter = 1012, k.btab = 1013, k.f1 = 1100;
  k.sleft = 1020, k.sright = 1021, k.sup = 1022, k.sdown = 1023, k.resize = 1030;
  return k;
}

// Characters of a string (UTF-8 decoded to code points the way the library hands them over).
std::vector<InputItem> chars(const std::string& s) {
  std::vector<InputItem> items;
  // The step is at the bottom of the loop, since a character takes one to four bytes.
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp = b;
    size_t n = 1;
    // The highest lead bytes are tested first, because 0xF0 would also pass the 0xC0 test. The
    // mask removes the length marker and keeps the payload bits. The length comes from the lead
    // byte alone, so the string must hold whole characters.
    if (b >= 0xF0) cp = b & 7, n = 4;
    else if (b >= 0xE0) cp = b & 15, n = 3;
    else if (b >= 0xC0) cp = b & 31, n = 2;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    // In the same way C3 B3 becomes 0xF3, which is 's' (0x73) with the eighth bit set, as the case
    // without UTF-8 needs.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    InputItem it;
    it.ch = cp;
    items.push_back(it);
    i += n;
  }
  return items;
}
// The name matters for codes that are not in codes(): 2000 is recognised only through "kUP5", as
// Ctrl+Up.
InputItem key_item(int code, const std::string& name = "") {
  InputItem it;
  it.is_key = true;
  it.code = code;
  it.name = name;
  return it;
}

// A zero vk is a character that no key stands for, and a zero ch is a key that types nothing. A
// character past ASCII is expected as its UTF-8 bytes with the first one lowest, so C3 A9 is
// 0xA9C3 and not the code point 0xE9.
Stroke key(int vk, uint32_t ch = 0, bool shift = false, bool ctrl = false, bool alt = false) {
  Stroke s;
  s.vk = vk, s.ch = ch, s.shift = shift, s.ctrl = ctrl, s.alt = alt;
  return s;
}
// Columns and rows count from 0 while the SGR reports count from 1, so a report at 10;5 is
// expected at 9, 4. A wheel stroke keeps button 1 and gives its direction in the sign of delta.
Stroke mouse(Stroke::Kind kind, int col, int row, int button = 1, int delta = 0) {
  Stroke s;
  s.kind = kind, s.col = col, s.row = row, s.button = button, s.delta = delta;
  return s;
}
Stroke paste(const std::string& text) {
  Stroke s;
  s.kind = Stroke::Paste;
  s.text = text;
  return s;
}

// Each call builds a new decoder, so an unfinished sequence can't leak into the next case. The
// call to idle() stands for a pause in the input; without it an ESC at the very end would stay
// pending and its stroke would be missing.
std::vector<Stroke> decode(const std::vector<InputItem>& items, bool utf8 = true, bool idle = true) {
  terminal::InputDecoder d(codes(), utf8);
  for (const InputItem& it : items) d.feed(it);
  if (idle) d.idle();
  return d.take();
}

// The first list is taken by value, so appending leaves the caller's list as it was.
std::vector<InputItem> cat(std::vector<InputItem> a, const std::vector<InputItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Input that must be dropped is followed by an ordinary letter in several cases, which shows that
// decoding picks up again right after it. Function keys go in blocks of twelve per modifier:
// offset 27 is 24 + 3, Ctrl+F4, and offset 40 is 36 + 4, Ctrl+Shift+F5.
TEST(TerminalKeys, Decoding) {
  Stroke wheel_up = mouse(Stroke::Wheel, 9, 4, 1, 120);
  // The mouse() helper takes no modifiers, so they are set here. In an SGR report they are added
  // to the button number, 4 for Shift and 16 for Ctrl.
  Stroke shifted_press = mouse(Stroke::MouseDown, 0, 0);
  shifted_press.shift = true;
  Stroke ctrl_press = mouse(Stroke::MouseDown, 2, 3);
  ctrl_press.ctrl = true;
  struct Case {
    const char* name;
    std::vector<InputItem> in;
    std::vector<Stroke> want;
    bool utf8 = true;
  } cases[] = {
      {"letters and their keys", chars("aZ1!"),
       {key('A', 'a'), key('Z', 'Z', true), key('1', '1'), key('1', '!', true)}},
      {"a character past ASCII", chars("\xC3\xA9"), {key(0, 0xA9C3)}},
      {"Alt with a character past ASCII makes nothing", chars("\x1b\xC3\xA9x"), {key('X', 'x')}},
      {"Enter, Tab, Backspace, Esc alone", chars("\r\t\x7f\x1b"),
       {key(VK_RETURN), key(VK_TAB), key(VK_BACK), key(VK_ESCAPE)}},
      {"Alt+letter by the ESC prefix", chars("\x1bs\x1bS"), {key('S', 0, false, false, true), key('S', 0, true, false, true)}},
      {"Alt+Space", chars("\x1b "), {key(VK_SPACE, 0, false, false, true)}},
      {"Alt+letter by the eighth bit, not UTF-8", chars("\xC3\xB3"), {key('S', 0, false, false, true)}, false},
      {"Ctrl+letter", chars("\x01\x1a"), {key('A', 0, false, true), key('Z', 0, false, true)}},
      {"ESC ESC is Esc, then Alt", chars("\x1b\x1bx"), {key(VK_ESCAPE), key('X', 0, false, false, true)}},
      {"library keys", {key_item(1001), key_item(1007), key_item(1013), key_item(1104), key_item(1020)},
       {key(VK_UP), key(VK_PRIOR), key(VK_TAB, 0, true), key(VK_F1 + 4), key(VK_LEFT, 0, true)}},
      {"function keys with modifiers as the library numbers them",
       {key_item(1100 + 12), key_item(1100 + 27), key_item(1100 + 51), key_item(1100 + 40)},
       {key(VK_F1, 0, true), key(VK_F1 + 3, 0, false, true), key(VK_F1 + 3, 0, false, false, true),
        key(VK_F1 + 4, 0, true, true)}},
      {"Alt before a library key", cat(chars("\x1b"), {key_item(1002)}), {key(VK_DOWN, 0, false, false, true)}},
      {"keys the library only names", {key_item(2000, "kUP5"), key_item(2001, "kDN3"), key_item(2002, "kNXT6")},
       {key(VK_UP, 0, false, true), key(VK_DOWN, 0, false, false, true), key(VK_NEXT, 0, true, true)}},
      {"modified keys as raw sequences", chars("\x1b[1;5C\x1b[5;2~\x1b[Z\x1b[21~\x1bOP"),
       {key(VK_RIGHT, 0, false, true), key(VK_PRIOR, 0, true), key(VK_TAB, 0, true), key(VK_F10), key(VK_F1)}},
      {"SGR mouse press and release", chars("\x1b[<0;10;5M\x1b[<0;10;5m"),
       {mouse(Stroke::MouseDown, 9, 4), mouse(Stroke::MouseUp, 9, 4)}},
      {"SGR right button, drag, wheel", chars("\x1b[<2;1;1M\x1b[<32;3;2M\x1b[<64;10;5M\x1b[<65;10;5M"),
       {mouse(Stroke::MouseDown, 0, 0, 3), mouse(Stroke::MouseMove, 2, 1), wheel_up, mouse(Stroke::Wheel, 9, 4, 1, -120)}},
      {"SGR with Shift and Ctrl", chars("\x1b[<4;1;1M\x1b[<16;3;4M"), {shifted_press, ctrl_press}},
      {"SGR beyond column 223", chars("\x1b[<0;300;70M"), {mouse(Stroke::MouseDown, 299, 69)}},
      {"malformed SGR reports are dropped", chars("\x1b[<0;0;5M\x1b[<0;5M\x1b[<1;2;3;4Mz"), {key('Z', 'z')}},
      {"bracketed paste", chars("x\x1b[200~a\x1b[Ab\r\nc\x1b[201~y"),
       {key('X', 'x'), paste("a\x1b[Ab\r\nc"), key('Y', 'y')}},
      {"a resize", {key_item(1030)}, {[] { Stroke s; s.kind = Stroke::Resize; return s; }()}},
      {"unknown private sequences are dropped", chars("\x1b[?1;2c\x1b[Iq"), {key('Q', 'q')}},
  };
  for (const Case& c : cases) {
    // Whole lists are compared, so an extra stroke fails a case just as a missing one does.
    EXPECT_EQ(decode(c.in, c.utf8), c.want) << c.name;
  }
}

TEST(TerminalKeys, SequencesSplitAcrossReads) {
  // Over a slow link a report or a paste arrives in pieces; only a lone ESC at a pause is Esc.
  terminal::InputDecoder d(codes(), true);
  for (const InputItem& it : chars("\x1b[<0;4")) d.feed(it);
  // A pause inside a report must neither turn its ESC into a key nor lose the bytes read so far.
  d.idle();
  EXPECT_TRUE(d.take().empty());
  // The first bytes finish the report as 0;4;2, a press at column 3, row 1. The rest opens a paste
  // that is still without its end marker.
  for (const InputItem& it : chars(";2M\x1b[200~par")) d.feed(it);
  d.idle();
  // Only the press comes out; the paste is held back across the pause until its end marker
  // arrives.
  EXPECT_EQ(d.take(), std::vector<Stroke>{mouse(Stroke::MouseDown, 3, 1)});
  for (const InputItem& it : chars("t\x1b[201~")) d.feed(it);
  d.idle();
  EXPECT_EQ(d.take(), std::vector<Stroke>{paste("part")});
  // With nothing after it, ESC could still begin a sequence or an Alt stroke, so no stroke appears
  // until the pause settles it.
  d.feed(chars("\x1b")[0]);
  EXPECT_TRUE(d.take().empty());
  d.idle();
  EXPECT_EQ(d.take(), std::vector<Stroke>{key(VK_ESCAPE)});
}

// The cap counts bytes, but the cut never splits a character. With cap - 1 letters and a two-byte
// character, one byte of room is left, so the character is dropped whole, and the "b" after it is
// not moved up into the gap.
TEST(TerminalKeys, APasteBeyondTheCapKeepsItsFirstBytes) {
  const size_t cap = terminal::kPasteCap;
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  } cases[] = {
      {"just under", std::string(cap - 1, 'a'), std::string(cap - 1, 'a')},
      {"exactly", std::string(cap, 'a'), std::string(cap, 'a')},
      {"a little over", std::string(cap + 3, 'a'), std::string(cap, 'a')},
      {"twice", std::string(2 * cap, 'a'), std::string(cap, 'a')},
      {"a character across the cut", std::string(cap - 1, 'a') + e_acute + "b", std::string(cap - 1, 'a')},
  };
  for (const Case& c : cases) {
    terminal::InputDecoder d(codes(), true);
    // The z after the end marker shows that the marker is still recognised once the cap has been
    // passed and content is being discarded.
    for (const InputItem& it : cat(chars("\x1b[200~" + c.content), chars("\x1b[201~z"))) d.feed(it);
    const std::vector<Stroke> out = d.take();
    // An assertion that stops the test, because both strokes are indexed below.
    ASSERT_EQ(out.size(), 2u) << c.name;
    EXPECT_EQ(out[0].kind, Stroke::Paste) << c.name;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole paste.
    EXPECT_TRUE(out[0].text == c.want) << c.name << ": " << out[0].text.size() << " bytes";
    EXPECT_EQ(out[1], key('Z', 'z')) << c.name;
  }
}

// Modifiers go down before the key, Ctrl ahead of Shift, and come up in reverse order. The Char
// event sits between the key's down and up, and is absent under Alt even when the stroke carries a
// character.
TEST(TerminalKeys, HostEventsOfAStroke) {
  using K = winsys::HostEvent::Kind;
  // Key events are expected with ch 0 and Char events with vk 0, so each event fills one of the
  // two.
  struct Ev {
    K kind;
    int vk;
    uint32_t ch;
  };
  struct Case {
    const char* name;
    Stroke stroke;
    std::vector<Ev> want;
  } cases[] = {
      {"a typed letter", key('A', 'a'), {{K::KeyDown, 'A', 0}, {K::Char, 0, 'a'}, {K::KeyUp, 'A', 0}}},
      {"a capital", key('A', 'A', true),
       {{K::KeyDown, VK_SHIFT, 0}, {K::KeyDown, 'A', 0}, {K::Char, 0, 'A'}, {K::KeyUp, 'A', 0}, {K::KeyUp, VK_SHIFT, 0}}},
      {"Alt+S types nothing", key('S', 's', false, false, true),
       {{K::KeyDown, VK_MENU, 0}, {K::KeyDown, 'S', 0}, {K::KeyUp, 'S', 0}, {K::KeyUp, VK_MENU, 0}}},
      {"Ctrl+Shift+End", key(VK_END, 0, true, true),
       {{K::KeyDown, VK_CONTROL, 0}, {K::KeyDown, VK_SHIFT, 0}, {K::KeyDown, VK_END, 0}, {K::KeyUp, VK_END, 0},
        {K::KeyUp, VK_SHIFT, 0}, {K::KeyUp, VK_CONTROL, 0}}},
      {"a character with no key", key(0, 0xA9C3), {{K::Char, 0, 0xA9C3}}},
  };
  for (const Case& c : cases) {
    const auto ev = terminal::key_events(c.stroke, 7);
    // The loop below indexes both lists by the same counter, so their sizes must match first.
    ASSERT_EQ(ev.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < ev.size(); ++i) {
      EXPECT_EQ(ev[i].kind, c.want[i].kind) << c.name << " " << i;
      EXPECT_EQ(ev[i].vk, c.want[i].vk) << c.name << " " << i;
      EXPECT_EQ(ev[i].ch, c.want[i].ch) << c.name << " " << i;
      EXPECT_EQ(ev[i].window, 7) << c.name;
    }
  }
}

}  // namespace
