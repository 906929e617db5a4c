/*
 * Plays music and ambience as 2-D voices in fixed slots, each holding a voice index in
 * g_snd.slotVoices. The play calls choose a slot or pair from what is still active and from which
 * one is current, fade or cut the old sound, then hand over to SND_StartSlotVoice. s_slots
 * remembers the current choice, which the next call relies on to tell the newer track from the
 * older. SND_InitSlots has to run before the rest, as it marks the slots empty.
 */
#include "sound/snd_slots.h"

#include <cstring>
#include <initializer_list>

#include "core/math/math_random.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_init.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

struct SndSlots {
  int musicSlot;     // 0 or 1
  int ambiencePair;  // 2 or 4
} s_slots = {0, SND_FIRST_AMBIENCE_SLOT};

// The secondary part of an ambience is picked for this entity.
constexpr uint32_t SND_AMBIENCE_PICK_ENTITY = 2047;

bool SND_ValidSlot(int slot) { return slot >= 0 && slot < SND_SLOT_COUNT; }

const SndAlias* SND_SlotAlias(int slot) {
  return SND_IsSlotActive(slot) ? g_snd.voices[g_snd.slotVoices[slot]].alias : nullptr;
}

// Compares names, not pointers, so two aliases of the same name count as the same sound.
bool SND_SlotPlays(int slot, const SndAlias* alias) {
  const SndAlias* playing = SND_SlotAlias(slot);
  return playing && alias && playing->name && alias->name && !std::strcmp(playing->name, alias->name);
}

// A normal stop, not one at once.
void SND_StopSlot(int slot) {
  if (SND_IsSlotActive(slot)) SND_StopVoice(g_snd.slotVoices[slot], false);
}

void SND_FadeOutPair(int first, int ms) {
  SND_FadeOutSlot(first, ms);
  SND_FadeOutSlot(first + 1, ms);
}

bool SND_PairActive(int first) { return SND_IsSlotActive(first) || SND_IsSlotActive(first + 1); }

bool SND_CanPlayInSlot(const SndAlias* alias) { return SND_IsInitialised() && alias && !alias->slotBlock; }

int SND_OtherPair(int first) { return first == 2 ? 4 : 2; }

}  // namespace

void SND_InitSlots() {
  // Empty is -1, because 0 is a valid voice index.
  for (int32_t& slot : g_snd.slotVoices) slot = -1;
  s_slots = {0, SND_FIRST_AMBIENCE_SLOT};
}

bool SND_IsSlotActive(int slot) {
  if (!SND_ValidSlot(slot)) return false;
  const int v = g_snd.slotVoices[slot];
  // A slot keeps its index after the voice has ended, so the voice's own state must be asked too.
  return v >= 0 && v < SND_MAX_VOICES && g_snd.voices[v].state != SND_VOICE_FREE;
}

int SND_GetCurrentMusicSlot() { return s_slots.musicSlot; }
int SND_GetCurrentAmbiencePair() { return s_slots.ambiencePair; }

void SND_StartSlotVoice(int localClient, int slot, const SndAlias* alias, float volume, int fadeMs,
                        float startFraction, uint32_t userValue) {
  (void)localClient;  // one listener, local client 0's
  // Refused before the slot is stopped, so a bad alias leaves the sound already there playing.
  if (!SND_ValidSlot(slot) || !alias || !(alias->flags & SND_ALIAS_2D)) return;
  SND_StopSlot(slot);
  SndPlayRequest request{};
  request.alias = request.blendAlias = alias;
  request.entityNumber = SND_NO_ENTITY;
  // The request has no entity; its origin is the listener's own position.
  for (int i = 0; i < 3; i++) request.origin[i] = g_snd.listener.origin[i];
  request.timescaleWeight = 1.0f;
  request.userValue = userValue;
  request.groupId = -1;
  SndVoiceStartParams params{};
  float drawnVolume;
  float drawnPitch;
  SND_DrawVolumeAndPitch(&request, 1.0f, &drawnVolume, &drawnPitch);
  params.volume = params.baseVolume = drawnVolume;
  params.pitch = params.basePitch = drawnPitch;
  SND_FillStartParams(&request, &params);
  params.startFraction = startFraction;
  int voice = -1;
  if (SND_StartVoice(&params, &voice, false) >= 0 && voice >= 0) {
    SndVoice& v = g_snd.voices[voice];
    // The caller's volume scales the volume drawn for this voice: 0.5 on a base of 0.8 plays at
    // 0.4. Later fades use the same product.
    const float level = volume * v.baseVolume;
    if (fadeMs < 1) {
      v.volumeFade = SND_StillFade(level);
    } else {
      // A fade-in must first be put at 0, so that the new target is approached from silence.
      v.volumeFade = SND_StillFade(0.0f);
      SND_SetFadeTarget(&v.volumeFade, level, 0.0f, 1.0f, fadeMs);
    }
  } else {
    voice = -1;
  }
  g_snd.slotVoices[slot] = voice;
}

void SND_FadeSlot(int slot, float volume, int ms) {
  // The first slot of an ambience pair widens the range to both slots; 3 and 5 are faded alone.
  const int last = slot == 2 || slot == 4 ? slot + 1 : slot;
  for (int s = slot; s <= last; s++) {
    if (!SND_IsSlotActive(s)) continue;
    SndVoice& v = g_snd.voices[g_snd.slotVoices[s]];
    v.volumeFade.curved = 0;
    SND_SetFadeTarget(&v.volumeFade, volume * v.baseVolume, 0.0f, 1.0f, ms > 1 ? ms : 1);
  }
}

void SND_FadeOutSlot(int slot, int ms) {
  if (!SND_IsSlotActive(slot)) return;
  const int voice = g_snd.slotVoices[slot];
  if (ms == 0) {
    SND_StopVoice(voice, false);
    return;
  }
  SndFade& fade = g_snd.voices[voice].volumeFade;
  // A voice already heading for 0 keeps its running fade; otherwise repeated calls would restart
  // it and the sound would linger.
  if (fade.target <= 0.0f) return;
  fade.curved = 0;
  SND_SetFadeTarget(&fade, 0.0f, 0.0f, 1.0f, ms > 1 ? ms : 1);
}

// With crossfade the current track fades out under the new one, even when both are the same alias.
// Without it, a track already playing just moves to the new volume, and a different one is started
// beside it. Starting from silence, crossfaded calls take slot 1, then 0, then 1 again.
void SND_PlayMusic(int localClient, const SndAlias* alias, float volume, int fadeMs, bool crossfade,
                   uint32_t userValue) {
  if (!SND_CanPlayInSlot(alias)) return;
  const bool active0 = SND_IsSlotActive(0);
  const bool active1 = SND_IsSlotActive(1);
  int slot;
  if (!active0 && !active1) {
    if (crossfade) SND_FadeOutSlot(s_slots.musicSlot, fadeMs);
    slot = 1;
  } else if (!crossfade) {
    for (int s = 0; s < 2; s++) {
      if (!SND_SlotPlays(s, alias)) continue;
      SND_FadeSlot(s, volume, fadeMs);
      return;
    }
    if (active0 && active1) {
      // The slot that is not current holds the older track, so that is the one given up.
      slot = 1 - s_slots.musicSlot;
      SND_StopSlot(slot);
    } else {
      slot = active0 ? 1 : 0;
    }
  } else if (!active0 || !active1) {
    SND_FadeOutSlot(s_slots.musicSlot, fadeMs);
    slot = active0 ? 1 : 0;
  } else {
    // Both play: the slot that is not current is cut and reused while the current one fades out.
    slot = 1 - s_slots.musicSlot;
    SND_StopSlot(slot);
    SND_FadeOutSlot(s_slots.musicSlot, fadeMs);
  }
  s_slots.musicSlot = slot;
  SND_StartSlotVoice(localClient, slot, alias, volume, fadeMs, 0.0f, userValue);
}

// A pair counts as busy while either of its slots plays. If the alias already leads a pair, that
// pair is faded to the new volume and nothing restarts; with crossfade it also becomes current and
// the other pair fades out.
void SND_PlayAmbience(int localClient, const SndAlias* alias, float volume, int fadeMs, bool crossfade,
                      uint32_t userValue) {
  if (!SND_CanPlayInSlot(alias)) return;
  const bool active2 = SND_PairActive(2);
  const bool active4 = SND_PairActive(4);
  if (active2 || active4) {
    for (int pair : {2, 4}) {
      if (!SND_SlotPlays(pair, alias)) continue;
      SND_FadeSlot(pair, volume, fadeMs);
      if (crossfade) {
        SND_FadeOutPair(SND_OtherPair(pair), fadeMs);
        s_slots.ambiencePair = pair;
      }
      return;
    }
  }
  const SndAlias* secondary = nullptr;
  if (alias->secondaryaliasname && alias->secondaryaliasname[0]) {
    secondary = SND_PickSoundAliasByName(alias->secondaryaliasname, SND_AMBIENCE_PICK_ENTITY);
    // A secondary may not have a secondary of its own. The whole call is dropped here, before any
    // slot has been touched.
    if (secondary && secondary->secondaryaliasname && secondary->secondaryaliasname[0]) return;
  }
  // Drawn once and given to both slots, so primary and secondary start at the same fraction of
  // their lengths.
  const float startFraction = (alias->flags & SND_ALIAS_RANDOM_START) ? Math_RandomUnit() : 0.0f;
  int pair;
  if (!active2 && !active4) {
    pair = 4;
  } else if (!crossfade) {
    if (active2 && active4) {
      pair = s_slots.ambiencePair;
      SND_StopSlot(pair);
    } else {
      pair = active2 ? 4 : 2;
    }
  } else if (!active2 || !active4) {
    pair = active2 ? 4 : 2;
    // If pair 2 is active, the new sound takes 4 and pair 2 fades out, and the other way round.
    SND_FadeOutPair(SND_OtherPair(pair), fadeMs);
  } else {
    // Both play: the current pair is cut and reused while the other one fades out.
    pair = s_slots.ambiencePair;
    SND_StopSlot(pair);
    SND_StopSlot(pair + 1);
    SND_FadeOutPair(SND_OtherPair(pair), fadeMs);
  }
  SND_StartSlotVoice(localClient, pair, alias, volume, fadeMs, startFraction, userValue);
  // Started second, in the slot after the primary, where the pair fades expect to find it.
  if (secondary) SND_StartSlotVoice(localClient, pair + 1, secondary, volume, fadeMs, startFraction, userValue);
  s_slots.ambiencePair = pair;
}

void SND_StopMusic(int fadeMs) {
  if (!SND_IsInitialised()) return;
  SND_FadeOutSlot(0, fadeMs);
  SND_FadeOutSlot(1, fadeMs);
}

void SND_StopMusicByName(const char* name, int fadeMs) {
  if (!SND_IsInitialised() || !name) return;
  for (int s = 0; s < 2; s++) {
    // Both slots are tested, since the same alias can be in each during a crossfade.
    if (SND_IsAliasInSlot(name, s)) SND_FadeOutSlot(s, fadeMs);
  }
}

void SND_StopAmbience(int fadeMs) {
  if (!SND_IsInitialised()) return;
  for (int s = SND_FIRST_AMBIENCE_SLOT; s < SND_SLOT_COUNT; s++) SND_FadeOutSlot(s, fadeMs);
}

void SND_StopAmbienceAlias(const char* name, int fadeMs) {
  if (!SND_IsInitialised() || !name) return;
  for (int pair : {2, 4})
    if (SND_IsAliasInSlot(name, pair)) SND_FadeOutPair(pair, fadeMs);
}

bool SND_IsMusicPlaying(const char* name) { return SND_IsAliasInSlot(name, 0) || SND_IsAliasInSlot(name, 1); }

bool SND_IsAliasInSlot(const char* name, int slot) {
  const SndAlias* a = SND_SlotAlias(slot);
  return a && name && a->name && !std::strcmp(a->name, name);
}
