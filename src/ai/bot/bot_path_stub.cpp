#include "ai/bot/bot_path.h"

// Not built yet (the bots' path planning): no bot keeps a plan to revise.
void Bot_OnLinkDisconnected(PathNode*, int) {}

// Not built yet (the level's map size): 0 and 0.
void Bot_GetLevelSize(float* sizeX, float* sizeY) { *sizeX = *sizeY = 0.0f; }
