#include "online/community/leaderboard.h"

// Not built yet: without an online service no read ever starts.
LbReadResult* LB_ReadRefresh(int, int) { return LB_GetReadResult(); }
