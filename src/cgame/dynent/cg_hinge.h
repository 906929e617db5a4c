#pragma once
// Hinge swings of the client's dynamic entities: a table of 64 slots, each one angle about one
// axis, integrated once per client-game frame on the main thread.

#include <cstdint>

#include "collision/cm_dynent.h"

struct PhysPreset;

constexpr int HINGE_SLOT_LIMIT = 64;
constexpr float HINGE_REST_TIME = 0.9f;     // seconds below the rest speed before a swing rests
constexpr float HINGE_REST_SPEED = 10.0f;   // degrees per second

// The dynamic entity's description of its hinge, as its asset stores it.
using HingeDesc = DynEntityHinge;

struct HingeSwing {
  float angle;  // degrees
  float rotation[4];
  float angularVelocity;  // degrees per second
  float torque;
  uint8_t inUse;
  float restTimer;  // seconds
  const HingeDesc* desc;
  const PhysPreset* params;  // mass and restitution
  float localPoint[3];       // relative to the pivot, in the rest frame
};

void Hinge_ClearAll();
// Null when all 64 slots are in use.
HingeSwing* Hinge_Start(const HingeDesc* desc, const PhysPreset* params, const float* localPoint, float angle);
void Hinge_Stop(HingeSwing* slot);
void Hinge_ApplyImpulse(HingeSwing* slot, const float* point, const float* force);
void Hinge_GetWorldPoint(const HingeSwing* slot, float* out);
bool Hinge_IsResting(const HingeSwing* slot);
// dt in seconds; nothing for dt <= 0.
void Hinge_RunFrame(float dt);
HingeSwing* Hinge_GetSlot(int index);
