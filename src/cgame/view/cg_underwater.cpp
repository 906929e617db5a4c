/*
 * Eases a factor for each local client towards 1 under water and back to 0, and keeps one sound
 * submix in step with it. The update reads the water level, picks the fade-in or fade-out time,
 * moves the factor and then starts or releases the mix over that same time. The factor and the
 * held mix name are the state carried between frames; the queries read the factor, and the reset
 * clears both at once.
 */
#include "cgame/view/cg_underwater.h"

#include <algorithm>

#include "cgame/art/cg_art.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/hud/cg_hud_state.h"
#include "core/config/dvar.h"
#include "script/scr_stringlist.h"
#include "sound/snd_mixes.h"

namespace {

constexpr uint32_t kFadeInHash = 0x70F7E090;   // cg_underwaterFadeIn, seconds
constexpr uint32_t kFadeOutHash = 0x0DECFC99;  // cg_underwaterFadeOut, seconds
constexpr uint32_t kSubmixHash = 0xF10B97CE;   // cg_underwaterSubmix

struct CgUnderwater {
  float factor;
  uint32_t mix;  // the submix's name while it plays (one reference held), 0 none
};

CgUnderwater s_cgUnderwater[CG_MAX_LOCAL_CLIENTS];

float FadeSeconds(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}

// Clearing the name last makes a second call do nothing, so the reference is given back once.
void ReleaseMix(CgUnderwater* u, int timeMs) {
  if (!u->mix) return;
  SND_ReleaseMix(u->mix, timeMs);
  SL_RemoveRefToString(u->mix);
  u->mix = 0;
}

// Fades are capped at one second: a setting of 5 gives 1000 ms, and 0.1 gives 100.
int SecondsToMs(float seconds) { return static_cast<int>(std::clamp(seconds, 0.0f, 1.0f) * 1000.0f + 0.5f); }

}  // namespace

void CG_UpdateUnderwaterFactor(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return;
  CgUnderwater* u = &s_cgUnderwater[localClientNum];
  const bool under = CG_GetWaterDepthLevel(localClientNum) == CG_WATER_LEVEL_UNDER;
  const int fadeMs = SecondsToMs(under ? FadeSeconds(kFadeInHash, 0.1f) : FadeSeconds(kFadeOutHash, 0.5f));
  const float target = under ? CG_UNDERWATER_FACTOR_FULL : 0.0f;
  // A fade time of 0 jumps; otherwise the factor moves by the frame's share of the fade.
  const float step = fadeMs > 0 ? static_cast<float>(cg->frameTime) / static_cast<float>(fadeMs) : 1.0f;
  // With a 100 ms fade and a 16 ms frame the factor moves by 0.16, and min or max stops it at the
  // target.
  u->factor = under ? std::min(u->factor + step, target) : std::max(u->factor - step, target);
  // As with the underwater filter, a watched player's ears stay dry.
  const CgArtFrameState* art = CG_GetArtFrameState(localClientNum);
  const bool followed = art && art->waterEnteredInFollowCamera;
  if (under && !followed && !u->mix) {
    const Dvar* name = Dvar_FindByHash(kSubmixHash);
    const char* text = name ? Dvar_GetString(name) : "";
    if (text && text[0]) {
      // A nonzero name also keeps later frames from starting the mix again.
      u->mix = SL_GetString(text, 0);
      SND_StartMix(u->mix, fadeMs, 1.0f, 0, nullptr, nullptr);
    }
  } else if (!under || followed) {
    ReleaseMix(u, fadeMs);
  }
}

float CG_GetUnderwaterFactor(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? s_cgUnderwater[localClientNum].factor : 0.0f;
}

bool CG_IsUnderwaterView(int localClientNum) {
  return CG_GetWaterDepthLevel(localClientNum) == CG_WATER_LEVEL_UNDER || CG_GetUnderwaterFactor(localClientNum) > 0.0f;
}

void CG_ResetUnderwaterFactor(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  CgUnderwater* u = &s_cgUnderwater[localClientNum];
  ReleaseMix(u, 0);
  u->factor = 0.0f;
}
