#include "online/community/met_players.h"

// Not built yet: no record of met players is kept.
void MetPlayers_OnReadFailed(int) {}
void MetPlayers_OnReadDone(int) {}
void MetPlayers_OnWriteDone(int, bool) {}
