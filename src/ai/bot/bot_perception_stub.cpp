// Stand-in until the bot perception tests: every bot sees a fixed cone.
#include "ai/bot/bot_brain.h"

float Bot_GetFovDegrees(const BotBrain*) { return 160.0f; }
