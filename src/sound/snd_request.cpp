#include "sound/snd_request.h"

#include <cfloat>

#include "sound/snd_voice.h"

bool SND_IsAliasAudible(const SndAlias* alias, const SndAlias* blendAlias, float blend, const float origin[3]) {
  const bool gated = alias->flags & SND_ALIAS_DISTANCE_GATE;
  if ((alias->flags & SND_ALIAS_2D) && !gated) return true;
  const float minDist = (1.0f - blend) * alias->dist_min + blend * blendAlias->dist_min;
  const float maxDist = (1.0f - blend) * alias->dist_max + blend * blendAlias->dist_max;
  float d2 = FLT_MAX;
  const SndListener& listener = g_snd.listener;
  if (listener.active) {
    d2 = 0.0f;
    for (int i = 0; i < 3; i++) {
      const float d = origin[i] - listener.origin[i];
      d2 += d * d;
    }
  }
  if (gated && d2 < minDist * minDist) return false;
  if (d2 > maxDist * maxDist) return false;
  return listener.speed >= alias->velocity_min;
}
