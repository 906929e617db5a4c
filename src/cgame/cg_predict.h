#pragma once
// The client game's predicted player state of a local client.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: the predicted player state of a local client, null for another number.
PlayerState* CG_PredictedPlayerState(int localClient);
// Not built yet: the time base that offsets the predicted player state's omnvar times.
int32_t CG_GetPredictedPlayerStateTimeBase(int localClient);
