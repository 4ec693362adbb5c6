// The 8.3 wildcard match: a pattern and an 8.3 name from the fuzzer's bytes (separated by a zero
// byte), against a twin written from the rule: the pattern read into an 8-character name field
// and a 3-character extension field, blanks dropped, "*" filling its field with "?", characters
// past a field's width not read, case ignored; a pattern DOS refuses finds nothing.
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "platform/files/dosfs.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The pattern's 11 fields, or false for a pattern DOS refuses.
bool twin_fields(const std::string& pattern, std::string* fields) {
  if (pattern.empty() || pattern[0] == ' ') return false;
  std::string kept;
  for (char ch : pattern) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) return false;
    if (std::string_view("\",:;<=>[]|/\\").find(ch) != std::string_view::npos) return false;
    if (ch != ' ') kept += upper(ch);
  }
  if (kept.empty()) return false;
  const size_t dot = kept.find('.');
  if (dot != std::string::npos && kept.find('.', dot + 1) != std::string::npos) return false;
  const auto field = [](std::string part, size_t width) {
    std::string f(width, ' ');
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t k = i; k < width; ++k) f[k] = '?';
        break;
      }
      f[i] = part[i];
    }
    return f;
  };
  *fields = field(kept.substr(0, dot), 8) +
            (dot == std::string::npos ? std::string(3, ' ') : field(kept.substr(dot + 1), 3));
  return true;
}

std::string twin_name_fields(const std::string& name) {
  size_t dot = name.find('.');
  if (name == "." || name == "..") dot = std::string::npos;
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base.substr(0, 8) + ext.substr(0, 3);
}

bool twin_match(const std::string& pattern, const std::string& name) {
  std::string p;
  if (!twin_fields(pattern, &p)) return false;
  const std::string n = twin_name_fields(name);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const std::string pattern = in.until(0);
  std::string name = in.until(0);
  if (name.size() > 12) name.resize(12);

  char fields[11];
  std::string expected_fields;
  const bool accepted = dosfs::pattern_fields(pattern, fields);
  fuzz::check(accepted == twin_fields(pattern, &expected_fields), "pattern refused as the rule says",
              fuzz::shown(pattern));
  if (accepted) {
    fuzz::check(std::string(fields, 11) == expected_fields, "pattern fields",
                fuzz::shown(pattern) + " -> " + fuzz::shown(std::string(fields, 11)));
  }
  const bool matched = dosfs::wildcard_match(pattern, name);
  fuzz::check(matched == twin_match(pattern, name), "match as the rule says",
              fuzz::shown(pattern) + " against " + fuzz::shown(name));
  // every name matches itself when it is a pattern DOS takes; "*.*" finds every name
  if (twin_fields(name, &expected_fields) && name.find_first_of("*?") == std::string::npos && name[0] != '.') {
    std::string upper_name;
    for (char c : name) upper_name += upper(c);
    const bool ext_short = name.find('.') == std::string::npos || name.size() - name.find('.') - 1 <= 3;
    if (name.find('.') == std::string::npos ? name.size() <= 8 : name.find('.') <= 8 && ext_short) {
      fuzz::check(dosfs::wildcard_match(name, upper_name) || name.find(' ') != std::string::npos,
                  "an upper-case name matches itself", fuzz::shown(name));
    }
  }
  fuzz::check(dosfs::wildcard_match("*.*", name), "*.* finds every name", fuzz::shown(name));
  return 0;
}
