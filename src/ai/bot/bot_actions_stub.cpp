#include "ai/bot/bot_brain_frame.h"

// Not built yet: no sights, special actions, sprint, dive or stance change.
void SV_BotUpdateAds(BotBrain*, UserCmd*) {}
void SV_BotSpecialActions(BotBrain*, UserCmd*) {}
void SV_BotHoldBreath(BotBrain*, UserCmd*) {}
void SV_BotToggleZoom(BotBrain*, UserCmd*) {}
void SV_BotSprint(BotBrain*, UserCmd*) {}
void SV_BotDive(BotBrain*, UserCmd*) {}
void SV_BotStance(BotBrain*, UserCmd*) {}
bool SV_BotBlindedReaction(BotBrain*, UserCmd*) { return false; }
