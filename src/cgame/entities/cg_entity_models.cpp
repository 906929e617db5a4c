/*
 * Builds, animates, draws and frees the model instances of client entities, above all of corpses.
 * Keys for each entity record what its instance was built from, so that callers can tell when a
 * rebuild is needed. For a corpse, CG_AddCorpseEntity copies the dead player's models, starts a
 * ragdoll once, lines the body up with the first-person animation and draws it. Tree ownership
 * decides the order of frees: ce->tree belongs to the entity, while a different tree on an item or
 * script mover instance is freed when it is detached.
 */
#include "cgame/entities/cg_entity_models.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_client_info.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "core/text/com_helpers.h"
#include "database/db_registry.h"
#include "fx/fx_spawn.h"
#include "fx/marks/fx_marks.h"
#include "physics/phys_body.h"
#include "physics/ragdoll.h"
#include "render/backend/r_model.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_memtree.h"
#include "script/scr_thread.h"

namespace {

// The script memory tree's allocation kind of animation trees.
constexpr int CG_ANIM_TREE_MEMORY_KIND = 6;

// These are compared with the wanted values before a build. Zero means nothing is recorded, which
// is why the corpse's source is stored plus one.
struct EntityModelKeys {
  uint32_t model;
  uint64_t model2;
  uint32_t attachment;
  uint32_t corpse;  // source entity + 1, 0 none
};

// The fades and animation records are indexed by corpse slot, the entity number minus
// CG_CORPSE_FIRST, not by entity number.
struct EntityModelGlobals {
  EntityModelKeys keys[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
  CgCorpseFade fades[CG_MAX_LOCAL_CLIENTS][CG_CORPSE_RECORDS];
  ClientInfo corpseAnims[CG_MAX_LOCAL_CLIENTS][CG_CORPSE_RECORDS];  // the corpses' player animation
};
EntityModelGlobals s_models;

// Holds the range check for the key functions below: with a bad client or entity number the
// matches give false and the setters do nothing.
EntityModelKeys* Keys(int localClientNum, int entityNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  return &s_models.keys[localClientNum][entityNum];
}

// One prefix length serves both names, which have 18 characters each. A model whose name differs
// only after that length is left out as well.
bool LeftOutOfCorpse(const XModel* model) {
  if (!model || !model->name) return false;
  return std::strncmp(model->name, "weapon_riot_shield", CG_CORPSE_LEFT_OUT_PREFIX) == 0 ||
         std::strncmp(model->name, "prop_suitcase_bomb", CG_CORPSE_LEFT_OUT_PREFIX) == 0;
}

// The script-string name of the bone a model of the instance hangs on, 0 when it hangs on none.
uint32_t ParentBoneName(const DObj* obj, int modelIndex) {
  // The instance stores one parent byte for each model directly after its array of model pointers.
  const uint8_t* parents = reinterpret_cast<const uint8_t*>(obj->models + obj->numModels);
  const int bone = parents[modelIndex];
  if (bone == 255) return 0;
  int base = 0;
  for (int m = 0; m < modelIndex; m++) {
    const XModel* model = obj->models[m];
    if (!model) continue;
    // The parent byte counts bones across the models in order. With 50 bones in the first model,
    // bone 53 is index 3 of the second. Only models before this one are searched, so a parent has
    // to come earlier in the list.
    if (bone < base + model->numBones) return model->boneNames ? model->boneNames[bone - base] : 0;
    base += model->numBones;
  }
  return 0;
}

bool IsCorpse(const ClientEntity* ce) {
  return ce->currentState.eType == ET_CORPSE || ce->currentState.eType == ET_AGENT_CORPSE;
}

bool IsScriptTreeType(const ClientEntity* ce) {
  return ce->currentState.eType == ET_ITEM || ce->currentState.eType == ET_SCRIPTMOVER;
}

// Built once from the dead player's instance; a body from the record alone is built again when
// the record names another body or the player's instance appears.
bool CorpseNeedsModel(int localClientNum, const EntityState& es) {
  const DObj* obj = Com_GetClientDObj(es.number);
  if (!obj) return true;
  // The key matches only for a body copied from the dead player's own instance, and such a body is
  // final.
  if (CG_CorpseKeyMatches(localClientNum, es.number, es.clientNum)) return false;
  // The present body was made from the record alone. Now that the player has an instance, it is
  // replaced by a copy of the real one.
  if (Com_GetClientDObj(es.clientNum)) return true;
  const CgClientInfo* record = CG_GetCorpseInfo(localClientNum, es.number);
  if (!record || !record->modelsChanged || !record->bodyModel[0]) return false;
  const XModel* first = obj->numModels > 0 ? obj->models[0] : nullptr;
  // A changed record that still names the same body does not force a rebuild.
  return !first || !first->name || std::strcmp(first->name, record->bodyModel) != 0;
}

}  // namespace

// Null for an entity number outside the corpse slots, which callers have to check.
CgCorpseFade* CG_GetCorpseFade(int localClientNum, int entityNum) {
  const int k = entityNum - CG_CORPSE_FIRST;
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS || k < 0 || k >= CG_CORPSE_RECORDS) return nullptr;
  return &s_models.fades[localClientNum][k];
}

bool CG_ModelKeysMatch(int localClientNum, int entityNum, uint32_t key, uint64_t key2) {
  const EntityModelKeys* k = Keys(localClientNum, entityNum);
  return k && k->model == key && k->model2 == key2;
}

void CG_SetModelKeys(int localClientNum, int entityNum, uint32_t key, uint64_t key2) {
  if (EntityModelKeys* k = Keys(localClientNum, entityNum)) {
    k->model = key;
    k->model2 = key2;
    // An instance built from ordinary keys is no longer a copy of a dead player.
    k->corpse = 0;
  }
}

bool CG_AttachmentKeyMatches(int localClientNum, int entityNum, uint32_t key) {
  const EntityModelKeys* k = Keys(localClientNum, entityNum);
  return k && k->attachment == key;
}

void CG_SetAttachmentKey(int localClientNum, int entityNum, uint32_t key) {
  if (EntityModelKeys* k = Keys(localClientNum, entityNum)) k->attachment = key;
}

bool CG_CorpseKeyMatches(int localClientNum, int entityNum, int sourceEntityNum) {
  const EntityModelKeys* k = Keys(localClientNum, entityNum);
  // Stored plus one, so that source entity 0 gives 1 and is not taken for "none".
  return k && k->corpse == static_cast<uint32_t>(sourceEntityNum + 1);
}

void CG_SetCorpseKey(int localClientNum, int entityNum, int sourceEntityNum) {
  if (EntityModelKeys* k = Keys(localClientNum, entityNum)) k->corpse = static_cast<uint32_t>(sourceEntityNum + 1);
}

// Has the form of callback that XAnim_CreateTree takes for its memory.
void* CG_AllocAnimTreeMemory(int size) { return MT_Alloc(size, CG_ANIM_TREE_MEMORY_KIND); }

void CG_DetachScriptTree(int localClientNum, int entityNum) {
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce) return;
  // The instance map first: most entities have no instance, and their records stay unread.
  DObj* obj = Com_GetClientDObj(entityNum);
  if (!obj || !obj->tree || !IsScriptTreeType(ce)) return;
  XAnimTree* tree = obj->tree;
  // Taken off the instance before any free, so the instance does not point at a freed tree.
  DObj_SetTree(obj, nullptr);
  // This tree belongs to the entity and is freed in CG_FreeEntityModel; freeing it here as well
  // would free it twice.
  if (tree == ce->tree) return;
  // A tree that is neither kind of simple tree is detached but not freed.
  if (XAnim_IsSimpleTree1(tree)) {
    XAnim_FreeSimpleTree1(tree);
  } else if (XAnim_IsSimpleTree2(tree)) {
    XAnim_FreeSimpleTree2(tree);
  }
}

void CG_DetachScriptTrees(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const ClientGameSnapshot* snap = cgs ? cgs->nextSnapshot : nullptr;
  if (!snap) return;
  // The count is clamped to 0 and the array's size before it is used as a loop limit.
  const int count = snap->numEntities < 0 ? 0 : snap->numEntities > CG_MAX_SNAPSHOT_ENTITIES ? CG_MAX_SNAPSHOT_ENTITIES
                                                                                              : snap->numEntities;
  for (int i = 0; i < count; i++) {
    const EntityState& es = snap->entities[i];
    // The type is tested in the snapshot here and again in the entity's current state by the call,
    // so an entity is skipped unless both agree.
    if (es.eType == ET_ITEM || es.eType == ET_SCRIPTMOVER) CG_DetachScriptTree(localClientNum, es.number);
  }
}

// Goes by entity number and needs no snapshot, unlike CG_DetachScriptTrees.
void CG_DetachEntityAnimTrees(int localClientNum) {
  for (int e = 0; e < CG_MAX_ENTITIES; e++) CG_DetachScriptTree(localClientNum, e);
}

void CG_ResetScriptVariables() { Scr_ResetInstance(0); }

bool CG_AreClientModelsReady(int, const CgClientInfo* record) {
  if (!record) return false;
  // An empty name asks for no model and so counts as ready.
  auto resident = [](const char* name) { return !name[0] || !DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, name); };
  if (!resident(record->bodyModel)) return false;
  // One attachment still pending makes the whole set not ready.
  for (const auto& name : record->attachModels) {
    if (!resident(name)) return false;
  }
  return true;
}

void CG_StartRagdoll(int localClientNum, ClientEntity* ce) {
  if (!ce) return;
  // A corpse shown in a killcam keeps its ragdoll in the second slot, apart from the one of normal
  // play.
  const bool killcam = IsCorpse(ce) && CG_IsKillCamEntityActive(localClientNum);
  const int handle = Ragdoll_Create(localClientNum, ce->currentState.number, CG_RAGDOLL_DEF_BODY, false, false, 0,
                                    nullptr);
  // Set whatever the handle is, so a failed creation is not tried again each frame.
  // CG_ReleaseEntityRagdolls clears it.
  ce->ragdollStarted = 1;
  ce->ragdollHandles[killcam ? 1 : 0] = handle;
}

// The killcam's ragdoll takes precedence while it is set; 0 means neither slot holds one.
int32_t CG_EntityRagdollHandle(const ClientEntity* ce) {
  return ce->ragdollHandles[1] ? ce->ragdollHandles[1] : ce->ragdollHandles[0];
}

void CG_ReleaseEntityRagdolls(ClientEntity* ce) {
  for (int32_t& handle : ce->ragdollHandles) {
    // 0 and -1 are not live handles and must not be released. The reference clears both slots in
    // either case.
    if (handle != 0 && handle != -1) Ragdoll_Release(handle);
    handle = 0;
  }
  ce->ragdollStarted = 0;
}

void CG_UpdateRagdollOwner(int localClientNum, ClientEntity* ce) {
  if (!ce || !ce->ragdollStarted) return;
  const int handle = CG_EntityRagdollHandle(ce);
  RagdollInstance* r = handle ? Ragdoll_GetInstance(handle) : nullptr;
  // The handle may name a ragdoll of another local client or an idle one; neither is touched.
  if (!r || r->localClient != localClientNum || r->state == RAGDOLL_STATE_IDLE) return;
  if (r->entity != ce->currentState.number) r->entity = ce->currentState.number;
  // Needed even when the entity number is unchanged, since callers come here after the entity's
  // instance has been rebuilt.
  Ragdoll_Refresh(handle);
}

void CG_DrawCorpse(int localClientNum, ClientEntity* ce) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!ce || !cgs || (ce->currentState.eFlags & CG_EF_CORPSE_HIDDEN)) return;
  const EntityState& es = ce->currentState;
  const int slot = es.number - CG_CORPSE_FIRST;
  CgClientInfo* record = CG_GetCorpseInfo(localClientNum, es.number);
  CgCorpseFade* fade = CG_GetCorpseFade(localClientNum, es.number);
  DObj* obj = Com_GetClientDObj(es.number);
  if (!record || !fade || !obj) return;
  // 1.
  if (!CG_AreClientModelsReady(localClientNum, record)) record->valid = 0;
  // 2-4: the shared animation's record of the corpse takes the dead player's over.
  ClientInfo* anim = &s_models.corpseAnims[localClientNum][slot];
  // CG_CreateCorpseModel zeroes this record, so the copy happens at the first draw of each new
  // body. Later draws keep the corpse's own animation state. Without a source record it stays
  // invalid, and the next frame tries again.
  if (!anim->valid) {
    if (const ClientInfo* source = BG_GetClientInfo(es.clientNum)) std::memcpy(static_cast<void*>(anim), source, sizeof(*anim));
  }
  // The body's rebuilds and animations go to its own instance and tree.
  anim->tree = DObj_GetTree(obj);
  // Without a tree or loaded player animations the body is still drawn, in whatever pose it has.
  if (anim->valid && anim->tree && CG_PlayerAnimsLoaded()) {
    anim->dobj = obj;
    if (BG_SetupPlayerWeaponModels(es.clientNum, obj, &es, anim, 0)) {
      // A rebuild replaced the instance.
      obj = Com_GetClientDObj(es.number);
      anim->dobj = obj;
      CG_UpdateRagdollOwner(localClientNum, ce);
    }
    // The rebuild may have left no instance, and the code below needs one.
    if (!obj) return;
    // The corpse's own state sets the animations, replacing those copied from the player.
    anim->legsAnim = BG_GetEntityLegsAnim(&es);
    anim->torsoAnim = BG_GetEntityTorsoAnim(&es);
    BG_UpdatePlayerAnimation(es.clientNum, &es, anim, ce->lerpOrigin, ce->lerpAngles, cgs->time, false, false, false);
  }
  // 5.
  float origin[3] = {ce->lerpOrigin[0], ce->lerpOrigin[1], ce->lerpOrigin[2]};
  // Prone is tested first and wins over crouched. The raised point is handed to the scene call;
  // the body's own position is not moved.
  origin[2] += (es.eFlags & CG_EF_CORPSE_PRONE) ? 12.0f : (es.eFlags & CG_EF_CORPSE_CROUCHED) ? 20.0f : 32.0f;
  // 6: while the flag stays the fade starts again every frame from the dead player's own fade,
  // so the body shows as the player did; once the flag clears the last start runs out to 0.
  if (es.eFlags & CG_EF_CORPSE_FADE) {
    const ClientEntity* player = CG_GetClientEntity(localClientNum, es.clientNum);
    fade->start = cgs->time;
    fade->time = CG_CORPSE_FADE_MS;
    // The low byte of the player's fade is scaled to 0..1, so 255 gives 1.0 and 51 gives 0.2. A
    // missing player entity gives full alpha.
    fade->startAlpha = player ? static_cast<float>(CG_GetPlayerFadeAlpha(localClientNum, player) & 0xFF) / 255.0f
                              : 1.0f;
    fade->endAlpha = 0.0f;
  }
  // 7.
  const uint32_t alphaByte = CG_ClientColorAlpha(fade, cgs->time) >> 24;
  // The scene reads an instance's alpha from its pose; the colour word's top byte carries it as
  // well, as a player's fade does (the render flags keep only their low 22 bits).
  ce->pose.scene.alphaByte = static_cast<uint8_t>(alphaByte);
  R_AddDObjToScene(obj, &ce->pose.scene, es.number, CG_CORPSE_DRAW_FLAG, origin, 0.0f, alphaByte << 24);
}

// Has two separate effects: it turns the corpse to a quarter turn facing along the line from the
// player, then sets the time of its animation. The turn stays even when the second part returns
// early.
void CG_SyncCorpseToViewAnim(int localClientNum, const PlayerState* ps) {
  if (!ps || ps->corpseIndex < 0 || ps->corpseIndex >= CG_CORPSE_RECORDS) return;
  const int entityNum = CG_CORPSE_FIRST + ps->corpseIndex;
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce || !IsCorpse(ce) || !(ps->moveFlags & 0x10000) || ps->hands[0].weaponState != 14) return;
  // 1: the quarter turn of the corpse's yaw nearest to the direction from the player.
  const float dx = ce->lerpOrigin[0] - ps->origin[0], dy = ce->lerpOrigin[1] - ps->origin[1];
  // When both stand at the same point there is no direction, so the yaw is left alone.
  if (dx != 0.0f || dy != 0.0f) {
    const float toward = std::atan2(dy, dx) * 57.29578f;
    float best = ce->lerpAngles[1], bestGap = 1000.0f;
    for (int q = 0; q < 4; q++) {
      const float yaw = ce->lerpAngles[1] + 90.0f * static_cast<float>(q);
      // The remainder brings the difference into -180..180. With yaw 10 and direction 200 the gaps
      // are 170, 100, 10 and 80, so 190 is chosen and then stored as -170.
      const float gap = std::fabs(std::remainder(yaw - toward, 360.0f));
      if (gap < bestGap) {
        bestGap = gap;
        best = yaw;
      }
    }
    ce->lerpAngles[1] = std::remainder(best, 360.0f);
  }
  // 2: the corpse's legs follow the first-person animation of that hand state.
  const ClientInfo* anim = &s_models.corpseAnims[localClientNum][ps->corpseIndex];
  const uint32_t legs = BG_GetEntityLegsAnim(&ce->currentState);
  const int handle = CG_EntityRagdollHandle(ce);
  const RagdollInstance* ragdoll = handle ? Ragdoll_GetInstance(handle) : nullptr;
  const bool frozen = ragdoll && ragdoll->state == RAGDOLL_STATE_FROZEN;
  DObj* corpse = Com_GetClientDObj(entityNum);
  // CG_DrawCorpse writes legsAnim after this runs, so equal values mean the animation was already
  // taken up in an earlier draw. The time is therefore set when the animation changes, not each
  // frame.
  if (anim->legsAnim == legs || frozen || !corpse || !corpse->tree) return;
  const CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const DObj* view = vm ? vm->hands[0].dobj : nullptr;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const int viewAnim = BG_GetViewModelAnim(ps, ps->hands[0].weapAnim & WEAP_ANIM_NUMBER_MASK, weapon,
                                           (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0, 0, 0);
  // The view animation's time has meaning only while that animation is playing.
  if (!view || !CG_IsViewAnimPlaying(view->tree, viewAnim)) return;
  // Bit 0x800 is not part of the animation's index and is masked off: 0x805 addresses animation 5.
  XAnim_SetTime(corpse->tree, static_cast<int>(legs & ~0x800u), XAnim_GetTime(view->tree, viewAnim));
}

// The corpse handler of the entity pass: the dead player's models (or the body its record
// names when the player has no instance), a ragdoll once, the draw.
void CG_AddCorpseEntity(int localClientNum, ClientEntity* ce) {
  if (!ce) return;
  const EntityState& es = ce->currentState;
  if (CorpseNeedsModel(localClientNum, es)) {
    CgClientInfo* record = CG_GetCorpseInfo(localClientNum, es.number);
    XModel* body = record && record->bodyModel[0] ? R_RegisterModel(record->bodyModel) : nullptr;
    // Without a body there is nothing to animate or draw. The record's changed flag is left set,
    // so the next frame tries again.
    if (!CG_CreateCorpseModel(localClientNum, es.number, es.clientNum, body)) return;
    if (record) record->modelsChanged = 0;
  }
  // The order matters: the ragdoll is created after the body exists, and the sync comes before the
  // draw, which uses the corrected yaw and overwrites the legsAnim that the sync compares.
  if (!ce->ragdollStarted) CG_StartRagdoll(localClientNum, ce);
  CG_SyncCorpseToViewAnim(localClientNum, CG_PredictedPlayerState(localClientNum));
  CG_DrawCorpse(localClientNum, ce);
}

bool CG_SetupCharacterModel(int, ClientEntity* ce, CgClientInfo* record) {
  if (!ce || !record) return false;
  const EntityState& es = ce->currentState;
  ClientInfo* anim = BG_GetClientInfo(es.clientNum);
  if (!anim) return false;
  // The record's models have to be in the shared animation record before the build below reads
  // them.
  CG_TakeCharacterModels(record, anim);
  const bool rebuilt = BG_SetupPlayerWeaponModels(es.clientNum, Com_GetClientDObj(es.number), &es, anim, 0);
  // Looked up again because the build may have replaced the instance.
  anim->dobj = Com_GetClientDObj(es.number);
  return rebuilt;
}

void CG_UpdatePlayerWeaponModels(int localClientNum, ClientEntity* ce) {
  if (!ce || !(ce->flags & CG_CENT_VALID)) return;
  CgClientInfo* record = CG_GetClientInfo(localClientNum, ce->currentState.clientNum);
  // After a rebuild a running ragdoll has to be refreshed for the new instance.
  if (CG_SetupCharacterModel(localClientNum, ce, record)) CG_UpdateRagdollOwner(localClientNum, ce);
}

// Frees the instance, its keys and the entity's tree. The attachment key is left;
// CG_FreeAllEntityModels clears that one.
void CG_FreeEntityModel(int localClientNum, int entityNum) {
  EntityModelKeys* k = Keys(localClientNum, entityNum);
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!k || !ce) return;
  // Has to come before the instance is freed, because a script tree is reached through the
  // instance.
  if (IsScriptTreeType(ce)) CG_DetachScriptTree(localClientNum, entityNum);
  Com_ClientDObjFree(entityNum);
  k->model = 0;
  k->model2 = 0;
  k->corpse = 0;
  // Freed after the instance that was using it.
  if (ce->tree) Com_XAnimTreeFree(ce->tree);
  ce->tree = nullptr;
}

void CG_FreeAllEntityModels(int localClientNum) {
  for (int e = 0; e < CG_MAX_ENTITIES; e++) {
    CG_FreeEntityModel(localClientNum, e);
    if (EntityModelKeys* k = Keys(localClientNum, e)) k->attachment = 0;
  }
}

// Returns the present body when it already comes from this source. Otherwise it frees the old one
// and builds from the player's instance, or from defaultModel when that yields no models. Null
// means no body was built.
DObj* CG_CreateCorpseModel(int localClientNum, int entityNum, int sourceEntityNum, XModel* defaultModel) {
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  // The key lookup serves here as a range check on the source number.
  if (!ce || !Keys(localClientNum, sourceEntityNum)) return nullptr;
  XAnimTree* tree = nullptr;
  if (DObj* existing = Com_GetClientDObj(entityNum)) {
    if (CG_CorpseKeyMatches(localClientNum, entityNum, sourceEntityNum)) return existing;
    // Only a positive value is a real body; -1 marks a failed attempt and has nothing to release.
    if (ce->physicsBody > 0) {
      if (CG_IsEntityLinked(localClientNum, entityNum)) CG_UnlinkEntity(localClientNum, entityNum);
      CG_ReleaseEntityModel(localClientNum, ce);
      ce->physicsBody = 0;
    }
    FX_KillEntityEffects(localClientNum, entityNum);
    // The corpse keeps its animation tree across the rebuild.
    tree = ce->tree;
    // Cleared so that CG_FreeEntityModel does not free the tree that the new body will reuse.
    ce->tree = nullptr;
    CG_FreeEntityModel(localClientNum, entityNum);
  }
  DObjModelEntry entries[DOBJ_MAX_MODELS];
  int count = 0;
  bool fromSource = false;
  if (const DObj* source = Com_GetClientDObj(sourceEntityNum)) {
    fromSource = true;
    for (int m = 0; m < source->numModels && count < DOBJ_MAX_MODELS; m++) {
      XModel* model = source->models[m];
      if (!model || LeftOutOfCorpse(model)) continue;
      DObjModelEntry& e = entries[count++];
      std::memset(static_cast<void*>(&e), 0, sizeof(e));
      e.model = model;
      // The parent is passed by bone name because leaving out models shifts the bone numbers,
      // while names stay valid.
      e.parentBoneName = ParentBoneName(source, m);
      // The source's bit m is carried to the new entry, whose position may differ from m once a
      // model was skipped.
      e.ignoreCollision = (source->ignoreCollision >> m) & 1;
    }
  }
  if (count == 0 && defaultModel) {
    std::memset(static_cast<void*>(&entries[0]), 0, sizeof(entries[0]));
    entries[0].model = defaultModel;
    count = 1;
    // No corpse key is set for this body, which is how CorpseNeedsModel knows to replace it when
    // the player's instance appears.
    fromSource = false;
  }
  if (count == 0) return nullptr;
  // A new body plays the dead player's animations on a tree of its own, never on the player's.
  if (!tree && CG_PlayerAnimsLoaded()) {
    // Reached when no tree was carried over. If the player animations are not loaded, the body is
    // created without a tree.
    XAnimSet* anims = const_cast<XAnimSet*>(BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->tree);
    tree = XAnim_CreateTree(anims, CG_AllocAnimTreeMemory);
  }
  DObj* obj = Com_ClientDObjCreate(entries, count, tree, entityNum);
  // Hands the tree back to the entity, which frees it in CG_FreeEntityModel.
  ce->tree = tree;
  if (fromSource) {
    // Set after the old model was freed, since freeing clears the key.
    CG_SetCorpseKey(localClientNum, entityNum, sourceEntityNum);
    // The body carries the impacts the player took: its marks go over onto the corpse's first model.
    FX_TransferModelMarks(localClientNum, sourceEntityNum, Com_GetClientDObj(sourceEntityNum), entityNum,
                          entries[0].model);
  }
  // The fade is left as it is: a body rebuilt after its flag cleared (back in the snapshot after
  // a killcam) goes on fading, and a new body's flag starts it afresh. The dead player's
  // animation record is taken at the first draw.
  const int slot = entityNum - CG_CORPSE_FIRST;
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS && slot >= 0 && slot < CG_CORPSE_RECORDS) {
    // Zeroing also clears valid, which makes CG_DrawCorpse copy the dead player's record. The slot
    // test guards the array, as the entity number may lie outside the corpse range.
    std::memset(static_cast<void*>(&s_models.corpseAnims[localClientNum][slot]), 0, sizeof(ClientInfo));
  }
  return obj;
}

// Creates the body, then gives it its first motion according to the trajectory type. Types other
// than the two below get a body without a push.
void CG_CreatePhysicsObject(int localClientNum, ClientEntity* ce) {
  if (!ce) return;
  const DObj* obj = Com_GetClientDObj(ce->currentState.number);
  // Without a preset the body is marked failed, so that it is not asked for again every frame.
  if (!obj || !DObj_GetPhysPreset(obj)) {
    ce->physicsBody = -1;
    return;
  }
  const PhysPreset* preset = DObj_GetPhysPreset(obj);
  const uint32_t type = ce->currentState.pos.trType;
  const int32_t body = CG_CreateEntityPhysicsBody(localClientNum, ce);
  // A failed creation is stored as -1 too, just like a missing preset.
  ce->physicsBody = body ? body : -1;
  wqBodyHandle handle{};
  if (!body || !CG_GetEntityBodyHandle(localClientNum, body, &handle)) return;
  const Trajectory& pos = ce->currentState.pos;
  const Trajectory& apos = ce->currentState.apos;
  if (type == TR_CLIENT_PHYSICS_LAUNCH) {
    const float* d = apos.trDelta;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero delta gives no direction, so the body is left without an impulse.
    if (length <= 0.0f) return;
    // Along the angle delta, as strong as that delta is long.
    const float scale = preset->pushStrength;
    // The delta is not normalised, so its length counts: (0, 3, 4) with a push strength of 2 gives
    // (0, 6, 8), a strength of 10.
    const float impulse[3] = {d[0] * scale, d[1] * scale, d[2] * scale};
    Phys_ObjApplyImpulse(PHYS_WORLD_CLIENT_EFFECTS, handle, pos.trDelta, impulse);
  } else if (type == TR_CLIENT_PHYSICS_VELOCITY) {
    // For this type the two deltas are passed on unscaled as the body's velocities.
    Phys_ObjSetVelocityInternal(PHYS_WORLD_CLIENT_EFFECTS, handle, pos.trDelta, apos.trDelta);
  }
}
