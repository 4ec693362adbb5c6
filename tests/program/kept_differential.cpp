// Searches again after the tree changed, with listings kept across searches: a seeded random tree
// as drives C and D (D a folder of C), a random sequence of the four searches over one drive or
// all fixed drives, with random changes between them; each search's list, status and message
// boxes compared with the same search with keeping off (every folder read afresh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/tree_changes.h"
#include "platform/files/dosfs.h"
#include "search_fixture.h"

namespace {

// The defaulted comparison takes in every field, so a field added here is compared without further
// work, but describe() shows it only once it is added there too.
struct Outcome {
  std::vector<std::string> lines;
  std::string status;
  size_t message_boxes = 0;
  int files_open = 0;
  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  std::string s = "status \"" + o.status + "\", " + std::to_string(o.message_boxes) + " message boxes, " +
                  std::to_string(o.files_open) + " files open\n";
  for (const auto& l : o.lines) s += "  " + l + "\n";
  return s;
}

// The values 0 to 3 matter: the test casts a random number to a Kind and uses it as the row of its
// query table, so a new or moved kind needs the same change there.
enum Kind { kExactNames, kBestNames, kExactText, kBestText };

// Runs the program once in two steps: the first sets the drives and controls and posts the search
// command, the second reads the results into `out` and posts the cancel command. The steps hold
// references to the locals here, so they must not outlive this call.
Outcome search(const std::string& c, const std::string& d, Kind kind, bool all_drives, const std::string& query) {
  Outcome out;
  shelltest::ProgramRun run;
  const bool text = kind == kExactText || kind == kBestText;
  const bool exact = kind == kExactNames || kind == kExactText;
  run.steps = {
      [&] {
        dosfs::set_drive_map({{'C', DRIVE_FIXED, c}, {'D', DRIVE_FIXED, d}});
        dosfs::set_working_directory(c);
        SetWindowText(EDITWND, query.c_str());
        SendMessage(NAMESWND, BM_SETCHECK, text ? 0 : 1, 0);
        SendMessage(TEXTWND, BM_SETCHECK, text ? 1 : 0, 0);
        SendMessage(ALLWND, BM_SETCHECK, all_drives ? 1 : 0, 0);
        SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(exact ? SHELL.HINDEX_EXACT : SHELL.HINDEX_10), 0);
        shelltest::post_command(IDSEARCH);
      },
      [&] {
        out.lines = shelltest::list_lines(FOUNDWND);
        out.status = shelltest::text_of(MESSAGEWND);
        // `run` is new for each call, so boxes from an earlier search are not counted.
        out.message_boxes = run.host.message_boxes.size();
        out.files_open = dosfs::open_file_count();
        shelltest::post_command(IDCANCEL_);
      },
  };
  run.start();
  return out;
}

TEST(KeptDifferential, SearchesAfterRandomChangesAreWhatAFreshReadGives) {
  // Rows follow Kind: two of name patterns, then two of text to find.
  static const char* queries[4][3] = {
      {"*.TXT", "L*.*", "*.C"}, {"LONGFI.TXT", "README", "DATA.H"}, {"needle", "tea", "cup of"}, {"teapot", "nettle", "tea cup"}};
  for (const uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    shelltest::TempTree t("cv-kept-differential.");
    t.mkdirp("root");
    cvtest::RandomTree tree(t.path("root"), "dd", seed);
    tree.make(12);
    dosfs::reset();
    // The seed fixes the whole sequence, so a failing round comes back on the next run. Each draw
    // below has its own statement, which keeps their order fixed.
    std::mt19937 rng(seed * 7919);
    std::string changes;
    for (int round = 0; round < 24; ++round) {
      const Kind kind = Kind(rng() % 4);
      const bool all_drives = rng() % 2;
      const std::string query = queries[kind][rng() % 3];
      // Both searches see the same tree, since changes are made only after the comparison.
      dosfs::set_keep_listings(1);
      const Outcome kept = search(t.path("root"), t.path("root/dd"), kind, all_drives, query);
      dosfs::set_keep_listings(0);
      const Outcome fresh = search(t.path("root"), t.path("root/dd"), kind, all_drives, query);
      ASSERT_TRUE(kept == fresh) << "round " << round << ", kind " << kind << ", all drives " << all_drives
                                 << ", query " << query << "\nafter:\n"
                                 << changes << "kept:\n"
                                 << describe(kept) << "fresh:\n"
                                 << describe(fresh);
      // Makes 0 to 3 changes; with 0, the next round searches an unchanged tree.
      for (int n = int(rng() % 4); n > 0; --n) changes += tree.change() + "\n";
    }
    // Without any kept folder the two searches would not differ in method, and their agreement
    // would prove nothing.
    EXPECT_GT(dosfs::kept_counts().folders, 0u);
    dosfs::set_keep_listings(-1);
    dosfs::reset();
  }
}

}  // namespace
