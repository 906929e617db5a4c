#pragma once
// The movement world of the movement tests and benchmark: one map with a flat floor, single
// steps, a staircase, ramps, a corner, low ceilings and landing pads, and a callback row that
// traces it (with capsule bodies) for both game modules and counts what movement asked.

#include <cstdint>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove.h"
#include "collision/cm_builder.h"

// Surface type of every floor (bits 20-25 of the surface flags).
constexpr uint32_t kPmSurfaceType = 7;

// Where the scenes are. Single steps face -x at x = kPmStepFront, one lane each.
constexpr float kPmStepFront = 64.0f;
constexpr float kPmStepLaneY[] = {1000.0f, 1200.0f, 1400.0f, 1600.0f, 1800.0f};
constexpr float kPmStepHeight[] = {16.0f, 17.0f, 19.0f, 9.0f, 11.0f};
// A staircase of 8-unit steps 24 deep rising towards +x from kPmStairsFront.
constexpr float kPmStairsY = 2400.0f;
constexpr float kPmStairsFront = 64.0f;
constexpr float kPmStairsRise = 8.0f;
constexpr float kPmStairsDepth = 24.0f;
constexpr int kPmStairsSteps = 12;
// Ramps rise towards +x from x = 0.
constexpr float kPmRamp70Y = -1000.0f;
constexpr float kPmRamp69Y = -1200.0f;
// The inner corner of two walls meeting the floor.
constexpr float kPmCornerX = -1000.0f;
constexpr float kPmCornerY = 1000.0f;
// Ceilings over the floor: 31 units (prone fits) and 60 units (crouch fits).
constexpr float kPmLowCeilingY = -2000.0f;
constexpr float kPmCrouchCeilingY = -2400.0f;
// A wall whose face at x = kPmWallFaceX looks towards +x.
constexpr float kPmWallFaceX = 1990.0f;
// A ledge 21 high whose edge is at x = kPmLedgeEdgeX, the platform towards +x.
constexpr float kPmLedgeEdgeX = 2500.0f;
constexpr float kPmLedgeHeight = 21.0f;
// Pads 1 unit high: no fall damage, and the soft-landing surface.
constexpr float kPmNoDamagePadX = 3000.0f;
constexpr float kPmSoftPadX = 3400.0f;
constexpr float kPmPadTop = 1.0f;

// Where a standing box rests on a floor of height z.
inline float PmRestZ(float floorZ) { return floorZ + CM_SURFACE_CLIP_EPSILON; }

// An inline model of one box, 64 square and 16 high above its origin, for movers.
constexpr float kPmMoverHalf = 32.0f;
constexpr float kPmMoverHeight = 16.0f;

void PmBuildScene(CmMapBuilder* builder);

// A capsule body of another player or agent.
struct PmTestBody {
  uint16_t number;
  float origin[3];
  uint32_t contents;
  float velocity[3] = {0.0f, 0.0f, 0.0f};  // its chest tag is 50 above the origin
};

// A mover entity placed with the scene's inline model; traces meet it.
struct PmTestMover {
  int16_t number;
  float origin[3];
  float angles[3];
};

struct PmTestWorld {
  std::vector<PmTestBody> bodies;
  std::vector<PmTestMover> movers;
  uint32_t moverModel = 0;
  EntityState states[64];
  uint64_t traces = 0;
  std::vector<float> movedFrameTimes;
  int groundStateCalls = 0;
  uint32_t lastGroundState = 0;
};

// The callback row's world: bodies, entity states, and what movement asked of it.
PmTestWorld* PmWorld();
// Clears the world and puts its row in place of both modules' rows.
void PmInstallRows();
void PmRestoreRows();
