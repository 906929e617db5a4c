#include "game/g_use.h"

#include "game/g_init.h"

namespace {

struct UseGlobals {
  ScriptedUseEntry scripted[G_MAX_SCRIPTED_USE_ENTITIES];
  int scriptedCount;
};

UseGlobals s_use;

int FindScripted(const GameEntity* entity) {
  for (int i = 0; i < s_use.scriptedCount; i++) {
    if (s_use.scripted[i].entity == entity) return i;
  }
  return -1;
}

}  // namespace

void G_ClearScriptedUseEntities() { s_use.scriptedCount = 0; }

void G_AddScriptedUseEntity(GameEntity* entity, GameEntity* user, uint32_t team, float score) {
  int at = FindScripted(entity);
  if (at < 0) {
    if (s_use.scriptedCount == G_MAX_SCRIPTED_USE_ENTITIES) return;
    at = s_use.scriptedCount++;
  }
  const int32_t side = team == scr_const.allies ? 2 : team == scr_const.axis ? 1 : 0;
  s_use.scripted[at] = {entity, user, score, side};
}

void G_RemoveScriptedUseEntity(GameEntity* entity) {
  const int at = FindScripted(entity);
  if (at < 0) return;
  for (int i = at + 1; i < s_use.scriptedCount; i++) s_use.scripted[i - 1] = s_use.scripted[i];
  s_use.scriptedCount--;
}

int G_GetScriptedUseCount() { return s_use.scriptedCount; }

const ScriptedUseEntry* G_GetScriptedUseEntry(int index) {
  return index >= 0 && index < s_use.scriptedCount ? &s_use.scripted[index] : nullptr;
}
