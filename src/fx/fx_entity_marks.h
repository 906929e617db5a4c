#pragma once
// The mark system's operations that clip a placed mark onto one kind of scene entity.

#include <cstdint>

struct GfxSceneDObj;
struct GfxSceneModel;
struct GfxSceneBrush;

// Not built yet: the mark onto the animated model that owns it, or onto another one, with the
// entity's mark slot.
void FX_AddMarkToOwnerDObj(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                           const GfxSceneDObj* entry);
void FX_AddMarkToSceneDObj(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                           const GfxSceneDObj* entry);
// Not built yet: the mark onto a scene model or a brush model.
void FX_AddMarkToSceneModel(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                            const GfxSceneModel* entry);
void FX_AddMarkToSceneBrush(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                            const GfxSceneBrush* entry);
