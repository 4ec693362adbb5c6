// The US keyboard's map and a key stroke's host events, which the terminal and the driver type
// with.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/winsys.h"

namespace {

// The loop covers codes 0x20 to 0x7E. A partner is checked from its unshifted side: 'a' leads to
// 'A', which must have the same vk with shift set, while '!' already needs Shift and skips that
// step.
TEST(Keyboard, EveryPrintableCharacterHasItsKeyAndShiftState) {
  for (char c = ' '; c < 0x7F; ++c) {
    const winsys::UsKey k = winsys::us_key(c);
    EXPECT_NE(k.vk, 0) << "'" << c << "'";
    const char shifted = winsys::us_shifted(c);
    if (!k.shift && shifted != c) {
      // the other character of the same key is that key with Shift
      const winsys::UsKey s = winsys::us_key(shifted);
      EXPECT_EQ(s.vk, k.vk) << "'" << c << "' and '" << shifted << "'";
      EXPECT_TRUE(s.shift) << "'" << shifted << "'";
    }
  }
  struct Case {
    char c;
    int vk;
    bool shift;
  };
  const Case cases[] = {{'a', 'A', false}, {'A', 'A', true}, {'1', '1', false}, {'!', '1', true},
                        {' ', VK_SPACE, false}, {'~', VK_OEM_3, true}, {'\\', VK_OEM_5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(winsys::us_key(c.c).vk, c.vk) << "'" << c.c << "'";
    EXPECT_EQ(winsys::us_key(c.c).shift, c.shift) << "'" << c.c << "'";
  }
  // Input without a key on this map answers vk 0, both for a control character and for a byte
  // outside ASCII.
  EXPECT_EQ(winsys::us_key('\t').vk, 0);
  EXPECT_EQ(winsys::us_key('\xC3').vk, 0);
  EXPECT_EQ(winsys::us_shifted('2'), '@');
}

// Flattens the events into one string so that a single comparison checks kind, code and order. A
// Char event shows its ch, the others their vk, as in "down 65;char 97;up 65;".
std::string described(const std::vector<winsys::HostEvent>& events) {
  std::string out;
  for (const winsys::HostEvent& e : events) {
    out += e.kind == winsys::HostEvent::KeyDown ? "down " : e.kind == winsys::HostEvent::KeyUp ? "up " : "char ";
    out += std::to_string(e.kind == winsys::HostEvent::Char ? static_cast<int>(e.ch) : e.vk) + ";";
  }
  return out;
}

TEST(Keyboard, AStrokeIsModifiersDownKeyCharacterKeyUpModifiersUp) {
  struct Case {
    const char* name;
    int vk;
    uint32_t ch;
    bool shift, ctrl, alt;
    std::string events;
  };
  // Modifiers go down as Ctrl, Shift, Alt and come up in reverse.
  const std::string c = std::to_string(VK_CONTROL), s = std::to_string(VK_SHIFT), m = std::to_string(VK_MENU);
  const Case cases[] = {
      {"a", 'A', 'a', false, false, false, "down 65;char 97;up 65;"},
      {"Ctrl+Shift+Alt+A", 'A', 0, true, true, true,
       "down " + c + ";down " + s + ";down " + m + ";down 65;up 65;up " + m + ";up " + s + ";up " + c + ";"},
      {"Shift+1", '1', '!', true, false, false, "down " + s + ";down 49;char 33;up 49;up " + s + ";"},
      {"a character without a key", 0, 0xA9C3, false, false, false, "char 43459;"},
  };
  for (const Case& k : cases) {
    // With vk 0 no key goes down or up and the character stands alone: 0xA9C3 is 43459. The 7 is
    // an arbitrary handle that each event must carry.
    const std::vector<winsys::HostEvent> events = winsys::key_stroke_events(7, k.vk, k.ch, k.shift, k.ctrl, k.alt);
    EXPECT_EQ(described(events), k.events) << k.name;
    for (const winsys::HostEvent& e : events) EXPECT_EQ(e.window, 7u) << k.name;
  }
}

}  // namespace
