/*
 * Reads what a map's art is made of, ties the map's volumes to it and puts the per-frame state
 * back to its start. CG_LoadMapArt runs the sequence: the fog, light set and sound tables are
 * filled first, BindVolumes then turns the names in the volumes into table indexes, and only after
 * that are the map's own fog, sound zone and light set started. The bindings are one set shared by
 * the local clients, while the frame state is held per client. A bound index has meaning only
 * until its table is read again.
 */
#include "cgame/art/cg_art.h"

#include <cstdio>
#include <cstring>

#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_art_services.h"
#include "cgame/art/cg_light_set_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_helpers.h"
#include "sound/snd_reverb_levels.h"

namespace {

struct CgArtGlobals {
  CgArtBindings bindings;
  CgArtFrameState frame[CG_MAX_LOCAL_CLIENTS];
};

CgArtGlobals s_cgArt;

// The sound environment's reverb levels the load clears, in this order.
const int kClearedReverbLevels[] = {2, 1, 3, 4, 5};

// Pair 0 is filled along with the others and then overwritten, so the order of the two writes
// matters.
void ResetZonePairs(int localClientNum, uint32_t overall, uint32_t others) {
  CgSoundZonePairs* p = CG_GetSoundZonePairs(localClientNum);
  for (auto& pair : p->pairs) pair[0] = pair[1] = others;
  p->pairs[0][0] = p->pairs[0][1] = overall;
}

// Leaves the fog table with this map's records or with none. Without the clear, a map that has no
// script could still find the previous map's records by name.
void ReadFogScript(const char* mapName) {
  char name[256];
  snprintf(name, sizeof(name), CG_ART_FOG_SCRIPT_FORMAT, mapName);
  ScratchBuffer scratch{};
  Scratch_Begin(&scratch, CG_ART_FOG_SCRIPT_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&scratch));
  // A map without a script reads none (no default file stands in).
  if (DB_XAssetExists(ASSET_TYPE_RAWFILE, name) && DB_ReadRawFile(name, text, CG_ART_FOG_SCRIPT_SIZE)) {
    CG_ParseCreateArtFog(text);
  } else {
    CG_ClearVisionSetFogs();
  }
  Scratch_End(&scratch);
}

bool Named(int16_t offset, const char* name) {
  const char* text = CM_GetMapString(offset);
  return text && !strcmp(text, name);
}

// Each index starts at its none value and takes the first record whose name matches, so an unknown
// name binds the same as no name. The count must not exceed CG_MAX_BOUND_ART_VOLUMES.
// artZonesNamed is only raised here; the load clears it beforehand.
void BindVolumes(const ArtVolume* volumes, uint32_t count) {
  CgArtBindings& b = s_cgArt.bindings;
  const CgVisionSetFogTable* fogs = CG_GetVisionSetFogTable();
  const CgLightSetTable* sets = CG_GetLightSetTable();
  const CgSoundTables* sound = CG_GetSoundTables();
  for (uint32_t i = 0; i < count; i++) {
    const ArtVolume& v = volumes[i];
    b.volumeFogIndex[i] = CG_VISION_SET_FOG_NONE;
    if (v.flags & ART_VOLUME_NAMES_FOG) {
      for (uint32_t f = 0; f < fogs->count; f++) {
        if (Named(v.fogName, fogs->fogs[f].name)) {
          b.volumeFogIndex[i] = static_cast<uint16_t>(f);
          break;
        }
      }
    }
    b.volumeLightSetIndex[i] = CG_LIGHT_SET_NONE;
    // The light set name has no flag bit; an offset of -1 means the volume names none.
    if (v.lightSetName != -1) {
      for (uint32_t s = 0; s < sets->count; s++) {
        if (Named(v.lightSetName, sets->sets[s].name)) {
          b.volumeLightSetIndex[i] = static_cast<uint16_t>(s);
          break;
        }
      }
    }
    b.volumeSoundZoneIndex[i] = CG_ART_VOLUME_NO_ZONE;
    if (v.flags & ART_VOLUME_NAMES_SOUND_ZONE) {
      for (uint32_t z = 0; z < sound->zoneCount; z++) {
        if (Named(v.soundZoneName, sound->zones[z].name)) {
          b.volumeSoundZoneIndex[i] = z;
          b.artZonesNamed = true;
          break;
        }
      }
    }
  }
}

// Covers the sound-zone record only; CG_LoadMapArt sets the forced fog and crossfade fields
// itself.
void ResetFrameState(CgArtFrameState* f) {
  f->zoneCurrent = f->zonePrevious = f->zoneTarget = CG_SOUND_ZONE_NONE;
  f->zoneEndTime = f->zoneStartTime = 0;
  f->zoneFraction = 0.0f;
  f->zoneCategoryMask = 0;
  f->lastSoundZoneVolume = CG_ART_VOLUME_NONE;
}

void ResetFogSlots(int localClientNum) {
  for (CgFogSlot& slot : CG_GetFogSlots(localClientNum)->slots) {
    slot.fogA = slot.fogB = CG_VISION_SET_FOG_NONE;
    slot.fraction = 0.0f;
  }
}

void ResetSoundEnvironment() {
  SND_DisableBusFilterAlternative(0);
  SND_DisableBusFilterAlternative(1);
  for (int level : kClearedReverbLevels) SND_DeactivateReverb(level, 0);
  SND_SetFilterBlend(1.0f);
}

// The flag is raised before the index is checked, so a map without a fog of its own name uses up
// the start as well. The disabling dvar returns earlier and leaves the start available to a later
// load.
void StartMapFog(int localClientNum) {
  CgArtBindings& b = s_cgArt.bindings;
  if (Dvar_GetBoolByHash(CG_DVAR_ART_FOG_DISABLE) || b.artFogStarted) return;
  b.artFogStarted = true;
  if (b.mapFogIndex == CG_VISION_SET_FOG_NONE) return;
  CG_SetFogSlot(localClientNum, 0, CG_ART_VOLUME_NONE, CG_ART_VOLUME_NONE, 0.0f, -1);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CG_RestartServerVisionSlot(localClientNum, CG_ART_SERVER_VISION_SLOT, cgs ? cgs->time : 0);
}

}  // namespace

const CgArtBindings* CG_GetArtBindings() { return &s_cgArt.bindings; }

CgArtBindings* CG_GetMutableArtBindings() { return &s_cgArt.bindings; }

CgArtFrameState* CG_GetArtFrameState(int localClientNum) { return &s_cgArt.frame[localClientNum]; }

void CG_LoadMapArt(int localClientNum) {
  CgArtBindings& b = s_cgArt.bindings;
  CgArtFrameState* frame = &s_cgArt.frame[localClientNum];
  // 1-2.
  ResetZonePairs(localClientNum, CG_SOUND_ZONE_UNAPPLIED, CG_SOUND_ZONE_UNAPPLIED);
  b.mapLightSetIndex = CG_LIGHT_SET_NONE;
  b.artZonesNamed = false;
  char mapName[64];
  snprintf(mapName, sizeof(mapName), "%s", Dvar_GetStringByHash(CG_DVAR_MAPNAME));
  // 3-7.
  ScratchBuffer names{};
  Scratch_Begin(&names, CG_SOUND_NAME_BUFFER_SIZE);
  ReadFogScript(mapName);
  // The slots point into the table about to be read again.
  LightSetBlendState* blend = CG_GetLightSetBlendState();
  blend->slots[0] = blend->slots[1] = nullptr;
  blend->fadeFrom = blend->fadeTo = nullptr;
  blend->activeSlot = 0;
  CG_InitLightSetFromSettings(&blend->current);
  CG_LoadLightSets(mapName);
  CG_LoadLightSetFogRecords(localClientNum);
  CG_InitClutState(localClientNum);
  CG_LoadMapClut(mapName);
  // 8-9. A map without art volumes keeps no sound tables of the map before it.
  uint32_t volumeCount = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&volumeCount);
  if (volumeCount > 0) {
    CG_LoadSoundTables(mapName, static_cast<char*>(Scratch_GetBuffer(&names)));
  } else {
    CG_ClearSoundTables();
  }
  // With 257 volumes or more the load ends here: the tables are read, but no step below runs. The
  // names buffer has to be released on this path too.
  if (volumeCount > CG_MAX_BOUND_ART_VOLUMES) {
    Scratch_End(&names);
    return;
  }
  // 10-11.
  BindVolumes(volumes, volumeCount);
  // In range even at 256 volumes, as the array has 257 entries.
  b.volumeFogIndex[volumeCount] = CG_VISION_SET_FOG_NONE;
  // The script reader lower-cases fog names and this lookup is exact, so the map name must be
  // lower case to find its fog.
  b.mapFogIndex = CG_FindVisionSetFog(mapName);
  b.mapLightSetIndex = CG_FindLightSet(mapName);
  // 12-16.
  frame->forcedFogVolume = frame->forcedFogStoredVolume = CG_ART_VOLUME_NONE;
  frame->forcedFogTransitionMs = 0;
  ResetSoundEnvironment();
  CgSoundZonePairs* pairs = CG_GetSoundZonePairs(localClientNum);
  pairs->pairs[0][0] = pairs->pairs[0][1] = CG_SOUND_ZONE_NONE + 1;
  const uint32_t mapZone = CG_GetSoundTables()->mapSoundZoneIndex;
  // An active reverb level 2 holds the map's zone back, so the clearing of the levels above has to
  // come first.
  if (b.artZonesNamed && mapZone != CG_SOUND_ZONE_NONE && !SND_IsReverbLevelActive(2)) {
    CG_SetSoundZones(localClientNum, static_cast<int>(mapZone), static_cast<int>(mapZone), CG_SOUND_ZONE_ALL);
  }
  ResetFrameState(frame);
  ResetFogSlots(localClientNum);
  // 17-22.
  Scratch_End(&names);
  // Must follow ResetFogSlots, which would otherwise wipe the slot 0 set here.
  StartMapFog(localClientNum);
  if (b.mapLightSetIndex != CG_LIGHT_SET_NONE) {
    CG_SetLightSet(localClientNum, &CG_GetLightSetTable()->sets[b.mapLightSetIndex]);
  }
  CG_ResetMapClut(localClientNum);
  frame->crossfadeZoneA = frame->crossfadeZoneB = mapZone;
  frame->crossfadeFraction = 0.0f;
  frame->crossfadeRate = 0.0f;
  CG_LoadWaterTables(localClientNum, mapName);
}
