// Decoding terminal input into strokes, and strokes into host events.
#include "platform/backend/terminal/keys.h"

#include <cstdlib>
#include <cstring>

#include "base/utf8.h"

namespace terminal {
namespace {

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
void apply_mod(int mod, Stroke* s) {
  // 1 means no modifiers and -1 an omitted parameter. Both leave the stroke's flags as they were.
  if (mod < 2) return;
  const int bits = mod - 1;
  s->shift = (bits & 1) != 0;
  // Meta counts as Alt. A mod of 5 gives bits 4, Ctrl alone; a mod of 4 gives bits 3, Shift and
  // Alt.
  s->alt = (bits & (2 | 8)) != 0;
  s->ctrl = (bits & 4) != 0;
}

// Splits the numbers of a control sequence at ; or :, with -1 for an empty place. "1;5" gives {1,
// 5}, ";5" gives {-1, 5} and "" gives {-1}, so the result has at least one element and callers may
// read p[0] unchecked.
std::vector<int> params_of(const std::string& seq) {
  std::vector<int> p;
  int v = -1;
  for (char c : seq) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      // Clamped at each digit, so a long run of digits from the terminal cannot overflow the int.
      if (v > 100000) v = 100000;
    } else if (c == ';' || c == ':') {
      p.push_back(v);
      v = -1;
    }
  }
  p.push_back(v);
  return p;
}

// The number in ESC [ n ~ to a virtual key, 0 when unknown. The function-key numbers have gaps at
// 16 and 22, which is why they come in three runs: 17 is F6 and 23 is F11.
int tilde_vk(int n) {
  switch (n) {
    case 1: case 7: return VK_HOME;
    case 4: case 8: return VK_END;
    case 2: return VK_INSERT;
    case 3: return VK_DELETE;
    case 5: return VK_PRIOR;
    case 6: return VK_NEXT;
    case 11: case 12: case 13: case 14: case 15: return VK_F1 + (n == 15 ? 4 : n - 11);
    case 17: case 18: case 19: case 20: case 21: return VK_F1 + 5 + (n - 17);
    case 23: case 24: return VK_F1 + 10 + (n - 23);
    default: return 0;
  }
}

// Final letters shared by ESC [ and ESC O sequences: csi_done and the Ss3 state of feed both look
// here. 0 means the letter names no key.
int letter_vk(char c) {
  switch (c) {
    case 'A': return VK_UP;
    case 'B': return VK_DOWN;
    case 'C': return VK_RIGHT;
    case 'D': return VK_LEFT;
    case 'H': return VK_HOME;
    case 'F': return VK_END;
    case 'P': return VK_F1;
    case 'Q': return VK_F1 + 1;
    case 'R': return VK_F1 + 2;
    case 'S': return VK_F1 + 3;
    default: return 0;
  }
}

}  // namespace

void InputDecoder::key(int vk, uint32_t ch, bool shift, bool ctrl, bool alt) {
  if (vk == 0 && ch == 0) return;  // Alt with a character no key of ours makes: nothing, as in the window
  Stroke s;
  s.vk = vk;
  s.ch = ch;
  s.shift = shift;
  s.ctrl = ctrl;
  s.alt = alt;
  out_.push_back(s);
}

// For keys that type nothing: ch is left unset, and mod is xterm's parameter, not a set of flags.
void InputDecoder::modified(int vk, int mod) {
  Stroke s;
  s.vk = vk;
  apply_mod(mod, &s);
  out_.push_back(s);
}

// Names the library gives keys it has no code for: kUP5 is Ctrl+Up, kDN3 Alt+Down, kHOM2 Shift+Home ...
bool InputDecoder::named_key(const std::string& name) {
  static const struct {
    const char* prefix;
    int vk;
  } kNames[] = {{"kUP", VK_UP},   {"kDN", VK_DOWN}, {"kLFT", VK_LEFT}, {"kRIT", VK_RIGHT}, {"kHOM", VK_HOME},
                {"kEND", VK_END}, {"kPRV", VK_PRIOR}, {"kNXT", VK_NEXT}, {"kDC", VK_DELETE}, {"kIC", VK_INSERT}};
  for (const auto& k : kNames) {
    const size_t n = std::strlen(k.prefix);
    // The name must be the prefix plus exactly one digit, and that digit is already xterm's
    // modifier parameter. In kUP5 the 5 means 1 + Ctrl 4.
    if (name.size() == n + 1 && name.compare(0, n, k.prefix) == 0 && name[n] >= '2' && name[n] <= '8') {
      modified(k.vk, name[n] - '0');
      return true;
    }
  }
  return false;
}

void InputDecoder::ground(const InputItem& item, bool alt) {
  if (item.is_key) {
    const int c = item.code;
    const KeyCodes& k = codes_;
    int vk = 0;
    bool shift = false;
    if (c == k.resize) {
      Stroke s;
      s.kind = Stroke::Resize;
      out_.push_back(s);
      return;
    }
    if (c == k.up) vk = VK_UP;
    else if (c == k.down) vk = VK_DOWN;
    else if (c == k.left) vk = VK_LEFT;
    else if (c == k.right) vk = VK_RIGHT;
    else if (c == k.home) vk = VK_HOME;
    else if (c == k.end) vk = VK_END;
    else if (c == k.ppage) vk = VK_PRIOR;
    else if (c == k.npage) vk = VK_NEXT;
    else if (c == k.ic) vk = VK_INSERT;
    else if (c == k.dc) vk = VK_DELETE;
    else if (c == k.backspace) vk = VK_BACK;
    else if (c == k.enter) vk = VK_RETURN;
    else if (c == k.btab) vk = VK_TAB, shift = true;
    else if (c == k.sleft) vk = VK_LEFT, shift = true;
    else if (c == k.sright) vk = VK_RIGHT, shift = true;
    else if (c == k.sup) vk = VK_UP, shift = true;
    else if (c == k.sdown) vk = VK_DOWN, shift = true;
    else if (c == k.shome) vk = VK_HOME, shift = true;
    else if (c == k.send) vk = VK_END, shift = true;
    else if (c == k.sprev) vk = VK_PRIOR, shift = true;
    else if (c == k.snext) vk = VK_NEXT, shift = true;
    else if (c == k.sdc) vk = VK_DELETE, shift = true;
    else if (c == k.sic) vk = VK_INSERT, shift = true;
    else if (k.f1 >= 0 && c >= k.f1 && c < k.f1 + 72) {
      // F13 and up are F1..F12 with modifiers, twelve at a time: Shift, Ctrl, Ctrl+Shift, Alt,
      // Alt+Shift.
      const int n = c - k.f1, group = n / 12;
      key(VK_F1 + n % 12, 0, group == 1 || group == 3 || group == 5, group == 2 || group == 3, alt || group >= 4);
      return;
    } else if (!item.name.empty() && named_key(item.name)) {
      if (alt && !out_.empty()) out_.back().alt = true;
      return;
    }
    if (vk) key(vk, 0, shift, false, alt);
    return;
  }
  // A byte that is no character in a UTF-8 terminal is no key either.
  if (item.byte && utf8_) return;
  const uint32_t ch = item.ch;
  if (ch == '\r' || ch == '\n') return key(VK_RETURN, 0, false, false, alt);
  if (ch == '\t') return key(VK_TAB, 0, false, false, alt);
  if (ch == 127 || ch == 8) return key(VK_BACK, 0, false, false, alt);
  if (ch == 27) return key(VK_ESCAPE, 0, false, false, alt);
  if (ch == 0) return key(VK_SPACE, 0, false, true, alt);
  if (ch >= 1 && ch <= 26) return key('A' + static_cast<int>(ch) - 1, 0, false, true, alt);
  if (ch < 0x20) return;  // Ctrl with \ ] ^ _: no key of ours
  if (ch < 0x7F) {
    const winsys::UsKey u = winsys::us_key(static_cast<char>(ch));
    // Alt+letter is the letter's key with Alt; the typed character goes only with no Alt.
    return key(u.vk, alt ? 0 : ch, u.shift, false, alt);
  }
  if (!utf8_ && ch >= 0x80 && ch < 0x100) {
    // A terminal sending meta as the eighth bit, in a locale where that is no character.
    InputItem plain;
    plain.ch = ch & 0x7F;
    return ground(plain, true);
  }
  if (ch >= 0x80 && ch <= 0x9F) return;
  key(0, alt ? 0 : base::pack_char(base::utf8_encode(ch)), false, false, alt);
}

void InputDecoder::csi_done(char final_byte) {
  // Sequence and state are reset before anything is examined, so each early return below leaves
  // the decoder ready for ordinary input. Only the paste start sets another state.
  const std::string seq = seq_;
  seq_.clear();
  state_ = State::Ground;
  if (!seq.empty() && seq[0] == '<' && (final_byte == 'M' || final_byte == 'm')) {
    // SGR mouse: ESC [ < b ; x ; y M (press, motion) or m (release), x and y from 1.
    const std::vector<int> p = params_of(seq.substr(1));
    // An omitted number arrives as -1 and fails these tests, so col and row below cannot be
    // negative.
    if (p.size() != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1) return;
    // One number holds it all: the low two bits are the button, 4, 8 and 16 the modifiers, 32
    // motion and 64 the wheel. For example, 35 is motion with no button and 65 a wheel step down.
    const int b = p[0];
    Stroke s;
    s.col = p[1] - 1;
    s.row = p[2] - 1;
    s.shift = (b & 4) != 0;
    s.alt = (b & 8) != 0;
    s.ctrl = (b & 16) != 0;
    const int base = b & 3;
    // Tested before motion and buttons, because the low bits of a wheel event give a direction and
    // not a button.
    if (b & 64) {
      if (base > 1 || final_byte == 'm') return;  // horizontal wheels
      s.kind = Stroke::Wheel;
      s.delta = base == 0 ? 120 : -120;
    } else if (b & 32) {
      s.kind = Stroke::MouseMove;
      s.button = base == 0 ? 1 : base == 1 ? 2 : base == 2 ? 3 : 0;
    } else {
      if (base == 3) return;
      s.kind = final_byte == 'M' ? Stroke::MouseDown : Stroke::MouseUp;
      s.button = base == 0 ? 1 : base == 1 ? 2 : 3;
    }
    out_.push_back(s);
    return;
  }
  if (final_byte == '~' && seq == "200") {
    state_ = State::Paste;
    paste_.clear();
    paste_tail_.clear();
    return;
  }
  if (!seq.empty() && (seq[0] < '0' || seq[0] > '9') && seq[0] != ';') return;  // private: not a key
  const std::vector<int> p = params_of(seq);
  // Without a second parameter the key is unmodified: ESC [ A is plain Up, ESC [ 1 ; 5 A is
  // Ctrl+Up.
  const int mod = p.size() >= 2 ? p[1] : 1;
  if (final_byte == '~') {
    if (const int vk = tilde_vk(p[0])) modified(vk, mod);
    return;
  }
  if (final_byte == 'Z') {
    Stroke s;
    s.vk = VK_TAB;
    apply_mod(mod, &s);
    // Set after apply_mod, which overwrites all three flags once a modifier is given. Back-tab
    // implies Shift whatever the parameter says.
    s.shift = true;
    out_.push_back(s);
    return;
  }
  if (const int vk = letter_vk(final_byte)) modified(vk, mod);
}

void InputDecoder::feed(const InputItem& item) {
  switch (state_) {
    case State::Ground:
      if (!item.is_key && item.ch == 27) {
        state_ = State::Escape;
        return;
      }
      ground(item, false);
      return;
    case State::Escape:
      if (!item.is_key && item.ch == '[') {
        state_ = State::Csi;
        seq_.clear();
        return;
      }
      if (!item.is_key && item.ch == 'O') {
        state_ = State::Ss3;
        return;
      }
      state_ = State::Ground;
      if (!item.is_key && item.ch == 27) {
        // ESC ESC: the first one was the key; the second may begin a sequence.
        key(VK_ESCAPE, 0, false, false, false);
        state_ = State::Escape;
        return;
      }
      ground(item, true);
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (!item.is_key) {
        if (const int vk = letter_vk(static_cast<char>(item.ch))) {
          key(vk, 0, false, false, false);
          return;
        }
        // The numeric pad in application mode: Enter, and the characters of its keys.
        if (item.ch == 'M') return key(VK_RETURN, 0, false, false, false);
        static const char kPad[] = "*+,-./0123456789";  // ESC O j .. ESC O y
        if (item.ch >= 'j' && item.ch <= 'y') {
          InputItem typed;
          typed.ch = static_cast<unsigned char>(kPad[item.ch - 'j']);
          return ground(typed, false);
        }
        // "ESC O" then something else: Alt+O, then that.
        key('O', 0, true, false, true);
      }
      ground(item, false);
      return;
    case State::Csi:
      if (item.is_key) {  // broken sequence: drop it
        state_ = State::Ground;
        seq_.clear();
        ground(item, false);
        return;
      }
      if (item.ch >= 0x40 && item.ch <= 0x7E && !(seq_.empty() && item.ch == '<')) {
        csi_done(static_cast<char>(item.ch));
        return;
      }
      if (item.ch < 0x20 || item.ch > 0x7E || seq_.size() > 32) {  // not a sequence after all
        state_ = State::Ground;
        seq_.clear();
        return;
      }
      seq_ += static_cast<char>(item.ch);
      return;
    case State::Paste: {
      std::string bytes;
      if (item.is_key) {
        if (item.code == codes_.enter) bytes = "\r";
      } else if (item.byte) {
        bytes = std::string(1, static_cast<char>(item.ch));  // the pasted byte as it came
      } else {
        bytes = base::utf8_encode(item.ch);
      }
      static const std::string kEnd = "\x1b[201~";
      for (char b : bytes) {
        paste_tail_ += b;
        if (paste_tail_.size() > kEnd.size()) paste_tail_.erase(0, 1);
      }
      // A paste past the cap keeps its first bytes; the end marker is still looked for.
      if (paste_.size() < kPasteCap + kEnd.size()) paste_ += bytes;
      if (paste_tail_ == kEnd) {
        if (paste_.size() >= kEnd.size() && paste_.compare(paste_.size() - kEnd.size(), kEnd.size(), kEnd) == 0) {
          paste_.resize(paste_.size() - kEnd.size());
        }
        if (paste_.size() > kPasteCap) {
          paste_.resize(base::utf8_prefix(paste_, kPasteCap));  // whole characters
        }
        Stroke s;
        s.kind = Stroke::Paste;
        s.text = std::move(paste_);
        paste_.clear();
        paste_tail_.clear();
        out_.push_back(s);
        state_ = State::Ground;
      }
      return;
    }
  }
}

// Call when input has paused. A pending ESC was then the Escape key, and a pending ESC O was
// Alt+Shift+O.
void InputDecoder::idle() {
  if (state_ == State::Escape) {
    state_ = State::Ground;
    key(VK_ESCAPE, 0, false, false, false);
  } else if (state_ == State::Ss3) {
    state_ = State::Ground;
    key('O', 0, true, false, true);
  }
  // A sequence or a paste cut off in the middle waits for the rest.
}

// Hands over the finished strokes in order and leaves the queue empty. A half-read sequence stays
// in state_ and is not affected.
std::vector<Stroke> InputDecoder::take() {
  std::vector<Stroke> s;
  s.swap(out_);
  return s;
}

std::vector<winsys::HostEvent> key_events(const Stroke& s, HWND window) {
  return winsys::key_stroke_events(window, s.vk, s.ctrl || s.alt ? 0 : s.ch, s.shift, s.ctrl, s.alt);
}

// True when this press completes a double click: same button, same cell and within kDoubleClickMs
// of the press before.
bool ClickCounter::press(int button, int col, int row, uint64_t now_ms) {
  const bool dbl = armed_ && button == button_ && col == col_ && row == row_ && now_ms - at_ <= kDoubleClickMs;
  button_ = button;
  col_ = col;
  row_ = row;
  at_ = now_ms;
  // A completed double click disarms the counter, so four quick presses give false, true, false,
  // true, and the third does not pair with the second.
  armed_ = !dbl;
  return dbl;
}

// The terminal sequence that sets the clipboard: the text in base64 between ESC ] 52 ; c ; and
// BEL. Empty text gives an empty payload.
std::string osc52(const std::string& text) {
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "\x1b]52;c;";
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round for texts shorter than two bytes.
  for (; i + 2 < text.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // One or two bytes left over are padded with zero bits and marked with =, so "M" becomes TQ==
  // and "Hi" becomes SGk=.
  if (i + 1 == text.size()) {
    const uint32_t v = static_cast<unsigned char>(text[i]) << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    const uint32_t v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  out += '\a';
  return out;
}

}  // namespace terminal
