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
// The shield's preview is the model variant of the held riot-shield weapon: the second model
// for an invalid spot. The reset puts every riot shield the player owns back to the first.
void BG_SetRiotShieldPreview(PlayerState* ps, bool invalidSpot);
void BG_ResetRiotShieldPreviews(PlayerState* ps);
