#pragma once
// The view bob curves of the weapon view motion that the eye position follows.

struct PlayerState;

// Not built yet: the view pitch and yaw bob at a phase and amplitude.
float BG_ViewBobPitch(const PlayerState* ps, float phase, float amplitude);
float BG_ViewBobYaw(const PlayerState* ps, float phase, float amplitude);
