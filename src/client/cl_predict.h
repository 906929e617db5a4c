#pragma once
// The client's predicted player states, by command time.

#include "bgame/bg_state.h"

// Whether the client predicted a player state for that command time (the newest of its
// prediction history at or before it); when it did, out receives the predicted members: the
// origin, the velocity, the bob cycle and the word the movement keeps beside them. The snapshot
// reader takes them when the server says the prediction held.
bool CL_GetPredictedPlayerStateAtTime(int localClient, int commandTime, PlayerState* out);
