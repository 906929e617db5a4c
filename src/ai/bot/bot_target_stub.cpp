// Stand-in until the bot think's target rules: an evaluation only stamps its time with equal
// scores, so that a target stays acceptable.
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_perceive.h"
#include "game/g_level.h"

void Bot_EvaluateTarget(GameEntity* observer, Sentient* target) {
  BotBrain* brain = BotBrain_ForEntity(observer);
  const int i = Sentient_GetIndex(target);
  if (!brain || i < 0 || i >= AI_MAX_SENTIENTS) return;
  BotSentientRecord& r = brain->botRecords[i];
  r.evalTime = G_GetLevel()->time;
  r.evalScores[0] = r.evalScores[1] = 0.0f;
}
