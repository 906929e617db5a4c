#pragma once
// The vehicles' share of the HUD: their icons on the map.

struct UIRectDef;

// Not built yet: the vehicles' map icons in the map's rectangle and corners.
void VEH_DrawHud(int localClient, int mode, const UIRectDef* rect, const float* color, const float (*corners)[2]);
