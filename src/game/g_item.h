#pragma once
// Weapon items: weapons lying in the world, placed by the map, dropped or thrown by players and
// agents, and scavenger bags; how they fall and settle, how players take ammo or the weapon from
// them, the capped list of dropped ones, and the weapon configstrings of a level.

#include <cstdint>

#include "game/g_records.h"
#include "physics/kestrel/wq_handle.h"

constexpr uint32_t ITEM_CONTENTS = 0x407C0108u;
constexpr int8_t ITEM_OWNER_NONE = '*';
constexpr int ITEM_FIRST_THINK_MSEC = 1000;  // the dropper cannot take it back before then
constexpr int ITEM_PLACE_THINK_MSEC = 100;
constexpr int ITEM_SCAVENGER_THINK_MSEC = 50;
constexpr int ITEM_NEW_MSEC = 50;  // a drop this young counts as seen by everyone
constexpr int ITEM_PHYSICS_HOLD_MSEC = 50;
constexpr int MAX_DROPPED_WEAPON_ITEMS = 64;
constexpr uint32_t ITEM_SPAWNFLAG_SUSPENDED = 0x1;
constexpr uint32_t ITEM_SPAWNFLAG_DUAL_WIELD = 0x4;
constexpr uint32_t ITEM_SPAWNFLAG_KEEP = 0x10;  // never removed to make room
constexpr uint32_t GEF_WEAPON_ITEM = 0x20;
constexpr uint32_t GEF_BEING_PICKED_UP = 0x4000;
constexpr uint32_t GEF_GROUND_OF_ITEM = 0x800;
constexpr uint8_t ITEM_HANDLER_DROPPED = 16;
constexpr uint8_t ITEM_HANDLER_PLACED = 17;
constexpr uint8_t ITEM_HANDLER_RESTING = 18;
constexpr uint32_t ITEM_DEFAULT_CLIP_MASK = 1169;
constexpr uint32_t CONTENTS_ITEM_RELEASE = 0x80000000u;
constexpr uint32_t ITEM_SCAVENGER_PERK_BIT = 0x40000;  // of the second perk word
constexpr float ITEM_MAX_PHYSICS_SPEED = 200.0f;
constexpr uint32_t HAND_STATE_NO_PICKUP_FIRST = 36;
constexpr uint32_t HAND_STATE_NO_PICKUP_LAST = 39;

constexpr int CS_WEAPON_COUNT = 4941;
constexpr int CS_WEAPON_NAMES = 3945;
constexpr int CS_WEAPON_NAME_COUNT = 200;
constexpr int CS_CUSTOM_WEAPONS = 4429;
constexpr int CS_WEAPON_ATTACHMENTS = 4145;
constexpr int CS_WEAPON_ATTACHMENT_COUNT = 128;
constexpr int CUSTOM_WEAPON_TEXT_MAX = 128;
constexpr char CUSTOM_WEAPON_MARK = '#';

constexpr uint32_t G_DVAR_DROPPED_WEAPON_LIMIT = 0x976E9E96;
constexpr uint32_t G_DVAR_THROW_FORWARD_SPEED = 0x8F2FDE26;
constexpr uint32_t G_DVAR_THROW_UP_SPEED = 0x115CA9BD;
constexpr uint32_t G_DVAR_THROW_UP_RANDOM = 0x6D49AF39;
constexpr uint32_t G_DVAR_THROW_SIDE_RANDOM = 0x148FCCBB;
constexpr uint32_t G_DVAR_ANNOUNCE_AMMO_PICKUP = 0xCDDB8D65;
constexpr uint32_t G_DVAR_LIST_MAP_ITEMS = 0xC4595650;

// Level start: forgets the dropped-item list.
void G_ClearDroppedWeaponItems();
// The listed dropped item of a slot (null when free), for inspection.
GameEntity* G_GetDroppedWeaponItem(int slot);

// The entity shows the weapon's world model as an item does (a 1-unit box, item contents, no
// owner), its state flag byte set to flag; a level-1 error when the weapon's model variant has
// no world model.
void G_SetWeaponWorldModel(GameEntity* ent, WeaponValue weapon, bool flag);
void G_SpawnWeaponItem(GameEntity* ent, WeaponValue weapon);
GameEntity* G_CreateDroppedWeaponItem(WeaponValue weapon, const GameEntity* dropper);
// A free slot of the dropped-item list, making room when all are used; -1 only when every
// listed item is being picked up.
int G_FreeDroppedWeaponSlot();
GameEntity* G_DropPlayerWeapon(GameEntity* ent, WeaponValue weapon);
GameEntity* G_DropScavengerBag(GameEntity* ent, WeaponValue weapon);
void G_ThrowWeaponItem(GameEntity* thrower, GameEntity* item);
// tag 0: no tag (the dropper's origin raised by its half height).
void G_PlaceDroppedWeaponItem(GameEntity* dropper, uint32_t tag, GameEntity* item);
void G_SetDroppedWeaponItemAmmo(GameEntity* item, const PlayerState* ps, WeaponValue weapon);
void G_RollWeaponItemAmmo(GameEntity* item, WeaponValue weapon, int mode);

void G_WeaponItemThink(GameEntity* item);
void G_PlaceWeaponItemOnGround(GameEntity* item);
void G_RunWeaponItem(GameEntity* item);
void G_UpdateWeaponItemPhysics(GameEntity* item);
void G_StartWeaponItemPhysics(GameEntity* item);
// The body of an entity driven by physics (an item, a launched script model); false when it
// has none.
bool G_GetWeaponItemBody(const GameEntity* item, wqBodyHandle* out);
// Destroys the entity's body (the entity release calls it).
void G_ReleaseWeaponItemBody(GameEntity* item);
// Gives the entity the body (the body learns the entity's number).
void G_SetEntityPhysicsBody(GameEntity* ent, wqBodyHandle body);

// touched 1 from contact, 0 from the use action.
void G_TouchWeaponItem(GameEntity* item, GameEntity* other, int touched);
bool G_PickupWeaponItemAmmo(GameEntity* item, GameEntity* player, bool* usedUp);
bool G_PickupWeaponItem(GameEntity* item, GameEntity* player, uint32_t* event);
bool G_SwapForWeaponItem(GameEntity* item, GameEntity* player, GameEntity** dropped);

bool G_PlayerHasAmmoForWeapon(const PlayerState* ps, WeaponValue weapon);
int32_t G_AddAmmoFromPickup(PlayerState* ps, WeaponValue weapon, bool alt, int32_t amount, bool fillClips);
int32_t G_FillClipsFromStock(PlayerState* ps, WeaponValue weapon, bool alt);
void G_GiveWeaponItemAmmo(const GameEntity* item, PlayerState* ps);
// The start ammunition of both modes; a weapon that was not owned before has its clips filled
// first, the rest goes to the stock (up to its maximum).
void G_GiveStartAmmo(PlayerState* ps, WeaponValue weapon, bool alreadyOwned);
int32_t G_GetAmmoPickupRoom(const PlayerState* ps, WeaponValue weapon, bool alt);
void G_GivePlayerAmmoForWeapon(PlayerState* ps, WeaponValue weapon, bool noReload);

void G_SetWeaponCountConfigstring();
void G_SetWeaponNameConfigstrings();
void G_SetCustomWeaponConfigstring(int slot, const char* text);
void G_RegisterWeapon(uint32_t weaponIndex);

// Physics callbacks: a body's user value is its entity number + 1.
void G_PhysicsImpactSound(const float* point, GameEntity* ent, float speed, uint8_t flag);
int G_GetEntityNumForPhysBody(int world, wqBodyHandle body);
void G_SetPhysBodyEntityNum(int world, wqBodyHandle body, int entityNum);
void G_SetWeaponItemPhysicsCollision(GameEntity* item, int modelIndex, bool defer);
