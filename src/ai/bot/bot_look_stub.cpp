#include "ai/bot/bot_brain_frame.h"

// Not built yet: the look point is left as it is.
void SV_BotLookAheadOnPath(BotBrain*) {}
