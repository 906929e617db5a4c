/*
 * Runs scriptables, objects made of parts that each hold a state and some health, and takes damage
 * through those parts. At level start the map's instances are checked, given network slots and,
 * past the reserved ones, an entity each. Damage enters through G_DamageScriptable, is packed into
 * one record, spread over the parts by hit or by splash, and moves a part on through its states
 * while callbacks run the events. The BG_ functions work for server and client, told apart by the
 * side in the record, while the G_ functions own the server's instances in s_scr. Agents and their
 * corpses borrow reserved instances by entity number.
 */
#include "game/g_scriptable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "game/g_bullet.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_model.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "game/g_snapshot_parts.h"
#include "script/scr_stringlist.h"

constexpr int kMaxParts = 32;  // the most parts the splash code measures
// Sizes the slot table, and G_SpawnScriptables stops at this index even if the map holds more
// instances.
constexpr int kMaxInstances = 65000;
constexpr uint8_t kDestructibleHandler = 24;
constexpr uint32_t kScriptableContents = 0x2080;
// Numbers below this count as clients wherever an attacker or an owner is judged.
constexpr int kFirstAgentEntity = 18;
constexpr int kFirstAgentCorpseEntity = 50;

// Server state for the current level. The map records are used in place and not owned here.
// G_InitScriptablesFrom must set this up before another function reads it.
struct ScriptableGlobals {
  ScriptableMapData* map;
  int netSlots;  // the running networked slot counter
  // The first network slot of each instance; the slot of part p is this value plus p.
  int firstSlot[kMaxInstances];
};
static ScriptableGlobals s_scr;

// ---- definitions ----

bool BG_ScriptableStateAccepts(const ScriptableStateDef* state, int mask) {
  // The mask holds two groups, bits 0 to 2 and bits 3 to 5, and the state must share a bit with it
  // in both. Mask 9 (1 and 8) passes a damageMask of 9, but a damageMask of 1 shares just the low
  // group and refuses it.
  const int shared = state->damageMask & mask;
  return (shared & 7) && (shared & 56);
}

static bool BG_ScriptableTimerFits(const ScriptableDef* def, uint8_t offset) {
  // A timer takes four bytes, so with 8 bytes of event data the last offset that fits is 4. The
  // sum is done in int and cannot wrap at 255.
  return offset + 4 <= def->eventDataSize;
}

// The event's own block of event data lies inside the instance's.
static bool BG_ScriptableEventFits(const ScriptableDef* def, const ScriptablePartDef& part,
                                   const ScriptableEventDef* ev) {
  // Here at is the position, inside the event record, of the byte that holds the block's offset,
  // and size is the block's length. An at of -1 means that the event needs no block.
  int at = -1, size = 0;
  switch (ev->kind) {
    case SCRIPTABLE_EVENT_EFFECT:
      // An effect event uses a block just when its 16-bit value at 20 is not zero.
      if (BG_EventU16(ev, 20)) at = 22, size = 4;
      break;
    case SCRIPTABLE_EVENT_ANIMATION: at = 19, size = 16; break;
    case SCRIPTABLE_EVENT_DAMAGE_OVER_TIME: at = 14, size = 8; break;
    case SCRIPTABLE_EVENT_LIGHT: at = 13, size = 32; break;
    case SCRIPTABLE_EVENT_SUN: at = 12, size = 52; break;
    case SCRIPTABLE_EVENT_MOVE:
    case SCRIPTABLE_EVENT_ROTATE: at = 25, size = 32; break;
    case SCRIPTABLE_EVENT_TIMED_STATE_CHANGE:
      // The state to change to must be one of this part's own, and both timer slots must fit,
      // since a timed change relies on them.
      if (BG_EventU8(ev, 8) >= part.stateCount) return false;
      if (!BG_ScriptableTimerFits(def, part.timerSlotA) || !BG_ScriptableTimerFits(def, part.timerSlotB)) return false;
      at = 9, size = 4;
      break;
    default:
      if (ev->kind >= SCRIPTABLE_EVENT_KIND_COUNT) return false;
      break;
  }
  // The offset is read from the event itself: a light event whose byte at 13 is 40 needs 40 + 32 =
  // 72 bytes of event data.
  return at < 0 || BG_EventU8(ev, at) + size <= def->eventDataSize;
}

// Checks the records once so that later code can index them without tests. G_SpawnScriptables
// raises an error on a bad definition, and G_LinkReservedScriptable ignores it.
bool BG_ScriptableDefIsValid(const ScriptableDef* def) {
  if (!def) return false;
  // The counts must nest: replicated parts within server parts within all parts, at most 32. The
  // fixed arrays in BG_ScriptableApplyDamage are indexed by partCount and rely on this limit.
  if (def->partCount > kMaxParts || def->serverPartCount > def->partCount ||
      def->replicatedPartCount > def->serverPartCount) {
    return false;
  }
  if (def->partCount && !def->parts) return false;
  if (def->notetrackCount && !def->notetracks) return false;
  for (int p = 0; p < def->partCount; p++) {
    const ScriptablePartDef& part = def->parts[p];
    // A part needs at least one state because a reset reads state 0 without a test.
    if (part.stateCount < 1 || part.stateCount > SCRIPTABLE_MAX_STATES || !part.states) return false;
    if (!BG_ScriptableTimerFits(def, part.timerSlotA) || !BG_ScriptableTimerFits(def, part.timerSlotB)) {
      // Parts without timed events may leave both slots at 0 with no event data.
      if (def->eventDataSize != 0 || part.timerSlotA || part.timerSlotB) return false;
    }
    for (int s = 0; s < part.stateCount; s++) {
      const ScriptableStateDef& state = part.states[s];
      if (state.eventCount && !state.events) return false;
      for (int e = 0; e < state.eventCount; e++) {
        if (!BG_ScriptableEventFits(def, part, &state.events[e])) return false;
      }
    }
  }
  return true;
}

// A number read as atoi does; a text that reads as 0 other than "0" itself names nothing.
static int BG_ScriptableIndexOfText(const char* text, int count) {
  if (!text) return -1;
  const int n = std::atoi(text);
  if (n == 0 && std::strcmp(text, "0") != 0) return -1;
  // With a count of 3, "2" gives 2 and "3" gives -1. A text such as "00" is refused above, because
  // it reads as 0 but is not "0".
  return n >= 0 && n < count ? n : -1;
}

int BG_ScriptableFindPart(const ScriptableDef* def, const char* name) {
  // A name that is no known script string gives 0, which skips the loop and leaves the reading as
  // a number. A part whose name matches wins over an index of the same text.
  const uint32_t str = SL_FindString(name);
  for (int p = 0; str && p < def->partCount; p++) {
    if (def->parts[p].name == str) return p;
  }
  return BG_ScriptableIndexOfText(name, def->partCount);
}

int BG_ScriptableFindState(const ScriptablePartDef* part, const char* name) {
  const uint32_t str = SL_FindString(name);
  for (int s = 0; str && s < part->stateCount; s++) {
    if (part->states[s].name == str) return s;
  }
  return BG_ScriptableIndexOfText(name, part->stateCount);
}

// ---- state changes ----

static ScriptablePartState& BG_PartStateOf(const ScriptableEventContext* ctx) {
  // Neither the instance nor the part index is tested, so a context must be built for a part that
  // exists.
  return ctx->instance->partStates[ctx->partIndex];
}

static const ScriptablePartDef& BG_PartDefOf(const ScriptableEventContext* ctx) {
  return ctx->instance->def->parts[ctx->partIndex];
}

static void BG_SetState(ScriptablePartState& ps, int state) {
  // The state lives in the upper four bits, so indices run from 0 to 15, and the lower four bits
  // are kept. Setting state 3 in 0x25 gives 0x35.
  ps.state = static_cast<uint8_t>((state << 4) | (ps.state & 0xF));
}

static void BG_Call(void (*cb)(const ScriptableEventContext*), const ScriptableEventContext* ctx) {
  if (cb) cb(ctx);
}

// Takes health from a part and moves it through as many states as the damage covers. The result is
// true just when the state changed; a part that merely lost health, refused the damage or ran out
// in its last state gives false.
bool BG_ScriptableDamagePart(const ScriptableEventContext* ctx, int mask, int amount) {
  ScriptablePartState& ps = BG_PartStateOf(ctx);
  const ScriptablePartDef& part = BG_PartDefOf(ctx);
  const ScriptableCallbacks* cb = ctx->callbacks;
  int s = BG_ScriptablePartState(ps);
  // A part with no health left takes no more damage, so a state defined with zero health can be
  // left by a direct state change but not by a hit.
  if (ps.health == 0 || s >= part.stateCount || !BG_ScriptableStateAccepts(&part.states[s], mask)) return false;
  const int oldState = s;
  // The result may be negative, and that remainder is what carries into the next state.
  int r = ps.health - amount;
  if (r >= 1) {
    ps.health = static_cast<uint16_t>(r);
    if (cb->damaged) cb->damaged(ctx, amount, s, s);
    return false;
  }
  if (s == part.stateCount - 1) {
    // No state follows: the last state runs out of health and stays.
    ps.health = 0;
    if (cb->damaged) cb->damaged(ctx, amount, s, s);
    return false;
  }
  // Each pass moves one state on and the last state breaks out, so the loop ends. The exit
  // callback runs while the old state is still stored, the enter callback once the new state and
  // its health are set.
  for (;;) {
    BG_Call(cb->exitState, ctx);
    s++;
    BG_SetState(ps, s);
    const ScriptableStateDef& state = part.states[s];
    // The rest of the damage falls through a passing state to the next.
    if (state.health == 0) {
      ps.health = 0;
    } else {
      // With 50 health and 80 damage r is -30, so a next state of 100 health starts at 70. If that
      // state has just 20, r becomes -10, its health is 0 and the loop goes on with the 10 left
      // over.
      r += state.health;
      ps.health = static_cast<uint16_t>(r > 0 ? r : 0);
    }
    BG_Call(cb->enterState, ctx);
    if (s == part.stateCount - 1) break;
    // A state that does not accept this damage drops the remainder and starts with its full
    // health. If that health is 0 the loop still passes on, now with nothing left to carry.
    if (!BG_ScriptableStateAccepts(&state, mask)) {
      r = state.health;
      ps.health = static_cast<uint16_t>(r);
    }
    if (r > 0 && state.health != 0) break;
  }
  // The base part is skipped here; this refresh is for changes of the other parts.
  if (ctx->partIndex != 0) BG_Call(cb->updateParts, ctx);
  if (cb->damaged) cb->damaged(ctx, amount, oldState, s);
  // The state is published once, after the loop, so states passed on the way are not sent from
  // here.
  BG_Call(cb->netState, ctx);
  return true;
}

// Puts a part straight into a state, with the exit and enter callbacks around the change. An index
// out of range does nothing. It does not call netState, so a caller that needs clients to know
// must publish the part itself.
void BG_ScriptableSetPartState(const ScriptableEventContext* ctx, int state, int carry) {
  ScriptablePartState& ps = BG_PartStateOf(ctx);
  const ScriptablePartDef& part = BG_PartDefOf(ctx);
  if (state < 0 || state >= part.stateCount) return;
  BG_Call(ctx->callbacks->exitState, ctx);
  BG_SetState(ps, state);
  const int health = part.states[state].health;
  // A carry of -30 into a state of 100 health gives 70, and -120 gives 0 after the clamp. A state
  // without health stays at 0 whatever the carry. The upper clamp keeps the sum from wrapping in
  // 16 bits.
  const int h = health ? health + carry : 0;
  ps.health = static_cast<uint16_t>(h > 0 ? (h < 0xFFFF ? h : 0xFFFF) : 0);
  BG_Call(ctx->callbacks->enterState, ctx);
}

// ---- damage ----

static bool BG_IsExplosiveMeansOfDeath(uint32_t mod) {
  // The range test depends on the order of the enum: what stands between MOD_GRENADE and
  // MOD_PROJECTILE_SPLASH counts as explosive too.
  return mod == MOD_EXPLOSIVE_BULLET || (mod >= MOD_GRENADE && mod <= MOD_PROJECTILE_SPLASH) || mod == MOD_EXPLOSIVE;
}

// The explosive-bullet weapon field: its damage factor.
constexpr int kFieldExplosiveBulletFactor = 2704;

float BG_GetWeaponExplosiveBulletDamage(WeaponValue weapon, bool alternate) {
  // Three factors are multiplied: the weapon's damage, its own factor and a server-wide setting,
  // so a zero in one of them removes the damage.
  return static_cast<float>(BG_GetWeaponDamage(weapon, alternate)) *
         BG_GetWeaponFloatField(weapon, alternate, kFieldExplosiveBulletFactor) *
         Dvar_GetFloatByHash(G_DVAR_EXPLOSIVE_BULLET_DAMAGE);
}

void BG_GetWeaponExplosionDamages(WeaponValue weapon, bool, int* inner, int* outer) {
  // A weapon without a missile definition gives zero for both damages, so callers can add them
  // without a test.
  const MissileWeaponDef* def = G_GetMissileWeaponDef(weapon);
  *inner = def ? def->explosionInnerDamage : 0;
  *outer = def ? def->explosionOuterDamage : 0;
}

int BG_ScriptableWeaponDamage(WeaponValue weapon, bool alternate, uint32_t meansOfDeath) {
  if (meansOfDeath == MOD_MELEE) return BG_GetWeaponMeleeDamage(weapon, alternate);
  // This must come before the explosive test below, which also covers explosive bullets and would
  // add the blast damage. The fraction is cut off.
  if (meansOfDeath == MOD_EXPLOSIVE_BULLET) {
    return static_cast<int>(BG_GetWeaponExplosiveBulletDamage(weapon, alternate));
  }
  int damage = BG_GetWeaponDamage(weapon, alternate);
  if (BG_IsExplosiveMeansOfDeath(meansOfDeath)) {
    int inner, outer;
    BG_GetWeaponExplosionDamages(weapon, alternate, &inner, &outer);
    // The blast adds to the direct damage: 40 with an inner damage of 100 gives 140. The outer
    // damage is not used here.
    damage += inner;
  }
  return damage;
}

static int BG_ScriptableAttackerBit(const ScriptableDamageInfo* info) {
  // The number decides first, so a client number is enough even when the attacker pointer is null.
  // The pointer is needed just for the second test.
  if (info->attackerNumber >= 0 && info->attackerNumber < kFirstAgentEntity) return SCRIPTABLE_DAMAGE_BY_CLIENT;
  if (info->attacker && (info->attacker->s.eType == ET_PLAYER || info->attacker->s.eType == ET_AGENT)) {
    return SCRIPTABLE_DAMAGE_BY_PLAYER_OR_AGENT;
  }
  return SCRIPTABLE_DAMAGE_BY_OTHER;
}

static ScriptableEventContext BG_DamageContext(const ScriptableDamageInfo* info, int part) {
  // The values are given by position and must follow the field order of ScriptableEventContext, as
  // in G_ServerContext.
  return {static_cast<int>(info->side), info->callbacks, info->instance, info, static_cast<int>(info->instanceIndex),
          part, info->entityNumber};
}

void BG_ScriptableDamagePartScaled(const ScriptableDamageInfo* info, int part, float scale) {
  const ScriptableDef* def = info->instance->def;
  // The client leaves the server's parts alone.
  if (info->side != 0 && (def->parts[part].flags & SCRIPTABLE_PART_NETWORKED)) return;
  int amount = static_cast<int>(static_cast<float>(info->damage) * scale);
  // A hit costs at least 1: 10 damage at a scale of 0.05 is cut to 0 and raised to 1. Callers must
  // therefore skip a part whose scale is 0 instead of passing it on.
  if (amount < 1) amount = 1;
  // One bit for the kind of damage and one for the attacker, the two things a state's damageMask
  // is tested against.
  const int mask = (info->meansOfDeath == MOD_MELEE ? SCRIPTABLE_DAMAGE_MELEE : SCRIPTABLE_DAMAGE_DIRECT) |
                   BG_ScriptableAttackerBit(info);
  const ScriptableEventContext ctx = BG_DamageContext(info, part);
  BG_ScriptableDamagePart(&ctx, mask, amount);
}

static const ScriptableStateDef& BG_CurrentState(const ScriptableInstance* inst, int part) {
  // There is no range check, so the stored state must lie below the part's stateCount.
  return inst->def->parts[part].states[BG_ScriptablePartState(inst->partStates[part])];
}

// The part whose current state's tag was hit; 0 for the base part or none.
static int BG_ScriptableHitPart(const ScriptableDamageInfo* info) {
  const ScriptableInstance* inst = info->instance;
  const uint32_t hit = info->hitPart;
  if (!hit || hit == scr_const.tag_body || hit == scr_const.body_animate_jnt || inst->def->partCount < 2) return 0;
  // The search starts at 1 because 0 already stands for the base part. Tags are those of the
  // current states, so the same bone can belong to another part after a change; if two parts share
  // a tag, the lower index wins.
  for (int p = 1; p < inst->def->partCount; p++) {
    if (BG_CurrentState(inst, p).tag == hit) return p;
  }
  return 0;
}

// The model a part-0 state shows: that of its most recent model event, else the definition's.
static const XModel* BG_EffectiveModel(const ScriptableDef* def, int state) {
  const ScriptablePartDef& part = def->parts[0];
  // Goes back from the given state to state 0, and within a state from its last event to its
  // first. If state 2 has no model event and state 1 has two, the second one of state 1 is used.
  for (int s = state; s >= 0; s--) {
    const ScriptableStateDef& st = part.states[s];
    for (int e = st.eventCount - 1; e >= 0; e--) {
      if (st.events[e].kind == SCRIPTABLE_EVENT_MODEL) return static_cast<const XModel*>(BG_EventPtr(&st.events[e], 8));
    }
  }
  return def->model;
}

static ScriptableTagPositionFn s_clientTagPosition;

void BG_SetScriptableClientTagPosition(ScriptableTagPositionFn fn) { s_clientTagPosition = fn; }

static bool BG_ScriptableTagPosition(int side, int entityNumber, uint32_t tag, float* out) {
  if (side == 0) return G_GetEntityTagPos(0, entityNumber, tag, out);
  // Without a registered function a client lookup fails, and out is left as it was.
  return s_clientTagPosition && s_clientTagPosition(side, entityNumber, tag, out);
}

static float BG_Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Measures each part from the start of the damage, fills both arrays and returns the smallest
// distance. The arrays need room for 32 entries. The count tells over how many states with health
// a part keeps its present look, and the splash damage is multiplied by it.
float BG_ScriptablePartDistances(const ScriptableDamageInfo* info, float* distance, int* count) {
  const ScriptableInstance* inst = info->instance;
  const ScriptableDef* def = inst->def;
  const int parts = def->partCount < kMaxParts ? def->partCount : kMaxParts;
  const int current = BG_ScriptablePartState(inst->partStates[0]);
  const XModel* shown = BG_EffectiveModel(def, current);
  distance[0] = BG_Distance(info->start, inst->origin);
  count[0] = 0;
  for (int s = 0; s < def->parts[0].stateCount; s++) {
    // For the base part the look is the model. With three states of which the first two have
    // health and show the current model, the count is 2.
    if (def->parts[0].states[s].health && BG_EffectiveModel(def, s) == shown) count[0]++;
  }
  float nearest = distance[0];
  for (int p = 1; p < parts; p++) {
    const ScriptablePartDef& part = def->parts[p];
    const uint32_t tag = BG_CurrentState(inst, p).tag;
    distance[p] = 0.0f;
    count[p] = 0;
    // A part with no tag in its current state keeps a count of 0, so it takes no splash from a
    // real entity, and it does not lower the nearest distance.
    if (!tag) continue;
    float at[3];
    if (BG_ScriptableTagPosition(static_cast<int>(info->side), info->entityNumber, tag, at)) {
      distance[p] = BG_Distance(info->start, at);
    }
    for (int s = 0; s < part.stateCount; s++) {
      // For the other parts the look is the tag, compared with that of the current state.
      if (part.states[s].tag == tag && part.states[s].health) count[p]++;
    }
    if (distance[p] < nearest) nearest = distance[p];
  }
  return nearest;
}

static bool BG_AllPartsNetworked(const ScriptableDef* def) {
  for (int p = 0; p < def->partCount; p++) {
    if (!(def->parts[p].flags & SCRIPTABLE_PART_NETWORKED)) return false;
  }
  return true;
}

// Gives each part its own share of an explosion. For a real entity the share falls with distance
// and grows with the part's count; for other entity numbers each part gets the full splash.
void BG_ScriptableSplashDamage(const ScriptableDamageInfo* info) {
  const ScriptableInstance* inst = info->instance;
  const ScriptableDef* def = inst->def;
  const bool client = info->side != 0;
  if (client && BG_AllPartsNetworked(def)) return;
  // Splash starts at 2.75 times the damage, cut to a whole number: 100 gives 275.
  int splash = static_cast<int>(static_cast<float>(info->damage) * 2.75f);
  if (splash < 1) splash = 1;
  const int mask = SCRIPTABLE_DAMAGE_SPLASH | BG_ScriptableAttackerBit(info);
  const int parts = def->partCount < kMaxParts ? def->partCount : kMaxParts;
  float distance[kMaxParts];
  int count[kMaxParts];
  const bool real = info->entityNumber >= 0 && info->entityNumber < SCRIPTABLE_FIRST_DYNAMIC_ENTITY;
  // Distances are taken before a part is hurt, because a state change can alter tags and models.
  // Without a real entity both arrays stay unset, so they may be read just when real is true.
  const float nearest = real ? BG_ScriptablePartDistances(info, distance, count) : 0.0f;
  for (int p = 0; p < parts; p++) {
    if (client && (def->parts[p].flags & SCRIPTABLE_PART_NETWORKED)) continue;
    int amount = splash;
    if (real) {
      // Take a splash of 275 and a nearest distance of 100. A part at 100 with count 2 gets (275 -
      // (140 - 100)) * 2 = 470, one at 250 with count 1 gets 275 - (350 - 100) = 25, and one at
      // 300 comes out negative and is skipped.
      amount = static_cast<int>((static_cast<float>(splash) - (distance[p] * 1.4f - nearest)) *
                                static_cast<float>(count[p]));
    }
    if (amount <= 0) continue;
    const ScriptableEventContext ctx = BG_DamageContext(info, p);
    BG_ScriptableDamagePart(&ctx, mask, amount);
  }
}

// Chooses between splash and a direct hit and reports a change of state. Loss of health alone
// gives false. After an explosion a change in one of the parts is enough; after a direct hit the
// answer is about the part that was hit, or the base part.
bool BG_ScriptableApplyDamage(const ScriptableDamageInfo* info) {
  const ScriptableInstance* inst = info->instance;
  if (!inst->def || !inst->def->partCount) return false;
  uint8_t before[kMaxParts];
  // Just the upper four bits are kept, since they hold the state; a change in the lower bits must
  // not count.
  for (int p = 0; p < inst->def->partCount; p++) before[p] = inst->partStates[p].state & 0xF0;
  if (BG_IsExplosiveMeansOfDeath(info->meansOfDeath)) {
    BG_ScriptableSplashDamage(info);
    for (int p = 0; p < inst->def->partCount; p++) {
      if ((inst->partStates[p].state & 0xF0) != before[p]) return true;
    }
    return false;
  }
  const int hitPart = BG_ScriptableHitPart(info);
  if (hitPart) {
    // Scales are fractions of 255: a value of 51 is 0.2, so 60 damage passes 12 on to the base
    // part. It is read before the hit part is damaged, as that may change its state and with it
    // the scale.
    const float parentScale = BG_CurrentState(inst, hitPart).parentDamageScale / 255.0f;
    // A scale of 0 must not reach the call, which would raise the amount to 1.
    if (parentScale > 0.0f) BG_ScriptableDamagePartScaled(info, 0, parentScale);
    BG_ScriptableDamagePartScaled(info, hitPart, 1.0f);
  } else {
    BG_ScriptableDamagePartScaled(info, 0, 1.0f);
    // A hit on the base part spreads to the others, each by the scale of its current state, read
    // after the base part has taken its damage.
    for (int p = 1; p < inst->def->partCount; p++) {
      const float childScale = BG_CurrentState(inst, p).childDamageScale / 255.0f;
      if (childScale > 0.0f) BG_ScriptableDamagePartScaled(info, p, childScale);
    }
  }
  const int result = hitPart;
  return (inst->partStates[result].state & 0xF0) != before[result];
}

// ---- server instances ----

const ScriptableMapData* G_GetScriptableMapData() { return s_scr.map; }

static int G_ScriptableCount() { return s_scr.map ? static_cast<int>(s_scr.map->instanceCount) : 0; }

ScriptableInstance* G_GetScriptableInstance(int index) {
  // Callers may pass SCRIPTABLE_NONE or an index out of range and get null. Without a map the
  // count is 0, so each index fails here before the map is read.
  if (index < 0 || index >= G_ScriptableCount()) return nullptr;
  return &s_scr.map->instances[index];
}

int G_GetScriptableFirstSlot(int index) {
  return index >= 0 && index < kMaxInstances ? s_scr.firstSlot[index] : G_SCRIPTABLE_NO_SLOT;
}

static int G_ReservedCount() {
  if (!s_scr.map) return 0;
  const uint32_t n = s_scr.map->reservedCount;
  // Limited to the instances that exist: 20 reserved in a map with 12 instances gives 12.
  return static_cast<int>(n < s_scr.map->instanceCount ? n : s_scr.map->instanceCount);
}

// The reserved index of an agent or agent corpse entity, by type and number; -1 otherwise.
static int G_ReservedIndexOf(const GameEntity* ent) {
  const int n = ent->s.number;
  // Type and number must both fit. Agent 20 has index 2, and corpse 53 has index 3 after the block
  // of agents.
  if (ent->s.eType == ET_AGENT && n >= kFirstAgentEntity && n < kFirstAgentEntity + SCRIPTABLE_RESERVED_AGENTS) {
    return n - kFirstAgentEntity;
  }
  if (ent->s.eType == ET_AGENT_CORPSE && n >= kFirstAgentCorpseEntity &&
      n < kFirstAgentCorpseEntity + SCRIPTABLE_RESERVED_CORPSES) {
    return n - kFirstAgentCorpseEntity + SCRIPTABLE_RESERVED_AGENTS;
  }
  return -1;
}

// Finds the instance of an entity, by number for agents and corpses and by the stored index for
// script movers. On failure index holds SCRIPTABLE_NONE.
bool G_GetScriptableIndex(const GameEntity* ent, int* index) {
  *index = SCRIPTABLE_NONE;
  const int reserved = G_ReservedIndexOf(ent);
  if (reserved >= 0) {
    // A reserved instance belongs to the entity just while its entity number is linked;
    // G_UnlinkReservedScriptable breaks this match.
    if (reserved >= G_ReservedCount() || s_scr.map->instances[reserved].entityNumber != ent->s.number) return false;
    *index = reserved;
    return true;
  }
  if (ent->s.eType != ET_SCRIPTMOVER) return false;
  // The index is stored plus one, so that 0 can mean none: a stored 6 is instance 5.
  const uint32_t plusOne = ent->s.typeData[SCRIPTABLE_TD_INDEX];
  if (plusOne == 0 || plusOne > static_cast<uint32_t>(G_ScriptableCount())) return false;
  *index = static_cast<int>(plusOne - 1);
  return true;
}

bool G_IsScriptableEntity(const GameEntity* ent) {
  int index;
  return G_GetScriptableIndex(ent, &index);
}

bool G_IsReservedScriptableEntity(const GameEntity* ent) {
  int index;
  return G_ReservedIndexOf(ent) >= 0 && G_GetScriptableIndex(ent, &index);
}

static void G_PublishScriptablePart(const ScriptableInstance* inst, int index, int part) {
  const ScriptableDef* def = inst->def;
  // Slots exist just for the first replicatedPartCount parts, so a later part would write into the
  // slots of the next instance.
  if (part >= def->replicatedPartCount || !(def->parts[part].flags & SCRIPTABLE_PART_NETWORKED)) return;
  // An instance whose first slot is 40 keeps part 2 in slot 42.
  const int slot = s_scr.firstSlot[index] + part;
  G_MarkScriptablePartChanged(slot, G_WriteScriptablePartNetState(slot, BG_ScriptablePartState(inst->partStates[part])));
}
static void G_ScriptableCbNetState(const ScriptableEventContext* ctx) {
  G_PublishScriptablePart(ctx->instance, ctx->instanceIndex, ctx->partIndex);
}

// The order must follow the fields of ScriptableCallbacks, as the functions are given by position.
const ScriptableCallbacks g_scriptableServerCallbacks = {G_ScriptableCbExitState, G_ScriptableCbEnterState,
                                                         G_ScriptableCbUpdateParts, G_ScriptableCbNetState,
                                                         G_ScriptableCbDamaged};

static ScriptableEventContext G_ServerContext(ScriptableInstance* inst, int index, int part) {
  // The null is the damage record: callbacks run from here have no hit behind them and must not
  // expect one.
  return {0, &g_scriptableServerCallbacks, inst, nullptr, index, part, inst->entityNumber};
}

static void G_SpawnScriptableEntity(ScriptableInstance* inst, int index) {
  GameEntity* ent = G_Spawn();
  ent->codeClassname = scr_const.scriptable;
  ent->classname = scr_const.scriptable;
  ent->s.eType = ET_SCRIPTMOVER;
  ent->handlerId = kDestructibleHandler;
  ent->s.otherEntityNum = static_cast<int16_t>(ENTITYNUM_NONE);
  ent->nextThink = 0;
  ent->contents = kScriptableContents;
  ent->takeDamage = 1;  // hits reach the parts through the damage entry
  G_SetEntityOrigin(ent, inst->origin);
  G_SetEntityAngles(ent, inst->angles);
  ent->targetname = inst->targetname;
  // When the intact and damaged brushes differ, collision depends on the state. The entity is then
  // marked through flags, and its collision is updated below even if it is already linked.
  const bool separateBrushes = inst->intactBrush != inst->damagedBrush && (inst->intactBrush || inst->damagedBrush);
  if (separateBrushes) {
    ent->flags |= 0x18000000;
  } else {
    ent->s.eFlags |= 0x20000000;
  }
  inst->model = inst->def->model;
  inst->nextActive = SCRIPTABLE_NONE;
  inst->entityNumber = ent->s.number;
  inst->attacker = {};  // the handle nodes were reset with the level
  // Stored plus one for G_GetScriptableIndex, which takes 0 as no scriptable.
  ent->s.typeData[SCRIPTABLE_TD_INDEX] = static_cast<uint32_t>(index + 1);
  if (inst->model) {
    G_SetModel(ent, inst->model->name);
    G_RefreshEntityModel(ent, false);
  }
  // The instance's model and entity number are set by now, and the update works from the instance.
  // It also covers an entity that nothing above has linked.
  if (!ent->linked || separateBrushes) G_UpdateScriptableEntityCollision(inst, ent);
}

// Model events change the entity's model later in the level, when no new name may be cached.
static void G_CacheScriptableModels(const ScriptableDef* def) {
  if (def->model) G_ModelIndexForName(def->model->name);
  for (int p = 0; p < def->partCount; p++) {
    const ScriptablePartDef& part = def->parts[p];
    for (int s = 0; s < part.stateCount; s++) {
      for (int e = 0; e < part.states[s].eventCount; e++) {
        const ScriptableEventDef* ev = &part.states[s].events[e];
        const XModel* model = static_cast<const XModel*>(BG_EventPtr(ev, 8));
        // The pointer at 8 has a meaning just for model events, so the kind is tested before it is
        // followed.
        if (ev->kind == SCRIPTABLE_EVENT_MODEL && model && model->name) G_ModelIndexForName(model->name);
      }
    }
  }
}

// Parts from state 0 with the enter events of state 0.
static void G_ResetScriptableParts(ScriptableInstance* inst, int index) {
  const ScriptableDef* def = inst->def;
  GameEntity* ent = G_GetScriptableEntity(inst);
  // All parts are set back before a callback runs, so an enter event that looks at another part
  // does not find its old state.
  for (int p = 0; p < def->partCount; p++) {
    ScriptablePartState& ps = inst->partStates[p];
    ps.health = def->parts[p].states[0].health;
    ps.state = 0;
    ps.networkedState = 0;
  }
  // Needs both a model and an entity. Part 0 is left out, as it is in BG_ScriptableDamagePart.
  if (inst->model && ent) {
    for (int p = 1; p < def->partCount; p++) {
      const ScriptableEventContext ctx = G_ServerContext(inst, index, p);
      G_ScriptableCbUpdateParts(&ctx);
    }
  }
  for (int p = 0; p < def->partCount; p++) {
    const ScriptableEventContext ctx = G_ServerContext(inst, index, p);
    G_ScriptableCbEnterState(&ctx);
  }
}

// Prepares the instances the server owns, up to the smallest of serverCount, the instance count
// and kMaxInstances. The first reserved ones get slots and reset parts but no entity, and wait for
// G_LinkReservedScriptable.
void G_SpawnScriptables() {
  const int count = G_ScriptableCount();
  const uint32_t serverCount = s_scr.map ? s_scr.map->serverCount : 0;
  const int spawned = serverCount < static_cast<uint32_t>(count) ? static_cast<int>(serverCount) : count;
  const int reserved = G_ReservedCount();
  for (int i = 0; i < spawned && i < kMaxInstances; i++) {
    ScriptableInstance* inst = &s_scr.map->instances[i];
    // An empty instance is passed over and keeps the G_SCRIPTABLE_NO_SLOT it was given by
    // G_InitScriptablesFrom.
    if (!inst->def) {
      inst->entityNumber = SCRIPTABLE_NO_ENTITY;
      continue;
    }
    if (!BG_ScriptableDefIsValid(inst->def) || (inst->def->partCount && !inst->partStates) ||
        (inst->def->eventDataSize && !inst->eventData)) {
      Com_Error(ERR_DROP, "\x1fScriptable '%s' (instance %i) has bad records", inst->def->name ? inst->def->name : "",
                i);
    }
    std::memset(inst->hiddenParts, 0, sizeof(inst->hiddenParts));
    if (inst->eventData) std::memset(inst->eventData, 0, inst->def->eventDataSize);
    const int networked = inst->def->replicatedPartCount;
    // Slots are handed out in a running count: instances with 3, 0 and 2 replicated parts start at
    // 0, 3 and 3, and the count ends at 5.
    s_scr.firstSlot[i] = s_scr.netSlots;
    if (networked) {
      const int total = s_scr.netSlots + networked;
      if (total > G_SCRIPTABLE_MAX_NET_PARTS) {
        Com_Error(ERR_DROP, "Too many server-side scriptable replicated parts (%i) in map, max allowed is %i", total,
                  G_SCRIPTABLE_MAX_NET_PARTS);
      }
      s_scr.netSlots = total;
    }
    G_CacheScriptableModels(inst->def);
    // The entity must exist before the parts are reset, since their enter events act on it.
    if (i >= reserved) G_SpawnScriptableEntity(inst, i);
    G_ResetScriptableParts(inst, i);
    if (i < reserved) inst->entityNumber = SCRIPTABLE_NO_ENTITY;
  }
  // Done after the loop because the number of slots in use is known just then.
  G_ClearScriptablePartNetState(static_cast<uint32_t>(s_scr.netSlots));
}

void G_InitScriptablesFrom(ScriptableMapData* map) {
  // A map without instances is treated as no map, so the other functions need a single test.
  s_scr.map = map && map->instanceCount && map->instances ? map : nullptr;
  s_scr.netSlots = 0;
  // The whole table is cleared first because the spawn loop writes just the entries it reaches;
  // the others would keep slots of the level before.
  for (int& slot : s_scr.firstSlot) slot = G_SCRIPTABLE_NO_SLOT;
  G_ClearScriptablePartNetState(0);
  G_SpawnScriptables();
}

void G_InitScriptables() {
  const CollisionMap* cm = CM_GetCollisionMap();
  // The server uses the map's records in place: their runtime blocks are the game's.
  G_InitScriptablesFrom(cm ? reinterpret_cast<ScriptableMapData*>(const_cast<uint8_t*>(cm->scriptables)) : nullptr);
}

// Gives an agent or corpse its reserved instance with a definition of its own. If the entity, the
// definition or the sizes do not fit, it returns and leaves the instance as it was.
void G_LinkReservedScriptable(GameEntity* ent, ScriptableDef* def) {
  const int index = G_ReservedIndexOf(ent);
  if (index < 0 || index >= G_ReservedCount() || !def) return;
  ScriptableInstance* inst = &s_scr.map->instances[index];
  const ScriptableDef* current = inst->def;
  // Part counts must equal those of the present definition, because network slots were dealt out
  // from them at level start and cannot grow now.
  if (!current || def->model || def->instanceDataSize || def->partCount != current->partCount ||
      def->replicatedPartCount != current->replicatedPartCount || def->serverPartCount != current->serverPartCount ||
      current->eventDataSize > SCRIPTABLE_MAX_RESERVED_EVENT_DATA) {
    return;
  }
  // The instance's event block has the map definition's size: a definition that needs more
  // would write past it.
  if (def->eventDataSize > current->eventDataSize || !BG_ScriptableDefIsValid(def)) return;
  // The definition and entity number go in first, as the reset below reads both. The event data is
  // cleared too, so no timer of the previous user stays behind.
  inst->def = def;
  inst->entityNumber = ent->s.number;
  if (inst->eventData) std::memset(inst->eventData, 0, def->eventDataSize);
  inst->nextActive = SCRIPTABLE_NONE;
  inst->model = nullptr;
  // Cleared through the handle function, because the instance may still hold the attacker of an
  // earlier user.
  EntHandle_SetEnt(&inst->attacker, nullptr);
  std::memcpy(inst->origin, ent->currentOrigin, sizeof(inst->origin));
  std::memcpy(inst->angles, ent->currentAngles, sizeof(inst->angles));
  G_ResetScriptableParts(inst, index);
  // The reset stores the states without publishing each part, so they are sent here.
  for (int p = 0; p < def->partCount; p++) G_PublishScriptablePart(inst, index, p);
}

void G_UnlinkReservedScriptable(GameEntity* ent) {
  const int index = G_ReservedIndexOf(ent);
  if (index < 0 || index >= G_ReservedCount()) return;
  // Just the link is cut. The definition and part states stay until the next link overwrites them,
  // and G_GetScriptableIndex fails for the entity from now on.
  s_scr.map->instances[index].entityNumber = SCRIPTABLE_NO_ENTITY;
}

void G_UpdateScriptableOrigin(GameEntity* ent) {
  int index;
  if (!G_GetScriptableIndex(ent, &index)) return;
  ScriptableInstance* inst = &s_scr.map->instances[index];
  // The instance keeps its own copy of the position, and BG_ScriptablePartDistances measures the
  // base part from it, so a moved entity must be copied back.
  std::memcpy(inst->origin, ent->currentOrigin, sizeof(inst->origin));
  std::memcpy(inst->angles, ent->currentAngles, sizeof(inst->angles));
}

XModel* G_GetScriptableModel(int index) {
  const ScriptableInstance* inst = G_GetScriptableInstance(index);
  return inst ? inst->model : nullptr;
}

bool G_GetScriptableAttacker(int index, int* entityNumber) {
  const ScriptableInstance* inst = G_GetScriptableInstance(index);
  // The handle stores the entity number plus one: 5 means entity 4, and 0 means no attacker, in
  // which case entityNumber is not written.
  if (!inst || inst->attacker.number == 0) return false;
  *entityNumber = inst->attacker.number - 1;
  return true;
}

void G_SetScriptableAttacker(int index, GameEntity* attacker) {
  ScriptableInstance* inst = G_GetScriptableInstance(index);
  if (!inst) return;
  EntHandle_SetEnt(&inst->attacker, attacker);
}

const char* G_GetScriptableName(int index) {
  const ScriptableInstance* inst = G_GetScriptableInstance(index);
  // Gives an empty text and not null when there is no instance, definition or name.
  return inst && inst->def && inst->def->name ? inst->def->name : "";
}

// Sets a part's state by names, or by indices written as text. It returns false when the entity,
// part or state cannot be found.
bool G_SetScriptablePartState(GameEntity* ent, const char* partName, const char* stateName) {
  int index;
  if (!G_GetScriptableIndex(ent, &index)) return false;
  ScriptableInstance* inst = &s_scr.map->instances[index];
  const ScriptableDef* def = inst->def;
  if (!def) return false;
  // Only networked parts can be set by name: clients learn the new state from the block.
  const int part = BG_ScriptableFindPart(def, partName);
  if (part < 0 || part >= def->replicatedPartCount) return false;
  const int state = BG_ScriptableFindState(&def->parts[part], stateName);
  if (state < 0) return false;
  // A part already in the state counts as success, but its events do not run again and its health
  // is not refilled.
  if (BG_ScriptablePartState(inst->partStates[part]) == state) return true;
  const ScriptableEventContext ctx = G_ServerContext(inst, index, part);
  BG_ScriptableSetPartState(&ctx, state, 0);
  // Needed because BG_ScriptableSetPartState does not publish.
  G_PublishScriptablePart(inst, index, part);
  return true;
}

// The player held responsible: a client attacker, or the client owning a turret, helicopter,
// plane, vehicle or agent.
void G_SetScriptableAttackerFrom(ScriptableInstance* inst, GameEntity* attacker) {
  // Without an attacker the one stored before stays responsible.
  if (!attacker) return;
  if (attacker->client) {
    EntHandle_SetEnt(&inst->attacker, attacker);
    return;
  }
  const uint8_t type = attacker->s.eType;
  if ((type >= ET_TURRET && type <= ET_VEHICLE) || type == ET_AGENT) {
    GameEntity* owner = EntHandle_GetEnt(&attacker->owner);
    // An owner that is missing or not a client changes nothing, so the earlier attacker is kept
    // here too.
    if (owner && owner->s.number < kFirstAgentEntity) EntHandle_SetEnt(&inst->attacker, owner);
  }
}

void G_ApplyScriptableDamage(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, int index,
                             const float* start, const float* hit, uint32_t meansOfDeath, WeaponValue weapon,
                             bool alternate, uint32_t hitPart, int damage, uint32_t flags, uint32_t attachedSlot) {
  ScriptableInstance* inst = G_GetScriptableInstance(index);
  if (!inst || !inst->def) return;
  // Stored before the damage is applied, so that callbacks run by a state change already find this
  // attacker in the instance.
  G_SetScriptableAttackerFrom(inst, attacker);
  ScriptableDamageInfo info{};
  info.side = 0;
  info.callbacks = &g_scriptableServerCallbacks;
  info.instance = inst;
  info.entityNumber = static_cast<int16_t>(target->s.number);
  info.instanceIndex = static_cast<uint32_t>(index);
  info.inflictor = inflictor;
  // A missing inflictor or attacker is passed as ENTITYNUM_NONE, which is no client number, so the
  // attacker then counts as other.
  info.inflictorNumber = static_cast<int16_t>(inflictor ? inflictor->s.number : ENTITYNUM_NONE);
  int inflictorIndex = SCRIPTABLE_NONE;
  // The index stays SCRIPTABLE_NONE unless the inflictor is itself a scriptable.
  if (inflictor) G_GetScriptableIndex(inflictor, &inflictorIndex);
  info.inflictorInstance = static_cast<uint32_t>(inflictorIndex);
  info.attacker = attacker;
  info.attackerNumber = static_cast<int16_t>(attacker ? attacker->s.number : ENTITYNUM_NONE);
  for (int k = 0; k < 3; k++) {
    info.start[k] = start[k];
    info.hit[k] = hit[k];
  }
  info.hitPart = hitPart;
  info.meansOfDeath = meansOfDeath;
  info.damage = damage;
  info.flags = flags;
  info.attachedSlot = attachedSlot;
  info.weapon = weapon;
  info.alternate = alternate;
  BG_ScriptableApplyDamage(&info);
}

void G_DamageScriptable(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, int index, const float* point,
                        const float* direction, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                        uint32_t hitPart, int amount, uint32_t flags, uint32_t attachedSlot) {
  (void)amount;  // the weapon's own damage counts
  float start[3];
  // The start lies one direction vector before the hit: point (10, 0, 0) with direction (4, 0, 0)
  // gives (6, 0, 0). Splash distances are measured from it, so the length of direction matters.
  for (int k = 0; k < 3; k++) start[k] = point[k] - direction[k];
  G_ApplyScriptableDamage(target, inflictor, attacker, index, start, point, meansOfDeath, weapon, alternate, hitPart,
                          BG_ScriptableWeaponDamage(weapon, alternate, meansOfDeath), flags, attachedSlot);
}
