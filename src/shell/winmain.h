// The program's entry, as the binaries call it.
#pragma once

struct StartOptions {
  bool previous_instance = false;  // another copy holds the single-instance lock
  long long maxavail = -1;         // the largest free block the run time reports; -1: measure it
};

// Resets the program's state, runs WINMAIN and returns the exit code it ends with.
int run_program(const StartOptions& options);
