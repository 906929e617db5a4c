#include "anim/bg_anim_weapon.h"

#include <atomic>

#include "bgame/bg_state.h"
#include "bgame/cm_trace.h"

namespace {

constexpr int kClientCount = 64;
std::atomic<bool> s_placementAllowed{true};
std::atomic<bool> s_primaryVariant[kClientCount];

}  // namespace

static std::atomic<bool>* VariantOf(const PlayerState* ps) {
  return ps->clientNum >= 0 && ps->clientNum < kClientCount ? &s_primaryVariant[ps->clientNum]
                                                            : nullptr;
}

bool BG_TurretFireRule(const PlayerState*, const EntityState*, uint32_t buttons, int32_t,
                       int32_t*, uint32_t* shotCount) {
  if (!(buttons & 0x1)) *shotCount = 0;
  return false;
}

bool BG_CanPlaceRiotShield(const PlayerState* ps, float* outPoint, float* outAngles,
                           int32_t* outEntityNum, uint8_t) {
  for (int i = 0; i < 3; ++i) outPoint[i] = ps->origin[i];
  outAngles[0] = outAngles[2] = 0.0f;
  outAngles[1] = ps->viewAngles[1];
  *outEntityNum = CM_ENTITY_WORLD;
  return s_placementAllowed.load(std::memory_order_relaxed);
}

void BG_SetStandInRiotShieldSpotValid(bool valid) {
  s_placementAllowed.store(valid, std::memory_order_relaxed);
}

void BG_SetRiotShieldPreview(PlayerState* ps, bool invalidSpot) {
  if (std::atomic<bool>* v = VariantOf(ps)) v->store(invalidSpot, std::memory_order_relaxed);
}

void BG_ResetRiotShieldPreviews(PlayerState* ps) { BG_SetRiotShieldPreview(ps, false); }

bool BG_GetStandInRiotShieldPreview(const PlayerState* ps) {
  const std::atomic<bool>* v = VariantOf(ps);
  return v && v->load(std::memory_order_relaxed);
}
