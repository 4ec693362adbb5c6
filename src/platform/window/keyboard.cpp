// Keys as a keyboard makes them: the US keyboard's map of printable characters, and a key
// stroke as the host events it is made of. The terminal backend and the driver both type with
// them.
#include "platform/window/winsys.h"

namespace winsys {
namespace {

// The keys of the US keyboard that are not letters: the character each makes unshifted and
// with Shift.
struct KeyChars {
  char plain, shifted;
  int vk;
};
constexpr KeyChars kUsKeys[] = {
    {'1', '!', '1'}, {'2', '@', '2'}, {'3', '#', '3'}, {'4', '$', '4'}, {'5', '%', '5'},
    {'6', '^', '6'}, {'7', '&', '7'}, {'8', '*', '8'}, {'9', '(', '9'}, {'0', ')', '0'},
    {'-', '_', VK_OEM_MINUS}, {'=', '+', VK_OEM_PLUS}, {'[', '{', VK_OEM_4}, {']', '}', VK_OEM_6},
    {'\\', '|', VK_OEM_5}, {';', ':', VK_OEM_1}, {'\'', '"', VK_OEM_7}, {',', '<', VK_OEM_COMMA},
    {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2}, {'`', '~', VK_OEM_3}, {' ', ' ', VK_SPACE},
};

}  // namespace

UsKey us_key(char c) {
  if (c >= 'a' && c <= 'z') return {c - 'a' + 'A', false};
  if (c >= 'A' && c <= 'Z') return {c, true};
  for (const KeyChars& k : kUsKeys) {
    if (k.plain == c) return {k.vk, false};
    if (k.shifted == c) return {k.vk, true};
  }
  return {};
}

char us_shifted(char c) {
  for (const KeyChars& k : kUsKeys)
    if (k.plain == c) return k.shifted;
  return c;
}

std::vector<HostEvent> key_stroke_events(HWND window, int vk, uint32_t ch, bool shift, bool ctrl, bool alt) {
  std::vector<HostEvent> events;
  auto push = [&](HostEvent::Kind kind, int key, uint32_t character) {
    HostEvent e{kind};
    e.window = window;
    e.vk = key;
    e.ch = character;
    events.push_back(e);
  };
  if (ctrl) push(HostEvent::KeyDown, VK_CONTROL, 0);
  if (shift) push(HostEvent::KeyDown, VK_SHIFT, 0);
  if (alt) push(HostEvent::KeyDown, VK_MENU, 0);
  if (vk) push(HostEvent::KeyDown, vk, 0);
  if (ch) push(HostEvent::Char, 0, ch);
  if (vk) push(HostEvent::KeyUp, vk, 0);
  if (alt) push(HostEvent::KeyUp, VK_MENU, 0);
  if (shift) push(HostEvent::KeyUp, VK_SHIFT, 0);
  if (ctrl) push(HostEvent::KeyUp, VK_CONTROL, 0);
  return events;
}

}  // namespace winsys
