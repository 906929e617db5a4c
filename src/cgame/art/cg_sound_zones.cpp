// Sound-zone switching: each category of a zone's settings remembers the zone pair it last
// applied and acts only when the pair changes; settings are applied only inside one zone, and
// on a border only what the new zone does not share is let go.

#include "cgame/art/cg_sound_tables.h"

#include "cgame/cg_active_frame.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_helpers.h"
#include "sound/snd_mixes.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"

namespace {

// One set per local client, also read by CG_BlendSoundZones through CG_GetSoundZonePairs.
CgSoundZonePairs s_zonePairs[CG_MAX_LOCAL_CLIENTS];

constexpr uint32_t kAmbientAliasKey = 2047;  // no entity
constexpr int kOverall = 0;

// Turns a category bit into its row by counting shifts: 8 goes 4, 2, 1 and gives row 4. Pass one
// bit at a time, as a combination lands on the row of its highest bit.
int PairIndex(int category) {
  int k = 1;
  while (category > 1) {
    category >>= 1;
    k++;
  }
  return k;
}

// Indices at or past the zone count give null, which the callers treat as a zone without settings.
const SoundZone* Zone(uint32_t index) {
  const CgSoundTables* t = CG_GetSoundTables();
  return index < t->zoneCount ? &t->zones[index] : nullptr;
}

uint32_t ZoneContext(uint32_t index) {
  const SoundZone* z = Zone(index);
  return z ? z->soundContext : 0;
}

uint32_t ZoneGroup(uint32_t index) {
  const SoundZone* z = Zone(index);
  return z ? z->volumeModGroup : 0;
}

// A zone with no valid reverb record switches the level off over a fixed fade. A valid one brings
// its own fade time.
void ApplyReverb(uint32_t zone) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* z = Zone(zone);
  if (z && z->reverbIndex < t->reverbCount) {
    const CgReverbRecord& r = t->reverbs[z->reverbIndex];
    SND_SetReverb(CG_SOUND_ZONE_REVERB_LEVEL, r.preset, r.dryLevel, r.wetLevel, r.fadeMs);
  } else {
    SND_DeactivateReverb(CG_SOUND_ZONE_REVERB_LEVEL, CG_SOUND_ZONE_REVERB_FADE_MS);
  }
}

void ApplyFilters(uint32_t zone) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* z = Zone(zone);
  if (!z) return;
  // A zone without a chain has its first index at CG_SOUND_RECORD_NONE, which is the table's
  // capacity, so the loop ends before its first record. The filters go to group 0 only, which is
  // why the caller sets the blend to 1.
  for (uint32_t i = z->filterFirst; i < z->filterEnd && i < t->filterCount; i++) {
    const CgSoundFilter& f = t->filters[i];
    SND_SetBusFilterStage1(f.bus, 0, f.type, f.gain, f.frequency, f.q);
  }
}

void ApplyMixes(uint32_t zone) {
  const CgSoundTables* t = CG_GetSoundTables();
  const SoundZone* z = Zone(zone);
  if (!z) return;
  for (uint32_t i = z->occlusionFirst; i < z->occlusionEnd && i < t->occlusionCount; i++) {
    const CgSoundOcclusion& o = t->occlusions[i];
    SND_SetBusFilterMain(o.bus, o.frequency, o.type, o.gain, o.q);
  }
}

// The old pair's zones whose part is let go: on a border those the new pair does not keep in
// place, inside a zone both.
template <typename Release>
void ReleaseOld(const uint32_t* old, uint32_t a, uint32_t b, Release release) {
  // Inside a zone both old zones are passed on, even one that is being kept, so the callback has
  // to compare settings itself. Old pair 3, 5 and new pair 3, 3 releases 3 and 5, while new pair
  // 3, 7 releases only 5.
  const bool inside = a == b;
  if (old[0] < CG_SOUND_ZONE_NONE && (inside || old[0] != a)) release(old[0]);
  if (old[1] < CG_SOUND_ZONE_NONE && (inside || old[1] != b)) release(old[1]);
}

// Lets go of the old contexts first, sparing one equal to the first new zone's, and starts that
// one only inside a zone. On a border the starting is left to CG_BlendSoundZones.
void ApplyContext(const uint32_t* old, uint32_t a, uint32_t b) {
  const uint32_t keep = ZoneContext(a);
  ReleaseOld(old, a, b, [&](uint32_t zone) {
    const uint32_t context = ZoneContext(zone);
    if (context && context != keep) SND_ReleaseMix(context, -1);
  });
  if (a == b && keep) SND_StartMix(keep, CG_SOUND_ZONE_CONTEXT_FADE_MS, 1.0f, 0, nullptr, nullptr);
}

void FadeGroup(uint32_t name, float level) {
  const int group = SND_FindVolModGroup(SL_ConvertToString(name));
  if (group >= 0) SND_FadeVolModGroup(group, level, CG_SOUND_ZONE_VOLMOD_FADE_MS);
}

// Same pattern as ApplyContext, with a fade to 0 in place of the release and a fade to 1 in place
// of the start.
void ApplyVolumeModGroup(const uint32_t* old, uint32_t a, uint32_t b) {
  const uint32_t keep = ZoneGroup(a);
  ReleaseOld(old, a, b, [&](uint32_t zone) {
    const uint32_t group = ZoneGroup(zone);
    if (group && group != keep) FadeGroup(group, 0.0f);
  });
  if (a == b && keep) FadeGroup(keep, 1.0f);
}

// Every way of having nothing to play, whether no zone, no alias list or no alias picked from it,
// ends in stopping the music.
void ApplyAmbient(int localClientNum, uint32_t zone) {
  const SoundZone* z = Zone(zone);
  if (z && z->ambientAlias) {
    if (const SndAlias* alias = SND_PickSoundAlias(z->ambientAlias, kAmbientAliasKey)) {
      SND_PlayMusic(localClientNum, alias, 1.0f, CG_SOUND_ZONE_AMBIENT_FADE_MS, true, 0);
      return;
    }
  }
  SND_StopMusic(CG_SOUND_ZONE_AMBIENT_FADE_MS);
}

bool Differs(const uint32_t* pair, uint32_t a, uint32_t b) { return pair[0] != a || pair[1] != b; }

}  // namespace

CgSoundZonePairs* CG_GetSoundZonePairs(int localClientNum) { return &s_zonePairs[localClientNum]; }

// Equal zones mean the listener is inside one, different zones that it is on a border. The pair is
// ordered, so 3, 5 and 5, 3 count as a change. A negative zone leaves everything as it was, the
// remembered pairs included.
void CG_SetSoundZones(int localClientNum, int zoneA, int zoneB, int categories) {
  if (zoneA < 0 || zoneB < 0) return;
  const auto a = static_cast<uint32_t>(zoneA);
  const auto b = static_cast<uint32_t>(zoneB);
  uint32_t(*pairs)[2] = s_zonePairs[localClientNum].pairs;
  const auto changed = [&](int category) {
    return (categories & category) && Differs(pairs[PairIndex(category)], a, b);
  };
  const auto remember = [&](int category) {
    pairs[PairIndex(category)][0] = a;
    pairs[PairIndex(category)][1] = b;
  };

  if (changed(CG_SOUND_ZONE_REVERB)) {
    // On a border the pair is only remembered, and the old reverb stands until a blend or a later
    // single zone replaces it.
    if (a == b) ApplyReverb(a);
    remember(CG_SOUND_ZONE_REVERB);
  }
  const bool mixes = changed(CG_SOUND_ZONE_MIXES);
  const bool filters = changed(CG_SOUND_ZONE_FILTERS);
  if (mixes || filters) {
    if (a == b) {
      SND_DisableBusFilterAlternative(0);
      SND_DisableBusFilterAlternative(1);
      SND_SetFilterBlend(1.0f);
      // Both chains are written again when either one changes. The unchanged one, or one not asked
      // for, comes from the first zone of its remembered pair, so this must run before the pairs
      // are updated.
      ApplyFilters(filters ? a : pairs[PairIndex(CG_SOUND_ZONE_FILTERS)][0]);
      ApplyMixes(mixes ? a : pairs[PairIndex(CG_SOUND_ZONE_MIXES)][0]);
    }
    if (mixes) remember(CG_SOUND_ZONE_MIXES);
    if (filters) remember(CG_SOUND_ZONE_FILTERS);
  }
  if (changed(CG_SOUND_ZONE_CONTEXT)) {
    // The argument points into the live pairs, so remembering has to come after the old zones are
    // released.
    ApplyContext(pairs[PairIndex(CG_SOUND_ZONE_CONTEXT)], a, b);
    remember(CG_SOUND_ZONE_CONTEXT);
  }
  if (changed(CG_SOUND_ZONE_AMBIENT)) {
    if (a == b) ApplyAmbient(localClientNum, a);
    remember(CG_SOUND_ZONE_AMBIENT);
  }
  if (changed(CG_SOUND_ZONE_VOLMOD)) {
    ApplyVolumeModGroup(pairs[PairIndex(CG_SOUND_ZONE_VOLMOD)], a, b);
    remember(CG_SOUND_ZONE_VOLMOD);
  }
  // Stored on every call with valid zones, even when no category was asked for or none changed.
  pairs[kOverall][0] = a;
  pairs[kOverall][1] = b;
}
