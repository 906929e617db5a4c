#include "ai/bot/bot_path.h"

// Not built yet (the bots' path planning): no bot keeps a plan to revise.
void Bot_OnLinkDisconnected(PathNode*, int) {}
void Bot_MarkGraphChanged(PathNode*) {}
void Bot_SetGraphChangedFlag() {}
void Bot_OnPathDataChanged() {}
void Bot_GetLevelSize(float* sizeX, float* sizeY) { *sizeX = *sizeY = 0.0f; }
