#include "ai/bot/bot_brain_step.h"

// Not built yet: no sentient position is stamped.
void SV_BotStampSentient(GameEntity*) {}
