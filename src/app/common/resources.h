// The program's resources, built in code: the accelerator table "Accelerators_1", the About
// dialog "Dialog_2" and the icon "ICON_3".
#pragma once

#include <vector>

#include "platform/window/winsys.h"

// Registers the three with the window system; call it after every winsys::reset() and before the
// program starts.
void register_corvane_resources();

// The tables as registered.
std::vector<ACCEL> corvane_accelerators();
winsys::DialogTemplate corvane_about_dialog();
