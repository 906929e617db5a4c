// What a script asks of any entity: its number, whether a value is a player, which entities lie
// around a point or hang below it in the link tree, and the handful of networked state bits
// and links that scripts set directly.
#include "game/script/gsc_entity_query.h"

#include <cmath>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/sv_world.h"
#include "core/config/game_messages.h"
#include "core/math/math_quat.h"
#include "game/g_entity.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_rider.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptable.h"
#include "game/g_taglink.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_link.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

// Answers script calls about entities and changes their links, contents and networked bits. Most
// handlers resolve the calling entity from entref, return at once when that gives null, then read
// arguments and push a result or raise a script error. Array answers start with Scr_MakeArray and
// append one pushed value at a time; since the first push drops the arguments, whatever is needed
// from them has to be read before it. Flag handlers share templated workers, and for players and
// agents the flags word may live in their own state instead of the entity state.
void GScr_GetEntityNumber(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  Scr_AddInt(ent->s.number);
}

// Takes the value as argument 0 rather than as the caller, so a null result from the lookup is
// simply answered with 0 and no error is raised here.
void GScr_IsPlayer() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->client ? 1 : 0);
}

// The client is tested before the agent, and only an entity with neither uses its own state.
// Callers get a pointer, so they can change single bits in place and leave the rest of the word
// alone.
int32_t* G_EntityFlagsWord(GameEntity* ent) {
  if (ent->client) return &ent->client->ps.eFlags;
  if (ent->agent) return &ent->agent->ps.eFlags;
  return &ent->s.eFlags;
}

uint8_t* G_StateNameIndexByte(GameEntity* ent) {
  if (ent->client) return &ent->client->ps.psMember011;
  if (ent->agent) return &ent->agent->ps.psMember011;
  return &ent->s.esMember8;
}

namespace {

// Still returns null after raising the error, so the caller has to test the result and stop.
GameEntity* EntityArgOrError(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArgOrNull(index);
  if (!ent) Scr_Error();
  return ent;
}

// The elements of an array in index order: the variable tree keeps the newest element first.
void ArrayElementsInOrder(uint32_t array, std::vector<uint32_t>* children) {
  // Clears first because the caller reuses one vector between calls.
  children->clear();
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) children->push_back(c);
  // Swaps from both ends towards the middle. With three elements it swaps 0 and 2, then stops at
  // i=1, j=2. Writing the test as i + 1 < j keeps an empty list out of the loop without
  // subtracting from an unsigned zero.
  for (size_t i = 0, j = children->size(); i + 1 < j; i++, j--) std::swap((*children)[i], (*children)[j - 1]);
}

// Tests inUse first, so free slots in the entity table are passed over before the scriptable check
// looks at them.
bool IsScriptableEntity(const GameEntity* ent) { return ent->inUse && G_IsScriptableEntity(ent); }

}  // namespace

void GScr_GetDroppedWeapons() {
  // Started before the loop, so a script gets an empty array when no weapon slot is filled.
  Scr_MakeArray();
  for (int slot = 0; slot < MAX_DROPPED_WEAPON_ITEMS; slot++) {
    GameEntity* item = G_GetDroppedWeaponItem(slot);
    if (!item) continue;
    Scr_PushEntity(item);
    Scr_AppendToArray();
  }
}

// With no arguments this lists each scriptable entity in use. Otherwise argument 0 is a value and
// argument 1 a field name, and only scriptables whose field holds that value are listed.
void GScr_GetScriptableArray() {
  GameEntity* ents = G_GetEntities();
  const int count = G_GetLevel()->num_entities;
  if (Scr_GetNumParam() == 0) {
    Scr_MakeArray();
    for (int i = 0; i < count; i++) {
      if (!IsScriptableEntity(&ents[i])) continue;
      Scr_PushEntity(&ents[i]);
      Scr_AppendToArray();
    }
    return;
  }
  const uint32_t value = Scr_GetConstLowercaseString(0);
  const int field = Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, Scr_GetString(1));
  if (field < 0) {
    Scr_Error();
    return;
  }
  // A field of another record kind (a client's, a sentient's) is no entity row: no answer.
  if (static_cast<uint32_t>(field) & FIELD_KIND_MASK) return;
  // The kind bits are known to be clear here and the number is not negative, so it can index the
  // entity field table directly.
  const ScriptFieldDef& row = g_entityFields[field];
  // The match below compares string handles, which has meaning only for a field stored as a
  // string.
  if (row.type != F_STRING) {
    Scr_Error();
    return;
  }
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    GameEntity* ent = &ents[i];
    if (!IsScriptableEntity(ent)) continue;
    // The row's offset counts bytes from the start of GameEntity, and the handle is read straight
    // from there.
    const uint32_t held = *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(ent) + row.offset);
    // A zero handle means the field is unset, so it is skipped before the comparison and can never
    // match.
    if (!held || held != value) continue;
    Scr_PushEntity(ent);
    Scr_AppendToArray();
  }
}

// A tagLink record alone does not count as linked; it must also have a parent. The two getters
// below apply the same double test.
void GScr_IsLinked(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  Scr_AddInt(ent->tagLink && ent->tagLink->parent ? 1 : 0);
}

void GScr_GetLinkedParent(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || !ent->tagLink || !ent->tagLink->parent) return;
  Scr_PushEntity(ent->tagLink->parent);
}

// Pushes nothing for an entity linked to its parent without a tag, so a missing answer does not
// prove that it is unlinked; IsLinked tells the two apart.
void GScr_GetLinkedTagName(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || !ent->tagLink || !ent->tagLink->parent || !ent->tagLink->tag) return;
  Scr_AddConstString(ent->tagLink->tag);
}

void GScr_GetLinkedChildren(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // The argument is optional; leaving it out is the same as passing 0, which asks for direct
  // children only.
  const bool recurse = Scr_GetNumParam() > 0 && Scr_GetInt(0) != 0;
  Scr_MakeArray();
  Scr_PushLinkedChildren(ent, recurse);
}

// mode 0 LinkTo (offsets when given), 1 LinkToBlend; showParent for LinkToShowParent.
static void GScr_LinkToWorker(uint32_t entref, int mode, bool showParent) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* parent = EntityArgOrError(0);
  if (!parent) return;
  // Players are refused outright, and other entities need the link flag beforehand, which
  // EnableLinkTo sets.
  if (ent->client || !(ent->flags & G_FLAG_LINK_ENABLED)) {
    Scr_Error();
    return;
  }
  const uint32_t argc = Scr_GetNumParam();
  uint32_t tag = argc > 1 ? Scr_GetConstString(1) : 0;
  if (tag == SL_FindString("")) tag = 0;
  bool linked;
  // Offsets are taken only in mode 0 with more than two arguments: origin is argument 2 and angles
  // argument 3. Otherwise the plain link is made and the blend mark is written.
  if (mode == 0 && argc > 2) {
    float origin[3], angles[3];
    Scr_GetVector(2, origin);
    Scr_GetVector(3, angles);
    linked = G_EntityLinkToWithOffset(ent, parent, tag, origin, angles);
  } else {
    linked = G_EntityLinkTo(ent, parent, tag);
    // Written only after success, because tagLink is relied on to exist only once the link has
    // been made. Mode 0 writes 0 here, which clears a mark left by an earlier blend.
    if (linked) ent->tagLink->blend = mode == 1 ? 1 : 0;
  }
  if (!linked) {
    Scr_Error();
    return;
  }
  // Reached only when the link succeeded, so a failed call leaves the parent's send state as it
  // was.
  if (showParent) parent->svFlags &= static_cast<uint8_t>(~G_SVFLAG_NOT_SENT);
}

void GScr_LinkTo(uint32_t entref, uint32_t) { GScr_LinkToWorker(entref, 0, false); }
void GScr_LinkToShowParent(uint32_t entref, uint32_t) { GScr_LinkToWorker(entref, 0, true); }
void GScr_LinkToBlend(uint32_t entref, uint32_t) { GScr_LinkToWorker(entref, 1, false); }

void GScr_EnableLinkTo(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Corpses qualify as they are; a general entity qualifies only while it has no physics object.
  const bool allowed = ent->s.eType == ET_CORPSE || (ent->s.eType == ET_GENERAL && ent->physObjectId == 0);
  // Enabling twice is a script error as well, not a harmless repeat.
  if ((ent->flags & G_FLAG_LINK_ENABLED) || !allowed) {
    Scr_Error();
    return;
  }
  ent->flags |= G_FLAG_LINK_ENABLED;
}

void GScr_Unlink(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || !ent->tagLink) return;
  G_EntityUnlink(ent);
  // Players also need their link view reset and their ground state updated, and both steps come
  // after the link is gone.
  if (ent->client) {
    G_ResetPlayerLinkView(ent);
    G_UpdateRiderGround(ent, false);
  }
}

void GScr_IsTouching(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* other = Scr_GetEntityArg(0);
  if (!other) return;
  const bool touch = G_EntitiesTouch(ent, other);
  Scr_AddInt(touch ? 1 : 0);
}

void GScr_GetTouchingEntities(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* list[GSC_TOUCH_LIST_MAX];
  int count = 0;
  // The list holds at most GSC_TOUCH_LIST_MAX entities, matching the size of both local arrays.
  Scr_GetEntityListArg(0, GSC_TOUCH_LIST_MAX, list, &count);
  // The list helper walks newest first; the answer keeps the script's order.
  bool touching[GSC_TOUCH_LIST_MAX];
  // The tests are finished before the result array is started, and the loop below only reads the
  // stored answers.
  for (int i = 0; i < count; i++) touching[i] = G_EntitiesTouch(ent, list[i]);
  Scr_MakeArray();
  // Walking backwards undoes the helper's order: a script list A, B, C arrives as C, B, A and is
  // appended as A, B, C again.
  for (int i = count - 1; i >= 0; i--) {
    if (!touching[i]) continue;
    Scr_PushEntity(list[i]);
    Scr_AppendToArray();
  }
}

void GScr_GetObjectsInRadius() {
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return;
  float centre[3];
  Scr_GetVector(1, centre);
  // A negative radius counts by its size, so -200 searches as far as 200.
  const float radius = std::fabs(Scr_GetFloat(2));
  // Static so that its storage is reused between calls; each call refills it, so the contents must
  // not be relied on across calls.
  static std::vector<uint32_t> children;
  ArrayElementsInOrder(array, &children);
  std::vector<uint32_t> inside;
  for (uint32_t c : children) {
    // Elements must be objects; one plain value such as a number fails the whole call. Errors in
    // this loop return before any reference is taken, so there is nothing to release.
    if (Scr_GetChildType(array, c) != VAR_POINTER) {
      Scr_Error();
      return;
    }
    const uint32_t object = Scr_GetChildValue(array, c).pointerValue;
    const uint32_t type = Scr_GetObjectTypeById(object);
    // An entity that has died since it was put in the list is skipped quietly, while a type that
    // is no usable object is an error.
    if (type == VAR_DEAD_ENTITY) continue;
    if (type >= VAR_ARRAY) {
      Scr_Error();
      return;
    }
    float origin[3];
    if (!Scr_GetFixedVectorField(object, origin)) {
      Scr_Error();
      return;
    }
    const float d[3] = {origin[0] - centre[0], origin[1] - centre[1], origin[2] - centre[2]};
    // Compares squares to avoid a root. The test is strict: with radius 10, an object exactly 10
    // away gives 100 > 100 and is left out, and a radius of 0 finds nothing.
    if (radius * radius > d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) inside.push_back(object);
  }
  // The first push drops the arguments, and with them the list's hold on its elements.
  for (uint32_t object : inside) Scr_AddRefToObject(object);
  Scr_MakeArray();
  for (uint32_t object : inside) {
    Scr_AddObject(object);
    Scr_AppendToArray();
    // Gives back the temporary reference, only after the object has been appended to the array.
    Scr_RemoveRefToObject(object);
  }
}

void GScr_GetEntityVelocity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  float v[3] = {0.0f, 0.0f, 0.0f};
  // Trajectory types from 9 up are not evaluated, and the script gets the zero vector for them.
  if (ent->s.pos.trType < 9) BG_EvaluateEntityTrajectoryDelta(&ent->s, G_GetLevel()->time, v);
  Scr_AddVector(v);
}

// origin + the local point turned by the axis of the entity's angles.
static void G_LocalPointToWorld(const GameEntity* ent, const float* local, float* out) {
  Mat33 axis;
  Math_AnglesToAxis(ent->currentAngles, axis);
  for (int i = 0; i < 3; i++) {
    // Rows of the axis are the entity's local directions in world space. With an identity axis,
    // origin (100, 0, 0) and local (1, 2, 3) give (101, 2, 3).
    out[i] = ent->currentOrigin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
  }
}

static void G_PointInBox(const GameEntity* ent, const float* centre, const float* half) {
  // Arguments 0 to 2 are fractions of the half size, so -1 and 1 are opposite faces and 0 is the
  // middle. With centre z 36 and half size 36, an argument of 1 gives 72 and -1 gives 0. Nothing
  // is clamped, so larger values land outside the box.
  const float local[3] = {centre[0] + Scr_GetFloat(0) * half[0], centre[1] + Scr_GetFloat(1) * half[1],
                          centre[2] + Scr_GetFloat(2) * half[2]};
  float out[3];
  G_LocalPointToWorld(ent, local, out);
  Scr_AddVector(out);
}

void GScr_GetPointInModelBounds(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  // Without a model object there are no bounds to scale, so the arguments are ignored and the
  // entity's origin is the answer.
  if (!obj) {
    Scr_AddVector(ent->currentOrigin);
    return;
  }
  XModelBounds bounds;
  DObj_GetBounds(obj, &bounds);
  G_PointInBox(ent, bounds.centre, bounds.halfSize);
}

void GScr_GetPointInBounds(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  G_PointInBox(ent, ent->box.centre, ent->box.half);
}

void GScr_SetContents(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Read before the push below, which drops the arguments. The script gets the previous contents
  // back and can restore them later.
  const int32_t contents = Scr_GetInt(0);
  Scr_AddInt(static_cast<int32_t>(ent->contents));
  ent->contents = static_cast<uint32_t>(contents);
  // Has to follow the assignment, so that the entity is linked into the world with its new
  // contents.
  SV_LinkEntity(ent);
}

void GScr_GetContents(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  Scr_AddInt(static_cast<int32_t>(ent->contents));
}

void GScr_SetSurfaceType(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const uint8_t t = ent->s.eType;
  // Either the entity type or an attached client or agent record is enough.
  const bool allowed = t == ET_PLAYER || t == ET_CORPSE || t == ET_AGENT || t == ET_AGENT_CORPSE || ent->client ||
                       ent->agent;
  if (!allowed) {
    Scr_Error();
    return;
  }
  const int surface = Com_SurfaceTypeFromName(Scr_GetString(0));
  // A negative result means an unknown name, so it is refused before being narrowed to a byte.
  if (surface < 0) {
    Scr_Error();
    return;
  }
  G_StateSurfaceType(&ent->s) = static_cast<uint8_t>(surface);
}

void GScr_GetGroundEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const int n = ent->client->ps.groundEntityNum;
  // Numbers below FIRST_REUSED_ENTITY and from ENTITYNUM_WORLD up get no answer, so standing on
  // the world itself pushes nothing.
  if (n < FIRST_REUSED_ENTITY || n >= ENTITYNUM_WORLD) return;
  GameEntity* ground = &G_GetEntities()[n];
  if (ground->inUse) Scr_PushEntity(ground);
}

void GScr_GetHeldEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  const int n = ent->client->ps.psMember028;
  // Bounds the number before it is used as an index; ENTITYNUM_NONE and negative values push
  // nothing.
  if (n < 0 || n >= ENTITYNUM_NONE) return;
  Scr_PushEntity(&G_GetEntities()[n]);
}

// One word and one bit per row: toggle, set, clear or test, on the entity-flags word (the
// player's or agent's own for them) or on the entity state's.
enum FlagOp { FLAG_TOGGLE, FLAG_SET, FLAG_CLEAR, FLAG_TEST };

// StateWord picks the entity state's word even for players and agents; otherwise G_EntityFlagsWord
// chooses. The test operation returns before the write. Clearing 0x10 in 0x12 leaves 0x2, and
// toggling 0x2 in 0x12 leaves 0x10.
template <uint32_t Bit, FlagOp Op, bool StateWord>
static void GScr_EntityFlagRow(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  int32_t* word = StateWord ? &ent->s.eFlags : G_EntityFlagsWord(ent);
  uint32_t v = static_cast<uint32_t>(*word);
  switch (Op) {
    case FLAG_TOGGLE: v ^= Bit; break;
    case FLAG_SET: v |= Bit; break;
    case FLAG_CLEAR: v &= ~Bit; break;
    case FLAG_TEST: Scr_AddInt((v & Bit) ? 1 : 0); return;
  }
  *word = static_cast<int32_t>(v);
}

void GScr_ToggleTeleportBit(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x2, FLAG_TOGGLE, false>(e, m); }
void GScr_SetEntityFlag10(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x10, FLAG_SET, false>(e, m); }
void GScr_ClearEntityFlag10(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x10, FLAG_CLEAR, false>(e, m); }
void GScr_SetEntityFlag8000000(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x8000000, FLAG_SET, false>(e, m); }
void GScr_ClearEntityFlag8000000(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x8000000, FLAG_CLEAR, false>(e, m); }
void GScr_HasEntityFlag8000000(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x8000000, FLAG_TEST, false>(e, m); }
void GScr_SetStateFlag400(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x400, FLAG_SET, true>(e, m); }
void GScr_ClearStateFlag400(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x400, FLAG_CLEAR, true>(e, m); }
void GScr_SetStateFlag20000000(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x20000000, FLAG_SET, true>(e, m); }
// Unlike the other EntityFlag rows, this pair works on the entity state's word, also for players
// and agents.
void GScr_SetEntityFlagD(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x10000000, FLAG_SET, true>(e, m); }
void GScr_ClearEntityFlagD(uint32_t e, uint32_t m) { GScr_EntityFlagRow<0x10000000, FLAG_CLEAR, true>(e, m); }

template <uint8_t Bit>
static void GScr_StateByteFlagRow(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if ((!ent->client && !ent->agent) || Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  uint8_t& flags = G_StateFlagByte(&ent->s);
  // Only the chosen bit changes: with flags 0x6 and Bit 0x2, an argument of 0 leaves 0x4.
  flags = Scr_GetInt(0) ? static_cast<uint8_t>(flags | Bit) : static_cast<uint8_t>(flags & ~Bit);
}

void GScr_SetStateByteFlag2(uint32_t e, uint32_t m) { GScr_StateByteFlagRow<0x2>(e, m); }
void GScr_SetStateByteFlag4(uint32_t e, uint32_t m) { GScr_StateByteFlagRow<0x4>(e, m); }

void GScr_SetOwnerClient(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  // Undefined has to be handled before the entity lookup, since it is a valid way to remove the
  // owner and not a bad entity.
  if (Scr_GetType(0) == VAR_UNDEFINED) {
    G_StateOwnerClient(&ent->s) = 0;
    return;
  }
  GameEntity* player = Scr_GetEntityArg(0);
  if (!player) return;
  if (!player->client) {
    Scr_Error();
    return;
  }
  // Stored one higher so that 0 can mean no owner: client 0 is kept as 1 and client 5 as 6.
  G_StateOwnerClient(&ent->s) = static_cast<uint8_t>(1 + player->s.clientNum);
}

void GScr_SetMoverOtherEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* mover = Scr_GetEntityArg(0);
  if (!mover) return;
  // Only plain script movers are accepted; a mover that is also a scriptable is refused.
  if (mover->s.eType != ET_SCRIPTMOVER || G_IsScriptableEntity(mover)) {
    Scr_Error();
    return;
  }
  // The write goes to the argument, not the caller: the mover records the caller's entity number.
  mover->s.otherEntityNum = static_cast<int16_t>(ent->s.number);
}
