/*
 * Keeps the first-person weapon of each local client: its arms, gun, attachments and animation
 * trees. CG_UpdateViewModel compares the predicted player state with the record in s_viewModel and
 * calls CG_RegisterWeapon when something differs; that call builds the model list and creates an
 * instance and tree for each hand. CG_UpdateViewModelHands then chooses and advances the
 * animations, and the pose functions move the instances to the saved view. An instance points to
 * its hand's tree, so instances are freed before trees, and the client game state holds copies of
 * the instance pointers that must be cleared with them.
 */
#include "cgame/weapons/cg_view_model.h"

#include <algorithm>
#include <cstring>

#include "anim/dobj_material.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_transient.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"

namespace {

CgViewModelInfo s_viewModel[CG_MAX_LOCAL_CLIENTS];

// The animations whose weight and time an alternate-mode switch carries into the new tree.
constexpr int kTrackedAnims[CG_VIEWMODEL_TRACKED_ANIMS] = {1, 2, 3, 24, 25, 26, 40, 41, 42, 49, 52, 129, 130};

bool InfoIndexOk(int localClientNum) { return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS; }

uint32_t Str(const char* text) { return SL_FindString(text); }

bool AltMode(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }

// The dual-wield byte of the carried-weapon record of w, 0 when w is not carried.
uint8_t CarriedDualWield(const PlayerState* ps, WeaponValue w) {
  // A zero weapon never matches, so the empty weapon slots do not pass for a carried weapon.
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps->weapons[i] == w && w != 0) return ps->weaponRecords[i].dualWield;
  }
  return 0;
}

bool ModelStreaming(const XModel* model) {
  return model && model->name && DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, model->name);
}

// The hand's own copy of a set, so that registering again leaves a kept tree's set alone.
XAnimSet* CopyHandSet(CgViewModelHand* hand, CgViewAnimSet* from) {
  std::memcpy(hand->setStorage, from->storage, sizeof(hand->setStorage));
  return reinterpret_cast<XAnimSet*>(hand->setStorage);
}

// Dual weapons with left-hand sets: the right hand plays the other hand's list.
CgViewAnimSet* HandSet(CgWeaponAnimTrees* trees, int hand, bool dual, bool alt) {
  // The sides are crossed: hand 0 takes left[1] and hand 1 takes left[0]. A missing alternate set
  // falls back to the ordinary set of the same side. A dual weapon without left-hand sets plays
  // main or alt in both hands.
  if (dual && trees->left[1].built) {
    const int side = hand == 0 ? 1 : 0;
    return alt && trees->leftAlt[side].built ? &trees->leftAlt[side] : &trees->left[side];
  }
  return alt && trees->alt.built ? &trees->alt : &trees->main;
}

// The pointer is cleared because a null tree is what makes CG_RegisterWeapon create a new one. The
// hand's instance must be gone by now, as it still refers to the tree.
void FreeHandTree(CgViewModelHand* hand) {
  if (!hand->tree) return;
  Com_XAnimTreeFree(hand->tree);
  hand->tree = nullptr;
}

struct Remembered {
  float weight[CG_VIEWMODEL_TRACKED_ANIMS];
  float time[CG_VIEWMODEL_TRACKED_ANIMS];
};

void Remember(const XAnimTree* tree, Remembered* out) {
  for (int i = 0; i < CG_VIEWMODEL_TRACKED_ANIMS; i++) {
    out->weight[i] = XAnim_GetGoalWeight(tree, kTrackedAnims[i]);
    out->time[i] = XAnim_GetTime(tree, kTrackedAnims[i]);
  }
}

// The new set may lack an animation that the old one had, so a remembered weight is put back only
// where the node lies inside the set and has an animation.
bool SetHas(const XAnimTree* tree, int anim) {
  const XAnimSet* set = XAnim_GetAnims(tree);
  return set && anim > 0 && anim < static_cast<int>(set->size) && set->entries[anim].u.asset;
}

// A null model adds nothing and leaves the count alone, which lets callers pass optional parts
// unchecked. It also means that entries[count - 1] is the part just added only if its model was
// not null.
void AddEntry(DObjModelEntry* entries, int* count, XModel* model, const char* parentBone, uint8_t attach = 0) {
  if (!model) return;
  if (*count >= DOBJ_MAX_MODELS) {
    Com_Error(ERR_DROP, "CG_RegisterWeapon: more than %i models (DOBJ_MAX_MODELS)", DOBJ_MAX_MODELS);
  }
  DObjModelEntry& e = entries[(*count)++];
  // The caller's array is not initialised, and the second hand reuses places the first one filled.
  // Clearing the entry keeps an old emblem or bone from showing up on a new part.
  e = DObjModelEntry{};
  e.model = model;
  // Found, not added: a registration per weapon change must not pile up references. A name
  // that is no script string is no bone of any model.
  e.parentBoneName = parentBone ? Str(parentBone) : 0;
  e.ignoreCollision = attach;
}

bool ModelHasBone(const XModel* model, const char* bone) {
  // A name that is not in the string table gives 0, which is rejected here so that it cannot match
  // a bone whose name is 0.
  const uint32_t name = Str(bone);
  if (!model || !name) return false;
  for (int b = 0; b < model->numBones; b++) {
    if (model->boneNames[b] == name) return true;
  }
  return false;
}

// Steps 6 and 8.6 of the registration: a new tree from its idle state, the remembered weights
// and times back after a mode switch.
void StartNewTree(DObj* dobj, const Remembered* remembered) {
  XAnimTree* tree = dobj->tree;
  // The children are cleared before the root gets its weight back and the idle starts at full
  // weight. The goal weights are set through the instance, so the tree must already belong to one.
  XAnim_ClearGoalWeightsOfChildren(tree, 0, 0.0f);
  XAnim_SetGoalWeight(dobj, 0, 1.0f, 0.0f, 1.0f, 0, 0, false);
  XAnim_SetGoalWeight(dobj, CG_VM_ANIM_IDLE, 1.0f, 0.0f, 1.0f, 0, 0, false);
  const XAnimSet* set = XAnim_GetAnims(tree);
  // An empty slot was filled with the idle animation when the set was built, so a difference shows
  // that the weapon has its own animation here. It is set to its end, time 1.0, so that a fresh
  // weapon starts lowered without playing the movement.
  if (set->entries[CG_VM_ANIM_ADS_DOWN].u.asset != set->entries[CG_VM_ANIM_IDLE].u.asset) {
    XAnim_SetGoalWeight(dobj, CG_VM_ANIM_ADS_DOWN, 1.0f, 0.0f, 1.0f, 0, 0, false);
    XAnim_SetTime(tree, CG_VM_ANIM_ADS_DOWN, 1.0f);
  }
  if (!remembered) return;
  for (int i = 0; i < CG_VIEWMODEL_TRACKED_ANIMS; i++) {
    const int anim = kTrackedAnims[i];
    // Animations that had no weight before the switch are left in the state set above. One that
    // had weight 0.4 at time 0.5 gets both back and goes on from there.
    if (remembered->weight[i] <= 0.0f || !SetHas(tree, anim)) continue;
    XAnim_SetGoalWeight(dobj, anim, remembered->weight[i], 0.0f, 1.0f, 0, 0, false);
    if (remembered->time[i] > 0.0f) XAnim_SetTime(tree, anim, remembered->time[i]);
  }
}

}  // namespace

CgViewModelInfo* CG_GetViewModelInfo(int localClientNum) {
  return InfoIndexOk(localClientNum) ? &s_viewModel[localClientNum] : nullptr;
}

// The order is needed: instances go before the trees they use, and both go before the record is
// wiped, because the wipe would lose the only pointers to them. The last animation word is then
// set to -1, since zeroing alone would leave 0 there.
void CG_FreeViewModels(int localClientNum) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm) return;
  CG_FreeViewModelInstances(localClientNum);
  for (CgViewModelHand& hand : vm->hands) FreeHandTree(&hand);
  std::memset(static_cast<void*>(vm), 0, sizeof(*vm));
  for (CgViewModelHand& hand : vm->hands) hand.lastAnimWord = -1;
  CG_ResetViewModelAdditives(localClientNum);
}

int CG_ViewModelEntityNumber(int, int hand) { return CG_VIEWMODEL_ENTITY + hand; }

// Only the instances go; each hand keeps its tree, so a registration that follows can carry on
// with running animations. The pointer in the client game state is cleared too, or it would lead
// to a freed instance.
void CG_FreeViewModelInstances(int localClientNum) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm) return;
  CgClientGameState* hud = CG_ClientGameState(localClientNum);
  for (int h = 0; h < CG_VIEWMODEL_HANDS; h++) {
    CgViewModelHand& hand = vm->hands[h];
    if (!hand.dobj) continue;
    // The beams and sounds attached to the hand's weapon go with it.
    CG_RemoveAttachmentsByOwner(localClientNum, static_cast<uint32_t>(CG_ViewModelEntityNumber(localClientNum, h)));
    Com_ClientDObjFree(CG_ViewModelEntityNumber(localClientNum, h));
    hand.dobj = nullptr;
    if (hud) hud->viewModels[h] = nullptr;
  }
}

// Only hides and never shows again: with reticlesHidden unset it does nothing. It runs again after
// each registration because a new instance knows nothing of what was hidden on the old one.
void CG_HideViewModelReticles(int localClientNum, DObj* dobj) {
  const CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm || !dobj || !vm->reticlesHidden) return;
  static const char* const kReticles[] = {"tag_reticle_acog",        "tag_reticle_red_dot",
                                          "tag_eotech_reticle",      "tag_magnifier_eotech_reticle",
                                          "tag_reticle_tavor_scope", "tag_reticle_thermal_scope"};
  for (const char* tag : kReticles) {
    if (const uint32_t name = Str(tag)) BG_SetTagHidden(dobj, name, 0, true);
  }
}

// Builds the shown weapon in a fixed order: compare with the record, pick the gun, build the sets,
// list the models, free the old instances, then create one instance per hand. The record's weapon
// and dual-wield state are written at the end because the comparisons need the old values. The
// caller writes altMode after this returns; written earlier, a mode switch would go unnoticed.
// Early returns leave those fields as they were.
void CG_RegisterWeapon(int localClientNum, const PlayerState* ps, WeaponValue weapon, XModel* armsModel,
                       int customArmsCount, const CgCustomArms* customArms, bool advanceAnims, bool forceNewTrees) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm || BG_GetWeaponIndex(weapon) == 0) return;
  // 1-2: what is shown and what changed.
  const bool alt = AltMode(ps);
  const WeaponValue shown = alt ? BG_GetAltWeapon(weapon) : weapon;
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponModelVariant(shown, alt, &variant, &camo, &emblem);
  const uint8_t dual = ps->dualWield;
  // A mode switch is the same weapon with the other mode. It also makes unchanged false, so a
  // hand's tree is replaced, but its weights and times are carried over.
  const bool modeSwitch = weapon == vm->weapon && alt != (vm->altMode != 0);
  const bool shared = BG_WeaponsShareViewModel(ps, vm->weapon, weapon, 0) && alt == (vm->altMode != 0);
  if (!modeSwitch && !shared) std::memset(vm->changeWords, 0, sizeof(vm->changeWords));
  // A weapon that shares the view model of the previous one counts as unchanged, so its trees can
  // go on playing across the change. Nothing counts as unchanged before the first full
  // registration.
  const bool unchanged =
      (weapon == vm->weapon || shared) && alt == (vm->altMode != 0) && dual == vm->dualWield && vm->registered;
  // 3: the gun and the animation sets.
  XModel* gun = BG_GetWeaponGunModel(shown, alt, variant ? 1 : 0);
  if (!gun) return;
  CG_BuildWeaponAnimTrees(localClientNum, weapon, &vm->animTrees);
  // 4: the arms.
  DObjModelEntry entries[DOBJ_MAX_MODELS];
  int count = 0;
  bool keep;
  if (armsModel) {
    AddEntry(entries, &count, armsModel, nullptr);
    // The comparison has to come before the assignment on the next line, which overwrites the
    // value it is compared with.
    keep = unchanged && vm->armsModel == armsModel;
    vm->armsModel = armsModel;
    vm->customArmsCount = 0;
  } else {
    vm->armsModel = nullptr;
    // Without an arms model or custom arms the function stops before the old instances are freed.
    // CG_UpdateViewModel sees that there are no arms and calls again on its next run.
    if (customArmsCount <= 0) {
      vm->customArmsCount = 0;
      return;
    }
    if (customArmsCount > CG_VIEWMODEL_MAX_CUSTOM_ARMS) customArmsCount = CG_VIEWMODEL_MAX_CUSTOM_ARMS;
    keep = unchanged && customArmsCount == vm->customArmsCount;
    for (int i = 0; i < customArmsCount; i++) {
      // CG_UpdateViewModel passes the record's own list, in which case each model equals itself
      // and the copy below changes nothing. One differing model in a list from elsewhere is enough
      // to give up the trees.
      keep = keep && vm->customArms[i].model == customArms[i].model;
      AddEntry(entries, &count, customArms[i].model, nullptr);
      vm->customArms[i] = customArms[i];
    }
    vm->customArmsCount = customArmsCount;
  }
  // 5-7: gun, gas mask, attachments.
  if (!vm->missing) {
    AddEntry(entries, &count, gun, "tag_weapon");
    // The gun was checked for null above, so the last entry is surely the gun and the camouflage
    // and emblem land on it.
    CG_FillWeaponCamo(&entries[count - 1], shown, variant, camo);
    entries[count - 1].emblem = CG_GetWeaponEmblemMaterial(localClientNum, emblem);
  }
  if (vm->gasMaskModel) AddEntry(entries, &count, vm->gasMaskModel, vm->secondGasMask ? "tag_gasmask2" : "tag_gasmask");
  if (!vm->missing && !BG_HasCustomWeaponSecondKit(weapon)) {
    const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
    const int n = BG_GetWeaponAttachments(weapon, attachments);
    for (int i = 0; i < n && i < MAX_ATTACHMENTS_PER_COMBO; i++) {
      AddEntry(entries, &count, static_cast<XModel*>(const_cast<void*>(BG_GetAttachmentViewModel(attachments[i]))),
               nullptr);
    }
  }
  // Entries up to this count are the same for both hands. With 4 of them, each hand writes its own
  // parts from index 4 on, over those of the hand before.
  const int shared0 = count;
  // 8: the hands.
  CG_FreeViewModelInstances(localClientNum);
  const bool dualWeapon = dual != 0;
  CgClientGameState* hud = CG_ClientGameState(localClientNum);
  for (int h = 0; h < CG_VIEWMODEL_HANDS; h++) {
    CgViewModelHand& hand = vm->hands[h];
    // A single weapon lives in hand 0. The tree of hand 1 is freed, so a later dual weapon starts
    // that hand from idle.
    if (!dualWeapon && h == 1) {
      FreeHandTree(&hand);
      continue;
    }
    Remembered remembered;
    bool haveRemembered = false;
    // An existing tree survives only if the weapon, mode, dual state and arms are unchanged and no
    // new trees are forced. In the other cases it is replaced, and only a mode switch remembers
    // the old weights and times first.
    if (!((keep && !forceNewTrees) || !hand.tree)) {
      if (modeSwitch && XAnim_GetAnims(hand.tree)) {
        Remember(hand.tree, &remembered);
        haveRemembered = true;
      }
      FreeHandTree(&hand);
    }
    const bool newTree = !hand.tree;
    if (newTree) {
      // A weapon without an idle that has no view model builds no set: it shows nothing.
      if (!vm->animTrees.main.built) return;
      // The tree is created on the hand's own copy of the set, because the shared sets are rebuilt
      // with each registration while a kept tree goes on using its set.
      XAnimSet* anims = CopyHandSet(&hand, HandSet(&vm->animTrees, h, dualWeapon, alt));
      hand.tree = XAnim_CreateTree(anims, CG_AllocAnimTreeMemory);
      hand.spare = -1;
    }
    int n = shared0;
    AddEntry(entries, &n, hand.clipModel, "tag_clip");
    AddEntry(entries, &n, hand.knifeAttached,
             BG_GetWeaponBoolField(weapon, alt, CG_FIELD_KNIFE_ON_LEFT_TAG) ? "tag_weapon_left" : "tag_knife_attach");
    // The offhand weapons ride on the elbows, unless one of them is the weapon shown.
    const struct {
      WeaponValue weapon;
      const char* bone;
    } elbows[] = {{ps->offHandPrimary, "j_elbow_ri"}, {ps->offHandSecondary, "j_elbow_le"}};
    for (const auto& elbow : elbows) {
      // The shown weapon is already in the player's hands, so it is left off the elbow; otherwise
      // it would appear twice.
      if (BG_GetWeaponIndex(elbow.weapon) == 0 || elbow.weapon == shown) continue;
      AddEntry(entries, &n, BG_GetWeaponGunModel(elbow.weapon, false, 0), elbow.bone, 1);
    }
    hand.dobj = Com_ClientDObjCreate(entries, n, hand.tree, CG_ViewModelEntityNumber(localClientNum, h));
    DObj_ApplyModelOverrides(hand.dobj, entries, n);
    hand.weapon = weapon;
    hand.viewModel = gun;
    if (hud) hud->viewModels[h] = hand.dobj;
    // This comes after the instance is created because the starting weights are set through it. A
    // kept tree is left alone and plays on.
    if (newTree) StartNewTree(hand.dobj, haveRemembered ? &remembered : nullptr);
    // While the gun counts as missing, the list holds no gun, so there are no weapon parts to
    // hide.
    if (!vm->missing) {
      BG_SetWeaponHidePartBits(hand.dobj, shown, 0, 0);
      CG_HideViewModelReticles(localClientNum, hand.dobj);
      CG_UpdateKnifeBlade(localClientNum, weapon, h);
    }
    // A first step of 0.05 seconds is taken right away, before the regular update of the frame
    // reaches the hand.
    if (advanceAnims) DObj_UpdateClientTree(hand.dobj, 0.05f, false, 0);
  }
  // 9-10.
  vm->hasScreen = 0;
  if (armsModel) {
    vm->hasScreen = ModelHasBone(armsModel, "tag_screen_tl") ? 1 : 0;
  } else {
    for (int i = 0; i < vm->customArmsCount; i++) vm->hasScreen |= ModelHasBone(vm->customArms[i].model, "tag_screen_tl");
  }
  vm->weapon = weapon;
  vm->dualWield = dual;
  vm->registered = 1;
  CG_UpdateViewModelReticles(localClientNum, alt);
  // This makes the next CG_UpdateViewModelScopeParts clear the hidden-reticle mark if the player
  // is not aiming, even if the scope had not been raised before.
  vm->reregistered = 1;
}

namespace {

// A null instance ends the loop at once and gives false, so callers can pass hands and entities
// that have none.
bool UsesModel(const DObj* dobj, const char* modelName) {
  for (int m = 0; dobj && m < DObj_GetNumModels(dobj); m++) {
    const XModel* model = DObj_GetModel(dobj, m);
    if (model && model->name && strcmp(model->name, modelName) == 0) return true;
  }
  return false;
}

}  // namespace

// Works on local client 0. Freeing the instances is what brings the weapon back:
// CG_UpdateViewModel finds a hand without one and registers again. The arms are forgotten first so
// that no pointer to the reloaded model is kept.
void CG_OnViewModelModelReloaded(const char* modelName) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  if (!vm || !modelName) return;
  bool uses = false;
  for (const CgViewModelHand& hand : vm->hands) uses = uses || UsesModel(hand.dobj, modelName);
  if (!uses) return;
  vm->armsModel = nullptr;
  vm->customArmsCount = 0;
  CG_FreeViewModelInstances(0);
}

void CG_OnEntityModelReloaded(const char* modelName, bool includeEntities) {
  if (!modelName) return;
  // Characters are looked up by their slot number, which is also the number of their instance.
  // Other entities are taken from the current snapshot, and only when the caller asks for them.
  for (int slot = 0; slot < MAX_CHARACTERS; slot++) {
    const CgClientInfo* ci = CG_GetClientInfo(0, slot);
    if (ci && ci->valid && UsesModel(Com_GetClientDObj(slot), modelName)) Com_ClientDObjFree(slot);
  }
  const ClientGameSnapshot* snap = cgameGlob[0].currentSnapshot;
  if (!includeEntities || !snap) return;
  const int count = std::min<int>(snap->numEntities, CG_MAX_SNAPSHOT_ENTITIES);
  for (int i = 0; i < count; i++) {
    const int num = snap->entities[i].number;
    ClientEntity* cent = CG_GetClientEntity(0, num);
    if (cent && UsesModel(Com_GetClientDObj(num), modelName)) CG_ReleaseEntityModel(0, cent);
  }
}

namespace {

// A grenade without arms of its own, thrown (states 6, 7, 21) and past its fire delay: its view
// model counts as missing.
bool ThrowingArmlessGrenade(const PlayerState* ps, WeaponValue w, bool alt) {
  if (BG_GetWeaponType(w, alt) != WEAPTYPE_GRENADE || BG_GetWeaponModelField(w, false, CG_FIELD_ARMS_MODEL)) return false;
  const uint32_t state = ps->hands[0].weaponState;
  if (state != 6 && state != 7 && state != 21) return false;
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTiming(w, alt, ps->dualWield != 0, ps->hands[0].weaponShotCount, &fireTime, &fireDelay);
  // Once the hand's timer has run out, the throw counts as past its delay. A weapon whose delay is
  // not shorter than its fire time never counts.
  return fireDelay < fireTime && ps->hands[0].weaponTime == 0;
}

}  // namespace

void CG_ReleaseViewModel(const char* name) { CG_OnViewModelModelReloaded(name); }
// The worldWeapon flag decides whether the snapshot's entities are handled as well as the
// characters.
void CG_ReleaseWorldModel(const char* name, bool worldWeapon) { CG_OnEntityModelReloaded(name, worldWeapon); }

// ---- the frame ----

void CG_UpdateViewModel(int localClientNum) {
  // The steps below only gather reasons to register; the registration itself runs at most once,
  // after all of them. Without a weapon a change just frees the instances.
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps) return;
  // 1: the carried weapons' camouflage and emblems stay streamed in.
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (BG_GetWeaponIndex(ps->weapons[i]) != 0) CG_TouchWeaponMaterials(localClientNum, ps->weapons[i]);
  }
  // 2: what changed.
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = AltMode(ps);
  const uint8_t dual = CarriedDualWield(ps, w);
  // The mode counts only while a weapon is held. With no weapon in hand, a leftover mode bit would
  // otherwise report a change on each run.
  bool changed = w != vm->weapon || (w && alt != (vm->altMode != 0)) || dual != vm->dualWield;
  // 3-5: the arms.
  XModel* arms = nullptr;
  if (w && w != vm->weapon) {
    // A weapon that shares the view model of the previous one keeps the arms already in use. Other
    // weapons take the arms from their own definition, as does the first one when no arms are set.
    if ((!vm->armsModel && vm->customArmsCount == 0) || !BG_WeaponsShareViewModel(ps, vm->weapon, w, 0)) {
      vm->armsModel = BG_GetWeaponModelField(w, false, CG_FIELD_ARMS_MODEL);
    }
  }
  arms = vm->armsModel;
  if (!arms && w) arms = BG_GetWeaponModelField(w, false, CG_FIELD_ARMS_MODEL);
  // With no arms of any kind the change stays on, so registration is tried again on each run until
  // arms turn up.
  if (w && !arms && vm->customArmsCount == 0) {
    changed = true;
  } else if (!changed) {
    changed = arms != vm->armsModel;
  }
  // 6: a hand without its instance, or whose knife models changed (each hand's are stored).
  if (w) {
    for (int h = 0; h < (dual ? 2 : 1); h++) {
      // The call stands on its own line so that it runs for each hand. Inside the condition it
      // would be skipped once changed is true, and the stored knife models would go stale.
      const bool knifeChanged = CG_ViewModelModelsChanged(localClientNum, h);
      changed = changed || !vm->hands[h].dobj || knifeChanged;
    }
  }
  // 7: a model still streaming holds the registration back without an error.
  bool missing = false;
  if (w && ThrowingArmlessGrenade(ps, w, alt)) {
    missing = true;
  } else if (w) {
    bool variant = false;
    uint32_t camo = 0, emblem = 0;
    const WeaponValue shown = alt ? BG_GetAltWeapon(w) : w;
    BG_GetWeaponModelVariant(shown, alt, &variant, &camo, &emblem);
    // While the gun is streaming, the arms are registered without it. When the model arrives,
    // missing goes from 1 to 0, and that difference alone causes a second registration that adds
    // the gun.
    missing = ModelStreaming(BG_GetWeaponGunModel(shown, alt, variant ? 1 : 0));
  }
  bool reg = changed;
  if (missing != (vm->missing != 0)) {
    vm->missing = missing ? 1 : 0;
    reg = true;
  }
  // 8.
  if (reg && w) {
    // The registration reads the carried weapon's dual-wield state: a copy only when it runs.
    PlayerState view = *ps;
    view.dualWield = dual;
    // The arms list is the record's own, so it compares as equal. New trees are not forced, which
    // lets a weapon sharing the view model keep its animation.
    CG_RegisterWeapon(localClientNum, &view, w, arms, vm->customArmsCount, vm->customArms, true, false);
    vm->altMode = alt ? 1 : 0;
  } else if (reg && !w) {
    // The hand trees stay. The zeroed weapon makes the next one count as a change.
    CG_FreeViewModelInstances(localClientNum);
    vm->weapon = 0;
  }
  vm->dualWield = dual;
  vm->prevHand0State = ps->hands[0].weaponState;
  CG_UpdateViewModelScopeParts(localClientNum);
  // 10: the hands vanish and appear with the player's model.
  if (ClientEntity* cent = CG_GetClientEntity(localClientNum, ps->clientNum)) {
    DObj* const hands[CG_VIEWMODEL_HANDS] = {vm->hands[0].dobj, vm->hands[1].dobj};
    CG_UpdateEntityFlicker(Com_GetClientDObj(ps->clientNum), hands, CG_VIEWMODEL_HANDS, false, cent, ps->eFlags,
                           &cent->flickerState);
  }
}

void CG_UpdateViewModelScopeParts(int localClientNum) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps) return;
  const bool alt = AltMode(ps);
  if (!vm->missing) {
    // The scope parts change only near the very end of the aiming movement: at 0.98 the weapon
    // still shows its unaimed parts, at 1.0 the aimed ones.
    const bool aimed = ps->adsFraction > 0.99f;
    for (CgViewModelHand& hand : vm->hands) {
      if (!hand.dobj) continue;
      const uint32_t off = Str("tag_scope_ads_off"), on = Str("tag_scope_ads_on"), reticle = Str("tag_reticle_attach");
      if (aimed) {
        vm->scopeOnShown = 1;
      } else if (vm->scopeOnShown || vm->reregistered) {
        vm->reticlesHidden = 0;
        vm->scopeOnShown = 0;
      }
      if (off) BG_SetTagHidden(hand.dobj, off, 0, aimed);
      if (on) BG_SetTagHidden(hand.dobj, on, 0, !aimed);
      if (reticle) BG_SetTagHidden(hand.dobj, reticle, 0, !aimed);
    }
    // This is cleared after the loop, so that both hands are handled with the same mark. While the
    // gun is missing the mark is kept for later.
    vm->reregistered = 0;
  }
  CG_UpdateViewModelReticles(localClientNum, alt);
}

void CG_TrackHandStateTime(int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps || hand < 0 || hand >= CG_VIEWMODEL_HANDS) return;
  // Holds the client time at which the hand entered state 2, with bit 0x800 ignored, so 2 and
  // 0x802 both count. Entered at 5000, it stays 5000 until the state or one of the movement flags
  // ends it; 0 means not running.
  int32_t& t = vm->hands[hand].stateTime;
  if ((ps->moveFlags & 0x10000800u) || (ps->hands[hand].weaponState & ~0x800u) != 2) {
    t = 0;
  } else if (t < 1) {
    t = cgameGlob[localClientNum].time;
  }
}

void CG_UpdateAdsDirection(uint8_t* latch, const PlayerState* ps) {
  if (!BG_WeaponHasAds(ps->weapon, AltMode(ps))) return;
  // The latch changes only at the two ends. At a fraction of 0.5 it still tells where the movement
  // began: 1 when coming up from the hip, 0 when coming down from the full aim.
  if (ps->adsFraction == 1.0f) *latch = 0;
  if (ps->adsFraction == 0.0f) *latch = 1;
}

void CG_UpdateViewModelHands(int localClientNum) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps) return;
  // From type 7 on, the hands get a fixed pose and the regular animation update below is skipped.
  if (ps->pm_type >= 7) {
    // A dead player's weapon leaves its alternate mode.
    if (AltMode(ps)) CG_ToggleAltWeapon(localClientNum);
    CG_DeadHandsUpdate(localClientNum, ps);
    return;
  }
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  if (!w) return;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  // Milliseconds become seconds, so a frame of 16 gives 0.016. Without a frame state the trees
  // advance by 0.
  const float seconds = cg ? static_cast<float>(cg->frameTime) * 0.001f : 0.0f;
  const int hands = vm->dualWield ? 2 : 1;
  for (int h = 0; h < hands; h++) {
    CgViewModelHand& hand = vm->hands[h];
    if (hand.dobj) {
      CG_TrackHandStateTime(localClientNum, h);
      // The animation is chosen before the tree advances, so a new choice already moves in this
      // frame. The knife blade is updated last, on the advanced tree.
      CG_UpdateViewModelAnimation(localClientNum, ps, h);
      DObj_UpdateClientTree(hand.dobj, seconds, true, 0);  // notes passed are queued
      CG_UpdateKnifeBlade(localClientNum, w, h);
    } else if (!vm->missing && vm->customArmsCount > 0) {
      const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(w));
      Com_Error(ERR_DROP,
                "no viewmodel set for player %d for '%s' in '%s' hand. Set viewmodel hands in script or weapon "
                "settings",
                localClientNum, def && def->internalName ? def->internalName : "", h == 0 ? "right" : "left");
    }
  }
  CG_UpdateViewModelBulletJoints(localClientNum);
}

void CG_DeadHandsUpdate(int localClientNum, const PlayerState* ps) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  // A player below type 7 needs an active weapon for this; from type 7 on it runs without one as
  // well.
  if (!vm || !ps || (!BG_GetPlayerActiveWeapon(ps) && ps->pm_type < 7)) return;
  DObj* right = vm->hands[0].dobj;
  if (!right) return;
  XAnim_ClearGoalWeightsOfChildren(right->tree, 0, 0.0f);
  XAnim_SetGoalWeight(right, 0, 1.0f, 0.0f, 1.0f, 0, 0, false);
  for (int h = 0; h < (vm->dualWield ? 2 : 1); h++) {
    if (!vm->hands[h].dobj) continue;
    // A ready weapon shows animation 1 and any other state shows 2, chosen for each hand on its
    // own.
    const int anim = ps->hands[h].weaponState == WEAPON_READY ? 1 : 2;
    CG_PlayViewModelAnim(localClientNum, BG_GetPlayerActiveWeapon(ps), h, anim, 0, 0.0f);
  }
}

void CG_PlaceViewModelAtSavedView(DObj* dobj, int localClientNum) { CG_PlaceViewModelHandAtSavedView(dobj, localClientNum, 0); }

void CG_PlaceViewModelHandAtSavedView(DObj* dobj, int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const CgViewState* view = CG_GetViewState(localClientNum);
  if (!vm || !view || !dobj) return;
  DObj_ClearSkeleton(dobj);
  // Any nonzero hand means the left one here. The pose is written to the record and not to the
  // instance, so it stays there for the entity record and CG_SwapViewModelPose.
  CgViewModelHand& h = vm->hands[hand ? 1 : 0];
  Math_AxisToAngles(view->axis, h.pose.angles);
  std::memcpy(h.pose.origin, view->origin, sizeof(h.pose.origin));
}

DObj* CG_PlaceViewModelEntityAtSavedView(int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  CgViewModelHand* h = vm ? &vm->hands[hand ? 1 : 0] : nullptr;
  if (!h || !h->dobj) return nullptr;
  CG_PlaceViewModelHandAtSavedView(h->dobj, localClientNum, hand);
  // The entity record gets a copy of the pose, which does not follow later changes to the hand.
  // The hand number goes into the entity number as it is, so it has to be 0 or 1.
  if (ClientEntity* record = CG_GetEntity(localClientNum, CG_ViewModelEntityNumber(localClientNum, hand))) {
    record->pose.scene = h->pose;
  }
  return h->dobj;
}

void CG_SwapViewModelPose(int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  if (!vm) return;
  CgViewModelHand& h = vm->hands[hand ? 1 : 0];
  // The previous pose must take the saved one before the saved one takes the current. With a saved
  // x of 8 and a current x of 10, previous becomes 8 and saved becomes 10. Calling it twice
  // without a new pose makes previous equal to current, so the movement between them is lost.
  std::memcpy(h.pose.prevOrigin, h.savedPose.origin, sizeof(h.pose.prevOrigin));
  std::memcpy(h.pose.prevAngles, h.savedPose.angles, sizeof(h.pose.prevAngles));
  std::memcpy(h.savedPose.origin, h.pose.origin, sizeof(h.savedPose.origin));
  std::memcpy(h.savedPose.angles, h.pose.angles, sizeof(h.savedPose.angles));
}
