// A carried turret shown where it would be placed: from the local player's predicted view, or
// from another carrier's entity at its stance's eye height; nothing for a turret not carried.

#include "cgame/weapons/cg_turret_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_placement.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/predict/cg_predict.h"

namespace {

std::vector<float> s_eyeHeights;  // of the first (eye line) trace of each placement

// Flat ground at z = 0 everywhere; the eye line's start is kept.
void FlatGround(TraceResult* r, const float* start, const float* end, const Bounds* box, uint16_t, uint32_t,
                uint32_t) {
  *r = TraceResult{};
  r->fraction = 1.0f;
  // A trace without a box that moves sideways is the eye line: it is recorded and hits nothing.
  // Box traces and straight vertical ones go on to the ground.
  if (!box && (start[0] != end[0] || start[1] != end[1])) {
    s_eyeHeights.push_back(start[2]);
    return;
  }
  // A box touches the ground with its underside, so half its height comes off both ends.
  const float half = box ? box->half[2] : 0.0f;
  const float from = start[2] - half, to = end[2] - half;
  if (from < 0.0f || to > 0.0f) return;
  // The share of the way down to z = 0: from 60 to -40 it is 60 / 100 = 0.6.
  r->fraction = from / (from - to);
  r->normal[2] = 1.0f;
  r->hitType = TRACE_HIT_ENTITY;
  r->hitId = CM_ENTITY_WORLD;
}

// Sets up a local player at x = 100 looking along +y from 60 units up, and a turret marked as
// carried. Tests choose the carrier, then check the origin and angles written back and the eye
// heights that FlatGround recorded.
class CarriedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    std::memset(static_cast<void*>(&cgameGlob[0]), 0, sizeof(cgameGlob[0]));
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, FlatGround);
    s_eyeHeights.clear();
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->clientNum = 0;
    ps->origin[0] = 100;
    ps->viewHeightCurrent = 60;
    ps->viewAngles[1] = 90;
    turret = CG_GetClientEntity(0, 300);
    turret->flags = 1;
    turret->currentState.eType = ET_TURRET;
    turret->carriedObject = 1;
  }
  void TearDown() override {
    BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, nullptr);
    *CG_GetClientInfo(0, 4) = CgClientInfo{};
  }
  ClientEntity* turret = nullptr;
  // Distinct starting values, so a test can tell an untouched origin or angle from a written one.
  float origin[3] = {1, 2, 3};
  float angles[3] = {4, 5, 6};
};

TEST_F(CarriedObjectTest, TheLocalCarrierPlacesFromItsPredictedView) {
  turret->carrierEntity = 0;
  CG_UpdateCarriedObject(0, turret, origin, angles, -1.0f);
  // 44.17 ahead along yaw 90 of the predicted origin, on the ground.
  EXPECT_NEAR(origin[0], 100, 1e-2f);
  EXPECT_NEAR(origin[1], 44.166f, 1e-2f);
  EXPECT_NEAR(origin[2], 0, 1e-3f);
  EXPECT_NEAR(angles[1], 90, 1e-2f);
  // Each update places once, so exactly one eye line is expected.
  ASSERT_EQ(s_eyeHeights.size(), 1u);
  EXPECT_EQ(s_eyeHeights[0], 60.0f);
}

// The carrier's entity flags pick the eye height: 60 with neither bit, 40 with bit 4, 11 with bit
// 8. With both set, as in 12, bit 8 wins.
TEST_F(CarriedObjectTest, AnotherCarrierPlacesFromItsStancesEye) {
  ClientEntity* carrier = CG_GetClientEntity(0, 4);
  carrier->flags = 1;
  carrier->currentState.eType = ET_PLAYER;
  carrier->currentState.clientNum = 4;
  CG_GetClientInfo(0, 4)->valid = 1;
  turret->carrierEntity = 4;
  struct Case {
    int32_t eFlags;
    float eye;
  } cases[] = {{0, 60}, {4, 40}, {8, 11}, {12, 11}};
  for (const Case& c : cases) {
    carrier->currentState.eFlags = c.eFlags;
    // Recorded heights pile up across updates, so each case starts from an empty list.
    s_eyeHeights.clear();
    CG_UpdateCarriedObject(0, turret, origin, angles, -1.0f);
    ASSERT_EQ(s_eyeHeights.size(), 1u);
    EXPECT_EQ(s_eyeHeights[0], c.eye) << c.eFlags;
  }
  CG_GetClientInfo(0, 4)->valid = 0;
  s_eyeHeights.clear();
  CG_UpdateCarriedObject(0, turret, origin, angles, -1.0f);
  EXPECT_TRUE(s_eyeHeights.empty()) << "a carrier without a client record";
}

// The cleared carrierEntity is 0, which names the local player, so only the carried mark keeps the
// turret in place.
TEST_F(CarriedObjectTest, ATurretNotCarriedStaysWhereItIs) {
  turret->carriedObject = 0;
  CG_UpdateCarriedObject(0, turret, origin, angles, -1.0f);
  EXPECT_EQ(origin[0], 1.0f);
  EXPECT_EQ(angles[2], 6.0f);
  EXPECT_TRUE(s_eyeHeights.empty());
}

}  // namespace
