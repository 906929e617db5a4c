#include "ai/bot/bot_brain_frame.h"

// Not built yet: no traversal is ever under way.
bool SV_BotTraverse(BotBrain*, UserCmd*) { return false; }
void SV_BotJumpObstacle(BotBrain*, UserCmd*) {}
