// The single-instance lock of the program in the real window.
#pragma once

#include "platform/instance/instance_lock.h"

// Takes the per-user lock on the first call: an abstract-namespace Unix socket named
// "corvane-<uid>" (or "corvane-<uid>-1", -2 ... when that name is held by something that is no
// copy of ours), held for the life of the process by the platform (not inherited by programs it
// starts). Answers true when another copy of this user holds it; every later call answers what
// the first found.
bool another_copy_running();
