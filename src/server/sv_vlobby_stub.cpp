#include "server/sv_spawn.h"

// Not built yet: the lobby's character display is not refreshed.
void SV_VirtualLobbyFrame() {}
