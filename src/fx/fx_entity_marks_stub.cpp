#include "fx/fx_entity_marks.h"

// Not built yet: the mark system clips no mark onto entities.
void FX_AddMarkToOwnerDObj(void*, void*, uint32_t, uint32_t, void*, const GfxSceneDObj*) {}
void FX_AddMarkToSceneDObj(void*, void*, uint32_t, uint32_t, void*, const GfxSceneDObj*) {}
void FX_AddMarkToSceneModel(void*, void*, uint32_t, uint32_t, void*, const GfxSceneModel*) {}
void FX_AddMarkToSceneBrush(void*, void*, uint32_t, uint32_t, void*, const GfxSceneBrush*) {}
