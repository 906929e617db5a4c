// A mover carrying a player: the angle change it gives him.

#include "bgame/bg_view_rules.h"

namespace {
constexpr float kMinChangeSq = 0.000001f * 0.000001f;
}  // namespace

void BG_GetMoverAngleChange(const PlayerState*, const float* moverChange, const float*, float* out) {
  const float sq = moverChange[0] * moverChange[0] + moverChange[1] * moverChange[1] + moverChange[2] * moverChange[2];
  for (int i = 0; i < 3; i++) out[i] = sq < kMinChangeSq ? 0.0f : moverChange[i];
}
