#include "game/script/gsc_gametype.h"

// Not built yet: there is no script game-type data.
void Scr_GameTypeDataReload() {}
