#pragma once
// The ranked-play leaderboard row the menus write.

// Not built yet: writes the ranked-play leaderboard row of the controller.
void LB_UpdateRankedPlay(int controller);
// Tests: the controller of the last write (-1 none).
int LB_GetLastRankedPlayControllerForTest();
