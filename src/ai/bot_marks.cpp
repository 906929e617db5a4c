/*
 * Keeps entity numbers in a fixed table without duplicates, reusing entries whose entity is no
 * longer in use.
 */
#include "ai/bot_marks.h"

#include "game/g_level.h"
#include "game/g_records.h"

namespace {

struct BotMarkGlobals {
  uint16_t entities[BOT_MARKED_ENTITIES];
};
// Zero is a valid entity number, so the table cannot start zero-filled.
BotMarkGlobals s_botMarks = [] {
  BotMarkGlobals g;
  for (uint16_t& e : g.entities) e = BOT_MARK_FREE;
  return g;
}();

bool Bot_MarkIsFree(uint16_t n) { return n >= MAX_GENTITIES || !G_GetEntities()[n].inUse; }

}  // namespace

bool Bot_AddMarkedEntity(const GameEntity* ent) {
  // Searched to the end first, as a free entry may precede the one already listing the entity.
  for (uint16_t e : s_botMarks.entities) {
    if (e == ent->s.number) return true;
  }
  for (uint16_t& e : s_botMarks.entities) {
    if (e == BOT_MARK_FREE || Bot_MarkIsFree(e)) {
      e = ent->s.number;
      return true;
    }
  }
  return false;
}

void Bot_RemoveMarkedEntity(const GameEntity* ent) {
  for (uint16_t& e : s_botMarks.entities) {
    if (e == ent->s.number) e = BOT_MARK_FREE;
  }
}

void Bot_ClearMarkedEntities() {
  for (uint16_t& e : s_botMarks.entities) e = BOT_MARK_FREE;
}

const uint16_t* Bot_GetMarkedEntities() { return s_botMarks.entities; }
