#include "ai/bot/bot_brain_step.h"

// Not built yet: no slow brain task runs and no sentient position is stamped.
void SV_BotSlowTick(BotBrain*) {}
void SV_BotStampSentient(GameEntity*) {}
