#pragma once
// Small geometric services of the bot and agent movement: who blocks a sentient's way and which
// side to pass it on, dropping a point onto the ground, near-enough tests, the move-goal setters
// and the clamp of an aim point onto a vehicle's box. Server thread only.

#include <cstdint>

struct GameEntity;
struct MoveGoal;
struct Sentient;

constexpr int SENTIENT_BLOCKER_SCAN_ENTITIES = 42;  // the client and agent slots
constexpr float SENTIENT_BLOCKER_HEIGHT = 36.0f;
constexpr float SENTIENT_BLOCKER_BEHIND = 10.0f;
constexpr float SENTIENT_BLOCKER_MARGIN = 3.0f;
constexpr uint32_t SENTIENT_DROP_CONTENTS = 0x820011;
constexpr float MOVE_GOAL_MIN_RADIUS = 4.0f;
constexpr float MOVE_GOAL_MIN_HEIGHT = 80.0f;

// The nearest entity ahead along dir (2-D) within maxDist whose box overlaps the sentient's
// corridor; null when none.
GameEntity* Sentient_FindBlockingEntity(Sentient* sentient, const float* dir, float maxDist, const GameEntity* ignore,
                                        bool skipSameWayMovers);
// Turns dir (its z kept) to pass the obstacle on a side the sentient can walk; false, with dir
// unchanged, when neither side is clear.
bool Sentient_ChooseSidestep(Sentient* sentient, const GameEntity* obstacle, float* dir);
// The walk from origin dist along dir (2-D) passes.
bool Sentient_TraceMove(const float* origin, const float* dir, float dist, uint16_t ignoreEntity, uint32_t clipMask,
                        uint16_t groundEntity);
void Sentient_DropToGround(float* pos, const GameEntity* ignore);
void Sentient_TraceAlong(float* pos, const GameEntity* ignore, const float* dir);
// Within 80 units in height, and within 2 units (or the radius) horizontally.
bool Sentient_PointsNear(const float* a, const float* b);
bool Sentient_PointsWithin(const float* a, const float* b, float radius);

void MoveGoal_Set(MoveGoal* goal, const float* origin, float radius, float height, bool clampHeight);
void MoveGoal_SetHeight(MoveGoal* goal, float height, bool clampHeight);

// Moves the aim point at a vehicle to where the line from the eye meets the vehicle's box.
void Aim_ClampToVehicleBox(const GameEntity* vehicle, const float* eye, float* aimPoint);
