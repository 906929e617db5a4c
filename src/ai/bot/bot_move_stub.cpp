#include "ai/bot/bot_brain_frame.h"

// Not built yet: the movement bytes are left as they are and nothing counts as stuck.
void SV_BotMove(BotBrain*, UserCmd*) {}
void SV_BotUpdateStrafe(BotBrain*) {}
void SV_BotEvadeMove(BotBrain*, UserCmd*) {}
void SV_BotCheckStuck(BotBrain*) {}
