#pragma once
// What an AI brain knows of the other sentients and how it learns it. Server thread only.

#include <cstdint>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"

// Perception reasons, also the third value of "known_event".
enum BrainReason : uint8_t {
  BRAIN_REASON_NEW_ENEMY = 3,
  BRAIN_REASON_KILLER = 5,
  BRAIN_REASON_EXPLOSION = 6,
  BRAIN_REASON_GUNSHOT = 9,
  BRAIN_REASON_TEAM_SHOT = 10,
  BRAIN_REASON_SILENCED_SHOT = 11,
  BRAIN_REASON_BULLET = 12,
  BRAIN_REASON_PROJECTILE = 13,
  BRAIN_REASON_PROXIMITY = 17,
  BRAIN_REASON_ATTEND = 18,  // a script's attend order
  BRAIN_REASON_NOTED = 19,  // told by a script
  BRAIN_REASON_SIGHT = 24,
};

SentientInfo* Brain_GetRecord(BotBrain* brain, const Sentient* target);
// False when the bot's reaction filter dropped the event.
bool AI_SentientEvent(BotBrain* brain, Sentient* target, uint8_t reason);
// What a perception records (the time, the target's origin and nearest node), without telling
// anyone.
void AI_RecordSentientPosition(BotBrain* brain, Sentient* target, uint8_t kind);
void Brain_MarkThreat(BotBrain* brain, const Sentient* target);
// Learns the target at the point and node with the reason and tells the brain's entity
// ("known_event"), as a perception does.
void Brain_ReportSentientAt(BotBrain* brain, Sentient* target, const float* pos, PathNode* node, uint8_t reason);
// Only when nothing was learnt of the target for ten seconds.
void Brain_NoteSentientAt(BotBrain* brain, Sentient* target, const float* pos, uint8_t reason);
// Takes the other brain's record of the target when it is newer.
void Brain_CopyRecordFrom(BotBrain* brain, const BotBrain* other, int targetIndex, uint8_t reason);
void Brain_ForgetSentient(BotBrain* brain, Sentient* target);
// Nothing known, or known for 2000 ms or more.
bool Brain_NotSeenRecently(BotBrain* brain, const Sentient* target);
