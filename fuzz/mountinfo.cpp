// The drive map from a mount table: any text in the mountinfo format (and any other), with the
// sysfs question (removable?) and the directory question answered from the input's own bytes.
// Checked: "/" is C: when present, the other drives follow from D: in order without a gap, never
// past Z:, with a drive type of the four; each root is a mount point of the text, decoded, and
// absolute; the same text gives the same map; lines that are not mount lines
// change nothing.
#include <set>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/files/dosfs.h"

namespace {

std::set<std::string> decoded_words(const std::string& text) {
  std::set<std::string> out;
  std::string word;
  const auto flush = [&] {
    std::string d;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] == '\\' && i + 3 < word.size() + 0 && word[i + 1] >= '0' && word[i + 1] <= '3' &&
          word[i + 2] >= '0' && word[i + 2] <= '7' && word[i + 3] >= '0' && word[i + 3] <= '7') {
        d += static_cast<char>((word[i + 1] - '0') * 64 + (word[i + 2] - '0') * 8 + (word[i + 3] - '0'));
        i += 3;
      } else {
        d += word[i];
      }
    }
    out.insert(d);
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      if (!word.empty()) flush();
    } else {
      word += c;
    }
  }
  if (!word.empty()) flush();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t answers = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto removable = [&](const std::string& majmin) { return (majmin.size() + answers) % 3 == 0; };
  const auto directory = [&](const std::string& point) { return (answers & 0x80) == 0 || point.size() % 2 == 0; };
  const std::vector<dosfs::Drive> drives = dosfs::drives_from_mountinfo(text, removable, directory);
  fuzz::check(drives.size() <= 24, "at most C: to Z:");
  const std::set<std::string> words = decoded_words(text);
  char next = 'D';
  for (size_t i = 0; i < drives.size(); ++i) {
    const dosfs::Drive& d = drives[i];
    if (d.letter == 'C') {
      fuzz::check(i == 0 && d.root == "/", "C: is / and comes first");
    } else {
      fuzz::check(d.letter == next++, "drives from D: in order without a gap");
      fuzz::check(d.root != "/", "only C: is /");
    }
    fuzz::check(d.type >= DRIVE_REMOVABLE && d.type <= DRIVE_CDROM, "a drive type of the four");
    fuzz::check(!d.root.empty() && d.root[0] == '/', "an absolute root");
    fuzz::check(words.count(d.root) == 1, "a root is a mount point of the text", fuzz::shown(d.root));
  }
  const auto same = [](const std::vector<dosfs::Drive>& a, const std::vector<dosfs::Drive>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].letter != b[i].letter || a[i].type != b[i].type || a[i].root != b[i].root) return false;
    return true;
  };
  fuzz::check(same(drives, dosfs::drives_from_mountinfo(text, removable, directory)), "the same text, the same map");
  // lines that are no mount lines (too short, or without the separator) are passed over
  const std::string noisy = "garbage\n\n1 2 3:4 / /x rw no separator here\n" + text + "\n- - - - - -\n";
  fuzz::check(same(drives, dosfs::drives_from_mountinfo(noisy, removable, directory)), "lines that are not mounts change nothing");
  return 0;
}
