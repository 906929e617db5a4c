// A mover carrying a player: the angle change it gives him and his velocity turned with it.

#include "bgame/bg_view_rules.h"

#include <cmath>

namespace {
constexpr float kMinChangeSq = 0.000001f * 0.000001f;
constexpr float kDegToRad = 0.017453292f;
}  // namespace

void BG_GetMoverAngleChange(const PlayerState*, const float* moverChange, const float*, float* out) {
  const float sq = moverChange[0] * moverChange[0] + moverChange[1] * moverChange[1] + moverChange[2] * moverChange[2];
  for (int i = 0; i < 3; i++) out[i] = sq < kMinChangeSq ? 0.0f : moverChange[i];
}

void BG_RotateVelocityWithMover(PlayerState* ps, const float* angleChange) {
  if (ps->velocity[0] == 0.0f && ps->velocity[1] == 0.0f) return;
  const float s = std::sin(angleChange[1] * kDegToRad), c = std::cos(angleChange[1] * kDegToRad);
  const float x = ps->velocity[0], y = ps->velocity[1];
  ps->velocity[0] = x * c - y * s;
  ps->velocity[1] = x * s + y * c;
}

