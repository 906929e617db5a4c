#pragma once
// The vehicles' share of the HUD: their icons on the map.

struct UIRectDef;

// The vehicles' map icons in the map's rectangle, warped to the corners when given.
void VEH_DrawHud(int localClient, int mode, const UIRectDef* rect, const float* color, const float (*corners)[2]);
