// Stand-in for the one goal test the goals do not keep: when the bot came to its goal.
#include "ai/bot/bot_combat_needs.h"

int32_t Bot_GoalArrivalTime(const BotBrain*) { return 0; }
