// Not built yet: the section table holds the names scripts use and the definitions set on it; the cac
// section follows the online flag alone; no local copy of the stats exists.
#include "playerdata/player_data_sections.h"

#include "online/platform/live_main.h"

namespace {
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
  const DDLDef* def = section >= 0 && section < PLAYERDATA_SECTION_COUNT ? s_sections[section].ddlDef : ddlDef;
  DDL_StateInit(out, def ? def : ddlDef);
}

int LiveStorage_GetSectionOffset(int section) {
  return section >= 0 && section < PLAYERDATA_SECTION_COUNT ? s_sections[section].byteOffset : 0;
}

void LiveStorage_SetSectionDef(int section, const DDLDef* ddlDef, int byteOffset) {
  if (section < 0 || section >= PLAYERDATA_SECTION_COUNT) return;
  s_sections[section].ddlDef = ddlDef;
  s_sections[section].byteOffset = byteOffset;
}

int LiveStorage_GetCacSection() { return Live_IsOnlineGame() ? 0 : 1; }

bool LiveStorage_GetPlayerDataRoot(DDLContext*, int, int) { return false; }

int LiveStorage_GetItemLockState(int, const DDLState*, const DDLState*, const StringTable*, int, int* reason) {
  if (reason) *reason = 0;
  return 0;
}

void LiveStorage_SetUnlockBit(int, uint32_t, int, bool) {}
void LiveStorage_SetPrivateCommonBit(int, uint32_t, int, bool) {}
int LiveStorage_GetExperience(int) { return 0; }
int LiveStorage_GetRankedInt(int, uint32_t) { return 0; }
bool LiveStorage_StatsValid(int) { return false; }
void LiveStorage_SetCommonInt(int, uint32_t, int) {}
