/*
 * Keeps one damage count per glass pane and works out the pane's state from it on demand, by
 * comparing it with the crack and shatter dvars. Damage, shatter, removal and expired timers store
 * the new count first and then go through G_GlassChangeState, which stamps the time, records the
 * shatter or timer data and notifies the scripts. The snapshot writer later picks panes by that
 * time stamp. G_GlassInitFromMap must fill the shared table first; while the pane count is 0, pane
 * calls do nothing or return a default.
 */
#include "game/g_glass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "cgame/glass/cg_glass.h"
#include "collision/sv_world_trace.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/math/math_normal.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_glass.h"
#include "database/db_registry.h"
#include "game/g_level.h"
#include "game/g_module.h"
#include "game/g_trace.h"
#include "net/msg.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

// Compared with the six-bit surface type held in bits 20 to 25 of a trace's surface flags.
constexpr uint32_t kSurfaceGlass = 9;
constexpr uint32_t kContentsGlass = 0x10;
// How long after a shatter the direction and position are still worth sending; see
// WriteShatterRecord.
constexpr int kShatterRecordMs = 1000;

// map and groups point into the loaded asset and are not copies, so the asset must outlive them.
// groupNames runs parallel to groups and holds string references that G_GlassShutdown gives back.
struct GlassGlobals {
  const GlassMap* map;
  uint32_t count;
  GlassPaneState panes[GLASS_MAX_PANES];
  uint32_t groupCount;
  const GlassMapPiece* groups;
  uint32_t groupNames[GLASS_MAX_PANES];
};
GlassGlobals s_glass;

// Tests run from the highest mark down, since the removed mark would also pass the shatter test.
// With the default dvars, 24 is intact, 25 cracked and 100 shattered. The dvars are read on each
// call, so changing one can move a pane to another state without G_GlassChangeState running.
uint32_t StateOfDamage(uint16_t damage) {
  if (damage == GLASS_DAMAGE_REMOVED) return GLASS_REMOVED;
  if (damage >= Dvar_GetIntByHash(G_DVAR_GLASS_SHATTER)) return GLASS_SHATTERED;
  if (damage >= Dvar_GetIntByHash(G_DVAR_GLASS_CRACK)) return GLASS_CRACKED;
  return GLASS_INTACT;
}

// Uses 15 random bits, so the result runs from 0 to 32767/32768 and never reaches 1.
float RandomUnit() { return static_cast<float>((G_RandomNext() >> 17) & 0x7FFF) / 32768.0f; }

// Packs the distance along one pane axis into the 6 bits the snapshot gives it, in steps of about
// 8 units with 32 as the pane's origin. A hit 100 units along gives 12.3 + 32, stored as 44; hits
// beyond roughly 250 units either way are clamped to 0 or 63.
uint8_t QuantiseOnAxis(const float* delta, const float* axis) {
  const float v = delta[0] * axis[0] + delta[1] * axis[1] + delta[2] * axis[2];
  return static_cast<uint8_t>(std::clamp(std::floor(v * 0.123046875f + 32.0f), 0.0f, 63.0f));
}

void NotifyLevel(const char* name, uint32_t pane) {
  if (!Scr_IsSystemActive()) return;
  // The argument is pushed before the notify, whose count of 1 refers to it. The string reference
  // is needed just for the call and is released afterwards.
  Scr_AddInt(static_cast<int32_t>(pane));
  const uint32_t id = SL_GetString(name, 0);
  Scr_NotifyLevel(id, 1);
  SL_RemoveRefToString(id);
}

// The caller must already have stored the new damage, because the new state is read from it;
// oldState is the state before that store.
void G_GlassChangeState(uint32_t pane, uint32_t oldState, const float* point, const float* dir) {
  GlassPaneState* p = &s_glass.panes[pane];
  p->changeTime = G_GetLevel()->time;
  const uint32_t state = StateOfDamage(p->damage);
  if (state == GLASS_SHATTERED) {
    // A zero vector has no direction to encode, so it is treated like a missing one.
    const bool hasDir = dir && (dir[0] != 0.0f || dir[1] != 0.0f || dir[2] != 0.0f);
    if (hasDir && point) {
      p->shatterDir = Math_DirToByte(dir);
      float origin[3] = {};
      float axes[3][3] = {};
      Glass_GetPaneOrigin(pane, origin);
      Glass_GetPaneAxis(pane, axes);
      const float delta[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
      p->shatterX = QuantiseOnAxis(delta, axes[0]);
      p->shatterY = QuantiseOnAxis(delta, axes[1]);
    } else {
      // 255 marks that there is no direction, and WriteShatterRecord then sends a single 0 bit.
      p->shatterDir = 255;
      p->shatterX = 0;
      p->shatterY = 0;
    }
  } else if (state == GLASS_CRACKED) {
    // About 30% of cracked panes break after 3 to 60 seconds, 40% after 1 to 10 minutes, and the
    // rest stay cracked until damaged further. A second draw picks the delay: 0.5 in the short
    // range gives 31500 ms, stored as 315. The longest delay, 6000 units, fits the 16-bit field.
    const float r = RandomUnit();
    if (r < 0.3f) {
      p->selfShatterTimer = static_cast<uint16_t>((3000.0f + RandomUnit() * 57000.0f) / 100.0f);
    } else if (r < 0.7f) {
      p->selfShatterTimer = static_cast<uint16_t>((60000.0f + RandomUnit() * 540000.0f) / 100.0f);
    } else {
      p->selfShatterTimer = 0;
    }
  }
  // One change sends at most one notify: an intact pane that shatters at once reports only its
  // destruction. Removing an already shattered pane sends none.
  if (oldState < GLASS_SHATTERED && state >= GLASS_SHATTERED) {
    NotifyLevel("glass_destroyed", pane);
  } else if (oldState == GLASS_INTACT && state >= GLASS_CRACKED) {
    NotifyLevel("glass_damaged", pane);
  }
}

void WriteShatterRecord(NetMsg* msg, GlassPaneState* p) {
  // The record expires in the pane itself, so later snapshots to other clients omit it too. A full
  // record takes 21 bits, an absent one takes 1.
  if (p->changeTime + kShatterRecordMs < G_GetLevel()->time) p->shatterDir = 255;
  if (p->shatterDir < 255) {
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, p->shatterDir, 8);
    MSG_WriteBits(msg, p->shatterX, 6);
    MSG_WriteBits(msg, p->shatterY, 6);
  } else {
    MSG_WriteBit0(msg);
  }
}

}  // namespace

void G_RegisterGlassDvars() {
  // The lower bound of 1 on both thresholds keeps a pane with zero damage intact.
  Dvar_RegisterInt(G_DVAR_GLASS_CRACK, "", 25, 1, 65535, 0x44);
  Dvar_RegisterInt(G_DVAR_GLASS_SHATTER, "", 100, 1, 65535, 0x44);
  Dvar_RegisterInt(G_DVAR_GLASS_MELEE_DAMAGE, "", 1000, 1, 65535, 0x44);
  Dvar_RegisterFloat(G_DVAR_GLASS_RADIUS_SCALE, "", 4.0f, FLT_MIN, FLT_MAX, 0x44);
  Dvar_RegisterInt(G_DVAR_GLASS_BULLET_DAMAGE, "", 1000, 1, 65535, 0x44);
}

void G_GlassInit(const char* mapName) {
  char path[256];
  FS_BuildMapPath(path, sizeof(path), mapName);
  const GlassMap* map = DB_XAssetExists(ASSET_TYPE_GLASS_MAP, path) && !DB_IsXAssetDefault(ASSET_TYPE_GLASS_MAP, path)
                            ? static_cast<const GlassMap*>(DB_FindXAssetHeader(ASSET_TYPE_GLASS_MAP, path, 0))
                            : nullptr;
  // Must run before G_GlassInitFromMap, which compares the asset's pane count with that of the
  // effects world loaded here.
  Glass_LoadMap(path, false);
  G_GlassInitFromMap(map);
}

void G_GlassInitFromMap(const GlassMap* map) {
  // Cleared before the checks, so a null map leaves the level with no glass.
  s_glass.map = nullptr;
  s_glass.count = 0;
  s_glass.groupCount = 0;
  s_glass.groups = nullptr;
  if (!map || !map->data) return;
  const GlassMapData* data = map->data;
  if (data->paneCount > GLASS_MAX_PANES) {
    Com_Error(ERR_DROP, "\x1fGlass map '%s' has %u panes; at most %u are supported\n", map->name ? map->name : "",
              data->paneCount, GLASS_MAX_PANES);
  }
  // Groups share the pane limit because groupNames has that many slots.
  if (data->pieceCount > GLASS_MAX_PANES) {
    Com_Error(ERR_DROP, "\x1fGlass map '%s' has %u groups; at most %u are supported\n", map->name ? map->name : "",
              data->pieceCount, GLASS_MAX_PANES);
  }
  // Checking the indexes here lets users of G_GlassFindGroup index the pane table with them
  // directly.
  for (uint32_t g = 0; g < data->pieceCount; g++) {
    for (uint16_t i = 0; i < data->pieces[g].paneCount; i++) {
      if (data->pieces[g].panes[i] >= data->paneCount) {
        Com_Error(ERR_DROP, "\x1fGlass map '%s' names pane %u of %u\n", map->name ? map->name : "",
                  data->pieces[g].panes[i], data->paneCount);
      }
    }
  }
  // The panes' origins and axes come from the effects world's pane definitions: one level, one
  // pane table.
  if (Glass_GetSystem() && Glass_GetPaneCount() != data->paneCount) {
    Com_Error(ERR_DROP, "\x1fGlass map '%s' has %u panes; the map's effects world has %u\n", map->name ? map->name : "",
              data->paneCount, Glass_GetPaneCount());
  }
  s_glass.map = map;
  s_glass.count = data->paneCount;
  std::memset(s_glass.panes, 0, sizeof(s_glass.panes));
  s_glass.groups = data->pieces;
  s_glass.groupCount = data->pieceCount;
  for (uint32_t g = 0; g < s_glass.groupCount; g++) {
    const char* name = SL_ConvertToString(data->pieces[g].groupName);
    // Takes a reference of the game's own, so the name's id stays valid for comparison until
    // shutdown.
    s_glass.groupNames[g] = SL_GetString(name ? name : "", SL_USER_GAME);
  }
}

void G_GlassShutdown() {
  // Needs groupCount as init left it, so the references go before the counts are cleared.
  for (uint32_t g = 0; g < s_glass.groupCount; g++) SL_RemoveRefToString(s_glass.groupNames[g]);
  s_glass.groupCount = 0;
  s_glass.groups = nullptr;
  s_glass.count = 0;
  s_glass.map = nullptr;
}

void G_GlassDamage(uint32_t pane, int amount, const float* point, const float* dir) {
  if (pane >= s_glass.count) return;
  GlassPaneState* p = &s_glass.panes[pane];
  if (p->damage == GLASS_DAMAGE_REMOVED) return;
  const uint32_t oldState = StateOfDamage(p->damage);
  // The 64-bit sum cannot overflow, and a negative amount counts as 0. The cap sits one below the
  // removed mark, so piled-up damage cannot remove a pane: 65000 + 1000 is stored as 65534.
  const int64_t total = static_cast<int64_t>(p->damage) + std::max(amount, 0);
  p->damage = static_cast<uint16_t>(std::min<int64_t>(total, GLASS_DAMAGE_MAX));
  // Damage that crosses no threshold only adds up: 10 + 10 stays intact, and another 10 cracks the
  // pane. Hits on a pane that stays cracked leave its self-shatter timer running.
  if (StateOfDamage(p->damage) != oldState) G_GlassChangeState(pane, oldState, point, dir);
}

void G_GlassShatter(uint32_t pane, const float* point, const float* dir) {
  if (pane >= s_glass.count) return;
  GlassPaneState* p = &s_glass.panes[pane];
  const uint32_t oldState = StateOfDamage(p->damage);
  if (oldState >= GLASS_SHATTERED) return;
  p->damage = static_cast<uint16_t>(Dvar_GetIntByHash(G_DVAR_GLASS_SHATTER));
  G_GlassChangeState(pane, oldState, point, dir);
}

void G_GlassRemove(uint32_t pane) {
  if (pane >= s_glass.count) return;
  GlassPaneState* p = &s_glass.panes[pane];
  const uint32_t oldState = StateOfDamage(p->damage);
  if (oldState == GLASS_REMOVED) return;
  // A shattered pane can still be removed; the change time set next brings the removal into the
  // snapshots.
  p->damage = GLASS_DAMAGE_REMOVED;
  G_GlassChangeState(pane, oldState, nullptr, nullptr);
}

void G_GlassRadiusDamage(const float* origin, float radius, float coneCos, const float* coneDir, float maxDamage,
                         float minDamage) {
  const float r = std::min(radius, GLASS_RADIUS_MAX);
  const float scale = Dvar_GetFloatByHash(G_DVAR_GLASS_RADIUS_SCALE);
  for (uint32_t pane = 0; pane < s_glass.count; pane++) {
    if (StateOfDamage(s_glass.panes[pane].damage) >= GLASS_SHATTERED) continue;
    float at[3] = {};
    Glass_GetPaneOrigin(pane, at);
    float dir[3] = {at[0] - origin[0], at[1] - origin[1], at[2] - origin[2]};
    const float dist = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Also skips every pane when the radius is zero or negative, which keeps the division by r
    // below valid.
    if (dist >= r) continue;
    if (dist > 0.0f) {
      for (float& v : dir) v /= dist;
    }
    // A null coneDir means damage in all directions. A pane exactly at the origin keeps a zero
    // direction, so its dot product is 0.
    if (coneDir && dir[0] * coneDir[0] + dir[1] * coneDir[1] + dir[2] * coneDir[2] < coneCos) continue;
    // Falls off linearly from maxDamage at the centre to minDamage at the edge. With 100 and 20,
    // radius 200, distance 50 and scale 4, it gives 80 * 4 = 320.
    const int amount = static_cast<int>((dist / r * (minDamage - maxDamage) + maxDamage) * scale);
    if (amount) G_GlassDamage(pane, amount, at, dir);
  }
}

void G_GlassFrame() {
  const int now = G_GetLevel()->time;
  for (uint32_t pane = 0; pane < s_glass.count; pane++) {
    GlassPaneState* p = &s_glass.panes[pane];
    // The timer counts from the change that cracked the pane: 315 units after time 10000 fires on
    // the first frame later than 41500.
    if (!p->selfShatterTimer || p->selfShatterTimer * 100 + p->changeTime >= now) continue;
    const uint32_t oldState = StateOfDamage(p->damage);
    // The timer is not cleared on shattering, so this test stops it from firing again.
    if (oldState >= GLASS_SHATTERED) continue;
    p->damage = static_cast<uint16_t>(Dvar_GetIntByHash(G_DVAR_GLASS_SHATTER));
    G_GlassChangeState(pane, oldState, nullptr, nullptr);
  }
}

// An invalid index reads as intact and therefore counts as solid.
bool G_GlassIsSolid(uint32_t pane) { return G_GlassGetState(pane) <= GLASS_CRACKED; }

uint32_t G_GlassGetState(uint32_t pane) {
  return pane < s_glass.count ? StateOfDamage(s_glass.panes[pane].damage) : GLASS_INTACT;
}

bool G_GlassIsValidPane(uint32_t pane) { return pane < s_glass.count; }

void G_GlassGetPaneOrigin(uint32_t pane, float* out) {
  if (pane >= s_glass.count) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  if (!Glass_GetPaneOrigin(pane, out)) out[0] = out[1] = out[2] = 0.0f;
}

const uint16_t* G_GlassFindGroup(uint32_t name, int* count) {
  for (uint32_t g = 0; g < s_glass.groupCount; g++) {
    // Id 0 matches no group, and the first of several equal names wins. The returned array belongs
    // to the map asset.
    if (name && s_glass.groupNames[g] == name) {
      *count = s_glass.groups[g].paneCount;
      return s_glass.groups[g].panes;
    }
  }
  *count = 0;
  return nullptr;
}

// Changes the damage alone, with no notify, time stamp or shatter record. The returned value lets
// the caller restore the pane through G_GlassSetDamage.
uint16_t G_GlassForceShattered(uint32_t pane) {
  if (pane >= s_glass.count) return 0;
  const uint16_t previous = s_glass.panes[pane].damage;
  s_glass.panes[pane].damage = static_cast<uint16_t>(Dvar_GetIntByHash(G_DVAR_GLASS_SHATTER));
  return previous;
}

void G_GlassSetDamage(uint32_t pane, uint16_t value) {
  if (pane < s_glass.count) s_glass.panes[pane].damage = value;
}

void G_GlassShatterOnSegment(const float* point, const float* normal) {
  // The trace crosses the surface from one normal length in front to one behind, so the normal's
  // length sets its reach.
  const float start[3] = {point[0] + normal[0], point[1] + normal[1], point[2] + normal[2]};
  const float end[3] = {point[0] - normal[0], point[1] - normal[1], point[2] - normal[2]};
  const Bounds zero = {};
  TraceResult trace;
  G_TraceBox(&trace, start, end, &zero, ENTITYNUM_NONE, kContentsGlass);
  if (trace.fraction >= 1.0f || trace.hitId != ENTITYNUM_WORLD) return;
  if (((trace.surfaceFlags >> 20) & 0x3f) != kSurfaceGlass) return;
  // A world glass surface carries its pane as the trace's model index + 1.
  if (trace.modelIndex == 0) return;
  const uint32_t pane = trace.modelIndex - 1u;
  if (!G_GlassIsValidPane(pane) || G_GlassGetState(pane) >= GLASS_SHATTERED) return;
  float hit[3];
  for (int i = 0; i < 3; i++) hit[i] = start[i] + (end[i] - start[i]) * trace.fraction;
  // The glass breaks away from the side the normal points to, along the trace.
  const float dir[3] = {-normal[0], -normal[1], -normal[2]};
  G_GlassShatter(pane, hit, dir);
}

void G_GlassWriteSnapshot(NetMsg* msg, int sinceTime) {
  uint32_t changed = 0;
  uint32_t highest = 0;
  for (uint32_t pane = 0; pane < s_glass.count; pane++) {
    const GlassPaneState* p = &s_glass.panes[pane];
    // A pane's index must pass the same test here as in the sparse loop, or the size estimate
    // would not match what is written.
    if (p->changeTime >= sinceTime && StateOfDamage(p->damage) != GLASS_INTACT) {
      changed++;
      highest = pane + 1;
    }
  }
  if (!changed) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  // Picks the shorter form, leaving shatter records out of the estimate. Sparse costs 13 bits per
  // changed pane plus an end mark; dense costs 2 bits for each pane up to the highest changed one
  // plus an 11-bit count. Three changes up to pane 500 compare 52 with 1011 and go sparse; 100
  // changes within 120 panes compare 1313 with 251 and go dense.
  if ((changed + 1) * 13 < 2 * highest + 11) {
    MSG_WriteBit1(msg);
    for (uint32_t pane = 0; pane < highest; pane++) {
      GlassPaneState* p = &s_glass.panes[pane];
      const uint32_t state = StateOfDamage(p->damage);
      if (p->changeTime < sinceTime || state == GLASS_INTACT) continue;
      MSG_WriteBits(msg, pane, 11);
      MSG_WriteBits(msg, state, 2);
      if (state == GLASS_SHATTERED) WriteShatterRecord(msg, p);
    }
    // No pane index can equal this value, so it ends the list unambiguously.
    MSG_WriteBits(msg, GLASS_SNAPSHOT_END, 11);
    return;
  }
  MSG_WriteBit0(msg);
  MSG_WriteBits(msg, highest, 11);
  // The position in the stream gives the pane index, so intact and unchanged panes must be written
  // as well.
  for (uint32_t pane = 0; pane < highest; pane++) {
    GlassPaneState* p = &s_glass.panes[pane];
    const uint32_t state = StateOfDamage(p->damage);
    MSG_WriteBits(msg, state, 2);
    if (state == GLASS_SHATTERED) WriteShatterRecord(msg, p);
  }
}

// The same single bit that G_GlassWriteSnapshot sends when nothing has changed.
void G_GlassWriteNone(NetMsg* msg) { MSG_WriteBit0(msg); }

// The pane count is not stored, so the archive must be read back with the same map's glass already
// initialised.
void G_GlassWriteArchive(MemFile* file) {
  if (s_glass.count) MemFile_WriteData(file, s_glass.count * sizeof(GlassPaneState), s_glass.panes);
}

void G_GlassReadArchive(MemFile* file) {
  if (s_glass.count) MemFile_ReadData(file, s_glass.count * sizeof(GlassPaneState), s_glass.panes);
}

const GlassPaneState* G_GlassGetPaneState(uint32_t pane) { return pane < s_glass.count ? &s_glass.panes[pane] : nullptr; }
uint32_t G_GlassGetPaneCount() { return s_glass.count; }
