// The client game's answers to the sound system.
#include "cgame/art/cg_level_sounds.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "sound/snd_client_game.h"

namespace {

// Asks about local client 0 only: it must be the primary one and its connection active, so loading
// or a lost connection answers false.
bool CG_SoundListenerInGame() { return CL_IsPrimaryLocalClient(0) && CL_GetConnectionState(0) == CA_ACTIVE; }

SndAliasList* CG_SoundStepList(const char* prefix, int foot, int surface) {
  const CgFootstepTable* table = CG_GetStepSoundTable(prefix);
  if (!table) return nullptr;
  // A surface type outside the table falls back to entry 0 instead of silence: -1 and
  // CG_SURFACE_TYPE_COUNT both give the list of surface 0.
  if (surface < 0 || surface >= CG_SURFACE_TYPE_COUNT) surface = 0;
  return table->feet[foot].entries[surface];
}

bool CG_SoundPredictedVelocity(int localClient, float velocity[3]) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps) return false;
  for (int i = 0; i < 3; i++) velocity[i] = ps->velocity[i];
  return true;
}

bool CG_SoundEntitySnapshotSpan(int localClient, int entity, const Trajectory** pos, int32_t* from, int32_t* to) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const EntityState* es = CG_GetEntityState(localClient, entity);
  // Both snapshots are needed, as the span runs from one's server time to the next one's. On false
  // the outputs are untouched; on true *pos points into the entity state itself.
  if (!cg || !cg->snap || !cg->nextSnap || !es) return false;
  *pos = &es->pos;
  *from = cg->snap->serverTime;
  *to = cg->nextSnap->serverTime;
  return true;
}

}  // namespace

// Filled by position, so the order must follow the fields of SndClientGameHooks.
// CG_PlayEntitySoundFlagged and CG_PlaySoundAtPosition share one signature: swapping them would
// still compile.
const SndClientGameHooks g_sndClientGame = {
    CG_ShowSubtitle,           CG_EntitySoundDuration,    CG_GetListenerView,
    CG_GetEntityOriginAndAxis, CG_GetSoundEntityPosition, CG_GetSoundEntityOrientation,
    CG_GetSoundContextAtPoint, CG_IsSoundTableSection,    CG_SoundListenerInGame,
    CG_SoundStepList,          CG_GetGearSound,           CG_GetMantleSoundAlias,
    CG_GetMantleSoundDelay,    CG_SoundPredictedVelocity, CG_SoundEntitySnapshotSpan,
    CG_GetViewWaterLevel,      CG_FadeEntitySoundAlias,   CG_PlayEntitySoundFlagged,
    CG_PlaySoundAtPosition,    CG_PlayDelayedSound,
};
