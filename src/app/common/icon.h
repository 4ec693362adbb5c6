// The program's icon "ICON_3": a magnifier over a folder, 32 x 32 in 16 colours.
#pragma once

#include "platform/window/winsys.h"

winsys::IconImage corvane_icon_image();
