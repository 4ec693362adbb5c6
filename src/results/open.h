// Opening what a search found: the selected result's file in the desktop's application for it,
// or the folder that holds it in the file manager.
#pragma once

// Called by the window procedure when idle and exactly one line of the results list is selected.
// The path is the line's start up to its first blank, as the reader takes it, and goes to the host
// through the same drive map and names as every other path of the program. A line that names no
// file, a path on no drive, a file the program could not read itself, a host with no desktop or
// no opener: a message box says so. Otherwise the status line says what was handed over.
void OPENFOUND(bool folder);
