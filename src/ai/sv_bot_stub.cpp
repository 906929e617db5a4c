#include "ai/sv_bot.h"

#include "game/g_records.h"

// Not built yet: the node chooser chooses nothing.
int Bot_ChooseNode(BotBrain*, int, int, PathNode**, int, float, PathNode**) { return 0; }

// Not built yet: no bot brain keeps the last stand of the players.
void SV_BotNotifyLastStand(GameEntity*) {}
