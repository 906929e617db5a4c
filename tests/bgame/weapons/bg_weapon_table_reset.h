#pragma once
// An empty weapon table in the current zone, for fixtures whose database is not a weapon test's:
// the "none" and default weapons registered and the definitions loaded.

#include <memory>
#include <vector>

#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/hunk.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"

inline void TestResetWeaponTable(std::vector<std::unique_ptr<WeaponBuilder>>& kept) {
  Com_ResetParseSessions();
  static const bool hunkReady = (Hunk_Init(), true);
  (void)hunkReady;
  BG_ClearWeaponTable();
  TestRegisterRawFile("mp/playeranimtypes.txt", "none\nrifle\npistol\n");
  for (const char* name : {"defaultweapon_mp", "none"}) {
    kept.push_back(std::make_unique<WeaponBuilder>(name));
    kept.back()->Register();
  }
  BG_ClearWeaponTable();
  BG_LoadWeaponDefs(false);
}
