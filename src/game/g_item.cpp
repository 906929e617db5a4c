/*
 * Creates the weapon items that lie in the world, moves them until they rest, and hands their
 * weapon and ammunition to the players who take them. A drop claims a slot in a bounded list, gets
 * one ammunition record per weapon mode, and then moves along a trajectory or as a physics body.
 * G_TouchWeaponItem is the way into a pick-up: a touch takes ammunition only, any other use takes
 * the weapon and may drop one of the player's own in exchange. The slot list and the table of
 * bodies are shared by the whole file and are reset by G_ClearDroppedWeaponItems. The last
 * functions write weapon names and custom weapon descriptions to configstrings and tie physics
 * bodies to entity numbers.
 */
#include "game/g_item.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "collision/sv_world_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_log.h"
#include "game/g_rider.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "net/net_const_strings.h"
#include "physics/phys_body.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"

namespace {

// A slot is free when its handle yields no entity. Pick-ups and the movement code release items
// without touching this list, so always read it through EntHandle_GetEnt.
EntHandle s_dropped[MAX_DROPPED_WEAPON_ITEMS];
// Bodies of items driven by physics, by entity number; physObjectId only says one exists.
wqBodyHandle s_bodies[MAX_GENTITIES];

// The preset of an item's body: the weapon definitions carry none yet.
const PhysPreset s_itemPreset = {"weapon_item", 0xFFFFFFFFu, 1.0f, 0.2f, 0.8f, 0, 1.0f, 0x1, 0, "", {}, {}};

// The clamp keeps every loop over the list inside the array. Lowering the setting during play
// releases nothing at once: items in higher slots just stop being considered.
int DroppedLimit() { return std::clamp(Dvar_GetIntByHash(G_DVAR_DROPPED_WEAPON_LIMIT), 2, MAX_DROPPED_WEAPON_ITEMS); }

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// A clipmask of 0 means that none was set, and the default for items applies.
uint32_t ClipMask(const GameEntity* ent) { return ent->clipmask ? ent->clipmask : ITEM_DEFAULT_CLIP_MASK; }

bool IsSuspended(const GameEntity* ent) { return (ent->spawnFlags & ITEM_SPAWNFLAG_SUSPENDED) != 0; }

// The smallest squared distance from the item to a connected, playing client.
float NearestPlayerDistSq(const GameEntity* item) {
  // With no player in the game this stays at FLT_MAX, so the item ranks as the farthest possible.
  float best = FLT_MAX;
  for (int n = 0; n < MAX_GAME_CLIENTS; n++) {
    const GameEntity* ent = &G_GetEntities()[n];
    const GameClient* client = ent->client;
    if (!ent->inUse || !client || client->connected != 2 || client->sessionstate != 0) continue;
    best = std::min(best, DistSq(item->currentOrigin, client->ps.origin));
  }
  return best;
}

void WeaponName(WeaponValue weapon, char* out, int size) {
  BG_GetWeaponName(weapon, out, size);
}

// False when the definition, its model list or the wanted entry is null. Camo and emblem are
// fetched only because the query returns them together with the variant.
bool HasWorldModel(WeaponValue weapon) {
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, false);
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponWorldModelVariant(weapon, false, &variant, &camo, &emblem);
  return def && def->worldModels && def->worldModels[variant ? 1 : 0];
}

[[noreturn]] void NoWorldModel(int number, WeaponValue weapon) {
  char name[256];
  WeaponName(weapon, name, sizeof(name));
  Com_Error(ERR_DROP, "\x1fNo world model loaded for entity %i with model %s", number, name);
  __builtin_unreachable();
}

// A level-1 error for a weapon whose model variant has no world model.
void CheckWorldModel(GameEntity* ent, WeaponValue weapon) {
  if (HasWorldModel(weapon)) return;
  // Read first, because the entity is given up before the error is raised and the message still
  // needs its number.
  const int number = ent->s.number;
  G_ReleaseEntity(ent);
  NoWorldModel(number, weapon);
}

// The item's shape, type and contents, common to every kind of item.
void InitItemEntity(GameEntity* ent, WeaponValue weapon) {
  ent->s.eType = ET_ITEM;
  ent->s.weapon = weapon;
  ent->weapon = weapon;
  ent->isWeaponItem = 1;
  // One record per weapon mode, still without rounds: G_RollWeaponItemAmmo or
  // G_SetDroppedWeaponItemAmmo fills them in afterwards.
  ent->item[0] = {0, -1, -1, weapon, 0};
  ent->item[1] = {0, -1, -1, BG_WeaponHasAltMode(weapon) ? BG_GetAltWeapon(weapon) : 0, 0};
  // The ground and movement traces sweep this box, so its size decides how near an item comes to a
  // surface.
  ent->box = {{0, 0, 0}, {1, 1, 1}};
  ent->contents = ITEM_CONTENTS;
  ent->flags |= GEF_WEAPON_ITEM;
}

void TakeSlot(int slot, GameEntity* ent) {
  // Slot -1 means that no place could be made. The item then exists outside the list, where it
  // neither counts towards the limit nor can be evicted.
  if (slot >= 0) EntHandle_SetEnt(&s_dropped[slot], ent);
}

void Notify(GameEntity* ent, const char* name) { G_NotifyEntityByName(ent, name, 0); }

// "trigger" with (what, player): what is an entity or undefined.
void NotifyTrigger(GameEntity* item, GameEntity* what, GameEntity* player) {
  // Arguments are pushed last first, so the player goes before the entity that scripts receive as
  // the first argument.
  Scr_PushEntity(player);
  if (what) {
    Scr_PushEntity(what);
  } else {
    Scr_AddUndefined();
  }
  G_NotifyEntityByName(item, "trigger", 2);
}

// Takes n rounds from a mode of an item: its stock first, then its second clip, then its clip.
void RemoveItemAmmo(WeaponItemAmmo* a, int32_t n) {
  // With 20 in stock, no second clip (-1), 5 in the clip and n = 23, the stock gives 20, the
  // second clip nothing and the clip 3, which leaves 2.
  for (int32_t* field : {&a->stock, &a->clip2, &a->clip}) {
    if (n <= 0) return;
    // Counting a negative field as 0 keeps the -1 mark of an absent clip unchanged.
    const int32_t take = std::min(n, std::max(*field, 0));
    *field -= take;
    n -= take;
  }
}

bool ModeSkipsPickup(WeaponValue weapon, bool alt) {
  // Clip-only modes have no part in moving loose ammunition, except for grenades.
  return BG_WeaponIsClipOnly(weapon, alt) && BG_GetWeaponType(weapon, alt) != WEAPTYPE_GRENADE;
}

bool ModeExists(WeaponValue weapon, bool alt) { return !alt || BG_WeaponHasAltMode(weapon); }

void SetItemAngles(GameEntity* ent, const float* angles) {
  G_SetEntityAngles(ent, angles);
}

// Turns the item to lie on a surface, keeping its yaw.
void LieOnSurface(GameEntity* ent, const float* normal, bool riotShield) {
  float angles[3];
  // Pitch and roll left over from the flight are dropped here, so only the heading carries over to
  // the surface.
  const float flat[3] = {0.0f, ent->currentAngles[1], 0.0f};
  Math_FlattenAnglesToPlane(flat, normal, angles);
  // The quarter turn is added after the flattening, so it is relative to the surface: a riot
  // shield is pitched over, any other weapon is rolled onto its side.
  if (riotShield) {
    angles[0] -= 90.0f;
  } else {
    angles[2] += 90.0f;
  }
  SetItemAngles(ent, angles);
}

bool IsMoverForItem(const GameEntity* hit) {
  // Accepts null. The number range shuts out the low entity numbers and the world, so only a real
  // mover can become something an item sticks to.
  return hit && (hit->s.eType == ET_SCRIPTMOVER || hit->s.eType == 14) && hit->s.number >= FIRST_REUSED_ENTITY &&
         hit->s.number < ENTITYNUM_WORLD;
}

GameEntity* EntityAt(int number) {
  // The world has no entity to return here, so callers see null both for it and for an entity that
  // is not in use.
  if (number < 0 || number >= ENTITYNUM_WORLD) return nullptr;
  GameEntity* ent = &G_GetEntities()[number];
  return ent->inUse ? ent : nullptr;
}

void SetGroundEntity(GameEntity* item, int number) {
  item->groundEntityNum = static_cast<uint16_t>(number);
  // The supporting entity is marked as well, so that it can be recognised as something an item
  // rests on.
  if (GameEntity* ground = EntityAt(number)) ground->flags |= GEF_GROUND_OF_ITEM;
}

void AddPlayerEvent(PlayerState* ps, bool touched, uint32_t event, WeaponValue weapon) {
  if (touched) {
    PM_AddEvent(event, BG_GetWeaponIndex(weapon), ps);
  } else {
    PM_AddSecondaryEvent(event, BG_GetWeaponIndex(weapon), ps);
  }
}

bool InNoPickupState(const PlayerState* ps) {
  // Only the first hand is looked at, and both ends of the state range are included.
  const uint32_t s = ps->hands[0].weaponState;
  return s >= HAND_STATE_NO_PICKUP_FIRST && s <= HAND_STATE_NO_PICKUP_LAST;
}

// The index of a name within a configstring range; a missing one is added when create is set.
// -1 when missing (or the range is full).
int FindConfigstringInRange(int first, int count, const char* name, bool create) {
  char text[1024];
  // Entry 0 is never used, so a found index is at least 1. With create set, the first empty entry
  // ends the search and takes the name, which relies on the range being filled from the front
  // without gaps.
  for (int i = 1; i < count; i++) {
    SV_GetConfigstring(first + i, text, sizeof(text));
    if (!text[0]) {
      if (!create) continue;
      SV_SetConfigstring(first + i, name);
      return i;
    }
    // Case is ignored, so two spellings of one name share an entry.
    if (I_stricmp(text, name) == 0) return i;
  }
  return -1;
}

}  // namespace

// The dropped-item list.

void G_ClearDroppedWeaponItems() {
  // This only forgets: no entity is released and no body destroyed. An item that still has
  // physObjectId set would afterwards look up a zeroed handle, so call it only when no item holds
  // a body.
  std::memset(s_dropped, 0, sizeof(s_dropped));
  std::memset(s_bodies, 0, sizeof(s_bodies));
}

GameEntity* G_GetDroppedWeaponItem(int slot) {
  // Checked against the full array rather than the current limit, so items above a lowered limit
  // can still be reached.
  if (slot < 0 || slot >= MAX_DROPPED_WEAPON_ITEMS) return nullptr;
  return EntHandle_GetEnt(&s_dropped[slot]);
}

// Returns an empty slot if there is one and otherwise evicts an item to make one. The caller must
// store its new item in the slot returned.
int G_FreeDroppedWeaponSlot() {
  const int n = DroppedLimit();
  for (int i = 0; i < n; i++) {
    if (!EntHandle_GetEnt(&s_dropped[i])) return i;
  }
  const int32_t now = G_GetLevel()->time;
  int best = -1;
  // Starts below zero so that an item at distance 0 can still be chosen when nothing better
  // exists.
  float bestDist = -1.0f;
  int fallback = -1;
  for (int i = 0; i < n; i++) {
    // Cannot be null, because the first loop would have returned an empty slot.
    GameEntity* ent = EntHandle_GetEnt(&s_dropped[i]);
    // The item being picked up is still in use by the pick-up that makes this drop.
    if (ent->flags & GEF_BEING_PICKED_UP) continue;
    // Remembers the first item that is not being picked up, even one marked to be kept, for the
    // case where every candidate is protected.
    if (fallback < 0) fallback = i;
    if ((ent->spawnFlags & ITEM_SPAWNFLAG_KEEP) || BG_WeaponDefKeepsDroppedItem(ent->weapon)) continue;
    // A new item counts as lying at a player's feet. Among squared distances 0 (new), 10000 and
    // 250000 the last one goes; on a tie the lower slot goes.
    const float d = now - ent->birthTime < ITEM_NEW_MSEC ? 0.0f : NearestPlayerDistSq(ent);
    if (d > bestDist) {
      bestDist = d;
      best = i;
    }
  }
  if (best < 0) best = fallback;
  // Reached only when every slot within the limit is being picked up. The minimum of two slots
  // means that a single pick-up under way always leaves another candidate.
  if (best < 0) return -1;
  G_ReleaseEntity(EntHandle_GetEnt(&s_dropped[best]));
  EntHandle_SetEnt(&s_dropped[best], nullptr);
  return best;
}

// Creating items.

GameEntity* G_CreateDroppedWeaponItem(WeaponValue weapon, const GameEntity* dropper) {
  // The slot is made before the spawn, so that an evicted item has already given back its entity
  // when the new one is requested.
  const int slot = G_FreeDroppedWeaponSlot();
  GameEntity* ent = G_Spawn();
  char name[256], classname[300];
  WeaponName(weapon, name, sizeof(name));
  std::snprintf(classname, sizeof(classname), "weapon_%s", name);
  G_SetStringFieldFromText(&ent->classname, classname);
  InitItemEntity(ent, weapon);
  // The dropper's number stays on the item until G_WeaponItemThink replaces it with
  // ITEM_OWNER_NONE.
  ent->s.clientNum = static_cast<int8_t>(dropper ? dropper->s.number : ITEM_OWNER_NONE);
  // Has to come before TakeSlot: on failure the entity is released, and the list must not have
  // taken it in.
  CheckWorldModel(ent, weapon);
  TakeSlot(slot, ent);
  ent->handlerId = ITEM_HANDLER_DROPPED;
  ent->nextThink = G_GetLevel()->time + ITEM_FIRST_THINK_MSEC;
  return ent;
}

// Draws one total and divides it: the clips are filled first and the remainder becomes stock. For
// mode 1 the callers pass the alternate weapon, not the base one.
void G_RollWeaponItemAmmo(GameEntity* item, WeaponValue weapon, int mode) {
  const bool alt = mode != 0;
  WeaponItemAmmo* a = &item->item[mode];
  int32_t lo, hi, fillLo, fillHi;
  BG_GetWeaponDropAmmoRange(weapon, alt, &lo, &hi);
  BG_GetWeaponClipFillRange(weapon, alt, &fillLo, &fillHi);
  // Equal or reversed bounds skip the draw and use the low value, and a negative total then
  // becomes 0.
  int32_t left = lo >= hi ? lo : G_RandomIntRange(lo, hi + 1);
  left = std::max(left, 0);
  // Needs both the spawn flag and a weapon that can be held in pairs; otherwise the second clip
  // keeps its -1.
  const bool dual = (item->spawnFlags & ITEM_SPAWNFLAG_DUAL_WIELD) && BG_IsWeaponAkimbo(weapon);
  const int32_t clipSize = BG_GetClipSize(nullptr, weapon, alt);
  int32_t* clips[2] = {&a->clip, &a->clip2};
  a->clip = a->clip2 = -1;
  for (int hand = 0; hand < (dual ? 2 : 1); hand++) {
    // A one-round clip is not filled here and stays at -1. G_GiveWeaponItemAmmo reads that mark as
    // an order to load the clip from the stock.
    if (clipSize == 1) continue;
    const int32_t percent = fillLo >= fillHi ? fillLo : G_RandomIntRange(fillLo, fillHi + 1);
    // Rounds to the nearest whole round: a clip of 25 at 50 percent gives 12.5 + 0.5, so 13. From
    // a total of 30 a single weapon keeps 17 as stock; from a total of 20 a pair gets 13 and 7,
    // with no stock.
    const int32_t want = static_cast<int32_t>(static_cast<float>(clipSize * percent) / 100.0f + 0.5f);
    *clips[hand] = std::clamp(want, 0, left);
    left -= *clips[hand];
  }
  a->stock = left;
  a->flags = dual ? 1 : 0;
}

// Turns an existing entity into the likeness of a weapon item. Unlike InitItemEntity it leaves the
// entity type, the ammunition records and the thinking alone.
void G_SetWeaponWorldModel(GameEntity* ent, WeaponValue weapon, bool flag) {
  // The entity stays: a script's entity is the script's to free.
  if (!HasWorldModel(weapon)) NoWorldModel(ent->s.number, weapon);
  ent->weapon = weapon;
  ent->s.weaponFlag = flag ? 1 : 0;
  ent->box = {{0, 0, 0}, {1, 1, 1}};
  ent->flags |= GEF_WEAPON_ITEM;
  ent->s.weapon = weapon;
  ent->contents = ITEM_CONTENTS;
  ent->s.clientNum = ITEM_OWNER_NONE;
  G_UpdateEntityModel(ent);
}

void G_SpawnWeaponItem(GameEntity* ent, WeaponValue weapon) {
  CheckWorldModel(ent, weapon);
  InitItemEntity(ent, weapon);
  G_RollWeaponItemAmmo(ent, weapon, 0);
  if (BG_WeaponHasAltMode(weapon)) G_RollWeaponItemAmmo(ent, BG_GetAltWeapon(weapon), 1);
  ent->s.clientNum = ITEM_OWNER_NONE;
  GameLevel* level = G_GetLevel();
  // During level start the item only gets its angles and a later think. After that it goes
  // straight to the resting handler, and unless suspended it has no ground, so G_RunWeaponItem
  // starts it falling.
  if (level->initializing) {
    SetItemAngles(ent, ent->currentAngles);
    ent->nextThink = level->time + ITEM_PLACE_THINK_MSEC;
    ent->handlerId = ITEM_HANDLER_PLACED;
  } else {
    ent->handlerId = ITEM_HANDLER_RESTING;
    if (!IsSuspended(ent)) {
      ent->currentAngles[2] += 90.0f;
      ent->groundEntityNum = ENTITYNUM_NONE;
    }
    SetItemAngles(ent, ent->currentAngles);
    G_SetEntityOrigin(ent, ent->currentOrigin);
  }
  // Map items join the bounded list only with this setting on. They can then evict dropped items
  // and be evicted themselves.
  if (Dvar_GetBoolByHash(G_DVAR_LIST_MAP_ITEMS)) TakeSlot(G_FreeDroppedWeaponSlot(), ent);
}

// Moves nothing out of the player's hands, it only copies counts. It must run while the player
// still has the weapon, since the clips, the pairing and the item flag are read from there.
void G_SetDroppedWeaponItemAmmo(GameEntity* item, const PlayerState* ps, WeaponValue weapon) {
  for (int mode = 0; mode < 2; mode++) {
    const bool alt = mode != 0;
    if (!ModeExists(weapon, alt)) continue;
    WeaponItemAmmo* a = &item->item[mode];
    const int32_t others = BG_GetMaxAmmo(ps, weapon, alt, weapon);
    // The part called others stays with the player: with 100 in stock and 60 for others the item
    // gets 40, with 50 in stock it gets 0.
    a->stock = std::max(BG_PlayerStockAmmo(ps, weapon, alt) - others, 0);
    a->clip = BG_PlayerClipAmmo(ps, weapon, alt, 0);
    const bool dual = BG_PlayerWeaponDualWield(ps, weapon) != 0;
    a->clip2 = dual ? BG_PlayerClipAmmo(ps, weapon, alt, 1) : -1;
    a->flags = dual ? 1 : 0;
  }
  // A weapon without a record leaves the item's flag as it was.
  if (const PlayerWeaponRecord* rec = BG_GetPlayerWeaponState(ps, weapon)) item->s.weaponFlag = rec->itemFlag;
}

// Looks at the primary mode alone, so rounds held only for the alternate mode do not make a weapon
// worth dropping.
bool G_PlayerHasAmmoForWeapon(const PlayerState* ps, WeaponValue weapon) {
  const bool dual = BG_PlayerWeaponDualWield(ps, weapon) != 0;
  const int32_t clips = std::max(BG_PlayerClipAmmo(ps, weapon, false, 0), 0) +
                        (dual ? std::max(BG_PlayerClipAmmo(ps, weapon, false, 1), 0) : 0);
  if (BG_WeaponIsClipOnly(weapon, false)) return clips > 0;
  // The same subtraction as in G_SetDroppedWeaponItemAmmo, so stock that would stay with the
  // player does not count.
  const int32_t droppable = BG_PlayerStockAmmo(ps, weapon, false) - BG_GetMaxAmmo(ps, weapon, false, weapon);
  return clips > 0 || droppable > 0;
}

// Null means that no item was made, yet the weapon may be gone all the same: an empty or
// undroppable one is simply taken away. A returned item has no position yet, and the caller must
// place it.
GameEntity* G_DropPlayerWeapon(GameEntity* ent, WeaponValue weapon) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (ps) {
    if (!BG_PlayerHasWeapon(ps, weapon)) return nullptr;
    if (!G_PlayerHasAmmoForWeapon(ps, weapon) || BG_WeaponDefForbidsDrop(weapon)) {
      G_TakePlayerWeapon(ps, weapon);
      return nullptr;
    }
  }
  GameEntity* item = G_CreateDroppedWeaponItem(weapon, ent);
  if (ent->client && BG_IsRiotShieldWeapon(weapon, false)) G_AddEvent(ent, EV_DROP_CLIENT_SHIELD, 0);
  // Without a player state there are no counts to copy, so the ammunition is drawn at random.
  if (!ps) {
    G_RollWeaponItemAmmo(item, weapon, 0);
    if (BG_WeaponHasAltMode(weapon)) G_RollWeaponItemAmmo(item, BG_GetAltWeapon(weapon), 1);
    return item;
  }
  // Copy first, take second: after G_TakePlayerWeapon the weapon's record is no longer there to
  // read.
  G_SetDroppedWeaponItemAmmo(item, ps, weapon);
  G_TakePlayerWeapon(ps, weapon);
  return item;
}

// Hidden from every client without the scavenger perk.
static void SetScavengerClientMask(GameEntity* item) {
  uint32_t mask = 0;
  for (int n = 0; n < MAX_GAME_CLIENTS; n++) {
    const GameEntity* ent = &G_GetEntities()[n];
    // Bit n hides the item from client n. Unused client numbers are hidden too, so someone who
    // joins or gains the perk later sees the item only after G_WeaponItemThink rebuilds the mask.
    if (!ent->inUse || !ent->client || !(ent->client->ps.perks[1] & ITEM_SCAVENGER_PERK_BIT)) mask |= 1u << n;
  }
  item->s.clientMask = mask;
}

GameEntity* G_DropScavengerBag(GameEntity* ent, WeaponValue weapon) {
  GameEntity* item = G_CreateDroppedWeaponItem(weapon, ent);
  SetScavengerClientMask(item);
  // Placing comes before throwing because the throw copies the item's current origin as the start
  // of its path.
  G_PlaceDroppedWeaponItem(ent, SL_FindString("tag_weapon_right"), item);
  G_ThrowWeaponItem(ent, item);
  return item;
}

void G_ThrowWeaponItem(GameEntity* thrower, GameEntity* item) {
  const float yaw = thrower->currentAngles[1] * (MATH_PI / 180.0f);
  const float forward = Dvar_GetFloatByHash(G_DVAR_THROW_FORWARD_SPEED);
  // Only the yaw counts, so looking up or down does not change the throw. At yaw 0 the whole
  // forward speed goes along x, at yaw 90 along y.
  float v[3] = {std::cos(yaw) * forward, std::sin(yaw) * forward, 0.0f};
  v[2] += G_RandomFloatSigned() * Dvar_GetFloatByHash(G_DVAR_THROW_UP_RANDOM) +
          Dvar_GetFloatByHash(G_DVAR_THROW_UP_SPEED);
  const float side = Dvar_GetFloatByHash(G_DVAR_THROW_SIDE_RANDOM);
  v[0] += G_RandomFloatSigned() * side;
  v[1] += G_RandomFloatSigned() * side;
  Trajectory& tr = item->s.pos;
  tr.trType = TR_GRAVITY;
  // Start time, start point and velocity belong together, because the position at any later moment
  // is worked out from all three.
  tr.trTime = G_GetLevel()->time;
  std::memcpy(tr.trBase, item->currentOrigin, sizeof(tr.trBase));
  std::memcpy(tr.trDelta, v, sizeof(tr.trDelta));
}

void G_PlaceDroppedWeaponItem(GameEntity* dropper, uint32_t tag, GameEntity* item) {
  // Tag positions come with the model instances; until then every drop uses the fallback.
  (void)tag;
  // Starts half the dropper's box height above the dropper's origin.
  float origin[3] = {dropper->currentOrigin[0], dropper->currentOrigin[1],
                     dropper->currentOrigin[2] + dropper->box.half[2]};
  G_SetEntityOrigin(item, origin);
  SetItemAngles(item, dropper->currentAngles);
  item->s.pos.trType = TR_GRAVITY;
  item->s.pos.trTime = G_GetLevel()->time;
}

// Thinking and moving.

void G_WeaponItemThink(GameEntity* item) {
  item->s.clientNum = ITEM_OWNER_NONE;
  // Only scavenger items ask for another think, since their mask has to follow changes of perk.
  // Other items need just the one that clears the owner.
  if (BG_IsScavengerWeapon(item->weapon)) {
    SetScavengerClientMask(item);
    item->nextThink = G_GetLevel()->time + ITEM_SCAVENGER_THINK_MSEC;
  }
}

void G_PlaceWeaponItemOnGround(GameEntity* item) {
  item->handlerId = ITEM_HANDLER_RESTING;
  // A suspended item stays where it was put, but it still changes handler and is linked below.
  if (!IsSuspended(item)) {
    float start[3] = {item->currentOrigin[0], item->currentOrigin[1], item->currentOrigin[2]};
    float end[3] = {start[0], start[1], start[2] - 4096.0f};
    TraceResult tr;
    G_TraceBox(&tr, start, end, &item->box, item->s.number, ClipMask(item));
    // Beginning inside something solid, the trace is repeated from 15 units lower. The end stays
    // the same, and the stop point is worked out from the lowered start.
    if (tr.startSolid) {
      start[2] -= 15.0f;
      G_TraceBox(&tr, start, end, &item->box, item->s.number, ClipMask(item));
    }
    float stop[3];
    // From height 100 the trace ends at -3996, so a fraction of 0.01 stops the item at 59.04.
    for (int i = 0; i < 3; i++) stop[i] = start[i] + tr.fraction * (end[i] - start[i]);
    SetGroundEntity(item, tr.hitId);
    G_SetEntityOrigin(item, stop);
    // The normal means something only if the trace hit a surface.
    if (tr.fraction < 1.0f) LieOnSurface(item, tr.normal, false);
  }
  SV_LinkEntity(item);
}

bool G_GetWeaponItemBody(const GameEntity* item, wqBodyHandle* out) {
  // On false the output is left untouched, so callers must test the result before using the
  // handle.
  if (!item->physObjectId) return false;
  *out = s_bodies[item->s.number];
  return true;
}

void G_ReleaseWeaponItemBody(GameEntity* item) {
  wqBodyHandle body;
  // Can be called repeatedly: the second time physObjectId is already 0 and nothing is destroyed.
  if (G_GetWeaponItemBody(item, &body)) Phys_ObjDestroy(PHYS_WORLD_SERVER, body);
  item->physObjectId = 0;
  s_bodies[item->s.number] = {};
}

void G_SetEntityPhysicsBody(GameEntity* ent, wqBodyHandle body) {
  // Overwrites the table entry without destroying a body that was there before, so release an old
  // one first.
  s_bodies[ent->s.number] = body;
  ent->physObjectId = 1;
  G_SetPhysBodyEntityNum(PHYS_WORLD_SERVER, body, ent->s.number);
}

void G_UpdateWeaponItemPhysics(GameEntity* item) {
  const int32_t now = G_GetLevel()->time;
  // Just after a linear move the body is left unread for a short while, and only the think runs.
  if (item->s.pos.trType == TR_LINEAR_STOP && now - item->s.pos.trTime < ITEM_PHYSICS_HOLD_MSEC) {
    G_CallThinkIfDue(item);
    return;
  }
  wqBodyHandle body;
  if (!G_GetWeaponItemBody(item, &body)) return;
  float origin[3], angles[3];
  Mat33 axis;
  Phys_ObjGetPositionAxis(PHYS_WORLD_SERVER, body, origin, axis);
  Math_AxisToAngles(axis, angles);
  // The body leads and the entity follows: position and angles are copied from it, and the entity
  // is linked again at its new place.
  G_SetEntityOrigin(item, origin);
  SetItemAngles(item, angles);
  SV_LinkEntity(item);
  if (Phys_ObjIsAsleep(PHYS_WORLD_SERVER, body)) {
    // A sleeping body has done its work and is destroyed, whether or not the item survives the
    // contents test that follows.
    G_ReleaseWeaponItemBody(item);
    if (SV_PointContents(item->currentOrigin, item->s.number, CONTENTS_ITEM_RELEASE)) {
      G_ReleaseEntity(item);
      return;
    }
    // Marked as suspended, the item keeps its resting place; otherwise G_RunWeaponItem would start
    // a new fall for an item without ground.
    item->spawnFlags |= ITEM_SPAWNFLAG_SUSPENDED;
    return;
  }
  // The positions come from the simulation frame by frame, so there is no curve to evaluate, only
  // points to blend between.
  item->s.pos.trType = TR_INTERPOLATE;
  item->s.apos.trType = TR_INTERPOLATE;
  G_CallThinkIfDue(item);
}

void G_SetWeaponItemPhysicsCollision(GameEntity* item, int modelIndex, bool defer) {
  wqBodyHandle body;
  if (!G_GetWeaponItemBody(item, &body)) return;
  // Model index 0 means that there is no model shape, and the entity's own box is used instead.
  if (modelIndex) {
    Phys_ObjSetShapeFromModelIndex(modelIndex, PHYS_WORLD_SERVER, body, 1.0f, defer);
  } else {
    const PhysBox box = {{0, 0, 0}, {item->box.half[0], item->box.half[1], item->box.half[2]}};
    Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, body, &box, defer);
  }
}

void G_StartWeaponItemPhysics(GameEntity* item) {
  float velocity[3];
  const Trajectory& pos = item->s.pos;
  // Takes the velocity at this moment rather than the one the throw started with, so gravity since
  // then is included.
  BG_EvaluateTrajectoryDelta(pos.trType, pos.trTime, pos.trDuration, pos.trBase, pos.trDelta, G_GetLevel()->time,
                             velocity);
  const float lengthSq = velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2];
  // Compares squares and needs the root only when scaling. At twice the limit the factor is 0.5,
  // which slows the item and keeps its direction.
  if (lengthSq > ITEM_MAX_PHYSICS_SPEED * ITEM_MAX_PHYSICS_SPEED) {
    const float scale = ITEM_MAX_PHYSICS_SPEED / std::sqrt(lengthSq);
    for (float& v : velocity) v *= scale;
  }
  wqBodyHandle body = {};
  if (Phys_ServerWorldExists()) {
    float quat[4];
    Math_AnglesToQuat(item->currentAngles, quat);
    body = Phys_ObjCreate(PHYS_WORLD_SERVER, item->currentOrigin, quat, velocity, &s_itemPreset, 0);
  }
  // Covers both a missing physics world and a body that could not be created. The item then falls
  // along a trajectory that starts here and now.
  if (Phys_IsNullBody(body)) {
    item->s.pos.trType = TR_GRAVITY;
    item->s.pos.trTime = G_GetLevel()->time;
    std::memcpy(item->s.pos.trBase, item->currentOrigin, sizeof(item->s.pos.trBase));
    return;
  }
  G_SetEntityPhysicsBody(item, body);
  // Needs the body to be attached already, because it finds the body through the entity.
  G_SetWeaponItemPhysicsCollision(item, item->modelIndex, false);
}

void G_RunWeaponItem(GameEntity* item) {
  GameLevel* level = G_GetLevel();
  // An item stuck to something is not moved by its body, even if it has one.
  if (!item->stuckTo && item->physObjectId) {
    G_UpdateWeaponItemPhysics(item);
    return;
  }
  // Comes first, so that the rest of the frame starts from where moving ground has carried the
  // item.
  G_CarryOnGroundEntity(item);
  const GameEntity* ground = item->groundEntityNum == ENTITYNUM_NONE ? nullptr : EntityAt(item->groundEntityNum);
  const bool groundMoves = ground && ground->s.pos.trType != TR_STATIONARY;
  // An item with no ground, or on ground that is itself moving, goes back to falling from rest.
  // One already under gravity keeps its speed, and a suspended one stays put.
  if (item->groundEntityNum == ENTITYNUM_NONE || groundMoves) {
    const uint32_t type = item->s.pos.trType;
    if (type != TR_GRAVITY && type != TR_GRAVITY_13 && !IsSuspended(item)) {
      item->s.pos.trType = TR_GRAVITY;
      item->s.pos.trTime = level->time;
      std::memcpy(item->s.pos.trBase, item->currentOrigin, sizeof(item->s.pos.trBase));
      std::memset(item->s.pos.trDelta, 0, sizeof(item->s.pos.trDelta));
    }
  }
  // Nothing to move: the item rests or is attached to a tag, so only its think is run.
  if (item->s.pos.trType == TR_STATIONARY || item->tagLink) {
    G_CallThinkIfDue(item);
    return;
  }
  float target[3];
  BG_EvaluateTrajectory(&item->s.pos, level->time + 50, target);
  // A step shorter than about 0.32 units (0.1 squared) aims one unit down instead, so that the
  // trace still looks for a floor.
  if (DistSq(target, item->currentOrigin) < 0.1f) target[2] -= 1.0f;
  // The owner is stored as its number plus one, with 0 for none: a stored 5 makes the trace ignore
  // entity 4. Without an owner the item ignores itself.
  const uint16_t skip = item->owner.number ? static_cast<uint16_t>(item->owner.number - 1) : item->s.number;
  TraceResult tr;
  G_TraceBox(&tr, item->currentOrigin, target, &item->box, skip, ClipMask(item));
  float end[3];
  for (int i = 0; i < 3; i++) end[i] = item->currentOrigin[i] + tr.fraction * (target[i] - item->currentOrigin[i]);
  // Blocked within the first hundredth of the move by a surface steeper than 60 degrees: the item
  // slides along it rather than landing.
  if (tr.fraction < 1.0f && !tr.startSolid && tr.fraction < 0.01f && tr.normal[2] < 0.5f) {
    // Slide: what is left of the move along the surface.
    float rest[3];
    for (int i = 0; i < 3; i++) rest[i] = target[i] - end[i];
    const float into = rest[0] * tr.normal[0] + rest[1] * tr.normal[1] + rest[2] * tr.normal[2];
    float slid[3];
    // Removes the part of the move that goes into the wall. With (10, 0, -2) left and normal (-1,
    // 0, 0), into is -10 and (0, 0, -2) remains, so the item drops along the wall.
    for (int i = 0; i < 3; i++) slid[i] = end[i] + rest[i] - into * tr.normal[i];
    const float from[3] = {end[0], end[1], end[2]};
    // Reuses tr on purpose: the landing tests further down then judge the slide and not the first
    // hit.
    G_TraceBox(&tr, from, slid, &item->box, skip, ClipMask(item));
    for (int i = 0; i < 3; i++) end[i] = from[i] + tr.fraction * (slid[i] - from[i]);
  }
  if (tr.fraction < 1.0f) {
    Trajectory& pos = item->s.pos;
    pos.trType = TR_LINEAR_STOP;
    pos.trTime = level->time;
    pos.trDuration = 50;
    for (int i = 0; i < 3; i++) {
      pos.trBase[i] = item->currentOrigin[i];
      // The path lasts 50 ms, a twentieth of a second, so the distance times 20 is the speed that
      // arrives on time: 3 units become 60 per second.
      pos.trDelta[i] = (end[i] - item->currentOrigin[i]) * 20.0f;
    }
    std::memcpy(item->currentOrigin, end, sizeof(end));
  } else {
    std::memcpy(item->currentOrigin, target, sizeof(target));
  }
  SV_LinkEntity(item);
  G_CallThinkIfDue(item);
  // The think may have released the item. A landing also needs a move blocked almost at once, so
  // an item that hits the floor midway stops there and settles in a later frame.
  if (!item->inUse || tr.fraction >= 0.01f) return;
  // Only a surface facing at least slightly upwards, outside the releasing contents, can hold an
  // item. In every other case the function ends by releasing it.
  if (tr.normal[2] > 0.0f && !(SV_PointContents(item->currentOrigin, item->s.number, CONTENTS_ITEM_RELEASE) &
                                CONTENTS_ITEM_RELEASE)) {
    LieOnSurface(item, tr.normal, BG_IsRiotShieldWeapon(item->weapon, false));
    G_SetEntityOrigin(item, end);
    GameEntity* hit = EntityAt(tr.hitId);
    // Stored plus one, so that 0 can mean stuck to nothing.
    if (IsMoverForItem(hit) && item->s.eType != ET_CORPSE && item->s.eType != 19) item->stuckTo = hit->s.number + 1u;
    SetGroundEntity(item, tr.hitId < ENTITYNUM_WORLD ? tr.hitId : ENTITYNUM_WORLD);
    SV_LinkEntity(item);
    return;
  }
  G_ReleaseEntity(item);
}

// Taking items.

int32_t G_FillClipsFromStock(PlayerState* ps, WeaponValue weapon, bool alt) {
  const ClipKey clip = BG_GetWeaponClipType(weapon, alt);
  const AmmoKey ammo = BG_GetWeaponAmmoType(weapon, alt);
  const int32_t size = BG_GetClipSize(ps, weapon, alt);
  const int hands = BG_PlayerWeaponDualWield(ps, weapon) ? 2 : 1;
  int32_t moved = 0;
  for (int hand = 0; hand < hands; hand++) {
    // Read again for each hand, because the first clip has already used up part of the stock.
    const int32_t stock = BG_PlayerStockAmmo(ps, weapon, alt);
    // With 15 in stock and 10 of 30 in the clip, 15 rounds move and the clip holds 25. A clip at
    // or over its size gives zero or less and is skipped.
    const int32_t n = std::min(stock, size - std::max(BG_PlayerClipAmmo(ps, weapon, alt, hand), 0));
    if (n <= 0) continue;
    BG_AddPlayerAmmo(ps, ammo, -n);
    BG_AddClipAmmo(ps, clip, hand, n);
    moved += n;
  }
  return moved;
}

int32_t G_AddAmmoFromPickup(PlayerState* ps, WeaponValue weapon, bool alt, int32_t amount, bool fillClips) {
  if (amount <= 0) return 0;
  const int32_t before = BG_PlayerStockAmmo(ps, weapon, alt);
  // A stock already above its maximum gives no room instead of a negative amount.
  const int32_t room = std::max(BG_GetMaxAmmo(ps, weapon, alt, 0) - before, 0);
  BG_AddPlayerAmmo(ps, BG_GetWeaponAmmoType(weapon, alt), std::min(room, amount));
  int32_t clipped = 0;
  if (fillClips || BG_WeaponIsClipOnly(weapon, alt)) clipped = G_FillClipsFromStock(ps, weapon, alt);
  // Rounds moved on into clips have left the stock, so they are added back. With 50 held, a
  // maximum of 60 and 25 offered, the result is 10 whether or not clips were filled.
  return BG_PlayerStockAmmo(ps, weapon, alt) - before + clipped;
}

void G_GiveStartAmmo(PlayerState* ps, WeaponValue weapon, bool alreadyOwned) {
  for (const bool alt : {false, true}) {
    if (!ModeExists(weapon, alt)) continue;
    int32_t left = BG_GetWeaponStartAmmo(weapon, alt);
    if (left <= 0) continue;
    // A new weapon is loaded first: 100 rounds for an empty pair with clips of 30 put 30 in each
    // and offer 40 to the stock. For a weapon already owned everything goes to the stock.
    if (!alreadyOwned) {
      const ClipKey clip = BG_GetWeaponClipType(weapon, alt);
      const int32_t size = BG_GetClipSize(ps, weapon, alt);
      const int hands = BG_PlayerWeaponDualWield(ps, weapon) ? 2 : 1;
      for (int hand = 0; hand < hands && left > 0; hand++) {
        const int32_t n = std::min(left, size - std::max(BG_PlayerClipAmmo(ps, weapon, alt, hand), 0));
        if (n <= 0) continue;
        BG_AddClipAmmo(ps, clip, hand, n);
        left -= n;
      }
    }
    G_AddAmmoFromPickup(ps, weapon, alt, left, false);
  }
}

void G_GiveWeaponItemAmmo(const GameEntity* item, PlayerState* ps) {
  const WeaponValue weapon = item->weapon;
  // The weapon must have been given before this call, or nothing is transferred.
  if (!BG_PlayerHasWeapon(ps, weapon)) return;
  for (int mode = 0; mode < 2; mode++) {
    const bool alt = mode != 0;
    if (!ModeExists(weapon, alt)) continue;
    const WeaponItemAmmo& a = item->item[mode];
    const ClipKey clip = BG_GetWeaponClipType(weapon, alt);
    const int32_t size = BG_GetClipSize(ps, weapon, alt);
    // Sets the clip rather than adding to it, and -1 leaves the player's clip alone. Rounds above
    // the player's clip size are not carried over.
    if (a.clip != -1) BG_SetClipAmmo(ps, clip, 0, std::min(size, a.clip));
    if (a.clip2 != -1) BG_SetClipAmmo(ps, clip, 1, std::min(size, a.clip2));
    // A clip marked -1 was never filled, so it is loaded from the stock that arrives here.
    G_AddAmmoFromPickup(ps, weapon, alt, a.stock, a.clip == -1);
  }
}

// Counts loaded rounds as held, over every weapon and mode that uses the same ammunition. A
// maximum of 120 with 80 in stock and clips of 30 and 15 leaves no room.
int32_t G_GetAmmoPickupRoom(const PlayerState* ps, WeaponValue weapon, bool alt) {
  const AmmoKey key = BG_GetWeaponAmmoType(weapon, alt);
  int32_t held = BG_PlayerStockAmmo(ps, weapon, alt);
  for (const WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) continue;
    for (const bool mode : {false, true}) {
      if (!ModeExists(w, mode)) continue;
      const AmmoKey k = BG_GetWeaponAmmoType(w, mode);
      if (std::memcmp(&k, &key, sizeof(k)) != 0) continue;
      held += std::max(BG_PlayerClipAmmo(ps, w, mode, 0), 0) + std::max(BG_PlayerClipAmmo(ps, w, mode, 1), 0);
    }
  }
  return std::max(BG_GetMaxAmmo(ps, weapon, alt, 0) - held, 0);
}

void G_GivePlayerAmmoForWeapon(PlayerState* ps, WeaponValue weapon, bool noReload) {
  for (const bool alt : {false, true}) {
    if (!ModeExists(weapon, alt)) continue;
    const int32_t room = G_GetAmmoPickupRoom(ps, weapon, alt);
    // New rounds go to the stock only. The clips are topped up just when there is no room for more
    // and reloading is allowed.
    if (room > 0) {
      G_AddAmmoFromPickup(ps, weapon, alt, room, false);
    } else if (!noReload) {
      G_FillClipsFromStock(ps, weapon, alt);
    }
  }
}

// Takes rounds without taking the weapon. For a player who holds the same weapon, usedUp is set
// even if rounds remain; one who merely shares its ammunition leaves the item lying there.
bool G_PickupWeaponItemAmmo(GameEntity* item, GameEntity* player, bool* usedUp) {
  *usedUp = false;
  PlayerState* ps = &player->client->ps;
  const WeaponValue weapon = item->weapon;
  const bool holds = BG_PlayerHasWeapon(ps, weapon);
  if (!holds && !BG_PlayerSharesAmmo(ps, weapon, false)) return false;
  int32_t total = 0;
  for (int mode = 0; mode < 2; mode++) {
    const bool alt = mode != 0;
    if (!ModeExists(weapon, alt) || ModeSkipsPickup(weapon, alt)) continue;
    WeaponItemAmmo* a = &item->item[mode];
    int32_t offered = std::max(a->stock, 0);
    // Loaded rounds are offered only to a player who holds this very weapon. Anyone else gets the
    // stock alone.
    if (holds) offered += std::max(a->clip, 0) + std::max(a->clip2, 0);
    const int32_t taken = G_AddAmmoFromPickup(ps, weapon, alt, offered, false);
    // Only what the player could accept leaves the item, and the rest stays for the next touch.
    RemoveItemAmmo(a, taken);
    total += taken;
  }
  if (total <= 0) return false;
  if (Dvar_GetBoolByHash(G_DVAR_ANNOUNCE_AMMO_PICKUP)) {
    char text[512];
    std::snprintf(text, sizeof(text), "%c \"%s\x1e%s\"", 'f',
                  BG_WeaponIsClipOnly(weapon, false) ? "GAME_PICKUP_CLIPONLY_AMMO" : "GAME_PICKUP_AMMO",
                  BG_GetWeaponDisplayName(weapon));
    SV_GameSendServerCommand(player->s.number, 1, text);
  }
  NotifyTrigger(item, nullptr, player);
  if (BG_IsRiotShieldWeapon(weapon, false) && player->inUse) Notify(player, "pickup_riotshield");
  *usedUp = holds;
  return true;
}

bool G_SwapForWeaponItem(GameEntity* item, GameEntity* player, GameEntity** dropped) {
  *dropped = nullptr;
  PlayerState* ps = &player->client->ps;
  const WeaponValue weapon = item->weapon;
  const bool dual = (item->item[0].flags & 1) != 0;
  const bool exclusive = BG_GetWeaponInventoryType(weapon, false) == WEAPINVENTORY_EXCLUSIVE;
  // Exclusive weapons need no free place. For others, a player with two primary weapons has to
  // give one up.
  if (!exclusive && BG_CountPrimaryWeapons(ps) >= 2) {
    WeaponValue current = ps->weapon;
    // The weapon in hand goes if it is a primary one; otherwise the first primary weapon the
    // player carries.
    if (BG_GetWeaponIndex(current) == 0 || BG_GetWeaponInventoryType(current, false) != WEAPINVENTORY_PRIMARY) {
      current = 0;
      for (const WeaponValue w : ps->weapons) {
        if (BG_GetWeaponIndex(w) && BG_GetWeaponInventoryType(w, false) == WEAPINVENTORY_PRIMARY) {
          current = w;
          break;
        }
      }
    }
    if (current) {
      GameEntity* out = G_DropPlayerWeapon(player, current);
      if (out) {
        // The dropped weapon takes over the place of the one picked up, but not its suspension, so
        // it is free to fall.
        out->spawnFlags = item->spawnFlags & ~ITEM_SPAWNFLAG_SUSPENDED;
        out->groundEntityNum = item->groundEntityNum;
        float angles[3] = {item->currentAngles[0], item->currentAngles[1], item->currentAngles[2]};
        if (BG_IsRiotShieldWeapon(current, false)) angles[1] += 90.0f;
        SetItemAngles(out, angles);
        float centre[3];
        G_GetEntityBoxCentre(item, centre);
        float end[3] = {centre[0], centre[1], centre[2] - 32.0f};
        TraceResult tr;
        // Lowers the weapon by up to 32 units from the old item's centre and stops it at the first
        // thing in the way.
        G_TraceBox(&tr, centre, end, &out->box, out->s.number, ClipMask(out));
        for (int i = 0; i < 3; i++) end[i] = centre[i] + tr.fraction * (end[i] - centre[i]);
        G_SetEntityOrigin(out, end);
        SV_LinkEntity(out);
        // Comes last because the body is created from the origin and angles set above.
        if (IsSuspended(item) || item->physObjectId) G_StartWeaponItemPhysics(out);
        *dropped = out;
      }
    }
  }
  return G_GivePlayerWeapon(ps, weapon, dual, false, false, item->s.weaponFlag);
}

bool G_PickupWeaponItem(GameEntity* item, GameEntity* player, uint32_t* event) {
  PlayerState* ps = &player->client->ps;
  const WeaponValue weapon = item->weapon;
  if (item->s.eType == ET_MISSILE) {
    // An item that is still a missile gives back no weapon. Only a throwing knife returns a round.
    if (BG_GetWeaponClass(weapon, false) == WEAPCLASS_THROWINGKNIFE) {
      BG_AddPlayerAmmo(ps, BG_GetWeaponAmmoType(weapon, false), 1);
    }
    *event = EV_AMMO_PICKUP;
    NotifyTrigger(item, nullptr, player);
    if (BG_IsRiotShieldWeapon(weapon, false) && player->inUse) Notify(player, "pickup_riotshield");
    return true;
  }
  item->flags |= GEF_BEING_PICKED_UP;
  GameEntity* exchanged = nullptr;
  const bool ok = G_SwapForWeaponItem(item, player, &exchanged);
  item->flags &= ~GEF_BEING_PICKED_UP;
  if (!ok) return false;
  *event = EV_ITEM_PICKUP;
  // Follows the swap because ammunition is accepted only for a weapon the player already has.
  G_GiveWeaponItemAmmo(item, ps);
  if (exchanged) {
    const WeaponValue other = exchanged->weapon;
    for (int mode = 0; mode < 2; mode++) {
      const bool alt = mode != 0;
      if (!ModeExists(other, alt) || ModeSkipsPickup(other, alt)) continue;
      // Stock that went with the dropped weapon comes back as far as there is room for it now, for
      // instance when the new weapon uses the same rounds. Its clips stay with it.
      const int32_t taken = G_AddAmmoFromPickup(ps, other, alt, exchanged->item[mode].stock, false);
      RemoveItemAmmo(&exchanged->item[mode], taken);
    }
  }
  NotifyTrigger(item, exchanged, player);
  if (!(BG_GetWeaponType(weapon, false) == WEAPTYPE_GRENADE && BG_WeaponDefHidesPickupNotice(weapon))) {
    char text[64];
    std::snprintf(text, sizeof(text), "%c %i", 'a', static_cast<int>(weapon));
    SV_GameSendServerCommand(player->s.number, 1, text);
  }
  return true;
}

// The pick-up proper, entered armed: the armed byte stops a pick-up that re-enters it.
static void TouchArmedWeaponItem(GameEntity* item, GameEntity* other, bool touched) {
  if (!item->pickupArmed) return;
  item->pickupArmed = 0;
  if (!other->client || other->health < 1 || G_GetLevel()->clientIsSpawning) return;
  PlayerState* ps = &other->client->ps;
  if (!BG_CanTouchItem(&item->s, ps, touched)) return;
  char name[GAME_CLIENT_NAME_SIZE + 1], weaponName[256];
  // The stored name may fill its field without a terminator, so the copy has one byte more and
  // sets its own.
  std::memcpy(name, other->client->name, GAME_CLIENT_NAME_SIZE);
  name[GAME_CLIENT_NAME_SIZE] = 0;
  I_StripColorCodes(name);
  WeaponName(item->weapon, weaponName, sizeof(weaponName));
  // Written before the outcome is known, so attempts that are turned down below are logged too.
  G_GameLogWrite("Weapon;%s;%d;%s;%s\n", SV_GetClientIdText(other->s.number), other->s.number, name, weaponName);
  uint32_t event = 0;
  bool release = false;
  // Tested first, so a scavenger pack can be used even in a hand state that blocks other pick-ups.
  if (BG_IsScavengerWeapon(item->weapon)) {
    if (!BG_CanUseScavengerPack(ps)) return;
    Scr_PushEntity(other);
    G_NotifyEntityByName(item, "scavenger", 1);
    event = EV_AMMO_PICKUP;
    release = true;
  } else if (InNoPickupState(ps)) {
    return;
  } else if (touched) {
    if (!G_PickupWeaponItemAmmo(item, other, &release)) return;
    event = EV_ITEM_PICKUP;
  } else {
    if (!G_PickupWeaponItem(item, other, &event)) return;
    release = true;
  }
  AddPlayerEvent(ps, touched, event, item->weapon);
  // The notifications above can run script that has already released the item, and so can the
  // death notification below, hence the repeated test.
  if (!release || !item->inUse) return;
  if (item->s.eType == ET_MISSILE) Notify(item, "death");
  if (item->inUse) G_ReleaseEntity(item);
}

void G_TouchWeaponItem(GameEntity* item, GameEntity* other, int touched) {
  // Armed anew for each contact and disarmed on entry, so one call leads to at most one pick-up.
  item->pickupArmed = 1;
  TouchArmedWeaponItem(item, other, touched != 0);
}

// Configstrings.

void G_SetWeaponCountConfigstring() {
  char text[16];
  std::snprintf(text, sizeof(text), "%i", static_cast<int>(BG_GetNumWeapons()));
  SV_SetConfigstring(CS_WEAPON_COUNT, text);
}

void G_SetWeaponNameConfigstrings() {
  const uint32_t count = std::min<uint32_t>(BG_GetNumWeapons(), CS_WEAPON_NAME_COUNT);
  char name[256];
  // Index 0 stands for no weapon and gets no name.
  for (uint32_t i = 1; i < count; i++) {
    const int index = CS_WEAPON_NAMES + static_cast<int>(i);
    if (NetConstStrings_IsConfigstringConst(index)) continue;
    BG_GetWeaponBaseName(i, name, sizeof(name));
    SV_SetConfigstring(index, name);
  }
}

void G_SetCustomWeaponConfigstring(int slot, const char* text) {
  char out[CUSTOM_WEAPON_TEXT_MAX + 1];
  if (text[0] == CUSTOM_WEAPON_MARK) {
    // "#<weapon> <index> <index> <number>": the weapon by its place in the weapon configstrings.
    char weapon[256] = "";
    int a = 0, b = 0, number = 0;
    // Fields missing from the text keep their zero defaults, and the width of 255 leaves room for
    // the terminator. With the weapon at index 7, "#abc 1 2 3" becomes "#7 1 2 3".
    std::sscanf(text + 1, "%255s %d %d %d", weapon, &a, &b, &number);
    const int index = static_cast<int>(BG_FindWeaponIndexForName(weapon));
    std::snprintf(out, sizeof(out), "#%d %d %d %d", index, a, b, number);
    SV_SetConfigstring(CS_CUSTOM_WEAPONS + slot, out);
    return;
  }
  if (text[0] == ' ') text++;
  int len = 1;
  out[0] = '*';
  out[1] = 0;
  char names[1024];
  // Works on a copy, because strtok_r writes into the text it splits.
  std::snprintf(names, sizeof(names), "%s", text);
  for (char* save = nullptr, *name = strtok_r(names, " ", &save); name; name = strtok_r(nullptr, " ", &save)) {
    // A name not seen before is added to the range. Attachments at entries 3 and 8 give "*3 8".
    const int index = FindConfigstringInRange(CS_WEAPON_ATTACHMENTS, CS_WEAPON_ATTACHMENT_COUNT, name, true);
    char part[16];
    const int n = std::snprintf(part, sizeof(part), len > 1 ? " %d" : "%d", index);
    if (len + n > CUSTOM_WEAPON_TEXT_MAX) break;  // the description holds 128 characters
    // One byte more than the length, so the terminator moves along with each part.
    std::memcpy(out + len, part, static_cast<size_t>(n) + 1);
    len += n;
  }
  SV_SetConfigstring(CS_CUSTOM_WEAPONS + slot, out);
}

void G_RegisterWeapon(uint32_t weaponIndex) {
  // Effects and models reach the clients with the weapon's asset; its name is what they load.
  if (weaponIndex == 0 || weaponIndex >= BG_GetNumWeapons() || weaponIndex >= CS_WEAPON_NAME_COUNT) return;
  // The same entry that G_SetWeaponNameConfigstrings writes, here for a single weapon.
  const int index = CS_WEAPON_NAMES + static_cast<int>(weaponIndex);
  if (NetConstStrings_IsConfigstringConst(index)) return;
  char name[256];
  BG_GetWeaponBaseName(weaponIndex, name, sizeof(name));
  SV_SetConfigstring(index, name);
}

// Physics callbacks.

void G_PhysicsImpactSound(const float* point, GameEntity* ent, float speed, uint8_t flag) {
  // The presets carry no impact sounds yet: nothing reaches the speed of a named sound.
  (void)point;
  (void)ent;
  (void)speed;
  (void)flag;
}

int G_GetEntityNumForPhysBody(int world, wqBodyHandle body) {
  // A body with user value 0 belongs to no entity and gives -1.
  return static_cast<int>(Phys_ObjGetUserValue(world, body)) - 1;
}

void G_SetPhysBodyEntityNum(int world, wqBodyHandle body, int entityNum) {
  // Stored plus one, so that entity 0 differs from a body without an owner.
  Phys_ObjSetUserValue(world, body, static_cast<uint32_t>(entityNum + 1));
}
