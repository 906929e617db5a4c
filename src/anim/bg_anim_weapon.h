#pragma once
// The shared weapon rules that live beside the animation code.

#include <cstdint>

struct PlayerState;
struct EntityState;

// Not built yet: no turret fires; without the attack button the shot counter is reset.
bool BG_TurretFireRule(const PlayerState* ps, const EntityState* turret, uint32_t buttons,
                       int32_t time, int32_t* timer, uint32_t* shotCount);

// Not built yet: no ground is traced; the answer is the one last set for the stand-in
// (valid until then), at the player's origin, facing the view yaw, on the world.
bool BG_CanPlaceRiotShield(const PlayerState* ps, float* outPoint, float* outAngles,
                           int32_t* outEntityNum, uint8_t module);
void BG_SetStandInRiotShieldSpotValid(bool valid);
// Not built yet: the weapon values keep their model variant; the last preview asked for (the
// invalid-spot one, or none) is kept per client number and read back by
// BG_GetStandInRiotShieldPreview. The reset clears it on every riot shield the player owns.
void BG_SetRiotShieldPreview(PlayerState* ps, bool invalidSpot);
void BG_ResetRiotShieldPreviews(PlayerState* ps);
bool BG_GetStandInRiotShieldPreview(const PlayerState* ps);
