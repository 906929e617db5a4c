#include "game/g_svcmds.h"

// Not built yet: no ban list exists, so no line is taken.
bool G_ConsoleCommand() { return false; }
