#pragma once
// The renderer's record of the client game's view.

// Not built yet: clears the client view the renderer keeps for the client game.
void R_ClearClientView(int localClient);
// Not built yet: the renderer's vision override setting (off) and the inverse of the world's
// light scale (1).
bool R_IsVisionOverrideOn();
float R_GetInverseWorldLightScale();
