#pragma once
// The animation sets the first-person weapon plays: one per weapon mode and hand, with the
// additive layer groups over the weapon's own slots; the playback rates that make a view-model
// animation last as long as the weapon's timing says; notetrack windows; weapon action sounds.

#include <cstdint>

#include "anim/xanim.h"
#include "bgame/bg_state.h"

struct ClientEntity;
struct CgViewModelHand;
struct DObj;
struct SndAliasList;

// Root + 190 children: leaves 1..132 are the weapon's slots, 133..187 the additive groups.
constexpr int CG_VIEW_ANIM_NODES = 191;
constexpr int CG_VIEW_ANIM_LAST_SLOT = 132;
constexpr int CG_VIEW_ANIM_FIRST_GROUP = 133;
constexpr int CG_VIEW_ANIM_LAST_GROUP = 187;
constexpr int CG_VIEW_ANIM_ADS_PAIR_FIRST = 90;   // with 131: the pair CG_HasViewAnimPair tests
constexpr int CG_VIEW_ANIM_ADS_PAIR_SECOND = 131;
constexpr float CG_VIEW_ANIM_RATE_NO_SPEED = 1000.0f;  // a perk speed setting of 0

struct CgViewAnimSet {
  alignas(8) uint8_t storage[XAnim_SetBytes(CG_VIEW_ANIM_NODES)];
  uint8_t built;
};

inline XAnimSet* CG_ViewAnimSetOf(CgViewAnimSet* set) { return reinterpret_cast<XAnimSet*>(set->storage); }

// The trees of the registered weapon: main, alternate mode, the two left-hand (akimbo) trees and
// their alternate twins; the turret tree sits in a side slot with the weapon it was built for.
struct CgWeaponAnimTrees {
  CgViewAnimSet main;
  CgViewAnimSet alt;
  CgViewAnimSet left[2];
  CgViewAnimSet leftAlt[2];
  CgViewAnimSet turret;
  WeaponValue turretWeapon;
};

void CG_BuildWeaponAnimTrees(int localClientNum, WeaponValue weapon, CgWeaponAnimTrees* weaponInfo);
void CG_BuildViewAnimTree(const XAnim* const* animations, XAnimSet* tree);
void CG_BuildAdditiveGroups(const XAnim* const* animations, XAnimSet* tree);
XAnimSet* CG_BuildTurretAnimTree(WeaponValue weapon, CgWeaponAnimTrees* weaponInfo);

float CG_ViewAnimRate(const PlayerState* ps, WeaponValue weapon, bool alternate, bool akimbo, const XAnimTree* tree,
                      int animSlot, int extra);
float CG_ViewAnimRateWithPerks(const PlayerState* ps, WeaponValue weapon, int hand, const XAnimTree* tree,
                               int animSlot);
// Notes are script-string names; 0 or a note the animation lacks counts as missing.
bool CG_IsBeforeNotetrack(const CgViewModelHand* weaponView, uint32_t firstNote, uint32_t secondNote, int windowMs);

// CG_SelectWeaponActionSound is declared with the event services that call it.
void CG_PlayWeaponSoundOnEntity(int localClientNum, const PlayerState* ps, const ClientEntity* ce, WeaponValue weapon,
                                bool alternate, bool useActiveWeapon);
bool CG_HasViewAnimPair(int localClientNum, const PlayerState* ps);
