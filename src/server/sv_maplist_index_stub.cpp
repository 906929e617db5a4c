#include "server/sv_maplist.h"

// Not built yet: there is no arena list, so every map is absent from it.
int MapList_GetSortedMapIndex(const char*) { return 0; }
