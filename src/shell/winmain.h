// The program's entry, as the binaries call it.
#pragma once

struct StartOptions {
  bool previous_instance = false;  // another copy holds the single-instance lock
  long long maxavail = -1;         // the largest free block the run time reports; -1: measure it
};

// Resets the program's state (reset_program_state()), runs WINMAIN and returns the exit code it
// ends with. The window system (backend, resources, switches) and the drive map are the caller's,
// set up before.
int run_program(const StartOptions& options);

// Destroys the main window (and with it its controls) when the run has left it standing, as
// closing it would have: Cancel when idle sends WM_DESTROY, which ends the message loop but
// destroys nothing. A binary calls it once run_program has returned, so that every way out of the
// program ends with its windows gone. Does nothing when the window is gone already.
void close_program_windows();
