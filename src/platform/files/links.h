// Where a link to a file may lead: resolved one component at a time, by descriptors, and read
// only when it stays inside its drive.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace dosfs::detail {

// A folder as the resolution knows it: its device and inode.
struct FolderId {
  dev_t dev;
  ino_t ino;
};

enum class LinkEnd {
  file,     // a regular file inside the drive, on its own file system: opened
  outside,  // the resolution left the drive's folder, or reached another file system
  other,    // it ends at no regular file (a folder, device, FIFO, socket, nothing), or in a loop
};

// Opens for reading the regular file that the link `name` in the folder `dir` leads to, following
// its target one component at a time with openat and readlinkat: links met on the way too (at
// most 40 in all), an absolute target from the host's root, ".." from the folder it was reached
// in. `chain` holds the folders from the drive's root down to `dir`. The answer is a descriptor
// (opened with `flags` through the descriptor of the folder the resolution ended in, and checked
// to be the file that was resolved) only when the resolution stays inside the drive's root once
// it is there (a ".." from the root leaves it), every folder inside is on the root's device, and
// it ends at a regular file on that device; else -1 and *end says why. Nothing is swapped in
// between: what is opened is what was looked at. `hook`, when set, is called with the host path
// of each component just before it is looked at (tests change the tree there).
int open_link_in_drive(int dir, const std::string& dir_path, const std::string& name,
                       const std::vector<FolderId>& chain, int flags, LinkEnd* end,
                       const std::function<void(const std::string&)>& hook = nullptr);

struct Listing;
struct Entry;
class Host;
// The rule for the link `e` of `listing` (whose folder's descriptor is `dir`), with the chain of
// folders taken from the listing and its parents and the test hook called on the way.
int open_link_entry(const Listing& listing, int dir, const Entry& e, int flags, LinkEnd* end);
// corvane-path's question: may the link `e` of `listing` be named? A link to a file only where
// it could be read; a link to a folder, a dangling link or a link to a device always. The folder
// is opened through `host`.
bool link_may_be_named(Host& host, const Listing& listing, const Entry& e);

}  // namespace dosfs::detail
