/*
 * Runs the game logic's box, point and sight traces through the server's trace functions, and
 * works out where a player's eyes and view are when he is on foot, seated or following a link. The
 * wrappers differ in the skip record, options record and filter they pass on; where a skip record
 * is used, G_Skip fills it first and the wrapper then changes single fields. G_PlaceMarkerAtAim
 * joins both halves: it takes the view origin, traces along the view angles and puts a marker
 * where the trace ends.
 */
#include "game/g_trace.h"

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_module.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

namespace {

// Six bits, 20 to 25, of a trace's surface flags; they are compared in place, without shifting.
constexpr uint32_t G_SURFACE_TYPE_MASK = 0x3f00000u;

// A box without size: it makes a trace a point trace, and box traces use it when the caller passes
// null.
const Bounds kPoint = {};

// The one options value fills two of the server's parameters, so the callers here cannot set them
// apart. Despite its name, out is an input: a const record of trace options, or null.
void G_Trace(TraceResult* result, const float* start, const float* end, const Bounds* box, const TraceSkip* skip,
             uint32_t mask, bool options, const void* filter, const TraceOptions* out) {
  SV_TraceWorldAndEntities(result, start, end, box, skip, mask, options, filter, options, out);
}

// 0 when no script string holds the name: then no tag can carry it.
uint32_t G_TagPlayerName() { return SL_FindString("tag_player"); }

TraceSkip G_Skip(int skipEntity) {
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, skipEntity);
  return skip;
}

}  // namespace

void G_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box, uint16_t skipEntity,
                uint32_t contentMask) {
  // The box trace passes through the skipped entity's owner as well.
  TraceSkip skip = G_Skip(skipEntity);
  skip.skipOwner = 1;
  G_Trace(result, start, end, box ? box : &kPoint, &skip, contentMask, false, nullptr, nullptr);
}

// Unlike G_TraceBox, it leaves the owner setting as SV_SetupTraceSkip made it and passes the
// caller's options record on.
void G_TraceBoxWithPart(TraceResult* result, const float* start, const float* end, const Bounds* box,
                        uint16_t skipEntity, uint32_t contentMask, const TraceOptions* out) {
  const TraceSkip skip = G_Skip(skipEntity);
  G_Trace(result, start, end, box ? box : &kPoint, &skip, contentMask, false, nullptr, out);
}

bool G_TraceBoxPassed(const float* start, const float* end, const Bounds* box, int skipEntity, int skipEntity2,
                      uint32_t contentMask) {
  return SV_IsPathClear(start, end, box ? box : &kPoint, skipEntity, skipEntity2, contentMask, false, nullptr,
                        false) != 0;
}

void G_PointTrace(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t contentMask,
                  const void* filter) {
  const TraceSkip skip = G_Skip(skipEntity);
  G_Trace(result, start, end, &kPoint, &skip, contentMask, true, filter, nullptr);
}

// The fields are set after G_Skip, which would otherwise overwrite them. Of the options record,
// just the second field is on.
void G_PointTraceSkipOption(TraceResult* result, const float* start, const float* end, int skipEntity,
                            uint32_t contentMask, const void* filter, uint8_t skipPass) {
  TraceSkip skip = G_Skip(skipEntity);
  skip.skipPass = skipPass;
  skip.skipOwned = 0;
  const TraceOptions out = {0, 1, 0, 0, 0};
  G_Trace(result, start, end, &kPoint, &skip, contentMask, true, filter, &out);
}

// Uses the same options record as G_PointTraceSkipOption, but leaves the skip record as it was set
// up.
void G_PointTraceWithRecord(TraceResult* result, const float* start, const float* end, int skipEntity,
                            uint32_t contentMask, const void* filter) {
  const TraceSkip skip = G_Skip(skipEntity);
  const TraceOptions out = {0, 1, 0, 0, 0};
  G_Trace(result, start, end, &kPoint, &skip, contentMask, true, filter, &out);
}

void G_PointTraceFifthByte(TraceResult* result, const float* start, const float* end, int skipEntity,
                           uint32_t contentMask, const void* filter) {
  TraceSkip skip = G_Skip(skipEntity);
  skip.skipOwned = 0;
  skip.skipTagChildren = 1;
  G_Trace(result, start, end, &kPoint, &skip, contentMask, true, filter, nullptr);
}

bool G_PointTracePassed(const float* start, const float* end, int skipEntity, int skipEntity2, uint32_t contentMask,
                        const void* filter) {
  return SV_IsPathClear(start, end, &kPoint, skipEntity, skipEntity2, contentMask, true, filter, true) != 0;
}

int32_t G_SightTrace(int32_t* hint, const float* start, const float* end, int skipEntity, int skipEntity2,
                     uint32_t contentMask) {
  return SV_SightTrace(hint, start, end, &kPoint, skipEntity, skipEntity2, contentMask);
}

// The format must take the entity number first and the type name second.
static void G_TurretEyeError(const GameEntity* turret, const char* format) {
  const int number = turret->s.number;
  Com_Error(ERR_DROP, format, number, BG_GetEntityTypeName(turret->s.eType));
}

void G_GetPlayerEyePosition(const PlayerState* ps, float* out) {
  const GameEntity* ents = G_GetEntities();
  if (!(ps->eFlags & EF_SEATED)) {
    BG_GetPlayerEyePosition(GAME_MODULE_GAME, ps, out, G_GetLevel()->time);
    return;
  }
  // A seated player's eyes are at the used entity's "tag_player". A number outside the entity
  // range falls back to the normal eye position instead of indexing the array with it.
  const int turretNum = ps->usedEntityNum;
  if (turretNum < 0 || turretNum >= MAX_GENTITIES) {
    BG_GetPlayerEyePosition(GAME_MODULE_GAME, ps, out, G_GetLevel()->time);
    return;
  }
  const GameEntity* turret = &ents[turretNum];
  if (G_GetEntityTagPos(-1, turretNum, G_TagPlayerName(), out)) return;
  // Reached once the tag lookup has failed; this separates a missing model instance from a model
  // without the tag. Both end in a drop, so out is never left unset for a caller that goes on.
  if (!SV_EntityHasDObj(turret)) {
    G_TurretEyeError(turret, "G_GetPlayerEyePosition(): Couldn't find DObj for turret ent %d of type '%s'\n");
  }
  G_TurretEyeError(turret, "G_GetPlayerEyePosition(): Couldn't find [tag_player] on turret ent %d of type '%s'\n");
}

void G_GetPlayerViewOrigin(const PlayerState* ps, float* out) {
  if (!(ps->linkFlags & PLF_VIEW_FOLLOWS_LINK)) {
    G_GetPlayerEyePosition(ps, out);
    return;
  }
  // A negative client number reads entity 0. A missing parent and a parent without the tag both
  // end in the error below, not in the normal eye position.
  const GameEntity* ent = &G_GetEntities()[ps->clientNum >= 0 ? ps->clientNum : 0];
  const GameEntity* parent = ent->tagLink ? ent->tagLink->parent : nullptr;
  if (parent && G_GetEntityTagPos(-1, parent->s.number, G_TagPlayerName(), out)) return;
  Com_Error(ERR_DROP, "G_GetPlayerViewOrigin(): Couldn't find \"tag_player\" on player's view-link parent.\n");
}

// Reads ent->client unchecked, so the entity must have a client.
void G_GetPlayerViewDirections(const GameEntity* ent, float* forward, float* right, float* up) {
  BG_GetPlayerViewDirections(GAME_MODULE_GAME, &ent->client->ps, forward, right, up);
}

// Returns 0 and moves nothing unless the number names a script mover in use. A surface without
// type bits gives 0 as well, so 0 alone does not tell a caller that the marker stayed put.
uint32_t G_PlaceMarkerAtAim(const PlayerState* ps, const GameEntity* player, int markerNum) {
  if (markerNum == ENTITYNUM_NONE || markerNum < 0 || markerNum >= MAX_GENTITIES) return 0;
  GameEntity* marker = &G_GetEntities()[markerNum];
  if (!marker->inUse || marker->s.eType != ET_SCRIPTMOVER) return 0;
  float start[3], forward[3], end[3];
  G_GetPlayerViewOrigin(ps, start);
  Math_AngleVectors(ps->viewAngles, forward, nullptr, nullptr);
  for (int i = 0; i < 3; i++) end[i] = start[i] + forward[i] * G_MARKER_TRACE_LENGTH;
  TraceResult tr;
  G_PointTrace(&tr, start, end, player->s.number, G_MASK_THIRD_PERSON_AIM, nullptr);
  float target[3];
  // A trace that starts in solid has no usable end point, so the marker goes to the view origin.
  if (tr.startSolid || tr.allSolid) {
    for (int i = 0; i < 3; i++) target[i] = start[i];
  } else {
    // Pulls the marker back by 0.00005 * 20000 = 1 unit so it stops short of the surface: fraction
    // 0.5 puts it 9999 units out, not 10000. The clamp keeps a very near hit from landing behind
    // the eye.
    float f = tr.fraction - 0.00005f;
    if (f < 0.0f) f = 0.0f;
    for (int i = 0; i < 3; i++) target[i] = start[i] + f * (end[i] - start[i]);
  }
  // The trajectory base and currentOrigin get the same point and the delta is zero, so the marker
  // rests there whatever movement it had before.
  marker->s.pos.trType = 1;
  marker->s.pos.trTime = 0;
  marker->s.pos.trDuration = 0;
  for (int i = 0; i < 3; i++) {
    marker->s.pos.trBase[i] = target[i];
    marker->s.pos.trDelta[i] = 0.0f;
    marker->currentOrigin[i] = target[i];
  }
  const uint32_t type = tr.surfaceFlags & G_SURFACE_TYPE_MASK;
  const bool soft = type == 0x1500000u || type == 0x2f00000u || type == 0x3000000u;
  if (soft) {
    // Bit 2 of the marker follows the latest surface, so the other branch must clear what an
    // earlier call may have set.
    marker->s.typeData[0] |= 2u;
  } else {
    marker->s.typeData[0] &= ~2u;
  }
  return type;
}
