#pragma once
// The background screen update that keeps the loading screen drawn while the main thread waits.

// Not built yet: enters a background screen update level.
void R_BeginBackgroundScreenUpdate();
// Not built yet: leaves a background screen update level.
void R_EndBackgroundScreenUpdate();
