// Not built yet: the game type the rules apply and the two storage files of saved rule sets, kept in memory for the running program.

#include <cstring>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "playerdata/match_rules.h"
#include "server/sv_maplist.h"

namespace {

struct MatchRulesSavedSlot {
  bool used;
  int32_t stamp;
  uint8_t data[MATCH_RULES_DATA_SIZE];
};

struct MatchRulesStore {
  MatchRulesSavedSlot slots[2][MATCH_RULES_SAVED_SLOTS];
  int32_t nextStamp;
};
MatchRulesStore s_store;

MatchRulesSavedSlot* Slot(int source, int slot) {
  if (source != MATCH_RULES_SOURCE_HISTORY) source = MATCH_RULES_SOURCE_SAVE;
  if (slot < 0 || slot >= MATCH_RULES_SAVED_SLOTS) return nullptr;
  return &s_store.slots[source][slot];
}

}  // namespace

void MatchRules_ApplyGametype(const uint8_t*) {}
void MatchRules_LoadDefaultData(MatchRulesData*) {}
bool MatchRules_IsFastFileDefault(const uint8_t*) { return false; }

const char* MatchRules_GetLocalizedName(const char* customName, const char* gametype, const char*) {
  if (customName && customName[0]) return customName;
  return gametype && gametype[0] ? gametype : nullptr;
}


bool MatchRules_GetMetaData(const uint8_t*, int, int source, int slot, int field, MatchRulesMetaValue* out) {
  out->kind = MatchRulesMetaValue::NONE;
  out->number = 0;
  out->text = nullptr;
  const MatchRulesSavedSlot* saved = Slot(source, slot);
  if (!saved) return false;
  if (field == MATCH_RULES_META_NONE) return true;
  if (!saved->used) {
    out->kind = MatchRulesMetaValue::TEXT;
    out->text = "";
    return true;
  }
  if (field == MATCH_RULES_META_TIMESTAMP) {
    out->kind = MatchRulesMetaValue::NUMBER;
    out->number = saved->stamp;
    return true;
  }
  out->kind = MatchRulesMetaValue::TEXT;
  out->text = MatchRules_GetGametype(saved->data);
  if (field == MATCH_RULES_META_GAMETYPE) out->text = MapList_GetGameTypeDisplayName(out->text);
  return true;
}

void MatchRules_ClearMetaDataCache() {}

bool MatchRules_LoadSaved(uint8_t* buffer, int, int source, int slot) {
  const MatchRulesSavedSlot* saved = Slot(source, slot);
  if (!saved || !saved->used) return false;
  memcpy(buffer, saved->data, MATCH_RULES_DATA_SIZE);
  return true;
}

bool MatchRules_SaveRecipe(const uint8_t* buffer, int, int source, int slot) {
  MatchRulesSavedSlot* saved = Slot(source, slot);
  if (!saved) return false;
  memcpy(saved->data, buffer, MATCH_RULES_DATA_SIZE);
  saved->used = true;
  saved->stamp = ++s_store.nextStamp;
  return true;
}

void MatchRules_SaveHistory(const uint8_t* buffer, int controller, int, int slot) {
  MatchRules_SaveRecipe(buffer, controller, MATCH_RULES_SOURCE_HISTORY, slot);
}
