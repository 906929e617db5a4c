#pragma once
// The level's model table (one loaded model per model index), the model instances of game
// entities and the models attached to them.

#include <cstdint>

#include "game/g_records.h"

struct XModel;

constexpr int G_MODEL_TABLE_SIZE = 1024;
constexpr int G_MAX_ATTACHMENTS = 20;
constexpr int G_MAX_ATTACHMENT_TAGS = 16;
constexpr int G_HIDDEN_PART_WORDS = 8;

// Model table.
void G_ClearModelTable();
void G_ReloadModelTable();
bool G_IsModelCached(int index);
void G_CacheModel(const char* name, int index);
XModel* G_GetCachedModel(int index);
// The physics worlds' model of a model index: the server world's come from the model table.
const XModel* G_PhysicsModelForIndex(int world, int modelIndex);
bool G_CachedModelHasBone(int index, uint32_t boneName);
bool G_IsCachedModelDefault(int index);
// Registers the name while the level initialises and caches its model.
uint16_t G_ModelIndexForName(const char* name);
// The configstring of model index i as a script string id (0 when none).
uint32_t G_ModelNameForIndex(uint32_t modelIndex);

// Instances.
void G_UpdateEntityModel(GameEntity* ent);
void G_RefreshEntityModel(GameEntity* ent, bool relink);
void G_RefreshEntityModelKeepHiddenParts(GameEntity* ent);
void G_SetModel(GameEntity* ent, const char* name);
void G_FreeEntityModelInstance(GameEntity* ent);
// A released entity gives up its attachments' tag names and its model instance, so the next
// entity of its number starts without them.
void G_ReleaseEntityModel(GameEntity* ent);
bool G_IsItemOrMissileType(int type);

// Attachments.
bool G_EntityAttach(GameEntity* ent, const char* modelName, uint32_t tag, bool ignoreCollision);
bool G_EntityAttachNoRefresh(GameEntity* ent, const char* modelName, uint32_t tag, bool ignoreCollision);
bool G_EntityDetach(GameEntity* ent, const char* modelName, uint32_t tag);
void G_EntityDetachAll(GameEntity* ent);
// The 256 hidden-part bits: bone b is bit 31 - (b & 31) of word b >> 5.
void G_SetEntityHiddenParts(GameEntity* ent, const uint32_t* bits);
// The bits on both the model instance and the entity.
void G_StoreHiddenParts(GameEntity* ent, const uint32_t* bits);
