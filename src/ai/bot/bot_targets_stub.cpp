// Stand-ins for the bots' goal tests, the least that lets aim and fire run: nothing holds. Weak,
// so that the tests themselves replace them.
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat_needs.h"

#define BOT_STAND_IN __attribute__((weak))

BOT_STAND_IN bool Bot_AtGoal(const BotBrain*) { return false; }
BOT_STAND_IN bool Bot_SettledAtStayGoal(const BotBrain*) { return false; }
BOT_STAND_IN bool Bot_ChooseNodeNear(BotBrain*, const float*, float, PathNode**) { return false; }
BOT_STAND_IN bool Bot_GoalFarForGrenade(const BotBrain*, float*) { return false; }
BOT_STAND_IN int32_t Bot_GoalArrivalTime(const BotBrain*) { return 0; }
