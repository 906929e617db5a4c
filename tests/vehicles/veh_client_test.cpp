// The client's record of a vehicle entity: velocities from the last two snapshots, the bone
// values with the detail distance, and which vehicles are enemies of the local player.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "support/anim_test_assets.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"
#include "veh_client_fixture.h"

namespace {

// Feeds one hand-made vehicle entity to the client's vehicle calls and reads back the record they
// keep for slot 3. SetUp builds the entity and registers it; a test then edits the entity's
// previous and current state, runs a call such as VEH_ClientAddEntity and looks at Slot(). The
// snapshots lie 50 ms apart and the lerp fraction is 0.5, so expected numbers are rates per second
// or midpoints. Client infos, the definition table and the vision sets are put back by the tests
// that change them, at their end.
constexpr int kVehicle = 60;
constexpr int kSlot = 3;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

class VehClientTest : public VehClientFixture {
 protected:
  void SetUp() override {
    VehClientFixture::SetUp();
    cg->snapshotLerpFraction = 0.5f;
    cg->clientNum = 0;
    // With the player at the origin, an entity's lerpOrigin[0] is its distance from the player,
    // which the detail distance test relies on.
    for (float& o : cg->localPredictedState.origin) o = 0.0f;
    cent = VehicleEntity({"veh_client_jeep", {"tag_origin", "tag_body", "tag_wheel_front_left", "tag_wheel_front_right",
                                              "tag_wheel_back_left", "tag_wheel_back_right"}},
                         kVehicle, kSlot);
    // The owner has to be in the entity state before VEH_ClientVehicleNew runs, as the first test
    // expects 5 in the record without another call.
    cent->currentState.typeData[VEH_ES_OWNER_CLIENT] = 5;
    VEH_ClientInit(0);
    VEH_ClientVehicleNew(0, cent);
  }
  void TearDown() override {
    Com_ClientDObjFree(kVehicle);
    VehClientFixture::TearDown();
  }
  // The vehicle moved by dx along its forward axis between the two snapshots (50 ms).
  void Moved(float dx) {
    // Both positions are cleared first, so calls do not add up: the move is dx in 0.05 s, and 5
    // units give 100 units/s.
    cent->prevState.pos = {};
    cent->currentState.pos = {};
    cent->currentState.pos.trBase[0] = dx;
  }
  ClientVehicle* Slot() { return VEH_GetClientVehicleBySlot(0, kSlot); }
  ClientEntity* cent = nullptr;
};

// The fixture packs the word as 1 * 8 + 3 = 11; the low part gives slot 3 and the rest definition
// 1.
TEST_F(VehClientTest, TheVehicleWordChoosesTheSlotAndDefinition) {
  ClientVehicle* v = VEH_GetClientVehicle(0, static_cast<const ClientEntity*>(cent));
  EXPECT_EQ(v, Slot());
  EXPECT_EQ(v->defIndex, 1u);
  EXPECT_EQ(v->entityNum, kVehicle);
  EXPECT_EQ(v->ownerClient, 5);
  EXPECT_EQ(VEH_GetClientVehicle(0, kVehicle), v);
  VEH_ClientVehicleRemoved(kVehicle);
  EXPECT_EQ(VEH_GetClientVehicle(0, kVehicle), nullptr);
  EXPECT_FALSE(VEH_ClientIsVehicleValid(0, kSlot));
}

TEST_F(VehClientTest, VelocityComponentsBelowTheFloorReadZero) {
  const struct {
    float dx;  // in 50 ms
    float want;
  } cases[] = {
      {0.05f, 0.0f},    // 1 unit/s
      {0.085f, 0.0f},   // 1.7 units/s
      {0.1f, 2.0f},     // 2 units/s
      {-0.1f, -2.0f},
      {5.0f, 100.0f},
  };
  // The floor lies above 1.7 and no higher than 2 units/s, and it goes by size, since -2 is kept
  // as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    Moved(c.dx);
    VEH_ClientAddEntity(0, cent);
    EXPECT_NEAR(Slot()->localVel[0], c.want, 1e-3f);
    EXPECT_EQ(Slot()->localVel[1], 0.0f);
  }
  // No newer snapshot: the velocities stay as they were.
  cg->nextSnapshot = cg->currentSnapshot;
  // The 100 expected next is left over from the table's last row, so that row has to stay last.
  VEH_ClientAddEntity(0, cent);
  EXPECT_NEAR(Slot()->localVel[0], 100.0f, 1e-3f);
}

TEST_F(VehClientTest, PastTheDetailDistanceWheelBonesStayUnresolvedButAnglesAreWritten) {
  cent->prevState.typeData[VEH_ES_WHEEL_STEER] = Bits(20.0f);
  cent->currentState.typeData[VEH_ES_WHEEL_STEER] = Bits(40.0f);
  // The previous state's word stays 0, so a blend would give 12; the expected 24 is the current
  // word divided by 1000.
  cent->currentState.typeData[VEH_ES_SUSPENSION] = 24000;
  const struct {
    float distance;
    bool near;
  } cases[] = {{1000.0f, true}, {2000.0f, true}, {2500.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // Starts the record over for each distance, or the wheel tags found at 2000 would still be
    // there at 2500.
    VEH_ClientVehicleNew(0, cent);
    cent->lerpOrigin[0] = c.distance;
    VEH_ClientAddEntity(0, cent);
    const ClientVehicleBones& b = Slot()->bones;
    // Halfway between 20 and 40 degrees is 30, stored as a 16-bit angle: 30 * 65536 / 360 is
    // 5461.3, rounded to 5461.
    EXPECT_EQ(b.wheelSteer, static_cast<uint16_t>(30.0f * 65536.0f / 360.0f + 0.5f));
    EXPECT_FLOAT_EQ(b.wheelTravel, 24.0f);
    EXPECT_NE(b.tagBody, VEH_BONE_UNRESOLVED);
    for (int i = 0; i < 4; i++) EXPECT_EQ(b.wheelTags[i] != VEH_BONE_UNRESOLVED, c.near) << i;
    // The model has no middle wheels and no wheel joints.
    for (int i = 4; i < VEH_CLIENT_WHEELS; i++) EXPECT_EQ(b.wheelTags[i], VEH_BONE_UNRESOLVED) << i;
    for (uint8_t j : b.wheelJoints) EXPECT_EQ(j, VEH_BONE_UNRESOLVED);
  }
}

TEST_F(VehClientTest, ATeamlessPlayerSeesEveryVehicleItDoesNotOwnAsAnEnemy) {
  CgClientInfo* self = CG_GetClientInfo(0, 0);
  CgClientInfo* owner = CG_GetClientInfo(0, 5);
  const CgClientInfo keptSelf = *self, keptOwner = *owner;
  self->valid = owner->valid = 1;
  const struct {
    uint32_t selfTeam, ownerTeam;
    int ownerClient;
    bool enemy;
  } cases[] = {
      {0, 0, 5, true},   // no team: even a teamless owner's vehicle
      {0, 1, 5, true},
      {0, 0, 0, false},  // its own
      {1, 1, 5, false},
      {1, 2, 5, true},
      {2, 2, 0, false},
  };
  for (const auto& c : cases) {
    self->team = c.selfTeam;
    owner->team = c.ownerTeam;
    // The owner goes straight into the record; the entity's own owner word still says 5.
    Slot()->ownerClient = c.ownerClient;
    EXPECT_EQ(VEH_IsEnemyVehicle(0, Slot()), c.enemy) << c.selfTeam << " " << c.ownerTeam << " " << c.ownerClient;
  }
  // The callback is a lambda without captures, so it can reach its counter only if that is static.
  // Zeroing it apart from the declaration makes a repeated run start from 0 too.
  static int calls;
  calls = 0;
  self->team = 0;
  Slot()->ownerClient = 5;
  VEH_ForEachEnemyVehicle(0, [](int, void*, const float*) { calls++; });
  EXPECT_EQ(calls, 1);
  *self = keptSelf;
  *owner = keptOwner;
}

TEST_F(VehClientTest, TheRiddenVehiclesVisionSetSwitchesInTheFrameOfEnteringAndLeaving) {
  // The vision file as a zone carries it: its text deflated.
  static const std::string text = "r_filmEnable 1\nr_filmBrightness -0.3\n";
  static std::vector<uint8_t> packed(compressBound(text.size()));
  // On the way in size is the room in packed, on the way out the deflated length, which the raw
  // file needs next to the plain length.
  uLongf size = packed.size();
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  static RawFile file;
  file = RawFile{"vision/veh_client_night.vision", static_cast<uint32_t>(size), static_cast<uint32_t>(text.size()),
                 reinterpret_cast<const char*>(packed.data())};
  XAssetHeader header = &file;
  DB_AddXAsset(ASSET_TYPE_RAWFILE, &header);
  CG_ClearVisionSets();
  uint16_t night = CG_VISION_SET_NONE;
  ASSERT_TRUE(CG_VisionSetFind("veh_client_night", &night));
  static VehicleDef def;
  def = {};
  def.visionSet = "veh_client_night";
  // Parts 0 and 2 become bits 0 and 2 of the mask, 1 + 4 = 0x5.
  def.visionSetParts[0] = def.visionSetParts[2] = 1;
  const VehicleDef* keptDef = g_clientVehicleDefs[1];
  g_clientVehicleDefs[1] = &def;
  // No vehicle is registered under entity 2047, so the player counts as riding nothing.
  cg->localPredictedState.usedEntityNum = 2047;
  VEH_UpdateVisionSet(0);
  EXPECT_EQ(CG_GetVisionSetBlend(0)->current, CG_VISION_SET_NONE);
  cg->localPredictedState.usedEntityNum = kVehicle;
  VEH_UpdateVisionSet(0);
  const VisionSetBlend* blend = CG_GetVisionSetBlend(0);
  EXPECT_EQ(blend->current, night);
  EXPECT_EQ(blend->partMask, 0x5);
  EXPECT_EQ(blend->endTime, blend->startTime);  // no fade
  cg->localPredictedState.usedEntityNum = 2047;
  VEH_UpdateVisionSet(0);
  EXPECT_EQ(CG_GetVisionSetBlend(0)->current, CG_VISION_SET_NONE);
  g_clientVehicleDefs[1] = keptDef;
  CG_ClearVisionSets();
}

}  // namespace
