#pragma once
// What a level start reads from the zones: the mantle animations and the project's own
// location damage and bullet penetration tables, straight from their content sources.

#include <fstream>
#include <sstream>
#include <string>

#include "bgame/bg_mantle_test_assets.h"
#include "database/db_test_support.h"
#include "bgame/bg_penetration.h"
#include "game/g_hitloc.h"

inline std::string ContentInfoFile(const char* name) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/info/" + name + ".txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string ContentHitLocationTable() { return ContentInfoFile("mp_lochit_dmgtable"); }

inline void RegisterLevelAssets() {
  RegisterMantleAnims();
  TestRegisterRawFile(HITLOC_TABLE_FILE, ContentHitLocationTable());
  TestRegisterRawFile(BULLET_PEN_TABLE_FILE, ContentInfoFile("bullet_penetration_mp"));
}
