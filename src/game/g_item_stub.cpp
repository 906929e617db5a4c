#include "game/g_item.h"

#include "bgame/bg_entity_types.h"

// Not built yet: no pick-up or settling; the entity only carries its weapon.
void G_SpawnWeaponItem(GameEntity* ent, WeaponValue weapon) {
  ent->s.eType = ET_ITEM;
  ent->isWeaponItem = 1;
  ent->weapon = weapon;
}
