// The local player's ties to corpses, the view turned with the entity it is attached to, and
// the camera point that stops short of walls.

#include "cgame/cg_local_answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bgame/bg_entity_types.h"
#include "cg_test_process.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_tree.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"

namespace {

// Asks the client game how the local player is tied to corpses, how a carrier turns the view, and
// where a camera point comes to rest. LocalAnswersTest clears the entity table and local client
// 0's state, and its tests place a few entities and vary one condition at a time, so a wrong
// answer points at the condition that was ignored. CameraPointTest adds a collision map with a
// single wall and an empty sector tree, so its traces can meet nothing but that wall.
constexpr int kPlayer = 3;
constexpr int kCorpse = 44, kMissile = 120, kHelper = 200;

class LocalAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    cgameGlob[0].clientNum = kPlayer;
    // Points into the global state, so a change made through it reaches both the functions that
    // take a player state and those that take only the local client number.
    ps_ = &cgameGlob[0].localPredictedState;
    ps_->clientNum = kPlayer;
    // Zero would be a real corpse index and a real entity number, so after the clearing both
    // fields need their explicit none values.
    ps_->corpseIndex = CG_CORPSE_INDEX_NONE;
    ps_->psMember028 = CG_ENTITY_NONE;  // attached to nothing
  }
  // The link word holds the parent's number + 1, so the default parent of -1 stores 0, no link,
  // and corpse 44 is stored as 45. Fields not named here keep their values, which is why the tests
  // clear the table between cases.
  static ClientEntity* Entity(int n, uint8_t type, bool valid = true, int parent = -1) {
    ClientEntity* cent = CG_GetClientEntity(0, n);
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = type;
    cent->currentState.linkWord = static_cast<uint32_t>(parent + 1);
    cent->flags = valid ? CG_CENT_VALID : 0;
    return cent;
  }
  PlayerState* ps_ = nullptr;
};

// The player linked to a corpse, or to something that rides on a corpse; the link flag must be
// set, and the middle entity must be in the snapshot.
TEST_F(LocalAnswersTest, LinkedToACorpseDirectlyOrThroughItsCarrier) {
  struct Case {
    const char* what;
    int16_t linkFlags;
    int parent;            // the player's link
    int helperParent;      // what the middle entity is linked to
    bool helperValid;
    bool linked;
  } cases[] = {
      {"to the corpse", CG_PS_LINKED, kCorpse, -1, true, true},
      {"flag clear", 0, kCorpse, -1, true, false},
      {"to a helper on the corpse", CG_PS_LINKED, kHelper, kCorpse, true, true},
      {"helper not in the snapshot", CG_PS_LINKED, kHelper, kCorpse, false, false},
      {"helper on something else", CG_PS_LINKED, kHelper, kMissile, true, false},
      {"to nothing", CG_PS_LINKED, -1, -1, true, false},
      {"to the last corpse", CG_PS_LINKED, 49, -1, true, true},
      {"past the corpses", CG_PS_LINKED, 50, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    // The link itself is on the player's entity, while the flag that makes it count is in the
    // player state, so the cases can set one without the other.
    Entity(kPlayer, ET_PLAYER, true, c.parent);
    Entity(kCorpse, ET_CORPSE);
    Entity(49, ET_CORPSE);
    Entity(kMissile, ET_MISSILE);
    Entity(kHelper, ET_GENERAL, c.helperValid, c.helperParent);
    ps_->linkFlags = c.linkFlags;
    EXPECT_EQ(CG_IsLinkedToCorpse(ps_), c.linked);
  }
}

TEST_F(LocalAnswersTest, TheOwnCorpseRidesAMissileOnlyWhenAllThreeAreThere) {
  struct Case {
    const char* what;
    int8_t corpseIndex;
    bool corpseValid;
    uint8_t parentType;
    bool parentValid;
    bool onMissile;
  } cases[] = {
      {"on a missile", 2, true, ET_MISSILE, true, true},
      {"no corpse", CG_CORPSE_INDEX_NONE, true, ET_MISSILE, true, false},
      {"corpse gone", 2, false, ET_MISSILE, true, false},
      {"missile gone", 2, true, ET_MISSILE, false, false},
      {"on a mover", 2, true, ET_SCRIPTMOVER, true, false},
      {"index past the corpses", 8, true, ET_MISSILE, true, false},
      {"negative index", -1, true, ET_MISSILE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    Entity(CG_CORPSE_FIRST + 2, ET_CORPSE, c.corpseValid, kMissile);
    Entity(CG_CORPSE_FIRST + 7, ET_CORPSE, true, kMissile);
    // This valid corpse on the missile sits just below the first corpse slot, so index -1 would
    // find it if the range were not checked.
    Entity(CG_CORPSE_FIRST - 1, ET_CORPSE, true, kMissile);
    Entity(kMissile, c.parentType, c.parentValid);
    ps_->corpseIndex = c.corpseIndex;
    EXPECT_EQ(CG_IsCorpseOnMissile(ps_), c.onMissile);
  }
  // Clearing the table also removes the missile, and the corpse placed next has a link word of 0.
  memset(g_cgEntities, 0, sizeof(g_cgEntities));
  Entity(CG_CORPSE_FIRST + 2, ET_CORPSE);
  ps_->corpseIndex = 2;
  EXPECT_FALSE(CG_IsCorpseOnMissile(ps_)) << "a corpse linked to nothing";
}

TEST_F(LocalAnswersTest, CarryingNeedsTheUsedBodyTheCarryFlagAndTheCarryState) {
  struct Case {
    const char* what;
    int16_t used;
    uint32_t weapFlags;
    uint32_t state;
    uint8_t type;
    bool carrying;
  } cases[] = {
      {"a corpse", kCorpse, CG_WEAPON_FLAG_CARRYING, CG_WEAPON_STATE_CARRYING, ET_CORPSE, true},
      {"an agent corpse", kCorpse, CG_WEAPON_FLAG_CARRYING, CG_WEAPON_STATE_CARRYING, ET_AGENT_CORPSE, true},
      {"another entity used", kHelper, CG_WEAPON_FLAG_CARRYING, CG_WEAPON_STATE_CARRYING, ET_CORPSE, false},
      {"flag clear", kCorpse, 0, CG_WEAPON_STATE_CARRYING, ET_CORPSE, false},
      {"other weapon state", kCorpse, CG_WEAPON_FLAG_CARRYING, 13, ET_CORPSE, false},
      {"not a body", kCorpse, CG_WEAPON_FLAG_CARRYING, CG_WEAPON_STATE_CARRYING, ET_GENERAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body is valid and has the same number in each case; the used entity number must equal
    // that number, so using kHelper fails even though the body is a corpse.
    const ClientEntity* body = Entity(kCorpse, c.type);
    ps_->usedEntityNum = c.used;
    ps_->weapFlags = c.weapFlags;
    ps_->hands[0].weaponState = c.state;
    EXPECT_EQ(CG_IsPlayerCarryingCorpse(0, body), c.carrying);
  }
  ps_->usedEntityNum = CG_ENTITY_NONE;
  // The carry flag and state are still set from the last case, and the entity is a corpse with the
  // used number, so only the none number itself can give false.
  EXPECT_FALSE(CG_IsPlayerCarryingCorpse(0, Entity(CG_ENTITY_NONE, ET_CORPSE))) << "2047 is no entity";
  EXPECT_FALSE(CG_IsPlayerCarryingCorpse(0, nullptr));
}

// Expected angles from turning the view's forward vector by the carrier's rotation by hand.
TEST_F(LocalAnswersTest, TheViewTurnsWithTheEntityThePlayerStandsOn) {
  struct Case {
    const char* what;
    int16_t ground;
    float groundAngles[3];
    float view[3];
    float expected[3];
  } cases[] = {
      {"yaw adds", 300, {0, 90, 0}, {0, 10, 0}, {0, 100, 0}},
      {"pitch is carried round", 300, {0, 90, 0}, {20, 0, 0}, {20, 90, 0}},
      {"standing on nothing", CG_ENTITY_NONE, {0, 90, 0}, {20, 10, 0}, {20, 10, 0}},
      {"unturned carrier", 300, {0, 0, 0}, {20, 10, 5}, {20, 10, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientEntity* ground = Entity(300, ET_SCRIPTMOVER);
    memcpy(ground->lerpAngles, c.groundAngles, sizeof(c.groundAngles));
    ps_->groundEntityNum = c.ground;
    ps_->psMember028 = 300;  // a link alone turns nothing here
    float angles[3];
    memcpy(angles, c.view, sizeof(angles));
    // The angles are turned in place, so they are copied from the case first.
    CG_ApplyGroundEntityRotation(0, angles, ps_);
    for (int i = 0; i < 3; i++) {
      // Brings the difference into -180 to 180, so equal directions written differently, such as
      // 100 and -260, count as the same.
      const float d = std::remainder(angles[i] - c.expected[i], 360.0f);
      EXPECT_NEAR(d, 0.0f, 1e-3f) << i << ": " << angles[i];
    }
  }
}

class CameraPointTest : public LocalAnswersTest {
 protected:
  void SetUp() override {
    LocalAnswersTest::SetUp();
    // Without linked entities the camera traces are stopped by the map alone.
    CG_InitEntitySectorTree(0);
    builder_ = std::make_unique<CmMapBuilder>();
    // A wall across x = 100..116, up to z = 100.
    CmBrushDesc wall;
    // The wall's top at z = 100 is well above the highest lift of 32, so the raised point still
    // meets the wall and cannot pass over it.
    const float mins[3] = {100, -1000, -100}, maxs[3] = {116, 1000, 100};
    memcpy(wall.mins, mins, sizeof(mins));
    memcpy(wall.maxs, maxs, sizeof(maxs));
    builder_->AddBrush(wall);
    CM_InstallMap(builder_->Build(), &checksum_);
  }
  void TearDown() override {
    CG_InitEntitySectorTree(0);
    builder_.reset();
  }
  std::unique_ptr<CmMapBuilder> builder_;
  uint32_t checksum_ = 0;
};

TEST_F(CameraPointTest, ThePointStopsShortOfWallsAndRisesOutOfSolid) {
  constexpr uint32_t kSolid = 1;
  float out[3];
  const float start[3] = {0, 0, 0};
  const float clearEnd[3] = {-80, 0, 0};
  // With nothing in the way there is no lift either: the height stays 0.
  CG_TraceCameraPoint(kPlayer, start, clearEnd, kSolid, 10.0f, out);
  EXPECT_FLOAT_EQ(out[0], -80.0f) << "nothing in the way: the end itself";
  EXPECT_FLOAT_EQ(out[2], 0.0f);

  // Towards x = 200 the box (half size 4) meets the wall at x = 96 (fraction 0.48); the point
  // aimed at is raised by 0.52 x 32 and the second trace stops at the same face.
  const float blockedEnd[3] = {200, 0, 0};
  CG_TraceCameraPoint(kPlayer, start, blockedEnd, kSolid, 10.0f, out);
  EXPECT_NEAR(out[0], 96.0f, 0.2f);
  // The lift grows with the part of the way that was cut off: 1 - 96 / 200 = 0.52, and 0.52 x 32
  // is about 16.6, which also satisfies the lower bound of 15 below.
  const float raisedZ = (1.0f - out[0] / 200.0f) * CG_CAMERA_POINT_LIFT;
  EXPECT_NEAR(out[2], raisedZ * out[0] / 96.0f, 0.5f);
  EXPECT_GT(out[2], 15.0f) << "the point rose over the way";
  // Tighter than the tolerance above on this one side: stopping a little early is accepted,
  // entering the wall is not.
  EXPECT_LT(out[0], 96.01f) << "and stays out of the wall";

  // The start lies between the wall's faces at 100 and 116, so there is no free way to follow: the
  // result is the start itself, raised by the 10 passed in and not by the lift constant.
  const float inside[3] = {108, 0, 0};
  CG_TraceCameraPoint(kPlayer, inside, blockedEnd, kSolid, 10.0f, out);
  EXPECT_FLOAT_EQ(out[0], 108.0f) << "starting in the wall";
  EXPECT_FLOAT_EQ(out[2], 10.0f);
}

}  // namespace
