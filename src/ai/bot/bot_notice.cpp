/*
 * Filters out null, free, sentient-less and world entities, then marks the sentient as a threat
 * before raising the perception event.
 */
#include "ai/bot/bot_notice.h"

#include "ai/ai_brain.h"
#include "game/g_records.h"

namespace {

constexpr uint8_t BRAIN_REASON_NOTICED = 18;

}  // namespace

void Bot_NoticeEntity(BotBrain* brain, GameEntity* ent) {
  if (!brain || !ent || !ent->inUse || !ent->sentient || ent->s.number == ENTITYNUM_WORLD) return;
  Brain_MarkThreat(brain, ent->sentient);
  AI_SentientEvent(brain, ent->sentient, BRAIN_REASON_NOTICED);
}
