/*
 * Decides which reverb the mixer plays and how strong the dry and wet sends are, from the levels
 * in g_snd.reverbLevels. Setting a level stores its name and its send values, then passes the
 * preset on unless a higher level is active. Clearing the heard level falls back to the next
 * active one below and ramps on from the values last heard. SND_UpdateReverbLevels must keep being
 * called with the elapsed milliseconds, or the ramps stay where they began.
 */
#include "sound/snd_reverb_levels.h"

#include <algorithm>
#include <cstring>

#include "core/text/q_string.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_init.h"
#include "sound/snd_pan.h"
#include "sound/snd_reverb.h"
#include "sound/snd_voice.h"

namespace {

// A preset is its name pointer (words 0 and 1) and 16 plain words.
constexpr int kPresetWords = static_cast<int>(sizeof(ReverbPreset) / 4);
static_assert(kPresetWords == 18);

// Preset words copied into reverb parameter words: {first preset word, first parameter word, count}.
constexpr int kPresetCopies[4][3] = {{2, SND_RV_EARLY_GAIN, 4}, {7, SND_RV_WET, 5}, {13, SND_RV_DIRECT, 4}, {17, SND_RV_SURROUND_WET, 1}};

// A preset copied by value under the name it was asked for, so a name that fell back to "default"
// is not looked up again either.
struct SndCachedPreset {
  char name[SND_REVERB_NAME_SIZE];
  ReverbPreset preset;
  bool valid;
};

struct SndReverbLevelGlobals {
  // Entry 0 serves the first name of a blend and entry 1 the second, so the two never push each
  // other out.
  SndCachedPreset blend[2];
} s_levels;

float SND_PresetWord(const ReverbPreset* preset, int word) {
  float v;
  // bytes8 begins at word 2, after the name pointer: word 7 is read at byte 20.
  std::memcpy(&v, preset->bytes8 + (word - 2) * 4, sizeof(v));
  return v;
}

const ReverbPreset* SND_PresetOrDefault(const char* name) {
  const ReverbPreset* preset = SND_FindReverbPreset(name);
  return preset ? preset : SND_FindReverbPreset("default");
}

void SND_SendReverb(SndReverbParams* params) {
  params->words[SND_RV_PRESET_ID] = g_snd.timeMs;  // every application restarts the mixer's fade
  SND_SetReverbParams(params);
}

bool SND_ValidLevel(int level) { return level >= 0 && level < SND_MAX_REVERB_LEVELS; }

bool SND_HigherLevelActive(int level) {
  for (int i = level + 1; i < SND_MAX_REVERB_LEVELS; i++)
    if (g_snd.reverbLevels[i].active) return true;
  return false;
}

// The rate is per millisecond and n must not be 0: going from 1.0 to 0.5 over 500 ms gives -0.001.
// The values come by copy, so from and to may be read out of the very level being written.
void SND_RampLevel(float* current, float* target, float* rate, float from, float to, float n) {
  *target = to;
  *current = from;
  *rate = (to - from) / n;
}

// Moves a ramp by msec; it stops on its target.
void SND_StepRamp(float* current, float target, float* rate, float msec) {
  if (*rate == 0.0f) return;
  *current += msec * *rate;
  // The sign of the rate picks the test, so an overshoot lands exactly on the target: falling to
  // 0.5 at 0.001 per ms, a 16 ms step from 0.51 gives 0.494, which becomes 0.5.
  if ((*rate < 0.0f && *current <= target) || (*rate > 0.0f && *current >= target)) {
    *current = target;
    *rate = 0.0f;
  }
}

// The blended form: a level's preset names are looked up only when they changed.
const ReverbPreset* SND_CachedPreset(int i, const char* name) {
  SndCachedPreset& c = s_levels.blend[i];
  if (c.valid && std::strncmp(c.name, name, SND_REVERB_NAME_SIZE - 1) == 0) return &c.preset;
  const ReverbPreset* found = SND_PresetOrDefault(name);
  if (!found) return nullptr;
  I_strncpy(c.name, name, SND_REVERB_NAME_SIZE);
  c.preset = *found;
  c.valid = true;
  return &c.preset;
}

}  // namespace

void SND_ApplyReverbPreset(const char* name, int fadeMs) {
  if (!SND_IsInitialised()) return;
  SndReverbParams params;
  SND_GetDefaultReverbParams(&params);
  const ReverbPreset* preset = SND_PresetOrDefault(name);
  if (preset) {
    // Words outside these ranges, such as the lane gains, keep their defaults. With no preset at
    // all, the plain defaults are sent.
    for (const auto& copy : kPresetCopies)
      for (int k = 0; k < copy[2]; k++) SND_SetReverbWordF(&params, copy[1] + k, SND_PresetWord(preset, copy[0] + k));
    params.words[SND_RV_FADE_MS] = static_cast<uint32_t>(std::max(fadeMs, 0));
  }
  SND_SendReverb(&params);
}

void SND_SetReverb(int level, const char* name, float dry, float wet, int fadeMs) {
  if (!SND_IsInitialised() || !SND_ValidLevel(level)) return;
  // At least 1, because the ramps divide by it.
  const float n = static_cast<float>(std::max(fadeMs, 1));
  SndReverbLevel& l = g_snd.reverbLevels[level];
  const SndReverbLevel& current = g_snd.reverbLevels[g_snd.currentReverbLevel];
  l.active = 1;
  I_strncpy(l.name, name ? name : "", SND_REVERB_NAME_SIZE);
  // Both ramps start from what is heard now, not from this level's own old values, so taking over
  // causes no jump.
  SND_RampLevel(&l.dryCurrent, &l.dryTarget, &l.dryRate, current.dryCurrent, dry, n);
  SND_RampLevel(&l.wetCurrent, &l.wetTarget, &l.wetRate, current.wetCurrent, wet, n);
  if (level != g_snd.currentReverbLevel) {
    if (SND_HigherLevelActive(level)) return;  // it waits until the higher ones clear
    g_snd.currentReverbLevel = level;
  }
  SND_ApplyReverbPreset(l.name, static_cast<int>(n));
}

void SND_SetReverbBlend(int level, const char* name0, const char* name1, float dry0, float dry1, float wet0, float wet1,
                        float blend) {
  if (!SND_IsInitialised() || !SND_ValidLevel(level)) return;
  SndReverbLevel& l = g_snd.reverbLevels[level];
  l.active = 1;
  I_strncpy(l.name, name0 ? name0 : "", SND_REVERB_NAME_SIZE);
  // The blend is already the final value, so no ramp runs: dry levels 1.0 and 0.6 at blend 0.25
  // give 0.9.
  l.dryCurrent = l.dryTarget = (1.0f - blend) * dry0 + blend * dry1;
  l.wetCurrent = l.wetTarget = (1.0f - blend) * wet0 + blend * wet1;
  l.dryRate = l.wetRate = 0.0f;
  if (level != g_snd.currentReverbLevel) {
    if (SND_HigherLevelActive(level)) return;
    g_snd.currentReverbLevel = level;
  }
  const ReverbPreset* p0 = SND_CachedPreset(0, name0 ? name0 : "");
  const ReverbPreset* p1 = p0 ? SND_CachedPreset(1, name1 ? name1 : "") : nullptr;
  // The level stays active with its new sends even if no preset is found; just the mixer's
  // parameters are left alone.
  if (!p0 || !p1) return;
  SndReverbParams params;
  SND_GetDefaultReverbParams(&params);
  for (const auto& copy : kPresetCopies) {
    for (int k = 0; k < copy[2]; k++) {
      const int w = copy[0] + k;
      SND_SetReverbWordF(&params, copy[1] + k, (1.0f - blend) * SND_PresetWord(p0, w) + blend * SND_PresetWord(p1, w));
    }
  }
  // No timed fade: the mixer's smoothing follows a blend that may change from call to call.
  params.words[SND_RV_FADE_MS] = 0;
  params.words[SND_RV_PRESET_ID] = g_snd.timeMs;
  SND_ClampReverbParams(&params);
  SND_SendReverb(&params);
}

void SND_DeactivateReverb(int level, int fadeMs) {
  if (level < 1 || level >= SND_MAX_REVERB_LEVELS) return;
  SndReverbLevel& gone = g_snd.reverbLevels[level];
  gone.active = 0;
  if (level != g_snd.currentReverbLevel) return;
  // The search ends at level 0 without testing it, so there is always a level to fall back to.
  int next = level - 1;
  while (next > 0 && !g_snd.reverbLevels[next].active) next--;
  g_snd.currentReverbLevel = next;
  const float n = static_cast<float>(std::max(fadeMs, 1));
  SndReverbLevel& l = g_snd.reverbLevels[next];
  if (SND_IsInitialised()) SND_ApplyReverbPreset(l.name[0] ? l.name : "default", static_cast<int>(n));
  SND_RampLevel(&l.dryCurrent, &l.dryTarget, &l.dryRate, gone.dryCurrent, l.dryTarget, n);
  SND_RampLevel(&l.wetCurrent, &l.wetTarget, &l.wetRate, gone.wetCurrent, l.wetTarget, n);
}

bool SND_IsReverbLevelActive(int level) { return SND_ValidLevel(level) && g_snd.reverbLevels[level].active; }

void SND_UpdateReverbLevels(float msec) {
  // Levels that wait do not advance; their ramps are set up afresh when the heard level is
  // cleared.
  SndReverbLevel& l = g_snd.reverbLevels[g_snd.currentReverbLevel];
  SND_StepRamp(&l.dryCurrent, l.dryTarget, &l.dryRate, msec);
  SND_StepRamp(&l.wetCurrent, l.wetTarget, &l.wetRate, msec);
}
