// Water: the map's kinds of water and the common default kind, read from their tables, and the
// view entering, staying in and leaving them.

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_services.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/view/cg_view_services.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"

namespace {

// The kinds are common to the local clients: the map's in the first slots, the default in
// CG_WATER_DEFAULT_SLOT. Each view's own water state sits in its CgArtFrameState.
CgWaterTables s_water;

constexpr uint32_t kSurfaceEntityLimit = 2048;

// A missing table gives null, which TableShape turns down, so a map without its own water table
// needs no special case.
const StringTable* FindTable(const char* name) {
  const StringTable* table = nullptr;
  if (DB_XAssetExists(ASSET_TYPE_STRINGTABLE, name)) StringTable_GetAsset(name, &table);
  return table;
}

// An empty string replaces a null cell, so the cell readers can look at the first character
// without a null test.
const char* Cell(const StringTable* t, int row, int column) {
  const char* v = StringTable_GetColumnValueForRow(t, row, column);
  return v ? v : "";
}

const EffectDef* EffectCell(const StringTable* t, int row, int column) {
  const char* name = Cell(t, row, column);
  return name[0] ? FX_FindEffectDef(name) : nullptr;
}

SndAliasList* SoundCell(const StringTable* t, int row, int column) {
  const char* name = Cell(t, row, column);
  return name[0] ? SND_FindAliasList(name) : nullptr;
}

// A cell that does not parse as a whole leaves the default.
float FloatCell(const StringTable* t, int row, int column) {
  const char* text = Cell(t, row, column);
  char* end = nullptr;
  const float v = strtof(text, &end);
  return text[0] && end && *end == 0 ? v : 0.0f;
}

long IntCell(const StringTable* t, int row, int column) {
  const char* text = Cell(t, row, column);
  char* end = nullptr;
  // Base 10 only: "0x10" stops at the x, which leaves text over and gives 0.
  const long v = strtol(text, &end, 10);
  return text[0] && end && *end == 0 ? v : 0;
}

// Gives the map string index of the first flagged volume whose water name has the same text,
// letter case included, or -1 for none.
int16_t WaterVolumeName(const char* name) {
  uint32_t count = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&count);
  for (uint32_t i = 0; i < count; i++) {
    if (!(volumes[i].flags & ART_VOLUME_NAMES_WATER)) continue;
    const char* text = CM_GetMapString(volumes[i].waterName);
    if (text && !strcmp(text, name)) return volumes[i].waterName;
  }
  return -1;
}

// The parser skips row 0, so a usable table needs at least two rows. The column count must match
// because cells are read by fixed position.
bool TableShape(const StringTable* t, int minRows, int maxRows) {
  if (!t) return false;
  const int rows = StringTable_GetRowCount(t);
  return StringTable_GetColumnCount(t) == CG_WATER_COLUMNS && rows >= minRows && rows <= maxRows;
}

// Compares names as text in slot order. A volume without a kind of its own gets the default if
// that is loaded; null means a bad index or no kind at all.
WaterKind* KindOfVolume(uint32_t volume) {
  uint32_t count = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&count);
  if (volume >= count) return nullptr;
  const char* name = CM_GetMapString(volumes[volume].waterName);
  for (int s = 0; s < CG_WATER_MAP_SLOTS && name; s++) {
    const char* kind = CM_GetMapString(s_water.kinds[s].volumeName);
    if (kind && !strcmp(kind, name)) return &s_water.kinds[s];
  }
  return s_water.defaultLoaded ? &s_water.kinds[CG_WATER_DEFAULT_SLOT] : nullptr;
}

void PlayAt(int lc, const EffectDef* def, const float* p) {
  if (!def) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(lc);
  const Mat33 axis = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  FX_PlayEffect(lc, def, cgs ? cgs->time : 0, p, axis);
}

void PlayOnPlayer(int lc, SndAliasList* list) {
  if (list) CG_PlayLocalSound(lc, list);
}

}  // namespace

const CgWaterTables* CG_GetWaterTables() { return &s_water; }

// Row r fills slot firstSlot + r - 1, so a map's row 1 goes to slot 0. Callers pass only a table
// that TableShape has accepted.
void CG_ParseWaterTable(const StringTable* t, int firstSlot) {
  const int rows = StringTable_GetRowCount(t);
  for (int r = 1; r < rows; r++) {
    const int slot = firstSlot + r - 1;
    // Only the map's own slots take map rows: a sixth row would land on the default kind.
    if (firstSlot < CG_WATER_DEFAULT_SLOT ? slot >= CG_WATER_MAP_SLOTS : slot >= CG_WATER_SLOTS) break;
    WaterKind& k = s_water.kinds[slot];
    k.volumeName = WaterVolumeName(Cell(t, r, 0));
    // The table does not name the surface: CG_SetWaterSurfaceEntity supplies it later, and until
    // then CG_UpdateWater passes the kind over.
    k.surfaceEntity = CG_WATER_KIND_NO_ENTITY;
    k.effect1 = EffectCell(t, r, 1);
    k.effect3 = EffectCell(t, r, 3);
    k.effect5 = EffectCell(t, r, 5);
    k.sound2 = SoundCell(t, r, 2);
    k.sound4 = SoundCell(t, r, 4);
    k.sound8 = SoundCell(t, r, 8);
    for (int i = 0; i < 4; i++) k.number9to12[i] = FloatCell(t, r, 9 + i);
    k.value13 = static_cast<int16_t>(IntCell(t, r, 13));
    const long v15 = IntCell(t, r, 15);
    // Clamped before the cast, which would wrap 70000 to 4464; here it becomes 65535, and -5
    // becomes 0.
    k.value15 = static_cast<uint16_t>(v15 > 65535 ? 65535 : (v15 < 0 ? 0 : v15));
    I_strncpy(k.name7, Cell(t, r, 7), sizeof(k.name7));
    I_strncpy(k.name16, Cell(t, r, 16), sizeof(k.name16));
    I_strncpy(k.name6, Cell(t, r, 6), sizeof(k.name6));
  }
}

void CG_LoadWaterTables(int localClientNum, const char* mapName) {
  // Every field unset (0xFF bytes), but no pointer or name left to read as one.
  memset(s_water.kinds, 0xFF, sizeof(s_water.kinds));
  for (WaterKind& k : s_water.kinds) {
    k.effect1 = k.effect3 = k.effect5 = nullptr;
    k.sound2 = k.sound4 = k.sound8 = nullptr;
    k.name7[0] = k.name16[0] = k.name6[0] = 0;
  }
  char name[256];
  snprintf(name, sizeof(name), CG_WATER_TABLE_FORMAT, mapName);
  const StringTable* map = FindTable(name);
  if (TableShape(map, 2, INT32_MAX)) CG_ParseWaterTable(map, 0);
  const StringTable* common = FindTable(CG_WATER_DEFAULT_TABLE);
  // The default table has exactly one data row. KindOfVolume and CG_SetWaterSurfaceEntity use its
  // slot only while this flag is set.
  s_water.defaultLoaded = TableShape(common, 2, 2);
  if (s_water.defaultLoaded) CG_ParseWaterTable(common, CG_WATER_DEFAULT_SLOT);
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  f->waterSlot = -1;
  // Being below zero, this makes the first update under a surface count as an entry.
  f->waterDepth = -FLT_MAX;
  f->waterEntryTime = f->waterEffectTime = 0;
}

void CG_SetWaterSurfaceEntity(int, const char* volume, int entity) {
  if (!volume) return;
  WaterKind* kind = nullptr;
  int slot = 0;
  for (; slot < CG_WATER_MAP_SLOTS; slot++) {
    WaterKind& k = s_water.kinds[slot];
    // A name of -1 marks a free slot; stopping here leaves slot on the place a new kind can take.
    if (k.volumeName == -1) break;
    const char* text = CM_GetMapString(k.volumeName);
    if (text && !strcmp(text, volume)) {
      kind = &k;
      break;
    }
  }
  if (!kind) {
    if (slot == CG_WATER_MAP_SLOTS || !s_water.defaultLoaded) return;
    // The default is copied into the free slot instead of being given the entity itself, so two
    // volumes that use the default keep separate surfaces.
    const int16_t name = WaterVolumeName(volume);
    if (name == -1) return;
    kind = &s_water.kinds[slot];
    *kind = s_water.kinds[CG_WATER_DEFAULT_SLOT];
    kind->volumeName = name;
  }
  kind->surfaceEntity = static_cast<uint16_t>(entity);
}

// Acts on crossings: the sign of the stored waterDepth is the side last seen, the sign of d the
// new one. With the surface at 100, p at 96 gives 4 and enters; p at 104 next gives -4 and leaves.
// Without a kind or a usable surface entity the state stays as it was.
void CG_UpdateWater(int localClientNum, uint32_t artVolume, const float* p) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  WaterKind* k = KindOfVolume(artVolume);
  if (!f || !cgs || !k) return;
  if (k->surfaceEntity == CG_WATER_KIND_NO_ENTITY || k->surfaceEntity >= kSurfaceEntityLimit) return;
  const ClientEntity* surface = CG_GetClientEntity(localClientNum, k->surfaceEntity);
  if (!surface) return;
  const float d = surface->lerpOrigin[2] - p[2];
  const int32_t now = cgs->time;
  if (d >= 0.0f) {
    if (f->waterDepth < 0.0f) {
      // Remembered so that CG_ExitWater undoes this kind, even if the view is in another volume by
      // then.
      f->waterSlot = static_cast<int32_t>(k - s_water.kinds);
      if (CG_FollowCameraActive(localClientNum)) {
        // The watched player's ears stay dry: no underwater filter, and no exit sounds later.
        f->waterEnteredInFollowCamera = true;
      } else {
        SND_StartUnderwater();
        PlayOnPlayer(localClientNum, k->sound2);
      }
      // Killed before effect1 starts, because a later kill would take effect1 too if both cells
      // name the same effect.
      if (k->effect3) FX_KillEffectsOfDefSince(localClientNum, k->effect3, 0);
      PlayAt(localClientNum, k->effect1, p);
      CG_SetLightSetByName(localClientNum, k->name7);
      CG_ForceFogByName(localClientNum, k->name6, 0.0f);
      f->waterEntryTime = now;
      f->waterEffectTime = now;
    }
    // value13 is the least time between plays of effect5; zero or less turns them off. With 500
    // and an entry at 10000, the first play comes at the first update from 10500 on, and the next
    // is counted from that update.
    if (k->value13 > 0 && now - f->waterEffectTime >= k->value13) {
      PlayAt(localClientNum, k->effect5, p);
      f->waterEffectTime = now;
    }
    CG_SetSnapshotPlayerStateWater(localClientNum, true, k->number9to12);
  } else if (f->waterDepth >= 0.0f) {
    const bool followCamera = f->waterEnteredInFollowCamera;
    // Runs while waterDepth still holds the old depth, without which it would undo nothing. It
    // also kills effect1 and effect5, so effect3 has to start after it.
    CG_ExitWater(localClientNum);
    if (!followCamera) {
      PlayAt(localClientNum, k->effect3, p);
      PlayOnPlayer(localClientNum, k->sound8);
      PlayOnPlayer(localClientNum, k->sound4);
    }
    f->waterEnteredInFollowCamera = false;
  }
  // Replaces the lowest float that CG_ExitWater leaves, so a view above the surface but still in
  // the volume has a negative depth.
  f->waterDepth = d;
}

bool CG_GetViewWaterDepth(int localClientNum, float* depth) {
  const CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  // The lowest float marks a view in no water volume.
  if (!f || f->waterDepth == -FLT_MAX) return false;
  *depth = f->waterDepth;
  return true;
}

// Undoes the entered kind's effects, fog and light set only if the view was below the surface. A
// second call just resets the state and stops the underwater sound again.
void CG_ExitWater(int localClientNum) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  if (!f) return;
  if (f->waterSlot >= 0 && f->waterSlot < CG_WATER_SLOTS && f->waterDepth >= 0.0f) {
    const WaterKind& k = s_water.kinds[f->waterSlot];
    if (k.effect1) FX_KillEffectsOfDefSince(localClientNum, k.effect1, 0);
    if (k.effect5) FX_KillEffectsOfDefSince(localClientNum, k.effect5, 0);
    if (k.name6[0]) {
      // The forced fog is dropped before the slots are updated, so the update no longer sees it.
      f->forcedFogVolume = CG_ART_VOLUME_NONE;
      f->forcedFogTransitionMs = 0;
      CG_UpdateFogSlots(localClientNum, CG_GetFogSlots(localClientNum), CG_GetLocalClientGlobals(localClientNum)->time);
    }
    if (k.name16[0]) CG_SetLightSetByName(localClientNum, k.name16);
  }
  f->waterSlot = -1;
  f->waterDepth = -FLT_MAX;
  SND_StopUnderwater();
}
