/*
 * Turns a player's networked entity state into a drawn model instance and replaces that instance
 * when the shown weapons, the hide bits or a rebuild request change. The setup functions choose
 * weapons from the entity state and pass them to BG_AttachPlayerModels, which gathers model
 * entries, frees the old instance, creates the new one and then applies hide bits and color maps.
 * ClientInfo::models remembers what was last shown, and the next call compares against it.
 * Anything carried over from the old instance, such as its fade and marks, has to be read before
 * it is freed.
 */
#include "bgame/anim/bg_player_models.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_material.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"
#include "bgame/anim/bg_mark_models.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_environment.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapons.h"
#include "script/scr_stringlist.h"

namespace {

// Entity-state words of the weapons a player shows (written from the player state).
constexpr int kItemBitsWord = 2;
constexpr int kSecondWeaponWord = 5;
constexpr int kCarriedWeaponWord = 6;
// A second weapon of either type is shown in the left hand; one of another type takes the place of
// the main weapon.
constexpr int kLeftHandAnimTypeA = 7;
constexpr int kLeftHandAnimTypeB = 13;
constexpr int kTwoLongGunsAnimType = 18;
// A player's entity has no brush model.
constexpr bool kMarksHasBrush = false;
constexpr uint16_t kMarksBrushIndex = 0;

const GameModuleContext* Context() { return BG_GetThreadGameContext(); }

DObj* EntityModel(int entityNum) {
  const GameModuleContext* c = Context();
  return c && c->entityModel ? c->entityModel(entityNum) : nullptr;
}

bool HideBit(const uint32_t* bits, int bone) { return DObj_TestBone(bits, bone); }

// Sets bits and leaves the rest alone, so the target must start zeroed. An index outside the bit
// array is ignored, which lets callers pass computed bone numbers unchecked.
void CopyBit(uint32_t* to, int toBone, const uint32_t* from, int fromBone) {
  if (toBone < 0 || toBone >= CLIENT_HIDE_PART_WORDS * 32) return;
  if (fromBone >= 0 && fromBone < CLIENT_HIDE_PART_WORDS * 32 && HideBit(from, fromBone)) DObj_SetBone(to, toBone);
}

// Marks in hidden the bones of the entry's model that the weapon's hide tags name.
void MarkWeaponHideTags(uint32_t* hidden, WeaponValue weapon, const XModel* model, int firstBone) {
  // firstBone is where this model's bones start in the whole instance, because hidden is indexed
  // by instance bone and not by model bone. The tag list ends at its first null entry or at
  // WEAPON_HIDE_TAG_COUNT.
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, false);
  if (!def || !def->hideTags) return;
  for (int t = 0; t < WEAPON_HIDE_TAG_COUNT && def->hideTags[t]; t++) {
    uint8_t bone = DOBJ_NO_BONE;
    if (XModel_GetBoneIndex(model, def->hideTags[t], firstBone, &bone) && bone < DOBJ_MAX_BONES) {
      DObj_SetBone(hidden, bone);
    }
  }
}

// Returns false for an empty slot or an unresolved model; the caller then leaves its count alone
// and the next slot reuses the same entry. Bit n of slotMask belongs to slot n, so a mask of 5
// sets ignoreCollision on the body (slot 0) and on slot 2.
bool MakeSlotEntry(const GameModuleContext* c, const ClientInfo* ci, int slot, uint32_t slotMask,
                   DObjModelEntry* out) {
  const char* name = ci->models.modelNames[slot];
  if (!name[0] || !c->modelEntry(name, out)) return false;
  out->parentBoneName = 0;
  if (slot < CLIENT_MODEL_TAG_SLOTS && ci->models.tagNames[slot][0]) {
    out->parentBoneName = SL_FindString(ci->models.tagNames[slot]);
  }
  out->ignoreCollision = (slotMask >> slot) & 1;
  return true;
}

}  // namespace

void BG_DropPlayerModel(int clientNum, const EntityState* es) {
  (void)clientNum;
  const GameModuleContext* c = Context();
  if (!c) return;
  // The animation tree is reached through the instance, so its state is cleared before the
  // instance is freed.
  if (DObj* obj = EntityModel(es->number)) XAnim_ClearTreeState(obj);
  if (c->freeEntityModel) c->freeEntityModel(es->number);
}

bool BG_SetupPlayerWeaponModels(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci, uint32_t slotMask) {
  const WeaponValue w = es->weapon;
  const WeaponValue s = es->typeData[kSecondWeaponWord];
  const WeaponValue x = es->typeData[kCarriedWeaponWord];
  WeaponValue mainWeapon = w;
  WeaponValue carried = x;
  WeaponValue left = 0;
  if (s != 0) {
    // With a held weapon of the two-long-guns type, the main weapon stays the one last shown;
    // otherwise the second weapon goes to the left hand or replaces the main one.
    if (BG_GetWeaponPlayerAnimType(w, es->weaponFlag != 0) != kTwoLongGunsAnimType) {
      const int secondType = BG_GetWeaponPlayerAnimType(s, false);
      if (secondType == kLeftHandAnimTypeA || secondType == kLeftHandAnimTypeB) {
        left = s;
      } else {
        mainWeapon = s;
      }
    } else {
      mainWeapon = ci->models.shownWeapons[0];
      carried = s == x ? s : x;
    }
  }
  // A seated player who is not on a turret shows nothing in the hands, but the carried weapon and
  // the C4 or claymore stay.
  if ((es->eFlags & EF_SEATED) && !(es->eFlags & EF_TURRET)) {
    mainWeapon = 0;
    left = 0;
  }
  WeaponValue extra = 0;
  const uint32_t items = es->typeData[kItemBitsWord];
  if (items & PLAYER_TYPE_DATA_C4) {
    extra = BG_GetC4WeaponIndex();
  } else if (items & PLAYER_TYPE_DATA_CLAYMORE) {
    extra = BG_GetClaymoreWeaponIndex();
  }
  return BG_AttachPlayerModels(clientNum, obj, es, ci, slotMask, mainWeapon, carried, extra, left, 0);
}

bool BG_SetupModelsWithoutHeldWeapon(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci) {
  return BG_AttachPlayerModels(clientNum, obj, es, ci, 0, 0, es->typeData[kCarriedWeaponWord], 0, 0, 0);
}

bool BG_AttachPlayerModels(int clientNum, DObj* obj, const EntityState* es, ClientInfo* ci, uint32_t slotMask,
                           WeaponValue mainWeapon, WeaponValue carriedWeapon, WeaponValue extraWeapon,
                           WeaponValue leftWeapon, uint32_t reserved) {
  (void)reserved;
  const GameModuleContext* c = Context();
  // This runs ahead of the early returns so that a pending clear takes effect even when nothing is
  // rebuilt. Without an instance the request stays set for a later call.
  if (ci->clearTree && obj) {
    XAnimTree* tree = ci->tree ? ci->tree : DObj_GetTree(obj);
    if (tree) XAnim_ClearGoalWeight(tree, 0, 0.0f);
    ci->clearTree = 0;
  }
  if (!c || !c->modelEntry || !c->bodyModelEntry || !c->createEntityModel || !ci->valid ||
      !ci->models.modelNames[0][0]) {
    BG_DropPlayerModel(clientNum, es);
    return false;
  }
  ClientModelInfo& info = ci->models;

  // Corpses drawn by the client game keep the parts their player had hidden.
  const bool corpse = es->eType == ET_CORPSE || es->eType == ET_AGENT_CORPSE;
  const uint32_t* hideData = c->module != GAME_MODULE_GAME && corpse ? info.hideParts : es->extra;
  uint32_t hideParts[CLIENT_HIDE_PART_WORDS];
  std::memcpy(hideParts, hideData, sizeof(hideParts));

  // Nothing shown has changed, so the current instance stays. A null obj does not pass this test
  // and leads to a build.
  if (obj && info.shownWeapons[0] == mainWeapon && info.shownWeapons[1] == carriedWeapon &&
      info.shownWeapons[2] == extraWeapon && std::memcmp(hideParts, info.hideParts, sizeof(hideParts)) == 0 &&
      !ci->rebuildModels) {
    return false;
  }

  DObjModelEntry entries[PLAYER_MODEL_MAX_ENTRIES];
  std::memset(entries, 0, sizeof(entries));
  // The body is entry 0 and everything else attaches to it, so without a usable body there is no
  // instance at all.
  if (!c->bodyModelEntry(ci, &entries[0]) || !entries[0].model ||
      XModel_GetNumBones(entries[0].model) > DOBJ_MAX_BONES) {
    BG_DropPlayerModel(clientNum, es);
    return false;
  }
  entries[0].ignoreCollision = slotMask & 1;
  int count = 1;

  DObj* old = EntityModel(es->number);
  EntityMarkModels marks = {};
  if (clientNum != -1) g_bgEnvironment.saveModelsForMarks(&marks, old, kMarksHasBrush, kMarksBrushIndex);
  Material* colorFrom = nullptr;
  Material* colorTo = nullptr;
  // The override needs both materials; if either is missing, neither is used.
  if (info.emblem) {
    colorFrom = g_bgEnvironment.emblemMaterial(info.emblemRow);
    colorTo = g_bgEnvironment.colorMapMaterial(info.colorMapIndex);
    if (!colorFrom || !colorTo) colorFrom = colorTo = nullptr;
  }

  // The old instance goes before the new one is made in its place; what the new one takes over
  // is read first.
  DObjFade fade = {};
  uint32_t oldHideParts[CLIENT_HIDE_PART_WORDS] = {};
  if (old) {
    fade = old->fade;
    DObj_GetHidePartBits(old, oldHideParts);
  }
  if (c->freeEntityModel) c->freeEntityModel(es->number);

  for (int slot = 1; slot < CLIENT_MODEL_SLOTS; slot++) {
    if (MakeSlotEntry(c, ci, slot, slotMask, &entries[count])) count++;
  }
  // This runs before the weapon entries are appended, so it reaches just the body and slot models.
  for (int i = 0; i < count; i++) {
    entries[i].colorMapFrom = colorFrom;
    entries[i].colorMapTo = colorTo;
  }

  // The weapon hook below is not passed mainWeapon, but the client info it receives already holds
  // it here.
  info.shownWeapons[0] = mainWeapon;
  info.shownWeapons[1] = carriedWeapon;
  info.shownWeapons[2] = extraWeapon;
  int mainIndex = -1;
  int carriedIndex = -1;
  if (c->addWeaponModelEntries) {
    c->addWeaponModelEntries(ci, carriedWeapon, extraWeapon, leftWeapon, oldHideParts, entries, &count,
                             PLAYER_MODEL_MAX_ENTRIES, &mainIndex, &carriedIndex);
  }
  if (count > PLAYER_MODEL_MAX_ENTRIES) count = PLAYER_MODEL_MAX_ENTRIES;

  // Models that would take the instance past its bone limit are left off.
  const int bodyBones = XModel_GetNumBones(entries[0].model);
  int entryBones = 0;
  for (int i = 1; i < count; i++) {
    const int bones = entries[i].model ? XModel_GetNumBones(entries[i].model) : 0;
    // The first entry that does not fit ends the list, and later ones go with it even if they are
    // small enough. The order of the entries is therefore their priority.
    if (bodyBones + entryBones + bones > DOBJ_MAX_BONES) {
      count = i;
      break;
    }
    entryBones += bones;
  }
  // An index to an entry that was cut off must not be used by the hide-part steps below.
  if (mainIndex >= count) mainIndex = -1;
  if (carriedIndex >= count) carriedIndex = -1;

  uint32_t hidden[CLIENT_HIDE_PART_WORDS] = {};
  if (entryBones > 0) {
    for (int b = 0; b < bodyBones; b++) CopyBit(hidden, b, hideParts, b);
    int first = bodyBones;
    for (int i = 1; i < count; i++) {
      const XModel* model = entries[i].model;
      if (!model) continue;
      // The carried weapon is tested first because its entries can also lie past mainIndex. With
      // mainIndex 3 and carriedIndex 6, entries 3 to 5 use the main weapon's tags and entries from
      // 6 on the carried weapon's.
      if (carriedIndex >= 0 && i >= carriedIndex && carriedWeapon) {
        MarkWeaponHideTags(hidden, carriedWeapon, model, first);
      } else if (mainIndex >= 0 && i >= mainIndex) {
        MarkWeaponHideTags(hidden, mainWeapon, model, first);
      }
      first += XModel_GetNumBones(model);
    }
  }

  DObj* created = c->createEntityModel(entries, count, ci->tree, es->number, clientNum);
  // The old instance is already gone here, and rebuildModels keeps its value.
  if (!created) {
    std::memcpy(info.hideParts, hideParts, sizeof(hideParts));
    return false;
  }
  if (entryBones > 0) {
    const int numBones = DObj_GetNumBones(created);
    // The incoming bits are numbered as if no models were attached, so bones after the attachments
    // are shifted back. With 80 body bones and 20 attached ones, instance bone 100 takes bit 80.
    for (int b = bodyBones + entryBones; b < numBones; b++) CopyBit(hidden, b, hideParts, b - entryBones);
  } else {
    std::memcpy(hidden, hideParts, sizeof(hidden));
  }
  if (info.hideRocketTag) {
    uint8_t rocket = DOBJ_NO_START_BONE;
    if (DObj_GetBoneIndex(created, SL_FindString("tag_rocket"), &rocket) && rocket < DOBJ_MAX_BONES) {
      DObj_SetBone(hidden, rocket);
    }
  }
  DObj_SetHidePartBits(created, hidden);
  // The incoming bits are stored, not the combined ones in hidden. The next call compares them
  // with the entity state, and stored weapon or rocket bits would make that comparison fail and
  // rebuild each time.
  std::memcpy(info.hideParts, hideParts, sizeof(hideParts));

  if (mainIndex >= 0) {
    BG_SetWeaponHidePartBits(created, mainWeapon, mainIndex, 0);
    const uint8_t* blocks = info.duplicateWeaponBlocks;
    // With akimbo and all four duplicate blocks zero, the first later entry that shares the main
    // weapon's model is taken as the second gun and gets the same hide parts.
    if (ci->akimbo && !blocks[0] && !blocks[1] && !blocks[2] && !blocks[3]) {
      for (int i = mainIndex + 1; i < count; i++) {
        if (entries[i].model == entries[mainIndex].model) {
          BG_SetWeaponHidePartBits(created, mainWeapon, i, 0);
          break;
        }
      }
    }
  }
  if (carriedIndex >= 0) BG_SetWeaponHidePartBits(created, carriedWeapon, carriedIndex, 1);

  if (clientNum != -1)
    g_bgEnvironment.updateModelMarks(&marks, clientNum, es->number, created, kMarksHasBrush, kMarksBrushIndex);
  ci->rebuildModels = 0;
  info.rebuildTime = BG_GetCurrentPlayerAnimModule()->times.animTime;
  // The fade saved from the old instance continues on the new one, so a weapon change does not
  // restart it.
  created->fade = fade;
  for (int i = 0; i < count; i++) {
    if (entries[i].model && (entries[i].model->flags & XMODEL_FLAG_REBUILD)) created->flags |= DOBJ_FLAG_MODEL_FLAG;
  }
  DObj_ApplyColorMapOverrides(created, entries, count);
  return true;
}
