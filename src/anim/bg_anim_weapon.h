#pragma once
// The shared weapon rules that live beside the animation code.

#include <cstdint>

struct PlayerState;
struct EntityState;

// Not built yet: no turret fires; without the attack button the shot counter is reset.
bool BG_TurretFireRule(const PlayerState* ps, const EntityState* turret, uint32_t buttons,
                       int32_t time, int32_t* timer, uint32_t* shotCount);

// Not built yet: no ground is traced; the answer is the one last set for the stand-in
// (allowed until then), at the player's origin, facing the view yaw, on the world.
bool BG_FindPlacementGround(const PlayerState* ps, float* outPoint, float* outAngles,
                            int32_t* outEntityNum, uint8_t module);
void BG_SetStandInPlacementAllowed(bool allowed);
// Not built yet: the weapon values keep their model variant; the last variant asked for is
// kept per client number and read back by BG_GetStandInPrimaryModelVariant.
void BG_SetPrimaryModelVariant(PlayerState* ps, bool on);
void BG_ResetRiotShieldVariants(PlayerState* ps);
bool BG_GetStandInPrimaryModelVariant(const PlayerState* ps);
