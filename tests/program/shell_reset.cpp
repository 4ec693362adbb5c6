// The reset list: whatever an earlier run (or test) left in any subsystem's state, the list that
// start-up runs and the one a test runs give every subsystem its state as at the start of a run.
// The ways the program ends: each leaves no window standing once the binary has closed the run.
#include <gtest/gtest.h>

#include <cstring>

#include "app/common/resources.h"
#include "platform/backend/headless/headless.h"
#include "platform/window/winsys.h"
#include "results/clipboard.h"
#include "results/reader.h"
#include "results/table.h"
#include "search/names.h"
#include "search/score.h"
#include "search/textsearch.h"
#include "search/walk.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "shell/winmain.h"
#include "shell_fixture.h"

namespace {

struct Part {
  const char* name;
  void (*dirty)();
  bool (*clean)();
};

const Part kParts[] = {
    {"shell flags and settings", [] { INSEARCH = INREAD = CLIP = ABORT = SKIP = DOCLIP = ZEROOUT = true; MAXBEST = 5; },
     [] { return !INSEARCH && !INREAD && !CLIP && !ABORT && !SKIP && !DOCLIP && !ZEROOUT && MAXBEST == 0; }},
    {"shell query", [] { std::memcpy(T_BUFFER, "LETTER", 7); TEXT_BUFFER[0] = 'T'; },
     [] { return T_BUFFER[0] == 0 && TEXT_BUFFER[0] == 0; }},
    {"the walk", [] { DIR_LEV = 3; DIR_SAVE[0] = 'X'; DTA[30] = 'N'; },
     [] { return DIR_LEV == 0 && DIR_SAVE[0] == 0 && DTA[30] == 0; }},
    {"the scores", [] { CORREL = 7; BESTCORRELOFFILE = 9; SAVE_GUESS[0] = 'A'; BETTERFIND = true; },
     [] { return CORREL == 0 && BESTCORRELOFFILE == 0 && SAVE_GUESS[0] == 0 && !BETTERFIND; }},
    {"the content scan and its cursor", [] { JPTR = 44; TEXT_LENGTH = 3; BYTESREAD = 5; },
     [] { return JPTR == 0 && TEXT_LENGTH == 0 && BYTESREAD == 0 && FHANDLE == HFILE_ERROR; }},
    {"the name search's line", [] { FIND_BUFFER[0] = 'C'; }, [] { return FIND_BUFFER[0] == 0; }},
    {"the best-match table", [] { MIN_FIND = 8; CORREL_OF_FIND[3] = 5; FIND_LINE[3][0] = 'Q'; },
     [] { return MIN_FIND == 0 && CORREL_OF_FIND[3] == 0 && FIND_LINE[3][0] == 0; }},
    {"the clipboard copy", [] { LB_BUFFER[1] = 4; }, [] { return LB_BUFFER[1] == 0; }},
    {"the reader", [] { TRANSFER_LINE[0] = 'C'; READER_STATE.SAVED_LIST.push_back("C:\\A.TXT"); },
     [] { return TRANSFER_LINE[0] == 0 && READER_STATE.SAVED_LIST.empty(); }},
};

void dirty_everything() {
  for (const Part& part : kParts) part.dirty();
  for (const Part& part : kParts) ASSERT_FALSE(part.clean()) << part.name << ": the test did not change it";
}

void expect_all_clean(const char* when) {
  for (const Part& part : kParts) EXPECT_TRUE(part.clean()) << part.name << " after " << when;
}

TEST(ProgramReset, TheListGivesEverySubsystemItsStartState) {
  reset_program();
  dirty_everything();
  reset_program_state();
  expect_all_clean("reset_program_state()");
  dirty_everything();
  reset_program();
  expect_all_clean("reset_program()");
}

TEST(ProgramReset, StartUpRunsTheSameList) {
  // The program is started without the test fixture's reset, on state an earlier run left.
  reset_program();
  headless::HeadlessBackend host;
  winsys::set_backend(&host);
  register_corvane_resources();
  dirty_everything();
  int idles = 0;
  host.on_idle = [&] {
    if (idles++ == 0) {
      // the start-up steps set the match count and the flags again; the rest is as reset
      for (const Part& part : kParts) {
        if (std::strcmp(part.name, "shell flags and settings") != 0) {
          EXPECT_TRUE(part.clean()) << part.name;
        }
      }
      EXPECT_FALSE(INSEARCH || INREAD || CLIP || ABORT || SKIP || DOCLIP || ZEROOUT);
    }
    shelltest::post_command(IDCANCEL_);
  };
  EXPECT_EQ(run_program({}), 0);
  EXPECT_EQ(idles, 1);
  close_program_windows();
  reset_program();
}

// Every way out, whatever it leaves standing when run_program returns, ends with no window left
// once close_program_windows() has run, as the binaries call it.
TEST(ProgramEnd, EveryWayOutLeavesNoWindow) {
  struct Way {
    const char* name;
    void (*act)();
  };
  const Way ways[] = {
      {"Cancel clicked", [] { shelltest::post_command(IDCANCEL_, 0); }},
      {"Cancel by Alt+C", [] { shelltest::post_command(IDCANCEL_, 1); }},
      {"the host's close (Alt+F4)", [] { PostMessage(WINDOW, WM_CLOSE, 0, 0); }},
      {"Close in the system menu", [] { PostMessage(WINDOW, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"the quit message", [] { PostQuitMessage(0); }},
  };
  for (const Way& way : ways) {
    shelltest::ProgramRun run;
    run.steps = {way.act};
    EXPECT_EQ(run.start(), 0) << way.name;
    close_program_windows();
    EXPECT_FALSE(IsWindow(WINDOW)) << way.name;
    EXPECT_FALSE(IsWindow(EDITWND)) << way.name;
    EXPECT_TRUE(winsys::top_level_windows().empty()) << way.name;
    close_program_windows();  // once more: nothing left to do
    EXPECT_TRUE(winsys::top_level_windows().empty()) << way.name;
  }
}

}  // namespace
