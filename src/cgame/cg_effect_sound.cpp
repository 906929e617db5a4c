#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_sound.h"
#include "sound/snd_alias.h"
#include "sound/snd_frame.h"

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
  if (alias) SND_QueuePositionalOneShot(alias, entityNumber, origin);
}

void CG_PlayEffectSound(int localClient, const float* origin, const SndAliasList* aliasList, int32_t timeMs) {
  CG_PlaySoundAtPoint(localClient, kWorldEntity, origin, aliasList, timeMs);
}
