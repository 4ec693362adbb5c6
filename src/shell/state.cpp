// The program's shared state and the reset that gives a test a clean program.
#include "shell/state.h"

#include <memory>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/shell.h"

ShellState SHELL;

namespace {

// The blocks start-up allocated. A run never gives them back; a test that runs the program again
// in the same process does, through reset_shell_state(). (Tests may point the buffers at storage
// of their own, so only these blocks are freed.)
std::vector<std::unique_ptr<uint8_t[]>>& start_up_blocks() {
  static std::vector<std::unique_ptr<uint8_t[]>> blocks;
  return blocks;
}

}  // namespace

uint8_t* allocate_start_up_buffer(int bytes) {
  start_up_blocks().push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(bytes)));
  return start_up_blocks().back().get();
}

void reset_shell_state() {
  SHELL = ShellState{};
  start_up_blocks().clear();
  set_maxavail_override(-1);
}

void reset_program_state() {
  reset_shell_state();
  reset_search_state();
  reset_results_state();
  dosfs::listing_cache_reset();
}

void reset_program() {
  reset_program_state();
  winsys::reset();
}
