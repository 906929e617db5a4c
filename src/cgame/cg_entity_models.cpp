/*
 * Remembers, for each local client and entity number, what the entity's model instance was built
 * from, so that callers can compare keys and skip a rebuild. Building a corpse copies the model
 * list of the source entity's instance and records that source; freeing an instance clears its
 * keys. The last function gives an entity a physics body from its instance, so the instance has to
 * exist first.
 */
#include "cgame/cg_entity_models.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel_types.h"
#include "cgame/cg_entity_services.h"
#include "cgame/cg_globals.h"
#include "core/text/com_helpers.h"

namespace {

struct EntityModelKeys {
  uint32_t model;
  uint64_t model2;
  uint32_t attachment;
  // The added 1 lets entity 0 be a source: it is stored as 1, while zeroed memory still means
  // none.
  uint32_t corpse;  // source entity + 1, 0 none
};

struct EntityModelGlobals {
  EntityModelKeys keys[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
};
EntityModelGlobals s_models;

// The range check for the key functions: out of range, matches report false and setters do
// nothing.
EntityModelKeys* Keys(int localClientNum, int entityNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  return &s_models.keys[localClientNum][entityNum];
}

// Both names are exactly 18 characters long, so names that continue with a suffix are left out
// too.
bool LeftOutOfCorpse(const XModel* model) {
  if (!model || !model->name) return false;
  return std::strncmp(model->name, "weapon_riot_shield", CG_CORPSE_LEFT_OUT_PREFIX) == 0 ||
         std::strncmp(model->name, "prop_suitcase_bomb", CG_CORPSE_LEFT_OUT_PREFIX) == 0;
}

// The script-string name of the bone a model of the instance hangs on, 0 when it hangs on none.
uint32_t ParentBoneName(const DObj* obj, int modelIndex) {
  // The parent bytes lie directly behind the instance's array of model pointers, one per model.
  const uint8_t* parents = reinterpret_cast<const uint8_t*>(obj->models + obj->numModels);
  const int bone = parents[modelIndex];
  if (bone == 255) return 0;
  int base = 0;
  for (int m = 0; m < modelIndex; m++) {
    const XModel* model = obj->models[m];
    if (!model) continue;
    // Bone numbers run on through the models in order. With 50 bones in model 0 and 10 in model 1,
    // bone 53 is bone 3 of model 1. Only models before this one are searched.
    if (bone < base + model->numBones) return model->boneNames ? model->boneNames[bone - base] : 0;
    base += model->numBones;
  }
  return 0;
}

}  // namespace

bool CG_ModelKeysMatch(int localClientNum, int entityNum, uint32_t key, uint64_t key2) {
  const EntityModelKeys* k = Keys(localClientNum, entityNum);
  return k && k->model == key && k->model2 == key2;
}

void CG_SetModelKeys(int localClientNum, int entityNum, uint32_t key, uint64_t key2) {
  if (EntityModelKeys* k = Keys(localClientNum, entityNum)) {
    k->model = key;
    k->model2 = key2;
    // The instance is now an ordinary one, and a corpse key left behind could make it pass for a
    // finished corpse.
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
  return k && k->corpse == static_cast<uint32_t>(sourceEntityNum + 1);
}

void CG_SetCorpseKey(int localClientNum, int entityNum, int sourceEntityNum) {
  if (EntityModelKeys* k = Keys(localClientNum, entityNum)) k->corpse = static_cast<uint32_t>(sourceEntityNum + 1);
}

// Frees the instance first, then its animation tree. The attachment key stays as it is; only the
// function that frees all entities clears it.
void CG_FreeEntityModel(int localClientNum, int entityNum) {
  EntityModelKeys* k = Keys(localClientNum, entityNum);
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!k || !ce) return;
  Com_ClientDObjFree(entityNum);
  k->model = 0;
  k->model2 = 0;
  k->corpse = 0;
  if (ce->tree) Com_XAnimTreeFree(ce->tree);
  ce->tree = nullptr;
}

void CG_FreeAllEntityModels(int localClientNum) {
  for (int e = 0; e < CG_MAX_ENTITIES; e++) {
    CG_FreeEntityModel(localClientNum, e);
    if (EntityModelKeys* k = Keys(localClientNum, e)) k->attachment = 0;
  }
}

DObj* CG_CreateCorpseModel(int localClientNum, int entityNum, int sourceEntityNum, XModel* defaultModel) {
  ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce || !Keys(localClientNum, sourceEntityNum)) return nullptr;
  XAnimTree* tree = nullptr;
  if (DObj* existing = Com_GetClientDObj(entityNum)) {
    if (CG_CorpseKeyMatches(localClientNum, entityNum, sourceEntityNum)) return existing;
    // The corpse keeps its animation tree across the rebuild.
    tree = ce->tree;
    // Detached from the entity first, because the free below would otherwise release the tree that
    // the new instance takes over.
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
      e.parentBoneName = ParentBoneName(source, m);
      // The bit is read at the source's index m, not at count, since skipped models shift the
      // entries: with model 1 left out, model 2 becomes entry 1 but keeps bit 2.
      e.ignoreCollision = (source->ignoreCollision >> m) & 1;
    }
  }
  // Reached when the source has no instance, and also when all its models were left out.
  if (count == 0 && defaultModel) {
    std::memset(static_cast<void*>(&entries[0]), 0, sizeof(entries[0]));
    entries[0].model = defaultModel;
    count = 1;
    fromSource = false;
  }
  if (count == 0) return nullptr;
  DObj* obj = Com_ClientDObjCreate(entries, count, tree, entityNum);
  ce->tree = tree;
  // A corpse made from the default model gets no key, so the next call builds it again and can
  // pick up the source's models once they exist.
  if (fromSource) CG_SetCorpseKey(localClientNum, entityNum, sourceEntityNum);
  return obj;
}

void CG_CreatePhysicsObject(int localClientNum, ClientEntity* ce) {
  if (!ce) return;
  const DObj* obj = Com_GetClientDObj(ce->currentState.number);
  // Without a preset the body is marked failed, so that it is not asked for again every frame.
  if (!obj || !DObj_GetPhysPreset(obj)) {
    ce->physicsBody = -1;
    return;
  }
  const int32_t body = CG_CreateEntityPhysicsBody(localClientNum, ce, ce->prevState.pos.trType == CG_TR_PHYSICS_IMPULSE);
  // A returned 0 means no body was made and is stored as -1, the same failure mark as above.
  ce->physicsBody = body ? body : -1;
}
