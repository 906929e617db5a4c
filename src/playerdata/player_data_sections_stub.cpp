// Not built yet: the section table holds the names scripts use and the definitions set on it; the cac
// section follows the online flag alone; no local copy of the stats exists.
#include "playerdata/player_data_sections.h"

#include <vector>

#include "core/config/dvar.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage_init.h"

namespace {
// On: section roots come from the table; off: every root is its definition's own.
constexpr uint32_t PLAYERDATA_DVAR_SECTION_ROOTS = 0xAE32A815;
constexpr int PLAYERDATA_MATCH_DATA_OFFSET = 3720;
constexpr int PLAYERDATA_CONTROLLERS = 4;
DDLContext s_images[PLAYERDATA_CONTROLLERS];
// What tests put in place of player data: the stats' validity and the unlock rows' lock states.
struct StandInLockStates {
  bool statsValid;
  std::vector<uint8_t> states;
};
StandInLockStates s_standIn[PLAYERDATA_CONTROLLERS];
PlayerDataSection s_sections[PLAYERDATA_SECTION_COUNT] = {
    {"rankedMatchData", nullptr, {}, 0, 0}, {"privateMatchData", nullptr, {}, 0, 0}, {nullptr, nullptr, {}, 0, 0},
    {nullptr, nullptr, {}, 0, 0},          {"commonData", nullptr, {}, 0, 0},       {nullptr, nullptr, {}, 0, 0},
};
}  // namespace

uint32_t LiveStorage_HashSectionNameX31(const char* name) {
  uint32_t h = 0;
  for (const char* c = name; *c; c++) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  return h;
}

uint32_t LiveStorage_HashSectionName(const char* text) {
  if (!text[0]) return 0;
  uint32_t value = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return LiveStorage_HashSectionNameX31(text);
    value = value * 10 + static_cast<uint32_t>(*c - '0');
  }
  return value;
}

int LiveStorage_FindSectionByHash(uint32_t hash) {
  for (int i = 0; i < PLAYERDATA_SECTION_COUNT; i++) {
    if (s_sections[i].name && LiveStorage_HashSectionNameX31(s_sections[i].name) == hash) return i;
  }
  return PLAYERDATA_SECTION_INVALID;
}

const DDLDef* LiveStorage_GetSectionDef(int section) {
  return section >= 0 && section < PLAYERDATA_SECTION_COUNT ? s_sections[section].ddlDef : nullptr;
}

void LiveStorage_GetSectionRootState(const DDLDef* ddlDef, DDLState* out, int section) {
  const bool inTable = section >= 0 && section < PLAYERDATA_SECTION_COUNT;
  const Dvar* roots = Dvar_FindByHash(PLAYERDATA_DVAR_SECTION_ROOTS);
  if (inTable && s_sections[section].root.isValid && (!roots || Dvar_GetBool(roots))) {
    // The member's place in the definition the caller's buffer is bound with.
    *out = s_sections[section].root;
    out->ddlDef = ddlDef ? ddlDef : out->ddlDef;
    return;
  }
  const DDLDef* def = inTable ? s_sections[section].ddlDef : ddlDef;
  DDL_StateInit(out, def ? def : ddlDef);
}

int LiveStorage_GetSectionOffset(int section) {
  return section >= 0 && section < PLAYERDATA_SECTION_COUNT ? s_sections[section].byteOffset : 0;
}

void LiveStorage_SetSectionDef(int section, const DDLDef* ddlDef, int byteOffset) {
  if (section < 0 || section >= PLAYERDATA_SECTION_COUNT) return;
  s_sections[section].ddlDef = ddlDef;
  s_sections[section].byteOffset = byteOffset;
  s_sections[section].root = DDLState{};
}

// The section's root: the member of the section's name below the definition's root.
static bool LiveStorage_SetSectionRoot(int section, const DDLDef* ddlDef, int byteOffset) {
  DDLState root, member;
  DDL_StateInit(&root, ddlDef);
  if (!DDL_StateMoveToName(&root, &member, s_sections[section].name)) return false;
  LiveStorage_SetSectionDef(section, ddlDef, byteOffset);
  s_sections[section].root = member;
  s_sections[section].nameHash = LiveStorage_HashSectionNameX31(s_sections[section].name);
  return true;
}

void LiveStorage_InitSections() {
  Dvar_RegisterBool(PLAYERDATA_DVAR_SECTION_ROOTS, "", true, 0);
  const DDLDef* common = DDL_GetLatestDefByName("mp/commondata.ddl");
  const DDLDef* match = DDL_GetLatestDefByName("mp/playerdata.ddl");
  if (!common || !match) return;
  LiveStorage_SetSectionRoot(PLAYERDATA_SECTION_COMMON, common, 0);
  LiveStorage_SetSectionRoot(PLAYERDATA_SECTION_RANKED, match, PLAYERDATA_MATCH_DATA_OFFSET);
  LiveStorage_SetSectionRoot(PLAYERDATA_SECTION_PRIVATE, match, PLAYERDATA_MATCH_DATA_OFFSET);
}

int LiveStorage_GetCacSection() { return Live_IsOnlineGame() ? 0 : 1; }

bool LiveStorage_GetPlayerDataRoot(DDLContext* out, int controller, int) {
  if (controller < 0 || controller >= PLAYERDATA_CONTROLLERS || !s_images[controller].buff) return false;
  *out = s_images[controller];
  return true;
}

void LiveStorage_SetPlayerDataForTest(int controller, const DDLContext* context) {
  if (controller < 0 || controller >= PLAYERDATA_CONTROLLERS) return;
  s_images[controller] = context ? *context : DDLContext{};
}

int LiveStorage_GetItemLockState(int, const DDLState*, const DDLState*, const StringTable*, int, int* reason) {
  if (reason) *reason = 0;
  return 0;
}

void LiveStorage_SetUnlockBit(int, uint32_t, int, bool) {}
void LiveStorage_SetPrivateCommonBit(int, uint32_t, int, bool) {}
int LiveStorage_GetExperience(int) { return 0; }
int LiveStorage_GetRankedInt(int, uint32_t) { return 0; }
bool LiveStorage_AreStatsValid(int controller) {
  return controller >= 0 && controller < PLAYERDATA_CONTROLLERS && s_standIn[controller].statsValid;
}

int LiveStorage_GetItemLockStateForClient(int localClient, const StringTable* table, int row) {
  if (localClient >= 0 && localClient < PLAYERDATA_CONTROLLERS) {
    const std::vector<uint8_t>& states = s_standIn[localClient].states;
    if (row >= 0 && static_cast<size_t>(row) < states.size()) return states[static_cast<size_t>(row)];
  }
  int reason = 0;
  return LiveStorage_GetItemLockState(localClient, nullptr, nullptr, table, row, &reason);
}

void LiveStorage_SetStandInLockStates(int controller, bool statsValid, const uint8_t* states, int count) {
  if (controller < 0 || controller >= PLAYERDATA_CONTROLLERS) return;
  s_standIn[controller].statsValid = statsValid;
  s_standIn[controller].states.assign(states, states + (count > 0 ? count : 0));
}
void LiveStorage_SetCommonInt(int, uint32_t, int) {}
