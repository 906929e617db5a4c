// Physics water volumes over the client physics worlds: a box floats at the depth its mass and
// the preset's buoyancy give, volumes follow their entity's height, splashes keep their
// cooldown, and a map with more volumes than a world holds is cut at the limit.

#include "cgame/art/cg_water_volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cgame/cg_globals.h"
#include "cgame/cg_servercmds.h"
#include "cgame/cg_snapshot_feed.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "client/cl_local.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_game_test.h"
#include "physics/phys_step.h"
#include "physics/phys_worldmap.h"
#include "script/scr_stringlist.h"

namespace {

// The tests put box-shaped water into the client physics worlds, then step world 0 by hand or send
// entity links to see how bodies and volumes answer. Install builds a map around the fixture's own
// shape, preset and volume list, sets it as the world map and then creates the worlds, which take
// their water bodies from it. The map only points at those members, so they must stay in place
// while the worlds exist. A case that installs more than once therefore destroys the worlds before
// the next round.
constexpr uint32_t kVolumeName = 0x1234;
// The water: 2000 x 2000 across, 200 deep, its surface at z = 0.
constexpr float kWaterOrigin[3] = {0.0f, 0.0f, -100.0f};

class WaterVolumeTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    wqPolytopeData_Init(&water);
    // These are half extents: 100 up and down from the origin at z = -100 puts the surface at 0
    // and the bottom at -200.
    wqPolytopeData_MakeBox(&water, wqVec(1000.0f, 1000.0f, 100.0f));
    preset = {};
    preset.name = "test_water";
    preset.buoyancyFactor = 2.0f;
    preset.linearDragFactor = 4.0f;
    preset.angularDragFactor = 1.0f;
    preset.waveScale = 64.0f;
    preset.smallSizeLimit = 100.0f;
    preset.largeSizeLimit = 1000.0f;
    preset.lightSplashSpeed = 50.0f;
    preset.heavySplashSpeed = 200.0f;
    preset.splashCooldown = 500;
    // Entities are global, so one left valid by another case could move a linked volume.
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
  }
  void TearDown() override {
    // The worlds go first, then the map, then the shape: each is used by the one before it.
    Phys_DestroyClientWorlds();
    Phys_SetWorldmap(nullptr);
    wqPolytopeData_Destroy(&water);
    PhysGameTest::TearDown();
  }
  void Install(int volumeCount, uint32_t name = kVolumeName) {
    // This may move the list's storage, so the map's pointer to it is set again below.
    volumes.assign(static_cast<size_t>(volumeCount), PhysWaterVolume{});
    for (PhysWaterVolume& v : volumes) {
      v.preset = &preset;
      memcpy(v.origin, kWaterOrigin, sizeof(v.origin));
      v.name = name;
      v.shapeIndex = 0;
    }
    map = {};
    map.name = "mp_testwater";
    map.models = &model;
    map.modelCount = 1;
    map.shapes = &water;
    map.shapeCount = 1;
    map.waterVolumes = volumes.data();
    map.waterVolumeCount = static_cast<uint32_t>(volumeCount);
    // The map has to be set before the worlds are created, as creating them makes the water bodies
    // from its volumes.
    Phys_SetWorldmap(&map);
    Phys_CreateClientWorlds();
  }
  static wqBodyHandle FloatingBox(float half, float mass, float z) {
    PhysPreset p = Preset(mass);
    const wqBodyHandle body = At(0, 0.0f, 0.0f, z, &p);
    const PhysBox box = {{0, 0, 0}, {half, half, half}};
    Phys_ObjAddBoxAxisAligned(0, body, &box, false);
    return body;
  }
  static const PhysWaterVolumeEntry& Entry(int world, int i) {
    int count = 0;
    const PhysWaterVolumeEntry* entries = CG_GetPhysicsVolumes(world, &count);
    EXPECT_GT(count, i);
    return entries[i];
  }

  wqPolytopeData water;
  PhysCollisionModel model = {0, 0, -1};
  PhysWorldmap map;
  PhysWaterPreset preset;
  std::vector<PhysWaterVolume> volumes;
};

TEST_F(WaterVolumeTest, EveryClientWorldGetsAKinematicWaterBody) {
  Install(1);
  for (int world : {0, 1, 2, 34}) {
    const PhysWaterVolumeEntry& e = Entry(world, 0);
    EXPECT_EQ(e.preset, &preset);
    EXPECT_EQ(e.entityNum, CG_WATER_NO_ENTITY);
    PhysBodyState state;
    Phys_ObjGetState(Phys_FromLibraryBody(e.body), &state);
    EXPECT_EQ(state.type, 1);
    EXPECT_EQ(state.contentsMask, CG_WATER_BODY_CONTENTS);
    EXPECT_EQ(state.impactSoundClass, PHYS_NO_IMPACT_SOUND);
    EXPECT_FLOAT_EQ(state.position[2], -100.0f);
  }
  // The count starts at -1 so that the 0 expected below must have been written by the call, even
  // where it returns null.
  int count = -1;
  EXPECT_EQ(CG_GetPhysicsVolumes(PHYS_WORLD_SERVER, &count), nullptr);
  EXPECT_EQ(count, 0);
  Phys_DestroyClientWorlds();
  CG_GetPhysicsVolumes(0, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(WaterVolumeTest, AMapWithMoreVolumesThanAWorldHoldsIsCutAtTheLimit) {
  // One volume over the limit is dropped, and the worlds still come up with the rest. The count is
  // read in world 0 and again in 34.
  Install(CG_MAX_WATER_VOLUMES + 1);
  int count = 0;
  CG_GetPhysicsVolumes(0, &count);
  EXPECT_EQ(count, CG_MAX_WATER_VOLUMES);
  CG_GetPhysicsVolumes(34, &count);
  EXPECT_EQ(count, CG_MAX_WATER_VOLUMES);
}

// Buoyancy Vs g b against the weight m g: a cube of side 2h settles with m / (b (2h)^2) of its
// height under the surface.
TEST_F(WaterVolumeTest, AFloatingBoxSettlesAtTheDepthItsPresetGives) {
  struct Case {
    float half, mass, buoyancy;
  } cases[] = {{16.0f, 32768.0f, 2.0f}, {10.0f, 2000.0f, 1.0f}, {20.0f, 192000.0f, 4.0f}};
  for (const Case& c : cases) {
    // The buoyancy is set before Install, so the worlds are built with this case's value.
    preset.buoyancyFactor = c.buoyancy;
    Install(1);
    const wqBodyHandle box = FloatingBox(c.half, c.mass, 40.0f);
    // 1500 steps are 25 seconds, time for the drag to end the bobbing after the drop from above
    // the surface.
    for (int i = 0; i < 1500; i++) Phys_StepWorld(0, 1.0f / 60.0f);
    // The three cases sink 32768 / (2 * 1024) = 16 of 32, 2000 / (1 * 400) = 5 of 20, and 192000 /
    // (4 * 1600) = 30 of 40 units, so none goes under completely.
    const float depth = c.mass / (c.buoyancy * 4.0f * c.half * c.half);
    // The surface is at 0, so the bottom's height with its sign turned is the depth.
    const float bottom = wqBody_GetPosition(Phys_ToLibraryBody(box)).z - c.half;
    EXPECT_NEAR(-bottom, depth, 0.01f * depth) << c.half << " " << c.mass << " " << c.buoyancy;
    Phys_DestroyClientWorlds();
  }
}

TEST_F(WaterVolumeTest, ABodyOutsideTheWaterFallsFreely) {
  Install(1);
  const wqBodyHandle box = FloatingBox(8.0f, 100.0f, 500.0f);
  for (int i = 0; i < 10; i++) Phys_StepWorld(0, 1.0f / 60.0f);
  const float z = wqBody_GetPosition(Phys_ToLibraryBody(box)).z;
  float gravity[3];
  Phys_GetGravity(0, gravity);
  const float g = std::fabs(gravity[2]);
  // Ten steps of free fall, whatever the integrator's exact sum: lower, and by less than g t^2.
  EXPECT_LT(z, 500.0f);
  // The exact fall is half of g t^2. Summed in ten steps it can reach 0.55 g t^2, which still
  // stays inside this bound.
  EXPECT_GT(z, 500.0f - g * (10.0f / 60.0f) * (10.0f / 60.0f));
}

TEST_F(WaterVolumeTest, SplashesKeepTheirCooldown) {
  struct Case {
    // At time 5000 with a cooldown of 500, a splash 100 ms ago still blocks the next. A last
    // splash in the future, as after a clock set back, is pulled to now, hence offset 0.
    int32_t lastOffset;  // the body's last splash time relative to now
    int32_t expectedOffset;
  } cases[] = {{-100, -100}, {1000, 0}, {-1000, -1000}};  // the last: past the cooldown, no effects to play
  for (const Case& c : cases) {
    Install(1);
    Phys_SetWorldTime(0, 5000);
    const wqBodyHandle box = FloatingBox(8.0f, 100.0f, 0.0f);
    wqBody_SetLinearVelocity(Phys_ToLibraryBody(box), wqVec(0.0f, 0.0f, -400.0f));
    Phys_StepWorld(0, 1.0f / 60.0f);  // the pair appears
    PhysBodyUserData* data = Phys_ObjGetUserData(box);
    data->lastSplashTime = 5000 + c.lastOffset;
    // The first step has already let the water act on the box, so the fall of 400, above the heavy
    // limit, is set again.
    wqBody_SetLinearVelocity(Phys_ToLibraryBody(box), wqVec(0.0f, 0.0f, -400.0f));
    Phys_StepWorld(0, 1.0f / 60.0f);
    EXPECT_EQ(data->lastSplashTime, 5000 + c.expectedOffset) << c.lastOffset;
    Phys_DestroyClientWorlds();
  }
}

TEST_F(WaterVolumeTest, SplashEffectsByDownwardSpeedAndSize) {
  struct Case {
    float speed, size;
    int effect;
  } cases[] = {
      {10.0f, 50.0f, -1},  {50.0f, 50.0f, -1},  {60.0f, 50.0f, PHYS_WATER_LIGHT_SMALL},
      {200.0f, 50.0f, PHYS_WATER_LIGHT_SMALL},  {201.0f, 50.0f, PHYS_WATER_HEAVY_SMALL},
      {60.0f, 100.0f, PHYS_WATER_LIGHT_MEDIUM}, {300.0f, 1000.0f, PHYS_WATER_HEAVY_MEDIUM},
      {60.0f, 1001.0f, PHYS_WATER_LIGHT_LARGE}, {300.0f, 5000.0f, PHYS_WATER_HEAVY_LARGE},
      {-300.0f, 5000.0f, -1},
  };
  // Both speed limits must be exceeded: 50 gives nothing and 200 is still light. Sizes from 100 to
  // 1000 inclusive are medium. Speed counts downward, so -300 is a body moving up and makes no
  // splash.
  for (const Case& c : cases) EXPECT_EQ(CG_WaterSplashEffect(&preset, c.speed, c.size), c.effect) << c.speed << " " << c.size;
}

TEST_F(WaterVolumeTest, ALinkedVolumeFollowsItsEntitysHeightBeyondTheTolerance) {
  Install(1);
  // A name that no volume carries must leave the existing entries alone.
  CG_LinkPhysicsVolume(kVolumeName + 1, 40);  // no such volume
  EXPECT_EQ(Entry(0, 0).entityNum, CG_WATER_NO_ENTITY);
  CG_LinkPhysicsVolume(kVolumeName, 40);
  for (int world : {0, 1, 2}) EXPECT_EQ(Entry(world, 0).entityNum, 40);
  EXPECT_EQ(Entry(3, 0).entityNum, CG_WATER_NO_ENTITY);
  ClientEntity* cent = &g_cgEntities[0][40];
  // Only a valid entity is followed; clearing the flag further down makes the next update drop the
  // link.
  cent->flags = CG_CENT_VALID;
  // The entity's height against the body's: within 0.0492126 nothing moves.
  struct Step {
    float entityZ;
    float expectedZ;
  } steps[] = {{-99.96f, -100.0f}, {-99.9f, -99.9f}, {-99.949f, -99.9f}, {-99.95f, -99.95f}};
  // Each height is compared with the body's present one, not its first. From -100, -99.96 is 0.04
  // off and ignored, while -99.9 moves it. From there -99.949 is 0.049 off and ignored, and -99.95
  // is 0.05 off and moves it.
  for (const Step& s : steps) {
    cent->lerpOrigin[2] = s.entityZ;
    CG_UpdatePhysicsVolumes();
    for (int world : {0, 1, 2}) EXPECT_FLOAT_EQ(wqBody_GetPosition(Entry(world, 0).body).z, s.expectedZ) << s.entityZ;
  }
  cent->flags = 0;
  CG_UpdatePhysicsVolumes();
  EXPECT_EQ(Entry(0, 0).entityNum, CG_WATER_NO_ENTITY);
}

// '=' name n from the server: only entity numbers of the level and names of the level's volumes
// link a volume.
TEST_F(WaterVolumeTest, TheLinkCommandTakesOnlyALevelEntityAndAVolumeName) {
  q7test::CgTestProcess();
  // The volume's name is this string's number, which lets the command's text find it. "lake" below
  // is a known string that no volume bears, a different refusal from "nosuchname".
  const uint32_t pool = SL_GetString("pool", 0);
  SL_GetString("lake", 0);
  Install(1, pool);
  q7test::ClientFeed feed;
  struct Case {
    const char* command;
    int16_t expected;
  } cases[] = {{"= pool 40", 40}, {"= pool 2048", 40}, {"= pool -1", 40}, {"= lake 41", 40},
               {"= nosuchname 42", 40}, {"=", 40}, {"= pool 2047", CG_WATER_NO_ENTITY}, {"= pool 0", 0}};
  // The cases run in order on one volume, so the 40 expected after a refused command is the link
  // made by the first. 2048 and -1 are out of range, while 2047 is taken and leaves the volume
  // without an entity.
  for (const Case& c : cases) {
    feed.Command(c.command);
    // Commands run up to the newest sequence number, so the one just fed has taken effect before
    // the check.
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
    EXPECT_EQ(Entry(0, 0).entityNum, c.expected) << c.command;
  }
}

}  // namespace
