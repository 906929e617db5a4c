/*
 * Answers every zone danger query with 0, whatever the zone.
 */
#include "ai/bot_behaviour.h"

float SV_BotGetZoneDanger(uint32_t) { return 0.0f; }
