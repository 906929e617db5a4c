#include "online/community/leaderboard_ranked_play.h"

namespace {
int s_lastController = -1;
}  // namespace

// Not built yet: no leaderboard is written; the stand-in notes the controller.
void LB_UpdateRankedPlay(int controller) { s_lastController = controller; }
int LB_GetLastRankedPlayControllerForTest() { return s_lastController; }
