#pragma once
// Shell shocks and overlay materials that scripts register while the level starts.

void GScr_PrecacheShellShock();
void GScr_PrecacheOverlayMaterial();
