// Scriptable events on the server: what entering a state does (model changes, explosions,
// damage over time, timed state changes), the think that runs the timers, the script
// notifies, and the model, hidden parts and collision of a scriptable's entity.
#include <cmath>
#include <cstring>

#include "ai/ai_badplace.h"
#include "ai/path_node.h"
#include "ai/sv_bot.h"
#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_player_util.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_radius.h"
#include "game/g_records.h"
#include "game/g_scriptable.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "vehicles/veh_damage.h"

// Runs the server side of scriptable states: entering a state applies its model, explosion and
// timer events, and leaving it removes any bad place it created. Timers are raw integers in the
// instance's event data, at offsets named by the event and part records, and the entity's next
// think is pulled forward to the earliest one. The think then runs due timers, which can change a
// part's state and so lead back through the server callbacks into the exit and enter code. Model
// changes also rebuild hidden parts and collision. Script notifies and blasts can free the entity,
// so code that goes on afterwards checks it again.
constexpr uint32_t kScriptableContents = 0x2080;
constexpr float kExplosionRaise = 80.0f;
// The bad place of a damage-over-time event: for axis and allies, owned by the code (deleted by
// its slot), 64 high.
constexpr uint8_t kAvoidTeams = 6;
constexpr float kAvoidHeight = 64.0f;

// ---- timers ----

int32_t BG_ScriptableGetTimer(const ScriptableInstance* inst, int offset) {
  // Copied bytewise because the offset is a byte offset from the record, with no promise of 4-byte
  // alignment.
  int32_t v;
  std::memcpy(&v, inst->eventData + offset, sizeof(v));
  return v;
}

void BG_ScriptableSetTimer(ScriptableInstance* inst, int offset, int32_t value) {
  std::memcpy(inst->eventData + offset, &value, sizeof(value));
}

static const ScriptablePartDef& BG_PartOf(const ScriptableEventContext* ctx) {
  return ctx->instance->def->parts[ctx->partIndex];
}

// Reads the part's current state at the time of the call. A reference taken before a state change
// still names the old state afterwards.
static const ScriptableStateDef& BG_StateOf(const ScriptableEventContext* ctx) {
  const ScriptablePartDef& part = BG_PartOf(ctx);
  return part.states[BG_ScriptablePartState(ctx->instance->partStates[ctx->partIndex])];
}

// The first tick comes one full interval after entry, not at once: entered at 1000 with an
// interval of 500, the timer is 1500. The event holds the damage at 8, the interval at 10 and the
// timer's data offset at 14.
void BG_ScriptableStartDamageTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time) {
  BG_ScriptableSetTimer(ctx->instance, BG_EventU8(ev, 14), time + BG_EventU16(ev, 10));
}

// Runs at most one tick per call and steps from the due time, not from the current time, so a late
// think doesn't shift the rhythm. With a timer of 1000, an interval of 500 and a time of 1030, the
// next tick is 1500. On true, next is left unwritten, since the old state's timer no longer
// matters.
bool BG_ScriptableRunDamageTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                 int32_t* next) {
  const int offset = BG_EventU8(ev, 14);
  int32_t timer = BG_ScriptableGetTimer(ctx->instance, offset);
  if (time >= timer) {
    timer += BG_EventU16(ev, 10);
    // Stored before the damage is dealt: the damage may enter a new state that arms a timer in the
    // same slot, and a later store would overwrite it.
    BG_ScriptableSetTimer(ctx->instance, offset, timer);
    if (BG_ScriptableDamagePart(ctx, SCRIPTABLE_DAMAGE_ANY, BG_EventU16(ev, 8))) return true;
  }
  *next = timer;
  return false;
}

// The shortest minimum delay of the state's timed changes: new timers keep the phase of the
// last one that fired modulo it.
static int BG_ShortestStateDelay(const ScriptableStateDef& state) {
  // 0 doubles as "nothing found yet" and is the result for a state without timed changes, so the
  // caller tests for it before using it as a divisor.
  int shortest = 0;
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    if (ev->kind != SCRIPTABLE_EVENT_TIMED_STATE_CHANGE) continue;
    const int delay = BG_EventU16(ev, 10);
    if (shortest == 0 || delay < shortest) shortest = delay;
  }
  return shortest;
}

// Picks a delay from the event's range and shortens it by the lateness left in timer A, so chains
// of timed states don't drift. If the last change was due at 1000 but ran at 1030, timer A holds
// 30; a delay of 500 then gives 500 + 1030 - 30 = 1500. Writes both the event's own timer and the
// part's timer B.
int32_t BG_ScriptableStartStateTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                     uint32_t* seed) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = BG_PartOf(ctx);
  const int lo = BG_EventU16(ev, 10);
  const int hi = BG_EventU16(ev, 12);
  // A maximum below the minimum counts as the minimum, so a record with 500 and 0 passes the range
  // 500 to 501.
  const int delay = BG_SeededRandomInt(lo, (hi > lo ? hi : lo) + 1, seed);
  const int shortest = BG_ShortestStateDelay(BG_StateOf(ctx));
  // The modulo limits the correction to less than the shortest delay: a lateness of 530 with a
  // shortest delay of 500 takes off only 30.
  const int32_t phase = shortest > 0 ? BG_ScriptableGetTimer(inst, part.timerSlotA) % shortest : 0;
  const int32_t timer = delay + time - phase;
  BG_ScriptableSetTimer(inst, BG_EventU8(ev, 9), timer);
  int32_t pending = BG_ScriptableGetTimer(inst, part.timerSlotB);
  // Both 0 and -1 mean that nothing is pending yet; otherwise the earlier time wins.
  if (pending < 1 || timer < pending) pending = timer;
  BG_ScriptableSetTimer(inst, part.timerSlotB, pending);
  return pending;
}

// Fires only the event whose timer equals timer B, so of several timed changes in a state the
// earliest decides. If two are equal, the first one asked fires. When nothing fires, next may be
// -1, which G_ThinkBy ignores.
bool BG_ScriptableRunStateTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                int32_t* next) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = BG_PartOf(ctx);
  const int offset = BG_EventU8(ev, 9);
  const int32_t timer = BG_ScriptableGetTimer(inst, offset);
  const int32_t pending = BG_ScriptableGetTimer(inst, part.timerSlotB);
  if (timer >= 0 && timer <= time && timer == pending) {
    // All three timers are written before the state changes. Arming the new state's timers reads
    // the lateness from A and writes its own times to the other slots; clearing them afterwards
    // would cancel the new state's change.
    BG_ScriptableSetTimer(inst, part.timerSlotA, time - timer);
    BG_ScriptableSetTimer(inst, offset, -1);
    BG_ScriptableSetTimer(inst, part.timerSlotB, -1);
    BG_ScriptableSetPartState(ctx, BG_EventU8(ev, 8), 0);
    return true;
  }
  *next = pending;
  return false;
}

void BG_ScriptableClearStateTimers(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = BG_PartOf(ctx);
  // Timer A is a lateness, so its neutral value is 0, while the other two hold times and use -1
  // for none.
  BG_ScriptableSetTimer(inst, part.timerSlotA, 0);
  BG_ScriptableSetTimer(inst, BG_EventU8(ev, 9), -1);
  BG_ScriptableSetTimer(inst, part.timerSlotB, -1);
}

// ---- models and hidden parts ----

void BG_ScriptableUpdateHiddenParts(ScriptableInstance* inst, int part) {
  const XModel* model = inst->model;
  if (!model) return;
  const ScriptablePartDef& def = inst->def->parts[part];
  const uint32_t current = def.states[BG_ScriptablePartState(inst->partStates[part])].tag;
  for (int s = 0; s < def.stateCount; s++) {
    const uint32_t tag = def.states[s].tag;
    uint8_t bone = 0;
    if (!tag || !XModel_GetBoneIndex(model, tag, 0, &bone)) continue;
    // Bones count from the top bit of each word: bone 37 is word 1, bit 0x80000000 >> 5 =
    // 0x04000000.
    const uint32_t bit = 0x80000000u >> (bone & 31);
    // Compares tags, not state numbers, so a tag shared by the current state and another one stays
    // visible.
    if (tag == current) {
      inst->hiddenParts[bone >> 5] &= ~bit;
    } else {
      inst->hiddenParts[bone >> 5] |= bit;
    }
  }
}

bool BG_ScriptableChooseModel(ScriptableInstance* inst) {
  const ScriptableDef* def = inst->def;
  XModel* chosen = def->model;
  if (def->partCount) {
    const ScriptablePartDef& part = def->parts[0];
    // Walks back from the current state, so a state without a model event keeps the model of an
    // earlier one: in state 3, with a model event only in state 2, state 2's model is chosen. Only
    // a state's first event is looked at, and state 0 is left to the definition's model.
    for (int s = BG_ScriptablePartState(inst->partStates[0]); s >= 1; s--) {
      const ScriptableStateDef& state = part.states[s];
      if (state.eventCount && state.events[0].kind == SCRIPTABLE_EVENT_MODEL) {
        chosen = static_cast<XModel*>(const_cast<void*>(BG_EventPtr(&state.events[0], 8)));
        break;
      }
    }
  }
  const bool changed = chosen != inst->model;
  inst->model = chosen;
  return changed;
}

GameEntity* G_GetScriptableEntity(const ScriptableInstance* inst) {
  // The comparison rejects both the "no entity" number 2047 and the client-only numbers from 2048
  // up, which would index outside the server's entities.
  if (inst->entityNumber >= SCRIPTABLE_NO_ENTITY) return nullptr;
  GameEntity* ent = &G_GetEntities()[inst->entityNumber];
  return ent->inUse ? ent : nullptr;
}

// The mask is kept in both the server's DObj and the entity, and the two must agree:
// G_ScriptableCbUpdateParts reads it back from the DObj.
static void G_StoreScriptableHiddenParts(const ScriptableInstance* inst, GameEntity* ent) {
  if (DObj* obj = Com_GetServerDObj(ent->s.number)) DObj_SetHidePartBits(obj, inst->hiddenParts);
  G_SetEntityHiddenParts(ent, inst->hiddenParts);
}

static bool G_HasSeparateBrushes(const ScriptableInstance* inst) {
  // Brush 0 means none, so a prop with brush 12 intact and 0 damaged counts as separate, while 12
  // and 12 does not.
  return inst->intactBrush != inst->damagedBrush && (inst->intactBrush || inst->damagedBrush);
}

static void G_SetBoundsOfModel(GameEntity* ent, const XModel* model) {
  for (int k = 0; k < 3; k++) {
    ent->box.centre[k] = model->bounds.centre[k];
    ent->box.half[k] = model->bounds.halfSize[k];
  }
}

// Rebuilds shape, bounds and contents from the instance's current model, so the model must be set
// first. The intact brush goes with the definition's own model, the damaged brush with any other.
// Without a usable brush the model's bounds serve as a capsule, and without a model the contents
// are 0.
void G_UpdateScriptableEntityCollision(ScriptableInstance* inst, GameEntity* ent) {
  const bool wasLinked = ent->linked;
  // Taken out of the world before its shape and bounds change, and linked again once they are
  // complete.
  SV_UnlinkEntity(ent);
  const uint16_t brush = inst->model == inst->def->model ? inst->intactBrush : inst->damagedBrush;
  bool solidBrush = false;
  if (inst->model && brush && CM_IsValidInlineModel(brush)) {
    ent->shapeKind = SV_SHAPE_BRUSH_MODEL;
    ent->modelIndex = brush;
    CM_GetInlineModelBounds(brush, &ent->box);
    ent->contents = CM_GetInlineModelContents(brush) | kScriptableContents;
    solidBrush = true;
  } else if (inst->model) {
    ent->shapeKind = SV_SHAPE_CAPSULE;
    G_SetBoundsOfModel(ent, inst->model);
    ent->contents = kScriptableContents;
  } else {
    ent->shapeKind = SV_SHAPE_CAPSULE;
    ent->contents = 0;
  }
  SV_LinkEntity(ent);
  // Paths change only for an entity that was already linked, after level start, and only where the
  // two brushes differ; bit 0 of the definition's flags opts out. A brush in place cuts the paths
  // through it, and its absence opens them again.
  if (wasLinked && !G_GetLevel()->initializing && G_HasSeparateBrushes(inst) && !(inst->def->flags & 1)) {
    if (solidBrush) {
      Path_DisconnectPaths(ent);
    } else {
      Path_ConnectPaths(ent);
    }
  }
}

void G_RefreshScriptableModel(int index, GameEntity* ent) {
  ScriptableInstance* inst = G_GetScriptableInstance(index);
  if (!inst || !ent) return;
  if (inst->model) {
    ent->shapeKind = SV_SHAPE_CAPSULE;
    G_SetModel(ent, inst->model->name);
    G_RefreshEntityModel(ent, false);
    // The bits are bone numbers of the previous model, so they are dropped and rebuilt against the
    // new one. Part 0 is not among the parts rebuilt here.
    std::memset(inst->hiddenParts, 0, sizeof(inst->hiddenParts));
    for (int p = 1; p < inst->def->partCount; p++) BG_ScriptableUpdateHiddenParts(inst, p);
    G_StoreScriptableHiddenParts(inst, ent);
  }
  // An entity already linked whose brushes don't differ keeps its present collision.
  if (ent->linked && !G_HasSeparateBrushes(inst)) return;
  G_UpdateScriptableEntityCollision(inst, ent);
}

void G_ScriptableCbUpdateParts(const ScriptableEventContext* ctx) {
  ScriptableInstance* inst = ctx->instance;
  GameEntity* ent = G_GetScriptableEntity(inst);
  if (!inst->model || !ent) return;
  // Starts from the bits in use on the DObj, so that updating one part doesn't lose what the
  // others hide.
  if (const DObj* obj = Com_GetServerDObj(ent->s.number)) DObj_GetHidePartBits(obj, inst->hiddenParts);
  BG_ScriptableUpdateHiddenParts(inst, ctx->partIndex);
  G_StoreScriptableHiddenParts(inst, ent);
}

// ---- entering and leaving states ----

static void G_ThinkBy(GameEntity* ent, int32_t time) {
  if (!ent || time < 1) return;
  if (ent->nextThink == 0 || time < ent->nextThink) ent->nextThink = time;
}

// An inner damage of 0 skips everything, including the notify. The damage and the physics impulse
// start 80 units above the instance's origin, while the bot danger uses the origin itself. Without
// a recorded attacker the entity is its own attacker.
void G_ScriptableExplode(const ScriptableEventContext* ctx, const ScriptableEventDef* ev) {
  const int inner = BG_EventU16(ev, 16);
  if (inner <= 0) return;
  ScriptableInstance* inst = ctx->instance;
  GameEntity* self = G_GetScriptableEntity(inst);
  if (!self) return;
  const float radius = BG_EventU16(ev, 12);
  const float outer = BG_EventU16(ev, 14);
  float origin[3] = {inst->origin[0], inst->origin[1], inst->origin[2] + kExplosionRaise};
  GameEntity* attacker = EntHandle_GetEnt(&inst->attacker);
  if (!attacker) attacker = self;
  const WeaponValue weapon = G_GetWeaponForName("destructible_toy");
  const uint16_t number = self->s.number;
  // The exemption is global to radius damage, so it is switched on for this blast only and must be
  // reset right after it.
  G_SetRadiusDamagePlayerExemption(G_GetLevel()->radiusDamageParam != 0);
  G_ApplyRadiusDamage(origin, self, attacker, static_cast<float>(inner), outer, radius, 1.0f, nullptr, self,
                      MOD_EXPLOSIVE, weapon, false, 1);
  G_SetRadiusDamagePlayerExemption(false);
  VEH_RadiusPhysicsImpulse(origin, 0.0f, radius * 0.99f, false, radius * 0.01f, nullptr);
  if (BG_EventU8(ev, 18)) G_MarkBotDanger(inst->origin, radius, false);
  // The blast may have taken the entity or its attacker with it.
  if (!self->inUse || self->s.number != number) return;
  if (Scr_IsSystemActive()) {
    Scr_PushEntityOrUndefined(attacker->inUse ? attacker : nullptr);
    G_NotifyEntityByName(self, "explode", 1);
  }
}

// The seed is one local stream for the whole state: each timed change draws from it in event
// order, so reordering events changes their delays.
void G_ScriptableEnterState(const ScriptableEventContext* ctx, uint32_t seed) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptablePartDef& part = BG_PartOf(ctx);
  const ScriptableStateDef& state = BG_StateOf(ctx);
  const int32_t now = G_GetLevel()->time;
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    // Looked up again for each event, because an explosion earlier in the list may have freed the
    // entity.
    GameEntity* ent = G_GetScriptableEntity(inst);
    switch (ev->kind) {
      case SCRIPTABLE_EVENT_MODEL:
        inst->model = static_cast<XModel*>(const_cast<void*>(BG_EventPtr(ev, 8)));
        if (ent) G_RefreshScriptableModel(ctx->instanceIndex, ent);
        break;
      case SCRIPTABLE_EVENT_EXPLOSION:
        G_ScriptableExplode(ctx, ev);
        break;
      case SCRIPTABLE_EVENT_DAMAGE_OVER_TIME: {
        BG_ScriptableStartDamageTimer(ctx, ev, now);
        const int avoid = BG_EventU16(ev, 12);
        if (avoid > 0 && BG_BotsEnabled()) {
          BadPlaceArc arc = {};
          std::memcpy(arc.origin, inst->origin, sizeof(arc.origin));
          arc.radius = static_cast<float>(avoid);
          // The arc's height is given as a half: 64 / 2 = 32. A yaw from 0 to 360 makes it a full
          // circle.
          arc.halfHeight = kAvoidHeight * 0.5f;
          arc.yawEnd = 360.0f;
          const int area = BadPlace_CreateArcSlot(0, 0, kAvoidTeams, BADPLACE_FLAG_CODE, &arc);
          // The 4 bytes after the tick timer hold the bad place's index plus one, so index 0 is
          // stored as 1 and 0 means none. G_ScriptableExitState undoes the offset.
          BG_ScriptableSetTimer(inst, BG_EventU8(ev, 14) + 4, area >= 0 ? area + 1 : 0);
        }
        G_ThinkBy(ent, BG_ScriptableGetTimer(inst, BG_EventU8(ev, 14)));
        break;
      }
      case SCRIPTABLE_EVENT_TIMED_STATE_CHANGE:
        // The server doesn't time parts with a networked state; G_ScriptableThinkPart skips the
        // same parts, and the two tests must match.
        if (part.flags & SCRIPTABLE_PART_NET_STATE) break;
        G_ThinkBy(ent, BG_ScriptableStartStateTimer(ctx, ev, now, &seed));
        break;
      default:
        break;
    }
  }
}

// Must run while the part still has the state being left, since the events are read from its
// current state. Clearing the stored index keeps a second exit from deleting a bad place that has
// since reused the slot.
void G_ScriptableExitState(const ScriptableEventContext* ctx) {
  ScriptableInstance* inst = ctx->instance;
  const ScriptableStateDef& state = BG_StateOf(ctx);
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    if (ev->kind != SCRIPTABLE_EVENT_DAMAGE_OVER_TIME || BG_EventU16(ev, 12) == 0) continue;
    const int at = BG_EventU8(ev, 14) + 4;
    const int32_t area = BG_ScriptableGetTimer(inst, at);
    if (area > 0) BadPlace_DeleteByIndex(area - 1);
    BG_ScriptableSetTimer(inst, at, 0);
  }
}

void G_ScriptableCbExitState(const ScriptableEventContext* ctx) { G_ScriptableExitState(ctx); }

void G_ScriptableCbEnterState(const ScriptableEventContext* ctx) {
  // Adding the index gives instances that change state in the same frame different seeds: at time
  // 1000, instances 5 and 6 start from 1005 and 1006.
  uint32_t seed = static_cast<uint32_t>(ctx->instanceIndex + G_GetLevel()->time);
  BG_AdvanceSeed(&seed);
  G_ScriptableEnterState(ctx, seed);
}

// ---- thinking ----

void G_ScriptableThinkPart(ScriptableInstance* inst, int index, int part, GameEntity* ent) {
  // There is no damage record for a timer, so code reached through this context has to cope with a
  // null one.
  const ScriptableEventContext ctx = {0, &g_scriptableServerCallbacks, inst, nullptr, index, part, inst->entityNumber};
  const ScriptablePartDef& def = inst->def->parts[part];
  const ScriptableStateDef& state = BG_StateOf(&ctx);
  const int32_t now = G_GetLevel()->time;
  for (int e = 0; e < state.eventCount; e++) {
    const ScriptableEventDef* ev = &state.events[e];
    int32_t next = 0;
    if (ev->kind == SCRIPTABLE_EVENT_DAMAGE_OVER_TIME) {
      // Once the state has changed, the remaining events belong to the old state and must not run.
      if (BG_ScriptableRunDamageTimer(&ctx, ev, now, &next)) return;
      G_ThinkBy(ent, next);
    } else if (ev->kind == SCRIPTABLE_EVENT_TIMED_STATE_CHANGE && !(def.flags & SCRIPTABLE_PART_NET_STATE)) {
      if (BG_ScriptableRunStateTimer(&ctx, ev, now, &next)) return;
      G_ThinkBy(ent, next);
    }
  }
}

void G_ScriptableThink(GameEntity* ent) {
  int index;
  if (!G_GetScriptableIndex(ent, &index)) return;
  ScriptableInstance* inst = G_GetScriptableInstance(index);
  if (!inst->def) return;
  for (int p = 0; p < inst->def->serverPartCount; p++) {
    G_ScriptableThinkPart(inst, index, p, ent);
    // A part's timers can set off an explosion or a script that frees the entity, and the
    // remaining parts then have nothing to run on.
    if (!ent->inUse) return;
  }
}

// ---- script notifies ----

void G_NotifyScriptableStateChanged(const ScriptableInstance* inst, GameEntity* ent, GameEntity* attacker,
                                    int oldState, int newState, WeaponValue weapon, uint32_t meansOfDeath) {
  if (!Scr_IsSystemActive() || !inst->def->partCount) return;
  // Scripts woken by the first notify may free the entity and let its slot be reused. The use
  // count tells a new occupant from the old one, which the number alone can't.
  const uint16_t number = ent->s.number;
  const uint32_t useCount = ent->useCount;
  const ScriptablePartDef& base = inst->def->parts[0];
  const uint32_t name = base.states[BG_ScriptablePartState(inst->partStates[0])].name;
  Scr_PushWeaponName(weapon, false, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  Scr_PushEntityOrUndefined(attacker);
  if (name) {
    Scr_AddConstString(name);
  } else {
    Scr_AddUndefined();
  }
  Scr_AddInt(newState);
  Scr_AddInt(oldState);
  G_NotifyEntityByName(ent, "state_changed", 6);
  // With four states, changing to state 2 stops here (3 < 4), while state 3 goes on to "death".
  if (newState + 1 < base.stateCount) return;
  if (!ent->inUse || ent->s.number != number || ent->useCount != useCount) return;
  if (attacker && !attacker->inUse) attacker = nullptr;
  Scr_PushWeaponName(weapon, false, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  Scr_PushEntityOrUndefined(attacker);
  G_NotifyEntityByName(ent, "death", 3);
}

// Only instances with a targetname notify scripts. "damage" is sent even when the state stays the
// same, the state notify only when it differs. Without a damage record the entity is its own
// attacker, the direction is zero and the point is the instance's origin.
void G_ScriptableCbDamaged(const ScriptableEventContext* ctx, int amount, int oldState, int newState) {
  const ScriptableInstance* inst = ctx->instance;
  if (!inst->targetname) return;
  GameEntity* ent = G_GetScriptableEntity(inst);
  if (!ent) return;
  const ScriptableDamageInfo* d = ctx->damage;
  GameEntity* attacker = d ? const_cast<GameEntity*>(d->attacker) : ent;
  float dir[3] = {};
  float point[3];
  for (int k = 0; k < 3; k++) {
    // The full vector from start to hit, not normalised: from (0, 0, 0) to (100, 0, 0) it is (100,
    // 0, 0).
    if (d) dir[k] = d->hit[k] - d->start[k];
    point[k] = d ? d->hit[k] : inst->origin[k];
  }
  const uint32_t mod = d ? d->meansOfDeath : 0;
  const WeaponValue weapon = d ? d->weapon : 0;
  const uint16_t number = ent->s.number;
  const uint32_t useCount = ent->useCount;
  G_NotifyDamage("damage", ent, attacker, dir, point, amount, mod, d ? d->flags : 0, d ? d->attachedSlot : 0,
                 d ? d->hitPart : 0, weapon, d ? d->alternate != 0 : false);
  if (oldState == newState) return;
  if (!ent->inUse || ent->s.number != number || ent->useCount != useCount) return;
  // The "damage" notify may have run scripts that freed the attacker, which is then passed on as
  // null.
  if (attacker && !attacker->inUse) attacker = nullptr;
  G_NotifyScriptableStateChanged(inst, ent, attacker, oldState, newState, weapon, mod);
}

// ---- bot dangers ----

void G_RegisterScriptableBotDangers() {
  GameLevel* level = G_GetLevel();
  for (int n = 0; n < level->num_entities; n++) {
    GameEntity* ent = &G_GetEntities()[n];
    int index;
    if (!ent->inUse || !G_GetScriptableIndex(ent, &index)) continue;
    const ScriptableInstance* inst = G_GetScriptableInstance(index);
    const ScriptableDef* def = inst->def;
    if (!def) continue;
    for (int p = 0; p < def->partCount; p++) {
      const ScriptablePartDef& part = def->parts[p];
      for (int s = 0; s < part.stateCount; s++) {
        const ScriptableStateDef& state = part.states[s];
        for (int e = 0; e < state.eventCount; e++) {
          const ScriptableEventDef* ev = &state.events[e];
          if (ev->kind == SCRIPTABLE_EVENT_EXPLOSION && BG_EventU8(ev, 18)) {
            // Uses the same unraised origin and radius as G_ScriptableExplode, which makes the
            // matching call with false; keep the two in step.
            G_MarkBotDanger(inst->origin, BG_EventU16(ev, 12), true);
          }
        }
      }
    }
  }
}
