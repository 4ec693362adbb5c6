// corvane-drive's runner: sets the scene, starts the program on the headless backend and runs the
// script's lines whenever the program is idle (and `during` lines at the program's own peeks),
// printing what a person would see happen.
#pragma once

#include <cstdio>
#include <vector>

#include "app/drive/script.h"

namespace drive {

// Runs a parsed script to its end and answers the driver's exit status: the program's exit code;
// 3 (after "end: running") when the script ends while the program runs; 2 when a command cannot
// apply (reported with its line on standard error). Output goes to `out`.
int run_script(const std::vector<Command>& commands, std::FILE* out);

}  // namespace drive
