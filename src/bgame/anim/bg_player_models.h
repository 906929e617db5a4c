#pragma once
// A player's (or agent's) drawn model: one instance of the body and head models of its client
// info, the weapons it holds or carries and their attachments, rebuilt when any of them changed.
// The running module resolves the models and creates the instance through its game context.

#include <cstdint>

#include "bgame/bg_state.h"

struct ClientInfo;
struct DObj;

constexpr int PLAYER_MODEL_MAX_ENTRIES = 32;  // body, 20 slots and the weapon entries

// clientNum -1: the game logic's own entity (no marks follow the model). Each returns true when
// the instance was rebuilt.
bool BG_SetupPlayerWeaponModels(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci, uint32_t slotMask);
// For entities that are neither players nor agents: no main weapon.
bool BG_SetupModelsWithoutHeldWeapon(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci);
bool BG_AttachPlayerModels(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci, uint32_t slotMask,
                           WeaponValue mainWeapon, WeaponValue carriedWeapon, WeaponValue extraWeapon,
                           WeaponValue leftWeapon, uint32_t reserved);
void BG_DropPlayerModel(int clientNum, const EntityState* es);
