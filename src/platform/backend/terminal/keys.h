// Terminal input as the window system's keys and mouse: what the terminal library hands over
// (characters, its key codes, and the escape sequences it leaves alone: Alt by an ESC prefix,
// SGR mouse reports, bracketed paste, modified keys it has no name for) decoded into strokes,
// and strokes turned into host events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/winsys.h"

namespace terminal {

// One item of input: a character, a byte that is no character, or a key code of the terminal
// library with its terminfo name.
struct InputItem {
  bool is_key = false;
  uint32_t ch = 0;   // a character (Unicode code point), when !is_key
  bool byte = false; // ch is a byte outside well-formed UTF-8 (or any byte past ASCII without
                     // a UTF-8 locale), not a code point
  int code = 0;      // the library's key code, when is_key
  std::string name;  // the key's name for codes the library only names ("kUP5"), else ""
};

// Key codes of the library that the decoder knows by number (given by the backend, so the
// decoder itself needs no terminal library).
struct KeyCodes {
  int up = -1, down = -1, left = -1, right = -1, home = -1, end = -1, ppage = -1, npage = -1;
  int ic = -1, dc = -1, backspace = -1, enter = -1, btab = -1, f1 = -1;  // f1..f12 are f1 + n - 1
  int sleft = -1, sright = -1, sup = -1, sdown = -1, shome = -1, send = -1, sprev = -1, snext = -1;
  int sdc = -1, sic = -1, resize = -1;
};

struct Stroke {
  enum Kind { Key, MouseDown, MouseUp, MouseMove, Wheel, Paste, Resize };
  Kind kind = Key;
  int vk = 0;
  uint32_t ch = 0;  // Key: the character typed (UTF-8 bytes, first byte lowest), 0 for none
  bool shift = false, ctrl = false, alt = false;
  int col = 0, row = 0;  // mouse: the cell, from 0
  int button = 1;        // 1 left, 2 middle, 3 right
  int delta = 0;         // Wheel: +120 away from the user
  std::string text;      // Paste
  bool operator==(const Stroke&) const = default;
};

// A paste longer than this keeps its first bytes (whole characters).
constexpr size_t kPasteCap = 1 << 20;

class InputDecoder {
 public:
  InputDecoder(const KeyCodes& codes, bool utf8) : codes_(codes), utf8_(utf8) {}
  void feed(const InputItem& item);
  // Nothing more is waiting: a lone ESC is the Esc key.
  void idle();
  std::vector<Stroke> take();
  bool pending() const { return state_ != State::Ground; }
  // A lone ESC (or ESC O) waits for what follows: idle() would make it a key.
  bool at_escape() const { return state_ == State::Escape || state_ == State::Ss3; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, Paste };
  void ground(const InputItem& item, bool alt);
  void csi_done(char final_byte);
  void key(int vk, uint32_t ch, bool shift, bool ctrl, bool alt);
  void modified(int vk, int mod);
  bool named_key(const std::string& name);

  KeyCodes codes_;
  bool utf8_;
  State state_ = State::Ground;
  std::string seq_;
  std::string paste_;
  std::string paste_tail_;  // the last bytes of a paste, where its end marker shows
  std::vector<Stroke> out_;
};

// The host events of one key stroke: modifiers down, the key down, its character when it types
// one, the key up, modifiers up.
std::vector<winsys::HostEvent> key_events(const Stroke& s, HWND window);

// Counts presses: the second press of the same button on the same cell within the double-click
// time is a double click (and the third starts over).
class ClickCounter {
 public:
  bool press(int button, int col, int row, uint64_t now_ms);

 private:
  int button_ = 0, col_ = -1, row_ = -1;
  uint64_t at_ = 0;
  bool armed_ = false;
};
constexpr uint64_t kDoubleClickMs = 500;

// The OSC 52 sequence that puts text on the terminal's clipboard (base64 of the bytes).
std::string osc52(const std::string& text);

}  // namespace terminal
