// Bullets through walls of a collision map built in code: penetration uses up power by the
// thickness over each surface's depth, stops after five surfaces, and a weapon that does not
// penetrate stops at the first wall. Water keeps a fifth of the power and is entered at a
// graze, the strict exit test stops a bullet that finds no exit, rifle bullets pass enemies
// but not team mates, a scripted impact passes water and ends at its first other hit, glass
// panes take the damage, and explosive bullets explode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "database/db_glass.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"
#include "support/expect_error.h"

using namespace bg_test_weapons;

namespace {

class BulletWallTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    G_RegisterDamageDvars();
    G_RegisterBulletDvars();
    Dvar_RegisterInt(G_DVAR_TEAM_WHIZBY, "", 0, 0, 1, 0);
    TestRegisterRawFile(BULLET_PEN_TABLE_FILE, "BULLET_PEN_TABLE\\medium_wood_solid\\20\\medium_brick\\16"
                                               "\\medium_water_waist\\10\\medium_flesh\\50");
    BG_ResetBulletPenetrationTable();
    BG_LoadBulletPenetrationTable();
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
    g_sv.gentities = G_GetEntities();
    g_sv.numEntities = MAX_GENTITIES;
    G_GetLevel()->time = 1000;
  }
  void TearDown() override {
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
    BG_ResetBulletPenetrationTable();
    WeaponTableTest::TearDown();
  }
  // Walls across the x axis: {x, thickness, surface name}; then the map is installed.
  void Walls(const std::vector<std::tuple<float, float, const char*>>& walls) {
    builder.AddBox(-1024, -1024, -16, 1024, 1024, -8);  // a floor keeps the world's bounds
    for (const auto& [x, t, surface] : walls) {
      CmBrushDesc wall{};
      const float mins[3] = {x, -256, -256}, maxs[3] = {x + t, 256, 256};
      std::memcpy(wall.mins, mins, sizeof(mins));
      std::memcpy(wall.maxs, maxs, sizeof(maxs));
      const uint16_t m = builder.AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName(surface)) << 20, 1);
      for (uint16_t& face : wall.axialMaterial) face = m;
      builder.AddBrush(wall);
    }
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();
  }
  GameEntity* Target(int number, float x) {
    GameEntity* ent = &G_GetEntities()[number];
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(number);
    ent->takeDamage = 1;
    ent->health = 1000;
    ent->currentOrigin[0] = x;
    ent->box = {{0, 0, 0}, {16, 16, 16}};
    ent->contents = 1;
    SV_LinkEntity(ent);
    return ent;
  }
  void Fire(uint32_t weapon) {
    WeaponFireParams wp = {};
    wp.forward[0] = 1.0f;
    wp.right[1] = -1.0f;
    wp.up[2] = 1.0f;
    wp.weapon = weapon;
    wp.weaponDef = BG_GetWeaponDef(weapon);
    Bullet_FireWeapon(nullptr, 0.0f, &wp, nullptr, false, 1000, -1.0f);
  }
  CmMapBuilder builder;
};

TEST_F(BulletWallTest, PowerIsSpentByThicknessOverDepth) {
  // Traces stop 0.125 short of a face, so entry and exit points lie 0.25 further apart than the
  // wall is thick. 4 of wood (depth 20), 8 of brick (16), 2 of wood: 1 - 4.25/20 - 8.25/16 -
  // 2.25/20 = 0.159 of 30.
  Walls({{100, 4, "wood_solid"}, {200, 8, "brick"}, {300, 2, "wood_solid"}});
  GameEntity* target = Target(200, 400);
  Fire(Add(AutomaticRifle()));
  EXPECT_EQ(target->health, 1000 - 4);
}

TEST_F(BulletWallTest, AThickWallStopsTheBullet) {
  Walls({{100, 24, "wood_solid"}});
  GameEntity* target = Target(200, 400);
  Fire(Add(AutomaticRifle()));
  EXPECT_EQ(target->health, 1000);
}

TEST_F(BulletWallTest, NoSixthPenetration) {
  const uint32_t rifle = Add(AutomaticRifle());
  std::vector<std::tuple<float, float, const char*>> walls;
  for (int i = 0; i < 5; i++) walls.push_back({100.0f + 50.0f * static_cast<float>(i), 1.0f, "wood_solid"});
  Walls(walls);
  GameEntity* behindFive = Target(200, 400);
  Fire(rifle);
  // Five walls of 1 unit (1.25 between the points) at depth 20: 0.6875 of 30.
  EXPECT_EQ(behindFive->health, 1000 - 20);
}

TEST_F(BulletWallTest, NoSixthPenetrationBehindSixWalls) {
  const uint32_t rifle = Add(AutomaticRifle());
  std::vector<std::tuple<float, float, const char*>> walls;
  for (int i = 0; i < 6; i++) walls.push_back({100.0f + 40.0f * static_cast<float>(i), 1.0f, "wood_solid"});
  Walls(walls);
  GameEntity* behindSix = Target(200, 400);
  Fire(rifle);
  EXPECT_EQ(behindSix->health, 1000);
}

TEST_F(BulletWallTest, AWeaponThatDoesNotPenetrateStopsAtTheFirstWall) {
  Walls({{100, 1, "wood_solid"}});
  GameEntity* front = Target(201, 50);
  GameEntity* behind = Target(200, 400);
  Fire(Add(AutomaticRifle().String(0, "q7_plain_mp").Int(1348, PENETRATE_TYPE_NONE)));
  EXPECT_EQ(front->health, 1000 - 30);
  EXPECT_EQ(behind->health, 1000);
}

}  // namespace

namespace {

// Bullets through water, players and explosive bullets, over brushes of their own: each case
// fires one bullet along its path and reads what the targets took.
class BulletCaseTest : public BulletWallTest {
 protected:
  struct Slab {
    float mins[3], maxs[3];
    const char* surface;
    uint32_t contents;
    uint16_t glassNumber = 0;  // a pane's index + 1
  };
  // A map of its own for each case; the maps stay until the test ends.
  void Install(const std::vector<Slab>& slabs) {
    CmMapBuilder& builder = *maps_.emplace_back(std::make_unique<CmMapBuilder>());
    builder.AddBox(-2048, -2048, -512, 2048, 2048, -500);  // keeps the world's bounds
    for (const Slab& s : slabs) {
      CmBrushDesc b{};
      std::memcpy(b.mins, s.mins, sizeof(b.mins));
      std::memcpy(b.maxs, s.maxs, sizeof(b.maxs));
      b.contents = s.contents;
      b.glassNumber = s.glassNumber;
      const uint16_t m = builder.AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName(s.surface)) << 20, s.contents);
      for (uint16_t& face : b.axialMaterial) face = m;
      builder.AddBrush(b);
    }
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();
  }
  // A connected, playing client of the team with a flesh body, standing at x.
  GameEntity* Player(int n, float x, int team) {
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = G_GetClient(n);
    std::memset(client, 0, sizeof(*client));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->client = client;
    ent->takeDamage = 1;
    ent->health = 100;
    ent->surfaceType = static_cast<uint8_t>(Com_SurfaceTypeFromName("flesh"));
    client->connected = 2;
    client->ps.clientNum = static_cast<int8_t>(n);
    client->cs.csMember06 = static_cast<uint32_t>(team);
    ent->currentOrigin[0] = client->ps.origin[0] = x;
    ent->box = {{0, 0, 0}, {16, 16, 16}};
    ent->contents = CONTENTS_BODY;
    SV_LinkEntity(ent);
    return ent;
  }
  void FireFrom(GameEntity* shooter, uint32_t weapon, const float* muzzle, const float* forward) {
    WeaponFireParams wp = {};
    std::memcpy(wp.muzzle, muzzle, sizeof(wp.muzzle));
    std::memcpy(wp.forward, forward, sizeof(wp.forward));
    wp.right[1] = -1.0f;
    wp.up[2] = 1.0f;
    wp.weapon = weapon;
    wp.weaponDef = BG_GetWeaponDef(weapon);
    Bullet_FireWeapon(shooter, 0.0f, &wp, nullptr, false, 1000, -1.0f);
  }
  static constexpr uint32_t kWater = 0x20;
  std::vector<std::unique_ptr<CmMapBuilder>> maps_;
};

TEST_F(BulletCaseTest, WaterLeavesAFifthOfThePowerAndIsEnteredAtAGraze) {
  const float straight[3] = {1, 0, 0};
  // 8 units over the surface at z = 0, falling 0.12 a unit: it meets the surface at x = 67 at a
  // cosine of 0.12 (a graze: below 0.125), and the target at 200 under it.
  float grazing[3] = {1, 0, -0.12f};
  const float length = std::sqrt(1.0f + 0.12f * 0.12f);
  for (float& c : grazing) c /= length;
  struct Case {
    const char* name;
    Slab slab;
    float muzzle[3];
    const float* dir;
    float target[3];
    int damage;
  };
  const Case cases[] = {
      // 200 units of water at depth 10 would spend the power twenty times over: a fifth is kept.
      {"straight through deep water", {{100, -256, -256}, {300, 256, 256}, "water_waist", kWater}, {0, 0, 0},
       straight, {400, 0, 0}, 6},
      {"grazing water: it goes in and on", {{-100, -256, -100}, {1000, 256, 0}, "water_waist", kWater}, {0, 0, 8},
       grazing, {200, 0, -16}, 6},
      {"grazing a wall: it stops", {{-100, -256, -100}, {1000, 256, 0}, "brick", 1}, {0, 0, 8}, grazing,
       {200, 0, -16}, 0},
  };
  const uint32_t rifle = Add(AutomaticRifle());
  for (const Case& c : cases) {
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    Install({c.slab});
    GameEntity* target = Target(200, c.target[0]);
    target->currentOrigin[2] = c.target[2];
    SV_LinkEntity(target);
    FireFrom(nullptr, rifle, c.muzzle, c.dir);
    EXPECT_EQ(1000 - target->health, c.damage) << c.name;
  }
}

// The reverse trace skips the player just hit and so finds no exit: the strict exit test
// counts that as stuck and spends the power on the whole stretch, otherwise the bullet goes on
// at full power.
TEST_F(BulletCaseTest, TheStrictExitTestStopsABulletThatFindsNoExit) {
  Install({});
  const uint32_t rifle = Add(AutomaticRifle());
  const float muzzle[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  for (const int strict : {1, 0}) {
    Dvar_SetIntByHash(G_DVAR_STRICT_EXIT, "", strict);
    Player(3, 200, 2);
    GameEntity* behind = Target(200, 400);
    behind->health = 1000;
    FireFrom(nullptr, rifle, muzzle, dir);
    EXPECT_EQ(1000 - behind->health, strict ? 0 : 30) << "strict " << strict;
  }
}

// Without penetration a rifle bullet goes through an enemy at half power and stops at a team
// mate; a pistol bullet stops at the first player.
TEST_F(BulletCaseTest, RifleBulletsPassEnemiesNotTeamMatesAndPistolBulletsNeither) {
  Install({});
  const float muzzle[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  const uint32_t rifle = Add(AutomaticRifle()
                                 .String(0, "q7_plain_rifle_mp")
                                 .Int(1348, PENETRATE_TYPE_NONE)
                                 .Byte(static_cast<int>(offsetof(WeaponDef, rifleBullet)), 1));
  const uint32_t pistol = Add(AutomaticRifle().String(0, "q7_plain_pistol_mp").Int(1348, PENETRATE_TYPE_NONE));
  struct Case {
    const char* name;
    uint32_t weapon;
    int team;  // of the player in the way; the shooter's is 1
    int behind;
  };
  const Case cases[] = {{"rifle, enemy", rifle, 2, 15}, {"rifle, team mate", rifle, 1, 0}, {"pistol, enemy", pistol, 2, 0}};
  for (const Case& c : cases) {
    GameEntity* shooter = Player(1, -100, 1);
    Player(3, 200, c.team);
    GameEntity* behind = Target(200, 400);
    behind->health = 1000;
    FireFrom(shooter, c.weapon, muzzle, dir);
    EXPECT_EQ(1000 - behind->health, c.behind) << c.name;
  }
}

// A weapon with the scripted impact goes through water (a plain bullet stops there) and ends at
// its first other hit, where a rifle bullet would go on through an enemy; the hit is the game
// type scripts' to handle.
TEST_F(BulletCaseTest, AScriptedImpactBulletPassesWaterAndEndsAtItsFirstOtherHit) {
  const float muzzle[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  const auto rifleOf = [&](const char* name, bool scripted) {
    return Add(AutomaticRifle()
                   .String(0, name)
                   .Int(1348, PENETRATE_TYPE_NONE)
                   .Byte(static_cast<int>(offsetof(WeaponDef, rifleBullet)), 1)
                   .Byte(static_cast<int>(offsetof(WeaponDef, scriptedImpact)), scripted ? 1 : 0));
  };
  const uint32_t plain = rifleOf("q7_plain_rifle_mp", false);
  const uint32_t scripted = rifleOf("q7_scripted_rifle_mp", true);
  struct Case {
    const char* name;
    uint32_t weapon;
    bool water;  // water before 200, and a target at 200 for the damage the bullet brings
    int damage;  // to the target at 200 past the water, or to the one at 400 behind an enemy at 200
  };
  const Case cases[] = {
      {"plain, water", plain, true, 0},
      {"scripted, water", scripted, true, 30},
      {"plain, through an enemy", plain, false, 15},
      {"scripted, at an enemy", scripted, false, 0},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    GameEntity* shooter = Player(1, -100, 1);
    GameEntity* target = nullptr;
    if (c.water) {
      Install({{{50, -256, -256}, {150, 256, 256}, "water_waist", kWater}});
      target = Target(200, 200);
    } else {
      Install({});
      Player(3, 200, 2);
      target = Target(200, 400);
    }
    target->health = 1000;
    FireFrom(shooter, c.weapon, muzzle, dir);
    EXPECT_EQ(1000 - target->health, c.damage) << c.name;
  }
}

// A glass pane of the world takes the bullet's damage and lets it on: 30 cracks it (at 25).
TEST_F(BulletCaseTest, AGlassPaneTakesTheBulletsDamage) {
  G_RegisterGlassDvars();
  const float origin[3] = {201, 0, 0};
  GlassMapData data{};
  data.paneRecords = reinterpret_cast<const uint8_t*>(origin);
  data.paneCount = 1;
  GlassMap map = {"maps/mp/mp_test.d3dbsp", &data};
  G_GlassInitFromMap(&map);
  Install({{{200, -256, -256}, {202, 256, 256}, "glass", 0x10, 1}});
  const float muzzle[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  FireFrom(nullptr, Add(AutomaticRifle().String(0, "q7_plain_mp").Int(1348, PENETRATE_TYPE_NONE)), muzzle, dir);
  EXPECT_EQ(G_GlassGetState(0), GLASS_CRACKED);
  G_GlassShutdown();
}

// An explosive bullet explodes where it hits, damaging what stands near; only players,
// turrets, helicopters and agents may fire one.
TEST_F(BulletCaseTest, ExplosiveBulletsExplodeAndOnlyCharactersAndMachinesFireThem) {
  Install({{{300, -256, -256}, {340, 256, 256}, "brick", 1}});
  const float muzzle[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  const uint32_t explosive = Add(AutomaticRifle()
                                     .String(0, "q7_explosive_mp")
                                     .Byte(3496, 1)
                                     .Float(2704, 1.0f)
                                     .Float(static_cast<int>(offsetof(WeaponDef, explosiveBulletRadiusFactor)), 0.5f));
  GameEntity* shooter = Player(1, -100, 1);
  GameEntity* near = Target(200, 260);  // 40 units before the wall, off the path
  near->currentOrigin[1] = 40.0f;
  SV_LinkEntity(near);
  FireFrom(shooter, explosive, muzzle, dir);
  EXPECT_LT(near->health, 1000) << "inside the 125-unit blast";
  GameEntity* mover = &G_GetEntities()[300];
  mover->inUse = 1;
  mover->s.number = 300;
  mover->s.eType = ET_SCRIPTMOVER;
  const std::string text = std::string("\x1f" "Explosive bullets are not supported for entities of type '") +
                           BG_GetEntityTypeName(ET_SCRIPTMOVER) + "'.";
  Q7_EXPECT_COM_ERROR(FireFrom(mover, explosive, muzzle, dir), ERR_DROP, text.c_str());
}

}  // namespace
