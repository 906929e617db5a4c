#include "bgame/bg_ladder.h"

// Not built yet: no ladders.
void PM_CheckLadder(PlayerMoveState*, PlayerMoveLocals*) {}
void PM_LadderMove(PlayerMoveState*, PlayerMoveLocals*) {}
