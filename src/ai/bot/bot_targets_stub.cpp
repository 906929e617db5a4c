// Stand-ins for the bots' target and goal tests, the least that lets aim and fire run: a target
// counts as seen after the reaction time of contact, nothing else holds. Weak, so that the tests
// themselves replace them.
#include <cmath>

#include "ai/ai_perception.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat_needs.h"
#include "game/g_level.h"
#include "game/g_records.h"

#define BOT_STAND_IN __attribute__((weak))

namespace {
bool SeenRecord(BotBrain* brain, const GameEntity* ent) {
  if (!ent || !ent->sentient) return false;
  const SentientInfo& info = brain->infos[Sentient_GetIndex(ent->sentient)];
  const int32_t now = G_GetLevel()->time;
  const int32_t seen = static_cast<int32_t>(info.lastVisibleTime);
  if (seen == 0 || now - seen >= 1000) return false;
  return static_cast<float>(now - static_cast<int32_t>(info.sightingStartTime)) >=
         brain->settings.difficultyValues[BOT_DV_REACTION_TIME];
}
}  // namespace

BOT_STAND_IN bool Bot_TargetSeen(BotBrain* brain) { return SeenRecord(brain, Brain_GetEnemyEntity(brain)); }
BOT_STAND_IN bool Bot_EntitySeen(BotBrain* brain, const GameEntity* ent) { return SeenRecord(brain, ent); }
BOT_STAND_IN bool Bot_TargetContactLongEnough(BotBrain* brain) { return Bot_TargetSeen(brain); }
BOT_STAND_IN bool Bot_TargetMeleeNoticed(BotBrain*) { return false; }
BOT_STAND_IN bool Bot_TargetAttackedMeWithin(BotBrain*, int32_t) { return false; }
BOT_STAND_IN bool Bot_CanRushTarget(BotBrain*) { return false; }
BOT_STAND_IN bool Bot_TargetFacingAway(BotBrain*, GameEntity*) { return false; }
BOT_STAND_IN bool Bot_InFov(BotBrain*, const GameEntity*, const float*, float* outDot) {
  if (outDot) *outDot = 1.0f;
  return true;
}
BOT_STAND_IN bool Bot_TargetPredictedPosition(BotBrain* brain, const GameEntity* ent, float* out) {
  if (!ent || !ent->sentient) return false;
  const SentientInfo& info = brain->infos[Sentient_GetIndex(ent->sentient)];
  if (info.lastKnownTime == 0 || G_GetLevel()->time - info.lastKnownTime >= 2501) return false;
  for (int i = 0; i < 3; i++) out[i] = info.lastKnownPos[i];
  return true;
}
BOT_STAND_IN bool Bot_Blinded(BotBrain*) { return false; }
BOT_STAND_IN bool Bot_UsingTurret(const BotBrain* brain) { return Brain_IsUsingTurret(brain); }
BOT_STAND_IN GameEntity* Bot_FindNearestEntity(const GameEntity*, const float*, float, bool, bool, bool, uint32_t) {
  return nullptr;
}
BOT_STAND_IN bool Bot_AtGoal(const BotBrain*) { return false; }
BOT_STAND_IN bool Bot_SettledAtStayGoal(const BotBrain*) { return false; }
BOT_STAND_IN bool Bot_ChooseNodeNear(BotBrain*, const float*, float, PathNode**) { return false; }
BOT_STAND_IN bool Bot_GoalFarForGrenade(const BotBrain*, float*) { return false; }
BOT_STAND_IN int32_t Bot_GoalArrivalTime(const BotBrain*) { return 0; }
