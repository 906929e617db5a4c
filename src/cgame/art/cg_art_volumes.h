#pragma once
// The art volumes around the view, once a frame: which fog the fog slots show, which light set,
// colour table, sound zones and water apply; the fogs, light sets and sound zones the server
// forces over them; the two-zone sound blend and the water tables, entry and exit.

#include <cstdint>

#include "cgame/art/cg_art_fog.h"
#include "collision/cm_load.h"

struct SndAliasList;
struct EffectDef;

// ---- per frame ----
void CG_UpdateArtVolumes(int localClientNum);
// The point the volumes are judged at: the scene's player position, or the follow camera's point
// while that camera is on and the view did not jump.
struct CgViewState;
const float* CG_ArtVolumePoint(const CgViewState* view, bool followCameraActive);
// Inside when, for one of the shape's boxes, every axis is within its half-extent + tolerance of
// the centre and every slab of that box within its half-width + tolerance; outPlane (may be
// null) takes the first slab that failed, -1 when inside or no slab failed.
bool CG_PointInArtVolume(const ArtVolumeShape* shapes, const ArtVolumeShape* shape, const float* point, float tolerance,
                         int* outPlane);

// The volumes that hold a point, by what they name: the first fog, light-set and colour-table
// volume, the innermost sound-zone volume (the later of overlapping ones), the last fog and
// sound-zone transition volume and the last water volume; CG_ART_VOLUME_NONE for none.
struct CgArtVolumesAtPoint {
  uint32_t fog, lightSet, colorTable, soundZone, fogTransition, zoneTransition, water;
};
void CG_FindArtVolumesAtPoint(const ArtVolume* volumes, const ArtVolumeShape* shapes, uint32_t count, const float* p,
                              CgArtVolumesAtPoint* out);

// ---- fog slots ----
constexpr int CG_FOG_SLOT_NAME_SIZE = 64;
// The two values the fog-slot block of the renderer's code constants carries with it.
constexpr int CG_FOG_SLOT_BLOCK = 5;
struct CgFogSlot {
  uint16_t fogA, fogB;  // CG_VISION_SET_FOG_NONE: unset
  float fraction;
  float value;
  char name[CG_FOG_SLOT_NAME_SIZE];
  bool blending;
  VisionSetFog from, current, target;
  int32_t state;  // 1 or 2
  int32_t duration, startTime;
  int32_t lastTransitionMs;
};
struct CgFogSlots {
  CgFogSlot slots[6];
  float blockValues[2];
};
CgFogSlots* CG_GetFogSlots(int localClientNum);
void CG_SetFogSlot(int localClientNum, int slot, uint32_t volumeA, uint32_t volumeB, float fraction, int transitionMs);
void CG_UpdateFogSlots(int localClientNum, CgFogSlots* slots, int32_t time);
void CG_BlendFogSlot(int localClientNum, int slot, const VisionSetFog* a, const VisionSetFog* b, float fraction,
                     float value);
void CG_StartFogSlotTransition(int localClientNum, int slot, const VisionSetFog* fog, float value);
void CG_ForceFogByName(int localClient, const char* name, float seconds);
void CG_RestoreMapFog(int localClientNum, int transitionMs);
uint16_t CG_FindVisionSetFogByName(const char* name);

// ---- light sets ----
struct LightSet;
// The first light set of that name (exact), or null.
const LightSet* CG_FindLightSetByName(const char* name);
void CG_SetLightSetByName(int localClient, const char* name);
void CG_RestoreMapLightSet(int localClientNum);

// ---- sound zones ----
void CG_BlendSoundZonesByName(int localClientNum, const char* nameA, const char* nameB, float fraction, int mask);
void CG_SetSoundZoneByName(int localClientNum, const char* name, float seconds, int mask);
void CG_SetSoundZone(int localClientNum, uint32_t zone, float seconds, int mask);
void CG_ApplySoundZoneBlend(int localClientNum, uint32_t zoneA, uint32_t zoneB, float fraction, int mask);
void CG_CrossfadeSoundZone(int localClientNum, uint32_t zone, float seconds, int mask);
// The zone at a point: a sound-zone transition volume chooses between its two ends by the
// point's fraction along its segment; without one, the default.
uint32_t CG_GetSoundZoneAtPoint(int localClientNum, uint32_t transitionVolume, const float* point, uint32_t defaultZone);
// Mixes the two zones of every remembered zone pair by f (0 all A, 1 all B).
void CG_BlendSoundZones(int localClientNum, float f);

// ---- water ----
constexpr int CG_WATER_SLOTS = 6;
constexpr int CG_WATER_MAP_SLOTS = 5;
constexpr int CG_WATER_DEFAULT_SLOT = 5;
constexpr int CG_WATER_COLUMNS = 17;
constexpr int CG_WATER_NAME_SIZE = 64;
constexpr uint16_t CG_WATER_KIND_NO_ENTITY = 0xFFFF;
constexpr const char* CG_WATER_TABLE_FORMAT = "maps/createart/%s_water.csv";
constexpr const char* CG_WATER_DEFAULT_TABLE = "maps/createart/default_water.csv";
struct WaterKind {
  int16_t volumeName;
  int16_t value13;
  uint16_t value15;
  uint16_t surfaceEntity;
  const EffectDef* effect1;
  const EffectDef* effect3;
  const EffectDef* effect5;
  SndAliasList* sound2;
  SndAliasList* sound4;
  SndAliasList* sound8;
  char name7[CG_WATER_NAME_SIZE];
  char name16[CG_WATER_NAME_SIZE];
  char name6[CG_WATER_NAME_SIZE];
  float number9to12[4];
};
struct CgWaterTables {
  WaterKind kinds[CG_WATER_SLOTS];
  bool defaultLoaded;
};
const CgWaterTables* CG_GetWaterTables();
void CG_LoadWaterTables(int localClientNum, const char* mapName);
struct StringTable;
void CG_ParseWaterTable(const StringTable* table, int firstSlot);
void CG_SetWaterSurfaceEntity(int localClient, const char* volume, int entity);
void CG_UpdateWater(int localClientNum, uint32_t artVolume, const float* point);
void CG_ExitWater(int localClientNum);

// ---- state ----
void CG_ResetArtState(int localClientNum);
void CG_FreeSoundZoneNames();
// The sun's place for its flare: the view origin plus a distance along the world's sun direction
// when the map has a sun, else along the given one; null until placed or once cleared.
void CG_UpdateSunPosition(int localClientNum, const float* direction);
void CG_ClearSunPosition(int localClientNum);
const float* CG_GetSunPosition(int localClientNum);
