/*
 * Walks the frame's scene lists and asks the mark system to generate vertices for the marks on
 * each animated model, posed model and brush. Animated models go first, with the view model on a
 * route of its own, then posed models, then brushes. All the producers receive the same indexCount
 * pointer, so they share one running output. Nothing is generated when there are no scene lists.
 */
#include "render/draw/r_entity_mark_verts.h"

#include <algorithm>

#include "fx/fx_system.h"
#include "fx/marks/fx_mark_draw.h"
#include "render/frontend/r_scene_ents.h"

namespace {
// An entity's marks draw with its lighting handle as their probe; without one (0) the key's
// owner stays.
uint16_t R_MarkProbeOf(uint32_t lightingHandle) { return static_cast<uint16_t>(lightingHandle); }
}  // namespace

void R_GenerateEntityMarkVerts(MarkSystem* markSystem, const FxView* view, const DynMarkVertsJob*,
                               uint32_t* indexCount, uint32_t slot) {
  const GfxSceneLists* lists = R_GetSceneLists();
  if (!lists) return;
  // The published count is clamped to the array size, here and for the other two lists, so a
  // larger count cannot carry the loop past the end.
  const uint32_t dobjs = std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS);
  for (uint32_t i = 0; i < dobjs; i++) {
    const GfxSceneDObj& d = lists->dobjs[i];
    if (!d.dobj) continue;
    // The view model is addressed by the caller's slot instead of an entity number, and the
    // continue keeps it from being generated again as an ordinary entity.
    if (static_cast<int32_t>(i) == lists->viewModelDObj) {
      FX_GenerateViewModelMarkVerts(markSystem, view, slot, indexCount, 0, MARK_NO_BYTE_OVERRIDE, 0, d.dobj);
      continue;
    }
    // The entity number is the 12 bits above the low byte: a word of 0x12305 gives 0x123, or 291.
    // Numbers from MARK_ENTITY_LISTS upward have no mark list and are passed over.
    const int entity = static_cast<int>((d.entityWord >> 8) & 0xFFF);
    if (entity < static_cast<int>(MARK_ENTITY_LISTS))
      FX_GenerateEntityModelMarkVerts(markSystem, view, entity, indexCount, R_MarkProbeOf(d.lightingHandle),
                                      MARK_NO_BYTE_OVERRIDE, 0, d.dobj);
  }
  // Posed models with an instance (a script model standing still): one placement for all of
  // their marks.
  const uint32_t models = std::min<uint32_t>(lists->publishedModelCount, GFX_MAX_SCENE_MODELS);
  for (uint32_t i = 0; i < models; i++) {
    const GfxSceneModel& m = lists->models[i];
    const int entity = static_cast<int>((m.entityWord >> 8) & 0xFFF);
    if (!m.dobj || entity >= static_cast<int>(MARK_ENTITY_LISTS)) continue;
    FxFrame pose;
    std::copy(m.rotation, m.rotation + 4, pose.quat);
    std::copy(m.origin, m.origin + 3, pose.origin);
    FX_GenerateRigidModelMarkVerts(markSystem, view, entity, indexCount, R_MarkProbeOf(m.lightingHandle),
                                   MARK_NO_BYTE_OVERRIDE, 0, &pose, m.dobj);
  }
  const uint32_t brushes = std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES);
  for (uint32_t i = 0; i < brushes; i++) {
    const GfxSceneBrush& b = lists->brushes[i];
    FxFrame pose;
    std::copy(b.rotation, b.rotation + 4, pose.quat);
    std::copy(b.origin, b.origin + 3, pose.origin);
    FX_GenerateBrushEntityMarkVerts(markSystem, view, b.entityNum, indexCount, MARK_NO_BYTE_OVERRIDE, &pose);
  }
}
