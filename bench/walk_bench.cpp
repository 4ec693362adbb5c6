// Walks one host directory as drive C with the name walk and an empty files phase, and prints
// the number of directories visited. Used by bench_walk.sh against find.
#include <cstdio>
#include <cstring>

#include "platform/files/dosfs.h"
#include "search/walk.h"
#include "shell/state.h"

namespace {
long VISITS = 0;
PhaseEnd count_visit() {
  ++VISITS;
  return PhaseEnd::Done;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: walk_bench HOST_DIR [plain]\n");
    return 2;
  }
  reset_program();
  static char dirsearch[STRING_BUFFER_SIZE];
  DIRSEARCH_STRING = dirsearch;
  dosfs::set_drive_map({{'C', DRIVE_FIXED, argv[1]}});
  set_walk_keeps_positions(!(argc == 3 && std::strcmp(argv[2], "plain") == 0));
  SEARCHDRIVE = 'C';
  WalkHooks hooks;
  hooks.files_phase = count_visit;
  WALKDRIVE(hooks);
  std::printf("%ld\n", VISITS);
  return 0;
}
