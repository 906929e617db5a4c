#pragma once
// What a level start reads from the zones: the mantle animations and the project's own
// location damage table, straight from its content source.

#include <fstream>
#include <sstream>
#include <string>

#include "bgame/bg_mantle_test_assets.h"
#include "database/db_test_support.h"
#include "game/g_hitloc.h"

inline std::string ContentHitLocationTable() {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/info/mp_lochit_dmgtable.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void RegisterLevelAssets() {
  RegisterMantleAnims();
  TestRegisterRawFile(HITLOC_TABLE_FILE, ContentHitLocationTable());
}
