/*
 * Advances snapshot entities' animation, turns notetracks into sounds and effects, keeps brush
 * entities' boxes linked for the renderer, and derives an enemy-proximity intensity and an aim
 * point. Boxes and proximity live in one static block indexed by local client, so they last
 * between frames. Noting enemy distances gathers a minimum that the proximity update consumes and
 * resets, so a frame's notes have to come before its update.
 */
#include "cgame/entities/cg_world_helpers.h"

#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim_types.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_trace.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/math/math_bounds.h"
#include "core/math/math_quat.h"
#include "fx/fx_spawn.h"
#include "render/frontend/r_cell_ents.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"

namespace {

// A brush entity's box as the renderer's cells hold it (they keep a pointer to it), and the pose
// it was made for.
struct CgBrushBounds {
  GfxEntityBox box;
  float origin[3];
  float angles[3];
  bool linked;
};

struct WorldHelperGlobals {
  CgEnemyProximity proximity[CG_MAX_LOCAL_CLIENTS];
  CgBrushBounds brushBounds[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
};
WorldHelperGlobals s_world = [] {
  WorldHelperGlobals g{};
  // A negative distance means none noted; a starting zero would count as an enemy that no later
  // one could be nearer than.
  for (CgEnemyProximity& p : g.proximity) p.nearestDistance = -1.0f;
  return g;
}();

float FloatSetting(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}

float ProximityFloor(int32_t p) {
  if (p < -2) return 1.0f;
  if (p == -2) return 0.5f;
  if (p == -1) return 0.3f;
  return 0.0f;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

constexpr int kRenderEntityKind = 0;

// Compares the boxes' edges on each axis; touching edges count as inside.
bool BoxInside(const GfxEntityBox& inner, const GfxEntityBox& outer) {
  for (int i = 0; i < 3; i++) {
    if (inner.centre[i] - inner.halfSize[i] < outer.centre[i] - outer.halfSize[i]) return false;
    if (inner.centre[i] + inner.halfSize[i] > outer.centre[i] + outer.halfSize[i]) return false;
  }
  return true;
}

}  // namespace

CgEnemyProximity* CG_GetEnemyProximity(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_world.proximity[localClient] : nullptr;
}

// Entities without a DObj are passed over. The art volume update and the closing entity links run
// even when there is no next snapshot.
void CG_AnimateSnapshotEntities(int localClient, float seconds) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  CG_UpdateArtVolumes(localClient);
  if (const ClientGameSnapshot* snap = cgs->nextSnapshot) {
    const int count = snap->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? snap->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
    for (int i = 0; i < count; i++) {
      const int num = snap->entities[i].number;
      // The local player's own body advances, and its notes are handled, in the hub's own-body steps.
      if (num == cgs->clientNum || num >= CG_MAX_ENTITIES) continue;
      DObj* obj = Com_GetClientDObj(num);
      if (!obj) continue;
      DObj_AdvanceAnimation(obj, seconds);
      CG_ProcessGunHandNotes(localClient, num);
    }
  }
  CG_ApplyEntityLinks(localClient);
}

void CG_AnimClassNotetrack(int localClient, int entityNum, const char* notetrack) {
  if (!notetrack || !strcmp(notetrack, "end")) return;
  // Notes are compared as string-list numbers, so a name the list does not know can match no class
  // entry.
  const uint32_t note = SL_FindString(notetrack);
  if (!note) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cgs || !cent) return;
  const AnimClass* cls = BG_GetAnimClassForEntity(&cent->currentState);
  if (!cls) return;
  bool surfacePlayed = false;
  for (int i = 0; cls->soundNotetracks && cls->soundAliases && i < cls->soundCount; i++) {
    if (cls->soundNotetracks[i] != note) continue;
    const uint32_t surface = cls->soundSurfaces ? cls->soundSurfaces[i] : 0;
    if (surface) {
      if (surfacePlayed || Com_SurfaceTypeFromName(SL_ConvertToString(surface)) != cent->groundSurface) continue;
      // Set before the alias is checked, so a matching surface entry without an alias still uses
      // up the one surface sound. Entries without a surface play regardless.
      surfacePlayed = true;
    }
    const uint32_t alias = cls->soundAliases[i];
    if (!alias) continue;
    const SndAliasList* list = SND_FindLoadedAliasList(SL_ConvertToString(alias));
    CG_PlaySoundAtPoint(localClient, entityNum, cent->lerpOrigin, list, cgs->time);
  }
  for (int i = 0; cls->effectNotetracks && cls->effects && i < cls->effectCount; i++) {
    if (cls->effectNotetracks[i] != note || !cls->effects[i]) continue;
    const uint32_t tag = cls->effectTags ? cls->effectTags[i] : 0;
    if (tag) {
      CG_PlayTagEffect(localClient, cls->effects[i], entityNum, tag);
    } else {
      Mat33 axis;
      Math_AnglesToAxis(cent->lerpAngles, axis);
      FX_PlayEffect(localClient, cls->effects[i], cgs->time, cent->lerpOrigin, axis);
    }
  }
}

// Has to run before lerpOrigin and lerpAngles take their new values, or the previous pose would
// equal the current one.
void CG_SaveEntityPose(ClientEntity* cent) {
  memcpy(cent->prevLerpOrigin, cent->lerpOrigin, sizeof(cent->prevLerpOrigin));
  memcpy(cent->prevLerpAngles, cent->lerpAngles, sizeof(cent->prevLerpAngles));
}

void CG_UpdateBrushModelBounds(int localClient, int entityNum, bool force) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) return;
  const uint32_t model = CG_EntityBrushModel(cent->currentState);
  if (!CM_IsValidInlineModel(model)) return;
  Bounds local{};
  CM_GetInlineModelBounds(model, &local);
  Mat33 axis;
  Math_AnglesToAxis(cent->lerpAngles, axis);
  GfxEntityBox placed;
  Math_TransformBox(axis, cent->lerpOrigin, local.centre, local.half, placed.centre, placed.halfSize);
  CgBrushBounds& record = s_world.brushBounds[localClient][entityNum];
  // The ungrown box is tested against the grown one. A half size of 32 is linked as 48, so a move
  // of up to 16 units along an axis changes nothing, while 17 rebuilds the box.
  if (!force && record.linked && BoxInside(placed, record.box)) return;
  for (float& h : placed.halfSize) h += CG_BRUSH_BOUNDS_MARGIN;
  record.box = placed;
  memcpy(record.origin, cent->lerpOrigin, sizeof(record.origin));
  memcpy(record.angles, cent->lerpAngles, sizeof(record.angles));
  record.linked = true;
  // The cells get the record's address, not that of the local box, since they keep the pointer
  // past this call.
  R_LinkEntityBox(kRenderEntityKind, entityNum, &record.box);
}

const GfxEntityBox* CG_GetBrushModelBounds(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  const CgBrushBounds& record = s_world.brushBounds[localClient][entityNum];
  return record.linked ? &record.box : nullptr;
}

void CG_NoteEnemyDistance(int localClient, int clientNum, const float* position) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || clientNum == cgs->clientNum) return;
  const CgClientInfo* me = CG_GetClientInfo(localClient, cgs->clientNum);
  const CgClientInfo* them = CG_GetClientInfo(localClient, clientNum);
  if (!me || !them || !me->valid || !them->valid) return;
  // Team 0 has no team mates: two clients both on it count as enemies.
  if (me->team != 0 && me->team == them->team) return;
  const float* origin = cgs->localPredictedState.origin;
  float d = 0.0f;
  for (int i = 0; i < 3; i++) d += (origin[i] - position[i]) * (origin[i] - position[i]);
  d = std::sqrt(d);
  CgEnemyProximity* p = &s_world.proximity[localClient];
  if (p->nearestDistance < 0.0f || d < p->nearestDistance) p->nearestDistance = d;
}

// Turns the noted distance into a target between 0 at the far distance and 1 at the near one, and
// moves the kept intensity toward it. With 350 and 800, an enemy at 575 gives 1 - 225/450 = 0.5,
// or about 0.71 with the sine setting on. From intensity 0, the first step toward 0.5 is 0.5/15,
// about 0.033.
void CG_UpdateEnemyProximity(int localClient) {
  CgEnemyProximity* p = CG_GetEnemyProximity(localClient);
  if (!p) return;
  const float n = FloatSetting(CG_DVAR_ENEMY_NEAR_DISTANCE, 350.0f);
  const float f = FloatSetting(CG_DVAR_ENEMY_FAR_DISTANCE, 800.0f);
  float d = p->nearestDistance;
  // The nearest enemy is noted afresh by every frame's entity pass.
  p->nearestDistance = -1.0f;
  // Nothing to do when the client is not flagged, has no intensity left to fade and has no enemy
  // within the far distance. A flagged or still fading client goes on even without an enemy.
  if (!p->flagged && p->intensity <= 0.0f && !(d > 0.0f && d <= f)) return;
  // Equal distances would divide by zero below; the intensity keeps its value instead.
  if (f == n) return;
  // No enemy noted counts as one at the far distance, so the intensity fades to 0 or to the floor.
  if (d < 0.0f) d = f;
  if (d < n) d = n;
  float t = 1.0f - (d - n) / (f - n);
  const Dvar* sine = Dvar_FindByHash(CG_DVAR_ENEMY_NEAR_SINE);
  if (sine && Dvar_GetBool(sine)) t = std::sin(t * 1.5707964f);
  const float floor = ProximityFloor(p->floorField);
  if (t < floor) t = floor;
  const float diff = t - p->intensity;
  // Less than 0.1 from the target it snaps there, since steps of a fifteenth would only creep
  // closer. The step is per call and not scaled by time.
  p->intensity = diff * diff < 0.01f ? Clamp01(t) : Clamp01(p->intensity + diff / 15.0f);
}

// The normal and surface type are written on failure too, and true also covers a trace that hit
// nothing.
bool CG_TraceAimMarker(int localClient, const float* origin, const float* forward, float* point, float* normal,
                       uint32_t* surfaceType) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  float start[3], end[3];
  for (int i = 0; i < 3; i++) {
    start[i] = origin[i] + forward[i] * CG_AIM_MARKER_NEAR;
    end[i] = origin[i] + forward[i] * CG_AIM_MARKER_FAR;
  }
  TraceResult tr;
  CG_TracePoint(&tr, start, end, cgs ? cgs->clientNum : CG_ENTITY_NONE, CG_AIM_MARKER_CONTENTS);
  memcpy(normal, tr.normal, sizeof(tr.normal));
  *surfaceType = (tr.surfaceFlags >> 20) & 0x3F;
  if (tr.startSolid || tr.allSolid) {
    memcpy(point, start, sizeof(start));
    return false;
  }
  // Pulled back by 1/8192 of the trace so that the marker never sits inside the surface.
  const float fraction = tr.fraction - 1.0f / 8192.0f;
  // With a unit forward vector the trace is 8162 units long, so the pull-back is just under 1
  // unit.
  for (int i = 0; i < 3; i++) point[i] = start[i] + (end[i] - start[i]) * fraction;
  return true;
}
