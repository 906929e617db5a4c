/*
 * Answers bot and agent questions from the match rules, a dvar and the environment callbacks,
 * chains the data table checksums, and applies spawn table rows to spawn points. Getters read the
 * active rules through one helper that puts an all-zero record in place of a null one, while
 * setters write to the editable record. A spawn change goes from a name and number to a key, from
 * the key to a row for the match, and from the row's action to new coordinates, which are then
 * dropped to the ground.
 */
#include "bgame/bg_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_environment.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "playerdata/match_rules.h"
#include "script/scr_stringlist.h"

const char* const g_dataTableChecksumNames[BG_DATA_TABLE_COUNT] = {
    "mp/perktable.csv",        "mp/allChallengesTable.csv", "mp/scriptClientData.csv",
    "mp/omnvars.csv",          "mp/spawnMod.csv",           "mp/costumeIdTable.csv",
    "mp/costumeModelTable.csv", "mp/costumeOverrideTable.csv",
};

namespace {

constexpr uint16_t BG_NO_ENTITY = 2047;
constexpr int SPAWN_COL_KEY = 0;
constexpr int SPAWN_COL_ACTION = 1;
// Origin and angles take three columns each, 2 to 4 and 5 to 7.
constexpr int SPAWN_COL_ORIGIN = 2;
constexpr int SPAWN_COL_ANGLES = 5;
constexpr int SPAWN_COL_MATCH = 8;
constexpr int SPAWN_COL_NAME1 = 9;

// No record is built on the render thread: it reads the switches as off.
const MatchRulesData* Active() {
  static const MatchRulesData kNone{};
  const MatchRulesData* rules = MatchRules_GetActiveData();
  return rules ? rules : &kNone;
}

// Clamps before narrowing because a bare cast would wrap: 256 would become 0 and -1 would become
// 255.
uint8_t ToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

float SpawnNumber(const StringTable* table, int row, int column) {
  const char* text = StringTable_GetColumnValueForRow(table, row, column);
  char* end;
  const float value = strtof(text, &end);
  // strtof stops at the first character it cannot use, so "12x" fails on the x. An empty cell
  // leaves end on the terminator and needs the test of its own.
  if (!text[0] || *end) {
    Com_Error(ERR_DROP, "%s row %d: '%s' in column %d is not a number", table->name, row, text, column);
  }
  return value;
}

// The last row for the key whose column 8 is the match, or -1.
int FindSpawnRow(const StringTable* table, const char* key, uint32_t match) {
  // Searches from the bottom up. With the key in rows 2, 5 and 9 and the match only in row 5, it
  // rejects 9, looks again from row 8 and returns 5. Going on from row - 1 guarantees that the
  // loop ends.
  for (int last = StringTable_GetRowCount(table) - 1; last >= 0;) {
    const int row = StringTable_LookupRowNumUpTo(table, SPAWN_COL_KEY, key, last);
    if (row < 0) return -1;
    if (SL_FindString(StringTable_GetColumnValueForRow(table, row, SPAWN_COL_MATCH)) == match) return row;
    last = row - 1;
  }
  return -1;
}

void TraceForDrop(bool onClient, TraceResult* result, const float* start, const float* end) {
  // Centre and half size: the box is 30 units square and 70 tall, with its bottom at the traced
  // point, so origins are at the feet.
  static const Bounds box = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  if (onClient) {
    BG_GetGameModuleCallbacks(GAME_MODULE_CGAME)->trace(result, start, end, &box, BG_NO_ENTITY, BG_DROP_CONTENT_MASK, 0);
  } else {
    g_gameModuleCallbacks.boxTrace(result, start, end, &box, BG_NO_ENTITY, BG_DROP_CONTENT_MASK, 0);
  }
}

void PointReached(const float* start, const float* end, float fraction, float* out) {
  for (int i = 0; i < 3; i++) out[i] = start[i] + fraction * (end[i] - start[i]);
}

}  // namespace

// ---- bots and agents ----

bool BG_AgentsEnabled() { return Active()->agents > 0; }

bool BG_BotsOverride() { return Dvar_GetBoolByHash(BG_DVAR_BOTS_OVERRIDE); }

// Only an online game that is not system link refuses bots, and the override lifts even that.
bool BG_AreBotsAllowed() {
  return BG_BotsOverride() || !g_bgEnvironment.isOnlineGame() || g_bgEnvironment.isSystemLink();
}

bool BG_BotsEnabledNoAgents() {
  return Active()->botsConnectType != 0 || BG_AreBotsAllowed() || Active()->ruleWord != 0 || g_bgEnvironment.virtualLobbyMode();
}

bool BG_BotsEnabled() { return BG_BotsEnabledNoAgents() || BG_AgentsEnabled(); }

int BG_GetBotsConnectType() { return Active()->botsConnectType; }

int BG_GetBotsDifficulty(int team) {
  return team >= 0 && team < BG_BOT_TEAM_COUNT ? Active()->botsDifficulty[team] : 0;
}

int BG_GetBotsTeamLimit(int team) { return team >= 0 && team < BG_BOT_TEAM_COUNT ? Active()->botsTeamLimit[team] : 0; }

void BG_SetBotsConnectType(int value) { MatchRules_GetEditableData()->botsConnectType = ToByte(value); }

void BG_SetBotsDifficulty(int team, int value) {
  if (team >= 0 && team < BG_BOT_TEAM_COUNT) MatchRules_GetEditableData()->botsDifficulty[team] = ToByte(value);
}

void BG_SetBotsTeamLimit(int team, int value) {
  if (team >= 0 && team < BG_BOT_TEAM_COUNT) MatchRules_GetEditableData()->botsTeamLimit[team] = ToByte(value);
}

// ---- data checks ----

uint32_t BG_GetDataTableChecksum() {
  uint32_t checksum = g_bgEnvironment.contentChecksum(0);
  for (const char* name : g_dataTableChecksumNames) {
    const StringTable* table = nullptr;
    // Each result seeds the next table's checksum, so a change in one table or in the order of the
    // names alters the final value.
    checksum = StringTable_GetChecksum(StringTable_GetAsset(name, &table), checksum);
  }
  return checksum;
}

// ---- spawn points ----

bool BG_GetSpawnModification(const StringTable* table, const char* name, int number, uint32_t match,
                             float* origin, float* angles, uint32_t* name1, uint32_t* name2, uint32_t* name3,
                             bool onClient) {
  if (!table || StringTable_GetRowCount(table) == 0 || !name) return true;
  char key[BG_SPAWN_KEY_SIZE];
  // Name "spawn" with number 3 gives the key "spawn:3". If formatting fails, the point is kept
  // unchanged.
  if (I_snprintf(key, sizeof(key), "%s:%d", name, number) < 0) return true;
  const int row = FindSpawnRow(table, key, match);
  if (row < 0) return true;
  const char* action = StringTable_GetColumnValueForRow(table, row, SPAWN_COL_ACTION);
  if (strcmp(action, "skip") == 0) return false;
  // Any action other than "skip" and "move" leaves the point and its names untouched.
  if (strcmp(action, "move") != 0) return true;
  // An empty first origin cell lets a "move" row change names alone. Once it is filled, the other
  // five cells must hold numbers too, since an empty one is an error.
  if (StringTable_GetColumnValueForRow(table, row, SPAWN_COL_ORIGIN)[0]) {
    for (int i = 0; i < 3; i++) {
      origin[i] = SpawnNumber(table, row, SPAWN_COL_ORIGIN + i);
      angles[i] = SpawnNumber(table, row, SPAWN_COL_ANGLES + i);
    }
    BG_DropToGround(origin, onClient);
  }
  uint32_t* names[] = {name1, name2, name3};
  for (int i = 0; i < 3; i++) {
    if (!names[i]) continue;
    const uint32_t id = SL_FindString(StringTable_GetColumnValueForRow(table, row, SPAWN_COL_NAME1 + i));
    if (id) *names[i] = id;
  }
  return true;
}

void BG_DropToGround(float* origin, bool onClient) {
  TraceResult trace;
  // Rises first, as far as the box can go. From z 100, a trace stopped at fraction 0.5 reaches z
  // 164, and the fall starts there.
  float up[3] = {origin[0], origin[1], origin[2] + BG_DROP_RAISE};
  float reached[3];
  TraceForDrop(onClient, &trace, origin, up);
  PointReached(origin, up, trace.fraction, reached);
  const float down[3] = {reached[0], reached[1], reached[2] - BG_DROP_DEPTH};
  float ground[3];
  TraceForDrop(onClient, &trace, reached, down);
  PointReached(reached, down, trace.fraction, ground);
  TraceForDrop(onClient, &trace, ground, ground);
  // Start and end are the same point, so origin receives ground whatever the fraction.
  PointReached(ground, ground, trace.fraction, origin);
}
