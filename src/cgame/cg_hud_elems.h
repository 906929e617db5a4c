#pragma once
// The HUD elements the game's scripts make, drawn by the client game over the UI.

// Not built yet: draws the local client's HUD elements of one selection (2: those carrying
// their first flag bit).
void CG_DrawHudElemsLayer(int localClient, int selection);
