// The Engine library's combat-record rows: per-weapon bests and totals over a script's list of
// weapons, the most-earned score streak, and the time played per game mode.

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/text/ddl_buffer.h"
#include "core/text/q_string.h"
#include "playerdata/live_storage_progress.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui_engine_media.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Includes the terminator: a weapon name longer than 119 characters is cut in the result, though
// its stats are still found by the hash of the full name.
constexpr int LUI_BEST_NAME_SIZE = 120;
constexpr int LUI_TIME_TEXT_SIZE = 128;

// The definitions store member names by their x31 hash; a hash goes on over appended text.
constexpr uint32_t HashX31(const char* text, uint32_t h = 0) {
  // Each byte is sign-extended explicitly, so bytes above 0x7F hash alike whether or not the
  // platform's char is signed. "ab" gives 97 * 31 + 98 = 3105. Overflow wraps, as the type is
  // unsigned.
  for (; *text; text++) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
  return h;
}
constexpr uint32_t kWeaponStats = HashX31("weaponStats");
constexpr uint32_t kAwards = HashX31("awards");

// The values index kWeaponStatHashes, so both lists must keep the same order.
enum WeaponStat { WS_SHOTS, WS_KILLS, WS_TIME_IN_USE, WS_HITS, WS_DEATHS, WS_HEADSHOTS, WS_HIPFIRE_KILLS, WS_COUNT };
constexpr uint32_t kWeaponStatHashes[WS_COUNT] = {
    HashX31("shots"), HashX31("kills"),     HashX31("timeInUse"),    HashX31("hits"),
    HashX31("deaths"), HashX31("headShots"), HashX31("hipfirekills"),
};

// The value and the name mean something only when found is set; a zeroed record is an empty one.
struct BestRecord {
  bool found;
  bool showAsPercent;
  float value;
  char name[LUI_BEST_NAME_SIZE];
};

// Indexes both the records and kCategoryFields; a new category needs its field name at the same
// position.
enum Category {
  CAT_LETHAL,
  CAT_USED,
  CAT_ACCURATE,
  CAT_HEADSHOTS,
  CAT_ADS_KILLS,
  CAT_HIPFIRE_KILLS,
  CAT_TIME_IN_USE,
  CAT_COUNT
};
constexpr const char* kCategoryFields[CAT_COUNT] = {"MostLethal",   "MostUsed",         "MostAccurate", "MostHeadshots",
                                                    "MostADSKills", "MostHipfireKills", "MostTimeInUse"};

// A later weapon takes a category only with a strictly greater value.
void Compete(BestRecord* best, float value, const char* name) {
  // The first entry is taken whatever its value, and on a tie the weapon listed earlier stays.
  if (best->found && value <= best->value) return;
  best->found = true;
  best->value = value;
  snprintf(best->name, sizeof(best->name), "%s", name);
}

// Expects the result table on top of the stack and leaves it there. An empty record adds no field,
// so the script reads nil for that category.
void PushBest(lua_State* L, const char* field, const BestRecord& best) {
  if (!best.found) return;
  lua_createtable(L, 0, 4);
  LUI_PushBool(L, true);
  lua_setfield(L, -2, "gotWeapon");
  lua_pushstring(L, best.name);
  lua_setfield(L, -2, "name");
  LUI_PushFloat(L, best.value);
  lua_setfield(L, -2, "val");
  LUI_PushBool(L, best.showAsPercent);
  lua_setfield(L, -2, "showValAsPercent");
  // Pops the finished sub-table into the result table beneath it.
  lua_setfield(L, -2, field);
}

void SetNumber(lua_State* L, const char* field, float value) {
  LUI_PushFloat(L, value);
  lua_setfield(L, -2, field);
}

// The controller and the list arguments: a number and a table (or a value indexed through its
// metatable).
int ListArgs(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  // A userdata passes on its type alone; whether it can be indexed shows at the first
  // lua_gettable, which honours metatables and raises an error if there is no way to index it.
  if (!lua_istable(L, 2) && lua_type(L, 2) != LUA_TUSERDATA) LUI_RaiseEmptyError(L);
  return controller;
}

// The list's element i on the top of the stack as a text; null (and nothing left pushed) at the
// first nil. A number's text replaces it on the stack.
const char* PushListName(lua_State* L, int i) {
  lua_pushinteger(L, i);
  lua_gettable(L, 2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  // The caller must pop the element when done with the name, and not before: the text belongs to
  // the Lua string and is sure to live only while that is on the stack.
  const char* name = LUI_ToStringArg(L, lua_gettop(L));
  if (!name) LUI_RaiseEmptyError(L);
  return name;
}

// Follows the path weaponStats, weapon, stat by hash, so no weapon name is needed beyond its hash.
int ReadWeaponStat(const DDLContext* context, uint32_t weapon, WeaponStat stat) {
  const uint32_t path[3] = {kWeaponStats, weapon, kWeaponStatHashes[stat]};
  return LiveStorage_GetIntByHashPath(path, 3, context, PLAYERDATA_SECTION_RANKED);
}

struct WeaponTotals {
  float kills, deaths, headShots, shots, hits, timeInUse;
};

// Leaves out zero and negative stats, so a bad reading cannot lower a total.
void AddPositive(float* total, int value) {
  if (value > 0) *total += static_cast<float>(value);
}

// Walks the script's list once, entering each weapon in the categories and adding it to the
// totals, then builds the result table. Without player data it returns nothing.
int GetCombatRecordWeaponStatsData(lua_State* L) {
  const int controller = ListArgs(L);
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED)) return 0;
  BestRecord best[CAT_COUNT] = {};
  // The value itself stays a fraction: 30 hits from 120 shots is stored as 0.25, and the flag
  // tells the script to show it as a percentage.
  best[CAT_ACCURATE].showAsPercent = true;
  WeaponTotals totals = {};
  for (int i = 1;; i++) {
    const char* name = PushListName(L, i);
    if (!name) break;
    const uint32_t weapon = HashX31(name);
    const int shots = ReadWeaponStat(&context, weapon, WS_SHOTS);
    const int kills = ReadWeaponStat(&context, weapon, WS_KILLS);
    const int timeInUse = ReadWeaponStat(&context, weapon, WS_TIME_IN_USE);
    // Handled before the skip below, so a weapon carried but never fired still counts towards the
    // time in use.
    if (timeInUse > 0) {
      totals.timeInUse += static_cast<float>(timeInUse);
      Compete(&best[CAT_TIME_IN_USE], static_cast<float>(timeInUse), name);
    }
    if (shots < 1 && kills < 1) {
      // The name must be popped here too, as continue passes over the pop at the end of the loop
      // and the stack would grow with each skipped weapon.
      lua_pop(L, 1);
      continue;
    }
    const int hits = ReadWeaponStat(&context, weapon, WS_HITS);
    const int deaths = ReadWeaponStat(&context, weapon, WS_DEATHS);
    const int headShots = ReadWeaponStat(&context, weapon, WS_HEADSHOTS);
    const int hipfireKills = ReadWeaponStat(&context, weapon, WS_HIPFIRE_KILLS);
    // The difference is taken in 64 bits so that extreme stored values cannot overflow, and is
    // held at 0 or above: 50 kills with 12 from the hip leave 38, while 5 with 8 leave 0.
    const int64_t adsKills = static_cast<int64_t>(kills) - hipfireKills > 0 ? static_cast<int64_t>(kills) - hipfireKills : 0;
    if (kills > 0) Compete(&best[CAT_LETHAL], static_cast<float>(kills), name);
    if (shots > 0) Compete(&best[CAT_USED], static_cast<float>(shots), name);
    // A weapon can get this far on kills alone, so the shots are tested again before the division.
    if (shots >= 1 && hits > 0) {
      Compete(&best[CAT_ACCURATE], static_cast<float>(hits) / static_cast<float>(shots), name);
    }
    if (headShots > 0) Compete(&best[CAT_HEADSHOTS], static_cast<float>(headShots), name);
    if (adsKills > 0) Compete(&best[CAT_ADS_KILLS], static_cast<float>(adsKills), name);
    if (hipfireKills > 0) Compete(&best[CAT_HIPFIRE_KILLS], static_cast<float>(hipfireKills), name);
    AddPositive(&totals.kills, kills);
    AddPositive(&totals.deaths, deaths);
    AddPositive(&totals.headShots, headShots);
    AddPositive(&totals.shots, shots);
    AddPositive(&totals.hits, hits);
    lua_pop(L, 1);
  }
  // Room for the categories and the six totals set below; Lua takes the size as a hint.
  lua_createtable(L, 0, CAT_COUNT + 6);
  for (int c = 0; c < CAT_COUNT; c++) PushBest(L, kCategoryFields[c], best[c]);
  SetNumber(L, "TotalKills", totals.kills);
  SetNumber(L, "TotalHeadShots", totals.headShots);
  // Divides the sums instead of averaging the weapons: 10 hits of 20 and 90 of 100 give 100 / 120,
  // about 0.83, not 0.70.
  SetNumber(L, "TotalAccuracy", totals.hits > 0 && totals.shots > 0 ? totals.hits / totals.shots : 0.0f);
  // Without deaths the ratio is the kill count itself: 12 kills give 12 with no deaths and 1.5
  // with 8.
  const float kd = totals.kills > 0 ? (totals.deaths > 0 ? totals.kills / totals.deaths : totals.kills) : 0.0f;
  SetNumber(L, "TotalKD", kd);
  SetNumber(L, "TotalShots", totals.shots);
  SetNumber(L, "TimeInUse", totals.timeInUse);
  return 1;
}

int GetScoreStreaksStatsData(lua_State* L) {
  const int controller = ListArgs(L);
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_COMMON)) return 0;
  BestRecord best = {};
  for (int i = 1;; i++) {
    const char* name = PushListName(L, i);
    if (!name) break;
    // "%s_earned" hashed as it goes: a long streak name is never cut.
    const uint32_t path[2] = {kAwards, HashX31("_earned", HashX31(name))};
    const int count = LiveStorage_GetIntByHashPath(path, 2, &context, PLAYERDATA_SECTION_COMMON);
    if (!best.found && count >= 1) Compete(&best, static_cast<float>(count), name);
    // The record holds its own copy of the name, so the list element can go.
    lua_pop(L, 1);
  }
  lua_newtable(L);
  PushBest(L, "MostEarned", best);
  return 1;
}

// ---- time played ----

// Hundredths of a second played in the mode ("sp", "so", "mp" or "total"); 0 for any other.
int64_t TimePlayedReading(int controller, const char* mode) {
  // The three times are read whatever the mode, since the total needs them all; mode names match
  // without regard to case.
  const int64_t sp = GamerProfile_GetTimePlayedSP(controller);
  const int64_t so = GamerProfile_GetTimePlayedSO(controller);
  const int64_t mp = GamerProfile_GetTimePlayedMP(controller);
  if (!I_stricmp(mode, "sp")) return sp;
  if (!I_stricmp(mode, "so")) return so;
  if (!I_stricmp(mode, "mp")) return mp;
  if (!I_stricmp(mode, "total")) return sp + so + mp;
  return 0;
}

int GetTimePlayed(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  const char* mode = LUI_ToStringArg(L, 1);
  if (!mode) LUI_RaiseEmptyError(L);
  // The time is that of the first active controller; the script names only the mode and, if it
  // likes, a unit.
  const int64_t t = TimePlayedReading(CL_GetFirstActiveControllerIndex(), mode);
  // 9012345 hundredths are 90123 seconds and 45 hundredths, which split into 1 day, 1 hour, 2
  // minutes and 3 seconds. Each part is the remainder below the next larger unit, not a total in
  // that unit.
  const int64_t s = t / 100;
  const int centiseconds = static_cast<int>(t % 100);
  const int days = static_cast<int>(s / 86400);
  const int hours = static_cast<int>(s / 3600 - static_cast<int64_t>(days) * 24);
  const int minutes = static_cast<int>((s / 60) % 60);
  const int seconds = static_cast<int>(s % 60);
  const int type = lua_gettop(L) >= 2 ? lua_type(L, 2) : LUA_TNONE;
  // A second argument that is neither text nor number is treated like an absent one and leads to
  // the colon-separated text at the end.
  const char* unit = type == LUA_TSTRING || type == LUA_TNUMBER ? LUI_ToStringArg(L, 2) : "";
  const struct {
    const char* unit;
    int value;
  } kNumbers[] = {{"days", days}, {"hours", hours}, {"minutes", minutes}, {"seconds", seconds}, {"centiseconds", centiseconds}};
  for (const auto& n : kNumbers) {
    // I_stricmp gives 0 on a match, so any other result moves on to the next unit. A match returns
    // a number, where the forms below return text.
    if (I_stricmp(unit, n.unit)) continue;
    LUI_PushInt(L, n.value);
    return 1;
  }
  char text[LUI_TIME_TEXT_SIZE];
  if (!I_stricmp(unit, "hms") || !I_stricmp(unit, "dhms")) {
    char fields[4][16];
    snprintf(fields[0], sizeof(fields[0]), "%d", days);
    snprintf(fields[1], sizeof(fields[1]), "%02d", hours);
    snprintf(fields[2], sizeof(fields[2]), "%02d", minutes);
    snprintf(fields[3], sizeof(fields[3]), "%02d", seconds);
    const bool withDays = !I_stricmp(unit, "dhms");
    const char* params[4] = {fields[0], fields[1], fields[2], fields[3]};
    // For "hms" the pointer steps past the days, so the first parameter of that text is the hours,
    // from 0 to 23. The count must match the pointer: 4 from the start, 3 from the second field.
    LUI_TranslateWithParams(withDays ? "MENU_SP_TIME_PLAYED_DHMS" : "MENU_SP_TIME_PLAYED_HMS", withDays ? params : params + 1,
                            withDays ? 4 : 3, text, sizeof(text));
  } else {
    // The time in the example above comes out as 1:01:02:03:45.
    snprintf(text, sizeof(text), "%i:%02d:%02d:%02d:%02d", days, hours, minutes, seconds, centiseconds);
  }
  lua_pushstring(L, text);
  return 1;
}

// As in the other groups, the null row is the only mark of the table's end.
const LUILibraryRow kCombatRecordRows[] = {
    {"GetCombatRecordWeaponStatsData", GetCombatRecordWeaponStatsData},
    {"GetScoreStreaksStatsData", GetScoreStreaksStatsData},
    {"GetTimePlayed", GetTimePlayed},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineCombatRecordRows() { return kCombatRecordRows; }
