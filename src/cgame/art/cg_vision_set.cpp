/*
 * Keeps a table of visions loaded by name and lays the chosen one over a vision record, fading
 * between sets. CG_VisionSetFind gives a set's index, CG_VisionSetApply or CG_ResetVisionSetBlend
 * starts a fade, CG_UpdateVisionBlend turns the client's clock into the fade's share, and
 * CG_ApplyVisionSetBlend mixes the records by that share. The update has to run before the apply
 * in a frame, or the share is an earlier step's. The table is common to the local clients, while
 * blends, shares and override names are kept per client.
 */
#include "cgame/art/cg_vision_set.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_gamemsg.h"
#include "client/con_channels.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"

namespace {

struct VisionSetEntry {
  char name[CG_VISION_SET_NAME_SIZE];
  VisionRecord record;
};

// Where each part of a vision record begins; a part runs to the next one's start.
constexpr size_t kPartStart[CG_VISION_SET_PARTS + 1] = {
    offsetof(VisionRecord, filmEnable),
    offsetof(VisionRecord, primaryLightUseTweaks),
    offsetof(VisionRecord, viewModelPrimaryLightUseTweaks),
    offsetof(VisionRecord, lightOverride),
    offsetof(VisionRecord, rimLight0Pitch),
    offsetof(VisionRecord, unlitSurfaceHDRScalar),
    sizeof(VisionRecord),
};

struct VisionSetGlobals {
  VisionSetEntry sets[CG_MAX_VISION_SETS];
  int count;
  VisionSetBlend blend[CG_MAX_LOCAL_CLIENTS];
  float fraction[CG_MAX_LOCAL_CLIENTS];  // the fade's share at the last step
  char overrideName[CG_MAX_LOCAL_CLIENTS][CG_VISION_SET_NAME_SIZE];
};

// The values follow the field order of VisionSetBlend, where the end time comes before the start
// time.
constexpr VisionSetBlend kIdle = {CG_VISION_SET_NONE, CG_VISION_SET_NONE, 0, 0, CG_VISION_SET_NONE, 0.0f,
                                  CG_VISION_SET_ALL_PARTS};

// Zeroed blends would not do: 0 is the index of the first set loaded, so each blend starts on
// CG_VISION_SET_NONE instead.
VisionSetGlobals Idle() {
  VisionSetGlobals g{};
  for (int i = 0; i < CG_MAX_LOCAL_CLIENTS; i++) {
    g.blend[i] = kIdle;
    g.fraction[i] = 1.0f;
  }
  return g;
}

VisionSetGlobals s_visionSets = Idle();

bool ValidClient(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

int32_t Now(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? cgs->time : 0;
}

// CG_VISION_SET_NONE equals the table's size, so it is never below count and gives null like an
// index not yet loaded.
const VisionRecord* SetRecord(uint16_t set) {
  return set < s_visionSets.count ? &s_visionSets.sets[set].record : nullptr;
}

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// A fade's end: negative, non-finite or absurd lengths end at once or at the longest fade.
int32_t FadeEnd(int32_t now, double ms) {
  constexpr double kLongestFadeMs = 24.0 * 3600.0 * 1000.0;
  // Written as a negation so that NaN, which compares false, ends the fade at once too.
  if (!(ms > 0.0)) return now;
  const double end = now + (ms < kLongestFadeMs ? ms : kLongestFadeMs);
  return end < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(end) : INT32_MAX;
}

}  // namespace

VisionSetBlend* CG_GetVisionSetBlend(int localClient) {
  return ValidClient(localClient) ? &s_visionSets.blend[localClient] : nullptr;
}

// Indexes from earlier CG_VisionSetFind calls are void after this, since the table refills from 0.
// The override names are emptied too.
void CG_ClearVisionSets() { s_visionSets = Idle(); }

bool CG_FindNamedRecord(const char* name, uint16_t* out) {
  if (!name || !name[0]) return false;
  for (int i = 0; i < s_visionSets.count; i++) {
    if (!I_stricmp(s_visionSets.sets[i].name, name)) {
      *out = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool CG_VisionSetFind(const char* name, uint16_t* out) {
  if (!name || !name[0]) return false;
  if (CG_FindNamedRecord(name, out)) return true;
  // A set is its own file: the default vision does not stand in for a missing one.
  char path[256];
  snprintf(path, sizeof(path), CG_VISION_FILE_FORMAT, name, "");
  if (!DB_XAssetExists(ASSET_TYPE_RAWFILE, path)) return false;
  // A name cut to fit would never match its full form in CG_FindNamedRecord, so each lookup would
  // use up another entry.
  if (strlen(name) >= sizeof(s_visionSets.sets[0].name)) {
    char text[192];
    snprintf(text, sizeof(text), "WARNING: vision set name '%.64s...' is longer than %d characters\n", name,
             CG_VISION_SET_NAME_SIZE - 1);
    CL_ConsolePrint(0, CON_CHANNEL_ERROR, text, 0, 0, 0);
    return false;
  }
  if (s_visionSets.count >= CG_MAX_VISION_SETS) {
    char text[192];
    snprintf(text, sizeof(text), "WARNING: vision set '%s' not loaded: the map's table holds %d sets\n", name,
             CG_MAX_VISION_SETS);
    CL_ConsolePrint(0, CON_CHANNEL_ERROR, text, 0, 0, 0);
    return false;
  }
  // The entry just past the end is filled, and count rises only once the file has loaded, so a
  // failed load leaves no set behind.
  VisionSetEntry& e = s_visionSets.sets[s_visionSets.count];
  if (!CG_LoadVisionFile(name, &e.record)) return false;
  I_strncpy(e.name, name, sizeof(e.name));
  *out = static_cast<uint16_t>(s_visionSets.count++);
  return true;
}

// An index outside the table becomes CG_VISION_SET_NONE, which fades the old set out. With fadeMs
// 0 the end equals the start, which CG_UpdateVisionBlend takes as a finished fade.
void CG_VisionSetApply(int localClient, uint16_t set, int fadeMs, uint8_t partMask) {
  VisionSetBlend* b = CG_GetVisionSetBlend(localClient);
  if (!b) return;
  const int32_t now = Now(localClient);
  b->previous = b->current;
  b->current = set < s_visionSets.count ? set : CG_VISION_SET_NONE;
  b->second = CG_VISION_SET_NONE;
  b->startTime = now;
  b->endTime = FadeEnd(now, fadeMs);
  b->partMask = partMask & CG_VISION_SET_ALL_PARTS;
}

void CG_ResetVisionSetBlend(int localClient, float seconds) {
  VisionSetBlend* b = CG_GetVisionSetBlend(localClient);
  // With no current set there is nothing to fade out, and a fade-out already under way keeps its
  // times when the call is repeated.
  if (!b || b->current == CG_VISION_SET_NONE) return;
  const int32_t now = Now(localClient);
  b->previous = b->current;
  b->current = CG_VISION_SET_NONE;
  b->second = CG_VISION_SET_NONE;
  b->startTime = now;
  b->endTime = FadeEnd(now, static_cast<double>(seconds) * 1000.0);
  b->partMask = CG_VISION_SET_ALL_PARTS;
}

void CG_UpdateVisionBlend(int localClient, bool defaultVision, int direction) {
  VisionSetBlend* b = CG_GetVisionSetBlend(localClient);
  if (!b) return;
  const int32_t now = Now(localClient);
  // 64 bits keep the difference of two clock values from overflowing. Start 1000, end 3000 and now
  // 1500 give 500 / 2000 = 0.25.
  const int64_t span = static_cast<int64_t>(b->endTime) - b->startTime;
  const float t = span > 0 ? Clamp01(static_cast<float>(static_cast<double>(static_cast<int64_t>(now) - b->startTime) /
                                                        static_cast<double>(span)))
                           : 1.0f;
  s_visionSets.fraction[localClient] = t;
  // The second set's weight follows the same fade, rising with direction set and falling without:
  // t = 0.25 gives 0.25 or 0.75.
  b->weight = defaultVision ? (direction ? t : 1.0f - t) : 0.0f;
}

void CG_ApplyVisionSetBlend(int localClient, VisionRecord* record) {
  const VisionSetBlend* b = CG_GetVisionSetBlend(localClient);
  if (!b || !record) return;
  const VisionRecord* from = SetRecord(b->previous);
  const VisionRecord* to = SetRecord(b->current);
  const VisionRecord* second = SetRecord(b->second);
  const float t = s_visionSets.fraction[localClient];
  // Nothing applied, or the last set has faded out completely.
  if (!to && (!from || t >= 1.0f) && (!second || b->weight <= 0.0f)) return;
  VisionRecord r;
  // The incoming record stands in for a missing end, so a first set fades in from the slots'
  // vision and a reset fades back to it.
  CG_BlendVisionRecords(from ? from : record, to ? to : record, t, &r);
  if (second && b->weight > 0.0f) CG_BlendVisionRecords(&r, second, b->weight, &r);
  uint8_t* dst = reinterpret_cast<uint8_t*>(record);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(&r);
  // Bit n of the mask copies part n. A mask of 5 takes film (bit 0) and the view-model tweaks (bit
  // 2) and leaves the rest of the record as it came in.
  for (int part = 0; part < CG_VISION_SET_PARTS; part++) {
    if (b->partMask & (1u << part)) {
      memcpy(dst + kPartStart[part], src + kPartStart[part], kPartStart[part + 1] - kPartStart[part]);
    }
  }
}

// The view's override by name: applied at once, and taken away at once.
void CG_SetVisionOverride(int localClient, const char* name) {
  if (!ValidClient(localClient)) return;
  char* remembered = s_visionSets.overrideName[localClient];
  uint16_t set = CG_VISION_SET_NONE;
  // An unknown name acts like an empty one: the remembered name is cleared, so
  // CG_GetVisionOverride reports only an override that took hold.
  if (!name || !name[0] || !CG_VisionSetFind(name, &set)) {
    remembered[0] = 0;
    CG_ResetVisionSetBlend(localClient, 0.0f);
    return;
  }
  I_strncpy(remembered, name, CG_VISION_SET_NAME_SIZE);
  CG_VisionSetApply(localClient, set, 0, CG_VISION_SET_ALL_PARTS);
}

const char* CG_GetVisionOverride(int localClient) {
  return ValidClient(localClient) ? s_visionSets.overrideName[localClient] : "";
}
