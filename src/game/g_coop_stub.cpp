#include "game/g_archive.h"

// Not built yet: the cooperative mode keeps no online state.
void G_SaveCoopModeState(int) {}
