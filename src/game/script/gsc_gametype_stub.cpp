#include "game/script/gsc_gametype.h"

// Not built yet: there is no script game-type data.
void Scr_GameTypeDataReload() {}
bool Scr_IsGameTypeValid(const char* gameType) { return gameType && gameType[0]; }
