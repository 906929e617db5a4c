#include "server/sv_maplist.h"

// Not built yet: there are no lists to rebuild.
void MapList_LoadGameTypes() {}
void MapList_LoadArenaList() {}
