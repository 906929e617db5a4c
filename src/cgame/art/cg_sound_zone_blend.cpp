// The listener between two sound zones: the settings of both zones of each remembered zone pair
// mixed by one fraction.

#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_sound_tables.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_helpers.h"
#include "sound/snd_mixes.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"

namespace {

constexpr uint32_t kAmbientAliasKey = 2047;  // no entity
// Rows of CgSoundZonePairs::pairs. Row 0 is the overall pair, and each category bit takes the row
// of its position plus one, so bit 4 is row 3 and bit 32 is row 6. They must match the rows
// CG_SetSoundZones writes.
constexpr int kReverbPair = 1, kContextPair = 2, kOcclusionPair = 3, kFilterPair = 4, kAmbientPair = 5,
              kVolumeModPair = 6;

// Null stands for no zone, and each caller has its own answer to it: the filter chains are
// skipped, while contexts, groups and ambients read as none.
const SoundZone* Zone(uint32_t index) {
  const CgSoundTables* t = CG_GetSoundTables();
  return index < CG_SOUND_ZONE_NONE && index < t->zoneCount ? &t->zones[index] : nullptr;
}

// Needs a valid reverb record on both sides. If either zone lacks one, nothing is sent and the
// reverb stays as it was last set.
void BlendReverb(const uint32_t* pair, float f) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* a = Zone(pair[0]);
  const SoundZone* b = Zone(pair[1]);
  if (!a || !b || a->reverbIndex >= t->reverbCount || b->reverbIndex >= t->reverbCount) return;
  const CgReverbRecord& ra = t->reverbs[a->reverbIndex];
  const CgReverbRecord& rb = t->reverbs[b->reverbIndex];
  SND_SetReverbBlend(CG_SOUND_ZONE_REVERB_LEVEL, ra.preset, rb.preset, ra.dryLevel, rb.dryLevel, ra.wetLevel,
                     rb.wetLevel, f);
}

void ApplyOcclusion(uint32_t zone) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* z = Zone(zone);
  if (!z || z->occlusionFirst >= CG_SOUND_RECORD_NONE) return;
  // The range is half open: first 3 and end 5 apply records 3 and 4. The count check keeps a stale
  // end from reading past the loaded records.
  for (uint32_t i = z->occlusionFirst; i < z->occlusionEnd && i < t->occlusionCount; i++) {
    const CgSoundOcclusion& o = t->occlusions[i];
    SND_SetBusFilterMain(o.bus, o.frequency, o.type, o.gain, o.q);
  }
}

void ApplyFilters(uint32_t zone, int group) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* z = Zone(zone);
  if (!z || z->filterFirst >= CG_SOUND_RECORD_NONE) return;
  for (uint32_t i = z->filterFirst; i < z->filterEnd && i < t->filterCount; i++) {
    const CgSoundFilter& filter = t->filters[i];
    SND_SetBusFilterStage1(filter.bus, group, filter.type, filter.gain, filter.frequency, filter.q);
  }
}

uint32_t Context(uint32_t zone) {
  const SoundZone* z = Zone(zone);
  return z ? z->soundContext : 0;
}

// A context at weight w; at 0 it is let go rather than kept silent.
void WeighContext(uint32_t context, float w) {
  if (!context) return;
  if (w == 0.0f) {
    SND_ReleaseMix(context, 0);
    return;
  }
  SND_StartMix(context, 0, w, 0, nullptr, nullptr);
  SND_SetMixStrength(context, w, 0);
}

// f is the second zone's share and g the first's. With f = 0.25 the first context runs at 0.75 and
// the second at 0.25. A context both zones share is held at full strength instead, since weighing
// it twice would leave it at the last weight written.
void BlendContexts(const uint32_t* pair, float f, float g) {
  const uint32_t a = Context(pair[0]);
  const uint32_t b = Context(pair[1]);
  if (a != b) {
    WeighContext(a, g);
    WeighContext(b, f);
  } else if (a) {
    SND_StartMix(a, 0, 1.0f, 0, nullptr, nullptr);
    SND_SetMixStrength(a, 1.0f, 0);
  }
}

// With an ambient on one side only, that one still plays at its own weight, so it thins out
// towards the silent zone. Music is stopped only when neither zone has one.
void BlendAmbient(int localClientNum, const uint32_t* pair, float f, float g) {
  const SoundZone* za = Zone(pair[0]);
  const SoundZone* zb = Zone(pair[1]);
  SndAliasList* a = za ? za->ambientAlias : nullptr;
  SndAliasList* b = zb ? zb->ambientAlias : nullptr;
  if (a != b) {
    // Side by side on the music streams, each at its weight.
    if (a) {
      if (const SndAlias* alias = SND_PickSoundAlias(a, kAmbientAliasKey)) {
        SND_PlayMusic(localClientNum, alias, g, CG_SOUND_ZONE_AMBIENT_FADE_MS, false, 0);
      }
    }
    if (b) {
      if (const SndAlias* alias = SND_PickSoundAlias(b, kAmbientAliasKey)) {
        SND_PlayMusic(localClientNum, alias, f, CG_SOUND_ZONE_AMBIENT_FADE_MS, false, 0);
      }
    }
  } else if (a) {
    if (const SndAlias* alias = SND_PickSoundAlias(a, kAmbientAliasKey)) {
      SND_PlayMusic(localClientNum, alias, 1.0f, CG_SOUND_ZONE_AMBIENT_FADE_MS, true, 0);
    }
  } else {
    SND_StopMusic(CG_SOUND_ZONE_AMBIENT_FADE_MS);
  }
}

uint32_t Group(uint32_t zone) {
  const SoundZone* z = Zone(zone);
  return z ? z->volumeModGroup : 0;
}

void LevelGroup(uint32_t name, float level) {
  if (!name) return;
  // The group is looked up by name on each call, and a name with no such group is ignored.
  const int group = SND_FindVolModGroup(SL_ConvertToString(name));
  if (group >= 0) SND_FadeVolModGroup(group, level, CG_SOUND_ZONE_VOLMOD_FADE_MS);
}

void BlendVolumeModGroups(const uint32_t* pair, float f, float g) {
  const uint32_t a = Group(pair[0]);
  const uint32_t b = Group(pair[1]);
  if (a != b) {
    // A level of 0 deactivates the group.
    LevelGroup(a, g);
    LevelGroup(b, f);
  } else if (a) {
    LevelGroup(a, 1.0f);
  }
}

}  // namespace

// Reads the pairs CG_SetSoundZones remembered and changes none of them, so it can run again with
// each new f.
void CG_BlendSoundZones(int localClientNum, float f) {
  const CgSoundZonePairs* p = CG_GetSoundZonePairs(localClientNum);
  if (!p) return;
  const float g = 1.0f - f;
  // 1-4.
  BlendReverb(p->pairs[kReverbPair], f);
  // ApplyFilters writes nothing for a zone without a chain, so both groups are disabled first
  // rather than left to be overwritten.
  SND_DisableBusFilterAlternative(0);
  SND_DisableBusFilterAlternative(1);
  // Occlusion chains are not mixed: the nearer zone's is used whole, and f = 0.5 already takes the
  // second zone's.
  ApplyOcclusion(f < 0.5f ? p->pairs[kOcclusionPair][0] : p->pairs[kOcclusionPair][1]);
  ApplyFilters(p->pairs[kFilterPair][0], 0);
  ApplyFilters(p->pairs[kFilterPair][1], 1);
  // The blend is the share of group 0, which holds the first zone's filters, hence g and not f. At
  // f = 0 it is 1, the value CG_SetSoundZones uses inside a single zone.
  SND_SetFilterBlend(g);
  // 5-7.
  BlendContexts(p->pairs[kContextPair], f, g);
  BlendAmbient(localClientNum, p->pairs[kAmbientPair], f, g);
  BlendVolumeModGroups(p->pairs[kVolumeModPair], f, g);
}
