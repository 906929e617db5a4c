#include "online/platform/qz_steam_lobby.h"

// Not built yet: no Steam client, so no lobby is known bad and no ticket can be made.
bool QZSteam_IsLobbyIdBad(uint64_t) { return false; }
bool QZSteam_CanCreateAuthTickets() { return false; }
