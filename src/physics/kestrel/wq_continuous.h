#pragma once
// Continuous collision: after the island solve, the dynamic bodies that moved fast for their
// size are swept against static (and optionally kinematic) bodies and stopped at the first
// time of impact.

#include <cstdint>

struct wqWorld;
struct wqBody;
struct wqTimeStep;
struct wqToiRangeJobData;

// Fast: the body origin's motion over the step exceeds a quarter of its smallest fixture.
bool wqBody_IsFast(const wqBody* body, float dt);
// The phase, run by the step when continuous physics is on and dt > 0.
void wqWorld_SolveContinuous(wqWorld* world, const wqTimeStep* step);
// Entry index of the range job's list of fast bodies.
void wqToi_ComputeBody(wqToiRangeJobData* job, int32_t index);
