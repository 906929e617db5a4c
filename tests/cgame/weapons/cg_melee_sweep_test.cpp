// The local player's melee swing against dynamic entities: the centre ray first, then the four
// corners of the swing's box, and the first one that meets an entity is the only hit.

#include "cgame/weapons/cg_melee_sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../collision/cm_builder.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/predict/cg_predict.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"

namespace {

constexpr int kPlayer = 0;
constexpr int kBrushList = 1;
constexpr uint16_t kHealth = 100;
constexpr int kDamage = 30;
// The swing: 64 ahead, the corners 10 to the side and 10 up or down at the far end.
constexpr float kRange = 64.0f, kExtent = 10.0f;

class MeleeSweepTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    if (!Dvar_FindByHash(DYNENT_DVAR_ENABLE)) DynEnt_RegisterDvars();
    Dvar_SetBool(Dvar_FindByHash(DYNENT_DVAR_ENABLE), true);
    CmInitOnce();
    knife_ = Add(WeaponBuilder("q7_sweep_knife_mp")
                     .Byte(offsetof(WeaponDef, hasMeleeValues), 1)
                     .Float(offsetof(WeaponDef, meleeRange), kRange)
                     .Float(offsetof(WeaponDef, meleeWidth), kExtent)
                     .Float(offsetof(WeaponDef, meleeHeight), kExtent)
                     .Int(offsetof(WeaponDef, meleeDamage), kDamage));
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    PlayerState* ps = CG_PredictedPlayerState(0);
    ps->clientNum = kPlayer;
    ClientEntity* player = CG_GetClientEntity(0, kPlayer);
    player->flags = CG_CENT_VALID;
    player->currentState.eType = ET_PLAYER;
    player->currentState.weapon = knife_;
    CG_GetEntityEyePosition(0, player, eye_);
  }
  void TearDown() override {
    DynEnt_Shutdown(0);
    CM_UninstallMap();
    builder_.reset();
    WeaponTableTest::TearDown();
  }
  // A 16-unit destructible brush at an offset from the eye (ahead, to the left, up).
  void Place(float ahead, float left, float up) {
    offsets_.push_back({ahead, left, up});
  }
  void Start() {
    builder_ = std::make_unique<CmMapBuilder>();
    builder_->AddBox(-1000, -1000, -16, 1000, 1000, 0);
    CmBrushDesc b{};
    const float mins[3] = {-8, -8, -8}, maxs[3] = {8, 8, 8};
    memcpy(b.mins, mins, sizeof(mins));
    memcpy(b.maxs, maxs, sizeof(maxs));
    const uint16_t brush = static_cast<uint16_t>(builder_->AddInlineModel({b}));
    for (const Offset& o : offsets_) {
      DynEntityDef def{};
      def.kind = DYNENT_KIND_DESTRUCT;
      def.restQuat[3] = 1.0f;
      def.restOrigin[0] = eye_[0] + o.ahead;
      def.restOrigin[1] = eye_[1] + o.left;
      def.restOrigin[2] = eye_[2] + o.up;
      def.health = kHealth;
      def.contents = 1;
      def.brushModel = brush;
      builder_->AddDynEnt(kBrushList, def);
    }
    CollisionMap* map = builder_->Build();
    builder_->inlineModels[0].bounds = Bounds{{0, 0, 0}, {4096, 4096, 4096}};
    uint32_t checksum = 0;
    CM_InstallMap(map, &checksum);
    DynEnt_InitForLevel(0);
  }
  std::vector<bool> Damaged() const {
    std::vector<bool> out;
    for (uint16_t i = 0; i < offsets_.size(); i++) out.push_back(DynEnt_GetClient(kBrushList, i)->health < kHealth);
    return out;
  }
  struct Offset {
    float ahead, left, up;
  };
  std::unique_ptr<CmMapBuilder> builder_;
  std::vector<Offset> offsets_;
  float eye_[3] = {};
  uint32_t knife_ = 0;
};

// From 52 units on (the rays start 10 behind the eye) a corner ray is more than 8 to the side
// and 8 up or down: a 16-unit entity 50 ahead meets only the centre ray, one centred 12 off on
// both axes 54 ahead only its corner's ray.
TEST_F(MeleeSweepTest, TheCentreRayGoesFirstAndTheFirstHitEndsTheSweep) {
  Place(50, 0, 0);      // on the centre ray
  Place(54, -12, 12);   // right and up
  Place(54, 12, 12);    // left and up
  Start();
  EXPECT_TRUE(CG_MeleeDynEntTraces(0, kPlayer, false));
  EXPECT_EQ(Damaged(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(DynEnt_GetClient(kBrushList, 0)->health, kHealth - kDamage);
}

// The corners in their order: right and up, left and up, right and down, left and down.
TEST_F(MeleeSweepTest, ACornerRayReachesWhatTheCentreMisses) {
  struct Case {
    const char* what;
    std::vector<Offset> placed;
    std::vector<bool> damaged;
  } cases[] = {
      {"right and up", {{54, -12, 12}}, {true}},
      {"left and up", {{54, 12, 12}}, {true}},
      {"right and down", {{54, -12, -12}}, {true}},
      {"left and down", {{54, 12, -12}}, {true}},
      {"right-up before left-up", {{54, 12, 12}, {54, -12, 12}}, {false, true}},
      {"left-up before right-down", {{54, -12, -12}, {54, 12, 12}}, {false, true}},
      {"centre before the corners", {{54, -12, 12}, {50, 0, 0}}, {false, true}},
      {"nothing within the swing", {{54, 30, 0}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynEnt_Shutdown(0);
    CM_UninstallMap();
    offsets_ = c.placed;
    Start();
    const bool any = c.damaged != std::vector<bool>(c.damaged.size(), false);
    EXPECT_EQ(CG_MeleeDynEntTraces(0, kPlayer, false), any);
    EXPECT_EQ(Damaged(), c.damaged);
  }
}

TEST_F(MeleeSweepTest, OnlyTheLocalPlayersArmedSwingSweeps) {
  Place(40, 0, 0);
  Place(90, 0, 0);  // beyond the reach
  Start();
  ClientEntity* other = CG_GetClientEntity(0, 3);
  *other = *CG_GetClientEntity(0, kPlayer);
  EXPECT_FALSE(CG_MeleeDynEntTraces(0, 3, false)) << "another player's swing";
  CG_GetClientEntity(0, kPlayer)->currentState.weapon = 0;
  EXPECT_FALSE(CG_MeleeDynEntTraces(0, kPlayer, false)) << "no weapon";
  EXPECT_EQ(Damaged(), (std::vector<bool>{false, false}));
}

}  // namespace
