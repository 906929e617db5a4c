/*
 * Keeps the records of dead bodies in two fixed tables, one for players and one for agents, and
 * moves and animates the bodies each frame. G_RunCorpse runs the physics, then the animation, then
 * the think. Physics either follows a parent, slides the body by its animation's root motion, or
 * lets it fall and land. Records are matched to bodies by entity number. Physics and thinks can
 * release the body, so its number and use count are compared before work goes on.
 */
#include "game/g_corpse.h"

#include <cstring>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_types.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_trace.h"
#include "collision/sv_world.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/text/com_helpers.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptable.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

constexpr uint32_t CONTENTS_UNSTICK_IGNORED = 0x10000;
// Set on animations whose body keeps its angles on landing instead of being laid along the ground.
constexpr uint32_t PANIM_FLAG_KEEP_ANGLES = 0x200000;

// The same index in the two tables means two unrelated bodies, so a slot number is useful only
// together with its kind.
struct CorpseGlobals {
  CorpseInfo player[G_CORPSE_SLOTS];
  CorpseInfo agent[G_CORPSE_SLOTS];
};
CorpseGlobals s_corpses;

CorpseInfo* Slots(bool agent) { return agent ? s_corpses.agent : s_corpses.player; }

// The body's own slots: agent corpses in the agent slots, every other body in the player slots.
bool IsAgentBody(const GameEntity* ent) { return ent->s.eType == ET_AGENT_CORPSE; }

int FindSlot(const CorpseInfo* slots, const GameEntity* ent) {
  for (int i = 0; i < G_CORPSE_SLOTS; i++) {
    if (slots[i].entnum == ent->s.number) return i;
  }
  return -1;
}

// A body that holds no slot (one restored on a new host) runs on a scratch record instead of
// reading, and later freeing, another body's slot 0.
CorpseInfo* SlotOfBody(const GameEntity* ent) {
  // One record serves all bodies without a slot. Its number and tree are reset on each call, so
  // one body never animates on, or frees, a tree left by another.
  static CorpseInfo s_scratch;
  CorpseInfo* slots = Slots(IsAgentBody(ent));
  const int i = FindSlot(slots, ent);
  if (i >= 0) return &slots[i];
  s_scratch.entnum = -1;
  s_scratch.ci.tree = nullptr;
  return &s_scratch;
}

void FreeSlotOf(CorpseInfo* slots, const GameEntity* ent);

// Clearing the tree pointer makes a second call on the same slot free nothing. AllocSlot relies on
// this, since releasing the entity may already have freed the slot.
void FreeSlot(CorpseInfo* slot) {
  if (slot->ci.tree) Com_XAnimTreeFree(slot->ci.tree);
  slot->ci.tree = nullptr;
  slot->entnum = -1;
}

// Hands out the first free slot, or evicts a body when all are taken. The slot returned is still
// marked free: until the caller writes its entity number, a second call returns the same index.
int AllocSlot(CorpseInfo* slots) {
  for (int i = 0; i < G_CORPSE_SLOTS; i++) {
    if (slots[i].entnum == -1) return i;
  }
  // Without a player entity, distances are measured from the world origin.
  float reference[3] = {};
  const GameEntity* player =
      G_FindEntityByIntField(nullptr, offsetof(GameEntity, codeClassname), scr_const.player);
  if (player) std::memcpy(reference, player->s.pos.trBase, sizeof(reference));
  int farthest = 0;
  // Starts below zero so that a body exactly at the reference point can still be chosen. Equal
  // distances keep the lower slot.
  float best = -1.0f;
  for (int i = 0; i < G_CORPSE_SLOTS; i++) {
    const GameEntity* body = &G_GetEntities()[slots[i].entnum % MAX_GENTITIES];
    const float d2 = Vec3_DistanceSquared(body->s.pos.trBase, reference);
    if (d2 > best) {
      best = d2;
      farthest = i;
    }
  }
  // The release frees the slot through the entity's own type when it is a body; a slot whose
  // entity is no longer one is freed here.
  G_ReleaseEntity(&G_GetEntities()[slots[farthest].entnum % MAX_GENTITIES]);
  FreeSlot(&slots[farthest]);
  return farthest;
}

// The mode is stored nowhere but in the trajectory type. StopAt therefore picks a stationary type
// of the same family, or the body would lose its mode at the first stop.
bool InScriptMode(const GameEntity* ent) {
  const uint8_t t = ent->s.pos.trType;
  return t == TR_LINEAR_12 || t == TR_GRAVITY_13 || t == TR_STATIONARY_14;
}

// Sets the trajectory and the current origin together so that they agree. The origin passed may be
// the entity's own. It does not link the entity: the caller does that before or after.
void StopAt(GameEntity* ent, const float* origin, bool scriptMode) {
  Trajectory* pos = &ent->s.pos;
  pos->trType = scriptMode ? TR_STATIONARY_14 : TR_INTERPOLATE;
  pos->trTime = 0;
  pos->trDuration = 0;
  for (int i = 0; i < 3; i++) {
    pos->trBase[i] = origin[i];
    pos->trDelta[i] = 0.0f;
    ent->currentOrigin[i] = origin[i];
  }
}

// The root motion m turned into the world by the entity's axes (left = -right).
void RootMotionToWorld(const GameEntity* ent, const float* m, float* out) {
  float forward[3], right[3], up[3];
  Math_AngleVectors(ent->currentAngles, forward, right, up);
  for (int i = 0; i < 3; i++) out[i] = forward[i] * m[0] - right[i] * m[1] + up[i] * m[2];
}

// Entity slots are reused, so the number alone proves nothing. The use count tells the body from a
// later entity in the same slot.
bool IsSameEntity(const GameEntity* ent, uint16_t number, uint32_t useCount) {
  return ent->inUse && ent->s.number == number && ent->useCount == useCount;
}

// Puts back the position and angle deltas after the link update, so the body keeps those it had
// whatever the update writes there.
void UpdateLinkKeepingDeltas(GameEntity* ent) {
  float pos[3], apos[3];
  std::memcpy(pos, ent->s.pos.trDelta, sizeof(pos));
  std::memcpy(apos, ent->s.apos.trDelta, sizeof(apos));
  G_UpdateLinkedEntity(ent);
  std::memcpy(ent->s.pos.trDelta, pos, sizeof(pos));
  std::memcpy(ent->s.apos.trDelta, apos, sizeof(apos));
}

bool KeepsAnglesOnLanding(const GameEntity* ent, const CorpseInfo* slot, const TraceResult* tr) {
  // A trace that began inside something gives no surface normal to lie along.
  if (tr->startSolid) return true;
  if (slot->animWord & ANIM_WORD_CLASS_ENTITY) return false;
  // A body whose legs animation the table does not hold lies down like any other.
  const uint32_t legs = BG_GetEntityLegsAnim(&ent->s) & ~ANIM_TOGGLE_BIT;
  if (legs >= BG_GetScriptData()->numAnimations) return false;
  return (BG_GetAnimationForIndex(legs)->flags & PANIM_FLAG_KEEP_ANGLES) != 0;
}

// Ends a fall in one of three ways: pushed off a wall or ceiling and still falling, at rest with
// its old angles, or at rest turned along the ground.
void G_CorpseLand(GameEntity* ent, CorpseInfo* slot, const TraceResult* tr, const float* p) {
  Trajectory* pos = &ent->s.pos;
  // The speed is dropped in the wall case too, so the body goes on from rest, straight down.
  for (float& d : pos->trDelta) d = 0.0f;
  if (!tr->startSolid && tr->normal[2] <= 0.0f) {
    // Off the wall by one unit; the body keeps falling.
    for (int i = 0; i < 3; i++) {
      ent->currentOrigin[i] += tr->normal[i];
      pos->trBase[i] = ent->currentOrigin[i];
    }
    // The fall restarts from the new base. With the old start time, the next evaluation would add
    // the whole drop since then once more.
    pos->trTime = G_GetLevel()->time;
    return;
  }
  slot->falling = 0;
  // The mode is read from the trajectory type before StopAt overwrites it.
  StopAt(ent, p, InScriptMode(ent));
  const uint16_t ground = Trace_GetEntityHitId(tr);
  ent->s.refEntityNum = static_cast<int16_t>(ground);
  // Numbers from MAX_GENTITIES on stand for no entity and must not index the array.
  if (ground < MAX_GENTITIES) G_GetEntities()[ground].flags |= G_GAMEFLAG_REF_BY_ENTITY;
  if (KeepsAnglesOnLanding(ent, slot, tr)) {
    // Copied first, so that G_SetEntityAngles does not read its input from the very angles it
    // changes.
    const float angles[3] = {ent->currentAngles[0], ent->currentAngles[1], ent->currentAngles[2]};
    G_SetEntityAngles(ent, angles);
    SV_LinkEntity(ent);
    return;
  }
  const float* n = tr->normal;
  float f[3], right[3], up[3];
  Math_AngleVectors(ent->currentAngles, f, right, up);
  // Builds axes that keep the heading but lie in the ground plane. For a normal of (0.6, 0, 0.8)
  // and forward (1, 0, 0), the left axis is (0, 0.8, 0) and the new forward (0.64, 0, -0.48),
  // which points down the slope.
  float axis[3][3];
  Vec3_Cross(n, f, axis[1]);
  Vec3_Cross(axis[1], n, axis[0]);
  std::memcpy(axis[2], n, sizeof(axis[2]));
  float angles[3];
  Math_AxisToAngles(axis, angles);
  G_SetEntityAngles(ent, angles);
  SV_LinkEntity(ent);
}

void FreeSlotOf(CorpseInfo* slots, const GameEntity* ent) {
  const int i = FindSlot(slots, ent);
  if (i >= 0) FreeSlot(&slots[i]);
}

}  // namespace

// Free from the start, before any level has begun.
[[maybe_unused]] const bool s_corpseSlotsFree = (G_InitCorpseSlots(), true);

void G_InitCorpseSlots() {
  // The trees of the last level went with its memory: forgotten, not freed.
  for (bool agent : {false, true}) {
    for (int i = 0; i < G_CORPSE_SLOTS; i++) {
      CorpseInfo* slot = &Slots(agent)[i];
      std::memset(slot, 0, sizeof(*slot));
      // Zero is a valid entity number, so a slot that was merely cleared would look held by entity
      // 0.
      slot->entnum = -1;
    }
  }
}

int G_AllocPlayerCorpseSlot() { return AllocSlot(s_corpses.player); }
int G_AllocAgentCorpseSlot() { return AllocSlot(s_corpses.agent); }
int G_GetPlayerCorpseSlot(const GameEntity* ent) {
  const int i = FindSlot(s_corpses.player, ent);
  // A result of 0 can mean slot 0 or no slot at all. The free functions search for themselves and
  // do nothing when the entity holds none.
  return i >= 0 ? i : 0;
}
int G_GetAgentCorpseSlot(const GameEntity* ent) {
  const int i = FindSlot(s_corpses.agent, ent);
  return i >= 0 ? i : 0;
}

void G_FreePlayerCorpseSlot(const GameEntity* ent) { FreeSlotOf(s_corpses.player, ent); }
void G_FreeAgentCorpseSlot(const GameEntity* ent) { FreeSlotOf(s_corpses.agent, ent); }

CorpseInfo* G_GetPlayerCorpseInfo(int slot) {
  return slot >= 0 && slot < G_CORPSE_SLOTS ? &s_corpses.player[slot] : nullptr;
}
CorpseInfo* G_GetAgentCorpseInfo(int slot) {
  return slot >= 0 && slot < G_CORPSE_SLOTS ? &s_corpses.agent[slot] : nullptr;
}

CorpseInfo* G_GetCorpseInfo(const GameEntity* ent) {
  // Looks up the record through the player state's corpse index, so a body itself, having neither
  // client nor agent, gets null. The "no slot" index 15 also ends as null in the range check.
  if (ent->client) return G_GetPlayerCorpseInfo(ent->client->ps.corpseIndex);
  if (ent->agent) return G_GetAgentCorpseInfo(ent->agent->ps.corpseIndex);
  return nullptr;
}

void G_CorpseBecomeNonSolid(GameEntity* ent) {
  ent->s.eFlags &= ~G_CORPSE_EF_SOLID;
  ent->contents = G_CORPSE_CONTENTS;
  // Linked again so that the world takes up the new contents.
  SV_LinkEntity(ent);
}

void G_RunCorpse(GameEntity* ent) {
  const uint16_t number = ent->s.number;
  const uint32_t useCount = ent->useCount;
  G_CorpsePhysics(ent);
  // Physics may have released the body, directly or through its think, and the entity slot may
  // already hold something else.
  if (!IsSameEntity(ent, number, useCount)) return;
  G_CorpseAnimate(ent);
  G_CallThinkIfDue(ent);
}

// Copies the entity's state into its record and advances the animation. The words are copied
// before the model check, so they stay current even for a body without a model.
void G_CorpseAnimate(GameEntity* ent) {
  const bool agent = IsAgentBody(ent);
  CorpseInfo* slot = SlotOfBody(ent);
  DObj* obj = Com_GetServerDObjForEntity(ent);
  slot->animWord = ent->s.animWord;
  slot->linkWord = ent->s.linkWord;
  ClientInfo* ci = &slot->ci;
  if (agent) ci->models.shownWeapons[2] = 0;
  if (obj) BG_SetupPlayerWeaponModels(ent->s.clientNum, obj, &ent->s, ci, ent->attachIgnoreCollision);
  // Comes before the early return: the children are refreshed with or without a model, and the
  // flag tells which.
  G_RefreshChildLinks(ent, obj != nullptr);
  if (!obj) return;
  ci->dobj = obj;
  const int32_t now = G_GetLevel()->time;
  if (!(slot->animWord & ANIM_WORD_CLASS_ENTITY)) {
    ci->legsAnim = BG_GetEntityLegsAnim(&ent->s);
    ci->torsoAnim = BG_GetEntityTorsoAnim(&ent->s);
    // Move type and turning are cleared each frame, so nothing left in the record makes a dead
    // body step or turn.
    ci->animMoveType = 0;
    ci->bodyTurn.turnDirection = 0;
    BG_UpdatePlayerAnimation(ent->s.clientNum, &ent->s, ci, ent->currentOrigin, ent->currentAngles, now, false,
                             false, true);
  } else {
    BG_UpdateAnimClassEntity(ent->s.clientNum, &ent->s, ci, 0);
    G_UpdateScriptableOrigin(ent);
  }
}

// Moves a body for one frame. The entity may be gone on return, so the caller has to compare its
// identity before using it again.
void G_CorpsePhysics(GameEntity* ent) {
  CorpseInfo* slot = SlotOfBody(ent);
  const bool scriptMode = InScriptMode(ent);
  const uint16_t number = ent->s.number;
  const uint32_t useCount = ent->useCount;
  // 1. A tag-linked body follows its parent.
  if (ent->tagLink && ent->tagLink->parent) {
    // Below a missile the deltas written by the link update are kept; below other parents the
    // body's own survive.
    if (ent->tagLink->parent->s.eType != ET_MISSILE) {
      UpdateLinkKeepingDeltas(ent);
      G_CallThinkIfDue(ent);
    } else {
      G_UpdateLinkedEntity(ent);
    }
    return;
  }
  // 2. and 3. Root motion.
  float m[3] = {};
  if (DObj* obj = Com_GetServerDObjForEntity(ent)) {
    float quat[4];
    XAnim_CalcDelta(obj, 0, quat, m, false);
  }
  // Root motion counts only above one unit per frame: (0.8, 0.5, 0) gives 0.89 and is ignored, (1,
  // 0.5, 0) gives 1.25 and moves the body. A falling body in script mode ignores it, because the
  // motion was turned into velocity when the fall began.
  const bool moves = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > 1.0f && (!slot->falling || !scriptMode);
  // Bodies at rest leave here without a trace.
  if (!slot->falling && !moves) return;
  // 4. Where the body should be.
  float target[3];
  BG_EvaluateTrajectory(&ent->s.pos, G_GetLevel()->time, target);
  float motion[3] = {};
  if (moves) {
    RootMotionToWorld(ent, m, motion);
    for (int i = 0; i < 3; i++) target[i] += motion[i];
  }
  // 5. As far as it gets.
  TraceResult tr;
  G_TraceBox(&tr, ent->currentOrigin, target, &ent->box, number, ent->clipmask);
  float origin[3];
  for (int i = 0; i < 3; i++) origin[i] = ent->currentOrigin[i] + (target[i] - ent->currentOrigin[i]) * tr.fraction;
  // A trace wholly inside solid counts as blocked, whatever fraction it reports.
  const float fraction = tr.allSolid ? 0.0f : tr.fraction;
  std::memcpy(ent->currentOrigin, origin, sizeof(origin));
  SV_LinkEntity(ent);
  // The think can free the body, hence the comparison right after it.
  G_CallThinkIfDue(ent);
  if (!IsSameEntity(ent, number, useCount)) return;
  // 6. Blocked.
  if (fraction < 1.0f) {
    // Tested only when something blocked the way: a body that ends up in these contents is removed
    // instead of landing.
    if (SV_PointContents(ent->currentOrigin, ENTITYNUM_NONE, G_CORPSE_RELEASE_CONTENTS) & G_CORPSE_RELEASE_CONTENTS) {
      G_ReleaseEntity(ent);
      return;
    }
    if (!slot->falling) return;
    // Tries again from 32 units higher with one contents bit ignored. If that start is free, its
    // result replaces the first, so landing gets a usable normal; otherwise the body lands where
    // it is and keeps its angles.
    if (tr.startSolid) {
      const float raised[3] = {ent->currentOrigin[0], ent->currentOrigin[1],
                               ent->currentOrigin[2] + G_CORPSE_UNSTICK_RAISE};
      TraceResult again;
      G_TraceBox(&again, raised, target, &ent->box, number, ent->clipmask & ~CONTENTS_UNSTICK_IGNORED);
      if (!again.startSolid) {
        for (int i = 0; i < 3; i++) ent->currentOrigin[i] = raised[i] + (target[i] - raised[i]) * again.fraction;
        tr = again;
      }
    }
    const float p[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
    G_CorpseLand(ent, slot, &tr, p);
    return;
  }
  // 7. Free.
  if (slot->noFall || !moves) return;
  // Makes the place just reached the new base; otherwise the next frame would evaluate the
  // trajectory from the old one and undo the slide.
  StopAt(ent, ent->currentOrigin, scriptMode);
  if (!scriptMode) return;
  // Probes one unit down: if the box fits there, the body has slid off its support and begins to
  // fall.
  const float below[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2] - 1.0f};
  const GameEntity* owner = EntHandle_GetEnt(&ent->owner);
  if (G_TracePassed(ent->currentOrigin, below, &ent->box, number, owner ? owner->s.number : ENTITYNUM_NONE,
                    ent->clipmask)) {
    slot->falling = 1;
    Trajectory* pos = &ent->s.pos;
    // StopAt has just zeroed the delta, so the velocity is this frame's motion times 20. A slide
    // of 3 units in the frame becomes 60 units per second.
    for (int i = 0; i < 3; i++) pos->trDelta[i] = (pos->trDelta[i] + motion[i]) * G_CORPSE_ROOT_MOTION_PER_SECOND;
    pos->trType = TR_GRAVITY_13;
    pos->trTime = G_GetLevel()->time;
    pos->trDuration = 0;
    return;
  }
  slot->falling = 0;
}
