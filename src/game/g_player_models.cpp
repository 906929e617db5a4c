/*
 * Supplies the callbacks through which shared player model code looks up, frees and creates server
 * model instances and fills their entry lists. G_SetPlayerModelCallbacks installs them in a module
 * context; the weapon callback appends to a list whose count the caller owns.
 */
#include "game/g_player_models.h"

#include <cstring>

#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_stow.h"
#include "bgame/weapons/bg_weapons.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

namespace {

DObj* G_PlayerEntityModel(int entityNum) { return Com_GetServerDObj(entityNum); }
void G_FreePlayerEntityModel(int entityNum) { Com_ServerDObjFree(entityNum); }

bool G_PlayerModelEntry(const char* name, DObjModelEntry* out) {
  XModel* model = const_cast<XModel*>(SV_FindModelAsset(name));
  if (!model) return false;
  // Cleared first so that fields not set here, such as the parent bone name, are zero.
  std::memset(out, 0, sizeof(*out));
  out->model = model;
  return true;
}

bool G_PlayerBodyEntry(const ClientInfo* ci, DObjModelEntry* out) {
  return G_PlayerModelEntry(ci->models.modelNames[0], out);
}

// The weapon's world model at a tag; the entry index, or -1 without a model or room.
int G_AddWeaponEntry(WeaponValue weapon, const char* tag, uint32_t ownTag, DObjModelEntry* entries, int* count,
                     int capacity) {
  // Weapon index 0 counts as no weapon. The test for a full list comes before the write, so
  // entries never passes capacity.
  if (BG_GetWeaponIndex(weapon) == 0 || *count >= capacity) return -1;
  XModel* model = BG_GetWeaponWorldModel(weapon, false, 0);
  if (!model) return -1;
  DObjModelEntry& e = entries[*count];
  std::memset(&e, 0, sizeof(e));
  e.model = model;
  // A nonzero ownTag wins over the named tag.
  e.parentBoneName = ownTag ? ownTag : SL_FindString(tag);
  // With two entries present this returns 2 and leaves the count at 3.
  return (*count)++;
}

// The order decides who gets the last free places: with room for one, a main weapon that has a
// model takes it and the others are left out.
void G_AddPlayerWeaponEntries(const ClientInfo* ci, WeaponValue carried, WeaponValue extra, WeaponValue left,
                              const uint32_t*, DObjModelEntry* entries, int* count, int capacity, int* mainIndex,
                              int* carriedIndex) {
  *mainIndex = G_AddWeaponEntry(ci->models.shownWeapons[0], "tag_weapon_right", 0, entries, count, capacity);
  G_AddWeaponEntry(left, "tag_weapon_left", 0, entries, count, capacity);
  *carriedIndex = G_AddWeaponEntry(carried, "tag_stowed_back", BG_GetWeaponStowTag(carried, false), entries, count,
                                   capacity);
  G_AddWeaponEntry(extra, "tag_stowed_hip_rear", 0, entries, count, capacity);
}

DObj* G_CreatePlayerEntityModel(const DObjModelEntry* entries, int count, XAnimTree* tree, int entityNum, int) {
  return Com_ServerDObjCreate(entries, count, tree, entityNum);
}

}  // namespace

void G_SetPlayerModelCallbacks(GameModuleContext* context) {
  context->entityModel = G_PlayerEntityModel;
  context->freeEntityModel = G_FreePlayerEntityModel;
  context->bodyModelEntry = G_PlayerBodyEntry;
  context->modelEntry = G_PlayerModelEntry;
  context->addWeaponModelEntries = G_AddPlayerWeaponEntries;
  context->createEntityModel = G_CreatePlayerEntityModel;
}
