/*
 * Keeps a packed table of sound-damping devices and turns the distance to them into an amount
 * stored in a voice. Adding or removing a device starts a fade; the update step follows the
 * entities, advances the fades and drops devices that have faded out. A voice's amount is worked
 * out from the origins and fades as they stand, and its volume factor reads that stored amount, so
 * the factor is only as fresh as the last amount update.
 */
#include "sound/env/snd_mute.h"

#include <algorithm>
#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_helpers.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

// The first count records are live and have no gaps. Dropping one shifts the later ones down, so a
// device index or pointer may not survive an update.
struct SndMuteGlobals {
  SndMuteDevice devices[SND_MAX_MUTE_DEVICES];
  int count;
  float levels[SND_MAX_VOLMOD_GROUPS];
} s_mute;

bool SND_EntityOrigin(uint16_t entity, float out[3]) {
  float axis[3][3];
  return g_sndClientGame.entityOriginAndAxis(0, entity, out, axis);
}

float SND_DistanceSq(const float a[3], const float b[3]) {
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) d2 += (a[i] - b[i]) * (a[i] - b[i]);
  return d2;
}

}  // namespace

void SND_InitMuteDevices() {
  s_mute.count = 0;
  for (SndMuteDevice& d : s_mute.devices) d = SndMuteDevice{SND_MUTE_DEVICE_DETACHED, 0.0f, 0.0f, {}, SND_StillFade(0.0f)};
  for (float& l : s_mute.levels) l = 1.0f;
  if (!DB_XAssetExists(ASSET_TYPE_SOUNDSUBMIX, "mute_device")) return;
  const SoundSubmix* submix = SND_FindSoundSubmix("mute_device");
  if (!submix || !submix->entries || submix->entryCount <= 0) return;
  for (int i = 0; i < submix->entryCount; i++) {
    const SoundSubmixEntry e = SND_GetSubmixEntry(submix, i);
    if (e.group != SND_SUBMIX_ALL_GROUPS) continue;
    for (float& l : s_mute.levels) l = e.value;
    break;
  }
  // A second pass lets entries for single groups override the all-groups value wherever they stand
  // in the submix.
  for (int i = 0; i < submix->entryCount; i++) {
    const SoundSubmixEntry e = SND_GetSubmixEntry(submix, i);
    if (e.group != SND_SUBMIX_ALL_GROUPS && e.group < SND_MAX_VOLMOD_GROUPS) s_mute.levels[e.group] = e.value;
  }
}

// A new device fades in from silence, not from what a removed record left in its slot.
void SND_AddMuteDevice(uint16_t entity, float innerRadius, float outerRadius, int fadeInMs) {
  if (s_mute.count >= SND_MAX_MUTE_DEVICES) return;
  SndMuteDevice& d = s_mute.devices[s_mute.count++];
  d.entity = entity;
  d.innerRadiusSq = innerRadius * innerRadius;
  d.outerRadiusSq = outerRadius * outerRadius;
  if (!SND_EntityOrigin(entity, d.origin)) std::memset(d.origin, 0, sizeof(d.origin));
  d.fade = SND_StillFade(0.0f);
  SND_SetFadeTarget(&d.fade, 1.0f, 0.0f, 1.0f, fadeInMs);
}

void SND_RemoveMuteDevice(uint16_t entity, int fadeOutMs) {
  for (int i = 0; i < s_mute.count; i++) {
    SndMuteDevice& d = s_mute.devices[i];
    if (d.entity != entity) continue;
    // From here on the origin is no longer refreshed: the device fades out where it last was.
    d.entity = SND_MUTE_DEVICE_DETACHED;
    SND_SetFadeTarget(&d.fade, 0.0f, 0.0f, 1.0f, fadeOutMs);
    return;
  }
}

void SND_UpdateMuteDevices(float msec) {
  // Runs backwards so that closing a gap moves only records already stepped in this call.
  for (int i = s_mute.count - 1; i >= 0; i--) {
    SndMuteDevice& d = s_mute.devices[i];
    if (d.entity != SND_MUTE_DEVICE_DETACHED) SND_EntityOrigin(d.entity, d.origin);
    SND_FadeStep(&d.fade, msec);
    // The target is tested too: a device just added may also stand at 0, but it is heading for 1.
    if (d.fade.current == 0.0f && d.fade.target == 0.0f) {
      std::memmove(&s_mute.devices[i], &s_mute.devices[i + 1], sizeof(SndMuteDevice) * (s_mute.count - 1 - i));
      s_mute.count--;
    }
  }
}

void SND_UpdateVoiceMuteAmount(int voice) {
  SndVoice& v = g_snd.voices[voice];
  float amount = 0.0f;
  const bool listenerOnly = v.alias && (v.alias->flags & SND_ALIAS_2D);
  for (int i = 0; i < s_mute.count; i++) {
    const SndMuteDevice& d = s_mute.devices[i];
    float d2 = SND_ListenerDistanceSq(d.origin);
    if (!listenerOnly) d2 = std::min(d2, SND_DistanceSq(v.origin, d.origin));
    if (!(d2 < d.outerRadiusSq)) continue;
    const float span = d.outerRadiusSq - d.innerRadiusSq;
    // Linear in squared distance: radii 100 and 200 at distance 150 give t = (22500 - 10000) /
    // 30000 = 0.42, so 0.58 of the fade applies. Equal radii leave no span to divide by and make a
    // hard edge.
    const float t = span > 0.0f ? std::clamp((d2 - d.innerRadiusSq) / span, 0.0f, 1.0f) : (d2 <= d.innerRadiusSq ? 0.0f : 1.0f);
    amount = std::max(amount, (1.0f - t) * d.fade.current);
  }
  v.muteAmount = amount;
}

float SND_GetVoiceMuteAmount(int voice) { return g_snd.voices[voice].muteAmount; }

float SND_GetVoiceMuteFactor(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  if (!(v.muteAmount > 0.0f) || !v.alias) return 1.0f;
  const int group = v.alias->vol_mod;
  const float level = group >= 0 && group < SND_MAX_VOLMOD_GROUPS ? s_mute.levels[group] : 1.0f;
  // Level 0.2 with amount 0.5 gives 1 - 0.8 × 0.5 = 0.6.
  return 1.0f - (1.0f - level) * v.muteAmount;
}

int SND_GetMuteDeviceCount() { return s_mute.count; }
const SndMuteDevice* SND_GetMuteDevice(int index) {
  return index >= 0 && index < s_mute.count ? &s_mute.devices[index] : nullptr;
}
