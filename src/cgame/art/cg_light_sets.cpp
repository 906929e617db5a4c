/*
 * Reads named bundles of lighting settings from a common table and the map's own table into one
 * array, then moves a current record towards whichever bundle is active. Loading seeds a record
 * from the renderer settings and lets filled cells overwrite it. A transition stores a pointer in
 * one of two slots and writes end times into the current record; later updates step the floats
 * towards those ends, and the scene copy reads the result. One field list drives parsing, copying
 * and blending through byte offsets. Table and blend are shared state, whatever client number is
 * passed.
 */
#include "cgame/art/cg_light_sets.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"

namespace {

enum CgLightSetKind : uint8_t { LS_BOOL, LS_INT, LS_FLOAT };

// The offsets let the same loops handle members of different types. Bool and int defaults are kept
// as floats too: spotlimit's 4 is held as 4.0f and cast back on reading.
struct CgLightSetField {
  const char* column;
  const char* settingName;
  CgLightSetKind kind;
  uint16_t value;  // offsets into LightSet
  int16_t time;    // -1: switched at once
  uint32_t setting;
  float settingDefault;
};

#define CG_LS_SB(n, s, h, d) {#n, #s, LS_BOOL, offsetof(LightSet, n), -1, h, d},
#define CG_LS_SI(n, s, h, d) {#n, #s, LS_INT, offsetof(LightSet, n), -1, h, d},
#define CG_LS_F(n, s, h, d) {#n, #s, LS_FLOAT, offsetof(LightSet, n), offsetof(LightSet, n##_time), h, d},
const CgLightSetField kFields[] = {CG_LIGHT_SET_FIELDS(CG_LS_SB, CG_LS_SI, CG_LS_F)};
#undef CG_LS_SB
#undef CG_LS_SI
#undef CG_LS_F
constexpr int kFieldCount = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
// A field added to the list fails here until the constant follows; the lastField indices below
// have to be moved by hand.
static_assert(kFieldCount == CG_LIGHT_SET_VALUE_FIELDS);

// The settings fallback refreshes a group of fields only while the group's lock is off; a
// field's group is the lock of the first group whose last field it does not pass.
struct CgLightSetLockGroup {
  const char* lockName;
  uint32_t lock;
  // Inclusive, and ascending from group to group because the walk keeps one running index:
  // ssaomode stands alone at 36, so the next group covers 37 to 49.
  int lastField;  // index into kFields
};
const CgLightSetLockGroup kLockGroups[] = {
    {"lsSunLock", 0xAA1BCCA0, 9},            // sunenable .. diffusecolorscale
    {"lsVeilLock", 0x17C4711C, 12},          // veil .. veilbackgroundstrength
    {"lsTonemapLock", 0x307544A6, 34},       // tonemap .. tonemapblack
    {"lsAoDiminishLock", 0x2080DA44, 35},    // aodiminish
    {nullptr, 0, 36},                        // ssaomode: never refreshed
    {"lsSsaoLock", 0x1A0C389C, 49},          // ssaostrength .. hemiaorejectionfalloff
    {"lsMdaoLock", 0xFAC3781D, 54},          // mdao .. mdaovolumestrength
    {"lsTessellationLock", 0xF385173B, 57},  // tessellation
};

struct CgLightSetGlobals {
  CgLightSetTable table;
  LightSetBlendState blend;
};

CgLightSetGlobals s_cgLightSets;

bool IsSwitchOnly(const CgLightSetField& f) { return f.time < 0; }

// T has to be the type the field's kind stands for, since nothing is converted: an int32_t read of
// a bool member would take in the bytes after it.
template <typename T>
T& At(LightSet* set, uint16_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(set) + offset);
}
template <typename T>
const T& At(const LightSet* set, uint16_t offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(set) + offset);
}

// Copies the value only. The time beside it is left alone, because in the blend's current record
// it is an end time and not a duration.
void CopyValue(LightSet* to, const LightSet* from, const CgLightSetField& f) {
  switch (f.kind) {
    case LS_BOOL: At<bool>(to, f.value) = At<bool>(from, f.value); break;
    case LS_INT: At<int32_t>(to, f.value) = At<int32_t>(from, f.value); break;
    case LS_FLOAT: At<float>(to, f.value) = At<float>(from, f.value); break;
  }
}

// The renderer setting's value, or its registered default while no setting has the hash.
void ReadSetting(LightSet* set, const CgLightSetField& f) {
  // A field without a setting keeps what the record holds; ssaoblurradius thus stays at the 0 that
  // CG_InitLightSetFromSettings put there.
  if (!f.setting) return;
  const Dvar* dvar = Dvar_FindByHash(f.setting);
  switch (f.kind) {
    case LS_BOOL: At<bool>(set, f.value) = dvar ? Dvar_GetBool(dvar) : f.settingDefault != 0.0f; break;
    case LS_INT: At<int32_t>(set, f.value) = dvar ? Dvar_GetInt(dvar) : static_cast<int32_t>(f.settingDefault); break;
    case LS_FLOAT: At<float>(set, f.value) = dvar ? Dvar_GetFloat(dvar) : f.settingDefault; break;
  }
}

// Which field (and whether its time) a header names, or -1.
int MatchColumn(const char* header, bool* isTime) {
  for (int i = 0; i < kFieldCount; i++) {
    if (!I_stricmp(header, kFields[i].column)) {
      *isTime = false;
      return i;
    }
    const size_t n = strlen(kFields[i].column);
    // The rest after the prefix must be exactly the suffix: "veilstrength_time" agrees with
    // veilstrength in 12 characters and leaves "_time", while "veil_time" gives -1 because veil is
    // switched at once and has no time.
    if (kFields[i].time >= 0 && !I_strnicmp(header, kFields[i].column, static_cast<int>(n)) &&
        !I_stricmp(header + n, "_time")) {
      *isTime = true;
      return i;
    }
  }
  return -1;
}

bool IsColumnName(const char* header) {
  bool isTime;
  return !I_stricmp(header, "name") || MatchColumn(header, &isTime) >= 0;
}

// Seconds to whole milliseconds: "1.5" gives 1500 and "-1" gives -1000, whose sign tells the
// transition to hold the field still.
int32_t TimeMs(const char* cell) { return static_cast<int32_t>(static_cast<float>(atof(cell)) * 1000.0f); }

void StoreCell(LightSet* set, const CgLightSetField& f, bool isTime, const char* cell) {
  if (isTime) {
    At<int32_t>(set, static_cast<uint16_t>(f.time)) = TimeMs(cell);
    return;
  }
  switch (f.kind) {
    // Only a leading whole number counts: "1" and "2" switch the field on, "0" and "0.5" switch it
    // off.
    case LS_BOOL: At<bool>(set, f.value) = strtol(cell, nullptr, 10) != 0; break;
    case LS_INT: At<int32_t>(set, f.value) = static_cast<int32_t>(strtol(cell, nullptr, 10)); break;
    case LS_FLOAT: At<float>(set, f.value) = static_cast<float>(atof(cell)); break;
  }
}

uint32_t ParseInto(const char* mapName, LightSet* sets, int room) {
  char name[256];
  snprintf(name, sizeof(name), CG_LIGHT_SET_TABLE_FORMAT, mapName);
  const StringTable* table = nullptr;
  // A missing table reads as the empty default table.
  if (DB_XAssetExists(ASSET_TYPE_STRINGTABLE, name)) StringTable_GetAsset(name, &table);
  uint32_t count = 0;
  CG_ParseLightSetTable(table, room, sets, &count);
  return count;
}

}  // namespace

const CgLightSetTable* CG_GetLightSetTable() { return &s_cgLightSets.table; }

// Case matters here, unlike in CG_ForceLightSet. The common sets lie first, so one of them hides a
// map set of the same name.
uint16_t CG_FindLightSet(const char* name) {
  const CgLightSetTable& t = s_cgLightSets.table;
  for (uint32_t i = 0; i < t.count; i++) {
    if (!strcmp(t.sets[i].name, name)) return static_cast<uint16_t>(i);
  }
  return CG_LIGHT_SET_NONE;
}

void CG_InitLightSetFromSettings(LightSet* set) {
  // Zeroed times mean "at once", which is what a field gets when the table has no time for it.
  memset(set, 0, sizeof(*set));
  for (const CgLightSetField& f : kFields) ReadSetting(set, f);
}

void CG_ParseLightSetTable(const StringTable* table, int room, LightSet* sets, uint32_t* count) {
  *count = 0;
  const int rows = StringTable_GetRowCount(table);
  const int columns = StringTable_GetColumnCount(table);
  if (rows < 2) return;
  // Tables come in two layouts. If the first cell of the second row is a column name, the headers
  // run down the first column and each further column is a set; otherwise the headers are the
  // first row. The cell lambda hides the difference from the loops below.
  const bool transposed = IsColumnName(StringTable_GetColumnValueForRow(table, 1, 0));
  const int entries = transposed ? columns : rows;
  const int headers = transposed ? rows : columns;
  const auto cell = [&](int entry, int header) {
    return transposed ? StringTable_GetColumnValueForRow(table, header, entry)
                      : StringTable_GetColumnValueForRow(table, entry, header);
  };
  int namePos = -1;
  int valuePos[kFieldCount], timePos[kFieldCount];
  for (int i = 0; i < kFieldCount; i++) valuePos[i] = timePos[i] = -1;
  for (int h = 0; h < headers; h++) {
    const char* header = cell(0, h);
    // The first empty header ends the scan, so whatever lies beyond it is ignored. A repeated
    // header takes the later position.
    if (!header[0]) break;
    bool isTime = false;
    if (!I_stricmp(header, "name")) {
      namePos = h;
    } else if (const int f = MatchColumn(header, &isTime); f >= 0) {
      (isTime ? timePos : valuePos)[f] = h;
    }
  }
  if (entries < 2) return;
  for (int e = 1; e < entries; e++) {
    // Entries past the room are dropped, so the count tells how many were stored and not how many
    // the table has.
    if (static_cast<int>(*count) >= room) continue;
    LightSet* set = &sets[*count];
    CG_InitLightSetFromSettings(set);
    if (namePos >= 0) I_strncpy(set->name, cell(e, namePos), sizeof(set->name));
    for (int i = 0; i < kFieldCount; i++) {
      for (const bool isTime : {false, true}) {
        const int pos = isTime ? timePos[i] : valuePos[i];
        if (pos < 0) continue;
        const char* text = cell(e, pos);
        // An empty cell keeps the seeded value, whereas a written "0" replaces it.
        if (text[0]) StoreCell(set, kFields[i], isTime, text);
      }
    }
    (*count)++;
  }
}

void CG_LoadLightSets(const char* mapName) {
  CgLightSetTable& t = s_cgLightSets.table;
  t.count = 0;
  t.commonCount = ParseInto("common", t.sets, CG_MAX_LIGHT_SETS);
  // The map's sets follow the common ones and get the space left over: 100 common sets leave room
  // for 28.
  const uint32_t own = ParseInto(mapName, t.sets + t.commonCount, CG_MAX_LIGHT_SETS - static_cast<int>(t.commonCount));
  t.count = t.commonCount + own;
}

// ---- the blend ----

LightSetBlendState* CG_GetLightSetBlendState() { return &s_cgLightSets.blend; }

// The current record keeps its values, so the next transition starts from them. With lastTime at
// 0, a transition begun before the first update ends near 0: a 1500 ms fade is already over if
// that update comes at 60000.
void CG_ResetLightSetBlend() {
  LightSetBlendState& s = s_cgLightSets.blend;
  s.slots[0] = s.slots[1] = nullptr;
  s.lastTime = 0;
  s.activeSlot = 0;
  s.fadeFrom = s.fadeTo = nullptr;
  s.fadeStart = s.fadeEnd = 0;
}

// Stores the set in storeSlot, then makes selectSlot the active one, where 2 means leave the
// active slot as it is. The slots keep the pointer and not a copy, so the record must outlive its
// stay there.
void CG_StartLightSetTransition(int, int selectSlot, int storeSlot, const LightSet* set, int durationMs) {
  LightSetBlendState& s = s_cgLightSets.blend;
  // Taken before the store below, which may overwrite the active slot.
  const LightSet* old = s.slots[s.activeSlot];
  s.slots[storeSlot] = set;
  const LightSet* target = selectSlot == 2 ? s.slots[s.activeSlot] : s.slots[selectSlot];
  if (selectSlot != 2) s.activeSlot = selectSlot;
  // No fade when the active set did not change, or when the set is null. The slot and the
  // selection have been updated by then, so a null set in the active slot leaves the update
  // without a target.
  if (target == old || !set) return;
  s.fadeFrom = old;
  s.fadeTo = target;
  s.fadeStart = s.fadeEnd = s.lastTime;
  for (const CgLightSetField& f : kFields) {
    if (IsSwitchOnly(f)) {
      CopyValue(&s.current, set, f);
      continue;
    }
    const int32_t own = At<int32_t>(set, static_cast<uint16_t>(f.time));
    int32_t& end = At<int32_t>(&s.current, static_cast<uint16_t>(f.time));
    if (durationMs >= 0) {
      end = s.lastTime + durationMs;
    } else {
      // A negative own time is passed on as it is, and the update skips such a field. Otherwise,
      // with lastTime 10000, an own time of 1500 ends at 11500.
      end = own >= 0 ? s.lastTime + own : own;
    }
    if (end > s.fadeEnd) s.fadeEnd = end;
  }
  // Only the four real modes; anything else switches the occlusion off.
  if (static_cast<uint32_t>(s.current.ssaomode) >= 4) s.current.ssaomode = 0;
}

// While a forced set is active this only changes what lies behind it in slot 0: the target equals
// the old set and no fade starts. CG_ReleaseForcedLightSet later fades to the set stored here.
void CG_SetLightSet(int localClientNum, const LightSet* set) {
  CG_StartLightSetTransition(localClientNum, 2, 0, set, -1);
}

void CG_ReleaseForcedLightSet(int localClientNum, int durationMs) {
  CG_StartLightSetTransition(localClientNum, 0, 0, s_cgLightSets.blend.slots[0], durationMs);
}

void CG_ForceLightSet(int localClientNum, const char* name, int durationMs) {
  const CgLightSetTable& t = s_cgLightSets.table;
  const LightSet* found = nullptr;
  for (uint32_t i = 0; i < t.count && !found; i++) {
    if (!I_stricmp(t.sets[i].name, name)) found = &t.sets[i];
  }
  // An unknown name still selects slot 1 and empties it.
  CG_StartLightSetTransition(localClientNum, 1, 1, found, durationMs);
}

void CG_UpdateLightSetBlend(int, LightSetBlendState* state, int32_t time) {
  // Without a set in slot 0 the settings drive the values. This runs before the blend, so a forced
  // set still has the last word.
  if (!state->slots[0]) CG_LightSetFromSettings(&state->current);
  if (const LightSet* target = state->slots[state->activeSlot]) {
    for (const CgLightSetField& f : kFields) {
      if (IsSwitchOnly(f)) continue;
      float& value = At<float>(&state->current, f.value);
      const float goal = At<float>(target, f.value);
      const int32_t end = At<int32_t>(&state->current, static_cast<uint16_t>(f.time));
      if (goal == value || end < 0) continue;
      const int32_t left = end - state->lastTime;
      if (time < end && left > 0) {
        // Each step covers the share of the time still left, which adds up to a straight line.
        // From 0 to 10 over 1000 ms, an update at 250 adds 250/1000 of 10 = 2.5, and one at 500
        // adds 250/750 of 7.5 = 2.5, reaching 5.
        value += static_cast<float>(time - state->lastTime) / static_cast<float>(left) * (goal - value);
      } else {
        value = goal;
      }
    }
  }
  // Moved on only after the loop, since the fields measure their step from the previous time.
  state->lastTime = time;
}

void CG_LightSetFromSettings(LightSet* current) {
  int field = 0;
  for (const CgLightSetLockGroup& g : kLockGroups) {
    // A hash of 0 means no lock to ask, and such a group is left alone.
    const bool refresh = g.lock && !Dvar_GetBoolByHash(g.lock);
    for (; field <= g.lastField; field++) {
      if (refresh) ReadSetting(current, kFields[field]);
    }
  }
}

// The initializer is positional, so its order must match the members of CgSceneLightSet. Most
// values pass unchanged; ssaoblurradius is not handed over. The depth range goes out inverted,
// with a floor of 0.001 that avoids dividing by zero: 0 to 30 gives 1/30, equal depths give 1000.
// The width becomes a fraction of 720, so 36 gives 0.05, and mdao becomes 2 or 0.
void CG_ApplyLightSetToScene(int, CgSceneLightSet* out, const LightSetBlendState* state) {
  const LightSet& c = state->current;
  *out = CgSceneLightSet{
      c.sunenable, c.sunshadowscale, c.spotlimit, c.qualityspotshadow, c.usedsuncascadecount,
      c.sunsamplesizenear, c.sunfilterradius, c.spotfilterradius, c.specularcolorscale, c.diffusecolorscale,
      c.veil, c.veilstrength, c.veilbackgroundstrength, c.tonemap, c.tonemapauto, c.tonemapblend,
      c.tonemaplockautoexposureadjust, c.tonemapautoexposureadjust, c.tonemapexposure, c.tonemapexposureadjust,
      c.tonemapmaxexposure, c.tonemapadaptspeed, c.tonemapdarkev, c.tonemapmidev, c.tonemaplightev,
      c.tonemapdarkexposureadjust, c.tonemapmidexposureadjust, c.tonemaplightexposureadjust,
      c.tonemapminexposureadjust, c.tonemapmaxexposureadjust, c.tonemapwhite, c.tonemapshoulder,
      c.tonemapcrossover, c.tonemaptoe, c.tonemapblack, c.aodiminish, c.ssaomode, c.ssaostrength, c.ssaopower,
      c.ssaominstrengthdepth,
      1.0f / (c.ssaomaxstrengthdepth - c.ssaominstrengthdepth > 0.001f ? c.ssaomaxstrengthdepth - c.ssaominstrengthdepth
                                                                       : 0.001f),
      c.ssaowidth / 720.0f, c.ssaogapfalloff, c.ssaogradientfalloff, c.ssaofadedepth, c.ssaorejectdepth,
      c.hemiaostrength, c.hemiaopower, c.hemiaorejectionfalloff, c.mdao ? 2 : 0, c.mdaooccluderculldistance,
      c.mdaooccluderfadeoutstartdistance, c.mdaocapsulestrength, c.mdaovolumestrength, c.tessellationfactor,
      c.tessellationcutoffdistance, c.tessellationcutofffalloff};
}
