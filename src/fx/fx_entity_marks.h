#pragma once
// The mark system's operations that clip a placed mark onto one kind of scene entity: each
// makes the entity a target of the running clip pass (output, a MarkFragmentRequest; context,
// the pass's MarkCallbackContext).

#include <cstdint>

struct GfxSceneDObj;
struct GfxSceneModel;
struct GfxSceneBrush;

// The mark onto the animated model that owns it, or onto another one, with the entity's mark
// slot: model passes only.
void FX_AddMarkToOwnerDObj(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                           const GfxSceneDObj* entry);
void FX_AddMarkToSceneDObj(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                           const GfxSceneDObj* entry);
// The mark onto a scene model (model passes) or a brush model (world passes).
void FX_AddMarkToSceneModel(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                            const GfxSceneModel* entry);
void FX_AddMarkToSceneBrush(void* markBuffer, void* context, uint32_t markValue, uint32_t slot, void* output,
                            const GfxSceneBrush* entry);
