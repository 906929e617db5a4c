#pragma once
// The client's predicted player states, by command time.

#include "bgame/bg_state.h"

// Not built yet: whether a predicted player state exists for that command time; when it does,
// out receives it (the snapshot reader takes the predicted members from it). None exists.
bool CL_GetPredictedPlayerStateAtTime(int localClient, int commandTime, PlayerState* out);
