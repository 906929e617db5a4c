#pragma once
// The old menus' server list as the Lua server browser reaches it. Its list feeder (2) holds no
// rows; its script commands are the "uiscript" commands.

#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_uiscript.h"
