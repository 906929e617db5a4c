#include "bgame/bg_playeranimtypes.h"

// Not built yet: no player animation types are loaded or registered.
void BG_LoadPlayerAnimTypes() {}
void BG_RegisterPlayerAnimTypes() {}
