/*
 * Builds the list of models that a player's weapons add to his body: the primary, its extra model,
 * the stowed weapons, the offhand item and a target for the left hand. Each step appends at the
 * current count and returns the new one, so an unchanged count means that nothing was added. The
 * build also writes back to the model info and reports where the primary, back and hip weapons
 * begin. The hooks at the end let the shared player code run the same build through a game module
 * context.
 */
#include "cgame/weapons/cg_player_weapons.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_stow.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "database/db_mark.h"
#include "game/g_weapon_name.h"
#include "playerdata/customization.h"
#include "playerdata/emblem.h"
#include "render/backend/r_model.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kDualWieldOneWeaponAnimType = 19;
constexpr int kLeftHandGrenadeAnimType = 7;
constexpr uint32_t kUnderBarrel = 1;

struct CgWeaponTags {
  uint32_t weaponRight, weaponLeft, inHand, stowedBack, stowedHipRear;
  uint32_t ikForegrip, ikShotgun, ikLauncher, ikDefault;
};
CgWeaponTags s_cgTags;

// Looks the name up on first use and keeps the id in the slot; 0 means not looked up yet, so the
// slots must start zeroed.
uint32_t Tag(uint32_t* slot, const char* name) {
  if (!*slot) *slot = SL_GetString(name, 0);
  return *slot;
}

void ClearEntry(PlayerAttachedModel* e, XModel* model, uint32_t tag, uint8_t flags) {
  // The list may hold entries from an earlier build, so everything is cleared first; otherwise old
  // material overrides or an emblem would show on the new model.
  std::memset(e, 0, sizeof(*e));
  e->model = model;
  e->parentBoneName = tag;
  e->ignoreCollision = flags;
}

// Step 5: the "_camo" materials of each added entry and their replacements.
void ApplyCamo(WeaponValue weapon, uint32_t camo, PlayerAttachedModel* list, int first, int end) {
  for (int i = first; i < end; i++) {
    PlayerAttachedModel& e = list[i];
    const int sources = CG_CollectModelMaterials(e.model, "_camo", e.replacedMaterials, CG_CAMO_MATERIALS, 0);
    if (sources == 0) continue;
    // Camo numbers count from 1, with 0 for none, so camo 3 is passed as 2. The model is named by
    // its place within the weapon, not in the list: with first at 4, entry 5 is model 1.
    G_GetCamoMaterials(weapon, static_cast<int>(camo) - 1, 1, i - first, e.replacedMaterials, e.overrideMaterials,
                       sources, &e.replaceMaterials);
  }
}

// Step 7: each attachment's world model at the model's root.
int AddAttachments(WeaponValue weapon, PlayerAttachedModel* list, int count, int limit) {
  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_GetWeaponAttachments(weapon, attachments);
  for (int a = 0; a < n && count < limit; a++) {
    const void* model = BG_GetAttachmentWorldModel(attachments[a]);
    // An attachment without a world model takes no entry.
    if (model) ClearEntry(&list[count++], static_cast<XModel*>(const_cast<void*>(model)), 0, 0);
  }
  return count;
}

// The under-barrel attachment's class and type, as they replace the weapon's.
bool UnderBarrelIs(WeaponValue weapon, uint32_t weaponClass, uint32_t weaponType) {
  const AttachmentDef* a = BG_GetWeaponAttachmentOfType(weapon, kUnderBarrel);
  return a && a->weapClass == weaponClass && a->weapType == weaponType;
}

// Step 6 of the build: after the model that carries the first fitting left-hand tag.
int InsertLeftHandTarget(PlayerAttachedModel* list, int count, int limit, WeaponValue weapon, int primary,
                         int* indices[3]) {
  XModel* target = CG_GetStatic()->ikTargetModel;
  // The insertion below writes one entry past the current end, so a full list must stop here.
  if (!target || count >= limit) return count;
  const bool underBarrel = BG_GetWeaponAttachmentOfType(weapon, kUnderBarrel) != nullptr;
  const bool shotgun = UnderBarrelIs(weapon, WEAPCLASS_SPREAD, WEAPTYPE_NONE);
  const bool launcher = UnderBarrelIs(weapon, WEAPCLASS_GRENADE, WEAPTYPE_PROJECTILE);
  // The rows are tried in order and the first tag found on a model wins. A weapon with an
  // under-barrel shotgun tries the shotgun tag, then the default one, which holds for every
  // weapon.
  const struct {
    uint32_t tag;
    bool holds;
  } rows[] = {
      {Tag(&s_cgTags.ikForegrip, "tag_ik_loc_le_foregrip"), underBarrel && !shotgun && !launcher},
      {Tag(&s_cgTags.ikShotgun, "tag_ik_loc_le_shotgun"), shotgun},
      {Tag(&s_cgTags.ikLauncher, "tag_ik_loc_le_launcher"), launcher},
      {Tag(&s_cgTags.ikDefault, "tag_ik_loc_le"), true},
  };
  for (const auto& row : rows) {
    if (!row.holds) continue;
    uint8_t bone = 0;
    int carrier = -1;
    if (!XModel_FindBoneInEntries(list, count, list[primary].model, row.tag, &bone, &carrier)) continue;
    // The target goes directly behind its carrier and later entries move up by one. With 5 entries
    // and the carrier at 1, the target lands at 2 and entries 2 to 4 become 3 to 5.
    const int at = carrier + 1;
    std::memmove(&list[at + 1], &list[at], sizeof(list[0]) * static_cast<size_t>(count - at));
    ClearEntry(&list[at], target, row.tag, CG_ATTACHED_STOWED);
    // The reported starts must follow the move: in that example a back weapon at 3 becomes 4 and a
    // primary at 0 stays. An index of -1 is below any insertion point and keeps meaning none.
    for (int i = 0; i < 3; i++) {
      if (*indices[i] >= at) (*indices[i])++;
    }
    return count + 1;
  }
  return count;
}

// Steps 3 and 4 for the back and the hip: the full models at the weapon's own stow tag. No
// stowed model of its own is known for a weapon, so the full models always show.
int AddStowedWeapon(int localClient, WeaponValue weapon, uint32_t defaultTag, PlayerAttachedModel* list, int count,
                    int limit, int* index) {
  const int added =
      CG_AddWeaponModelsWithCamo(localClient, weapon, CG_GetWeaponStowTag(weapon, defaultTag), count, list, limit);
  // The shared builder knows nothing of stowing, so the flag is set on its entries afterwards,
  // attachments included.
  for (int i = count; i < added; i++) list[i].ignoreCollision = CG_ATTACHED_STOWED;
  // The index is written only when something was added, so the caller's -1 survives a failed add.
  if (added > count) *index = count;
  return added;
}

}  // namespace

int CG_AddWeaponModelsWithCamo(int localClient, WeaponValue weapon, uint32_t tag, int count, PlayerAttachedModel* list,
                               int limit) {
  // One weapon may take at most CG_WEAPON_MODEL_LIMIT entries, however much room the list has
  // left.
  if (limit > count + CG_WEAPON_MODEL_LIMIT) limit = count + CG_WEAPON_MODEL_LIMIT;
  if (BG_GetWeaponIndex(weapon) == 0 || count >= limit || BG_IsRiotShieldWeapon(weapon, false)) return count;
  bool variant = false;
  uint32_t camo = 0;
  uint32_t emblem = 0;
  BG_GetWeaponWorldModelVariant(weapon, false, &variant, &camo, &emblem);
  // A kit supplies the weapon's models itself; the single world model and the separate attachment
  // models are used only without one.
  const bool kit = BG_HasCustomWeaponSecondKit(weapon);
  int end = count;
  if (kit) {
    end = CustomWeapon_AddKitModels(weapon, tag, list, count, limit);
  } else if (XModel* model = BG_GetWeaponWorldModel(weapon, false, variant ? 1 : 0)) {
    ClearEntry(&list[end++], model, tag, 0);
  }
  if (end == count) return count;
  // Marks where the weapon's own models end, so that camo and emblem below leave the attachments
  // alone.
  const int modelsEnd = end;
  if (!kit) end = AddAttachments(weapon, list, end, limit);
  // A model still streaming takes the whole weapon out of this build; the next build brings it.
  for (int i = count; i < end; i++) {
    if (!DB_IsXModelResident(list[i].model)) return count;
  }
  if (camo) ApplyCamo(weapon, camo, list, count, modelsEnd);
  if (emblem && GamerProfile_ShouldDisplayWeaponEmblems(CL_GetLocalClientControllerIndex(localClient))) {
    // Emblem numbers also count from 1, with 0 for none.
    Material* material = Emblem_GetMaterial(static_cast<int>(emblem) - 1);
    for (int i = count; i < modelsEnd; i++) list[i].emblem = material;
  }
  return end;
}

// There is no limit to check against here: the caller must have room at list[count]. The count
// grows even if registration gave no model, which is why the list-entry hook tests the pointer
// itself.
int CG_AddPlainAttachedModel(PlayerAttachedModel* list, int count, const char* name) {
  ClearEntry(&list[count], R_RegisterModel(name), 0, 0);
  return count + 1;
}

uint32_t CG_GetWeaponStowTag(WeaponValue weapon, uint32_t defaultTag) {
  const uint32_t own = BG_GetWeaponStowTag(weapon, false);
  return own ? own : defaultTag;
}

uint32_t CG_GetStowedBackTag(WeaponValue weapon) {
  return CG_GetWeaponStowTag(weapon, Tag(&s_cgTags.stowedBack, "tag_stowed_back"));
}

// The mode is a weapon type. Grenades are decided first by their animation type, so neither the
// left argument nor a left-handed record affects them.
uint32_t CG_GetWeaponHandTag(const CgPlayerModelInfo* record, int mode, WeaponValue weapon, bool alternate,
                             bool left) {
  if (mode == WEAPTYPE_GRENADE) {
    return BG_GetWeaponPlayerAnimType(weapon, alternate) == kLeftHandGrenadeAnimType
               ? Tag(&s_cgTags.weaponLeft, "tag_weapon_left")
               : Tag(&s_cgTags.inHand, "tag_inhand");
  }
  return left || (record && record->leftHanded) ? Tag(&s_cgTags.weaponLeft, "tag_weapon_left")
                                                : Tag(&s_cgTags.weaponRight, "tag_weapon_right");
}

// The info is both input and output: weaponMissing is set when the primary could not be added, and
// showOffhand is cleared when no offhand item was. Nothing here clears weaponMissing, so a caller
// that reuses the info must do so before the primary can return.
int CG_BuildPlayerWeaponModels(int localClient, PlayerAttachedModel* list, int count, int limit,
                               CgPlayerModelInfo* info, WeaponValue backWeapon, WeaponValue hipWeapon,
                               WeaponValue offhandWeapon, int* primaryIndex, int* backIndex, int* hipIndex) {
  *primaryIndex = *backIndex = *hipIndex = -1;
  const WeaponValue primary = info->primaryWeapon;
  // 1. The primary weapon, twice when dual wielded with nothing else in the hands.
  if (primary) {
    const int animType = BG_GetWeaponPlayerAnimType(primary, false);
    const bool handsFree = !info->showExtraModel && !info->showOffhand && !info->handItems[0] && !info->handItems[1];
    // The second pass puts a copy in the left hand. It is dropped when an extra model, offhand
    // item or hand item is in use, or when the animation type holds the pair as one weapon.
    const int passes = info->dualWield && handsFree && animType != kDualWieldOneWeaponAnimType ? 2 : 1;
    for (int pass = 0; pass < passes; pass++) {
      if (info->weaponHidden || info->weaponMissing) {
        info->weaponMissing = 1;
        break;
      }
      const uint32_t tag = CG_GetWeaponHandTag(info, BG_GetWeaponType(primary, false), primary, false, pass == 1);
      const int added = CG_AddWeaponModelsWithCamo(localClient, primary, tag, count, list, limit);
      // An unchanged count covers a full list as well as a model that is still streaming; either
      // way the weapon is reported missing.
      if (added == count) {
        info->weaponMissing = 1;
        break;
      }
      // Only the first pass sets the start, so a dual-wielded weapon reports its first copy.
      if (*primaryIndex < 0) *primaryIndex = count;
      count = added;
    }
    // 2. Its extra model.
    const WeaponDef* def = BG_GetWeaponDefForMode(primary, false);
    if (def && def->extraModels[0] && info->showExtraModel && count < limit) {
      ClearEntry(&list[count++], def->extraModels[0],
                 info->extraModelInHand ? Tag(&s_cgTags.inHand, "tag_inhand") : Tag(&s_cgTags.weaponLeft, "tag_weapon_left"),
                 0);
    }
  }
  // 3, 4. The stowed weapons.
  if (backWeapon && !info->stowedHidden) {
    count = AddStowedWeapon(localClient, backWeapon, Tag(&s_cgTags.stowedBack, "tag_stowed_back"), list, count, limit,
                            backIndex);
  }
  if (hipWeapon && !info->stowedHidden) {
    count = AddStowedWeapon(localClient, hipWeapon, Tag(&s_cgTags.stowedHipRear, "tag_stowed_hip_rear"), list, count,
                            limit, hipIndex);
  }
  // 5. The offhand item.
  XModel* offhand = nullptr;
  if (info->showOffhand && offhandWeapon) {
    bool variant = false;
    uint32_t camo = 0, emblem = 0;
    BG_GetWeaponWorldModelVariant(offhandWeapon, false, &variant, &camo, &emblem);
    offhand = BG_GetWeaponWorldModel(offhandWeapon, false, variant ? 1 : 0);
  }
  if (offhand && count < limit) {
    ClearEntry(&list[count++], offhand, Tag(&s_cgTags.weaponLeft, "tag_weapon_left"), 0);
  } else {
    // Reached when the item was not asked for, has no model or found the list full; the caller
    // then sees that the hand is empty.
    info->showOffhand = 0;
  }
  // 6. The left hand's target.
  if (!info->weaponHidden && !info->weaponMissing && primary != backWeapon && *primaryIndex >= 0) {
    int* indices[3] = {primaryIndex, backIndex, hipIndex};
    count = InsertLeftHandTarget(list, count, limit, primary, *primaryIndex, indices);
  }
  return count;
}

namespace {

bool CG_SetModelListEntry(const char* name, DObjModelEntry* out) {
  CG_AddPlainAttachedModel(out, 0, name);
  return out->model != nullptr;
}

bool CG_SetBodyModelEntry(const ClientInfo* ci, DObjModelEntry* out) {
  return CG_SetModelListEntry(ci->models.modelNames[0], out);
}

// The shared code's weapons: its carried weapon on the back, its extra one on the hip, its
// left-hand one as the offhand item.
void CG_SetWeaponModelList(const ClientInfo* ci, WeaponValue carried, WeaponValue extra, WeaponValue left,
                         const uint32_t*, DObjModelEntry* entries, int* count, int capacity, int* mainIndex,
                         int* carriedIndex) {
  const GameModuleContext* c = BG_GetThreadGameContext();
  // Starts zeroed, so hand items, the extra model, left-handedness and a hidden weapon are all off
  // on this path; only the fields set below can change the build.
  CgPlayerModelInfo info{};
  info.primaryWeapon = ci->models.shownWeapons[0];
  info.dualWield = ci->akimbo;
  info.showOffhand = left != 0;
  // A stowed weapon the scene found in a wall stays off the body until it is clear again.
  const ClientInfo* first = BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo;
  // The client number is the distance from the start of the module's array, so it means something
  // only for a record inside that array. For any other record the stowed weapons stay visible.
  if (ci >= first && ci < first + CG_MAX_CLIENTS) {
    const CgClientInfo* record = CG_GetClientInfo(c ? c->localClient : 0, static_cast<int>(ci - first));
    info.stowedHidden = record && record->stowFailed;
  }
  int hipIndex = -1;
  *count = CG_BuildPlayerWeaponModels(c ? c->localClient : 0, entries, *count, capacity, &info, carried, extra, left,
                                      mainIndex, carriedIndex, &hipIndex);
}

}  // namespace

// The two single-entry hooks return false when no model was registered, while the weapon hook
// updates the caller's count and indices in place.
void CG_InstallPlayerModelHooks(GameModuleContext* context) {
  context->freeEntityModel = Com_ClientDObjFree;
  context->bodyModelEntry = CG_SetBodyModelEntry;
  context->modelEntry = CG_SetModelListEntry;
  context->addWeaponModelEntries = CG_SetWeaponModelList;
}
