#pragma once
// The ranked-play leaderboard row the menus write.

// The ranked-play prediction row of the controller: the two prediction flags of its ranked match
// data, taken once read, as values 5 and 6 of an added row on "LB_GB_RANKEDPLAY" (online only;
// pending writes are waited for first).
void LB_UpdateRankedPlay(int controller);
// Tests: the controller of the last call (-1 none).
int LB_GetLastRankedPlayControllerForTest();
