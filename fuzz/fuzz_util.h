// Small helpers shared by the fuzz targets: splitting the fuzzer's bytes into fields, and the
// stop on a broken property (an abort, which libFuzzer reports with the input that caused it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "property broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) broken(what, detail);
}

// The bytes in printable form for a report: \xHH for everything outside 0x20..0x7E.
inline std::string shown(std::string_view s) {
  std::string out;
  char hex[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The input split at every `separator` byte (empty fields kept).
inline std::vector<std::string> split(const uint8_t* data, size_t size, char separator) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator) {
      out.emplace_back();
    } else {
      out.back() += static_cast<char>(data[i]);
    }
  }
  return out;
}

// Reads the input front to back: a byte at a time, then the rest.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(data + at), size - at);
    at = size;
    return s;
  }
  // Bytes up to the next `end` byte (which is taken too), or to the end of the input.
  std::string until(uint8_t end) {
    std::string s;
    while (at < size && data[at] != end) s += static_cast<char>(data[at++]);
    if (at < size) ++at;
    return s;
  }
};

}  // namespace fuzz
