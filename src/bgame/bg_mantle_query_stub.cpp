/*
 * Answers the weapon code's mantle questions from one move flag and fixed values.
 */
#include "bgame/bg_mantle_query.h"

#include "bgame/bg_pmove.h"

bool BG_MantleAllowsWeapon(const PlayerState* ps) { return !(ps->moveFlags & PMF_MANTLE); }
int32_t BG_GetMantleDuration(const PlayerState*) { return 0; }
int32_t BG_GetMantleElapsed(const PlayerMoveState*) { return -1; }
