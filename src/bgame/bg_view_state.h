#pragma once
// Player-state members that the game's script methods write and the client game reads: the
// shell shock's start and lengths, the timer end, the depth-of-field block and the view pair.
// They keep their wire places; these names say what each holds.

#include <cstdint>

#include "bgame/bg_state.h"

inline int32_t& BG_ShellshockStartTime(PlayerState* ps) { return ps->psMember166; }
inline uint16_t& BG_ShellshockDuration(PlayerState* ps) { return ps->psMember036; }
inline uint16_t& BG_ShellshockFadeDuration(PlayerState* ps) { return ps->psMember037; }
inline uint32_t& BG_PlayerTimerEnd(PlayerState* ps) { return ps->psMember171; }

// The depth-of-field values by their order in the block.
enum DofField : int {
  DOF_NEAR_START,
  DOF_NEAR_END,
  DOF_FAR_START,
  DOF_FAR_END,
  DOF_NEAR_BLUR,
  DOF_FAR_BLUR,
  DOF_VIEWMODEL_START,
  DOF_VIEWMODEL_END,
  DOF_FSTOP,
  DOF_FOCUS_DISTANCE,
  DOF_FOCUS_SPEED,
  DOF_APERTURE_SPEED,
  DOF_VIEWMODEL_FSTOP,
  DOF_VIEWMODEL_FOCUS_DISTANCE,
  DOF_PAIR_C_A,
  DOF_PAIR_C_B,
  DOF_FIELD_COUNT
};

inline float& BG_DofValue(PlayerState* ps, DofField field) {
  static constexpr float PlayerState::*const kFields[DOF_FIELD_COUNT] = {
      &PlayerState::psMember150, &PlayerState::psMember151, &PlayerState::psMember152, &PlayerState::psMember153,
      &PlayerState::psMember154, &PlayerState::psMember155, &PlayerState::psMember156, &PlayerState::psMember157,
      &PlayerState::psMember160, &PlayerState::psMember161, &PlayerState::psMember162, &PlayerState::psMember163,
      &PlayerState::psMember164, &PlayerState::psMember165, &PlayerState::psMember120, &PlayerState::psMember121};
  return ps->*kFields[field];
}
inline uint32_t& BG_DofPhysicalMode(PlayerState* ps) { return ps->psMember159; }

// The view kick is three angles springing back to 0 (outAngles), their velocities (outVelocityA)
// and the spring speeds of the last shot, aimed and from the hip (outVelocityB[0], [1]).
// Integrates them over a frame, in steps of at most 5 ms.
void BG_UpdateViewKick(const PlayerState* ps, int frameTimeMs, float* outAngles, float* outVelocityA,
                       float* outVelocityB);
// Starts the kick of one shot of the player's weapon (the left hand's when left): the shot's kick
// is added to the velocities and its spring speeds replace the last ones.
void BG_StartViewKick(const PlayerState* ps, float* kickVelocity, float* springSpeeds, uint32_t seed, bool left);
