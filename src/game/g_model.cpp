/*
 * Maps model indices to loaded models and keeps each entity's server model instance in step with
 * its model index and attachment lists. The table follows the model configstrings, with slot 0
 * standing for no model. Attaching and detaching edit the entity's parallel attachment arrays and,
 * except in G_EntityAttachNoRefresh, rebuild the instance through G_RefreshEntityModel.
 * Hidden-part bits live both on the instance and in the entity state, and a rebuild drops both, so
 * code that wants them kept reads them before the refresh and writes them back after it.
 */
#include "game/g_model.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/anim/bg_player_models.h"
#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "game/g_configstring.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"

namespace {

// Entry i belongs to configstring G_CS_MODELS + i. Clearing the table only forgets the pointers
// and frees no model.
struct ModelGlobals {
  XModel* table[G_MODEL_TABLE_SIZE];
};
ModelGlobals s_model;

uint32_t* G_HiddenParts(GameEntity* ent) { return ent->s.extra; }

}  // namespace

void G_ClearModelTable() { std::memset(s_model.table, 0, sizeof(s_model.table)); }

void G_ReloadModelTable() {
  s_model.table[0] = nullptr;
  for (int i = 1; i < G_MODEL_TABLE_SIZE; i++) {
    // A server without a configstring store has no model names.
    const uint32_t id = SV_GetConfigstringConst(G_CS_MODELS + i);
    const char* name = id ? SL_ConvertToString(id) : nullptr;
    s_model.table[i] = name && name[0] ? const_cast<XModel*>(SV_FindModelAsset(name)) : nullptr;
  }
}

bool G_IsModelCached(int index) { return index > 0 && index < G_MODEL_TABLE_SIZE && s_model.table[index]; }

// Indices outside 1 to 1023 are ignored, which keeps slot 0 null. An entry that is already filled
// is looked up again and overwritten.
void G_CacheModel(const char* name, int index) {
  if (index <= 0 || index >= G_MODEL_TABLE_SIZE) return;
  s_model.table[index] = const_cast<XModel*>(SV_FindModelAsset(name));
}

XModel* G_GetCachedModel(int index) {
  return index > 0 && index < G_MODEL_TABLE_SIZE ? s_model.table[index] : nullptr;
}

const XModel* G_PhysicsModelForIndex(int world, int modelIndex) {
  return world == PHYS_WORLD_SERVER ? G_GetCachedModel(modelIndex) : nullptr;
}

bool G_CachedModelHasBone(int index, uint32_t boneName) {
  const XModel* model = G_GetCachedModel(index);
  uint8_t bone = 0;
  return model && XModel_GetBoneIndex(model, boneName, 0, &bone);
}

bool G_IsCachedModelDefault(int index) {
  const XModel* model = G_GetCachedModel(index);
  return model && XModel_IsDefault(model);
}

// Index 0 means no model and is passed through without touching the table. A filled entry is kept,
// so a loaded model is not looked up again.
uint16_t G_ModelIndexForName(const char* name) {
  const int index = G_FindModelIndex(name);
  if (index > 0 && !s_model.table[index]) G_CacheModel(name, index);
  return static_cast<uint16_t>(index);
}

// Gives 0 for index 0, an index past the table, a missing configstring and an empty one.
// G_EntityDetach can therefore compare ids without reading the strings.
uint32_t G_ModelNameForIndex(uint32_t modelIndex) {
  if (modelIndex == 0 || modelIndex >= G_MODEL_TABLE_SIZE) return 0;
  const uint32_t id = SV_GetConfigstringConst(G_CS_MODELS + static_cast<int>(modelIndex));
  return id && SL_ConvertToString(id)[0] ? id : 0;
}

bool G_IsItemOrMissileType(int type) { return type == ET_ITEM || type == ET_MISSILE; }

void G_FreeEntityModelInstance(GameEntity* ent) { Com_ServerDObjFree(ent->s.number); }

// The attachments' tag names hold references; the lists are cleared with them.
static void G_ReleaseAttachmentNames(GameEntity* ent) {
  for (int i = 0; i < G_MAX_ATTACHMENT_TAGS; i++) {
    if (ent->attachTagNames[i]) SL_RemoveRefToString(ent->attachTagNames[i]);
  }
  // Zeroing the tags right after their references are dropped means a second call finds nothing to
  // release.
  std::memset(ent->attachModelNames, 0, sizeof(ent->attachModelNames));
  std::memset(ent->attachTagNames, 0, sizeof(ent->attachTagNames));
}

void G_ReleaseEntityModel(GameEntity* ent) {
  // Done before the early return below, so an entity with no instance still gives up its string
  // references.
  G_ReleaseAttachmentNames(ent);
  if (!Com_GetServerDObj(ent->s.number)) return;
  // The character record shares the instance pointer. It is cleared before the free, or the record
  // would point at a freed instance; a record that shows another instance is left alone.
  if (ClientInfo* ci = BG_GetClientInfo(ent->s.number); ci && ci->dobj == Com_GetServerDObj(ent->s.number)) {
    ci->dobj = nullptr;
  }
  G_FreeEntityModelInstance(ent);
}

// A player's instance is assembled from its character record: the body, the attachments and
// the weapons it shows.
static void G_UpdateClientModel(GameEntity* ent) {
  ClientInfo* ci = BG_GetClientInfo(ent->s.number);
  if (!ci) return;
  ci->rebuildModels = 1;
  BG_SetupPlayerWeaponModels(ent->s.number, Com_GetServerDObj(ent->s.number), &ent->s, ci,
                             ent->attachIgnoreCollision);
  // Asked for again rather than reusing the pointer passed above, so the record holds whichever
  // instance the setup left in place.
  ci->dobj = Com_GetServerDObj(ent->s.number);
}

// Agents, corpses, items, missiles and scriptables build their instances from their
// own records; what is built here is the instance of a model index with its attachments.
static bool G_BuildsOwnInstance(const GameEntity* ent) {
  return ent->agent || ent->s.eType == ET_CORPSE || ent->s.eType == ET_AGENT_CORPSE ||
         G_IsItemOrMissileType(ent->s.eType);
}

void G_UpdateEntityModel(GameEntity* ent) {
  if (ent->client) {
    G_UpdateClientModel(ent);
    G_RefreshChildLinks(ent, SV_EntityHasDObj(ent));
    return;
  }
  if (G_BuildsOwnInstance(ent)) {
    G_RefreshChildLinks(ent, SV_EntityHasDObj(ent));
    return;
  }
  const DObj* old = Com_GetServerDObj(ent->s.number);
  // The animation tree is read before the old instance is freed and handed to the new one, so a
  // model change keeps it. It is null when there was no old instance.
  XAnimTree* tree = old ? DObj_GetTree(old) : nullptr;
  G_FreeEntityModelInstance(ent);
  // A brush model's index numbers the map's inline models, not the model table.
  const bool brush = ent->shapeKind == 3 || ent->shapeKind == 4;
  XModel* model = brush ? nullptr : G_GetCachedModel(ent->modelIndex);
  if (ent->modelIndex && model) {
    DObjModelEntry entries[1 + G_MAX_ATTACHMENTS] = {};
    int count = 0;
    entries[count++].model = model;
    // Slots are packed from 0, so the first zero index ends the list. An uncached model is
    // skipped, which lets count fall behind: if slot 1 is uncached, slot 2 lands in entries[2].
    // The tag and the collision bit are therefore read by slot, not by entry.
    for (int i = 0; i < G_MAX_ATTACHMENTS && ent->attachModelNames[i]; i++) {
      XModel* attached = G_GetCachedModel(ent->attachModelNames[i]);
      if (!attached) continue;
      DObjModelEntry& e = entries[count++];
      e.model = attached;
      e.parentBoneName = i < G_MAX_ATTACHMENT_TAGS ? ent->attachTagNames[i] : 0;
      e.ignoreCollision = (ent->attachIgnoreCollision >> i) & 1;
    }
    Com_ServerDObjCreate(entries, count, tree, ent->s.number);
  }
  G_RefreshChildLinks(ent, SV_EntityHasDObj(ent));
}

void G_RefreshEntityModel(GameEntity* ent, bool relink) {
  // The old bits number the bones of the instance about to be replaced, so they are dropped before
  // the rebuild.
  std::memset(G_HiddenParts(ent), 0, sizeof(uint32_t) * G_HIDDEN_PART_WORDS);
  G_UpdateEntityModel(ent);
  if (relink && !ent->client) SV_LinkEntity(ent);
}

// Leaves the words zero when the entity has no instance, so callers have defined bits to write
// back.
static void G_GetInstanceHiddenParts(const GameEntity* ent, uint32_t* bits) {
  std::memset(bits, 0, sizeof(uint32_t) * G_HIDDEN_PART_WORDS);
  if (const DObj* obj = Com_GetServerDObj(ent->s.number)) DObj_GetHidePartBits(obj, bits);
}

static void G_SetInstanceHiddenParts(const GameEntity* ent, const uint32_t* bits) {
  if (DObj* obj = Com_GetServerDObj(ent->s.number)) DObj_SetHidePartBits(obj, bits);
}

void G_RefreshEntityModelKeepHiddenParts(GameEntity* ent) {
  uint32_t bits[G_HIDDEN_PART_WORDS];
  // The bits have to be read now, because the refresh frees the instance that holds them.
  G_GetInstanceHiddenParts(ent, bits);
  G_RefreshEntityModel(ent, ent->linked && !ent->client);
  G_SetInstanceHiddenParts(ent, bits);
}

// Changes only the index; the instance keeps showing the old model until a refresh. A null or
// empty name selects no model.
void G_SetModel(GameEntity* ent, const char* name) {
  ent->modelIndex = name && name[0] ? G_ModelIndexForName(name) : 0;
}

// Fails with the entity untouched when all 20 slots are taken or the model gets no index. After a
// success the caller must refresh before the instance shows the attachment.
bool G_EntityAttachNoRefresh(GameEntity* ent, const char* modelName, uint32_t tag, bool ignoreCollision) {
  int slot = 0;
  while (slot < G_MAX_ATTACHMENTS && ent->attachModelNames[slot]) slot++;
  if (slot == G_MAX_ATTACHMENTS) return false;
  const uint16_t index = G_ModelIndexForName(modelName);
  if (!index) return false;
  ent->attachModelNames[slot] = index;
  if (slot < G_MAX_ATTACHMENT_TAGS) {
    // The slot owns one reference to its tag name, given back on detach or release.
    if (tag) SL_AddRefToString(tag);
    ent->attachTagNames[slot] = tag;
  }
  if (ignoreCollision) ent->attachIgnoreCollision |= 1u << slot;
  return true;
}

void G_StoreHiddenParts(GameEntity* ent, const uint32_t* bits) {
  G_SetInstanceHiddenParts(ent, bits);
  G_SetEntityHiddenParts(ent, bits);
}

bool G_EntityAttach(GameEntity* ent, const char* modelName, uint32_t tag, bool ignoreCollision) {
  if (!G_EntityAttachNoRefresh(ent, modelName, tag, ignoreCollision)) return false;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  G_GetInstanceHiddenParts(ent, bits);
  G_RefreshEntityModel(ent, ent->linked && !ent->client);
  G_SetInstanceHiddenParts(ent, bits);
  return true;
}

static int G_ModelBoneCount(int modelIndex) {
  const XModel* model = G_GetCachedModel(modelIndex);
  return model ? XModel_GetNumBones(model) : 0;
}

// Clears `count` bones at `first` and moves the bones above them down.
static void G_RemoveHiddenBones(uint32_t* bits, int first, int count) {
  const int total = G_HIDDEN_PART_WORDS * 32;
  // Walking upward makes the in-place shift work, since each source bit lies at or above its
  // target and is read before it is overwritten. With first 53 and count 4, bit 57 moves to 53,
  // and the top four bits have no source and become 0.
  for (int b = first; b < total; b++) {
    const int from = b + count;
    const bool set = from < total && DObj_TestBone(bits, from);
    bits[b >> 5] &= ~DObj_BoneBit(b);
    if (set) DObj_SetBone(bits, b);
  }
}

bool G_EntityDetach(GameEntity* ent, const char* modelName, uint32_t tag) {
  const uint32_t name = modelName && modelName[0] ? SL_FindLowercaseString(modelName) : 0;
  if (!name) return false;
  int slot = 0;
  for (; slot < G_MAX_ATTACHMENTS && ent->attachModelNames[slot]; slot++) {
    // Slots 16 and up store no tag, so they match only a tag of 0.
    const uint32_t slotTag = slot < G_MAX_ATTACHMENT_TAGS ? ent->attachTagNames[slot] : 0;
    if (slotTag == tag && G_ModelNameForIndex(ent->attachModelNames[slot]) == name) break;
  }
  if (slot == G_MAX_ATTACHMENTS || !ent->attachModelNames[slot]) return false;
  // Bones are numbered through the base model and then the attachments in slot order. With a base
  // of 50 bones and attachments of 3 and 4, slot 1 starts at bone 53 and covers 4. An uncached
  // model counts 0 bones, as it is left out of the instance too. The counts must be taken before
  // the slots shift.
  int firstBone = G_ModelBoneCount(ent->modelIndex);
  for (int i = 0; i < slot; i++) firstBone += G_ModelBoneCount(ent->attachModelNames[i]);
  const int removedBones = G_ModelBoneCount(ent->attachModelNames[slot]);
  if (slot < G_MAX_ATTACHMENT_TAGS && ent->attachTagNames[slot]) SL_RemoveRefToString(ent->attachTagNames[slot]);
  // Closing the gap keeps the list packed. The tag references move down with their slots, so only
  // the removed slot's reference was released.
  for (int i = slot; i < G_MAX_ATTACHMENTS - 1; i++) {
    ent->attachModelNames[i] = ent->attachModelNames[i + 1];
    if (i < G_MAX_ATTACHMENT_TAGS) ent->attachTagNames[i] = i + 1 < G_MAX_ATTACHMENT_TAGS ? ent->attachTagNames[i + 1] : 0;
  }
  ent->attachModelNames[G_MAX_ATTACHMENTS - 1] = 0;
  // Bits below the slot stay and bits above it move down one. With slot 2 and a binary mask of
  // 10110, the low part gives 00010 and the shifted part 01000, so the result is 01010.
  const uint32_t below = ent->attachIgnoreCollision & ((1u << slot) - 1);
  ent->attachIgnoreCollision = below | ((ent->attachIgnoreCollision >> 1) & ~((1u << slot) - 1));
  ent->attachIgnoreCollision &= (1u << (G_MAX_ATTACHMENTS - 1)) - 1;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  G_GetInstanceHiddenParts(ent, bits);
  // The saved bits follow the old bone numbers, while the rebuilt instance uses the new ones.
  G_RemoveHiddenBones(bits, firstBone, removedBones);
  G_RefreshEntityModel(ent, ent->linked && !ent->client);
  G_StoreHiddenParts(ent, bits);
  return true;
}

void G_EntityDetachAll(GameEntity* ent) {
  G_ReleaseAttachmentNames(ent);
  ent->attachIgnoreCollision = 0;
  uint32_t bits[G_HIDDEN_PART_WORDS];
  G_GetInstanceHiddenParts(ent, bits);
  // The base model's bones come first, so clearing from this number upward drops just the
  // attachments' bits.
  const int keep = G_ModelBoneCount(ent->modelIndex);
  for (int b = keep; b < G_HIDDEN_PART_WORDS * 32; b++) bits[b >> 5] &= ~DObj_BoneBit(b);
  G_RefreshEntityModel(ent, ent->linked && !ent->client);
  G_StoreHiddenParts(ent, bits);
}

void G_SetEntityHiddenParts(GameEntity* ent, const uint32_t* bits) {
  std::memcpy(G_HiddenParts(ent), bits, sizeof(uint32_t) * G_HIDDEN_PART_WORDS);
}
