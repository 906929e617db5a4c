/*
 * Maintains what each brain believes about other sentients: where a target was last known to be,
 * when, and for what reason. Fresh sightings pass a veto by the bot behaviour, are written to the
 * target's record and are then announced to script. Other entry points skip the veto, the
 * announcement or both, so the choice of function decides who hears of the news.
 */
#include "ai/ai_brain.h"

#include <cstring>

#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_reactions.h"
#include "ai/bot_behaviour.h"
#include "ai/sv_agent_query.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t BRAIN_RECENT_MS = 2000;
constexpr int32_t BRAIN_NOTE_AFTER_MS = 10000;

int32_t LevelTime() { return G_GetLevel()->time; }

// Overwrites the record silently; Learn adds the script notification.
SentientInfo* Remember(BotBrain* brain, Sentient* target, const float* pos, PathNode* node, uint8_t reason) {
  SentientInfo* info = Brain_GetRecord(brain, target);
  info->lastKnownTime = LevelTime();
  std::memcpy(info->lastKnownPos, pos, sizeof(info->lastKnownPos));
  // Positions on moving ground are kept in the world frame.
  info->lastKnownGround = ENTITYNUM_NONE;
  info->lastKnownNode = node;
  info->lastKnownReason = reason;
  return info;
}

void Learn(BotBrain* brain, Sentient* target, const float* pos, PathNode* node, uint8_t reason) {
  const SentientInfo* info = Remember(brain, target, pos, node, reason);
  // The record is already written by now, so it is kept even when script cannot be told.
  if (!Scr_IsSystemActive() || !brain->ent) return;
  Scr_AddVector(info->lastKnownPos);
  Scr_AddInt(info->lastKnownTime);
  Scr_AddInt(reason);
  if (target->ent) {
    Scr_PushEntity(target->ent);
  } else {
    // Fills the target's place, so that four values are always pushed to match the count given to
    // the notify.
    Scr_AddUndefined();
  }
  Scr_NotifyEntity(brain->ent, scr_const.known_event, 4);
}

// Entities that are neither bots nor agents never refuse. A refusal also raises the unaware event,
// so call this once per sighting.
bool Refused(BotBrain* brain, Sentient* target, uint8_t reason) {
  if (!brain->ent || !SV_IsBotOrAgent(brain->ent) || SV_BotTakeSentientEvent(brain->ent, target, reason)) return false;
  SV_BotUnawareEvent(brain, target, reason);
  return true;
}

}  // namespace

SentientInfo* Brain_GetRecord(BotBrain* brain, const Sentient* target) {
  // The modulo keeps the subscript inside the table.
  return &brain->infos[Sentient_GetIndex(target) % AI_MAX_SENTIENTS];
}

bool AI_SentientEvent(BotBrain* brain, Sentient* target, uint8_t reason) {
  if (!target || Refused(brain, target, reason)) return false;
  float origin[3];
  Sentient_GetOrigin(target, origin);
  Learn(brain, target, origin, Sentient_GetNearestNode(target), reason);
  return true;
}

void AI_RecordSentientPosition(BotBrain* brain, Sentient* target, uint8_t kind) {
  float origin[3];
  Sentient_GetOrigin(target, origin);
  Remember(brain, target, origin, Sentient_GetNearestNode(target), kind);
}

void Brain_MarkThreat(BotBrain* brain, const Sentient* target) {
  if (target) Brain_GetRecord(brain, target)->lastThreatTime = static_cast<uint32_t>(LevelTime());
}

void Brain_ReportSentientAt(BotBrain* brain, Sentient* target, const float* pos, PathNode* node, uint8_t reason) {
  if (target) Learn(brain, target, pos, node, reason);
}

void Brain_NoteSentientAt(BotBrain* brain, Sentient* target, const float* pos, uint8_t reason) {
  // A record aged exactly 10000 ms still blocks the note; 10001 lets it through. Testing this
  // first keeps the bot from being asked about stale news.
  if (!target || LevelTime() - Brain_GetRecord(brain, target)->lastKnownTime <= BRAIN_NOTE_AFTER_MS) return;
  if (Refused(brain, target, reason)) return;
  Learn(brain, target, pos, nullptr, reason);
}

void Brain_CopyRecordFrom(BotBrain* brain, const BotBrain* other, int targetIndex, uint8_t reason) {
  if (targetIndex < 0 || targetIndex >= AI_MAX_SENTIENTS) return;
  const SentientInfo& from = other->infos[targetIndex];
  SentientInfo& to = brain->infos[targetIndex];
  // Only strictly newer knowledge is taken, and its original time is kept, so passing it between
  // brains does not make it look fresher.
  if (from.lastKnownTime <= to.lastKnownTime) return;
  to.lastKnownTime = from.lastKnownTime;
  std::memcpy(to.lastKnownPos, from.lastKnownPos, sizeof(to.lastKnownPos));
  to.lastKnownGround = from.lastKnownGround;
  to.lastKnownNode = from.lastKnownNode;
  to.lastKnownReason = reason;
}

void Brain_ForgetSentient(BotBrain* brain, Sentient* target) {
  SentientInfo* info = Brain_GetRecord(brain, target);
  *info = SentientInfo{};
  info->lastKnownGround = ENTITYNUM_NONE;
  SV_BotForgetSentient(brain, target);
  Sentient* own = brain->sentient;
  // The enemy is dropped only if it is this target.
  if (own && target->ent && EntHandle_GetEnt(&own->enemy) == target->ent) Sentient_SetEnemy(own, nullptr, true);
}

bool Brain_NotSeenRecently(BotBrain* brain, const Sentient* target) {
  const SentientInfo* info = Brain_GetRecord(brain, target);
  // A time below 1 means never known; without that test, a blank record at level time 1500 would
  // pass as recent.
  return info->lastKnownTime < 1 || LevelTime() - info->lastKnownTime >= BRAIN_RECENT_MS;
}
