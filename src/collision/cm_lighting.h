#pragma once
// The world's current lighting state, which the collision and world queries read.

void CM_SetLightingState(int value);
int CM_GetLightingState();
