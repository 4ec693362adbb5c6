// The terminal's input decoder: the fuzzer's bytes as what the terminal library hands over
// (characters, key codes, pauses), decoded into strokes. Properties: a mouse report names a cell
// from 0 and one of the buttons, a paste keeps to its cap, a typed character never comes with
// Ctrl or Alt, every stroke's host events release what they press in the reverse order, and
// plain printable ASCII decodes to one key per character with that character (the plain twin).
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/backend/terminal/keys.h"

namespace {

terminal::KeyCodes codes() {
  terminal::KeyCodes k;
  k.up = 1001, k.down = 1002, k.left = 1003, k.right = 1004, k.home = 1005, k.end = 1006, k.ppage = 1007;
  k.npage = 1008, k.ic = 1009, k.dc = 1010, k.backspace = 1011, k.enter = 1012, k.btab = 1013, k.f1 = 1100;
  k.sleft = 1020, k.sright = 1021, k.sup = 1022, k.sdown = 1023, k.resize = 1030;
  return k;
}

const char* const kNames[] = {"kUP5", "kDN3", "kLFT2", "kRIT7", "kHOM6", "kEND4", "kPRV8", "kNXT5", "kDC3", "kIC2", "kxIN", ""};

void check_events(const terminal::Stroke& s) {
  const std::vector<winsys::HostEvent> ev = terminal::key_events(s, 1);
  std::vector<int> held;
  for (const winsys::HostEvent& e : ev) {
    if (e.kind == winsys::HostEvent::KeyDown) {
      fuzz::check(e.vk > 0 && e.vk <= 255, "a key down names a virtual key");
      held.push_back(e.vk);
    } else if (e.kind == winsys::HostEvent::KeyUp) {
      fuzz::check(!held.empty() && held.back() == e.vk, "keys are released in the reverse order");
      held.pop_back();
    } else {
      fuzz::check(e.kind == winsys::HostEvent::Char && e.ch != 0, "only keys and characters");
    }
  }
  fuzz::check(held.empty(), "every key pressed is released");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  terminal::InputDecoder d(codes(), utf8);
  bool plain = true;
  std::string typed;
  std::vector<terminal::Stroke> out;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t b = data[i];
    terminal::InputItem it;
    if (b == 0xF8 && i + 1 < size) {
      it.is_key = true;
      const uint8_t k = data[++i];
      it.code = k < 64 ? 1000 + k : 1100 + (k - 64);  // named codes, then F-keys and past them
      if (k >= 200) it.name = kNames[k % (sizeof kNames / sizeof kNames[0])], it.code = 5000 + k;
      plain = false;
    } else if (b == 0xF9) {
      d.idle();
      continue;
    } else {
      it.ch = b < 0x80 ? b : 0x80u + static_cast<uint32_t>(b) * 37u;  // past ASCII: various code points
      if (b < 0x20 || b >= 0x7F) plain = false;
      typed += static_cast<char>(b);
    }
    d.feed(it);
    for (terminal::Stroke& s : d.take()) out.push_back(std::move(s));
  }
  d.idle();
  for (terminal::Stroke& s : d.take()) out.push_back(std::move(s));

  for (const terminal::Stroke& s : out) {
    switch (s.kind) {
      case terminal::Stroke::MouseDown:
      case terminal::Stroke::MouseUp:
      case terminal::Stroke::MouseMove:
      case terminal::Stroke::Wheel:
        fuzz::check(s.col >= 0 && s.row >= 0, "a mouse report names a cell from 0");
        fuzz::check(s.button >= 0 && s.button <= 3, "a mouse report names a button");
        fuzz::check(s.kind != terminal::Stroke::Wheel || s.delta == 120 || s.delta == -120, "a wheel notch");
        break;
      case terminal::Stroke::Paste:
        fuzz::check(s.text.size() <= terminal::kPasteCap, "a paste keeps to its cap");
        break;
      case terminal::Stroke::Key:
        fuzz::check(s.vk >= 0 && s.vk <= 255, "a key's virtual key");
        fuzz::check(s.ch == 0 || (!s.ctrl && !s.alt), "a typed character comes without Ctrl and Alt");
        fuzz::check(s.vk != 0 || s.ch != 0, "a key stroke is a key or a character");
        check_events(s);
        break;
      case terminal::Stroke::Resize:
        break;
    }
  }
  if (plain) {
    fuzz::check(out.size() == typed.size(), "plain ASCII: one stroke a character", fuzz::shown(typed));
    for (size_t i = 0; i < out.size(); ++i) {
      fuzz::check(out[i].kind == terminal::Stroke::Key && out[i].ch == static_cast<unsigned char>(typed[i]),
                  "plain ASCII: the character typed", fuzz::shown(typed));
    }
  }
  return 0;
}
