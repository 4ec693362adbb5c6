// File system faults injected while the program searches: a directory listing that fails midway,
// a file open that fails, a read that fails on a file's second chunk. Each of the four searches
// goes on in silence (no message box) and lists exactly what it lists on a tree where the failing
// part is simply not there: the rest of the files are still found, nothing is listed twice, the
// search ends as usual and no file stays open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "search_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Tree : shelltest::TempTree {
  Tree() : TempTree("cv-hardening-faults.") {}
};

// A file of `size` dots with "tea" at the given places.
std::string dots_with_tea(size_t size, std::initializer_list<size_t> places) {
  std::string s(size, '.');
  for (size_t at : places) s.replace(at, 3, "tea");
  return s;
}

// The tree every case searches, in the walk's order: three files at the root, of which BIG.TXT
// (40,000 bytes) holds the query in its first chunk and in its second (which starts at 29,740),
// and a folder of six files. `without` leaves out what a fault takes away:
//   "SUB files"     the folder's six files (its listing fails);
//   "A.TXT"         the first file the text searches open;
//   "BIG 2nd chunk" BIG.TXT's second chunk (the file ends after its first).
void make_tree(const Tree& t, const std::string& without = "") {
  if (without != "A.TXT") t.wfile("A.TXT", "a cup of tea");
  t.wfile("BIG.TXT", without == "BIG 2nd chunk" ? dots_with_tea(30000, {100}) : dots_with_tea(40000, {100, 35000}));
  t.wfile("Z.TXT", "tea for two");
  t.mkdirp("SUB");
  if (without != "SUB files") {
    for (int i = 1; i <= 6; ++i) t.wfile("SUB/S" + std::to_string(i) + ".TXT", "more tea " + std::to_string(i));
  }
}

enum class Kind { ExactNames, BestNames, ExactText, BestText };

using Outcome = shelltest::SearchOutcome;

Outcome run_search(const Tree& tree, Kind kind, const dosfs::Faults& faults = {}) {
  const bool text = kind == Kind::ExactText || kind == Kind::BestText;
  const bool exact = kind == Kind::ExactNames || kind == Kind::ExactText;
  const std::string query = text ? "tea" : exact ? "*.TXT" : "S1.TXT";
  return shelltest::search_once(tree.root(), query, text, exact ? &ShellState::HINDEX_EXACT : &ShellState::HINDEX_10,
                                faults);
}

bool exact_kind(Kind k) { return k == Kind::ExactNames || k == Kind::ExactText; }

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::ExactNames: return "exact names";
    case Kind::BestNames: return "best names";
    case Kind::ExactText: return "exact text";
    case Kind::BestText: return "best text";
  }
  return "?";
}

TEST(HardeningFaults, EverySearchGoesOnInSilence) {
  dosfs::Faults listing_fails, open_fails, second_chunk_fails;
  // A listing fails once it has read four entries: the root (four entries) lists, SUB (six) not.
  listing_fails.fail_listing_after_entries = 4;
  open_fails.fail_open_number = 1;
  // reads: A.TXT, then BIG.TXT's first chunk, then its second
  second_chunk_fails.fail_read_number = 3;
  const struct {
    const char* name;
    dosfs::Faults faults;
    std::vector<Kind> kinds;
    const char* without;  // what the fault takes away; "" when the search opens no file
  } cases[] = {
      {"a listing fails midway", listing_fails, {Kind::ExactNames, Kind::BestNames, Kind::ExactText, Kind::BestText}, "SUB files"},
      {"an open fails", open_fails, {Kind::ExactText, Kind::BestText}, "A.TXT"},
      {"an open fails (names open no file)", open_fails, {Kind::ExactNames, Kind::BestNames}, ""},
      {"a read fails on the second chunk", second_chunk_fails, {Kind::ExactText, Kind::BestText}, "BIG 2nd chunk"},
      {"a read fails (names read no file)", second_chunk_fails, {Kind::ExactNames, Kind::BestNames}, ""},
  };
  Tree full;
  make_tree(full);
  for (const auto& c : cases) {
    Tree reduced;
    make_tree(reduced, c.without);
    for (Kind kind : c.kinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind_name(kind));
      const Outcome faulted = run_search(full, kind, c.faults);
      const Outcome expected = run_search(reduced, kind);
      const Outcome unfaulted = run_search(full, kind);
      // the searches ran: nine names, ten places of "tea" in all (two in BIG.TXT)
      const size_t listed = kind == Kind::ExactNames ? 9 : 10;
      ASSERT_EQ(unfaulted.lines.size(), listed) << (exact_kind(kind) ? "every place" : "ten best");
      EXPECT_EQ(faulted.lines, expected.lines);
      EXPECT_EQ(faulted.status, expected.status);
      EXPECT_EQ(faulted.search_button, "&Search");
      EXPECT_EQ(faulted.message_boxes, 0u) << "a fault is passed over in silence";
      EXPECT_EQ(faulted.files_open, 0);
      // the fault did take something away (but for the best place of BIG.TXT, which lies in its
      // first chunk)
      if (*c.without && !(kind == Kind::BestText && std::string(c.without) == "BIG 2nd chunk")) {
        EXPECT_NE(faulted.lines, unfaulted.lines);
      }
    }
  }
}

}  // namespace
