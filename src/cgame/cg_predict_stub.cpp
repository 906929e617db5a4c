#include "cgame/cg_predict.h"

namespace {
PlayerState s_predicted;
}  // namespace

// Not built yet: one player state of its own and no time base.
PlayerState* CG_PredictedPlayerState(int localClient) { return localClient == 0 ? &s_predicted : nullptr; }
int32_t CG_GetPredictedPlayerStateTimeBase(int) { return 0; }
