// Bullets through walls of a collision map built in code: penetration uses up power by the
// thickness over each surface's depth, stops after five surfaces, and a weapon that does not
// penetrate stops at the first wall.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bgame/bg_penetration.h"
#include "bgame/bg_weapon_test_support.h"
#include "bgame/cm_area.h"
#include "bgame/cm_builder.h"
#include "bgame/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"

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
    TestRegisterRawFile(BULLET_PEN_TABLE_FILE, "BULLET_PEN_TABLE\\medium_wood_solid\\20\\medium_brick\\16");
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
