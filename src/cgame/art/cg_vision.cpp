/*
 * Reads vision files of key and value lines into records, caches them per local client, and keeps
 * a set of vision slots that snap or fade from one record to another. CG_SetVisionSlot fills a
 * slot through the cache, CG_UpdateVisionSlots moves the fades on to the given time, and
 * CG_ApplyVisionToScene picks one slot, mixes in overlays and writes the scene's values. The
 * update has to run before the scene is written, or fades stand still. The last functions work out
 * from the weapon hand's timing whether scope vision is on and how far the view is faded.
 */
#include "cgame/art/cg_vision.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_scope.h"
#include "cgame/art/cg_art.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"

namespace {

enum FieldType : uint8_t { kBool, kFloat, kVec3 };

// Ties a file key to a member of VisionRecord by byte offset. The type decides how many floats, or
// which bool, are read and written there, so it must match the member's real type.
struct VisionField {
  const char* key;
  FieldType type;
  size_t offset;
};

#define VF(key, type, member) {key, type, offsetof(VisionRecord, member)}
// The one list behind both parsing and blending. A member left out would be ignored in files and
// would keep the first record's value in a blend.
const VisionField kFields[CG_VISION_FIELDS] = {
    VF("r_filmEnable", kBool, filmEnable),
    VF("r_filmBrightness", kFloat, filmBrightness),
    VF("r_filmContrast", kFloat, filmContrast),
    VF("r_filmDesaturation", kFloat, filmDesaturation),
    VF("r_filmDesaturationDark", kFloat, filmDesaturationDark),
    VF("r_filmInvert", kBool, filmInvert),
    VF("r_filmLightTint", kVec3, filmLightTint),
    VF("r_filmMediumTint", kVec3, filmMediumTint),
    VF("r_filmDarkTint", kVec3, filmDarkTint),
    VF("r_primaryLightUseTweaks", kBool, primaryLightUseTweaks),
    VF("r_primaryLightTweakDiffuseStrength", kFloat, primaryLightTweakDiffuseStrength),
    VF("r_primaryLightTweakSpecularStrength", kFloat, primaryLightTweakSpecularStrength),
    VF("r_charLightAmbient", kVec3, charLightAmbient),
    VF("r_viewModelPrimaryLightUseTweaks", kBool, viewModelPrimaryLightUseTweaks),
    VF("r_viewModelPrimaryLightTweakDiffuseStrength", kFloat, viewModelPrimaryLightTweakDiffuseStrength),
    VF("r_viewModelPrimaryLightTweakSpecularStrength", kFloat, viewModelPrimaryLightTweakSpecularStrength),
    VF("r_viewModelLightAmbient", kVec3, viewModelLightAmbient),
    VF("r_lightOverride", kFloat, lightOverride),
    VF("r_volumeLightScatter", kBool, volumeLightScatter),
    VF("r_volumeLightScatterLinearAtten", kFloat, volumeLightScatterLinearAtten),
    VF("r_volumeLightScatterQuadraticAtten", kFloat, volumeLightScatterQuadraticAtten),
    VF("r_volumeLightScatterAngularAtten", kFloat, volumeLightScatterAngularAtten),
    VF("r_volumeLightScatterDepthAttenNear", kFloat, volumeLightScatterDepthAttenNear),
    VF("r_volumeLightScatterDepthAttenFar", kFloat, volumeLightScatterDepthAttenFar),
    VF("r_volumeLightScatterBackgroundDistance", kFloat, volumeLightScatterBackgroundDistance),
    VF("r_volumeLightScatterColor", kVec3, volumeLightScatterColor),
    VF("r_volumeLightScatterEv", kFloat, volumeLightScatterEv),
    VF("r_rimLight0Pitch", kFloat, rimLight0Pitch),
    VF("r_rimLight0Heading", kFloat, rimLight0Heading),
    VF("r_rimLightDiffuseIntensity", kFloat, rimLightDiffuseIntensity),
    VF("r_rimLightSpecIntensity", kFloat, rimLightSpecIntensity),
    VF("r_rimLightBias", kFloat, rimLightBias),
    VF("r_rimLightPower", kFloat, rimLightPower),
    VF("r_rimLight0Color", kVec3, rimLight0Color),
    VF("r_rimLightFalloffMaxDistance", kFloat, rimLightFalloffMaxDistance),
    VF("r_rimLightFalloffMinDistance", kFloat, rimLightFalloffMinDistance),
    VF("r_rimLightFalloffMinIntensity", kFloat, rimLightFalloffMinIntensity),
    VF("r_unlitSurfaceHDRScalar", kFloat, unlitSurfaceHDRScalar),
    VF("r_litSurfaceHDRScalar", kFloat, litSurfaceHDRScalar),
};
#undef VF

// Defaults that are the renderer's current settings of the same names.
const char* const kSettingDefaults[] = {"r_volumeLightScatterDepthAttenNear", "r_volumeLightScatterDepthAttenFar",
                                        "r_volumeLightScatterBackgroundDistance", "r_unlitSurfaceHDRScalar",
                                        "r_litSurfaceHDRScalar"};
// Marks a film value the file did not give, so that it can be derived once the whole file is read.
constexpr float kUnsetMarker = -1e8f;
constexpr int kWeaponStateAdsIn = 32;
constexpr int kWeaponStateAdsOut = 33;
constexpr uint32_t kWeaponFlagScopeVision = 1u << 6;
constexpr int kConnectionActive = 10;

VisionState s_vision[CG_MAX_LOCAL_CLIENTS];

// Trusts the offset and the type given by the caller; for a vector field it returns the first of
// three floats.
template <typename T>
T* At(VisionRecord* r, size_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(r) + offset);
}
template <typename T>
const T* At(const VisionRecord* r, size_t offset) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(r) + offset);
}

// Case does not matter. The result points into kFields, so its position there can be had by
// subtraction.
const VisionField* FindField(const char* key) {
  for (const VisionField& f : kFields) {
    if (!I_stricmp(f.key, key)) return &f;
  }
  return nullptr;
}

// One line's value into its field; false when it does not parse.
bool ParseValue(const VisionField& f, const char* text, VisionRecord* out) {
  if (f.type == kBool) {
    int v = 0;
    // "%i" also takes hexadecimal and octal, and any number but 0 counts as true.
    if (sscanf(text, "%i", &v) != 1) return false;
    *At<bool>(out, f.offset) = v != 0;
    return true;
  }
  if (f.type == kFloat) {
    float v = 0.0f;
    if (sscanf(text, "%f", &v) != 1) return false;
    *At<float>(out, f.offset) = v;
    return true;
  }
  // Read into a local first, so a line with fewer than three numbers leaves the field untouched.
  float v[3];
  if (sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]) != 3) return false;
  memcpy(At<float>(out, f.offset), v, sizeof(v));
  return true;
}

// Eases both ends of a fade: 0.25 gives 2.5 * 0.0625 = 0.156, while 0, 0.5 and 1 map to
// themselves.
float Smoothstep(float t) { return (3.0f - 2.0f * t) * t * t; }

int32_t Now(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  return cgs ? cgs->time : 0;
}

// Compares bytes, not values within a tolerance, so the smallest step of a fade counts as a
// change.
bool SameAmbient(const VisionRecord& a, const VisionRecord& b) {
  return !memcmp(a.charLightAmbient, b.charLightAmbient, sizeof(a.charLightAmbient)) &&
         !memcmp(a.viewModelLightAmbient, b.viewModelLightAmbient, sizeof(a.viewModelLightAmbient));
}

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Neutral light and no film or scatter. The other scene values are left as the caller had them.
void WriteUnset(CgSceneVision* s) {
  s->filmEnable = false;
  s->diffuseStrength = s->specularStrength = 1.0f;
  s->viewModelDiffuseStrength = s->viewModelSpecularStrength = 1.0f;
  for (int i = 0; i < 3; i++) s->ambient[i] = s->viewModelAmbient[i] = 0.0f;
  s->volumeLightScatter = false;
}

}  // namespace

// Null for a client number out of range, which the functions that take a client number check for.
VisionState* CG_GetVisionState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_vision[localClientNum] : nullptr;
}

void CG_ResetVisionState(VisionState* state) { *state = VisionState{}; }

void CG_SetVisionDefaults(VisionRecord* r) {
  *r = VisionRecord{};
  r->primaryLightTweakDiffuseStrength = r->primaryLightTweakSpecularStrength = 1.0f;
  r->rimLight0Pitch = -44.5f;
  r->rimLight0Heading = -39.0f;
  r->rimLightDiffuseIntensity = r->rimLightSpecIntensity = r->rimLightPower = 1.0f;
  r->rimLight0Color[0] = 0.561f;
  r->rimLight0Color[1] = 0.702f;
  r->rimLight0Color[2] = 1.0f;
  r->rimLightFalloffMaxDistance = 700.0f;
  r->rimLightFalloffMinDistance = 100.0f;
  r->rimLightFalloffMinIntensity = 0.25f;
  // These override the zeros set above with the live settings; a setting that is not found leaves
  // 0. The lookup in kFields is not checked for null, so each name here must also be a float key
  // there.
  for (const char* name : kSettingDefaults) {
    const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
    if (d) *At<float>(r, FindField(name)->offset) = d->current.value;
  }
}

// Starts from the defaults, so a file need only list what differs. Unknown keys and comment lines
// are skipped, and the first line that parses for a key wins; later ones are ignored.
void CG_ParseVisionFile(const char* text, const char*, VisionRecord* out) {
  CG_SetVisionDefaults(out);
  // Set after the defaults, which would otherwise wipe the markers.
  out->filmDesaturationDark = kUnsetMarker;
  out->filmMediumTint[0] = kUnsetMarker;
  bool set[CG_VISION_FIELDS] = {};
  const char* p = text;
  while (p && *p) {
    const char* lineEnd = strchr(p, '\n');
    const size_t length = lineEnd ? static_cast<size_t>(lineEnd - p) : strlen(p);
    char line[1024];
    // A line over 1023 characters is cut, but the next one still starts after the real line end.
    const size_t n = length < sizeof(line) - 1 ? length : sizeof(line) - 1;
    memcpy(line, p, n);
    line[n] = 0;
    p = lineEnd ? lineEnd + 1 : nullptr;
    char key[256];
    int used = 0;
    // "%n" stores how many characters the key took and does not count in the result. For
    // "r_filmContrast 1.4" it is 14, so the value is parsed from " 1.4". A blank line yields no
    // key and is skipped.
    if (sscanf(line, "%255s%n", key, &used) != 1 || !strncmp(key, "//", 2)) continue;
    const VisionField* f = FindField(key);
    if (!f) continue;
    const int index = static_cast<int>(f - kFields);
    if (set[index]) continue;
    // A line that fails to parse does not claim the key, so a later good line can still set it.
    set[index] = ParseValue(*f, line + used, out);
  }
  // Done after the loop because the plain desaturation may come later in the file than any other
  // key.
  if (out->filmDesaturationDark == kUnsetMarker) out->filmDesaturationDark = out->filmDesaturation;
  // Checking one component is enough, as ParseValue writes all three or none. Without a medium
  // tint it becomes the midpoint: light 1.0 and dark 0.6 give 0.8.
  if (out->filmMediumTint[0] == kUnsetMarker) {
    for (int i = 0; i < 3; i++) out->filmMediumTint[i] = 0.5f * (out->filmLightTint[i] + out->filmDarkTint[i]);
  }
}

// Falls back to the file named "default" when the wanted one is absent or cannot be read. Only
// when both fail is the result false, and then the output is untouched.
bool CG_LoadVisionFile(const char* name, VisionRecord* out) {
  ScratchBuffer scratch{};
  Scratch_Begin(&scratch, CG_VISION_FILE_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&scratch));
  char path[256];
  snprintf(path, sizeof(path), CG_VISION_FILE_FORMAT, name, "");
  bool found = DB_XAssetExists(ASSET_TYPE_RAWFILE, path) && DB_ReadRawFile(path, text, CG_VISION_FILE_SIZE);
  if (!found) {
    snprintf(path, sizeof(path), CG_VISION_FILE_FORMAT, "default", "");
    found = DB_XAssetExists(ASSET_TYPE_RAWFILE, path) && DB_ReadRawFile(path, text, CG_VISION_FILE_SIZE);
  }
  // The text lives in the scratch buffer, so it has to be parsed before Scratch_End.
  if (found) CG_ParseVisionFile(text, name, out);
  Scratch_End(&scratch);
  return found;
}

// An empty name marks a free entry and is never matched.
VisionCacheEntry* CG_FindVisionRecord(VisionState* state, const char* name) {
  for (VisionCacheEntry& e : state->cache) {
    if (e.name[0] && !I_stricmp(e.name, name)) return &e;
  }
  return nullptr;
}

// Serves a record from the cache or loads it into a free entry, else into the one unused for
// longest. A missing file that fell back to the default is cached under the name asked for, so
// later requests get the default without another read.
bool CG_FindVisionFile(VisionState* state, const char* name, int32_t time, VisionRecord* out) {
  if (VisionCacheEntry* e = CG_FindVisionRecord(state, name)) {
    *out = e->record;
    e->lastUse = time;
    return true;
  }
  VisionCacheEntry* fill = nullptr;
  for (VisionCacheEntry& e : state->cache) {
    if (!e.name[0]) {
      fill = &e;
      break;
    }
  }
  if (!fill) {
    fill = &state->cache[0];
    // The comparison is strict, so of entries equally old the first is replaced.
    for (VisionCacheEntry& e : state->cache) {
      if (e.lastUse < fill->lastUse) fill = &e;
    }
  }
  // Loaded into a local so that a failure costs neither the old cache entry nor the caller's
  // record.
  VisionRecord record;
  if (!CG_LoadVisionFile(name, &record)) return false;
  fill->record = record;
  *out = record;
  I_strncpy(fill->name, name, sizeof(fill->name));
  fill->lastUse = time;
  return true;
}

// The output may be one of the inputs, since the mix is built in a local and stored at the end;
// CG_ApplyVisionToScene relies on this.
void CG_BlendVisionRecords(const VisionRecord* a, const VisionRecord* b, float t, VisionRecord* out) {
  if (t == 0.0f) {
    *out = *a;
    return;
  }
  // The exact ends are plain copies, which matters for the flags: between the ends a flag is on if
  // either record has it, so only a copy lets one go off.
  if (t == 1.0f) {
    *out = *b;
    return;
  }
  const float s = Smoothstep(t);
  VisionRecord r = *a;
  for (const VisionField& f : kFields) {
    if (f.type == kBool) {
      *At<bool>(&r, f.offset) = *At<bool>(a, f.offset) || *At<bool>(b, f.offset);
      continue;
    }
    const int n = f.type == kVec3 ? 3 : 1;
    for (int i = 0; i < n; i++) {
      const float x = At<float>(a, f.offset)[i];
      At<float>(&r, f.offset)[i] = x + (At<float>(b, f.offset)[i] - x) * s;
    }
  }
  *out = r;
}

// Slot states are 0 for never filled, 1 for steady and 2 for fading. A fade needs a positive
// duration and a slot already filled; otherwise the record is put in place at once. A failed load
// returns false with the slot unchanged.
bool CG_SetVisionSlot(VisionState* state, int slot, const char* name, int durationMs, int32_t time) {
  if (!state || slot < 0 || slot >= CG_VISION_SLOTS || !name) return false;
  VisionSlot& s = state->slots[slot];
  if (durationMs > 0 && s.state != 0) {
    if (!CG_FindVisionFile(state, name, time, &s.target)) return false;
    // Starts from what is shown now rather than from the old target, so a fade that interrupts
    // another does not jump.
    s.start = s.current;
    s.state = 2;
    s.duration = durationMs;
    s.startTime = time;
    return true;
  }
  if (!CG_FindVisionFile(state, name, time, &s.current)) return false;
  // Also ends a fade that was running, which would otherwise overwrite the new record at the next
  // update.
  s.state = 1;
  return true;
}

void CG_SetVisionSlot(int localClient, int slot, const char* name, int ms) {
  CG_SetVisionSlot(CG_GetVisionState(localClient), slot, name, ms, Now(localClient));
}

void CG_SetVisionSlot5Target(int localClient, float target, int ms) {
  VisionState* v = CG_GetVisionState(localClient);
  // A repeated request with the same target and duration is dropped; restarting the clock on each
  // call would keep the fade from finishing.
  if (!v || (v->slot5TargetWeight == target && v->slot5Duration == ms)) return;
  v->slot5StartWeight = v->slot5Weight;
  v->slot5TargetWeight = target;
  v->slot5Duration = ms;
  v->slot5StartTime = Now(localClient);
}

// Acts only on the server's slot and only while it has some weight. The duration of -1 makes the
// next update jump straight to the target weight, and also makes a following
// CG_SetVisionSlot5Target with an ordinary duration count as a new request.
void CG_RestartServerVisionSlot(int localClientNum, int slot, int32_t time) {
  VisionState* v = CG_GetVisionState(localClientNum);
  if (!v || slot != CG_ART_SERVER_VISION_SLOT || v->slot5Weight <= 0.0f) return;
  v->slot5StartTime = time;
  v->slot5Duration = -1;
  v->slot5StartWeight = 0.0f;
}

void CG_UpdateVisionSlots(int localClientNum, VisionState* state, int32_t now) {
  if (!state) return;
  // 1-2.
  bool ambientChanged = false;
  for (VisionSlot& s : state->slots) {
    if (s.state != 2) continue;
    // Strictly past the end: a fade begun at 1000 for 500 ms reaches its target at 1500 by way of
    // the blend, but turns steady only in an update at 1501 or later.
    if (s.startTime + s.duration < now) {
      s.current = s.target;
      s.state = 1;
      continue;
    }
    const VisionRecord before = s.current;
    // The clamp holds the start record if the time given lies before the start of the fade.
    const float t = s.duration > 0 ? Clamp01(static_cast<float>(now - s.startTime) / static_cast<float>(s.duration)) : 1.0f;
    CG_BlendVisionRecords(&s.start, &s.target, t, &s.current);
    ambientChanged = ambientChanged || !SameAmbient(before, s.current);
  }
  // 3.
  if (state->slot5StartTime + state->slot5Duration < now || state->slot5Duration < 1) {
    state->slot5Weight = state->slot5TargetWeight;
  } else {
    const float t = Clamp01(static_cast<float>(now - state->slot5StartTime) / static_cast<float>(state->slot5Duration));
    // Linear, unlike the slots: from 0.2 to 1.0, the halfway weight is 0.6.
    state->slot5Weight = state->slot5TargetWeight * t + state->slot5StartWeight * (1.0f - t);
  }
  // 4.
  if (ambientChanged) {
    state->lightingChanged = true;
  } else {
    const float fade = CG_GetAimFadeValue(localClientNum);
    // Lighting also counts as changed while the aim fade is strictly between 0 and 1, or is not a
    // number. A fade resting at either end does not count.
    state->lightingChanged = std::isnan(fade) || (fade != 0.0f && fade != 1.0f);
  }
}

// Copies the chosen record into the scene, darkened by f, where 1 leaves it as it is; weight
// scales the slot 5 overlay.
void CG_ApplyVisionToScene(int localClientNum, CgSceneVision* scene, const VisionState* state, bool scopeVision,
                           float f, float weight) {
  if (!scene || !state) return;
  // 1.
  int slot = 0;
  // The first match wins. The kill cam forces the base slot over everything else. Only the pain
  // slot is checked for being filled, so thermal, missile or scope vision with an empty slot ends
  // in the unset values below rather than in the base slot.
  if (CG_IsKillCamEntityActive(localClientNum)) {
    slot = 0;
  } else if (state->thermalVision) {
    slot = 3;
  } else if (state->missileCamera) {
    slot = 2;
  } else if (scopeVision) {
    slot = 1;
  } else if (state->painVision && state->slots[4].state != 0) {
    slot = 4;
  }
  // 2.
  if (state->slots[slot].state == 0) {
    WriteUnset(scene);
    return;
  }
  // 3.
  VisionRecord r = state->slots[slot].current;
  // Pain vision is mixed over the base slot by its level, so level 0 shows the base alone.
  if (slot == 4) CG_BlendVisionRecords(&state->slots[0].current, &state->slots[4].current, state->painLevel, &r);
  const CgArtBindings* art = CG_GetArtBindings();
  const bool mapFog = !Dvar_GetBoolByHash(CG_DVAR_ART_FOG_DISABLE) && art->artFogStarted;
  const float overlay = state->slot5Weight * weight;
  // The overlay is mixed in only while the map's fog has been started and is not disabled.
  if (overlay > 0.0f && mapFog) CG_BlendVisionRecords(&r, &state->slots[5].current, overlay, &r);
  // Works on the local record before anything is copied out, so the cached and slot records stay
  // as loaded.
  CG_ApplyVisionSetBlend(localClientNum, &r);
  // 4.
  scene->filmEnable = r.filmEnable;
  scene->brightness = r.filmBrightness;
  scene->contrast = r.filmContrast;
  scene->desaturation = r.filmDesaturation;
  scene->desaturationDark = r.filmDesaturationDark;
  scene->invert = r.filmInvert;
  memcpy(scene->darkTint, r.filmDarkTint, sizeof(scene->darkTint));
  memcpy(scene->mediumTint, r.filmMediumTint, sizeof(scene->mediumTint));
  memcpy(scene->lightTint, r.filmLightTint, sizeof(scene->lightTint));
  // With the tweaks off, the record's strengths and ambient are ignored in favour of 1 and 0. The
  // view model has its own switch.
  const bool tweaks = r.primaryLightUseTweaks;
  scene->diffuseStrength = tweaks ? r.primaryLightTweakDiffuseStrength : 1.0f;
  scene->specularStrength = tweaks ? r.primaryLightTweakSpecularStrength : 1.0f;
  const bool vmTweaks = r.viewModelPrimaryLightUseTweaks;
  scene->viewModelDiffuseStrength = vmTweaks ? r.viewModelPrimaryLightTweakDiffuseStrength : 1.0f;
  scene->viewModelSpecularStrength = vmTweaks ? r.viewModelPrimaryLightTweakSpecularStrength : 1.0f;
  for (int i = 0; i < 3; i++) {
    scene->ambient[i] = tweaks ? r.charLightAmbient[i] : 0.0f;
    scene->viewModelAmbient[i] = vmTweaks ? r.viewModelLightAmbient[i] : 0.0f;
  }
  // 5.
  if (f != 1.0f) {
    // Brightness heads for -1 while the other values head for 0. With f = 0.5, a brightness of 0.2
    // becomes 0.1 - 0.5 = -0.4, and with f = 0 it is -1.
    scene->brightness = f * scene->brightness - (1.0f - f);
    scene->contrast *= f;
    scene->desaturation *= f;
    scene->desaturationDark *= f;
    for (int i = 0; i < 3; i++) {
      scene->darkTint[i] *= f;
      scene->mediumTint[i] *= f;
      scene->lightTint[i] *= f;
      scene->ambient[i] *= f;
      scene->viewModelAmbient[i] *= f;
    }
    scene->diffuseStrength *= f;
    scene->specularStrength *= f;
    scene->viewModelDiffuseStrength *= f;
    scene->viewModelSpecularStrength *= f;
  }
  // 6.
  scene->lightOverride = r.lightOverride;
  // The scatter, rim light and HDR values are copied as they are; f does not dim them.
  scene->volumeLightScatter = r.volumeLightScatter;
  scene->scatterLinearAtten = r.volumeLightScatterLinearAtten;
  scene->scatterQuadraticAtten = r.volumeLightScatterQuadraticAtten;
  scene->scatterAngularAtten = r.volumeLightScatterAngularAtten;
  scene->scatterDepthAttenNear = r.volumeLightScatterDepthAttenNear;
  scene->scatterDepthAttenFar = r.volumeLightScatterDepthAttenFar;
  scene->scatterBackgroundDistance = r.volumeLightScatterBackgroundDistance;
  memcpy(scene->scatterColor, r.volumeLightScatterColor, sizeof(scene->scatterColor));
  scene->scatterEv = r.volumeLightScatterEv;
  scene->rimLight0Pitch = r.rimLight0Pitch;
  scene->rimLight0Heading = r.rimLight0Heading;
  scene->rimLightDiffuseIntensity = r.rimLightDiffuseIntensity;
  scene->rimLightSpecIntensity = r.rimLightSpecIntensity;
  scene->rimLightBias = r.rimLightBias;
  scene->rimLightPower = r.rimLightPower;
  memcpy(scene->rimLight0Color, r.rimLight0Color, sizeof(scene->rimLight0Color));
  scene->rimLightFalloffMaxDistance = r.rimLightFalloffMaxDistance;
  scene->rimLightFalloffMinDistance = r.rimLightFalloffMinDistance;
  scene->rimLightFalloffMinIntensity = r.rimLightFalloffMinIntensity;
  scene->unlitSurfaceHDRScalar = r.unlitSurfaceHDRScalar;
  scene->litSurfaceHDRScalar = r.litSurfaceHDRScalar;
}

// Kill cam, thermal and missile views rule scope vision out, in keeping with the slot order in
// CG_ApplyVisionToScene. During a scope transition the timing decides, otherwise the weapon flag
// does.
bool CG_IsScopeVisionActive(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const VisionState* v = CG_GetVisionState(localClientNum);
  if (!cgs || !v || CL_GetConnectionState(localClientNum) != kConnectionActive) return false;
  if (Dvar_GetBool(g_cgDvars.adsVisionBlendDisabled) || CG_IsKillCamEntityActive(localClientNum)) return false;
  if (v->thermalVision || v->missileCamera) return false;
  const PlayerState& ps = cgs->localPredictedState;
  int32_t T[BG_SCOPE_TRANSITION_TIMES];
  const WeaponHandState& hand = ps.hands[0];
  if (BG_GetWeaponScopeTransitionTimes(&ps, T)) {
    // The hand's time is what remains, so the difference is the time elapsed: T[0] of 400 with 150
    // left gives 250. Scope vision starts at T[1], the point where CG_GetAimFadeValue has come
    // down to 0, which hides the switch.
    if (hand.weaponState == kWeaponStateAdsIn) return T[0] - hand.weaponTime >= T[1];
    // On the way out it holds up to and including T[4], where the fade drops to 0.
    if (hand.weaponState == kWeaponStateAdsOut) return !(T[3] - hand.weaponTime > T[4]);
  }
  return (ps.weapFlags & kWeaponFlagScopeVision) != 0;
}

// 1 is an unfaded view and 0 a fully faded one. It is 1 whenever there is no client, no scope
// timing or no transition under way.
float CG_GetAimFadeValue(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return 1.0f;
  const PlayerState& ps = cgs->localPredictedState;
  int32_t T[BG_SCOPE_TRANSITION_TIMES];
  if (!BG_GetWeaponScopeTransitionTimes(&ps, T)) return 1.0f;
  const WeaponHandState& hand = ps.hands[0];
  const float in = Dvar_GetFloat(g_cgDvars.adsVisionBlendInTime) * 1000.0f;
  const float out = Dvar_GetFloat(g_cgDvars.adsVisionBlendOutTime) * 1000.0f;
  // A span of 0 turns the ramp into a step and avoids dividing by zero.
  const auto ramp = [](float x, float span) { return span > 0.0f ? Clamp01(x / span) : (x >= 0.0f ? 1.0f : 0.0f); };
  if (hand.weaponState == kWeaponStateAdsIn) {
    const int32_t e = T[0] - hand.weaponTime;
    // Aiming in falls to 0 at T[1], holds until T[2], then rises. With T[1] = 200, T[2] = 250 and
    // both times 100 ms, 150 gives 0.5, 220 gives 0 and 300 gives 0.5 again.
    if (e > T[1]) return e < T[2] ? 0.0f : ramp(static_cast<float>(e - T[2]), out);
    return ramp(static_cast<float>(T[1] - e), in);
  }
  if (hand.weaponState == kWeaponStateAdsOut) {
    const int32_t e = T[3] - hand.weaponTime;
    // Aiming out has no ramp down: the view is clear until T[4], then 0 until T[5], and comes back
    // over the blend-in time.
    if (e < T[4]) return 1.0f;
    if (e < T[5]) return 0.0f;
    return ramp(static_cast<float>(e - T[5]), in);
  }
  return 1.0f;
}

// Gives the fade and the scope switch from one call, both read from the same predicted state. The
// fade pointer may be null when only the switch is wanted.
bool CG_GetAimFadeState(int localClientNum, float* outFade) {
  if (outFade) *outFade = CG_GetAimFadeValue(localClientNum);
  return CG_IsScopeVisionActive(localClientNum);
}
