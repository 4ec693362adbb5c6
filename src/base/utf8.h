// UTF-8 steps over bytes that may not be UTF-8 (a Latin-1 file name, a line of a binary file):
// well-formed sequences as RFC 3629 has them (no overlong forms, no surrogates, nothing above
// U+10FFFF), and every other byte a character of its own. A character in a message (WM_CHAR, a host
// event's character) is its UTF-8 bytes packed into one number, first byte lowest. Below every layer: the platform, the
// program and the binaries may all use it; it uses nothing of theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

namespace utf8_detail {
// What a first byte asks of the bytes after it: the sequence's length (0: it starts none) and the
// range of the second byte, which depends on the first: that is what rules out overlong forms
// (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
struct Lead {
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
};
inline Lead lead_of(unsigned char b0) {
  Lead l;
  if (b0 < 0x80) {
    l.length = 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    l.length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    l.length = 3;
    if (b0 == 0xE0) l.low = 0xA0;
    if (b0 == 0xED) l.high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    l.length = 4;
    if (b0 == 0xF0) l.low = 0x90;
    if (b0 == 0xF4) l.high = 0x8F;
  }
  return l;  // 80..C1 and F5..FF never start a sequence
}
// Whether text[at + k], the k-th byte (k >= 1) of a sequence with this lead, may stand there.
inline bool fits(const Lead& l, size_t k, unsigned char b) {
  return k == 1 ? b >= l.low && b <= l.high : (b & 0xC0) == 0x80;
}
}  // namespace utf8_detail

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[at], or 0 when the
// byte there starts none (or at lies at the end).
inline size_t utf8_sequence_length(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  const utf8_detail::Lead l = utf8_detail::lead_of(static_cast<unsigned char>(text[at]));
  if (l.length == 0 || text.size() - at < l.length) return 0;
  for (size_t k = 1; k < l.length; ++k)
    if (!utf8_detail::fits(l, k, static_cast<unsigned char>(text[at + k]))) return 0;
  return l.length;
}

// Whether the text is the start of a well-formed sequence cut short: more bytes could still
// make it one character (input that arrives a few bytes at a time).
inline bool utf8_unfinished(std::string_view text) {
  if (text.empty()) return false;
  const utf8_detail::Lead l = utf8_detail::lead_of(static_cast<unsigned char>(text[0]));
  if (text.size() >= l.length) return false;
  for (size_t k = 1; k < text.size(); ++k)
    if (!utf8_detail::fits(l, k, static_cast<unsigned char>(text[k]))) return false;
  return true;
}

// The length of the character at text[at]: its sequence, or 1 for a byte that starts none;
// 0 at the end.
inline size_t utf8_char_length(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  const size_t n = utf8_sequence_length(text, at);
  return n ? n : 1;
}

// The start of the next character (at most text.size()).
inline size_t utf8_next(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  return at + utf8_char_length(text, at);
}

// The start of the character that ends right before `at` (0 at the start).
inline size_t utf8_prev(std::string_view text, size_t at) {
  if (at == 0) return 0;
  if (at > text.size()) at = text.size();
  // a well-formed sequence ending right before `at` is one character; otherwise the byte before
  // `at` is a character of its own
  for (size_t k = 4; k >= 2; --k) {
    if (at >= k && utf8_sequence_length(text, at - k) == k) return at - k;
  }
  return at - 1;
}

// The length of the longest prefix of at most `limit` bytes that does not split a character.
inline size_t utf8_prefix(std::string_view text, size_t limit) {
  if (limit >= text.size()) return text.size();
  for (size_t k = 1; k <= 3 && k <= limit; ++k) {
    if (utf8_sequence_length(text, limit - k) > k) return limit - k;
  }
  return limit;
}

// The number of characters of the text (a byte that starts no sequence counts as one).
inline size_t utf8_count(std::string_view text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); at = utf8_next(text, at)) ++n;
  return n;
}

// The well-formed sequence at text[at]: its code point in *cp and its length; 0 (and *cp
// untouched) when the byte there starts none.
inline size_t utf8_decode(std::string_view text, size_t at, uint32_t* cp) {
  const size_t n = utf8_sequence_length(text, at);
  if (n == 0) return 0;
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t v = static_cast<unsigned char>(text[at]) & kLeadBits[n];
  for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  *cp = v;
  return n;
}

// The UTF-8 bytes of a code point; U+FFFD for a surrogate or a number above U+10FFFF.
inline std::string utf8_encode(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp < 0xE000) return "\xEF\xBF\xBD";
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    return "\xEF\xBF\xBD";
  }
  return s;
}

// One character's bytes (at most the first four) packed into a message's number, first byte lowest.
inline uint32_t pack_char(std::string_view bytes) {
  uint32_t packed = 0;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i)
    packed |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return packed;
}

// The bytes of a packed character, up to its first zero byte (empty for 0).
inline std::string unpack_char(uint64_t packed) {
  std::string out;
  for (int k = 0; k < 4; ++k) {
    const char b = static_cast<char>((packed >> (8 * k)) & 0xFF);
    if (b == 0) break;
    out.push_back(b);
  }
  return out;
}

}  // namespace base
