#include "cgame/art/cg_art_services.h"

// Not built yet: the map's lighting scales nothing.
float CG_GetMapLightScale() { return 1.0f; }
// Not built yet: the snapshot's player state keeps no water values.
void CG_SetSnapshotPlayerStateWater(int, bool, const float*) {}
