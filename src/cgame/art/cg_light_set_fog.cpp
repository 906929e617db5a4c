/*
 * Turns a client's active light set, or a blend of two, into a vision fog, lighting parameters and
 * the renderer's fog record. CG_LoadLightSetFogRecords has to fill the shared records first, since
 * CG_UpdateLightSetFog resolves nothing against an empty table. An update maps light-set pointers
 * to indices, resolves each index through the lighting state, blends where needed, and lets the
 * client's retrieved-fog fade decide what is output and sent. Clients, tables, records and the
 * single lighting-state transition all live in s_lsFog.
 */
#include "cgame/art/cg_light_set_fog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/text/q_string.h"
#include "render/frontend/r_colors.h"
#include "render/resources/r_fog_settings.h"

namespace {

struct LightSetFogGlobals {
  CgLightSetFogClient clients[CG_LIGHT_SET_FOG_CLIENTS];
  CgLightSetFogTable tables[CG_LIGHT_SET_FOG_CLIENTS];
  CgLightingStateTransition transition;
  // The map's light sets as their fog sees them; shared by the local clients like the table.
  CgLightSet records[CG_MAX_LIGHT_SETS];
};
LightSetFogGlobals s_lsFog;

// What a light set resolves to: its vision (loaded) and its lighting parameters.
struct LightSetSource {
  CgVisionFog vision;
  CgLightingParams params;
};

const CgLightSet* R_LightSetAt(const CgLightSetFogTable& table, uint32_t index) {
  return table.sets && index < table.count ? &table.sets[index] : nullptr;
}

// The set's record for a lighting state, or the set itself when the state or its record index
// is out of range.
const CgLightSet* CG_StateRecord(const CgLightSetFogTable& table, const CgLightSet* set, uint32_t state) {
  // In a table of ten or more records, a set with stateCount 2 and states {5, 9} gives record 9
  // for state 1 and itself for state 2. The last test keeps the read inside the states array even
  // if stateCount is larger than it.
  if (set->stateCount == 0 || state >= set->stateCount || state >= CG_LIGHT_SET_MAX_STATES) return set;
  const CgLightSet* record = R_LightSetAt(table, set->states[state]);
  return record ? record : set;
}

bool CG_StateInRange(const CgLightSet* set, uint32_t state) {
  return set->stateCount && state < set->stateCount && state < CG_LIGHT_SET_MAX_STATES;
}

const CgLightingParams& CG_RecordParams(const CgLightSetFogTable& table, const CgLightSet* record) {
  // The reference is followed once: the named record's own paramsRecord is not looked at, so
  // records naming each other cannot loop. An index outside the table falls back to the record's
  // own parameters.
  const CgLightSet* named = record->paramsRecord == CG_LIGHT_SET_NONE ? nullptr : R_LightSetAt(table, record->paramsRecord);
  return named ? named->params : record->params;
}

bool CG_LoadRecord(CgLightSetFogClient* client, const CgLightSetFogTable& table, const CgLightSet* record, int32_t time,
                   LightSetSource* out) {
  // The vision goes by this record's name even when its parameters come from another record. On
  // failure out->params is left unset, so callers must drop the result.
  if (!CG_LoadVisionFog(client, record->name, time, &out->vision)) return false;
  out->params = CG_RecordParams(table, record);
  return true;
}

// 0 to 1 through the transition window; negative when there is none.
float CG_LightingStateFraction(int32_t time) {
  const CgLightingStateTransition& tr = s_lsFog.transition;
  // The negative result makes CG_ResolveLightSet use oldState, the same as a fraction of exactly
  // 0.
  if (tr.endTime == 0 || time < tr.startTime) return -1.0f;
  const float span = static_cast<float>(tr.endTime - tr.startTime);
  if (span <= 0.0f) return 1.0f;
  // From 1000 to 3000, time 1500 gives 1 - 1500/2000 = 0.25; times past the end are held at 1.
  return std::clamp(1.0f - static_cast<float>(tr.endTime - time) / span, 0.0f, 1.0f);
}

// Steps 1 to 4.
bool CG_ResolveLightSet(CgLightSetFogClient* client, const CgLightSetFogTable& table, uint32_t index, int32_t time,
                        LightSetSource* out) {
  const CgLightSet* set = R_LightSetAt(table, index);
  if (!set) return false;
  const CgLightingStateTransition& tr = s_lsFog.transition;
  const float t = CG_LightingStateFraction(time);
  // With no transition running it is oldState that counts, which is why CG_SetLightingState writes
  // both states.
  if (t <= 0.0f) return CG_LoadRecord(client, table, CG_StateRecord(table, set, tr.oldState), time, out);
  // Both states must be in the set's range to be blended. Otherwise the set goes straight to
  // newState's record, or to itself if that state is out of range too.
  if (t < 1.0f && CG_StateInRange(set, tr.oldState) && CG_StateInRange(set, tr.newState)) {
    LightSetSource from, to;
    if (!CG_LoadRecord(client, table, CG_StateRecord(table, set, tr.oldState), time, &from)) return false;
    if (!CG_LoadRecord(client, table, CG_StateRecord(table, set, tr.newState), time, &to)) return false;
    CG_LerpFogSettings(&from.vision, &to.vision, &out->vision, t);
    CG_LerpLightingParams(&from.params, &to.params, &out->params, t);
    return true;
  }
  return CG_LoadRecord(client, table, CG_StateRecord(table, set, tr.newState), time, out);
}

// Exponential fog with this density lets half the light through at halfDistance, as exp(-ln 2) =
// 0.5. The lower bound keeps a zero distance from dividing by zero.
float CG_Density(float halfDistance) { return CG_LN2 / std::max(halfDistance, CG_FOG_MIN_HALF_DISTANCE); }

void CG_RetrievedParams(const CgRetrievedFog& fog, CgLightingParams* out) {
  std::memset(out, 0, sizeof(*out));
  I_strncpy(out->name, CG_RETRIEVED_FOG_NAME, sizeof(out->name));
  for (int c = 0; c < 4; c++) {
    for (int k = 0; k < 4; k++) out->fogColors[c][k] = fog.colors[c][k] * (1.0f / 255.0f);
    out->halfDistances[c] = CG_Density(fog.halfDistances[c]);
  }
}

// Step 6: the renderer's fog record of slot 5.
void CG_SendFogRecord(int renderClient, const CgLightingParams& p) {
  AtmosFogSettings record = {};
  record.factor = 1.0f;
  for (int i = 0; i < 4; i++) {
    record.densities[i] = CG_Density(p.halfDistances[i]);
    uint8_t rgba[4];
    R_ConvertColorToBytes(p.fogColors[i], rgba);
    // Packed with blue in the lowest byte and alpha in the highest: bytes 255, 0, 0, 255 for red,
    // green, blue and alpha become 0xFFFF0000.
    record.colors[i] = static_cast<uint32_t>(rgba[2]) | static_cast<uint32_t>(rgba[1]) << 8 |
                       static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[3]) << 24;
  }
  // Guards the copy below against overrunning record.values; entries past the copied ones stay
  // zero from the initializer.
  static_assert(CG_LIGHTING_PARAM_VALUES <= R_ATMOS_FOG_VALUES);
  std::memcpy(record.values, p.values, sizeof(p.values));
  R_SetFogSettingsSlot(renderClient, &record, CG_LIGHT_SET_FOG_SLOT);
}

// Step 5 and 6.
void CG_FinishLightSetFog(int renderClient, CgLightSetFogClient* client, const LightSetSource& source, int32_t time) {
  client->loading = source.vision;
  client->params = source.params;
  const CgRetrievedFogFade& fade = client->fade;
  float f = 0.0f;
  // A zero start time or duration means no fade and leaves f at 0; the duration test also prevents
  // a division by zero. A start of 1000 and a duration of 500 give 0.5 at time 1250.
  if (fade.startTime && fade.duration) {
    f = std::clamp(static_cast<float>(time - fade.startTime) / static_cast<float>(fade.duration), 0.0f, 1.0f);
  }
  // Here the output is the current fog and no record is sent, though loading and params already
  // hold the new source.
  if (f <= 0.0f) {
    client->output = client->current;
    return;
  }
  if (f >= 1.0f) {
    client->output = client->loading;
    CG_SendFogRecord(renderClient, source.params);
    return;
  }
  CG_LerpFogSettings(&client->current, &client->loading, &client->output, f);
  CgLightingParams retrieved;
  CG_RetrievedParams(fade.fog, &retrieved);
  // Reads the parameters from source, not from client->params, because the blend overwrites the
  // latter.
  CG_LerpLightingParams(&retrieved, &source.params, &client->params, f);
  CG_SendFogRecord(renderClient, client->params);
}

// A light set's fog parameters from the vision-set fog of its name: the fog's colour (its alpha
// the greatest opacity), the sun fog's, the atmospheric sun fog's and haze's; the fog's, the
// height fog's and the two atmospheric half distances; the start distance and opacity.
void CG_FogParamsFromVision(const VisionSetFog& v, CgLightingParams* out) {
  const float colors[4][4] = {{v.red, v.green, v.blue, v.maxopacity},
                              {v.sunRed, v.sunGreen, v.sunBlue, 1.0f},
                              {v.atmosFogSunFogColor[0], v.atmosFogSunFogColor[1], v.atmosFogSunFogColor[2], 1.0f},
                              {v.atmosFogHazeColor[0], v.atmosFogHazeColor[1], v.atmosFogHazeColor[2], 1.0f}};
  std::memcpy(out->fogColors, colors, sizeof(colors));
  out->halfDistances[0] = v.halfwaydist;
  out->halfDistances[1] = v.heightFogHalfPlaneDistance;
  out->halfDistances[2] = v.atmosFogHalfPlaneDistance;
  out->halfDistances[3] = v.atmosFogHeightFogHalfPlaneDistance;
  // Only the first two values are written, so the caller must have cleared the rest.
  out->values[0] = v.startdist;
  out->values[1] = v.maxopacity;
}

// The set's index in the map's light-set table; the count (none) for a record outside it.
uint32_t CG_LightSetIndex(const LightSet* set) {
  const CgLightSetTable* t = CG_GetLightSetTable();
  const uintptr_t at = reinterpret_cast<uintptr_t>(set), first = reinterpret_cast<uintptr_t>(t->sets);
  // The order test comes first because the unsigned subtraction would wrap for a lower address.
  // The remainder test rejects pointers into the middle of a set. The count returned for a miss is
  // then refused by R_LightSetAt.
  if (at < first || (at - first) % sizeof(LightSet)) return t->count;
  const uintptr_t index = (at - first) / sizeof(LightSet);
  return index < t->count ? static_cast<uint32_t>(index) : t->count;
}

CgLightSetFogClient* CG_FogClient(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_LIGHT_SET_FOG_CLIENTS ? &s_lsFog.clients[localClientNum] : nullptr;
}

}  // namespace

void CG_ApplyLightSetFog(int renderClient, int localClientNum, uint32_t lightSet, int32_t time) {
  CgLightSetFogClient* client = CG_FogClient(localClientNum);
  if (!client) return;
  LightSetSource source;
  if (!CG_ResolveLightSet(client, s_lsFog.tables[localClientNum], lightSet, time, &source)) return;
  CG_FinishLightSetFog(renderClient, client, source, time);
}

void CG_ApplyBlendedLightSetFog(int renderClient, int localClientNum, uint32_t lightSetA, uint32_t lightSetB,
                                float blend, int32_t time) {
  CgLightSetFogClient* client = CG_FogClient(localClientNum);
  if (!client) return;
  const CgLightSetFogTable& table = s_lsFog.tables[localClientNum];
  LightSetSource a, b, source;
  // Each set goes through the lighting state before the two are mixed, so up to four records are
  // loaded when both blends run. If either set fails, nothing is output or sent.
  if (!CG_ResolveLightSet(client, table, lightSetA, time, &a)) return;
  if (!CG_ResolveLightSet(client, table, lightSetB, time, &b)) return;
  CG_LerpFogSettings(&a.vision, &b.vision, &source.vision, blend);
  CG_LerpLightingParams(&a.params, &b.params, &source.params, blend);
  CG_FinishLightSetFog(renderClient, client, source, time);
}

CgLightingStateTransition* CG_GetLightingStateTransition() { return &s_lsFog.transition; }
CgLightSetFogClient* CG_GetLightSetFogClient(int localClientNum) { return CG_FogClient(localClientNum); }

CgLightSetFogTable CG_GetLightSetFogTable(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_LIGHT_SET_FOG_CLIENTS ? s_lsFog.tables[localClientNum]
                                                                          : CgLightSetFogTable{};
}

bool CG_SetLightSetFogTable(int localClientNum, const CgLightSet* sets, uint32_t count) {
  if (localClientNum < 0 || localClientNum >= CG_LIGHT_SET_FOG_CLIENTS || count > CG_MAX_LIGHT_SETS) return false;
  // Keeps the pointer, not a copy, so the records must outlive their use here.
  s_lsFog.tables[localClientNum] = {sets, count};
  return true;
}

void CG_LoadLightSetFogRecords(int localClientNum) {
  const CgLightSetTable* table = CG_GetLightSetTable();
  // Capped so that CG_SetLightSetFogTable does not refuse the table for its size; sets beyond the
  // cap get no fog record.
  const uint32_t count = table->count < CG_MAX_LIGHT_SETS ? table->count : CG_MAX_LIGHT_SETS;
  const CgVisionSetFogTable* fogs = CG_GetVisionSetFogTable();
  for (uint32_t i = 0; i < count; i++) {
    CgLightSet& r = s_lsFog.records[i];
    // Clears what an earlier load left. stateCount becomes 0, so every lighting state resolves to
    // the record itself, and a name without a vision-set fog keeps zero colours and distances.
    r = {};
    I_strncpy(r.name, table->sets[i].name, sizeof(r.name));
    r.paramsRecord = CG_LIGHT_SET_NONE;
    I_strncpy(r.params.name, r.name, sizeof(r.params.name));
    const int fog = VisionSetFog_FindIndex(r.name);
    if (fog >= 0 && static_cast<uint32_t>(fog) < fogs->count) CG_FogParamsFromVision(fogs->fogs[fog], &r.params);
  }
  CG_SetLightSetFogTable(localClientNum, s_lsFog.records, count);
}

void CG_SetLightingState(int32_t state) {
  CgLightingStateTransition& tr = s_lsFog.transition;
  const uint32_t value = static_cast<uint32_t>(state);
  // An unchanged state returns early, leaving a transition already in progress alone.
  if (value == tr.newState) return;
  // An endTime of 0 marks no transition. A negative state becomes a huge unsigned value, which
  // CG_StateRecord treats as out of range.
  tr = {value, value, 0, 0};
}

void CG_UpdateLightSetFog(int localClientNum, int32_t time) {
  const LightSetBlendState* blend = CG_GetLightSetBlendState();
  const LightSet* target = blend->slots[blend->activeSlot & 1];
  if (!target) return;
  const uint32_t to = CG_LightSetIndex(target);
  // Blends only while the fade leads to the active set and has not ended; fadeEnd > fadeStart
  // keeps the divisor below positive. Otherwise the target's fog applies alone.
  if (blend->fadeTo == target && blend->fadeFrom && time < blend->fadeEnd && blend->fadeEnd > blend->fadeStart) {
    const float t = static_cast<float>(time - blend->fadeStart) / static_cast<float>(blend->fadeEnd - blend->fadeStart);
    CG_ApplyBlendedLightSetFog(localClientNum, localClientNum, CG_LightSetIndex(blend->fadeFrom), to,
                               std::clamp(t, 0.0f, 1.0f), time);
    return;
  }
  CG_ApplyLightSetFog(localClientNum, localClientNum, to, time);
}
