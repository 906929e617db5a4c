// The client's own bullets: the same end points as the server's bullets for the same seeds,
// the view wedge that culls remote paths, penetration through walls built in code with no exit
// impact under 30 units, the local player's box, impact flags, explosion waves and the
// reactive-entity rule, and the effect events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_media.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_bullets.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_weapon_fire.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/math/math_angles.h"
#include "database/db_link.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "game/g_bullet.h"
#include "support/level_effect_tables.h"

namespace {

using q7test::RecordedOutput;
using q7test::RecordedOutputs;

// Byte offsets into WeaponDef, given where the other builder calls pass offsetof. A change to the
// struct's layout ahead of these two floats has to be carried over to the numbers by hand.
constexpr int kHipStandMin = 2364;
constexpr int kHipStandMax = 2376;

// Fixture for bullets fired in a world the test builds itself. SetUp loads a small penetration
// table and points the shared impact media at one sound, then the tests fire through FireOwn or
// FireRemote and read the recorded outputs back with PelletEnds and Impacts. The media table, the
// dvars and the predicted player state are shared with other tests, so what is changed there has
// to be restored or set anew.
class ClientBulletTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    CG_RegisterBulletDvars();
    // Set for each test because the dvar outlives them: the wedge test ends on a case that leaves
    // the cull off, and the test of remote shots needs it on.
    Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BULLET_VIEW_CULL), true);
    // The guns differ in pellet count, which also decides their range in the seed test; the two
    // grenades differ only in name and explosion radius, 256 against 0.
    pistol_ = AddGun("q7_pistol_mp", WEAPCLASS_PISTOL, 1, PENETRATE_TYPE_SMALL);
    shotgun_ = AddGun("q7_pump_mp", WEAPCLASS_SPREAD, 8, PENETRATE_TYPE_SMALL);
    grenade_ = AddExplosive("q7_nade_mp", 256);
    dudNade_ = AddExplosive("q7_dud_mp", 0);
    // The file has to be registered before the load below, and the reset comes first so that the
    // load starts from an empty table. Small bullets get a depth of 100 in both listed surfaces:
    // wood walls of 20 and 40 units let the pistol through, one of 150 does not.
    TestRegisterRawFile(BULLET_PEN_TABLE_FILE, "BULLET_PEN_TABLE\\small_wood_solid\\100\\small_brick\\100");
    BG_ResetBulletPenetrationTable();
    BG_LoadBulletPenetrationTable();
    media_ = CG_GetImpactMedia();
    // The copy is taken before the shared table is blanked, since TearDown puts it back from here.
    saved_ = *media_;
    *media_ = CgImpactMedia{};
    // Whatever the weapon family, surface or water state, the sound is this one alias, so
    // Impacts() can find an impact by a single name without knowing which table entry was chosen.
    impactSound_.name = "impact";
    for (CgImpactSounds& f : media_->families) {
      for (auto& water : f.bySurface) {
        for (SndAliasList*& s : water) s = &impactSound_;
      }
    }
    // Live waves share a small fixed number of records, so one left by an earlier test would take
    // a place that the wave test counts on.
    CG_ClearExplosionWaves();
    // The local player stands at the origin looking along +x.
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    // Own shots leave at this height, which is why the crate stands at z 60. The command time
    // below seeds the pellets, 4321 for the right hand and 4331 for the left. The spread scale has
    // to give the client the maximum spread, because the seed test passes just that one to the
    // server's function.
    ps->viewHeightCurrent = 60.0f;
    ps->commandTime = 4321;
    ps->aimSpreadScale = 255.0f;
    ps->weapon = shotgun_;
    // The local player is entity 0: tests pass that number as the shooter of his own shots and
    // expect it as the hit entity when another's bullet meets his box.
    local_ = CG_GetClientEntity(kLocalClient, 0);
    local_->flags = 1;
    local_->currentState.number = 0;
    local_->currentState.eType = ET_PLAYER;
  }
  // The media goes back first because the table still points at impactSound_, a member that dies
  // with the fixture. The base fixture is torn down last, the reverse of SetUp.
  void TearDown() override {
    *media_ = saved_;
    BG_ResetBulletPenetrationTable();
    ClientEventTest::TearDown();
  }

  // Builds a bullet weapon from the few fields these tests depend on and returns its index from
  // Add. No damage is set, so a test that measures damage in larger steps uses AddMarksmanRifle.
  // The 700 units of damageRangeMax are the range of a gun with several pellets; with one pellet
  // the seed test expects BULLET_RANGE instead.
  uint32_t AddGun(const char* name, uint32_t weaponClass, int pellets, int penetrate) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
        .Int(offsetof(WeaponDef, weapClass), static_cast<int32_t>(weaponClass))
        .Int(offsetof(WeaponDef, fireType), WEAPON_FIRETYPE_SINGLESHOT)
        .Int(offsetof(WeaponDef, pelletCount), pellets)
        .Int(offsetof(WeaponDef, penetrateType), penetrate)
        .Float(offsetof(WeaponDef, penetrationMultiplier), 1.0f)
        .Float(offsetof(WeaponDef, damageRangeMax), 700.0f)
        .Float(kHipStandMin, 2.0f)
        .Float(kHipStandMax, 6.0f);
    return Add(b);
  }
  // A radius of 0 makes a dud: with no damage set either, its explosion must leave reactive
  // entities alone.
  uint32_t AddExplosive(const char* name, int radius) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_GRENADE)
        .Int(offsetof(WeaponDef, weapClass), WEAPCLASS_GRENADE)
        .Int(offsetof(WeaponDef, explosionRadius), radius);
    return Add(b);
  }

  // Walls across the x axis: {x, thickness}; a floor far below keeps the world's bounds.
  void Walls(const std::vector<std::tuple<float, float>>& walls) {
    // Wood is one of the two surfaces in the fixture's penetration table, so walls made this way
    // have a known depth of 100 for small bullets.
    std::vector<std::tuple<float, float, const char*>> wood;
    for (const auto& [x, t] : walls) wood.emplace_back(x, t, "wood_solid");
    SurfaceWalls(wood);
  }
  // Walls of the named surface types.
  void SurfaceWalls(const std::vector<std::tuple<float, float, const char*>>& walls) {
    // Brushes are added to whatever builder_ already holds. A test that builds a new world per
    // case first assigns an empty CmMapBuilder, or the walls of the previous case would still
    // stand.
    builder_.AddBox(-4096, -4096, -1024, 4096, 4096, -1016);
    for (const auto& [x, t, surface] : walls) {
      CmBrushDesc wall{};
      const float mins[3] = {x, -256, -256}, maxs[3] = {x + t, 256, 256};
      std::memcpy(wall.mins, mins, sizeof(mins));
      std::memcpy(wall.maxs, maxs, sizeof(maxs));
      // The surface type is stored from bit 20 upwards in the material's first word, so type 4
      // becomes 0x400000. The same material then goes on all the axial faces, and a bullet meets
      // the same surface on entry and exit.
      const uint16_t m = builder_.AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName(surface)) << 20, 1);
      for (uint16_t& face : wall.axialMaterial) face = m;
      builder_.AddBrush(wall);
    }
    // Installed after the last brush is in. The collision world is handed the address of the
    // fixture's own builder, not a separate object.
    CmInitOnce();
    CmInstall(&builder_);
  }
  // A destructible crate of the level's dynamic entities, 100 health, at (100, 0, 60) in front
  // of a wall at x 300; the caller shuts the dynamic entities down.
  void CrateBeforeWall() {
    // Dvars last longer than a test, so they are registered on the first use and found again
    // afterwards.
    if (!Dvar_FindByHash(DYNENT_DVAR_ENABLE)) DynEnt_RegisterDvars();
    Dvar_SetBool(Dvar_FindByHash(DYNENT_DVAR_ENABLE), true);
    // Starting from an empty builder keeps a second call in a loop from stacking another crate and
    // wall on the first.
    builder_ = CmMapBuilder{};
    CmBrushDesc crate{};
    // The brush is centred on the model's own origin and restOrigin moves it into place, so the
    // crate covers x 92 to 108 and z 52 to 68. A shot at height 60 along +x passes through its
    // middle.
    for (int i = 0; i < 3; i++) {
      crate.mins[i] = -8.0f;
      crate.maxs[i] = 8.0f;
    }
    DynEntityDef def{};
    def.kind = DYNENT_KIND_DESTRUCT;
    // With the other three parts at zero this is the identity rotation; a quaternion left all zero
    // would be no rotation at all.
    def.restQuat[3] = 1.0f;
    def.restOrigin[0] = 100.0f;
    def.restOrigin[2] = 60.0f;
    def.health = 100;
    def.contents = 1;
    def.brushModel = static_cast<uint16_t>(builder_.AddInlineModel({crate}));
    builder_.AddDynEnt(1, def);
    // The crate's model and definition are in the builder before Walls installs it, and the
    // dynamic entities start from the level after that. Initialising them earlier would come
    // before this world is in place.
    Walls({{300, 8}});
    DynEnt_InitForLevel(0);
  }
  // One hit of 30 takes the 100-health crate to 70, so the tests can tell a single hit from none
  // (100) and from two (40).
  uint32_t AddMarksmanRifle() {
    WeaponBuilder b("q7_marksman_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
        .Int(offsetof(WeaponDef, weapClass), WEAPCLASS_RIFLE)
        .Int(offsetof(WeaponDef, damage), 30);
    return Add(b);
  }

  // Returns the origins of the matching outputs in the order they were recorded, so the first
  // entry of Impacts() is the first impact made. It reads everything since the last clear, not
  // just the latest shot.
  static std::vector<std::vector<float>> Outputs(CgEventOutputKind kind, const char* name) {
    std::vector<std::vector<float>> at;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == kind && o.name == name) at.push_back({o.origin[0], o.origin[1], o.origin[2]});
    }
    return at;
  }
  // One recorded step stands for one simulated bullet, which makes the size of this list the
  // pellet count.
  static std::vector<std::vector<float>> PelletEnds() { return Outputs(CG_OUT_STEP, "CG_SimulateBullet"); }
  static std::vector<std::vector<float>> Impacts() { return Outputs(CG_OUT_SOUND, "impact"); }

  // Records add up across calls, so callers that compare whole lists clear RecordedOutputs()
  // first. The hand matters because it changes the pellets' seed.
  void FireOwn(uint32_t weapon, bool leftHand) {
    local_->currentState.weapon = weapon;
    CG_FireBullets(kLocalClient, local_, -1, weapon, false, 0, "tag_flash", false, false, leftHand);
  }
  // A remote player at `from` aiming at yaw degrees.
  void FireRemote(uint32_t weapon, const float* from, float yaw) {
    shooter_->currentState.weapon = weapon;
    // Both the current and the previous position are set, so the shooter has not moved between
    // frames and the shot's start does not depend on where an earlier call put him.
    std::memcpy(shooter_->lerpOrigin, from, sizeof(float) * 3);
    std::memcpy(shooter_->prevLerpOrigin, from, sizeof(float) * 3);
    shooter_->lerpAngles[0] = 0.0f;
    shooter_->lerpAngles[1] = yaw;
    CG_FireBullets(kLocalClient, shooter_, -1, weapon, false, 0, "tag_flash", false, false, false);
  }

  uint32_t pistol_ = 0, shotgun_ = 0, grenade_ = 0, dudNade_ = 0;
  ClientEntity* local_ = nullptr;
  CgImpactMedia* media_ = nullptr;
  CgImpactMedia saved_{};
  SndAliasList impactSound_{};
  // CmInstall takes this object's address, so the installed world is tied to the fixture's
  // lifetime.
  CmMapBuilder builder_;
};

// Fires through the client, then repeats the shot with the server's Bullet_GetEndPos and compares
// the ends pellet by pellet. Seed, muzzle, spread, range and the order of the random draws must
// all agree, or the player would see hits where the server has none.
TEST_F(ClientBulletTest, PelletsEndWhereTheServersBulletsEndForTheSameSeeds) {
  Walls({});
  struct Case {
    const char* what;
    uint32_t* weapon;
    size_t pellets;
    bool left;
  };
  const Case cases[] = {{"pistol", &pistol_, 1, false},
                        {"shotgun", &shotgun_, 8, false},
                        {"shotgun, left hand", &shotgun_, 8, true}};
  std::vector<std::vector<float>> right;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the clear the second case would count the pistol's bullet too, 9 ends instead of 8.
    RecordedOutputs().clear();
    FireOwn(*c.weapon, c.left);
    const auto client = PelletEnds();
    ASSERT_EQ(client.size(), c.pellets);
    // The server's bullet code with the same muzzle, spread and range.
    const PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    WeaponFireParams wp{};
    BG_GetPlayerEyePosition(0, ps, wp.muzzle, cgameGlob[0].time);
    Math_AngleVectors(ps->viewAngles, wp.forward, wp.right, wp.up);
    float minSpread = 0.0f, maxSpread = 0.0f;
    BG_GetSpreadForWeapon(ps, *c.weapon, &minSpread, &maxSpread);
    // With several pellets the range is the gun's damageRangeMax of 700 as set by AddGun; a single
    // bullet flies the full BULLET_RANGE.
    const float range = c.pellets > 1 ? 700.0f : BULLET_RANGE;
    uint32_t seed = static_cast<uint32_t>(ps->commandTime + (c.left ? 10 : 0));
    // Reseeded once per shot, outside the pellet loop. The loop passes the same variable on by
    // pointer, so each pellet draws on from where the last one stopped; reseeding inside it would
    // break the match with the client's sequence.
    BG_ReseedRandom(&seed);
    for (size_t p = 0; p < c.pellets; p++) {
      float end[3], dir[3];
      Bullet_GetEndPos(&seed, 0.0f, maxSpread, end, dir, 0.0f, 360.0f, &wp, range);
      for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(client[p][i], end[i]) << "pellet " << p << " axis " << i;
    }
    // Kept for the left-hand case, which therefore has to follow the right-hand shotgun in the
    // table; compared with an empty list it would always differ.
    if (!c.left && c.pellets > 1) right = client;
    if (c.left) {
      EXPECT_NE(client, right) << "the left hand's seed is another";
    }
  }
}

// Asks the cull directly, without firing. The viewer is at the origin facing +x: a path at y 100
// counts because it passes within 128 units of him, while one at y 300 counts because it enters
// the view further ahead, about 4 degrees off the axis at x 4000.
TEST_F(ClientBulletTest, RemotePathsOutsideTheWedgeAndFarFromThePlayerAreNotSimulated) {
  struct Case {
    const char* what;
    float start[3];
    float end[3];
    bool cullOn;
    bool inView;
  };
  const Case cases[] = {
      {"behind the player, going away", {-500, 0, 50}, {-4000, 0, 50}, true, false},
      {"behind, passing within 128 units", {-500, 100, 50}, {500, 100, 50}, true, true},
      {"crossing the view 300 units ahead", {300, -2000, 50}, {300, 2000, 50}, true, true},
      {"from behind and aside, into the view", {-600, 300, 50}, {4000, 300, 50}, true, true},
      {"from behind and the other side", {-600, -300, 50}, {4000, -300, 50}, true, true},
      {"wholly inside the wedge", {400, 10, 50}, {800, 20, 50}, true, true},
      {"beside the wedge, parallel", {-2000, 2000, 50}, {-4000, 4000, 50}, true, false},
      {"a zero-length path", {400, 0, 50}, {400, 0, 50}, true, false},
      {"cull off", {-500, 0, 50}, {-4000, 0, 50}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BULLET_VIEW_CULL), c.cullOn);
    CgBullet b{};
    std::memcpy(b.start, c.start, sizeof(b.start));
    std::memcpy(b.end, c.end, sizeof(b.end));
    EXPECT_EQ(CG_IsBulletInView(kLocalClient, &b), c.inView);
  }
}

// Goes through the whole fire path instead of the cull alone. The first shot would hit the wall at
// -1000, yet nothing may be recorded, not even a simulated step. The second starts from the same
// spot and flies into the view.
TEST_F(ClientBulletTest, ARemoteShotFiredAwayMakesNothingAndOneFiredPastThePlayerImpacts) {
  Walls({{-1000, 8}, {1000, 8}});
  const float behind[3] = {-600, 200, 0};
  FireRemote(pistol_, behind, 180.0f);
  EXPECT_TRUE(RecordedOutputs().empty());
  FireRemote(pistol_, behind, 0.0f);
  // There is no clear between the two shots: the check above has shown the list to be empty, so
  // this one step belongs to the second shot.
  ASSERT_EQ(PelletEnds().size(), 1u);
  ASSERT_FALSE(Impacts().empty());
  EXPECT_NEAR(Impacts()[0][0], 1000.0f, 1.0f) << "the far wall";
}

// The first wall runs from 200 to 220 or to 240, so its exit lies 20 or 40 units from the entry
// and is drawn only in the second case. The far wall is 8 thick and shows just its entry for the
// same reason.
TEST_F(ClientBulletTest, ABulletThroughAWallDrawsItsExitOnlyThirtyUnitsOrMoreFromTheEntry) {
  struct Case {
    float thickness;
    bool exitImpact;
  };
  for (const Case c : {Case{20.0f, false}, Case{40.0f, true}}) {
    SCOPED_TRACE(c.thickness);
    builder_ = CmMapBuilder{};
    Walls({{200, c.thickness}, {600, 8}});
    RecordedOutputs().clear();
    FireOwn(pistol_, false);
    std::vector<float> xs;
    // Rounded because a trace may end a fraction of a unit off the face, while the lists are
    // compared exactly.
    for (const auto& at : Impacts()) xs.push_back(std::round(at[0]));
    std::vector<float> expected = {200.0f};
    if (c.exitImpact) expected.push_back(200.0f + c.thickness);
    expected.push_back(600.0f);
    EXPECT_EQ(xs, expected);
  }
}

// A crate of the level's dynamic entities stands in the line of fire; it never blocks the
// bullet's trace, so the wall behind keeps its impact whoever traced the shot.
TEST_F(ClientBulletTest, AShotThroughADynamicEntityDamagesItAndStillReachesTheWallBehind) {
  // The rifle is used here because its damage is set: the health check of 70 then proves that the
  // shot reached the crate exactly once, on either path.
  const uint32_t rifle = AddMarksmanRifle();
  struct Case {
    const char* what;
    bool serverEvent;
  };
  for (const Case c : {Case{"the client's own trace of its shot", false}, Case{"the server's hit event", true}}) {
    SCOPED_TRACE(c.what);
    CrateBeforeWall();
    RecordedOutputs().clear();
    if (c.serverEvent) {
      // The event brings both ends of the path, and the crate at x 92 to 108 lies between them; no
      // entity number names the crate.
      const float start[3] = {0, 0, 60}, end[3] = {300, 0, 60};
      CG_BulletHitClientEvent(kLocalClient, 1, rifle, false, start, end, CG_SURFACE_FLESH, EV_BULLET_HIT_CLIENT_SMALL,
                              0);
    } else {
      FireOwn(rifle, false);
      ASSERT_EQ(Impacts().size(), 1u);
      EXPECT_NEAR(Impacts()[0][0], 300.0f, 1.0f) << "the wall behind the crate";
    }
    // Read before the shutdown below, which ends the dynamic entities the record belongs to.
    EXPECT_EQ(DynEnt_GetClient(1, 0)->health, 70);
    DynEnt_Shutdown(0);
  }
}

// The heights bracket the top of the box for each stance: it is at least 60 standing, between 40
// and 60 crouched, and between 20 and 40 prone. A hit stops at x -15, the box's near side; a miss
// goes on to the wall and reports the world, 2046.
TEST_F(ClientBulletTest, AnotherShootersBulletMeetsTheLocalPlayersBoxByStance) {
  Walls({{1000, 8}});
  struct Case {
    const char* what;
    uint32_t moveFlags;
    float z;
    bool hitsPlayer;
  };
  const Case cases[] = {{"standing, at chest height", 0, 60, true},
                        {"crouched, over the head", PMF_DUCKED, 60, false},
                        {"crouched, at the chest", PMF_DUCKED, 40, true},
                        {"prone, at 20", PMF_PRONE, 20, true},
                        {"prone, over the back", PMF_PRONE, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_PredictedPlayerState(kLocalClient)->moveFlags = c.moveFlags;
    CgBulletTraceInput in{{-500, 0, c.z}, {1500, 0, c.z}, kShooter, 0};
    ClientBulletTrace tr{};
    CG_TraceClientBullet(kLocalClient, kShooter, pistol_, false, &in, &tr);
    EXPECT_EQ(tr.hitEntity, c.hitsPlayer ? 0 : 2046);
    if (c.hitsPlayer) {
      EXPECT_NEAR(tr.hitPos[0], -15.0f, 0.01f);
    }
    // The local player's own shots never meet his box.
    ClientBulletTrace own{};
    // The input still names kShooter as the entity to skip. It is the shooter number 0 passed here
    // that keeps the bullet off the local player's box.
    CG_TraceClientBullet(kLocalClient, 0, pistol_, false, &in, &own);
    EXPECT_EQ(own.hitEntity, 2046);
  }
}

// The shooter's perks by their places in the perk table: bullet penetration (word 1, 0x200)
// doubles the depth a wall may have by the shared setting, super penetration (word 2, 0x80000)
// goes through 256 units of anything; word 1's 0x80000 is another perk altogether.
TEST_F(ClientBulletTest, PenetrationPerksDeepenWhatABulletGoesThrough) {
  // Registered only when the lookup finds nothing, so a dvar that already exists is left alone.
  if (!Dvar_FindByHash(0xFE91D330)) Dvar_RegisterFloat(0xFE91D330, "", 2.0f, 0.0f, 30.0f, 0);
  // The wall spans 200 to 350. A bullet that gets through shows its exit, being 150 units from the
  // entry, and then the wall at 600, so the list of impacts tells whether it passed.
  Walls({{200, 150}, {600, 8}});
  struct Case {
    int word;
    uint32_t bit;
    std::vector<float> impacts;
    const char* why;
  };
  const Case cases[] = {
      {1, 0, {200.0f}, "no perk: 150 units of wood stop a depth of 100"},
      {1, 0x200, {200.0f, 350.0f, 600.0f}, "bullet penetration: a depth of 200"},
      {2, 0x80000, {200.0f, 350.0f, 600.0f}, "super penetration"},
      {1, 0x80000, {200.0f}, "not a penetration perk"},
  };
  PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
  ps->adsFraction = 1.0f;  // the aimed spread: none
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All words are cleared, not just the one set next. Otherwise 0x200 from the second case would
    // still be in word 1 and the super penetration case would pass without its own bit.
    std::memset(ps->perks, 0, sizeof(ps->perks));
    ps->perks[c.word] = c.bit;
    RecordedOutputs().clear();
    FireOwn(pistol_, false);
    std::vector<float> xs;
    for (const auto& at : Impacts()) xs.push_back(std::round(at[0]));
    EXPECT_EQ(xs, c.impacts);
  }
  std::memset(ps->perks, 0, sizeof(ps->perks));
}

// Bodies and a crate linked for the client's traces, on the line y = 100 and beside it, the
// local player at the origin well away from them.
class ClientBulletEntityTest : public ClientBulletTest {
 protected:
  static constexpr int kVictim = 7, kCorpse = 8, kCrate = 9;
  // x = 11, zd = 2, zu = 53: a box 10 wide on each side, from 0 to 20 above the origin.
  static constexpr uint32_t kSmallBox = 53u << 16 | 2u << 8 | 11u;
  void SetUp() override {
    // The base comes first because it blanks the media table that is filled with effects at the
    // end of this method.
    ClientBulletTest::SetUp();
    Walls({{1000, 8}});
    FX_InitSystem(kLocalClient);
    // The tree is emptied before the first Place, which links its entity into it.
    CG_InitEntitySectorTree(kLocalClient);
    // Each row below keeps to a line along x so that a trace meets what it is meant to: y 100
    // holds the shooter and the other player, -100 the corpse, 300 the crate, and -200 is left
    // free for a trace that reaches the wall.
    Place(kShooter, ET_PLAYER, -500, 100, 0);
    Place(kVictim, ET_PLAYER, 0, 100, 3);
    Place(kCorpse, ET_CORPSE, 200, -100, 200);  // a surface byte past the impact tables
    Place(kCrate, ET_GENERAL, 200, 300, 5);     // not a body: its byte is not its surface
    // Every impact plays an effect of its own name.
    for (size_t i = 0; i < std::size(effects_); i++) {
      // The effect keeps a bare pointer to its name, so the strings are held in a fixture array
      // whose elements never move.
      names_[i] = "fx" + std::to_string(i);
      effects_[i].name = names_[i].c_str();
      media_->effects[i] = &effects_[i];
    }
  }
  void TearDown() override {
    // Emptied again so that no link to this test's entities is left for the next one.
    CG_InitEntitySectorTree(kLocalClient);
    FX_ShutdownSystem(kLocalClient);
    ClientBulletTest::TearDown();
  }
  // Sets up an entity and links it. Tests call it again for the same number to move or change one.
  // The box is packed as described for kSmallBox; for a script mover the surface byte carries its
  // state flags instead.
  void Place(int n, uint8_t type, float x, float y, uint8_t surface, uint32_t box = kSmallBox, float z = 0) {
    ClientEntity* cent = CG_GetClientEntity(kLocalClient, n);
    cent->flags = 1;
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = type;
    cent->currentState.esMember13 = static_cast<int32_t>(box);
    cent->currentState.esMember6 = surface;
    const float at[3] = {x, y, z};
    std::memcpy(cent->lerpOrigin, at, sizeof(at));
    std::memcpy(cent->prevLerpOrigin, at, sizeof(at));
    // Linked last, once position and box are set; changing them later without linking again would
    // leave the tree with the old place.
    CG_LinkEntity(kLocalClient, n);
  }
  EffectDef effects_[CG_IMPACT_ROWS * CG_IMPACT_SURFACES]{};
  std::string names_[CG_IMPACT_ROWS * CG_IMPACT_SURFACES];
};

// Hits lie 10 units before an entity's origin, the half width of the box: -10 for the player at 0,
// -510 for the shooter at -500, 190 for the things at 200. The shooter number is the same
// throughout and just the skipped entity changes, which is what lets one case hit the shooter
// himself.
TEST_F(ClientBulletEntityTest, TheTraceReportsTheEntityItMeetsAndTheShooterOnlyWhenNotSkipped) {
  const int wood = static_cast<int>(Com_SurfaceTypeFromName("wood_solid"));
  struct Case {
    const char* what;
    float fromX, y;
    int skip;
    int hit;
    float hitX;
    int surface;
    bool self;
  };
  const Case cases[] = {
      {"from inside the shooter's box, at the other player", -500, 100, kShooter, kVictim, -10, 3, false},
      {"from behind the shooter, through his skipped box", -600, 100, kShooter, kVictim, -10, 3, false},
      {"the shooter not skipped: his own box", -600, 100, 2047, kShooter, -510, 0, true},
      {"a corpse whose surface byte is past the tables", -500, -100, kShooter, kCorpse, 190, 0, false},
      {"a crate: the trace's surface, not its byte", -500, 300, kShooter, kCrate, 190, 0, false},
      {"past every entity: the wall", -500, -200, kShooter, 2046, 1000, wood, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CgBulletTraceInput in{{c.fromX, c.y, 10}, {1500, c.y, 10}, c.skip, 0};
    ClientBulletTrace tr{};
    CG_TraceClientBullet(kLocalClient, kShooter, pistol_, false, &in, &tr);
    EXPECT_EQ(tr.hitEntity, c.hit);
    EXPECT_NEAR(tr.hitPos[0], c.hitX, 0.2f);
    EXPECT_EQ(tr.surfaceType, c.surface);
    EXPECT_EQ(tr.hitSelf, c.self);
  }
}

TEST_F(ClientBulletEntityTest, AShotsImpactGoesOnTheEntityItHitsAndNeverOnTheShooter) {
  // The remote shooter fires along the crate's line from inside his own box: without a model his
  // shot starts at eye height, 10 above the floor here, and his box reaches from his feet to 222
  // above them. Near the crate the pistol's 2 degrees of spread stay within its width.
  constexpr uint32_t kTallBox = 255u << 16 | 2u << 8 | 11u;
  // From here the crate's near face at 190 is 90 units away, where 2 degrees of spread come to
  // about 3 units. The shot starts level with the middle of the crate, which leaves 10 units of
  // room above, below and to either side.
  const float from[3] = {100, 300, -50};
  Place(kShooter, ET_PLAYER, from[0], from[1], 0, kTallBox, from[2]);
  FireRemote(pistol_, from, 0.0f);
  std::vector<int> on;
  for (const RecordedOutput& o : RecordedOutputs()) {
    if (o.kind == CG_OUT_EFFECT) on.push_back(o.entityNum);
  }
  ASSERT_FALSE(on.empty());
  EXPECT_EQ(on[0], kCrate) << "the crate takes the first impact's mark";
  EXPECT_EQ(std::count(on.begin(), on.end(), kShooter), 0);
  ASSERT_FALSE(Impacts().empty());
  // The spread may take the bullet to the crate's side.
  const std::vector<float> at = Impacts()[0];
  EXPECT_TRUE(at[0] > 189.5f && at[0] < 210.5f && std::fabs(at[1] - 300.0f) < 10.5f)
      << "the impact is on the crate, not the wall behind: " << at[0] << " " << at[1];
}

// Health starts at 10, so 9 means one hit was applied on the client. A networked part has to keep
// its 10, because its health is not the client's to change.
TEST_F(ClientBulletEntityTest, AScriptableABulletOrBeamHitsLosesHealthOnlyInThePartsTheClientRuns) {
  struct Case {
    const char* what;
    bool networked;
    float aimY;  // the crate stands at y = 300
    int beamHitEntity;  // a beam's hit event on that entity instead of a bullet; -1 none
    int health;
  };
  const Case cases[] = {
      {"a client-only part, hit", false, 300, -1, 9},  // the pistol's damage (none), at least 1
      {"a networked part, hit", true, 300, -1, 10},
      {"a client-only part, missed", false, 340, -1, 10},
      {"a beam's hit on the client-only part", false, 300, kCrate, 9},
      {"a beam's hit on the networked part", true, 300, kCrate, 10},
      {"a beam's hit on another entity", false, 300, kVictim, 10},
  };
  // Only the top byte differs from kSmallBox: 53 means 20 above the origin and 255 means 222, each
  // 33 less than the byte. The shooter stands at z -50 and fires from z 10, which must lie inside
  // his own box.
  constexpr uint32_t kTallBox = 255u << 16 | 2u << 8 | 11u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The definitions, the instance and the map are locals of the loop body and are linked by
    // pointer, so the scriptables are shut down at the end of each pass, before these go out of
    // scope.
    std::vector<ScriptableStateDef> states(2);
    for (ScriptableStateDef& st : states) {
      st.health = 10;
      st.damageMask = SCRIPTABLE_DAMAGE_ANY;
    }
    ScriptablePartDef part{};
    part.states = states.data();
    part.stateCount = 2;
    part.flags = c.networked ? SCRIPTABLE_PART_NETWORKED : 0;
    ScriptableDef def{};
    def.parts = &part;
    def.partCount = 1;
    def.serverPartCount = c.networked ? 1 : 0;
    def.replicatedPartCount = c.networked ? 1 : 0;
    ScriptableInstance instance{};
    instance.def = &def;
    ScriptableMapData map{};
    map.instanceCount = 1;
    map.instances = &instance;
    map.serverCount = 1;
    // The map is registered first and the reset for this client follows, before the health is read
    // from the instance.
    CG_InitScriptables(&map);
    CG_ResetScriptables(kLocalClient);
    // The crate is the scriptable's script mover.
    Place(kCrate, ET_SCRIPTMOVER, 200, 300, 0);
    // The index in the entity's state counts from 1, while CG_GetScriptableInstance counts from 0:
    // this 1 is instance 0 in the check below.
    CG_GetClientEntity(kLocalClient, kCrate)->currentState.typeData[SCRIPTABLE_TD_INDEX] = 1;
    // At y 340 the shot runs 40 units beside the crate's centre line. With a half width of 10 and
    // about 3 units of spread at that distance it cannot touch it.
    const float from[3] = {100, c.aimY, -50};
    Place(kShooter, ET_PLAYER, from[0], from[1], 0, kTallBox, from[2]);
    if (c.beamHitEntity < 0) {
      FireRemote(pistol_, from, 0.0f);
    } else {
      ClientEntity* ev = CG_GetClientEntity(kLocalClient, 100);
      ev->currentState = EntityState{};
      ev->currentState.weapon = pistol_;
      // In a hit event this field names the entity that was hit and otherEntityNum the one that
      // fired.
      ev->currentState.refEntityNum = static_cast<int16_t>(c.beamHitEntity);
      ev->currentState.otherEntityNum = kShooter;
      ev->currentState.esMember8 = 5;  // a normal's byte
      Raise(EV_BEAM_HIT, 0, false, ev);
    }
    EXPECT_EQ(CG_GetScriptableInstance(kLocalClient, 0)->partStates[0].health, c.health);
    CG_ShutdownScriptables();
  }
}

// With the deep-penetration perk a bullet goes through anything, except a script mover whose
// state flags it: the bullet stops there.
TEST_F(ClientBulletEntityTest, AFlaggedScriptMoverStopsTheBullet) {
  // Own shots fly at height 60, over a small box that ends at 20. The tall one reaches 222, so the
  // mover really stands in their way.
  constexpr uint32_t kTallBox = 255u << 16 | 2u << 8 | 11u;
  PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
  ps->perks[2] |= 0x80000;
  ps->adsFraction = 1.0f;  // the aimed spread: none
  struct Case {
    uint8_t moverFlags;
    std::vector<float> impacts;
    const char* why;
  };
  const Case cases[] = {
      {0, {190.0f, 1000.0f}, "an unflagged mover: through it (its exit too near to show) to the wall"},
      {1, {190.0f}, "a flagged mover"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The flags go in as the surface byte. The mover spans x 190 to 210, so the unflagged one has
    // its exit 20 units from the entry, under the 30 that an exit impact needs.
    Place(kCrate, ET_SCRIPTMOVER, 200, 0, c.moverFlags, kTallBox);
    RecordedOutputs().clear();
    FireOwn(pistol_, false);
    std::vector<float> xs;
    for (const auto& at : Impacts()) xs.push_back(std::round(at[0]));
    EXPECT_EQ(xs, c.impacts);
  }
}

TEST_F(ClientBulletEntityTest, HitEventsCheckTheirWeaponSurfaceAndEntityBeforeUse) {
  ClientEntity* ev = CG_GetClientEntity(kLocalClient, 100);
  const auto raise = [&](uint32_t weapon, uint8_t surface, int16_t hitEntity) {
    // The entity is reused, so its state is emptied first; a field left from the previous event
    // could decide the result of this one.
    ev->currentState = EntityState{};
    ev->currentState.number = 100;
    ev->currentState.weapon = weapon;
    ev->currentState.esMember6 = surface;
    ev->currentState.refEntityNum = hitEntity;
    ev->currentState.otherEntityNum = kShooter;
    ev->currentState.esMember8 = 5;  // a normal's byte
    ev->lerpOrigin[0] = 190;
    RecordedOutputs().clear();
    Raise(EV_BULLET_HIT, 0, false, ev);
    return Effects();
  };
  const std::vector<std::string> onCrate = raise(pistol_, 5, kCrate);
  ASSERT_EQ(onCrate.size(), 1u);
  // Effects() returns each effect as its name, an @ and the entity it plays on. The name alone is
  // kept so that the cases below can join it to other entities.
  const std::string effect = onCrate[0].substr(0, onCrate[0].find('@'));
  // Still carries its entity, @9. A surface number past the columns must give exactly this string,
  // because it falls back to surface 0 instead of reading beyond the table.
  const std::string surfaceZero = raise(pistol_, 0, kCrate).at(0);
  struct Case {
    const char* what;
    uint32_t weapon;
    uint8_t surface;
    int16_t hitEntity;
    std::vector<std::string> effects;
  };
  // The count itself is the first index that is not a weapon, so it is tested along with a larger
  // one.
  const uint32_t count = BG_GetNumWeapons();
  const Case cases[] = {
      {"weapon 0", 0, 5, kCrate, {}},
      {"the weapon count", count, 5, kCrate, {}},
      {"past the weapon count", count + 3, 5, kCrate, {}},
      {"the last surface column", pistol_, CG_IMPACT_SURFACES - 1, kCrate, {"fx" + std::to_string(CG_IMPACT_SURFACES - 1) + "@9"}},
      {"a surface past the columns", pistol_, CG_IMPACT_SURFACES, kCrate, {surfaceZero}},
      {"surface byte 255", pistol_, 255, kCrate, {surfaceZero}},
      {"the world", pistol_, 5, 2046, {effect + "@2046"}},
      {"no entity", pistol_, 5, 2047, {}},
      {"a negative entity", pistol_, 5, -3, {effect + "@-1"}},
      {"an entity past the entities", pistol_, 5, 3000, {effect + "@-1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raise(c.weapon, c.surface, c.hitEntity), c.effects) << c.what;
  }
}

// The flag silences the impact; the hit's reactions (here the crate the shot passed) still run.
TEST_F(ClientBulletTest, NoEffectFlagKeepsTheImpactSilent) {
  const uint32_t rifle = AddMarksmanRifle();
  const float start[3] = {0, 0, 60}, end[3] = {300, 0, 60}, normal[3] = {-1, 0, 0};
  struct Case {
    const char* what;
    uint32_t flags;
    size_t impacts;
  };
  const Case cases[] = {{"an impact", 0, 1}, {"no effect", CG_IMPACT_NO_EFFECT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrateBeforeWall();
    RecordedOutputs().clear();
    // The crate is not passed as the hit entity; that is the world, 2046. It takes its 30 damage
    // because it lies on the path from start to end, and the flag must not stop that.
    CG_BulletHit(kLocalClient, kShooter, 2046, rifle, false, 0, start, end, normal, 5, EV_BULLET_HIT, c.flags, 0);
    EXPECT_EQ(Impacts().size(), c.impacts);
    EXPECT_EQ(DynEnt_GetClient(1, 0)->health, 70) << "the crate in the shot's path takes its damage";
    DynEnt_Shutdown(0);
  }
  RecordedOutputs().clear();
  CG_BulletHit(kLocalClient, kShooter, 2047, pistol_, false, 0, start, end, normal, 5, EV_BULLET_HIT, 0, 0);
  EXPECT_TRUE(Impacts().empty()) << "nothing hit";
}

// The explosions are at x 0, 100, 200 and 300. The third record still being the one at 200 shows
// that the fourth was dropped and did not replace a live one.
TEST_F(ClientBulletTest, AFourthLiveExplosionWaveAddsNoRecord) {
  const CgExplosionWave* waves = nullptr;
  for (int i = 0; i < 4; i++) {
    const float at[3] = {static_cast<float>(i * 100), 0, 0};
    CG_Explosion(kLocalClient, shooter_, EV_ROCKET_EXPLODE, at, grenade_, false);
  }
  ASSERT_EQ(CG_GetExplosionWaves(kLocalClient, &waves), CG_MAX_EXPLOSION_WAVES);
  EXPECT_EQ(waves[2].origin[0], 200.0f);
  EXPECT_EQ(waves[0].radius, 256.0f);
  // Moving the clock by exactly the lifetime is enough to end the waves, so the next explosion
  // gets the first record again.
  cgameGlob[0].time += CG_EXPLOSION_WAVE_LIFE_MS;
  const float later[3] = {900, 0, 0};
  CG_Explosion(kLocalClient, shooter_, EV_ROCKET_EXPLODE, later, grenade_, false);
  ASSERT_EQ(CG_GetExplosionWaves(kLocalClient, &waves), 1) << "the old waves have ended";
  EXPECT_EQ(waves[0].origin[0], 900.0f);
}

TEST_F(ClientBulletTest, ReactiveEntitiesReactOnlyToAnExplosionWithRadiusOrDamage) {
  const float at[3] = {0, 0, 0};
  for (const auto& [weapon, reacts] : {std::pair{grenade_, true}, std::pair{dudNade_, false}}) {
    // Cleared in each pass so that the entity parsed next is number 0, the one checked below, and
    // its nextTime cannot come from the pass before. It lies 10 units from the explosion, well
    // inside the grenade's 256.
    CG_ShutdownLevelEffects(0);
    ASSERT_NE(CG_FxParseReactiveEnt(0, "ent.v[ \"origin\" ] = ( 10, 0, 0 );\nent.v[ \"angles\" ] = ( 0, 0, 0 );\n"
                                       "ent.v[ \"soundalias\" ] = \"none\";\nent.v[ \"reactive_radius\" ] = 32;\n"),
              nullptr);
    CG_Explosion(kLocalClient, shooter_, EV_GRENADE_EXPLODE, at, weapon, false);
    EXPECT_EQ(CG_GetReactiveEnt(0)->nextTime != 0, reacts) << weapon;
  }
  CG_ShutdownLevelEffects(0);
}

// The level's flesh effects as the zones would hold them, and its impact tables.
TEST_F(ClientBulletTest, FleshWithoutBloodTakesItsOwnEffectAndDeepImpactPlaysThePerkEffectFirst) {
  FX_InitSystem(kLocalClient);
  q7test::LevelEffectTables tables;
  tables.impactEffects[0][5].name = "concrete";
  tables.impactEffects[0][53].name = "flesh";
  q7test::RegisterLevelEffectTables(&tables);
  // Static because the asset database is given their addresses, which have to stay good after this
  // function returns.
  static EffectDef noBlood{}, deepImpact{};
  noBlood.name = "vfx/weaponimpact/flesh_impact_noblood";
  deepImpact.name = "vfx/weaponimpact/perk_deep_impact";
  for (EffectDef* def : {&noBlood, &deepImpact}) {
    XAssetHeader header = def;
    DB_AddXAsset(ASSET_TYPE_FX, &header);
  }
  // Comes after the tables and both effects are registered, so that they can be found when the
  // media are looked up.
  CG_RegisterGameMaterials("");
  if (!Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS)) Dvar_RegisterBool(CG_DVAR_BLOOD_EFFECTS, "cg_bloodEffects", true, 0);
  struct Case {
    bool blood;
    uint32_t perks;
    int surface;
    std::vector<std::string> effects;  // in the order they play
  };
  const Case cases[] = {
      {true, 0, 5, {"concrete"}},
      {true, 0, CG_SURFACE_FLESH, {"flesh"}},
      {false, 0, CG_SURFACE_FLESH, {"vfx/weaponimpact/flesh_impact_noblood"}},
      {false, 0, 5, {"concrete"}},
      {true, 0x200, 5, {"vfx/weaponimpact/perk_deep_impact", "concrete"}},
      {false, 0x200, CG_SURFACE_FLESH, {"vfx/weaponimpact/flesh_impact_noblood"}},
  };
  const float at[3] = {64, 0, 0}, normal[3] = {-1, 0, 0};
  // The perk effect depends on the shooter being the local client, whose perks come from the
  // predicted state set in the loop.
  const int self = CG_GetLocalClientGlobals(kLocalClient)->clientNum;
  const auto played = [&](int shooter, int surface) {
    RecordedOutputs().clear();
    CG_PlayBulletImpact(kLocalClient, shooter, 2046, pistol_, false, at, normal, surface, EV_BULLET_HIT, 0, 0);
    std::vector<std::string> names;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_EFFECT) names.push_back(o.name);
    }
    return names;
  };
  for (const Case& c : cases) {
    Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS), c.blood);
    CG_PredictedPlayerState(kLocalClient)->perks[1] = c.perks;
    EXPECT_EQ(played(self, c.surface), c.effects)
        << "blood " << c.blood << " perks " << c.perks << " surface " << c.surface;
  }
  // Another shooter's perks are not known: no perk effect.
  EXPECT_EQ(played(self + 1, 5), std::vector<std::string>{"concrete"});
  // The last case left 0x200 set, so the check just above on another shooter ran with the local
  // perk still in force and shows that it is not applied to him. It is cleared now because the
  // predicted state is shared.
  CG_PredictedPlayerState(kLocalClient)->perks[1] = 0;
  CG_ClearMedia();
}

TEST_F(ClientBulletTest, EffectEventsPlayOnlyValidEntries) {
  FX_InitSystem(kLocalClient);
  EffectDef effects[CG_IMPACT_ROWS * CG_IMPACT_SURFACES]{};
  // Sized up front: the effects point into these strings, and a vector growing inside the loop
  // would move them.
  std::vector<std::string> names(CG_IMPACT_ROWS * CG_IMPACT_SURFACES);
  for (size_t i = 0; i < names.size(); i++) {
    names[i] = "fx" + std::to_string(i);
    effects[i].name = names[i].c_str();
    media_->effects[i] = &effects[i];
  }
  // Effect indices outside 1..511 play nothing.
  for (uint32_t parm : {0u, 512u}) {
    RecordedOutputs().clear();
    Raise(EV_PLAY_FX, parm, false);
    EXPECT_TRUE(RecordedOutputs().empty()) << parm;
  }
  RecordedOutputs().clear();
  Raise(EV_PLAY_IMPACT_HEAD_FATAL_FX, 0, false);
  EXPECT_EQ(Outputs(CG_OUT_EFFECT, "fx116").size(), 1u);
  // A dud names entry 900 + s for surfaces 0..52 only.
  const float at[3] = {0, 0, 0};
  // 52 is the last surface a dud has an entry for, here fx952; 53 is the first without one, and
  // fx953 must not play although the table has an effect there.
  for (const auto& [surface, plays] : {std::pair{5, true}, std::pair{52, true}, std::pair{53, false}}) {
    RecordedOutputs().clear();
    CG_DudImpactEvent(kLocalClient, at, nullptr, pistol_, false, surface);
    EXPECT_EQ(Outputs(CG_OUT_EFFECT, ("fx" + std::to_string(900 + surface)).c_str()).size(), plays ? 1u : 0u)
        << surface;
  }
  FX_ShutdownSystem(kLocalClient);
}

}  // namespace

namespace {

// A beam weapon: its shots ride the shooter's attachment record, traced each frame while the
// shooter keeps firing.
class ClientBeamTest : public ClientBulletTest {
 protected:
  void SetUp() override {
    ClientBulletTest::SetUp();
    WeaponBuilder b("q7_beam_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_ENERGY)
        .Int(offsetof(WeaponDef, weapClass), WEAPCLASS_BEAM)
        .Int(offsetof(WeaponDef, fireType), WEAPON_FIRETYPE_FULLAUTO);
    beam_ = Add(b);
    // Emptied so that Records() sees just the beams queued by this test.
    CG_InitLocalEntities(kLocalClient);
    // Shots of players without valid information queue no beam, so both shooters need it here;
    // TearDown takes it back since client information outlives the test.
    for (int c : {0, kShooter}) CG_GetClientInfo(kLocalClient, c)->valid = 1;
  }
  void TearDown() override {
    CG_InitLocalEntities(kLocalClient);
    for (int c : {0, kShooter}) CG_GetClientInfo(kLocalClient, c)->valid = 0;
    ClientBulletTest::TearDown();
  }
  // Queues or renews the shooter's beam and no more. Tracing and impacts come with the next
  // Frame(), so a test that checks them has to call both, in this order.
  void Fire(ClientEntity* cent, bool own) {
    cent->currentState.weapon = beam_;
    CG_FireWeapon(kLocalClient, cent, EV_FIRE_WEAPON, CG_NO_TARGET_CLIENT, "tag_flash", 0, false, 0, own, false, 0,
                  0);
  }
  // One frame's two refresh passes.
  void Frame() {
    CG_UpdateWeaponAttachments(kLocalClient, 0);
    CG_UpdateWeaponAttachments(kLocalClient, 1);
  }
  // The list is a ring whose head is a marker and not a record: the walk starts behind it and
  // stops on coming back to it. An empty list is a head that points to itself.
  static std::vector<const LocalEntity*> Records() {
    std::vector<const LocalEntity*> out;
    const LocalEntity* head = CG_LocalEntityHead(kLocalClient);
    for (const LocalEntity* le = head->next; le && le != head; le = le->next) out.push_back(le);
    return out;
  }
  static std::vector<float> ImpactXs() {
    std::vector<float> xs;
    for (const auto& at : Impacts()) xs.push_back(std::round(at[0]));
    return xs;
  }
  uint32_t beam_ = 0;
};

TEST_F(ClientBeamTest, ABeamIsTracedEachFrameToWhatItHitsAndThroughThinSurfaces) {
  // The name is fetched by number so that SurfaceWalls can turn it back into the same type.
  const char* thin = Com_GetSurfaceTypeName(4);
  struct Case {
    const char* what;
    std::vector<std::tuple<float, float, const char*>> walls;
    bool own;
    std::vector<float> impacts;  // x of each impact, nearest first
    float endX;                  // where the beam's drawn stretch ends
  };
  const Case cases[] = {
      {"own beam at a wall", {{500, 8, "wood_solid"}}, true, {500}, 500},
      {"through a thin surface to the wall behind", {{300, 4, thin}, {500, 8, "wood_solid"}}, true, {300, 500}, 300},
      {"a wood wall stops it", {{300, 4, "wood_solid"}, {500, 8, "wood_solid"}}, true, {300}, 300},
      {"another's beam fired away from the player: drawn, no impact", {{-1500, 8, "wood_solid"}}, false, {}, -1492},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    builder_ = CmMapBuilder{};
    SurfaceWalls(c.walls);
    // Drops the beam of the previous case; two shooters have separate records, and the check below
    // expects exactly one.
    CG_InitLocalEntities(kLocalClient);
    const float behind[3] = {-600, 200, 0};
    std::memcpy(shooter_->lerpOrigin, behind, sizeof(behind));
    // Facing -x from x -600, the other's beam meets the wall that spans -1500 to -1492 at its near
    // face, hence the end of -1492. He is out of the player's view, so the beam is drawn but makes
    // no impact.
    shooter_->lerpAngles[1] = 180.0f;
    Fire(c.own ? local_ : shooter_, c.own);
    RecordedOutputs().clear();
    Frame();
    const std::vector<const LocalEntity*> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->type, CG_LE_WEAPON_ATTACHMENT);
    EXPECT_EQ(records[0]->entityNum, c.own ? 0 : kShooter);
    // The drawn stretch ends at the first surface even when that surface lets the beam on: in the
    // thin case it ends at 300 while the impacts are at 300 and 500.
    EXPECT_NEAR(records[0]->pos.trDelta[0], c.endX, 1.0f);
    EXPECT_EQ(ImpactXs(), c.impacts) << "the second pass of the frame draws nothing again";
  }
}

// The first shot alone would last until 1100. Renewed at 1060 it lasts until 1160, so being there
// at 1150 proves the renewal and being gone at 1160 shows that the hundredth millisecond is
// already too late.
TEST_F(ClientBeamTest, ABeamLastsAHundredMillisecondsPastItsLatestShot) {
  Walls({{500, 8}});
  cgameGlob[0].time = 1000;
  Fire(local_, true);
  cgameGlob[0].time = 1060;
  Frame();
  ASSERT_EQ(Records().size(), 1u);
  Fire(local_, true);  // still firing: the same record, renewed
  cgameGlob[0].time = 1150;
  RecordedOutputs().clear();
  Frame();
  ASSERT_EQ(Records().size(), 1u) << "renewed at 1060";
  EXPECT_EQ(ImpactXs(), std::vector<float>{500}) << "each frame draws its impact";
  cgameGlob[0].time = 1160;
  // Cleared so that the impact drawn at 1150 is not taken for one made by this last frame.
  RecordedOutputs().clear();
  Frame();
  EXPECT_TRUE(Records().empty()) << "100 ms after the last shot";
  EXPECT_TRUE(Impacts().empty());
}

TEST_F(ClientBeamTest, ShotsOfEventEntitiesAndOfPlayersWithoutInformationQueueNothing) {
  Walls({{500, 8}});
  // Undoes for the remote shooter what SetUp marked as valid; the shot itself is otherwise an
  // ordinary one that would queue a beam.
  CG_GetClientInfo(kLocalClient, kShooter)->valid = 0;
  Fire(shooter_, false);
  EXPECT_TRUE(Records().empty()) << "a player without valid information";
  shooter_->currentState.eType = ET_EVENTS + static_cast<int>(EV_FIRE_WEAPON);
  Fire(shooter_, false);
  EXPECT_TRUE(Records().empty()) << "an event entity other than a ricochet";
}

}  // namespace
