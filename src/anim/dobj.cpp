/*
 * Keeps a fixed pool of model instances, each joining its models into one numbered skeleton, and
 * maps client and server entity numbers to pool slots. Creation takes a slot, then DObj_Create
 * expands composites, links models to earlier ones and builds the model list, duplicate bone
 * record, radius and constraint setup. Freeing undoes this under the critical section that also
 * guards slot allocation. Archiving replaces a record in place with a compact form, and
 * DObj_Rebuild must turn it back before other functions use that record.
 */
#include "anim/dobj.h"
#include "anim/dobj_local.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "anim/dobj_constraints.h"
#include "anim/dobj_material.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"
#include "bgame/bg_state.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_dobj.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int kDuplicatesStringType = 12;
// Each model takes one pointer plus one byte for its parent bone, in a single block: with 8-byte
// pointers, 3 models take 27 bytes and the parent bytes start at offset 24.
constexpr int kModelListEntryBytes = sizeof(XModel*) + 1;

DObj s_dobjs[DOBJ_MAX_SLOTS];
uint8_t s_inUse[DOBJ_MAX_SLOTS];
// Map entries hold a slot number and 0 means no instance, which is why allocation searches from
// slot 1 and the free count leaves slot 0 out.
int16_t s_clientMap[DOBJ_CLIENT_ENTITIES];
int16_t s_serverMap[DOBJ_SERVER_ENTITIES];
int s_freeCount;
int s_hint;
DObjPrevSkel s_prevSkel[DOBJ_MAX_SLOTS];
uint32_t s_defaultDuplicates;

// What an archived instance keeps, written over its record until it is rebuilt.
struct DObjArchived {
  XModel** models;
  uint32_t parentBoneNames[DOBJ_MAX_MODELS];
  uint32_t ignoreCollision;
  XAnimTree* tree;
  uint32_t lock;
  uint32_t hidePartBits[8];
  DObjFade fade;
  uint16_t entnum;
  uint8_t numModels;
  uint8_t mode;
};
static_assert(sizeof(DObjArchived) <= sizeof(DObj));

int DObj_ModelListBytes(int numModels) { return numModels * kModelListEntryBytes; }

uint8_t* DObj_ParentBones(XModel** models, int numModels) { return reinterpret_cast<uint8_t*>(models + numModels); }

bool DObj_IsPoolSlot(const DObj* dobj) { return dobj >= s_dobjs && dobj < s_dobjs + DOBJ_MAX_SLOTS; }

bool DObj_IsEmptyName(uint32_t name) {
  if (!name) return true;
  const char* text = SL_ConvertToString(name);
  return !text || !text[0];
}

// The default record is shared and its reference belongs to s_defaultDuplicates, so an instance
// gives back a reference only for a record of its own. The size must still be set here, as the
// string is released by size.
void DObj_ReleaseDuplicates(DObj* dobj) {
  if (dobj->duplicateParts && dobj->duplicateParts != s_defaultDuplicates) {
    SL_RemoveRefToStringOfSize(dobj->duplicateParts, dobj->duplicatePartsSize);
  }
  dobj->duplicateParts = 0;
  dobj->duplicatePartsSize = 0;
}

// The map entry is overwritten without a look at its old value, so an entity's earlier instance
// must be freed first. The record stores entnum + 1: entity 0 is kept as 1.
DObj* DObj_CreateInMap(int16_t* map, int mapSize, int entnum, const DObjModelEntry* entries, int numEntries,
                       XAnimTree* tree) {
  if (entnum < 0 || entnum >= mapSize) Sys_Error("DObj for entity %d outside the %d entities", entnum, mapSize);
  const int slot = Com_AllocDObjSlot();
  map[entnum] = static_cast<int16_t>(slot);
  DObj* dobj = &s_dobjs[slot];
  DObj_Create(entries, numEntries, tree, dobj, entnum + 1);
  return dobj;
}

// Called after a slot was taken, so the creation that uses up the last slot already raises the
// error, before a later one could get 0 from Com_AllocDObjSlot.
void DObj_CheckPoolLeft() {
  if (!s_freeCount) Sys_Error("No free DObjs (%d exhausted).\n", DOBJ_MAX_SLOTS);
}

void DObj_FreeSlot(int16_t* map, int entnum, bool client) {
  const int slot = map[entnum];
  if (!slot) return;
  map[entnum] = 0;
  DObj* dobj = &s_dobjs[slot];
  // The slot is marked free before its contents are released, which works only because
  // Com_AllocDObjSlot waits on the same critical section. Physics goes first, while the instance
  // is still whole.
  Sys_EnterCriticalSection(CRITSECT_DOBJ);
  if (client) DObjPhysics_Free(dobj);
  s_freeCount++;
  s_inUse[slot] = 0;
  DObj_Free(dobj);
  Sys_LeaveCriticalSection(CRITSECT_DOBJ);
}

DObj* DObj_Mapped(const int16_t* map, int mapSize, int entnum) {
  if (entnum < 0 || entnum >= mapSize || !map[entnum]) return nullptr;
  return &s_dobjs[map[entnum]];
}

}  // namespace

// ---- registry ----

void Com_InitDObjs() {
  std::memset(s_inUse, 0, sizeof(s_inUse));
  std::memset(s_clientMap, 0, sizeof(s_clientMap));
  std::memset(s_serverMap, 0, sizeof(s_serverMap));
  s_freeCount = DOBJ_MAX_SLOTS - 1;
  s_hint = 1;
}

int Com_AllocDObjSlot() {
  Sys_EnterCriticalSection(CRITSECT_DOBJ);
  int found = 0;
  // The search starts after the last slot handed out and wraps round. With a hint of 5 it tries 6
  // up to the end, then 1 to 5; 0 comes back when all are taken.
  for (int i = s_hint + 1; i < DOBJ_MAX_SLOTS && !found; i++) {
    if (!s_inUse[i]) found = i;
  }
  for (int i = 1; i <= s_hint && !found; i++) {
    if (!s_inUse[i]) found = i;
  }
  if (found) {
    s_inUse[found] = 1;
    s_freeCount--;
    s_hint = found;
  }
  Sys_LeaveCriticalSection(CRITSECT_DOBJ);
  return found;
}

DObj* Com_ClientDObjCreate(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, int entnum) {
  DObj* dobj = DObj_CreateInMap(s_clientMap, DOBJ_CLIENT_ENTITIES, entnum, entries, numEntries, tree);
  DObjPhysics_Create(dobj);
  DObj_CheckPoolLeft();
  return dobj;
}

DObj* Com_ServerDObjCreate(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, int entnum) {
  DObj* dobj = DObj_CreateInMap(s_serverMap, DOBJ_SERVER_ENTITIES, entnum, entries, numEntries, tree);
  // DObj_Create clears flags and lock, so both are set after it. A server instance starts out
  // locked, and DObj_Unlock must be called before another DObj_Lock can succeed.
  dobj->flags |= DOBJ_FLAG_SERVER;
  DObj_Lock(dobj);
  DObj_CheckPoolLeft();
  return dobj;
}

DObj* Com_GetClientDObj(int entnum) { return DObj_Mapped(s_clientMap, DOBJ_CLIENT_ENTITIES, entnum); }
DObj* Com_GetServerDObj(int entnum) { return DObj_Mapped(s_serverMap, DOBJ_SERVER_ENTITIES, entnum); }

// A game entity's record begins with its entity state, whose number is its index.
DObj* Com_GetServerDObjForEntity(const GameEntity* ent) {
  return Com_GetServerDObj(reinterpret_cast<const EntityState*>(ent)->number);
}

void Com_GetDObjTables(int16_t** clientMap, DObj** pool) {
  *clientMap = s_clientMap;
  *pool = s_dobjs;
}

void Com_ClientDObjFree(int entnum) {
  if (entnum >= 0 && entnum < DOBJ_CLIENT_ENTITIES) DObj_FreeSlot(s_clientMap, entnum, true);
}

void Com_ServerDObjFree(int entnum) {
  if (entnum >= 0 && entnum < DOBJ_SERVER_ENTITIES) DObj_FreeSlot(s_serverMap, entnum, false);
}

void Com_ClearClientDObjSkeletons() {
  for (int16_t slot : s_clientMap) {
    if (slot) DObj_ClearSkeleton(&s_dobjs[slot]);
  }
}

void Com_ClearClientDObjBoneSets(uint32_t stamp) {
  for (int16_t slot : s_clientMap) {
    if (slot && s_dobjs[slot].skel.mat && s_dobjs[slot].skel.timeStamp == stamp) DObj_ClearSkeletonSets(&s_dobjs[slot]);
  }
}

void Com_ArchiveDObjs() {
  for (int16_t slot : s_clientMap) {
    if (!slot) continue;
    // DObj_Archive wipes the record, the physics pointer included, so the physics has to be freed
    // before it.
    DObjPhysics_Free(&s_dobjs[slot]);
    DObj_Archive(&s_dobjs[slot]);
  }
  for (int16_t slot : s_serverMap) {
    if (slot) DObj_Archive(&s_dobjs[slot]);
  }
}

void Com_RebuildDObjs() {
  for (int16_t slot : s_clientMap) {
    if (!slot) continue;
    DObj_Rebuild(&s_dobjs[slot]);
    DObjPhysics_Create(&s_dobjs[slot]);
  }
  for (int16_t slot : s_serverMap) {
    if (!slot) continue;
    DObj_Rebuild(&s_dobjs[slot]);
    // The archive keeps only the mode bits of the flags, so the server mark is set again here.
    // DObj_Rebuild restores the lock itself.
    s_dobjs[slot].flags |= DOBJ_FLAG_SERVER;
  }
}

DObjPrevSkel* Com_GetPrevSkel(const DObj* dobj) {
  return DObj_IsPoolSlot(dobj) ? &s_prevSkel[dobj - s_dobjs] : nullptr;
}

int Com_GetFreeDObjCount() { return s_freeCount; }

// ---- instances ----

void DObj_InitDefaultDuplicates() {
  if (s_defaultDuplicates) return;
  const char empty[DOBJ_DUPLICATES_HEADER] = {};
  s_defaultDuplicates = SL_GetStringOfSize(empty, 0, DOBJ_DUPLICATES_HEADER, kDuplicatesStringType);
}

void DObj_ShutdownDefaultDuplicates() {
  if (s_defaultDuplicates) SL_RemoveRefToStringOfSize(s_defaultDuplicates, DOBJ_DUPLICATES_HEADER);
  s_defaultDuplicates = 0;
}

void DObj_ForgetDefaultDuplicatesForTest() { s_defaultDuplicates = 0; }

uint32_t DObj_GetDefaultDuplicates() {
  DObj_InitDefaultDuplicates();
  return s_defaultDuplicates;
}

// Overwrites pointers without releasing what they held, so the record must be unused, freed or
// already copied out by DObj_Rebuild. Bones are numbered across the models in order: models of 20
// and 15 bones get 0 to 19 and 20 to 34.
void DObj_Create(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, DObj* dobj, int entnumPlusOne) {
  // Composite models stand for their parts.
  DObjModelEntry expanded[DOBJ_MAX_MODELS];
  int compositeBase[DOBJ_MAX_MODELS];
  int count = 0;
  int bonesSoFar = 0;
  for (int e = 0; e < numEntries; e++) {
    const DObjModelEntry& entry = entries[e];
    const bool composite = entry.model->flags & XMODEL_FLAG_COMPOSITE;
    const int parts = composite ? (entry.model->parts ? entry.model->numParts : 0) : 1;
    const int firstBase = bonesSoFar;
    for (int p = 0; p < parts; p++) {
      if (count == DOBJ_MAX_MODELS) {
        Sys_Error("dobj for xmodel '%s' has more than %d models", entry.model->name, DOBJ_MAX_MODELS);
      }
      DObjModelEntry& out = expanded[count];
      if (composite) {
        std::memset(&out, 0, sizeof(out));
        out.model = entry.model->parts[p];
        out.ignoreCollision = entry.ignoreCollision;
        if (p == 0) out.parentBoneName = entry.parentBoneName;
      } else {
        out = entry;
      }
      // The composite's first bone limits how far back its later parts look for matching names.
      // The first part gets 0, so it can match any earlier model.
      compositeBase[count] = composite && p > 0 ? firstBase : 0;
      bonesSoFar += out.model->numBones;
      count++;
    }
  }

  std::memset(&dobj->skel, 0, sizeof(dobj->skel));
  if (DObjPrevSkel* prev = Com_GetPrevSkel(dobj)) std::memset(prev, 0, sizeof(*prev));
  dobj->entnum = static_cast<uint16_t>(entnumPlusOne);
  dobj->duplicatePartsSize = 0;
  dobj->duplicateParts = 0;
  dobj->ignoreCollision = 0;
  dobj->lock = 0;
  dobj->flags = 0;
  std::memset(dobj->hidePartBits, 0, sizeof(dobj->hidePartBits));

  XModel* models[DOBJ_MAX_MODELS];
  uint8_t parentBones[DOBJ_MAX_MODELS];
  int parentModel[DOBJ_MAX_MODELS];
  int base[DOBJ_MAX_MODELS];
  uint8_t record[DOBJ_DUPLICATES_HEADER + 2 * DOBJ_MAX_BONES] = {};
  DObjDuplicates* duplicates = reinterpret_cast<DObjDuplicates*>(record);
  int pairs = 0;
  int totalBones = 0;
  int totalWeights = 0;
  int totalTargets = 0;
  for (int i = 0; i < count; i++) {
    XModel* model = expanded[i].model;
    base[i] = totalBones;
    totalBones += model->numBones;
    if (totalBones > DOBJ_MAX_BONES) {
      Sys_Error("dobj for xmodel '%s' has more than %d bones (%d, %d, %d) (see console for details)", model->name,
                DOBJ_MAX_BONES, totalBones, i, count);
    }
    totalWeights += model->numBlendShapeWeights;
    totalTargets += model->numBlendShapeTargets;
    if (totalWeights > DOBJ_MAX_BLEND_SHAPES) {
      Sys_Error("dobj for xmodel '%s' has more than %d blend shape weights. (see console for details)", model->name,
                DOBJ_MAX_BLEND_SHAPES);
    }
    if (totalTargets > DOBJ_MAX_BLEND_SHAPES) {
      Sys_Error("dobj for xmodel '%s' has more than %d blend shape targets. (see console for details)", model->name,
                DOBJ_MAX_BLEND_SHAPES);
    }
    models[i] = model;
    parentBones[i] = DOBJ_NO_BONE;
    parentModel[i] = -1;
    if (expanded[i].ignoreCollision) dobj->ignoreCollision |= 1u << i;
    if (i == 0) continue;
    if (!DObj_IsEmptyName(expanded[i].parentBoneName)) {
      // The nearest earlier model that has the named bone wins. If none has it the model stays
      // unattached, and its bone names are not matched either.
      for (int j = i - 1; j >= 0; j--) {
        uint8_t bone = 0;
        if (XModel_GetBoneIndex(models[j], expanded[i].parentBoneName, base[j], &bone)) {
          parentBones[i] = bone;
          parentModel[i] = j;
          break;
        }
      }
      continue;
    }
    for (int b = 0; b < model->numBones; b++) {
      for (int j = i - 1; j >= 0; j--) {
        // Bases never shrink as the index grows, so the first one below the composite's start ends
        // the search: for a composite starting at bone 20, a model based at 0 is not looked at.
        if (compositeBase[i] && base[j] < compositeBase[i]) break;
        // A second copy of the same model would match every bone of the first, so it is passed
        // over.
        if (models[j] == model) continue;
        uint8_t found = 0;
        if (!XModel_GetBoneIndex(models[j], model->boneNames[b], base[j], &found)) continue;
        const int bone = base[i] + b;
        DObj_SetBone(duplicates->bones, bone);
        // Both numbers are stored plus one. If bone 3 of a model based at 20 shares its name with
        // bone 5 of the first model, the pair is 24 and 6.
        duplicates->pairs[2 * pairs] = static_cast<uint8_t>(bone + 1);
        duplicates->pairs[2 * pairs + 1] = static_cast<uint8_t>(found + 1);
        pairs++;
        parentModel[i] = j;
        break;
      }
    }
  }

  dobj->numBones = static_cast<uint8_t>(totalBones);
  dobj->numModels = static_cast<uint8_t>(count);
  dobj->numBlendShapeWeights = static_cast<uint16_t>(totalWeights);
  dobj->numBlendShapeTargets = static_cast<uint16_t>(totalTargets);
  dobj->models = nullptr;
  if (count) {
    dobj->models = static_cast<XModel**>(MT_Alloc(DObj_ModelListBytes(count), MT_TYPE_ANIM_MODEL));
    std::memcpy(dobj->models, models, count * sizeof(XModel*));
    std::memcpy(DObj_ParentBones(dobj->models, count), parentBones, count);
  }

  if (!pairs) {
    dobj->duplicateParts = DObj_GetDefaultDuplicates();
    dobj->duplicatePartsSize = DOBJ_DUPLICATES_HEADER;
  } else {
    const int size = DOBJ_DUPLICATES_HEADER + 2 * pairs;
    dobj->duplicateParts =
        SL_GetStringOfSize(reinterpret_cast<const char*>(record), 0, size, kDuplicatesStringType);
    dobj->duplicatePartsSize = static_cast<uint8_t>(size);
  }

  // Radii add up along the chain of parents, which come earlier in the list: a model of radius 10
  // attached to one of radius 40 reaches 50.
  float radii[DOBJ_MAX_MODELS];
  dobj->radius = 0.0f;
  for (int i = 0; i < count; i++) {
    radii[i] = models[i]->radius + (parentModel[i] >= 0 ? radii[parentModel[i]] : 0.0f);
    dobj->radius = std::max(dobj->radius, radii[i]);
  }

  dobj->tree = tree;
  // The bone maps are rebuilt for this instance, so its model list and bone counts have to be in
  // place by now.
  if (tree && tree->root) XAnim_RebuildBoneMaps(dobj, tree->root);
  dobj->materialOverrides = nullptr;
  dobj->constraintSetup = DObj_CreateConstraintSetup(dobj);
  dobj->updateTime = 0.0f;
  dobj->physics = nullptr;
  dobj->fade = {};
  dobj->externalPose = 0;
}

// The tree is only detached, so whoever made it still has to free it. The model list is freed by
// size, so numModels must still be the count it was allocated with.
void DObj_Free(DObj* dobj) {
  DObj_ReleaseConstraintSetup(dobj->constraintSetup);
  dobj->constraintSetup = nullptr;
  if (dobj->models) MT_Free(dobj->models, DObj_ModelListBytes(dobj->numModels));
  dobj->models = nullptr;
  dobj->tree = nullptr;
  DObj_ReleaseDuplicates(dobj);
  dobj->flags = 0;
  DObj_FreeMaterialOverrides(dobj->materialOverrides);
  dobj->materialOverrides = nullptr;
}

void DObj_GetModelEntries(const DObj* dobj, DObjModelEntry* entries, int* numModels, XAnimTree** tree,
                          int* entnumPlusOne) {
  const uint8_t* parents = DObj_ParentBones(dobj->models, dobj->numModels);
  int base[DOBJ_MAX_MODELS];
  int bones = 0;
  for (int i = 0; i < dobj->numModels; i++) {
    base[i] = bones;
    bones += dobj->models[i]->numBones;
  }
  for (int i = 0; i < dobj->numModels; i++) {
    DObjModelEntry& entry = entries[i];
    std::memset(&entry, 0, sizeof(entry));
    entry.model = dobj->models[i];
    entry.ignoreCollision = (dobj->ignoreCollision >> i) & 1;
    const int parent = parents[i];
    if (parent == DOBJ_NO_BONE) continue;
    for (int k = i; k >= 0; k--) {
      // Going down, the first base at or below the bone belongs to its owner. With bases 0, 20 and
      // 35, bone 22 is bone 2 of model 1.
      if (base[k] <= parent) {
        entry.parentBoneName = dobj->models[k]->boneNames[parent - base[k]];
        break;
      }
    }
  }
  *numModels = dobj->numModels;
  *tree = dobj->tree;
  *entnumPlusOne = dobj->entnum;
}

// Parent bones are kept as names, so that the rebuild looks them up again in the models. The model
// list passes to the archive and is freed by DObj_Rebuild. Material overrides and the skeleton are
// not kept.
void DObj_Archive(DObj* dobj) {
  DObjModelEntry entries[DOBJ_MAX_MODELS];
  DObjArchived kept = {};
  int numModels = 0;
  int entnum = 0;
  DObj_GetModelEntries(dobj, entries, &numModels, &kept.tree, &entnum);
  kept.models = dobj->models;
  for (int i = 0; i < numModels; i++) kept.parentBoneNames[i] = entries[i].parentBoneName;
  kept.ignoreCollision = dobj->ignoreCollision;
  kept.numModels = static_cast<uint8_t>(numModels);
  kept.entnum = static_cast<uint16_t>(entnum);
  kept.lock = dobj->lock;
  std::memcpy(kept.hidePartBits, dobj->hidePartBits, sizeof(kept.hidePartBits));
  kept.fade = dobj->fade;
  kept.mode = dobj->flags & DOBJ_MODE_MASK;

  DObj_ReleaseConstraintSetup(dobj->constraintSetup);
  DObj_ReleaseDuplicates(dobj);
  dobj->tree = nullptr;
  DObj_FreeMaterialOverrides(dobj->materialOverrides);
  std::memset(dobj, 0, sizeof(*dobj));
  std::memcpy(static_cast<void*>(dobj), &kept, sizeof(kept));
}

void DObj_Rebuild(DObj* dobj) {
  DObjArchived kept;
  // The archive is copied out first because DObj_Create writes over the same memory.
  std::memcpy(&kept, static_cast<const void*>(dobj), sizeof(kept));
  DObjModelEntry entries[DOBJ_MAX_MODELS];
  bool modelFlag = false;
  for (int i = 0; i < kept.numModels; i++) {
    std::memset(&entries[i], 0, sizeof(entries[i]));
    entries[i].model = kept.models[i];
    entries[i].parentBoneName = kept.parentBoneNames[i];
    entries[i].ignoreCollision = (kept.ignoreCollision >> i) & 1;
    modelFlag = modelFlag || (kept.models[i]->flags & XMODEL_FLAG_REBUILD);
  }
  if (kept.models) MT_Free(kept.models, DObj_ModelListBytes(kept.numModels));
  DObj_Create(entries, kept.numModels, kept.tree, dobj, kept.entnum);
  // These follow DObj_Create, which resets the fade, flags, hidden parts and lock.
  dobj->fade = kept.fade;
  dobj->flags |= kept.mode;
  std::memcpy(dobj->hidePartBits, kept.hidePartBits, sizeof(kept.hidePartBits));
  if (modelFlag) dobj->flags |= DOBJ_FLAG_MODEL_FLAG;
  if (kept.lock) DObj_Lock(dobj);
}

void DObj_SetTree(DObj* dobj, XAnimTree* tree) {
  dobj->tree = tree;
  if (tree && tree->root) XAnim_RebuildBoneMaps(dobj, tree->root);
}

XAnimTree* DObj_GetTree(const DObj* dobj) { return dobj->tree; }
int DObj_GetNumModels(const DObj* dobj) { return dobj->numModels; }
XModel* DObj_GetModel(const DObj* dobj, int index) { return dobj->models[index]; }
const uint8_t* DObj_GetModelParentBones(const DObj* dobj) { return DObj_ParentBones(dobj->models, dobj->numModels); }
int DObj_GetNumBones(const DObj* dobj) { return dobj->numBones; }
float DObj_GetRadius(const DObj* dobj) { return dobj->radius; }
int DObj_GetEntNum(const DObj* dobj) { return dobj->entnum; }
int DObj_GetNumBlendShapeTargets(const DObj* dobj) { return dobj->numBlendShapeTargets; }
int DObj_GetMode(const DObj* dobj) { return dobj->flags & DOBJ_MODE_MASK; }

void DObj_SetMode(DObj* dobj, int mode) {
  // Mode 0 only clears, 1 sets 0x40 and any other value sets 0x80. DObj_GetMode returns flag bits,
  // not the number given here.
  dobj->flags &= static_cast<uint8_t>(~DOBJ_MODE_MASK);
  if (mode == 1) {
    dobj->flags |= 0x40;
  } else if (mode) {
    dobj->flags |= 0x80;
  }
}

bool DObj_GetRenderFlagA(const DObj* dobj) { return dobj->flags & DOBJ_FLAG_RENDER_A; }
bool DObj_GetRenderFlagB(const DObj* dobj) { return dobj->flags & DOBJ_FLAG_RENDER_B; }

void DObj_SetRenderFlag(DObj* dobj, bool on) {
  if (on) {
    dobj->flags |= DOBJ_FLAG_RENDER_B;
  } else {
    dobj->flags &= static_cast<uint8_t>(~DOBJ_FLAG_RENDER_B);
  }
}

bool DObj_HasModelFlag(const DObj* dobj) { return dobj->flags & DOBJ_FLAG_MODEL_FLAG; }

const DObjDuplicates* DObj_GetDuplicates(const DObj* dobj) {
  // The record lives in string storage and may be shared between instances, so callers must only
  // read it, and only while the instance holds its reference.
  return reinterpret_cast<const DObjDuplicates*>(SL_ConvertToString(dobj->duplicateParts));
}

void DObj_SetHidePartBits(DObj* dobj, const uint32_t* bits) {
  std::memcpy(dobj->hidePartBits, bits, sizeof(dobj->hidePartBits));
}

void DObj_GetHidePartBits(const DObj* dobj, uint32_t* bits) {
  std::memcpy(bits, dobj->hidePartBits, sizeof(dobj->hidePartBits));
}

// Spins until it turns the lock word from 0 to 1. The plain load avoids an exchange while the lock
// is held, and acquire pairs with the release in DObj_Unlock. It does not nest: a second lock by
// the same thread waits forever.
void DObj_Lock(DObj* dobj) {
  std::atomic_ref<uint32_t> lock(dobj->lock);
  for (;;) {
    uint32_t expected = 0;
    if (lock.load(std::memory_order_relaxed) == 0 &&
        lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      return;
    }
    Sys_Sleep(0);
  }
}

void DObj_Unlock(DObj* dobj) { std::atomic_ref<uint32_t>(dobj->lock).store(0, std::memory_order_release); }

void DObj_SetFade(DObj* dobj, float level, float time, bool active) {
  DObjFade& fade = dobj->fade;
  fade.fadeActive = active;
  fade.fadeTarget = static_cast<uint8_t>(std::clamp(level * 255.0f, 0.0f, 255.0f));
  // A time of 0 becomes the shortest fade, because DObj_UpdateFade takes zero time left as
  // finished. A negative time jumps to the target at once. The target is cut to a byte, so a level
  // of 0.5 gives 127.
  if (time == 0.0f) time = DOBJ_FADE_MIN_TIME;
  if (time >= 0.0f) {
    fade.fadeTimeLeft = time;
  } else {
    fade.fade = fade.fadeTarget;
    fade.fadeTimeLeft = DOBJ_FADE_MIN_TIME;
  }
}

float DObj_GetFade(const DObj* dobj) {
  const float level = dobj->fade.fade / 255.0f;
  return level == 0.0f ? DOBJ_FADE_MIN_TIME : level;
}

bool DObj_IsFading(const DObj* dobj) { return dobj->fade.fadeActive; }

void DObj_UpdateFade(DObjFade* fade, float dt) {
  if (!fade->fadeActive || fade->fadeTimeLeft == 0.0f) return;
  if (dt >= fade->fadeTimeLeft) {
    fade->fade = fade->fadeTarget;
    fade->fadeTimeLeft = 0.0f;
    return;
  }
  const int distance = fade->fadeTarget - fade->fade;
  // Moves by the share of the remaining distance that dt is of the remaining time, which keeps the
  // fade even. From 200 to 100 with 0.5 left, a dt of 0.125 gives 175 with 0.375 left. Steps lose
  // their fraction, but the last one sets the target exactly.
  fade->fade = static_cast<uint8_t>(fade->fade + static_cast<int>(distance * dt / fade->fadeTimeLeft));
  fade->fadeTimeLeft -= dt;
}

// Zeroes the matrix pointer and time stamp along with the rest, without freeing the matrices.
void DObj_ClearSkeleton(DObj* dobj) { std::memset(&dobj->skel, 0, sizeof(dobj->skel)); }
