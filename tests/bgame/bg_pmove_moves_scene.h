#pragma once
// The scenes of the movement modes in the movement world: mantle walls, a ladder, foliage and
// a floor without a surface type, all in the quarter of negative x and y that the walking
// scenes leave free. Movers are the world's mover entities over its one-box inline model.

#include "collision/cm_builder.h"

// Mantle walls face -x at x = kPmMantleFaceX, each in its own lane.
constexpr float kPmMantleFaceX = -3000.0f;
constexpr float kPmMantleUpY = -3400.0f;      // 40 high, 200 deep, up only
constexpr float kPmMantleHighY = -3100.0f;    // 62 high
constexpr float kPmMantleOverY = -2800.0f;    // 40 high, 8 thick, over allowed, open behind
constexpr float kPmMantleLevelY = -2500.0f;   // 40 high, 200 deep, over allowed
constexpr float kPmMantleLowRoofY = -2200.0f; // 40 high, up only, a roof 60 above its top
constexpr float kPmMantleHeight = 40.0f;
constexpr float kPmMantleHighHeight = 62.0f;
constexpr float kPmMantleThin = 8.0f;
// A ladder face looking towards -x at x = kPmLadderFaceX, 300 high.
constexpr float kPmLadderFaceX = -2000.0f;
constexpr float kPmLadderY = -3400.0f;
constexpr float kPmLadderHeight = 300.0f;
// Foliage 600 along x, 200 across and 60 high, centred here.
constexpr float kPmFoliageX = -2000.0f;
constexpr float kPmFoliageY = -2600.0f;
// A pad 1 high without a surface type, 200 square centred here.
constexpr float kPmBarePadX = -2000.0f;
constexpr float kPmBarePadY = -2000.0f;
// Free floor for movers and free flight.
constexpr float kPmOpenX = -3000.0f;
constexpr float kPmOpenY = -1400.0f;

void PmBuildMoveScenes(CmMapBuilder* builder, uint16_t floorMaterial);
