// The aim marker: a script mover the client game sets where the view looks, facing back at
// the view, marked when it lies on a surface kind a marker locks onto.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_trace.h"
#include "client/cl_cgame.h"
#include "collision/cm_builder.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr int kMarker = 300;
constexpr int kVehicle = 70;
constexpr float kWallX = 200.0f;
// A world trace ends this far in front of the plane it hits.
constexpr float kHitGap = 0.125f;

class AimMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_InitEntitySectorTree(0);
  }
  void TearDown() override {
    CG_InitEntitySectorTree(0);
    builder.reset();
  }

  // A map of its own: a wall across x = 200..216 whose faces carry the surface flags, and a
  // brush model for entities.
  void InstallWall(uint32_t surfaceFlags) {
    builder.reset();
    builder = std::make_unique<CmMapBuilder>();
    CmBrushDesc slab;
    const float slabMins[3] = {0, -50, -50}, slabMaxs[3] = {16, 50, 50};
    memcpy(slab.mins, slabMins, sizeof(slabMins));
    memcpy(slab.maxs, slabMaxs, sizeof(slabMaxs));
    brushModel = builder->AddInlineModel({slab});
    CmBrushDesc wall;
    const float mins[3] = {kWallX, -1000, -1000}, maxs[3] = {kWallX + 16, 1000, 1000};
    memcpy(wall.mins, mins, sizeof(mins));
    memcpy(wall.maxs, maxs, sizeof(maxs));
    const uint16_t material = builder->AddMaterial(surfaceFlags, 1);
    for (uint16_t& m : wall.axialMaterial) m = material;
    builder->AddBrush(wall);
    CM_InstallMap(builder->Build(), &checksum);
  }
  static void SetView(float x, float y, float z, const float* forward) {
    GfxSceneDef scene{};
    scene.viewOrigin[0] = x;
    scene.viewOrigin[1] = y;
    scene.viewOrigin[2] = z;
    memcpy(scene.viewAxis[0], forward, 3 * sizeof(float));
    CL_RenderScene(0, &scene, 0);
  }
  static ClientEntity* Marker(uint8_t eType = ET_SCRIPTMOVER, uint32_t flags = CG_CENT_VALID) {
    ClientEntity* m = &g_cgEntities[0][kMarker];
    m->currentState.number = kMarker;
    m->currentState.eType = eType;
    m->flags = flags;
    m->currentState.pos.trType = TR_LINEAR;
    m->currentState.pos.trDelta[0] = 50.0f;
    return m;
  }
  // A brush entity standing between the view and the wall.
  ClientEntity* Vehicle(float x) {
    ClientEntity* cent = &g_cgEntities[0][kVehicle];
    cent->currentState.number = kVehicle;
    cent->currentState.eType = ET_GENERAL;
    cent->currentState.esMember13 = static_cast<int32_t>(CG_PACKED_BOX_BRUSH);
    cent->currentState.esMember14 = brushModel;
    cent->lerpOrigin[0] = x;
    CG_LinkEntity(0, kVehicle);
    return cent;
  }
  std::unique_ptr<CmMapBuilder> builder;
  uint32_t checksum = 0;
  uint32_t brushModel = 0;
};

const float kAlongX[3] = {1, 0, 0};

TEST_F(AimMarkerTest, TheMarkerLocksOnlyOntoItsSurfaceKinds) {
  struct Case {
    uint32_t surfaceFlags;
    bool onTarget;
  };
  const Case cases[] = {
      {0x1500000, true}, {0x2F00000, true}, {0x3000000, true},
      {0x1400000, false}, {0x0000000, false}, {0x3F00000, false},
      {0x1500000 | 0xC0000000u | 0xFF, true},  // bits outside the kind do not count
  };
  for (const Case& c : cases) {
    InstallWall(c.surfaceFlags);
    SetView(0, 0, 0, kAlongX);
    // A marker left marked by a former frame is cleared where it lies on another kind; the
    // word's other flags stay.
    ClientEntity* m = Marker();
    uint32_t& moverFlags = m->currentState.typeData[CG_MOVER_FLAGS_WORD];
    moverFlags = CG_MOVER_FLAG_ON_TARGET | 0x1;
    const uint32_t surface = CG_PlaceAimMarker(0, nullptr, nullptr, kMarker);
    EXPECT_EQ(surface, c.surfaceFlags & CG_AIM_MARKER_SURFACE_MASK) << std::hex << c.surfaceFlags;
    EXPECT_EQ((moverFlags & CG_MOVER_FLAG_ON_TARGET) != 0, c.onTarget) << std::hex << c.surfaceFlags;
    EXPECT_EQ(moverFlags & 0x1, 0x1u);
  }
}

TEST_F(AimMarkerTest, TheMarkerStandsStillJustShortOfWhatTheViewMeetsFacingBack) {
  InstallWall(0x1500000);
  struct Case {
    const char* name;
    float origin[3];
    float forward[3];
    float x;  // where the marker ends on the view's line
    float yaw, pitch;
  };
  const float down = std::sqrt(0.5f);
  const Case cases[] = {
      // 0.00005 of the whole range (1 unit along the view) short of the hit.
      {"wall ahead", {0, 0, 0}, {1, 0, 0}, kWallX - kHitGap - 1.0f, 180.0f, 0.0f},
      {"wall ahead, looking down", {0, 0, 200}, {down, 0, -down}, kWallX - kHitGap - down, 180.0f, -45.0f},
      {"open air behind", {0, 0, 0}, {-1, 0, 0}, -20000.0f * (1.0f - 0.00005f), 0.0f, 0.0f},
      {"view inside the wall", {kWallX + 8, 0, 0}, {1, 0, 0}, kWallX + 8, 180.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SetView(c.origin[0], c.origin[1], c.origin[2], c.forward);
    ClientEntity* m = Marker();
    CG_PlaceAimMarker(0, nullptr, nullptr, kMarker);
    const EntityState& es = m->currentState;
    EXPECT_EQ(es.pos.trType, TR_STATIONARY) << c.name;
    EXPECT_EQ(es.apos.trType, TR_STATIONARY) << c.name;
    EXPECT_EQ(es.pos.trDelta[0], 0.0f) << c.name;
    EXPECT_NEAR(es.pos.trBase[0], c.x, 0.01f) << c.name;
    EXPECT_NEAR(es.pos.trBase[1], 0.0f, 0.001f) << c.name;
    // On the view's line: the height falls as far as the marker went forward.
    const float travelled = (es.pos.trBase[0] - c.origin[0]) / (c.forward[0] != 0.0f ? c.forward[0] : 1.0f);
    EXPECT_NEAR(es.pos.trBase[2], c.origin[2] + c.forward[2] * travelled, 0.05f) << c.name;
    const float yaw = std::fmod(es.apos.trBase[1] + 360.0f, 360.0f);
    EXPECT_NEAR(yaw, c.yaw, 0.01f) << c.name;
    const float pitch = es.apos.trBase[0] > 180.0f ? es.apos.trBase[0] - 360.0f : es.apos.trBase[0];
    EXPECT_NEAR(pitch, c.pitch, 0.01f) << c.name;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(m->pose.scene.origin[i], es.pos.trBase[i]) << c.name;
      EXPECT_EQ(m->pose.scene.angles[i], es.apos.trBase[i]) << c.name;
    }
  }
}

TEST_F(AimMarkerTest, TheTraceLooksThroughTheControlledEntity) {
  InstallWall(0x1500000);
  SetView(0, 0, 0, kAlongX);
  ClientEntity* vehicle = Vehicle(100);
  ClientEntity* m = Marker();
  CG_PlaceAimMarker(0, nullptr, nullptr, kMarker);
  EXPECT_NEAR(m->currentState.pos.trBase[0], 100.0f, 1.5f);  // another's entity stops it
  m = Marker();
  CG_PlaceAimMarker(0, nullptr, vehicle, kMarker);
  EXPECT_NEAR(m->currentState.pos.trBase[0], kWallX - kHitGap - 1.0f, 0.01f);
}

TEST_F(AimMarkerTest, OnlyACurrentScriptMoverIsPlaced) {
  InstallWall(0x1500000);
  SetView(0, 0, 0, kAlongX);
  struct Case {
    const char* name;
    uint8_t eType;
    uint32_t flags;
    int number;
  };
  const Case cases[] = {
      {"not in the snapshot", ET_SCRIPTMOVER, 0, kMarker},
      {"not a mover", ET_GENERAL, CG_CENT_VALID, kMarker},
      {"number past the entities", ET_SCRIPTMOVER, CG_CENT_VALID, CG_MAX_ENTITIES},
      {"negative number", ET_SCRIPTMOVER, CG_CENT_VALID, -1},
  };
  for (const Case& c : cases) {
    ClientEntity* m = Marker(c.eType, c.flags);
    EXPECT_EQ(CG_PlaceAimMarker(0, nullptr, nullptr, c.number), 0u) << c.name;
    EXPECT_EQ(m->currentState.pos.trType, TR_LINEAR) << c.name;
    EXPECT_EQ(m->currentState.typeData[CG_MOVER_FLAGS_WORD], 0u) << c.name;
  }
}

}  // namespace
