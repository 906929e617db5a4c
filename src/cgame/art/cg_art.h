#pragma once
// Map art: the load that gives a map its fog records, light sets, sound tables and water, binds
// the map's art volumes to them by name, resets the per-frame art state and starts the map's
// own fog and light set.

#include <cfloat>
#include <cstdint>

constexpr uint32_t CG_ART_VOLUME_NONE = 1024;
// Volumes past this count load the tables but bind nothing.
constexpr uint32_t CG_MAX_BOUND_ART_VOLUMES = 256;
constexpr uint32_t CG_ART_VOLUME_NO_ZONE = 0xFFFFFFFFu;
constexpr int CG_ART_FOG_SLOTS = 6;
constexpr uint32_t CG_DVAR_MAPNAME = 0x86B15458;  // mapname
constexpr uint32_t CG_DVAR_ART_FOG_DISABLE = 0x881614BD;  // artFogDisable
// The server's vision slot whose vision set restarts with the map fog.
constexpr int CG_ART_SERVER_VISION_SLOT = 5;

struct CgArtBindings {
  uint16_t mapFogIndex;
  uint16_t mapLightSetIndex;
  // One past the volumes: the fog forced by name.
  uint16_t volumeFogIndex[CG_MAX_BOUND_ART_VOLUMES + 1];
  uint16_t volumeLightSetIndex[CG_MAX_BOUND_ART_VOLUMES];
  uint32_t volumeSoundZoneIndex[CG_MAX_BOUND_ART_VOLUMES];
  bool artZonesNamed;
  // Once per client-game run; cleared when the server names a vision set for vision slot 0.
  bool artFogStarted;
};

// What the per-frame art-volume step advances, as the load leaves it.
struct CgArtFrameState {
  uint32_t forcedFogVolume;        // CG_ART_VOLUME_NONE: none
  uint32_t forcedFogStoredVolume;  // the forced fog the last frame used
  int32_t forcedFogTransitionMs;
  // The server's sound-zone record; CG_SOUND_ZONE_NONE: none.
  uint32_t zoneCurrent, zonePrevious, zoneTarget;
  int32_t zoneEndTime, zoneStartTime;
  float zoneFraction;
  uint32_t zoneCategoryMask;
  uint32_t lastSoundZoneVolume;
  // The volumes' crossfade from zone A to zone B; CG_ART_VOLUME_NO_ZONE from a volume naming none.
  uint32_t crossfadeZoneA, crossfadeZoneB;
  float crossfadeFraction;
  float crossfadeRate;  // per ms
  // Water: the kind the view is in (-1 none) and its depth below the surface last frame.
  // Out of water until the first reset, so a client game not started reads as dry.
  int32_t waterSlot = -1;
  float waterDepth = -FLT_MAX;
  int32_t waterEntryTime, waterEffectTime;
  bool waterEnteredInFollowCamera;
  float sunPosition[3];
  bool sunPlaced;
};

const CgArtBindings* CG_GetArtBindings();
CgArtFrameState* CG_GetArtFrameState(int localClientNum);
CgArtBindings* CG_GetMutableArtBindings();

void CG_LoadMapArt(int localClientNum);
