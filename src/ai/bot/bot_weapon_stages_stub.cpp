#include "ai/bot/bot_brain_frame.h"

// Not built yet: the command keeps the weapon it arrived with and nothing reloads.
void SV_BotChooseWeapon(BotBrain*, UserCmd*) {}
void SV_BotReload(BotBrain*, UserCmd*) {}
