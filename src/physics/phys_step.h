#pragma once
// Stepping the physics worlds: the server world in fixed substeps from the level frame, the
// other worlds to a target time in at most two library steps, with the game's jolts and
// explosion waves added around each step.

#include <cstdint>

#include "physics/phys_world.h"

// The record of a world step job.
struct PhysStepJob {
  uint32_t kind;  // 1 from the physics module, 0 from the effects system; not read
  int32_t world;
  int32_t targetTime;  // ms
};
static_assert(sizeof(PhysStepJob) == 12);

constexpr int PHYS_VELOCITY_ITERATIONS = 8;
constexpr int PHYS_POSITION_ITERATIONS = 2;
constexpr float PHYS_CLIENT_MAX_STEP = 0.05f;
// Below this distance from the jolt radius the kick is that of this distance: the rule's
// velocity grows without bound as a contact nears the radius.
constexpr float PHYS_JOLT_MIN_EDGE_DISTANCE = 1.0f;

void Phys_StepWorld(int world, float dt);
void Phys_RunWorld(int world, float dt);
void Phys_WorldStepJob(const PhysStepJob* job);
void Phys_StepWorldNow(int world, int targetTime);
// Hands a step of the world to the renderer's physics worker queue.
void Phys_QueueWorldStep(int world, int targetTime);
// Queued physics steps are finished: run here on the main thread, waited for elsewhere.
void Phys_FlushWorkerJobs();
void Phys_SetWorldTime(int world, int time);
void Phys_ObjGetInterpolatedPose(int world, wqBodyHandle body, float* position, float* rotation);
void Phys_AddJolt(int world, const float* position, float spare, float radius, float lowHeight,
                  float highHeight);
void Phys_AddExplosionWave(int world, const float* position, float radius, float strength, int duration);
void Phys_ApplyExplosionWaves(int world, float dt);
