/*
 * Goes through the entries that a mark placement flagged as touched and hands each one to the add
 * operation for its kind: animated models, posed models, then brushes. The request's flag arrays
 * are parallel to the scene lists, so both must describe the same frame's entries.
 */
#include "render/draw/r_entity_marks.h"

#include <algorithm>

#include "fx/fx_entity_marks.h"

void R_AddMarksToSceneEntities(void* markBuffer, void* context, const GfxMarkEntityRequest* request, void* output,
                               uint32_t ownerSlot) {
  const GfxSceneLists* lists = R_GetSceneLists();
  const uint32_t limit = request->slotLimit;
  const uint32_t value = request->markValue;
  const int dobjs = std::min<int>(request->dobjCount, GFX_MAX_SCENE_DOBJS);
  for (int i = 0; i < dobjs; i++) {
    if (!(request->dobjTouched[i] & 1)) continue;
    const GfxSceneDObj* d = &lists->dobjs[i];
    const uint32_t slot = (d->entityWord >> 8) & 0xFFF;
    // The owner is recognised by its list index, uses the ownerSlot passed in and is not held to
    // slotLimit. Other entries use the slot from their entity word and are dropped when it reaches
    // the limit.
    if (i == request->ownerIndex) {
      FX_AddMarkToOwnerDObj(markBuffer, context, value, ownerSlot, output, d);
    } else if (slot < limit) {
      FX_AddMarkToSceneDObj(markBuffer, context, value, slot, output, d);
    }
  }
  const int models = std::min<int>(request->modelCount, GFX_MAX_SCENE_MODELS);
  for (int i = 0; i < models; i++) {
    const GfxSceneModel* m = &lists->models[i];
    const uint32_t slot = (m->entityWord >> 8) & 0xFFF;
    if ((request->modelTouched[i] & 1) && slot < limit && m->model) {
      FX_AddMarkToSceneModel(markBuffer, context, value, slot, output, m);
    }
  }
  const int brushes = std::min<int>(request->brushCount, GFX_MAX_SCENE_BRUSHES);
  for (int i = 0; i < brushes; i++) {
    const GfxSceneBrush* b = &lists->brushes[i];
    // Brushes carry their entity number directly, so no bits need extracting before the limit
    // test.
    if ((request->brushTouched[i] & 1) && b->entityNum < limit) {
      FX_AddMarkToSceneBrush(markBuffer, context, value, b->entityNum, output, b);
    }
  }
}
