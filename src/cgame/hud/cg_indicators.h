#pragma once
// HUD warnings round the crosshair: icons and pulsing pointers for dangerous grenades nearby,
// direction markers for recent hits and near misses, and the short tint of being hurt or
// flashed. The damage feedback writes the hit directions and the tint times.

#include <cstdint>

struct ClientEntity;
struct Material;

constexpr int CG_GRENADE_INDICATOR_LIMIT = 32;
constexpr int CG_HIT_DIRECTION_COUNT = 12;
constexpr float CG_GRENADE_BELOW_LIMIT = 104.0f;
constexpr int CG_HIT_KIND_NEAR_MISS = 0;
constexpr int CG_HIT_KIND_STUN = 2;
constexpr int32_t CG_HIT_DIRECTION_MSEC = 2400;  // without the indicator-time setting
constexpr int32_t CG_DAMAGE_TINT_MSEC = 500;

struct CgGrenadeIndicator {
  float origin[3];
  const Material* material;
};

struct CgHitDirection {
  int32_t startTime;
  int32_t duration;
  float yaw;  // of the damage source, degrees
  int32_t kind;
};

struct CgDamageTint {
  int32_t redUntil;
  int32_t whiteUntil;
  float intensity;
};

void CG_ClearGrenadeIndicators(int localClientNum);
void CG_AddGrenadeIndicator(int localClientNum, const ClientEntity* ce);
void CG_DrawGrenadeIndicators(int localClientNum);
void CG_DrawHitDirections(int localClientNum);
void CG_DrawDamageTint(int localClientNum);
bool CG_HitDirectionsOn();
// A hit on the local player: a marker from the source's yaw in the oldest of the 12 entries
// (none for damage without a direction), and the red tint, or the white one for stun damage,
// for the flash time with a strength that grows with the damage.
void CG_DamageFeedback(int localClientNum, bool hasDirection, float yaw, int kind, int damage);

// The damage feedback's records.
CgHitDirection* CG_GetHitDirections(int localClientNum);
int CG_GetGrenadeIndicatorCount(int localClientNum);
