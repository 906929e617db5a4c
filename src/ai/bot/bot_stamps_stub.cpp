#include "ai/bot/bot_memory.h"

// Not built yet: no sentient stamps, so no killer counts as camping.
int32_t SV_BotSentientStampAge(const Sentient*) { return -1; }
