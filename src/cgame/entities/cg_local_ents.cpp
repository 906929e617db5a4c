/*
 * Keeps one pool of records per local client, with active records on a circular list from oldest
 * to newest and the rest on a free list. A creator finds or makes an attachment and renews it;
 * CG_UpdateWeaponAttachments then drops the unwanted ones, stores fresh end points in the
 * trajectory fields and drives sounds and effect, and CG_AddLocalEntities draws from those stored
 * points. Tracers skip the update and are moved, drawn and expired in the draw pass.
 * CG_FreeWeaponAttachment undoes an attachment's side effects before unlinking it; recycling a
 * record from a full pool, or resetting the pool, does not.
 */
#include "cgame/entities/cg_local_ents.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_local_ent_services.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullets.h"
#include "cgame/weapons/cg_lasers.h"
#include "cgame/weapons/cg_tracers.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "fx/fx_spawn.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kEntityTypeTurret = 11;
constexpr int32_t kEntityFlagTurretFiring = 0x2000;
constexpr int32_t kEntityFlagLaserOn = 0x800000;

struct LocalEntityPool {
  LocalEntity head;  // only its links are used
  LocalEntity* freeList;
  LocalEntity records[CG_LOCAL_ENTITY_LIMIT];
};

struct LocalEntityGlobals {
  LocalEntityPool pools[CG_MAX_LOCAL_CLIENTS];
};
LocalEntityGlobals s_le;

// Zeroing leaves next null in every record, which is the mark of a free one, and leaves the last
// record's prev null, which ends the free list. The head points at itself, so a walk over an empty
// list stops at once.
void CG_ResetPool(LocalEntityPool* pool) {
  std::memset(static_cast<void*>(pool->records), 0, sizeof(pool->records));
  for (int i = 0; i < CG_LOCAL_ENTITY_LIMIT - 1; i++) pool->records[i].prev = &pool->records[i + 1];
  pool->freeList = &pool->records[0];
  pool->head.next = pool->head.prev = &pool->head;
}

// Null for a local client out of range. A pool that start-up has not reached yet is empty.
LocalEntityPool* CG_LocalEntityPool(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return nullptr;
  LocalEntityPool* pool = &s_le.pools[localClientNum];
  // The pools have static storage and start zeroed, so a null head.next means no reset has run
  // yet. After a reset the circular list keeps it non-null.
  if (!pool->head.next) CG_ResetPool(pool);
  return pool;
}

int32_t CG_LocalTime(int localClientNum) { return CG_GetLocalClientGlobals(localClientNum)->time; }

bool CG_AttachmentHasLoop(const LocalEntity* le) { return BG_GetWeaponIndex(le->weapon) != 0; }

// Step 2 of the refresh: whether the creator's renewals and the entity's flags still keep the
// attachment.
bool CG_AttachmentStillWanted(int localClientNum, const LocalEntity* le, const ClientEntity* ce, int32_t now) {
  // These flags outrank the end time: while either is set, the attachment stays even if nobody
  // renews it.
  if (ce->flags & (CG_ENTITY_LASER_ON | CG_ENTITY_ATTACHED_EFFECT_ON)) return true;
  if (now >= le->endTime) return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const int32_t eFlags = ce->currentState.eFlags;
  // The local player is judged by his predicted flags instead of the flags in the entity's current
  // state.
  if (ps && le->entityNum == ps->clientNum) return (ps->eFlags & kEntityFlagLaserOn) != 0;
  // An idle turret skips this block and stays until its end time. With the firing flag set, a
  // turret shot count above zero in the active frame or the laser flag keeps the attachment;
  // without it, the laser flag alone decides.
  if (ce->currentState.eType != kEntityTypeTurret || (eFlags & kEntityFlagTurretFiring)) {
    if (eFlags & kEntityFlagTurretFiring) {
      const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
      const bool turretFired = frame && frame->turretShotCount > 0;
      return turretFired || (eFlags & kEntityFlagLaserOn) != 0;
    }
    return (eFlags & kEntityFlagLaserOn) != 0;
  }
  return true;
}

// Step 4: the loop sound at the start point and the hit loop at the end point.
void CG_RefreshAttachmentSounds(int localClientNum, LocalEntity* le, float fraction) {
  CgAttachmentParams& a = le->attach;
  const bool alt = a.altMode != 0;
  // The loop is started once, and the alias it returns is stored because later updates and the
  // final stop need it.
  if (!a.loopStarted) {
    a.loopAlias = CG_StartAttachmentLoop(localClientNum, le->entityNum, le->weapon, alt, a.queryFlagA,
                                         a.laserWords[0], le->pos.trBase);
    a.loopStarted = 1;
  } else {
    CG_UpdateAttachmentEndSound(localClientNum, le->entityNum, le->weapon, alt, a.loopAlias, le->pos.trBase);
  }
  // A fraction below 1 means the beam hit something, so the hit loop plays at the end point held
  // in trDelta. Once the beam reaches its full range again, that loop is stopped and forgotten.
  if (fraction < 1.0f) {
    CG_PlayAttachmentEndSound(localClientNum, le->entityNum, le->weapon, alt, a.queryFlagA, &a.hitLoopAlias,
                              le->pos.trDelta);
  } else if (a.hitLoopAlias) {
    CG_StopSoundAliasOnEntity(localClientNum, le->entityNum, a.hitLoopAlias);
    a.hitLoopAlias = nullptr;
  }
}

// Draws a streak from the tracer's current position forwards along its velocity, cut so that it
// does not pass the end of the flight. With totalDistance 1000, streakLength 160 and 900 units
// travelled, the remaining 100 units are drawn.
void DrawTracerEntity(int localClientNum, const LocalEntity* le, int32_t now) {
  float p[3], d[3], along[3], end[3];
  BG_EvaluateTrajectory(&le->pos, now, p);
  Vec3NormalizeTo(le->pos.trDelta, d);
  Vec3_Sub(p, le->pos.trBase, along);
  const float travelled = Vec3_Dot(along, d);
  float len = le->tracer.totalDistance - travelled;
  if (len > le->tracer.streakLength) len = le->tracer.streakLength;
  Vec3_MA(p, len, d, end);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  CG_DrawTracerSegment(p, end, &le->tracer, frame && frame->thermalViewOn);
}

}  // namespace

// Drops every record at once without the attachment side effects: loops and effects are not
// stopped here, and entity flags stay as they are.
void CG_InitLocalEntities(int localClientNum) {
  if (LocalEntityPool* pool = CG_LocalEntityPool(localClientNum)) CG_ResetPool(pool);
}

// Takes the first free record, zeroes it and links it just before the head, which makes it the
// newest. Since a full pool recycles, a call may invalidate a pointer to the oldest record that
// someone still holds.
LocalEntity* CG_AllocLocalEntity(int localClientNum) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool) Com_Error(ERR_DROP, "\x1f" "CG_AllocLocalEntity: local client %d out of range", localClientNum);
  // A full pool gives up its oldest record, whatever it is, without the attachment side effects.
  if (!pool->freeList) CG_FreeLocalEntity(localClientNum, pool->head.next);
  LocalEntity* le = pool->freeList;
  // The free list must move on before the memset, which wipes the link in prev.
  pool->freeList = le->prev;
  std::memset(static_cast<void*>(le), 0, sizeof(*le));
  le->next = &pool->head;
  le->prev = pool->head.prev;
  // The old tail is reached through head.prev, so it must be linked to the new record before
  // head.prev changes.
  pool->head.prev->next = le;
  pool->head.prev = le;
  return le;
}

// Unlinks a record and pushes it on the front of the free list. A null next raises the error,
// which catches a second free of the same record.
void CG_FreeLocalEntity(int localClientNum, LocalEntity* le) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool || !le || !le->next || le == &pool->head) Com_Error(ERR_DROP, "\x1f" "CG_FreeLocalEntity: not active");
  le->prev->next = le->next;
  le->next->prev = le->prev;
  // Clearing next marks the record free, so loops that may free a record read its next beforehand.
  le->next = nullptr;
  le->prev = pool->freeList;
  pool->freeList = le;
}

LocalEntity* CG_FindLocalEntity(int localClientNum, int16_t entityNum, uint32_t type) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool) return nullptr;
  for (LocalEntity* le = pool->head.next; le != &pool->head; le = le->next) {
    if (le->type == type && le->entityNum == entityNum) return le;
  }
  return nullptr;
}

const LocalEntity* CG_LocalEntityHead(int localClientNum) {
  const LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  return pool ? &pool->head : nullptr;
}

// Reads the alias, effect and position fields to undo what the attachment started, so the record
// is returned to the pool last.
void CG_FreeWeaponAttachment(int localClientNum, LocalEntity* le) {
  if (!le || !le->next) Com_Error(ERR_DROP, "\x1f" "CG_FreeLocalEntity: not active");
  CgAttachmentParams& a = le->attach;
  // CG_AttachmentStillWanted trusts two of these flags, so leaving them set would keep a later
  // attachment of this entity alive past its renewals.
  if (ClientEntity* ce = CG_GetClientEntity(localClientNum, le->entityNum)) ce->flags &= ~CG_ENTITY_ATTACHMENT_FLAGS;
  if (CG_AttachmentHasLoop(le)) {
    CG_StopAttachmentLoop(localClientNum, le->entityNum, le->weapon, a.altMode != 0, a.queryFlagA, a.loopAlias,
                          le->pos.trBase);
  }
  if (a.hitLoopAlias) {
    CG_StopSoundAliasOnEntity(localClientNum, le->entityNum, a.hitLoopAlias);
    a.hitLoopAlias = nullptr;
  }
  if (a.effectStarted && a.effect) CG_StopEffectOnTag(localClientNum, a.effect, le->entityNum, le->ownerWord, a.effectTag);
  CG_FreeLocalEntity(localClientNum, le);
}

// The effect started at the attachment's tag is killed where the entity's instance has that bone.
void CG_StopEffectOnTag(int localClientNum, const EffectDef* effect, int entityNum, uint32_t, uint32_t tag) {
  // A null effect or a zero tag skips the instance lookup, and without an instance or a matching
  // bone nothing is killed.
  const DObj* obj = effect && tag ? Com_GetClientDObj(entityNum) : nullptr;
  uint8_t bone = DOBJ_NO_START_BONE;
  if (!obj || !DObj_GetBoneIndex(obj, tag, &bone)) return;
  FX_KillEffectOnTag(localClientNum, effect, entityNum, bone);
}

namespace {
// Frees each attachment the predicate accepts, with its side effects, and leaves tracers alone.
template <typename Match>
void CG_RemoveAttachmentsWhere(int localClientNum, Match match) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool) return;
  for (LocalEntity* le = pool->head.next; le != &pool->head;) {
    LocalEntity* next = le->next;
    if (le->type == CG_LE_WEAPON_ATTACHMENT && match(le)) CG_FreeWeaponAttachment(localClientNum, le);
    le = next;
  }
}
}  // namespace

void CG_RemoveAttachmentsByOwner(int localClientNum, uint32_t ownerWord) {
  CG_RemoveAttachmentsWhere(localClientNum, [ownerWord](const LocalEntity* le) { return le->ownerWord == ownerWord; });
}

void CG_RemoveAttachmentsForEntity(int localClientNum, int entityNum) {
  CG_RemoveAttachmentsWhere(localClientNum, [entityNum](const LocalEntity* le) { return le->entityNum == entityNum; });
}

void CG_RemoveAllAttachments(int localClientNum) {
  CG_RemoveAttachmentsWhere(localClientNum, [](const LocalEntity*) { return true; });
}

// Keeps one attachment per entity by searching before allocating. The range check comes before the
// narrowing to 16 bits, so an out-of-range number cannot wrap onto another entity. A new record
// has end time 0, so its creator must renew it before the next update unless the entity's flags
// hold it.
LocalEntity* CG_GetWeaponAttachment(int localClientNum, int entityNum) {
  if (entityNum < 0 || entityNum >= CG_MAX_ENTITIES) return nullptr;
  const auto number = static_cast<int16_t>(entityNum);
  if (LocalEntity* le = CG_FindLocalEntity(localClientNum, number, CG_LE_WEAPON_ATTACHMENT)) return le;
  LocalEntity* le = CG_AllocLocalEntity(localClientNum);
  le->type = CG_LE_WEAPON_ATTACHMENT;
  le->entityNum = number;
  return le;
}

// Renewed at time 5000, an attachment has end time 5100 and counts as expired from 5100 on.
void CG_RenewWeaponAttachment(int localClientNum, LocalEntity* le) {
  const int32_t now = CG_LocalTime(localClientNum);
  le->pos.trTime = now;
  le->endTime = now + CG_ATTACHMENT_RENEW_MS;
}

// For each attachment, decides whether it stays, refreshes its end points, then either frees it or
// updates its sounds and effect. The trTime test also drops records whose last refresh lies in the
// future, as when the clock has gone back.
void CG_UpdateWeaponAttachments(int localClientNum, int pass) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool) return;
  const int32_t now = CG_LocalTime(localClientNum);
  for (LocalEntity* le = pool->head.next; le != &pool->head;) {
    LocalEntity* next = le->next;
    if (le->type != CG_LE_WEAPON_ATTACHMENT) {
      le = next;
      continue;
    }
    CgAttachmentParams& a = le->attach;
    const ClientEntity* ce = CG_GetClientEntity(localClientNum, le->entityNum);
    const bool beam = (a.beamFlags & CG_BEAM_QUEUED) != 0;
    // A beam stays while its shooter keeps firing; the fire events renew it.
    bool keep = ce && (ce->flags & CG_ENTITY_IN_NEXT_SNAPSHOT) && le->pos.trTime <= now &&
                (beam ? now < le->endTime : CG_AttachmentStillWanted(localClientNum, le, ce, now));
    // Stays 1, meaning no hit, for an attachment that has neither a beam nor a weapon and so gets
    // no trace.
    float fraction = 1.0f;
    if (keep && beam) {
      // Traced once a frame: the second pass keeps the first pass's points.
      if (pass == 0) {
        float start[3], end[3];
        keep = CG_TraceBeamShot(localClientNum, ce, a.beamBone ? SL_ConvertToString(a.beamBone) : nullptr,
                                le->weapon, a.altMode != 0, a.beamSelector, (a.beamFlags & CG_BEAM_OWN) != 0,
                                (a.beamFlags & CG_BEAM_LEFT_HAND) != 0, &a.beamSeed, start, end, &fraction);
        if (keep) {
          Vec3_Copy(start, le->pos.trBase);
          Vec3_Copy(end, le->pos.trDelta);
        }
      } else {
        // Rebuilds the fraction from the stored points so the hit loop behaves as in the first
        // pass; a beam stopped halfway along its range gives 0.5.
        fraction = std::sqrt(Vec3_DistanceSquared(le->pos.trDelta, le->pos.trBase)) / CG_BULLET_RANGE;
      }
    } else if (keep && le->weapon) {
      float start[3], end[3];
      keep = CG_GetLaserTagPoints(localClientNum, le->entityNum, le->weapon, a.altMode != 0, a.laserWords[0],
                                  a.laserWords[1], a.laserWords[2], a.queryFlagA, a.queryFlagB, pass, start, end,
                                  &fraction);
      if (keep) {
        // Only the laser path moves trTime here; a beam's changes when it is renewed.
        le->pos.trTime = now;
        Vec3_Copy(start, le->pos.trBase);
        Vec3_Copy(end, le->pos.trDelta);
      }
    }
    // Reached both when the attachment is no longer wanted and when the trace or tag query failed.
    if (!keep) {
      CG_FreeWeaponAttachment(localClientNum, le);
      le = next;
      continue;
    }
    // Must follow the point refresh, since the sounds are placed at trBase and trDelta.
    if (CG_AttachmentHasLoop(le)) CG_RefreshAttachmentSounds(localClientNum, le, fraction);
    if (!a.effectStarted && a.effect) {
      CG_PlayEffectOnTag(localClientNum, a.effect, le->entityNum, SL_ConvertToString(a.effectTag));
      a.effectStarted = 1;
    }
    le = next;
  }
}

// Attachments are drawn from the points the last update stored, so that update has to run first. A
// record without a weapon draws no laser.
void CG_AddLocalEntities(int localClientNum) {
  LocalEntityPool* pool = CG_LocalEntityPool(localClientNum);
  if (!pool) return;
  const int32_t now = CG_LocalTime(localClientNum);
  for (LocalEntity* le = pool->head.next; le != &pool->head;) {
    LocalEntity* next = le->next;
    if (le->type == CG_LE_WEAPON_ATTACHMENT) {
      if (le->weapon) {
        CG_DrawLaserBetweenPoints(localClientNum, le->pos.trBase, le->pos.trDelta, le->entityNum, le->weapon,
                                  le->attach.altMode != 0);
      }
    } else if (le->type == CG_LE_TRACER) {
      // A tracer lives from its start time up to, but not including, its end time; one whose start
      // lies ahead of the clock is freed too.
      if (now >= le->endTime || now < le->pos.trTime) {
        CG_FreeLocalEntity(localClientNum, le);
      } else {
        DrawTracerEntity(localClientNum, le, now);
      }
    }
    le = next;
  }
}
