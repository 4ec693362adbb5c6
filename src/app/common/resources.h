// The program's resources, built in code: the accelerator table "Accelerators_1", the table of
// the keys added beside it "Accelerators_2", the About dialog "Dialog_2" and the icon "ICON_3".
#pragma once

#include <vector>

#include "platform/window/winsys.h"

// Registers the four with the window system; call it after every winsys::reset() and before the
// program starts.
void register_corvane_resources();

// The tables as registered.
std::vector<ACCEL> corvane_accelerators();
// Ctrl+O, Alt+O, Shift+Tab, Esc, Ctrl+C: offered after the first table, and Esc and Ctrl+C only
// where the program takes them (shell/pump.cpp).
std::vector<ACCEL> corvane_more_accelerators();
winsys::DialogTemplate corvane_about_dialog();
