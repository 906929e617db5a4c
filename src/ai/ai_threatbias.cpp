/*
 * Keeps a small matrix of biases between groups and answers whether one sentient ignores another.
 * Names and matrix share one static record, where count is the next free index and starts at 1
 * because slot 0 is the default group. ThreatBias_Reset has to run before the first group is
 * created, or index 0 would be handed out.
 */
#include "ai/ai_threatbias.h"

#include <cstring>

#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t G_EFLAG_IGNORED_BY_AI = 0x4;

struct ThreatBiasGlobals {
  int count;
  uint32_t names[AI_MAX_THREAT_BIAS_GROUPS];
  int32_t bias[AI_MAX_THREAT_BIAS_GROUPS][AI_MAX_THREAT_BIAS_GROUPS];
};
ThreatBiasGlobals s_threatBias;

bool ValidGroup(int group) { return group >= 0 && group < AI_MAX_THREAT_BIAS_GROUPS; }

}  // namespace

// Group 0 is the default, unnamed group every sentient starts in: a script's first group is 1,
// so its members are never the sentients nobody put in a group.
void ThreatBias_Reset() {
  std::memset(&s_threatBias, 0, sizeof(s_threatBias));
  s_threatBias.count = 1;
}

// The references go first: the reset zeroes the ids and releases nothing itself.
void ThreatBias_ClearAll() {
  for (int i = 1; i < s_threatBias.count; i++) SL_RemoveRefToString(s_threatBias.names[i]);
  ThreatBias_Reset();
}

int ThreatBias_FindGroup(uint32_t name) {
  for (int i = 1; i < s_threatBias.count; i++) {
    if (s_threatBias.names[i] == name) return i;
  }
  return -1;
}

int ThreatBias_CreateGroup(uint32_t name) {
  const int found = ThreatBias_FindGroup(name);
  if (found >= 0) return found;
  // The count includes slot 0, so 15 named groups fit and a sixteenth gets -1.
  if (s_threatBias.count >= AI_MAX_THREAT_BIAS_GROUPS) return -1;
  // The group keeps its name: a freed string's id could come back as another name's.
  SL_AddRefToString(name);
  s_threatBias.names[s_threatBias.count] = name;
  return s_threatBias.count++;
}

uint32_t ThreatBias_GroupName(int group) { return ValidGroup(group) ? s_threatBias.names[group] : 0; }

int32_t ThreatBias_Get(int a, int b) { return ValidGroup(a) && ValidGroup(b) ? s_threatBias.bias[a][b] : 0; }

void ThreatBias_Set(int a, int b, int32_t bias) {
  if (ValidGroup(a) && ValidGroup(b)) s_threatBias.bias[a][b] = bias;
}

bool Sentient_IgnoresSentient(const Sentient* observer, const Sentient* other) {
  if (other->ignoreme) return true;
  if (const GameEntity* ent = other->ent) {
    if (ent->flags & G_EFLAG_IGNORED_BY_AI) return true;
    const GameEntity* owner = EntHandle_GetEnt(&ent->owner);
    if (owner && (owner->flags & G_EFLAG_IGNORED_BY_AI)) return true;
  }
  // The target's group picks the row. After ThreatBias_SetIgnore(1, 2), observers in group 2
  // ignore group 1, but not the reverse.
  return ThreatBias_Get(other->threatbiasgroup, observer->threatbiasgroup) == AI_THREAT_BIAS_IGNORE;
}

void ThreatBias_SetIgnore(int a, int b) { ThreatBias_Set(a, b, AI_THREAT_BIAS_IGNORE); }

// Fills columns of groups not yet created too, so a later group finds the bias already in place.
void ThreatBias_SetAgainstAll(int group, int32_t bias) {
  for (int b = 0; b < AI_MAX_THREAT_BIAS_GROUPS; b++) ThreatBias_Set(group, b, bias);
}
