// The program's entry, as the binaries call it.
#pragma once

struct StartOptions {
  bool previous_instance = false;  // another copy holds the single-instance lock
  long long maxavail = -1;         // the largest free block the run time reports; -1: measure it
};

// Resets the program's state, runs WINMAIN and returns the exit code it ends with.
// The program's state is the shell's, the searches' and the results' (and the listing cache); the
// window system (backend, resources, switches) and the drive map are the caller's, set up before.
int run_program(const StartOptions& options);
