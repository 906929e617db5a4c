#include "cgame/entities/cg_helicopter_anims.h"

#include "anim/xanim.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "core/text/com_helpers.h"
#include "database/db_registry.h"

namespace {

constexpr int CG_HELICOPTER_ANIM_COUNT = 2;

struct CgHelicopterAnimGlobals {
  // The set lives as long as the level: made again in the same block at each start-up.
  alignas(16) unsigned char block[XAnim_SetBytes(CG_HELICOPTER_ANIM_COUNT)];
  XAnimSet* anims;
};
CgHelicopterAnimGlobals s_cgHeli;

void* CG_HelicopterAnimAlloc(int size) {
  return size <= static_cast<int>(sizeof(s_cgHeli.block)) ? s_cgHeli.block : nullptr;
}

}  // namespace

void CG_InitHelicopterAnims(bool frontEndLevel) {
  s_cgHeli.anims = nullptr;
  if (frontEndLevel) return;
  XAnimSet* anims = XAnim_CreateAnims("helicopter", CG_HELICOPTER_ANIM_COUNT, CG_HelicopterAnimAlloc);
  if (!anims) return;
  XAnim_SetNodeChildren(anims, 0, 0, CG_HELICOPTER_ANIM_ROTORS, 1, 0);
  // Zones without the rotor animation leave the leaf empty: the rotors stand still.
  if (DB_XAssetExists(ASSET_TYPE_XANIM, CG_HELICOPTER_ROTOR_ANIM)) {
    XAnim_SetLeafAnim(anims, CG_HELICOPTER_ANIM_ROTORS, CG_HELICOPTER_ROTOR_ANIM);
  }
  s_cgHeli.anims = anims;
}

const XAnimSet* CG_GetHelicopterAnims() { return s_cgHeli.anims; }

XAnimTree* CG_GetHelicopterAnimTree(int) {
  return s_cgHeli.anims ? XAnim_CreateTree(s_cgHeli.anims, CG_AllocAnimTreeMemory) : nullptr;
}
