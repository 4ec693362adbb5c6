// Memory that runs out inside the file system during a search (a listing that fails for lack of
// memory, injected): each of the four searches stops at its next look at the queue through its
// stop actions, the later drives of an all-drives request are not searched, and one message box
// says so. The program goes on: the next search runs whole and shows no box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "search_fixture.h"
#include "shell/shell.h"
#include "shell/state.h"

namespace {

struct Tree : shelltest::TempTree {
  Tree() : TempTree("cv-memory-out.") {}
};

// Three files and two folders at the root (five entries); SUB1's six files are more than the
// injected fault lets a listing read, SUB2 comes after it. `as_seen` makes the tree as the
// stopped search saw it: SUB1 empty, no SUB2.
void make_tree(const Tree& t, bool as_seen) {
  t.wfile("A.TXT", "a cup of tea");
  t.wfile("B.TXT", "tea time");
  t.wfile("Z.TXT", "tea for two");
  t.mkdirp("SUB1");
  if (as_seen) return;
  for (int i = 1; i <= 6; ++i) t.wfile("SUB1/S" + std::to_string(i) + ".TXT", "more tea " + std::to_string(i));
  t.wfile("SUB2/T1.TXT", "tea again");
  t.wfile("SUB2/T2.TXT", "and tea");
}

struct Outcome {
  std::vector<std::string> lines;
  std::string status, search_button;
  std::vector<headless::MessageBoxRecord> boxes;
  int files_open = 0;
  std::vector<std::string> lines_after;  // the next search, run without the fault
  size_t boxes_after = 0;
};

enum class Kind { ExactNames, BestNames, ExactText, BestText };
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::ExactNames: return "exact names";
    case Kind::BestNames: return "best names";
    case Kind::ExactText: return "exact text";
    case Kind::BestText: return "best text";
  }
  return "?";
}

// One search (with `faults` in force) on C: (and D: when given, searching all drives), then the
// same search again without them.
Outcome run_search(const std::string& c, const std::string& d, Kind kind, const dosfs::Faults& faults) {
  const bool text = kind == Kind::ExactText || kind == Kind::BestText;
  const bool exact = kind == Kind::ExactNames || kind == Kind::ExactText;
  const std::string query = text ? "tea" : exact ? "*.TXT" : "S1.TXT";
  Outcome out;
  shelltest::ProgramRun run;
  const auto search = [&] {
    SetWindowText(EDITWND, query.c_str());
    SendMessage(NAMESWND, BM_SETCHECK, text ? 0 : 1, 0);
    SendMessage(TEXTWND, BM_SETCHECK, text ? 1 : 0, 0);
    SendMessage(ALLWND, BM_SETCHECK, d.empty() ? 0 : 1, 0);
    SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(exact ? SHELL.HINDEX_EXACT : SHELL.HINDEX_10), 0);
    shelltest::post_command(IDSEARCH);
  };
  run.steps = {
      [&] {
        std::vector<dosfs::Drive> drives{{'C', DRIVE_FIXED, c}};
        if (!d.empty()) drives.push_back({'D', DRIVE_FIXED, d});
        dosfs::set_drive_map(drives);
        dosfs::set_working_directory(c);
        dosfs::set_faults(faults);
        search();
      },
      [&] {
        dosfs::set_faults({});
        out.lines = shelltest::list_lines(FOUNDWND);
        out.status = shelltest::text_of(MESSAGEWND);
        out.search_button = shelltest::text_of(SEARCHWND);
        out.boxes = run.host.message_boxes;
        out.files_open = dosfs::open_file_count();
        search();
      },
      [&] {
        out.lines_after = shelltest::list_lines(FOUNDWND);
        out.boxes_after = run.host.message_boxes.size() - out.boxes.size();
        shelltest::post_command(IDCANCEL_);
      },
  };
  run.start();
  return out;
}

dosfs::Faults memory_runs_out() {
  dosfs::Faults f;
  f.fail_listing_after_entries = 5;  // the root lists, SUB1 does not
  f.listing_fails_for_memory = true;
  return f;
}

void expect_the_box(const Outcome& o) {
  ASSERT_EQ(o.boxes.size(), 1u) << "one box";
  EXPECT_EQ(o.boxes[0].text, "Sorry,  not enough Memory to finish the Search");
  EXPECT_EQ(o.boxes[0].caption, "Out of Memory");
  EXPECT_EQ(o.boxes[0].style, UINT(MB_OK | MB_ICONHAND));
}

TEST(MemoryOut, EverySearchStopsAndSaysSo) {
  Tree full, as_seen;
  make_tree(full, false);
  make_tree(as_seen, true);
  for (Kind kind : {Kind::ExactNames, Kind::BestNames, Kind::ExactText, Kind::BestText}) {
    SCOPED_TRACE(kind_name(kind));
    const Outcome out = run_search(full.root(), "", kind, memory_runs_out());
    // What the root gave, ended as a stop ends it: SUB1 lists nothing, and SUB2, after it, is not
    // searched.
    const Outcome expected = run_search(as_seen.root(), "", kind, {});
    expect_the_box(out);
    EXPECT_EQ(out.lines, expected.lines);
    EXPECT_EQ(out.status, expected.status);
    EXPECT_EQ(out.search_button, "&Search");
    EXPECT_EQ(out.files_open, 0);
    EXPECT_TRUE(expected.boxes.empty());
    // The program goes on: the same search again, without the fault, sees everything, silently.
    const Outcome plain = run_search(full.root(), "", kind, {});
    EXPECT_EQ(out.lines_after, plain.lines);
    EXPECT_EQ(out.boxes_after, 0u);
    EXPECT_NE(plain.lines, expected.lines) << "the fault took something away";
  }
}

TEST(MemoryOut, TheLaterDrivesAreNotSearched) {
  Tree c, d;
  make_tree(c, false);
  d.wfile("D.TXT", "tea on D");
  for (Kind kind : {Kind::ExactNames, Kind::ExactText}) {
    SCOPED_TRACE(kind_name(kind));
    const Outcome out = run_search(c.root(), d.root(), kind, memory_runs_out());
    expect_the_box(out);
    for (const std::string& line : out.lines) EXPECT_NE(line.rfind("D:\\", 0), 0u) << line;
    bool d_listed = false;
    for (const std::string& line : out.lines_after) d_listed |= line.rfind("D:\\", 0) == 0;
    EXPECT_TRUE(d_listed) << "without the fault D: is searched";
  }
}

}  // namespace
