#include "cgame/cg_vision_fog.h"

// Not built yet: the map carries no vision-set fog records.
int VisionSetFog_FindIndex(const char*) { return -1; }
