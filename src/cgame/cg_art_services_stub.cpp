#include "cgame/cg_art_services.h"

// Not built yet: the map's lighting scales nothing.
float CG_GetMapLightScale() { return 1.0f; }
// Not built yet: fog slots are not drawn.
void CG_SetFogSlot(int, int, uint32_t, uint32_t, float, int) {}
// Not built yet: no colour tables.
void CG_InitClutState(int) {}
void CG_LoadMapClut(const char*) {}
void CG_ResetMapClut(int) {}
// Not built yet: no water tables.
void CG_LoadWaterTables(int, const char*) {}
// Not built yet: the vision slots hold no server vision set.
void CG_RestartServerVisionSlot(int, int, int32_t) {}
