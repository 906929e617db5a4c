#pragma once
// The firefight scene the bullet benchmarks share: a collision map built in code with a floor
// and three thin wooden walls across the x axis, the penetration table, the game's bullet
// settings and a 12-pellet shotgun; shooter s stands at y = -400 + 45 s, aiming along +x.
// Include it once per benchmark program (it brings the builders' sources).

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "../tests/collision/cm_builder.cpp"
#include "bgame/bg_penetration.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/sv_world_trace.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/memory/scratch.h"
#include "database/db_local.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "server/server.h"


namespace bench_bullets {

constexpr int kShooters = 18;
constexpr int kPellets = 12;

struct Scene {
  CmMapBuilder builder;
  std::unique_ptr<WeaponBuilder> shotgun;
  uint32_t weapon = 0;
  std::vector<uint8_t> packed;
  RawFile table{};
  Scene() {
    Scratch_Init();
    DB_InitThread();
    ZoneRecord* zone = &g_dbLoad.zones[1];
    *zone = ZoneRecord{};
    std::snprintf(zone->name, sizeof(zone->name), "%s", "common_mp");
    zone->flags = 0x4;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = 1;
    g_dbLoad.currentZone = 1;
    const std::string text = "BULLET_PEN_TABLE\\small_wood_solid\\16";
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    packed.resize(length);
    compress(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    table = {BULLET_PEN_TABLE_FILE, static_cast<uint32_t>(length), static_cast<uint32_t>(text.size()),
             reinterpret_cast<const char*>(packed.data())};
    XAssetHeader slot = &table;
    DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
    BG_LoadBulletPenetrationTable();

    builder.AddBox(-2048, -2048, -16, 2048, 2048, 0);
    const uint16_t wood =
        builder.AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName("wood_solid")) << 20, 1);
    for (int w = 0; w < 3; w++) {
      CmBrushDesc wall{};
      const float x = 200.0f + 150.0f * static_cast<float>(w);
      const float mins[3] = {x, -1024, 0}, maxs[3] = {x + 2, 1024, 256};
      std::memcpy(wall.mins, mins, sizeof(mins));
      std::memcpy(wall.maxs, maxs, sizeof(maxs));
      for (uint16_t& face : wall.axialMaterial) face = wood;
      builder.AddBrush(wall);
    }
    CmInstall(&builder);
    CM_InitAreaTree();
    Dvar_Init();
    G_RegisterDamageDvars();
    G_RegisterBulletDvars();
    Dvar_RegisterInt(G_DVAR_TEAM_WHIZBY, "", 0, 0, 1, 0);
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
    g_sv.gentities = G_GetEntities();
    g_sv.numEntities = MAX_GENTITIES;
    BG_ClearWeaponTable();
    shotgun = std::make_unique<WeaponBuilder>(bg_test_weapons::SegmentedShotgun());
    shotgun->Int(static_cast<int>(offsetof(WeaponDef, pelletCount)), kPellets).Float(3248, 400.0f).Float(3252, 1200.0f);
    weapon = BG_SetupWeaponDef(shotgun->def(), nullptr, true);
  }
  WeaponFireParams Params(int shooter) const {
    WeaponFireParams wp = {};
    wp.forward[0] = 1.0f;
    wp.right[1] = -1.0f;
    wp.up[2] = 1.0f;
    wp.muzzle[1] = -400.0f + 45.0f * static_cast<float>(shooter);
    wp.muzzle[2] = 60.0f;
    wp.weapon = weapon;
    wp.weaponDef = BG_GetWeaponDef(weapon);
    return wp;
  }
};

// One tick of the scene's shots through the server's bullet code; shot counts the ticks.
inline void FireServerShots(const Scene* scene, int* shot) {
  for (int s = 0; s < kShooters; s++) {
    const WeaponFireParams wp = scene->Params(s);
    Bullet_FireWeapon(nullptr, 6.0f, &wp, nullptr, false, 1000 + 50 * ((*shot)++ & 1023), -1.0f);
  }
}

}  // namespace bench_bullets
