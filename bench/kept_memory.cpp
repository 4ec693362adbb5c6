// Memory of listings kept across searches: every folder of a tree read as the walk reads it, each
// listing kept in its compact form in the store (as the keeping layer will hold it between
// searches), and the heap the store holds then, per entry and per entry beyond its name's bytes
// (with the name's zero byte counted as the name's). For comparison, the heap of the same listings
// in the form a search uses, all held at once.
//
// usage: kept_memory TREE
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"
#include "platform/files/kept.h"

namespace {

using dosfs::detail::Entry;
using dosfs::detail::KeptListing;
using dosfs::detail::KeptStore;
using dosfs::detail::ListingPtr;

size_t heap() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

struct Totals {
  size_t folders = 0, entries = 0, name_bytes = 0;
};

// Every folder below `listing` that the walk enters, read as it reads them; `visit` gets each.
template <class Visit>
void walk(const ListingPtr& listing, Visit& visit) {
  visit(listing);
  for (const Entry& e : listing->entries) {
    if (!(e.attr & FA_DIRECTORY) || (e.attr & (FA_SYSTEM | FA_READONLY | FA_HIDDEN))) continue;
    if (e.fields[0] == '.') continue;  // "." and ".."
    const std::string_view name = listing->host_name(e);
    ListingPtr sub = dosfs::detail::read_listing_from(listing, name, dosfs::detail::join_host(listing->host_dir, name));
    if (sub && sub->ok) walk(sub, visit);
  }
}

// A whole-drive walk of C: through find first / find next, as the searches walk.
void dos_walk(const std::string& dir) {
  TSEARCHREC rec{};
  std::vector<std::string> subs;
  for (FINDFIRST((dir + "*.*").c_str(), FA_ARCHIVE | FA_DIRECTORY, rec); DOSERROR == 0; FINDNEXT(rec))
    if (rec.ATTR == FA_DIRECTORY && rec.NAME[0] != '.') subs.push_back(rec.NAME);
  for (const auto& s : subs) dos_walk(dir + s + "\\");
}

void search_walk() {
  dosfs::begin_drive_search();
  dos_walk("C:\\");
  dosfs::end_drive_search();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kept_memory TREE\n");
    return 2;
  }
  dosfs::reset();
  // Folders are read through their parents' descriptors, kept as during a search.
  dosfs::detail::fs().plain.begin_search();
  Totals t;
  const size_t before = heap();
  {
    KeptStore<std::unique_ptr<KeptListing>> store(size_t(1) << 40);
    auto keep = [&](const ListingPtr& l) {
      std::unique_ptr<KeptListing> kept = KeptListing::from(*l);
      if (!kept) return;
      ++t.folders;
      t.entries += l->entries.size();
      t.name_bytes += l->names.size() - 5;  // the names without "." and ".." (kept at every root too)
      const size_t bytes = kept->bytes();
      store.keep(dosfs::detail::FolderKey{l->dev, l->ino, !l->parent}, std::move(kept), bytes, nullptr);
    };
    ListingPtr root = dosfs::detail::read_listing_from(nullptr, {}, argv[1]);
    if (!root || !root->ok) {
      std::fprintf(stderr, "kept_memory: cannot list %s\n", argv[1]);
      return 1;
    }
    walk(root, keep);
    root.reset();
    dosfs::detail::fs().plain.close_kept_folders();
    const size_t held = heap() - before;
    std::printf("kept: %zu folders, %zu entries, %.1f name bytes per entry; the store holds %.1f bytes per entry, "
                "%.1f beyond the name (its own count: %.1f)\n",
                t.folders, t.entries, double(t.name_bytes) / double(t.entries), double(held) / double(t.entries),
                double(held - t.name_bytes) / double(t.entries), double(store.bytes()) / double(t.entries));
    // What taking every folder from the store costs a search, against reading them all again.
    const auto start = std::chrono::steady_clock::now();
    size_t made = 0;
    for (const auto& key : store.keys()) {
      const auto* kept = store.find(key);
      if (kept && (*kept)->expand(nullptr, argv[1])) ++made;
    }
    const double expand_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto read_start = std::chrono::steady_clock::now();
    auto nothing = [](const ListingPtr&) {};
    ListingPtr again = dosfs::detail::read_listing_from(nullptr, {}, argv[1]);
    if (again && again->ok) walk(again, nothing);
    again.reset();
    dosfs::detail::fs().plain.close_kept_folders();
    const double read_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read_start).count();
    std::printf("made again from the store: %zu folders in %.1f ms; read from the disk again: %.1f ms\n", made, expand_ms,
                read_ms);
  }
  {
    std::vector<ListingPtr> all;
    const size_t start = heap();
    auto hold = [&](const ListingPtr& l) { all.push_back(l); };
    ListingPtr root = dosfs::detail::read_listing_from(nullptr, {}, argv[1]);
    if (root && root->ok) walk(root, hold);
    root.reset();
    dosfs::detail::fs().plain.close_kept_folders();
    const size_t held = heap() - start;
    std::printf("as a search uses them, all held: %.1f bytes per entry, %.1f beyond the name\n",
                double(held) / double(t.entries), double(held - t.name_bytes) / double(t.entries));
  }
  dosfs::detail::fs().plain.end_search();
  {
    // The keeping layer itself, after a search of the tree as drive C: the store with what it
    // keeps beside each listing, and the change watch's own records.
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, argv[1]}});
    dosfs::set_read_ahead(0, 0);
    dosfs::set_keep_listings(0);
    search_walk();
    malloc_trim(0);
    const size_t start = heap();
    dosfs::set_keep_listings(1);
    search_walk();
    malloc_trim(0);
    const size_t held = heap() - start;
    const dosfs::KeptCounts c = dosfs::kept_counts();
    std::printf("kept by a search: %zu folders, %zu watches; %.1f bytes per entry, %.1f beyond the name "
                "(the store's own count: %.1f)\n",
                c.folders, c.watches, double(held) / double(t.entries), double(held - t.name_bytes) / double(t.entries),
                double(c.bytes) / double(t.entries));
  }
  return 0;
}
