#pragma once
// Movement event sounds: footsteps, stance changes, jumps, landings and mantles play a step
// sound by surface and a gear rattle, in a first-person variant for the local player.

#include <cstdint>

constexpr uint32_t SND_DVAR_FOOTSTEPS = 0x6670A4BB;  // the client game's footstep sounds switch
constexpr uint32_t SND_DVAR_LANDINGS = 0x4DFEA1EF;   // and its landing sounds switch
constexpr float SND_QUIET_STEP_VOLUME = 0.25f;
constexpr int SND_PRONE_STOP_FADE_MS = 250;
constexpr int SND_WATER_WAIST_SURFACE = 21;
constexpr int SND_VIEW_UNDER_WATER = 4;

enum SndSpeedCurve { SND_SPEED_CURVE_NONE, SND_SPEED_CURVE_PRONE, SND_SPEED_CURVE_CROUCH, SND_SPEED_CURVE_STAND };

// Events EV_FOOTSTEP_PRONE_ENTER .. EV_LANDING_PAIN; foot above 0 is the other foot.
void SND_PlayMovementEvent(int localClient, int entity, int event, int surface, bool firstPerson, bool quiet, int foot,
                           bool noSpeedCurve);
// Events EV_MANTLE_UP_HIGH .. EV_MANTLE_OVER_LOW; rate scales the mantle sound's delay.
void SND_PlayMantleEvent(int localClient, int entity, int event, int mantle, bool firstPerson, float rate);
float SND_EntitySpeedMph(int entity, bool firstPerson);
// 1.0 outside the curve's points.
float SND_EvalSpeedCurve(int curve, float mph);
