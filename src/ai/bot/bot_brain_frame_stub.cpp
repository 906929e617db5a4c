#include "ai/bot/bot_brain_frame.h"

// Not built yet: the step and its output steps leave the command as it arrives.
void SV_BotBrainFrame(BotBrain*, UserCmd*) {}
void SV_BotThink(BotBrain*, UserCmd*) {}
void SV_BotApplyButtonRequests(BotBrain*, UserCmd*) {}
void SV_BotFinishCmd(BotBrain*, UserCmd*) {}
void SV_BotNotifyButtons(BotBrain*, const UserCmd*) {}
