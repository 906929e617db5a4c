#include "server/sv_menu_map.h"

// Not built yet: the menus run no local map.
bool SV_IsMenuLocalMapRunning() { return false; }
