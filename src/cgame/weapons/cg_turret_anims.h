#pragma once
// Each turret entity's animation list: a root over the animations 1, 3 and 4 of its weapon,
// built again when the turret shows another weapon.

#include <cstdint>

struct ClientEntity;
struct XAnimSet;
struct XAnimTree;

constexpr int CG_TURRET_ANIM_CHILDREN = 3;
constexpr int CG_TURRET_ANIM_WEAPON_SLOTS[CG_TURRET_ANIM_CHILDREN] = {1, 3, 4};

// A tree of its own over the entity's list; none without a weapon definition.
XAnimTree* CG_GetTurretAnimTree(int localClient, const ClientEntity* cent);
// The list the turret's record holds now; none before its first tree.
const XAnimSet* CG_GetTurretAnims(int localClient, int entityNum);
// The level's records are forgotten (their weapons may be gone).
void CG_ResetTurretAnims();
