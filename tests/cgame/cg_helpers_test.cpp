// The client game's helpers: team names, the view-model pseudo entities, the view origin on a
// turret and its two drops, and the corpse the skinning cache gives up.

#include "cgame/cg_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_helpers.h"
#include "cgame/weapons/cg_turret_view.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"

namespace {

// Checks small client-game helpers against state written by hand for local client 0: plain tables
// of cases where the answer depends on a few fields, and fixtures where it needs a collision map
// or a posed skeleton. GroundEntityTest links entities into the sector tree above a floor, while
// TurretViewTest poses a two-bone model on one entity and VehicleViewTest builds on it with a
// riding player. The entities, client records and predicted player state are global, so a test
// writes what it depends on before it calls the helper.
TEST(TeamNameTest, TeamsAndTheirOpponentsByNumber) {
  struct Case {
    int team;
    const char* name;
    const char* opposing;
  };
  const Case cases[] = {
      {0, "TEAM_FREE", "TEAM_FREE"},          {1, "TEAM_AXIS", "TEAM_ALLIES"}, {2, "TEAM_ALLIES", "TEAM_AXIS"},
      {3, "TEAM_SPECTATOR", "TEAM_SPECTATOR"}, {4, "", ""},                    {-1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CG_GetTeamName(c.team), c.name) << c.team;
    EXPECT_STREQ(CG_GetOpposingTeamName(c.team), c.opposing) << c.team;
  }
}

TEST(EntityLookupTest, NumbersFrom2048AreTheViewModelsAndValidityIsAskedOnlyBelow) {
  q7test::CgTestProcess();
  ClientEntity* right = CG_GetEntity(0, 2048);
  ClientEntity* left = CG_GetEntity(0, 2049);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_NE(right, left);
  EXPECT_EQ(CG_GetEntity(0, 4000), left) << "any higher number is the left hand";
  EXPECT_EQ(CG_GetEntity(0, 12), CG_GetClientEntity(0, 12));
  EXPECT_EQ(CG_GetEntity(0, -1), nullptr);
  // A local client index out of range gives null, just as a negative entity number does.
  EXPECT_EQ(CG_GetEntity(9, 12), nullptr);
  // With the valid flag clear, the same entity is refused when validity is asked for and returned
  // when it is not.
  CG_GetClientEntity(0, 12)->flags = 0;
  EXPECT_EQ(CG_GetValidEntity(0, 12, true), nullptr);
  EXPECT_EQ(CG_GetValidEntity(0, 12, false), CG_GetClientEntity(0, 12));
  EXPECT_EQ(CG_GetValidEntity(0, 2049, true), left);
  // The link field holds the parent's number + 1; 0 links nothing.
  CG_GetClientEntity(0, 12)->flags = CG_CENT_VALID;
  EntityState es{};
  // Parent 12 is stored as 13. The extra bit 0x800 must be ignored: taken as part of the number,
  // the word would be 2061 and the parent 2060.
  es.linkWord = 13 | 0x800;
  EXPECT_EQ(CG_GetLinkedParentEntity(0, &es), CG_GetClientEntity(0, 12));
  es.linkWord = 0;
  EXPECT_EQ(CG_GetLinkedParentEntity(0, &es), nullptr);
}

// A followed player looks along the predicted view; any other player or agent along its client
// record's view angles; entities of other kinds, invalid ones and invalid records have none.
TEST(EntityViewDirectionsTest, TheFollowedPlayersPredictedViewElseTheRecordsAngles) {
  q7test::CgTestProcess();
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  // Resets the whole entity before filling it, so no flag or type is left over from another test.
  const auto entity = [](int n, uint8_t eType, int clientNum, bool valid) {
    ClientEntity* cent = CG_GetClientEntity(0, n);
    *cent = ClientEntity{};
    cent->flags = valid ? CG_CENT_VALID : 0;
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = eType;
    cent->currentState.clientNum = static_cast<uint8_t>(clientNum);
  };
  entity(5, ET_PLAYER, 5, true);
  entity(6, ET_AGENT, 6, true);
  entity(7, ET_PLAYER, 7, false);
  entity(8, ET_GENERAL, 8, true);
  entity(9, ET_PLAYER, 9, true);
  for (int n : {5, 6, 7, 8}) {
    BG_GetClientInfo(n)->valid = 1;
    BG_GetClientInfo(n)->viewAngles[1] = 90.0f;  // looking along +y
  }
  // Entity 9 is a valid player, so only its record can make the lookup fail.
  BG_GetClientInfo(9)->valid = 0;
  PlayerState& ps = cgameGlob[0].localPredictedState;
  // The records look along +y and the predicted view along -x, so the resulting vector tells which
  // source was used.
  ps.viewAngles[1] = 180.0f;  // looking along -x
  ps.clientNum = 5;
  // Either status bit, 0x4000 or 0x8000, selects the predicted view for entity 5, whose number is
  // ps.clientNum. Entity 6 with 0x4000 still uses its record, because it is not the followed one.
  const struct {
    int entity;
    uint32_t status;
    bool found;
    float x, y;
  } cases[] = {
      {5, 0x4000, true, -1, 0}, {5, 0x8000, true, -1, 0}, {5, 0, true, 0, 1}, {6, 0x4000, true, 0, 1},
      {7, 0, false, 0, 0},      {8, 0, false, 0, 0},      {9, 0, false, 0, 0}, {2048, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    ps.statusFlags = c.status;
    // No unit vector holds 7, so a call that reports success without writing the vector fails the
    // checks below.
    float forward[3] = {7, 7, 7};
    EXPECT_EQ(CG_GetEntityViewDirections(0, c.entity, forward, nullptr, nullptr), c.found) << c.entity << " " << c.status;
    if (!c.found) continue;
    EXPECT_NEAR(forward[0], c.x, 1e-5f) << c.entity << " " << c.status;
    EXPECT_NEAR(forward[1], c.y, 1e-5f) << c.entity << " " << c.status;
  }
  for (int n : {5, 6, 7, 8}) *BG_GetClientInfo(n) = ClientInfo{};
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
}

// The fade holds start time, duration, start alpha and end alpha. The blended alpha is scaled by
// 255 and cut, not rounded: half way from 1 to 0 is 127.5, giving 127, and a quarter of the way
// from 0 to 1 is 63.75, giving 63.
TEST(ClientColorAlphaTest, TheAlphaFadesFromStartToEndOverTheFadeTimeInTheTopByte) {
  struct Case {
    const char* name;
    CgCorpseFade colour;
    int32_t now;
    uint32_t alpha;
  };
  const Case cases[] = {
      {"no fade time shows the end alpha", {1000, 0, 1.0f, 0.25f}, 5000, 63},
      {"a negative fade time shows the end alpha", {1000, -50, 1.0f, 0.25f}, 5000, 63},
      {"at its start", {1000, 2000, 1.0f, 0.0f}, 1000, 255},
      {"before its start it holds the start alpha", {1000, 2000, 1.0f, 0.0f}, 500, 255},
      {"half way", {1000, 2000, 1.0f, 0.0f}, 2000, 127},
      {"fading in", {1000, 2000, 0.0f, 1.0f}, 1500, 63},
      {"after its end it holds the end alpha", {1000, 2000, 1.0f, 0.0f}, 9000, 0},
      {"alphas beyond 0..1 are held to it", {1000, 0, 0.0f, 3.0f}, 1000, 255},
  };
  for (const Case& c : cases) {
    const uint32_t word = CG_ClientColorAlpha(&c.colour, c.now);
    EXPECT_EQ(word >> 24, c.alpha) << c.name;
    // The colour bytes stay zero, so the word carries the alpha alone.
    EXPECT_EQ(word & 0xFFFFFFu, 0u) << c.name;
  }
}

// A crate mover standing on a floor, and players on it, beside it and high above it.
class GroundEntityTest : public q7test::PosedEntityTest {
 protected:
  // The entity table is cleared and the sector tree emptied before anything is linked, so the
  // probe can meet only this fixture's entities. The floor's top is at z = -190, far below the
  // crate, which keeps the two kinds of ground apart.
  void SetUp() override {
    const float zero[3] = {0, 0, 0};
    StartPosing(zero);
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    builder_.AddBox(-9000, -9000, -200, 9000, 9000, -190, 1);
    CM_InstallMap(builder_.Build(), &checksum_);
    CG_InitEntitySectorTree(0);
    Entity(kCrate, ET_SCRIPTMOVER, 5.0f, -3.0f, 0.0f, 0);
    const float crateAngles[3] = {0.0f, 90.0f, 0.0f};
    memcpy(CG_GetClientEntity(0, kCrate)->lerpAngles, crateAngles, sizeof(crateAngles));
    Entity(kOtherPlayer, ET_PLAYER, 2000.0f, 0.0f, 0.0f, 0);
  }
  void TearDown() override {
    // Empties the tree so that these entities are not found by a later test's traces.
    CG_InitEntitySectorTree(0);
    PosedEntityTest::TearDown();
  }
  // Places the entity in both its interpolated origin and its pose, and links it last, once its
  // box, type and place are filled in.
  static ClientEntity* Entity(int n, int type, float x, float y, float z, int32_t eFlags) {
    ClientEntity* cent = CG_GetClientEntity(0, n);
    *cent = ClientEntity{};
    EntityState& es = cent->currentState;
    es.number = static_cast<uint16_t>(n);
    es.eType = static_cast<uint8_t>(type);
    es.eFlags = eFlags;
    es.esMember13 = static_cast<int32_t>(kBox);
    cent->flags = CG_CENT_VALID;
    const float at[3] = {x, y, z};
    memcpy(cent->lerpOrigin, at, sizeof(at));
    memcpy(cent->pose.scene.origin, at, sizeof(at));
    CG_LinkEntity(0, n);
    return cent;
  }
  // 15 to each side, 72 tall.
  static constexpr uint32_t kBox = 105u << 16 | 2u << 8 | 16u;
  static constexpr int kCrate = 300, kOtherPlayer = 7, kPlayer = 3;
  CmMapBuilder builder_;
  uint32_t checksum_ = 0;
};

// The crate's box reaches from z = 0 to 72, so a player at 72 rests on its top, one at 60 is 12
// units inside it, and one at 300 is 228 units above it. The crate is at x = 5 and the player at x
// = 0, which still overlap, as both boxes are 15 to each side.
TEST_F(GroundEntityTest, AStandingEntityGetsThePoseOfTheEntityUnderItElseZeros) {
  struct Case {
    const char* name;
    float x, z;
    int32_t eFlags;
    bool found;
  };
  const Case cases[] = {
      {"standing on the crate", 0.0f, 72.0f, 0x1, true},
      {"standing on the crate, sunk a little into it", 0.0f, 60.0f, 0x1, true},
      {"on the crate but not flagged as standing", 0.0f, 72.0f, 0, false},
      {"standing on the world's floor", 1000.0f, -190.0f, 0x1, false},
      {"standing on another player, which the probe does not hit", 2000.0f, 72.0f, 0x1, false},
      {"too high above the crate for the probe", 0.0f, 300.0f, 0x1, false},
  };
  for (const Case& c : cases) {
    ClientEntity* player = Entity(kPlayer, ET_PLAYER, c.x, 0.0f, c.z, c.eFlags);
    // Starting from -1 shows that a failed lookup writes zeros and does not leave the arguments as
    // they were.
    float position[3] = {-1, -1, -1}, angles[3] = {-1, -1, -1};
    EXPECT_EQ(CG_GetGroundEntityPose(0, player, position, angles), c.found) << c.name;
    const float crateAt[3] = {5.0f, -3.0f, 0.0f}, crateAngles[3] = {0.0f, 90.0f, 0.0f}, zero[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(position[i], c.found ? crateAt[i] : zero[i]) << c.name;
      EXPECT_FLOAT_EQ(angles[i], c.found ? crateAngles[i] : zero[i]) << c.name;
    }
  }
}

class TurretViewTest : public q7test::PosedEntityTest {
 protected:
  // Sets up a player using entity 30 as a turret but gives the turret no model: a test calls Model
  // when it wants one, and leaving it out is itself a case.
  void SetUp() override {
    const float zero[3] = {0, 0, 0};
    StartPosing(zero);
    ps_.eFlags = 0x800;
    ps_.usedEntityNum = kTurret;
    ps_.clientNum = 3;
    ClientEntity* cent = CG_GetClientEntity(0, kTurret);
    *cent = ClientEntity{};
    cent->flags = CG_CENT_VALID;
    cent->currentState.number = kTurret;
    cent->currentState.eType = ET_TURRET;
    cent->pose.eType = ET_GENERAL;
    cent->pose.scene.origin[2] = 40.0f;
  }
  // Builds a two-bone chain and renames its bones, tag_origin first and the given name second. The
  // bone names are const in the model, hence the cast. Calling it again gives the turret a new
  // model.
  void Model(const char* second) {
    XModel* model = BuildChainModel({"q7_test_turret", "t", 2});
    auto* ids = const_cast<uint32_t*>(model->boneNames);
    ids[0] = TestString("tag_origin");
    ids[1] = TestString(second);
    ClientObj(nullptr, kTurret, model);
  }
  static constexpr int kTurret = 30;
  PlayerState ps_{};
};

TEST_F(TurretViewTest, OnATurretTheViewIsItsPlayerTag) {
  Model("tag_player");
  float eye[3];
  CG_GetPlayerViewOrigin(0, &ps_, eye);
  // The tag is the chain's second bone, 10 units along x from the root, and the entity's origin
  // adds its height of 40.
  EXPECT_NEAR(eye[0], 10.0f, 1e-4f);
  EXPECT_NEAR(eye[2], 40.0f, 1e-4f);
}

TEST_F(TurretViewTest, ATurretWithoutTheTagOrAModelDrops) {
  float eye[3];
  // This must come before Model: without an instance the call drops before it can look for the
  // tag.
  Q7_EXPECT_COM_ERROR(CG_GetPlayerViewOrigin(0, &ps_, eye), ERR_DROP,
                      "CG_GetPlayerViewOrigin: Unable to get DObj for turret entity 30");
  // Now there is an instance, but its second bone has another name, so the search for tag_player
  // fails.
  Model("tag_aim");
  Q7_EXPECT_COM_ERROR(CG_GetPlayerViewOrigin(0, &ps_, eye), ERR_DROP,
                      "CG_GetPlayerViewOrigin: Couldn't find [tag_player] on turret, entity 30, type 11, model "
                      "'q7_test_turret', client 3 \n");
}

TEST_F(TurretViewTest, TheMannedTurretAimsByTheViewAndItsPlayerTagIsTheEye) {
  // CG_UpdateTurretView takes only the client number and reads the predicted state, so the
  // fixture's player state has to be copied there.
  cgameGlob[0].localPredictedState = ps_;
  ClientEntity* cent = CG_GetClientEntity(0, kTurret);
  // The turret's own state must carry the flag too; the player's flag alone leaves it unaimed.
  cent->currentState.eFlags = 0x800;
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  CG_GetViewState(0)->angles[0] = 12.0f;
  CG_GetViewState(0)->angles[1] = 34.0f;
  Model("tag_player");
  CG_UpdateTurretView(0);
  EXPECT_NEAR(cg->scene.viewOrigin[0], 10.0f, 1e-4f);
  EXPECT_NEAR(cg->scene.viewOrigin[2], 40.0f, 1e-4f);
  ASSERT_EQ(cent->pose.turret.aimKind, 1);
  // The aim is read through a pointer, so it is checked for null before the pitch and yaw behind
  // it are compared.
  ASSERT_NE(cent->pose.turret.aimPointer, nullptr);
  EXPECT_EQ(cent->pose.turret.aimPointer[0], 12.0f);
  EXPECT_EQ(cent->pose.turret.aimPointer[1], 34.0f);
}

TEST_F(TurretViewTest, AMannedTurretWithoutItsPlayerTagDropsAndAnUnmannedOneIsLeftAlone) {
  cgameGlob[0].localPredictedState = ps_;
  ClientEntity* cent = CG_GetClientEntity(0, kTurret);
  // The model lacks the tag from the start, so the first update passes only if the turret's flag
  // is tested before the bone is looked up.
  Model("tag_aim");
  CG_UpdateTurretView(0);  // the entity itself carries no turret-use flag
  EXPECT_EQ(cent->pose.turret.aimKind, 0);
  cent->currentState.eFlags = 0x800;
  Q7_EXPECT_COM_ERROR(CG_UpdateTurretView(0), ERR_DROP, "Turret has no bone: tag_player");
}

// A ridden vehicle: its body turned by the entity's yaw between frames.
class VehicleViewTest : public TurretViewTest {
 protected:
  // Changes the player state from turret use to riding, then copies it, since the view code reads
  // the copy. The dvars must be registered before SetBlend can find the blend by its hash. The
  // model gets a tag_body, the bone whose turn the view follows.
  void SetUp() override {
    TurretViewTest::SetUp();
    ps_.eFlags = 0x200000;
    ps_.deltaAngles[1] = 5.0f;
    cgameGlob[0].localPredictedState = ps_;
    CG_RegisterDvars();
    CG_ResetVehicleView(0);
    XModel* model = BuildChainModel({"q7_test_vehicle", "v", 2});
    auto* ids = const_cast<uint32_t*>(model->boneNames);
    ids[0] = TestString("tag_body");
    ids[1] = TestString("tag_player");
    ClientObj(nullptr, kTurret, model);
  }
  // One frame with the body at that yaw: the view angles (pitch, yaw, roll) it leaves.
  std::array<float, 3> Frame(float bodyYaw, float pitch, float yaw) {
    // Starts a new skeleton frame and clears the old pose, so the body tag is worked out again
    // from the yaw set below and not taken from the frame before.
    CL_SkeletonFrameBegin();
    if (DObj* obj = Com_GetClientDObj(kTurret)) DObj_ClearSkeleton(obj);
    CG_GetClientEntity(0, kTurret)->pose.scene.angles[1] = bodyYaw;
    float angles[3] = {pitch, yaw, 0.0f};
    CG_ApplyVehicleViewAngles(0, angles);
    return {angles[0], angles[1], angles[2]};
  }
  static void SetBlend(const char* value) { Dvar_SetFromString(Dvar_FindByHash(0x4F2820B8), value); }
};

TEST_F(VehicleViewTest, TheViewTurnsWithTheBodyByTheBlendsShare) {
  struct Case {
    const char* blend;
    float yawAfterTurn;
  };
  // The body turns 30 degrees between the two frames.
  const Case cases[] = {{"1", 50.0f}, {"0.5", 35.0f}, {"0", 20.0f}};
  // The view gains the blend's share of the turn: 20 + 30 = 50 at 1, 20 + 15 = 35 at 0.5, and 20
  // unchanged at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend);
    SetBlend(c.blend);
    // Without the reset, the first frame of the next case would see the body turn back from 30 to
    // 0 and move the view.
    CG_ResetVehicleView(0);
    const std::array<float, 3> first = Frame(0.0f, 0.0f, 20.0f);
    EXPECT_NEAR(first[1], 20.0f, 1e-3f) << "the first frame only takes the body's place";
    const std::array<float, 3> turned = Frame(30.0f, 0.0f, 20.0f);
    EXPECT_NEAR(turned[1], c.yawAfterTurn, 0.05f);
    // With a delta yaw of 5, the stored client yaw is 45, 30 and 15 for the three cases.
    EXPECT_NEAR(g_clInput[0].viewAngles[1], c.yawAfterTurn - 5.0f, 0.05f) << "the client's angles less the delta";
  }
}

TEST_F(VehicleViewTest, NothingChangesOffAVehicleOrWithoutTheBodyTag) {
  SetBlend("1");
  // Records the body's place, so the later frames have something to turn from.
  Frame(0.0f, 0.0f, 20.0f);
  cgameGlob[0].localPredictedState.eFlags = 0;
  // The body yaw moves on by 30 in each step, so a view that wrongly followed it would show the
  // turn.
  EXPECT_NEAR(Frame(30.0f, 10.0f, 20.0f)[1], 20.0f, 1e-4f) << "not riding";
  cgameGlob[0].localPredictedState.eFlags = 0x200000;
  cgameGlob[0].localPredictedState.usedEntityNum = 2047;
  EXPECT_NEAR(Frame(60.0f, 10.0f, 20.0f)[1], 20.0f, 1e-4f) << "no used entity";
  cgameGlob[0].localPredictedState.usedEntityNum = kTurret;
  Model("tag_player");  // the chain names tag_origin and tag_player: no body
  const std::array<float, 3> kept = Frame(90.0f, 10.0f, 20.0f);
  // Compared exactly: without the body tag the angles must come back untouched, not turned and
  // turned back.
  EXPECT_EQ(kept[0], 10.0f);
  EXPECT_EQ(kept[1], 20.0f);
  EXPECT_EQ(kept[2], 0.0f);
}

TEST(CorpsePickTest, BehindTheViewFirstThenOutsideTheConeThenAnyTheFarthestOfItsClass) {
  q7test::CgTestProcess();
  constexpr int kFirst = 42;
  const float origin[3] = {0, 0, 0};
  const float forward[3] = {1, 0, 0};
  struct Corpse {
    float x, y;
    bool usable;
  };
  struct Case {
    const char* what;
    std::vector<Corpse> corpses;
    int pick;
  };
  // The view looks along +x, so a negative x is behind it. The corpse at (30, 100) is about 73
  // degrees off the view and beats the one at (400, 10), which is farther but under 2 degrees off.
  const Case cases[] = {
      {"none", {}, -1},
      {"none usable", {{-100, 0, false}, {50, 0, false}}, -1},
      {"behind beats a farther one ahead", {{500, 0, true}, {-10, 0, true}}, 1},
      {"the farthest of those behind", {{-10, 0, true}, {-300, 5, true}, {-20, 0, true}}, 1},
      {"outside the cone beats inside", {{400, 10, true}, {30, 100, true}}, 1},
      {"all inside the cone: the farthest", {{100, 0, true}, {300, 10, true}, {200, -5, true}}, 1},
      {"an unusable far one behind is skipped", {{-900, 0, false}, {-5, 0, true}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the records past the listed corpses are not valid.
    CgClientInfo infos[CG_CORPSE_RECORDS]{};
    CgClientInfo* records[CG_CORPSE_RECORDS];
    for (size_t i = 0; i < c.corpses.size(); i++) {
      infos[i].valid = c.corpses[i].usable;
      // Record i and entity kFirst + i describe the same corpse; the position comes from the
      // entity and the usability from the record.
      ClientEntity* cent = CG_GetClientEntity(0, kFirst + static_cast<int>(i));
      cent->lerpOrigin[0] = c.corpses[i].x;
      cent->lerpOrigin[1] = c.corpses[i].y;
      cent->lerpOrigin[2] = 999.0f;  // ignored: horizontal
    }
    for (int i = 0; i < CG_CORPSE_RECORDS; i++) records[i] = &infos[i];
    // The answer is an index into the records, not an entity number, and -1 when none can be given
    // up.
    EXPECT_EQ(CG_PickCorpseToInvalidate(0, records, static_cast<int>(c.corpses.size()), kFirst, origin, forward, true),
              c.pick);
  }
  // A negative first word makes a record unusable.
  CgClientInfo info{};
  info.valid = 1;
  // The record is marked valid and its entity still lies behind the view from the last case, so
  // only this value can rule it out.
  info.characterNum = static_cast<uint32_t>(-1);
  CgClientInfo* one[1] = {&info};
  EXPECT_EQ(CG_PickCorpseToInvalidate(0, one, 1, kFirst, origin, forward, true), -1);
}

}  // namespace
