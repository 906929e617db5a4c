#include "online/community/leaderboard.h"

// Not built yet: no leaderboard is written, so none is precached.
void LB_LoadPrecacheTable(const char*, const char*, const char*) {}

// Not built yet: without an online service no read ever starts.
LbReadResult* LB_ReadRefresh(int, int) { return LB_GetReadResult(); }
