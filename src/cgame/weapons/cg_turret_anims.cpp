/*
 * Gives each turret entity of each local client a small animation set built from its weapon, and
 * creates animation trees over it. A set lives in a fixed block inside its record, which the
 * creation callback hands out through a shared "building" pointer. Asking for a tree builds the
 * set when there is none or the weapon has changed; otherwise the set is used again. The plain
 * getter never builds, so it returns null until a tree has been asked for.
 */
#include "cgame/weapons/cg_turret_anims.h"

#include <cstring>

#include "anim/xanim.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_models.h"
#include "core/text/com_helpers.h"
#include "database/db_registry.h"

namespace {

// One more than the leaves, for the root at node 0.
constexpr int CG_TURRET_ANIM_SET_SIZE = CG_TURRET_ANIM_CHILDREN + 1;
constexpr uint32_t CG_TURRET_NO_WEAPON = 0xFFFFFFFFu;

struct CgTurretAnimRecord {
  alignas(16) unsigned char block[XAnim_SetBytes(CG_TURRET_ANIM_SET_SIZE)];
  uint32_t weapon;  // the weapon index the list was built for
  XAnimSet* anims;
};

struct CgTurretAnimGlobals {
  CgTurretAnimRecord records[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
  // Set only while XAnim_CreateAnims runs, because the callback receives nothing but a size.
  // Builds therefore must not nest or run in parallel.
  CgTurretAnimRecord* building;  // the record whose block the allocator hands out
};
CgTurretAnimGlobals s_cgTurretAnims;

void* CG_TurretAnimAlloc(int size) {
  CgTurretAnimRecord* r = s_cgTurretAnims.building;
  // Each request gets the start of the same block, so a build can make only one allocation; one
  // that is too large gets null.
  return r && size <= static_cast<int>(sizeof(r->block)) ? r->block : nullptr;
}

CgTurretAnimRecord* CG_TurretAnimRecord(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  return &s_cgTurretAnims.records[localClient][entityNum];
}

// "root" over three leaves; a weapon without one of the animations gets "void" there, or an
// empty leaf when the zones hold no "void" either.
XAnimSet* CG_BuildTurretAnims(CgTurretAnimRecord* record, const WeaponDef* def) {
  s_cgTurretAnims.building = record;
  XAnimSet* anims = XAnim_CreateAnims("turret", CG_TURRET_ANIM_SET_SIZE, CG_TurretAnimAlloc);
  s_cgTurretAnims.building = nullptr;
  if (!anims) return nullptr;
  XAnim_SetNodeChildren(anims, 0, 0, 1, CG_TURRET_ANIM_CHILDREN, 0);
  const bool haveVoid = DB_XAssetExists(ASSET_TYPE_XANIM, "void");
  for (int i = 0; i < CG_TURRET_ANIM_CHILDREN; i++) {
    // Leaf nodes follow the root: weapon slots 1, 3 and 4 land in nodes 1, 2 and 3.
    const XAnim* anim = def->anims ? def->anims[CG_TURRET_ANIM_WEAPON_SLOTS[i]] : nullptr;
    if (anim) {
      XAnim_SetLeafAsset(anims, i + 1, const_cast<XAnim*>(anim));
    } else if (haveVoid) {
      XAnim_SetLeafAnim(anims, i + 1, "void");
    }
  }
  return anims;
}

}  // namespace

XAnimTree* CG_GetTurretAnimTree(int localClient, const ClientEntity* cent) {
  CgTurretAnimRecord* record = cent ? CG_TurretAnimRecord(localClient, cent->currentState.number) : nullptr;
  const uint32_t weapon = cent ? BG_GetWeaponIndex(cent->currentState.weapon) : 0;
  const WeaponDef* def = record ? BG_GetWeaponDef(weapon) : nullptr;
  if (!def) return nullptr;
  if (!record->anims || record->weapon != weapon) {
    // Rebuilds in place, so a set pointer fetched earlier for this entity now refers to
    // overwritten storage.
    record->anims = CG_BuildTurretAnims(record, def);
    // After a failed build the set stays null, and the next call tries again.
    record->weapon = record->anims ? weapon : CG_TURRET_NO_WEAPON;
  }
  return record->anims ? XAnim_CreateTree(record->anims, CG_AllocAnimTreeMemory) : nullptr;
}

const XAnimSet* CG_GetTurretAnims(int localClient, int entityNum) {
  const CgTurretAnimRecord* record = CG_TurretAnimRecord(localClient, entityNum);
  return record ? record->anims : nullptr;
}

void CG_ResetTurretAnims() {
  for (auto& client : s_cgTurretAnims.records) {
    for (CgTurretAnimRecord& r : client) {
      // Nothing is freed: the blocks are static and are written over by the next build.
      r.anims = nullptr;
      r.weapon = CG_TURRET_NO_WEAPON;
    }
  }
}
