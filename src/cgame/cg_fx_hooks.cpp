// The client game's answers to the effects.
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/glass/cg_glass_marks.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "fx/fx_client_game.h"

namespace {

// The effects play their element sounds on the world only.
void CG_FxPlayEffectSound(int localClient, int, const float* origin, const SndAliasList* list, int32_t time) {
  // The unnamed entity number is dropped, so the sound depends on the origin alone.
  CG_PlayEffectSound(localClient, origin, list, time);
}

// Answers with the first hand's model and copies its pose origin out; origin is left unwritten
// when null is returned.
DObj* CG_FxViewModelHand(int localClient, float origin[3]) {
  CgViewModelInfo* info = CG_GetViewModelInfo(localClient);
  if (!info || !info->hands[0].dobj) return nullptr;
  const CgViewModelHand& hand = info->hands[0];
  for (int k = 0; k < 3; k++) origin[k] = hand.pose.origin[k];
  return hand.dobj;
}

// Hands out pointers into the live entity record, not copies, so what they show changes as the
// entity is updated. When the result is false, out has not been written.
bool CG_FxMarkEntity(int localClient, int entity, FxMarkEntity* out) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entity);
  if (!cent || !(cent->flags & CG_CENT_VALID)) return false;
  out->poseContext = &cent->pose;
  out->scene = &cent->pose.scene;
  // Comparing with the whole mask demands every bit of it; a value holding just some of them is no
  // brush, and its brush model stays 0.
  out->brush = (static_cast<uint32_t>(cent->currentState.esMember13) & CG_PACKED_BOX_BRUSH) == CG_PACKED_BOX_BRUSH;
  out->brushModel = out->brush ? CG_EntityBrushModel(cent->currentState) : 0;
  return true;
}

}  // namespace

// Filled by position: the entries must keep the order in which FxClientGameHooks declares its
// members, the inner braces being its first member.
const FxClientGameHooks g_fxClientGame = {
    {CG_GetEntityPlacement, CG_DObjGetWorldBoneMatrix, CG_GetEntityState, nullptr, CG_FxPlayEffectSound,
     CG_PlaySoundDeferred, CG_ReceiveEntityEffect, CG_DropEntityEffects},
    CG_PredictedPlayerState,
    CG_GetViewModelFov,
    CG_FxViewModelHand,
    CG_RunLocalEntities,
    CG_FxMarkEntity,
    Glass_GetMarkPane,
};
