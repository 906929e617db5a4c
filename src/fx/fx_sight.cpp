/*
 * Measures how much of a line of sight passes through blocking spheres, finds the owners of
 * spot-light effects, and keeps the post-light and sprite lists of a frame. Blocker queries use
 * the system's read list under CRITSECT_FX_3, and the swap with the write list takes the same
 * lock, so the lists cannot change places during a query. The post-light and sprite lists are one
 * static shared by the local clients, used without a lock; entries beyond their limits are dropped
 * silently.
 */
#include "fx/fx_sight.h"

#include <cmath>

#include "anim/dobj.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_dvars.h"
#include "fx/fx_system.h"

namespace {

// Filled on the main thread before the drawing job starts; read only by that job.
struct FxFrameLists {
  FxPostLightList postLights;
  FxSpriteList sprites;
};

FxFrameLists s_fxLists;

float FX_SightMinLength() {
  const Dvar* d = FX_GetDvar(FX_DVAR_HASH_SIGHT_MIN_LENGTH);
  return d ? Dvar_GetFloat(d) : 80.0f;
}

// Takes no lock itself; FX_SightTransmittance holds it around the call.
float FX_BlockedTransmittance(const FxSightBlockerList* list, const float* from, const float* to) {
  if (!list || list->count <= 0) return 1.0f;
  const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Lines shorter than the dvar's length count as unblocked, whatever lies on them.
  if (len < FX_SightMinLength()) return 1.0f;
  const float u[3] = {d[0] / len, d[1] / len, d[2] / len};
  const float half = len * 0.5f;
  float t = 1.0f;
  // A count above the limit is cut down, so the loop stays within the blockers array.
  const int count = list->count < FX_SIGHT_BLOCKER_LIMIT ? list->count : FX_SIGHT_BLOCKER_LIMIT;
  for (int i = 0; i < count; ++i) {
    const FxSightBlocker& b = list->blockers[i];
    const float c[3] = {b.origin[0] - from[0], b.origin[1] - from[1], b.origin[2] - from[2]};
    const float s = c[0] * u[0] + c[1] * u[1] + c[2] * u[2];
    // Keeps spheres whose centre projects onto the segment. With length 200 and s = -10, |-110|
    // exceeds 100 and the sphere is skipped, even if it reaches over the end point.
    if (std::fabs(s - half) > half) continue;
    const float e[3] = {c[0] - u[0] * s, c[1] - u[1] * s, c[2] - u[2] * s};
    // The radius is stored in sixteenths, so 80 means 5 units. Transmittance is a share of 65536
    // and multiplies: two spheres of 32768 on the line leave 0.25.
    const float r = b.radius16 / 16.0f;
    if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < r * r) t *= b.transmittance16 / 65536.0f;
  }
  return t;
}

}  // namespace

float FX_SightTransmittance(int localClient, const float* from, const float* to) {
  EffectSystem* system = FX_GetSystem(localClient);
  Sys_EnterCriticalSection(CRITSECT_FX_3);
  const float t = FX_BlockedTransmittance(system->sightBlockersRead, from, to);
  Sys_LeaveCriticalSection(CRITSECT_FX_3);
  return t;
}

bool FX_IsSightClear(int localClient, const float* from, const float* to) {
  // The limit is close to zero, so thin cover still counts as clear: three half-transparent
  // spheres leave 0.125 and pass.
  return FX_SightTransmittance(localClient, from, to) >= FX_SIGHT_CLEAR_MIN;
}

int FX_SightBlockerCount(int localClient) {
  EffectSystem* system = FX_GetSystem(localClient);
  Sys_EnterCriticalSection(CRITSECT_FX_3);
  const int count = system->sightBlockersRead ? system->sightBlockersRead->count : 0;
  Sys_LeaveCriticalSection(CRITSECT_FX_3);
  return count < FX_SIGHT_BLOCKER_LIMIT ? count : FX_SIGHT_BLOCKER_LIMIT;
}

void FX_SwapSightBlockerLists(int localClient) {
  EffectSystem* system = FX_GetSystem(localClient);
  Sys_EnterCriticalSection(CRITSECT_FX_3);
  FxSightBlockerList* read = system->sightBlockersRead;
  system->sightBlockersRead = system->sightBlockersWrite;
  system->sightBlockersWrite = read;
  if (read) read->count = 0;
  Sys_LeaveCriticalSection(CRITSECT_FX_3);
}

int FX_GetSpotLightOwners(int localClient, const DObj* out[2]) {
  EffectSystem* system = FX_GetSystem(localClient);
  int n = 0;
  for (uint32_t handle : system->spotLightEffects) {
    // Empty slots are skipped without leaving a gap, so an index in out is not a slot number.
    if (handle == FX_HANDLE_NONE || !system->bolts) continue;
    const FxEffect* effect = FX_EffectFromHandle(system, handle);
    const DObj* obj = nullptr;
    if (effect->boltIndex != FX_HANDLE16_NONE && effect->boltIndex < FX_BOLT_LIMIT) {
      // The low 12 bits of the packed word hold the entity number.
      const uint32_t entity = system->bolts[effect->boltIndex].packed & 0xFFF;
      if (entity != FX_BOLT_ENTITY_NONE) obj = Com_GetClientDObj(static_cast<int>(entity));
    }
    // An effect without a bolt still takes an entry, a null one, so the returned count covers it.
    out[n++] = obj;
  }
  return n;
}

void FX_AddPostLight(const FxPostLight* entry) {
  if (s_fxLists.postLights.count < FX_POST_LIGHT_LIMIT) s_fxLists.postLights.lights[s_fxLists.postLights.count++] = *entry;
}

void FX_ClearPostLights() { s_fxLists.postLights.count = 0; }
const FxPostLightList* FX_GetPostLights() { return &s_fxLists.postLights; }

void FX_AddSprite(const FxSprite* entry) {
  if (s_fxLists.sprites.count < FX_SPRITE_LIMIT) s_fxLists.sprites.sprites[s_fxLists.sprites.count++] = *entry;
}

void FX_ClearSprites() { s_fxLists.sprites.count = 0; }
const FxSpriteList* FX_GetSprites() { return &s_fxLists.sprites; }
