#include "ai/bot/bot_brain_frame.h"

// Not built yet: no target is tracked and the view is left as it is.
void SV_BotTrackTarget(BotBrain*) {}
void SV_BotAim(BotBrain*, UserCmd*) {}
