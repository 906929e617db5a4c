#include "fx/fx_entity_marks.h"

#include "anim/dobj.h"
#include "fx/fx_client_game.h"
#include "fx/marks/fx_mark_place.h"
#include "fx/marks/fx_marks.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_scene_ents.h"

// The scene's entities a placed mark touches become targets of the clip pass that is running:
// brush entities in the world pass, model instances in the model pass. A scene entry counts only
// as the model or brush of a live client entity (the view model's hands and effect models keep
// no mark list); one the pass already holds (the mark's own target) is not added twice.

namespace {

bool FX_LiveEntity(const void* context, uint32_t entity, FxMarkEntity* out) {
  if (entity >= MARK_ENTITY_LISTS) return false;
  const auto* c = static_cast<const MarkCallbackContext*>(context);
  return g_fxClientGame.markEntity(static_cast<int>(c->localClient), static_cast<int>(entity), out);
}

void FX_AddModelTarget(void* context, void* output, uint32_t entityWord, DObj* dobj) {
  auto* clip = static_cast<MarkFragmentRequest*>(output);
  const uint32_t entity = (entityWord >> 8) & 0xFFF;
  if (clip->kind == FX_MARK_PASS_WORLD || !dobj) return;
  FxMarkEntity cent;
  if (!FX_LiveEntity(context, entity, &cent) || Com_GetClientDObj(static_cast<int>(entity)) != dobj) return;
  for (uint32_t i = 0; i < clip->animatedCount; i++)
    if (clip->animated[i].entity == entity) return;
  R_MarkAddAnimatedModel(clip, dobj, cent.poseContext, static_cast<uint16_t>(entity));
}

}  // namespace

void FX_AddMarkToOwnerDObj(void*, void* context, uint32_t, uint32_t, void* output, const GfxSceneDObj* entry) {
  FX_AddModelTarget(context, output, entry->entityWord, entry->dobj);
}

void FX_AddMarkToSceneDObj(void*, void* context, uint32_t, uint32_t, void* output, const GfxSceneDObj* entry) {
  FX_AddModelTarget(context, output, entry->entityWord, entry->dobj);
}

void FX_AddMarkToSceneModel(void*, void* context, uint32_t, uint32_t, void* output, const GfxSceneModel* entry) {
  FX_AddModelTarget(context, output, entry->entityWord, entry->dobj);
}

void FX_AddMarkToSceneBrush(void*, void* context, uint32_t, uint32_t, void* output, const GfxSceneBrush* entry) {
  auto* clip = static_cast<MarkFragmentRequest*>(output);
  if (clip->kind != FX_MARK_PASS_WORLD || !entry->brushModel) return;
  FxMarkEntity cent;
  if (!FX_LiveEntity(context, entry->entityNum, &cent)) return;
  for (uint32_t i = 0; i < clip->brushCount; i++)
    if (clip->brushes[i].number == entry->entityNum) return;
  R_MarkAddBrushModel(clip, entry->brushModel, cent.scene, entry->entityNum);
}
