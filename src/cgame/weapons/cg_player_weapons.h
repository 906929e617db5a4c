#pragma once
// The weapons on a player's body: held, dual-wielded, stowed on the back or the hip, an offhand
// item and the left hand's inverse-kinematics target, with their attachments, camouflage and
// emblem, appended to the list of models the shared player-model code builds.

#include <cstddef>
#include <cstdint>

#include "anim/dobj.h"
#include "bgame/bg_state.h"

struct GameModuleContext;

// One entry of the list: model, tag (0: the model's root), flags (1: stowed or the target),
// camouflage mode (1 per material), five replacement and five source materials, the emblem.
using PlayerAttachedModel = DObjModelEntry;
static_assert(sizeof(PlayerAttachedModel) == 120);
static_assert(offsetof(PlayerAttachedModel, parentBoneName) == 8 && offsetof(PlayerAttachedModel, ignoreCollision) == 12);
static_assert(offsetof(PlayerAttachedModel, replaceMaterials) == 13 && offsetof(PlayerAttachedModel, overrideMaterials) == 16);
static_assert(offsetof(PlayerAttachedModel, replacedMaterials) == 56 && offsetof(PlayerAttachedModel, emblem) == 96);

constexpr int CG_WEAPON_MODEL_LIMIT = 32;
constexpr int CG_CAMO_MATERIALS = DOBJ_OVERRIDE_MATERIALS;
constexpr uint8_t CG_ATTACHED_STOWED = 1;

// What the shared code knows of the player the list is built for.
struct CgPlayerModelInfo {
  WeaponValue primaryWeapon;
  uint8_t leftHanded;
  uint8_t dualWield;
  uint8_t weaponHidden;
  uint8_t weaponMissing;  // set here when a weapon adds no model
  uint8_t stowedHidden;
  uint8_t showExtraModel;
  uint8_t extraModelInHand;
  uint8_t showOffhand;  // cleared here when no offhand is shown
  uint8_t handItems[2];
};

// The weapon's models appended at count, never past limit entries in the list: the world model
// (or the custom kit's models) at the tag and each attachment's world model; count unchanged
// when the weapon adds nothing or any of its models is still streaming.
int CG_AddWeaponModelsWithCamo(int localClient, WeaponValue weapon, uint32_t tag, int count, PlayerAttachedModel* list,
                               int limit);
// A model by name at the root of the list's models: count + 1.
int CG_AddPlainAttachedModel(PlayerAttachedModel* list, int count, const char* name);
// The tag a stowed weapon is carried at: its own stow tag, else the default given (the back's
// for CG_GetStowedBackTag).
uint32_t CG_GetWeaponStowTag(WeaponValue weapon, uint32_t defaultTag);
uint32_t CG_GetStowedBackTag(WeaponValue weapon);
// The tag a character holds a weapon by: a grenade (mode 2) in the left hand when its animation
// throws left-handed, else in the hand; any other weapon in the left hand when asked or when the
// character is left-handed, else in the right.
uint32_t CG_GetWeaponHandTag(const CgPlayerModelInfo* record, int mode, WeaponValue weapon, bool alternate, bool left);
// Every weapon of the player appended at count (the list holds limit entries); the first
// entries of the primary, back and hip weapons in the out indices (-1: none).
int CG_BuildPlayerWeaponModels(int localClient, PlayerAttachedModel* list, int count, int limit,
                               CgPlayerModelInfo* info, WeaponValue backWeapon, WeaponValue hipWeapon,
                               WeaponValue offhandWeapon, int* primaryIndex, int* backIndex, int* hipIndex);
// The two hooks of the shared player-model code, installed at the client game's start.
void CG_InstallPlayerModelHooks(GameModuleContext* context);
