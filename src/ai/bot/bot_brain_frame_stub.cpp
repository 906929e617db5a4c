#include "ai/bot/bot_brain_frame.h"

// Not built yet: the brain's stages leave the command idle (no buttons, no movement).
void SV_BotBrainFrame(BotBrain*, UserCmd*) {}
void SV_BotUpdateStrafe(BotBrain*) {}
void SV_BotEvadeMove(BotBrain*, UserCmd*) {}
void SV_BotNotifyButtons(BotBrain*, const UserCmd*) {}
