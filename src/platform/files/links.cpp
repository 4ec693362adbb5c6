// Links to files: their targets resolved one component at a time from descriptors, so the
// resolution can tell where it is by device and inode rather than by the text of a path.
#include "platform/files/links.h"
#include "platform/files/descriptors.h"

#include "platform/files/dosfs_internal.h"
#include "platform/files/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

namespace dosfs::detail {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

bool same(const struct stat& st, const FolderId& id) { return st.st_dev == id.dev && st.st_ino == id.ino; }

// The resolution's place: the folders from where it started down to the current one (for ".."),
// the current folder's descriptor, and where in `path` the drive's root is (-1: not reached).
struct Place {
  std::vector<FolderId> path;
  int inside_from = -1;
  int fd = -1;
  std::string text;  // the host path, for the test hook only
  ~Place() {
    if (fd >= 0) ::close(fd);
  }
  void move_to(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
};

// The components of `target` put in front of what is left to resolve.
void prepend(std::vector<std::string>* pending, std::string_view target) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= target.size()) {
    size_t slash = target.find('/', at);
    if (slash == std::string_view::npos) slash = target.size();
    if (slash > at) parts.emplace_back(target.substr(at, slash - at));
    at = slash + 1;
  }
  // An ending slash asks for a folder: it stays a component of its own, which no file passes.
  if (!target.empty() && target.back() == '/' && !parts.empty()) parts.emplace_back(".");
  pending->insert(pending->end(), parts.rbegin(), parts.rend());
}

}  // namespace

int open_link_in_drive(int dir, const std::string& dir_path, const std::string& name,
                       const std::vector<FolderId>& chain, int flags, LinkEnd* end,
                       const std::function<void(const std::string&)>& hook) {
  *end = LinkEnd::other;
  if (chain.empty()) return -1;
  const FolderId root = chain.front();
  Place at;
  at.path = chain;
  at.inside_from = 0;
  at.text = dir_path;
  at.fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (at.fd < 0) return -1;
  // Still to resolve, the next component last.
  std::vector<std::string> pending{name};
  int links = 0;
  bool first = true;  // the link itself: its folder is where the walk found it
  while (!pending.empty()) {
    std::string part;
    part.swap(pending.back());
    pending.pop_back();
    if (part == ".") {
      // Only an ending "." (from a target ending in a slash) matters: it demands a folder, which
      // the end below refuses.
      if (pending.empty()) return -1;
      continue;
    }
    if (part == "..") {
      if (at.path.size() == 1) {
        if (at.inside_from == 0) {
          *end = LinkEnd::outside;  // above the drive's root
          return -1;
        }
        continue;  // the host's root is its own parent
      }
      if (at.inside_from == int(at.path.size()) - 1) {
        *end = LinkEnd::outside;
        return -1;
      }
      const int up = ::openat(at.fd, "..", kLookFlags | O_DIRECTORY);
      struct stat st;
      if (up < 0 || ::fstat(up, &st) != 0 || !same(st, at.path[at.path.size() - 2])) {
        if (up >= 0) ::close(up);
        return -1;  // the folder moved while it was resolved
      }
      at.move_to(up);
      at.path.pop_back();
      const size_t cut = at.text.rfind('/');
      at.text.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
      continue;
    }
    const std::string looked = at.text == "/" ? "/" + part : at.text + "/" + part;
    if (hook && !first) hook(looked);
    const int next = ::openat(at.fd, part.c_str(), kLookFlags);
    if (next < 0) return -1;
    struct stat st;
    if (::fstat(next, &st) != 0) {
      ::close(next);
      return -1;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) {
        ::close(next);
        return -1;
      }
      std::string target(st.st_size > 0 && st.st_size < 65536 ? size_t(st.st_size) + 1 : 4096, '\0');
      const ssize_t got = ::readlinkat(next, "", target.data(), target.size());
      ::close(next);
      if (got <= 0 || size_t(got) >= target.size()) return -1;
      target.resize(size_t(got));
      first = false;
      prepend(&pending, target);
      if (target[0] == '/') {
        // From the host's root: outside the drive until the walk comes to the drive's root.
        const int top = ::open("/", kLookFlags | O_DIRECTORY);
        struct stat rs;
        if (top < 0 || ::fstat(top, &rs) != 0) {
          if (top >= 0) ::close(top);
          return -1;
        }
        at.move_to(top);
        at.path.assign(1, FolderId{rs.st_dev, rs.st_ino});
        at.inside_from = same(rs, root) ? 0 : -1;
        at.text.assign(1, '/');
      }
      continue;
    }
    first = false;
    const bool inside = at.inside_from >= 0;
    if (S_ISDIR(st.st_mode)) {
      at.move_to(next);
      at.path.push_back(FolderId{st.st_dev, st.st_ino});
      at.text = looked;
      if (!inside && same(st, root)) at.inside_from = int(at.path.size()) - 1;
      if (at.inside_from >= 0 && st.st_dev != root.dev) {
        *end = LinkEnd::outside;  // a mount of another file system inside the drive
        return -1;
      }
      continue;
    }
    ::close(next);
    if (!pending.empty() || !S_ISREG(st.st_mode)) return -1;  // a file is only the last component
    if (!inside || st.st_dev != root.dev) {
      *end = LinkEnd::outside;
      return -1;
    }
    // The file itself, from the folder it was found in, never through a link, and only if it is
    // still the file that was looked at.
    int fd = ::openat(at.fd, part.c_str(), flags | O_NOFOLLOW | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(at.fd, part.c_str(), flags | O_NOFOLLOW);
    struct stat now;
    if (fd >= 0 && (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0) *end = LinkEnd::file;
    return fd;
  }
  return -1;  // the target ends at a folder
}

int open_link_entry(const Listing& listing, int dir, const Entry& e, int flags, LinkEnd* end) try {
  *end = LinkEnd::other;
  std::vector<FolderId> chain;
  for (const Listing* l = &listing; l; l = l->parent.get()) chain.push_back(FolderId{l->dev, l->ino});
  std::reverse(chain.begin(), chain.end());
  return open_link_in_drive(dir, listing.host_dir, std::string(listing.host_name(e)), chain, flags, end,
                            [](const std::string& path) { call_open_hook(path, {}); });
} catch (const std::bad_alloc&) {
  note_out_of_memory();
  return -1;
}

bool link_may_be_named(Host& host, const Listing& listing, const Entry& e) {
  // Links to folders and special entries (dangling links, links to devices) are named as links.
  if (!(e.flags & kEntryLink) || (e.attr & (FA_DIRECTORY | FA_SYSTEM))) return true;
  const int fd = open_or_give_back([&] {
    bool owned;
    const int dir = host.open_folder(listing, &owned);
    if (dir < 0) {
      errno = 0;  // open_folder has given back what it could already
      return -1;
    }
    LinkEnd end;
    // A bare reference to the file: nothing is opened for reading.
    const int ref = open_link_entry(listing, dir, e, O_PATH | O_CLOEXEC, &end);
    if (owned) ::close(dir);
    return ref;
  });
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace dosfs::detail
