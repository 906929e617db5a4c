// Stands in for the bot brain's perception of a radar ping.
#include "ai/bot_marks.h"

void Bot_RadarPing(GameEntity*, const float*, float, int) {}
