// Beam shots in a small collision world: a beam passes on through dynamic entities (the
// stand-in's spheres) and passable surfaces at most eight times, each dynamic entity taking the
// setting's damage; walls and ordinary entities end it; the two hands spread apart; shield hits
// raise the beam's own shield events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/bg_hitloc.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "game/g_beam.h"
#include "game/g_dynent_stub.h"
#include "game/g_glass.h"
#include "game/g_weapon_fire_fixture.h"

using namespace bg_test_weapons;

namespace {

constexpr int kBeamDamage = 30;  // the rifle's near damage, within its near range

// SetUp leaves the world uninstalled. A test places its spheres and adds its brushes first, then
// calls InstallWorld, links its crates and fires, all along the line y = 0, z = 8.
class BeamTest : public WeaponFireFixture {
 protected:
  void SetUp() override {
    WeaponFireFixture::SetUp();
    // The start value of 1000 is far from the weapon's 30, so a check on a sphere's damage tells
    // which of the two was applied.
    Dvar_RegisterInt(G_DVAR_GLASS_BULLET_DAMAGE, "", 1000, 1, 65535, 0);
    DynEntStandIn_Clear();
    beam = Add(AutomaticRifle().Int(1340, WEAPTYPE_ENERGY).Int(1344, WEAPCLASS_BEAM));
  }
  void TearDown() override {
    DynEntStandIn_Clear();
    WeaponFireFixture::TearDown();
  }
  // The near face lies at x - radius: a sphere at 100 with the default 8 is met at 92.
  static void DynEnt(float x, float radius = 8.0f) {
    const float at[3] = {x, 0.0f, 8.0f};  // centred on the shot's line
    DynEntStandIn_Place(at, radius);
  }
  // Adds a slab 8 units thick, from x to x + 8, and wide enough that a straight shot cannot miss
  // it. The contents go to the material as well as the brush, so both agree.
  void WallOf(float x, uint32_t contents) {
    CmBrushDesc wall{};
    const float mins[3] = {x, -512, -512}, maxs[3] = {x + 8, 512, 512};
    std::memcpy(wall.mins, mins, sizeof(mins));
    std::memcpy(wall.maxs, maxs, sizeof(maxs));
    wall.contents = contents;
    const uint16_t m = builder_->AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName("brick")) << 20, contents);
    for (uint16_t& face : wall.axialMaterial) face = m;
    builder_->AddBrush(wall);
  }
  // Fires from (0, 0, 8) along +x with no shooter. With the default spread of 0 the shot stays on
  // the axis; isLeft and time matter to the tests that spread it.
  void Fire(float spread = 0.0f, bool isLeft = false, int32_t time = kLevelTime) {
    WeaponFireParams wp = {};
    wp.forward[0] = 1.0f;
    wp.right[1] = -1.0f;
    wp.up[2] = 1.0f;
    wp.muzzle[2] = 8.0f;
    wp.weapon = beam;
    wp.weaponDef = BG_GetWeaponDef(beam);
    G_FireBeam(nullptr, spread, &wp, nullptr, isLeft, time);
  }
  // Returns the indexes in the order the damage was dealt, so comparing with 0, 1, 2... checks the
  // order along the beam as well as the count.
  static std::vector<int> DamagedDynEnts() {
    std::vector<int> out;
    for (int i = 0; i < DynEntStandIn_DamageCount(); i++) out.push_back(DynEntStandIn_GetDamage(i)->index);
    return out;
  }
  uint32_t beam = 0;
};

TEST_F(BeamTest, DynamicEntitiesInARowTakeTheSettingsDamageUntilTheEighthPass) {
  const struct {
    int dynEnts;
    bool crateHit;  // the crate behind them: reached by the ninth trace at the latest
  } rows[] = {{3, true}, {8, true}, {9, false}, {12, false}};
  for (const auto& r : rows) {
    DynEntStandIn_Clear();
    // Wipes entities 0 to 299, which covers crate 200, so each row starts from a crate without the
    // previous row's damage.
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * 300);
    for (int i = 0; i < r.dynEnts; i++) DynEnt(50.0f + 40.0f * static_cast<float>(i), 8.0f);
    InstallWorld();
    // The crate stands one step of 40 behind the last sphere: at 170 for three spheres, at 410 for
    // nine.
    GameEntity* crate = Crate(200, 50.0f + 40.0f * static_cast<float>(r.dynEnts), 0.0f, 0.0f, 100);
    Fire();
    std::vector<int> expected;
    // With eight spheres all are damaged and the ninth trace reaches the crate. With nine, that
    // trace meets the last sphere, which takes nothing, and the crate keeps its 100.
    for (int i = 0; i < r.dynEnts && i < 8; i++) expected.push_back(i);
    EXPECT_EQ(DamagedDynEnts(), expected) << r.dynEnts << " dynamic entities";
    for (int i = 0; i < DynEntStandIn_DamageCount(); i++) {
      EXPECT_EQ(DynEntStandIn_GetDamage(i)->damage, 1000);
      EXPECT_EQ(DynEntStandIn_GetDamage(i)->dir[0], 1.0f);
    }
    EXPECT_EQ(crate->health, r.crateHit ? 100 - kBeamDamage : 100) << r.dynEnts << " dynamic entities";
    // Must come before the next row's memset, which would otherwise wipe an entity that is still
    // linked into the world.
    SV_UnlinkEntity(crate);
  }
}

TEST_F(BeamTest, TheDynamicEntityDamageIsTheSettings) {
  Dvar_SetIntByHash(G_DVAR_GLASS_BULLET_DAMAGE, "", 321);
  DynEnt(100.0f);
  InstallWorld();
  Fire();
  ASSERT_EQ(DynEntStandIn_DamageCount(), 1);
  EXPECT_EQ(DynEntStandIn_GetDamage(0)->damage, 321);
  EXPECT_NEAR(DynEntStandIn_GetDamage(0)->point[0], 92.0f, 0.01f) << "the sphere's near face";
}

TEST_F(BeamTest, WallsAndEntitiesEndTheBeamPassableSurfacesDoNot) {
  const struct {
    uint32_t contents;
    bool behindHit;
  } rows[] = {{1, false}, {0x21, true}};
  // 0x21 is the first row's 1 with bit 0x20 added. Nothing else differs between the rows, so that
  // bit alone lets the beam through.
  for (const auto& r : rows) {
    // Brushes pile up in a builder, so each row takes a new one; otherwise the first row's
    // blocking wall would still stand in the second.
    builder_ = std::make_unique<CmMapBuilder>();
    builder_->AddBox(-2048, -2048, -1040, 2048, 2048, -1024);
    WallOf(200.0f, r.contents);
    InstallWorld();
    GameEntity* behind = Crate(201, 300.0f, 0.0f, 0.0f, 100);
    Fire();
    EXPECT_EQ(behind->health, r.behindHit ? 100 - kBeamDamage : 100) << std::hex << r.contents;
    SV_UnlinkEntity(behind);
    std::memset(behind, 0, sizeof(*behind));
  }
  // The builder still holds the last row's wall at 200, but both crates stand in front of it.
  InstallWorld();
  GameEntity* first = Crate(202, 100.0f, 0.0f, 0.0f, 100);
  GameEntity* second = Crate(203, 150.0f, 0.0f, 0.0f, 100);
  Fire();
  EXPECT_EQ(first->health, 100 - kBeamDamage);
  EXPECT_EQ(second->health, 100) << "an ordinary entity is not passed";
}

// The second hand draws its direction from the command time + 10.
TEST_F(BeamTest, TheLeftHandSpreadsFromTheTimeAndTen) {
  DynEnt(5000.0f, 4900.0f);
  InstallWorld();
  const auto pointOf = [&](bool isLeft, int32_t time) {
    DynEntStandIn_Clear();
    DynEnt(5000.0f, 4900.0f);
    Fire(20.0f, isLeft, time);
    EXPECT_EQ(DynEntStandIn_DamageCount(), 1);
    const DynEntStandInDamage* d = DynEntStandIn_GetDamage(0);
    return d ? std::vector<float>{d->point[0], d->point[1], d->point[2]} : std::vector<float>{};
  };
  // The sphere's near face is at x = 100 and it is so large that a ray turned by up to about 78
  // degrees still meets it, so every spread shot leaves a point to compare.
  const std::vector<float> left = pointOf(true, kLevelTime);
  EXPECT_EQ(left, pointOf(false, kLevelTime + 10));
  // Without this check the equality above would also hold if the time had no effect on the spread.
  EXPECT_NE(left, pointOf(false, kLevelTime));
}

TEST_F(BeamTest, ShieldHitsRaiseTheBeamsShieldEvents) {
  InstallWorld();
  const struct {
    uint32_t loc;
    size_t beamShield, clientShield;
  } rows[] = {{HITLOC_SHIELD, 1, 1}, {HITLOC_ARMOR, 1, 0}, {HITLOC_SOFT, 0, 0}};
  // G_BeamHit is called directly with a trace filled in by hand, so that partIndex can choose the
  // hit location without aiming at a body part.
  GameEntity* holder = Player(3, 100.0f);
  for (const auto& r : rows) {
    // Only the difference across the call is compared, so event entities left by earlier rows do
    // not disturb the count.
    const size_t beamBefore = EventEntities(EV_BEAM_HIT_SHIELD).size();
    const size_t clientBefore = EventEntities(EV_BULLET_HIT_CLIENT_SHIELD).size();
    BulletParams bullet = {};
    bullet.power = 1.0f;
    bullet.meansOfDeath = MOD_RIFLE_BULLET;
    bullet.dir[0] = 1.0f;
    BulletHitTrace trace = {};
    trace.hitEnt = holder;
    trace.trace.partIndex = static_cast<uint8_t>(r.loc);
    trace.trace.hitType = TRACE_HIT_ENTITY;
    trace.hitPos[0] = 84.0f;
    G_BeamHit(&bullet, &trace, beam, false, nullptr, kLevelTime);
    EXPECT_EQ(EventEntities(EV_BEAM_HIT_SHIELD).size() - beamBefore, r.beamShield) << r.loc;
    EXPECT_EQ(EventEntities(EV_BULLET_HIT_CLIENT_SHIELD).size() - clientBefore, r.clientShield) << r.loc;
  }
  EXPECT_TRUE(EventEntities(EV_BULLET_HIT_SHIELD).empty()) << "no bullet shield event for a beam";
}

}  // namespace
