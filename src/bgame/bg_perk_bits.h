#pragma once
// The perks the shared rules test, by their index in the perk name table; a player state holds
// perk i as bit (i & 31) of perks[i >> 5].

#include <cstdint>

enum class BgPerk : uint32_t {
  kBulletAccuracy = 0,
  kFastReload = 1,
  kHoldBreathWhileAds = 37,
  kBulletPenetration = 41,
  kExplosiveBullets = 49,
  kScavenger = 50,
  kFastSnipe = 58,
  kEmpImmune = 63,
  kRadarJuggernaut = 70,
  kSuperBulletPenetration = 83,
  kBulletResupply = 92,
  kLethalResupply = 93,
  kTacticalResupply = 94,
  kExplosiveAmmoResupply = 95,
  kBallCarrier = 96,
};

// The depth scale of kBulletPenetration (float, 2 by default); kSuperBulletPenetration ignores it.
constexpr uint32_t BG_DVAR_PENETRATION_PERK_SCALE = 0xFE91D330;

inline bool BG_HasPerkBit(const uint32_t* perks, BgPerk perk) {
  const uint32_t i = static_cast<uint32_t>(perk);
  return (perks[i >> 5] >> (i & 31)) & 1u;
}
