#include "ai/bot/bot_brain_frame.h"

// Not built yet: the goal and the route marks are left as they are.
void SV_BotChooseGoal(BotBrain*) {}
void SV_BotMarkPathNodes(BotBrain*, int) {}
