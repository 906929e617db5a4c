/*
 * Holds one set of entity baselines, read from the raw file that belongs to a map and game type
 * pair. ConstBaselines_Load checks the pair against a fixed table, looks the file up and unpacks
 * it into a static array; ConstBaselines_Get then serves records by index up to the count. A new
 * load replaces the old set, while the flag is separate and keeps its value across loads.
 */
#include "net/net_const_baselines.h"

#include <cstring>

#include "core/text/q_string.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"

namespace {

// The maps that ship baselines, each with the game types it has them for.
const char* const s_baselineMaps[CONST_BASELINE_MAP_COUNT][1 + CONST_BASELINE_GAMETYPES_PER_MAP] = {
    {"mp_shipment", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_dock", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_quarry", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_harbor", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_canal", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_foundry", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_relay", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_orchard", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_outpost", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_depot", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_summit", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_ridge", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_terrace", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_hangar", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_market", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
    {"mp_testmap2", "war", "dm", "dom", "conf", "sd", "ctf", "hp", "ball", "infect", "gun", "sr"},
};

// Only the first count states are valid; records from an earlier load may remain behind them.
struct ConstBaselinesGlobals {
  // The inflation writes a terminator after the text: one byte beyond the records.
  struct {
    EntityState states[CONST_BASELINE_MAX];
    char terminator;
  } area;
  int count;
  bool flag;
};

ConstBaselinesGlobals s_baselines;

// Matching ignores case. Column 0 of a row is the map, so game types run from 1 up to and
// including CONST_BASELINE_GAMETYPES_PER_MAP.
bool IsListed(const char* map, const char* gameType) {
  if (!map || !gameType) return false;
  for (const auto& row : s_baselineMaps) {
    if (I_stricmp(row[0], map) != 0) continue;
    for (int i = 1; i <= CONST_BASELINE_GAMETYPES_PER_MAP; i++) {
      if (I_stricmp(row[i], gameType) == 0) return true;
    }
  }
  return false;
}

const RawFile* FindFile(const char* map, const char* gameType) {
  if (!IsListed(map, gameType)) return nullptr;
  char name[CONST_BASELINE_NAME_SIZE];
  // For mp_dock and war the name is "mp/constBaselines/bl_pc_mp_dock_war.bin". The longest listed
  // pair, mp_shipment with infect, needs 46 characters of the 64-byte buffer.
  if (I_snprintf(name, sizeof(name), "mp/constBaselines/bl_%s_%s_%s.%s", "pc", map, gameType, "bin") < 0) {
    return nullptr;
  }
  const RawFile* file = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name, 0));
  if (!file || DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name)) return nullptr;
  return file;
}

}  // namespace

int ConstBaselines_GetMax() { return CONST_BASELINE_MAX; }
int ConstBaselines_GetCount() { return s_baselines.count; }

// The pointer leads into the static array, so the next load can change what it shows.
const EntityState* ConstBaselines_Get(int index) {
  return index >= 0 && index < s_baselines.count ? &s_baselines.area.states[index] : nullptr;
}

// The file's length is not looked at, so ConstBaselines_Load can still refuse a pair that exists
// here.
bool ConstBaselines_Exist(const char* map, const char* gameType) { return FindFile(map, gameType) != nullptr; }

bool ConstBaselines_Load(const char* map, const char* gameType) {
  // Cleared first, so that a failed load does not leave the previous map's baselines visible.
  s_baselines.count = 0;
  const RawFile* file = FindFile(map, gameType);
  constexpr uint32_t recordSize = sizeof(EntityState);
  if (!file || file->len == 0 || file->len % recordSize != 0 || file->len > CONST_BASELINE_MAX * recordSize) {
    return false;
  }
  // The size passed covers the whole area, including the byte after the records. With all 300
  // records present the terminator lands there, not outside the array. The count is set only
  // afterwards.
  DB_InflateRawFile(file, reinterpret_cast<char*>(&s_baselines.area), static_cast<int>(sizeof(s_baselines.area)));
  s_baselines.count = static_cast<int>(file->len / recordSize);
  return true;
}

bool ConstBaselines_GetFlag() { return s_baselines.flag; }
void ConstBaselines_SetFlag(bool on) { s_baselines.flag = on; }
