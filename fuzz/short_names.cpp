// The 8.3 alias rule: a directory's host names (the fuzzer's bytes split at "/", which no host
// name holds; empty and repeated names dropped, as a directory has neither) in listing order in,
// 8.3 names out. Checked: one name per entry, unique (case-insensitively too, as DOS compares),
// each a valid 8.3 name of upper case without a blank, the same on a second run, each entry's name
// decided by the entries before it only, and equal to a twin written from the rule.
#include <set>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/files/dosfs.h"

namespace {

bool valid_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_83(const std::string& n, bool upper_only) {
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (base.empty() || base.size() > 8 || (dot != std::string::npos && (ext.empty() || ext.size() > 3))) return false;
  for (char c : base + ext) {
    if (!valid_char(static_cast<unsigned char>(c))) return false;
    if (upper_only && c >= 'a' && c <= 'z') return false;
  }
  return true;
}

// Length of a well-formed UTF-8 sequence at s[i] (RFC 3629), 0 when none starts there.
size_t utf8_at(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC0 && c < 0xE0) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c < 0xF0) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c < 0xF8) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d & 0x3F);
  }
  const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A part of an alias: blanks and dots dropped, letters upper-cased, every other invalid character
// (a UTF-8 sequence counts as one) "_".
std::string clean_part(const std::string& part) {
  std::string out;
  for (size_t i = 0; i < part.size();) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') {
      ++i;
    } else if (valid_char(c)) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
    } else {
      const size_t n = utf8_at(part, i);
      out += '_';
      i += n ? n : 1;
    }
  }
  return out;
}

std::vector<std::string> twin(const std::vector<std::string>& hosts) {
  std::set<std::string> taken;
  std::vector<std::string> out;
  for (const std::string& h : hosts) {
    if (valid_83(h, false)) {
      std::string u = h;
      for (char& c : u) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      if (taken.insert(u).second) {
        out.push_back(u);
        continue;
      }
    }
    const size_t dot = h.rfind('.');
    std::string base = clean_part(h.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : clean_part(h.substr(dot + 1));
    if (base.empty()) base = "_";
    ext = ext.substr(0, 3);
    for (unsigned n = 1;; ++n) {
      const std::string number = "~" + std::to_string(n);
      const std::string alias = base.substr(0, 8 - number.size()) + number + (ext.empty() ? "" : "." + ext);
      if (taken.insert(alias).second) {
        out.push_back(alias);
        break;
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  for (std::string& h : fuzz::split(data, size, '/')) {
    if (h.empty() || h.size() > 255 || h == "." || h == ".." || h.find('\0') != std::string::npos) continue;
    if (seen.insert(h).second) hosts.push_back(std::move(h));
  }
  const std::vector<std::string> names = dosfs::short_names(hosts);
  fuzz::check(names.size() == hosts.size(), "one name per entry");
  std::set<std::string> unique;
  for (size_t i = 0; i < names.size(); ++i) {
    fuzz::check(valid_83(names[i], true), "a valid upper-case 8.3 name", fuzz::shown(hosts[i]) + " -> " + fuzz::shown(names[i]));
    fuzz::check(names[i].find(' ') == std::string::npos, "no blank", fuzz::shown(names[i]));
    fuzz::check(unique.insert(names[i]).second, "unique in the directory", fuzz::shown(hosts[i]) + " -> " + fuzz::shown(names[i]));
  }
  fuzz::check(dosfs::short_names(hosts) == names, "stable: the same names again");
  const std::vector<std::string> expected = twin(hosts);
  for (size_t i = 0; i < names.size(); ++i)
    fuzz::check(names[i] == expected[i], "the alias rule", fuzz::shown(hosts[i]) + " -> " + fuzz::shown(names[i]) + ", rule says " + fuzz::shown(expected[i]));
  // an entry's name depends on the entries before it only
  if (hosts.size() > 1) {
    const size_t k = data[0] % hosts.size();
    const std::vector<std::string> head(hosts.begin(), hosts.begin() + static_cast<long>(k));
    const std::vector<std::string> head_names = dosfs::short_names(head);
    for (size_t i = 0; i < k; ++i) fuzz::check(head_names[i] == names[i], "decided by earlier entries only");
  }
  return 0;
}
