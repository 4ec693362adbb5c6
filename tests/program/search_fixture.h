// A fresh folder as drive C and one search run through the program in this process, with what the
// window shows afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../common/temp_tree.h"
#include "platform/files/dosfs.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "shell_fixture.h"

namespace shelltest {

using cvtest::TempTree;

struct SearchOutcome {
  std::vector<std::string> lines;
  std::string status, search_button;
  size_t message_boxes = 0;
  int files_open = 0;
};

// Runs one search on drive C (the folder `root`): the query typed, file names or text chosen, the
// match-count item at the position `how_many` names (read once the program has started), and
// `faults` in force while the search runs.
inline SearchOutcome search_once(const std::filesystem::path& root, const std::string& query, bool text,
                                 int32_t ShellState::*how_many, const dosfs::Faults& faults = {}) {
  SearchOutcome out;
  ProgramRun run;
  run.steps = {
      [&] {
        dosfs::set_drive_map({{'C', DRIVE_FIXED, root.string()}});
        dosfs::set_working_directory(root.string());
        SetWindowText(EDITWND, query.c_str());
        SendMessage(NAMESWND, BM_SETCHECK, text ? 0 : 1, 0);
        SendMessage(TEXTWND, BM_SETCHECK, text ? 1 : 0, 0);
        SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(SHELL.*how_many), 0);
        dosfs::set_faults(faults);
        post_command(IDSEARCH);
      },
      [&] {
        dosfs::set_faults({});
        out.lines = list_lines(FOUNDWND);
        out.status = text_of(MESSAGEWND);
        out.search_button = text_of(SEARCHWND);
        out.message_boxes = run.host.message_boxes.size();
        out.files_open = dosfs::open_file_count();
        post_command(IDCANCEL_);
      },
  };
  run.start();
  return out;
}

}  // namespace shelltest
