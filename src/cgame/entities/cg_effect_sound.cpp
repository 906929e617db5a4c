#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "sound/snd_alias.h"
#include "sound/snd_helpers.h"

namespace {
constexpr int kWorldEntity = 2046;
}  // namespace

void CG_PlaySoundAtPoint(int localClient, int entityNumber, const float* origin, const SndAliasList* aliasList,
                         int32_t timeMs) {
  if (!aliasList || !origin || localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // A sound stamped before the last frame belongs to a frame that is gone: it would only pile up.
  if (!cg || timeMs < cg->oldTime) return;
  const SndAlias* alias = SND_PickSoundAlias(const_cast<SndAliasList*>(aliasList), static_cast<uint32_t>(entityNumber));
  // Only the 32 nearest of a frame's sounds play, at the frame's end.
  if (alias) SND_AddNearestSound(alias, static_cast<uint32_t>(entityNumber), origin);
}

// Off the main thread the same: the nearest list takes its sounds from any thread.
void CG_PlaySoundDeferred(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs) {
  CG_PlaySoundAtPoint(localClient, kWorldEntity, origin, aliasList, timeMs);
}

void CG_PlayEffectSound(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs) {
  CG_PlaySoundAtPoint(localClient, kWorldEntity, origin, aliasList, timeMs);
}

// The listener stands where the view is, turned as the view is, moving as the player does; only
// while the local client plays.
bool CG_GetListenerView(int localClient, int* clientNum, float origin[3], float axis[3][3], float velocity[3]) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || CL_GetConnectionState(localClient) != CA_ACTIVE ||
      !CL_IsCGameRunning(localClient))
    return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!ps || !cg) return false;
  *clientNum = ps->clientNum;
  std::memcpy(origin, cg->listenerOrigin, sizeof(float) * 3);
  std::memcpy(axis, cg->scene.viewAxis, sizeof(float) * 9);
  std::memcpy(velocity, ps->velocity, sizeof(float) * 3);
  return true;
}
