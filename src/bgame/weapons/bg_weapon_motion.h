#pragma once
// Motion of the view and of the weapon from a player state: the view-motion angles (landing
// dip, scope sway, scoped and aimed bob) added to the view angles, and the weapon's angle and
// position offsets (stance and run offsets, turn sway, springs, bob, breathing sway, landing,
// lean). The game logic, the bots and the client's view run the same code; only the player
// state and the small records the caller keeps between frames enter.

#include <cstdint>

struct PlayerState;

struct ViewMotionInput {
  const PlayerState* ps;
  int32_t landTime;  // ms, 0 none
  int32_t time;
  float landPitch;
  float landRoll;
  float speed;            // horizontal speed
  float frameTime;        // s
  float stanceSwayScale;  // kept between frames
};

struct WeaponMotionState {
  const PlayerState* ps;
  float speed;
  float frameTime;
  float stanceSwayScale;
  int32_t time;
  int32_t landTime;
  float landPitch;
  float landAmount;
  float angleOffset[3];
  float positionOffset[3];  // forward, right, up
  float springPos[3];       // pitch, yaw, roll
  float springVel[3];
  float swayAngles[2];  // pitch, yaw
  float swayPos[2];     // sideways, up
  float lastViewAngles[3];
  float bobAngles[3];
  int32_t swayRampStart;
  int32_t swayRampNow;
  int32_t swayRampTime;
};

void BG_CalcViewMotionAngles(ViewMotionInput* input, float* outAngles);
float BG_ViewBobPitch(const PlayerState* ps, float phase, float amplitude);
float BG_ViewBobYaw(const PlayerState* ps, float phase, float amplitude);
// Either output may be null; module goes to the view directions unchanged (-1 for the game).
void BG_CalcWeaponMotion(int module, WeaponMotionState* state, float* outPosition,
                         float* outAngles, bool bobEnabled);
// 1 when the spring has come to rest (both then exactly 0).
int BG_WeaponSpringStep(float* pos, float* vel, float dt, float limit, float accel,
                        float maxSpeed, float damping, float friction);
