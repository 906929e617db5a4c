#pragma once
// Asset pools: each type's header records in a static pool of fixed-size elements with a free
// list; single-instance map types have one static header. Also the database's one-time set-up
// and the header <-> pool index helpers.

#include <cstdint>

#include "database/db_assettypes.h"

// Material pool indices below this are reserved at start-up and never hold zone materials.
constexpr uint32_t DB_RESERVED_MATERIAL_COUNT = 872;
// Makes a missing "techsets_" zone an error.
constexpr uint32_t DB_DVAR_TECHSETS_REQUIRED = 0x534E42FA;

// A free element's first 8 bytes link to the next free element.
struct XAssetPool {
  void* freeHead;
  uint8_t* elements;
  uint32_t elementSize;
};

void XAssetPool_Init(XAssetPool* pool, int count);
void* XAssetPool_Alloc(XAssetPool* pool);
void XAssetPool_Free(XAssetPool* pool, uint32_t type, void* element, uint16_t zoneIndex);

void DB_InitPools();
void DB_ResetPoolsForVideoRestart();
void DB_Init();

// Writer side held. An exhausted pool is fatal ("Exceeded limit of %d '%s' assets.\n").
XAssetHeader DB_AllocXAssetHeader(uint32_t type, uint16_t zoneIndex);
void DB_FreeXAssetHeader(uint32_t type, XAssetHeader header, uint16_t zoneIndex);
// Pool elements of the type, the single static header counting as 1.
int DB_GetXAssetPoolSize(uint32_t type);
int DB_CountFreePoolElements(uint32_t type);

// No lock; callers pass assets they know are loaded.
void* DB_GetMaterialAtIndex(uint32_t index);
uint32_t DB_GetMaterialIndex(const void* material);
uint32_t DB_FindMaterialIndex(const char* name);
void* DB_GetImageAtIndex(uint32_t index);
uint32_t DB_GetImageIndex(const void* image);
uint32_t DB_GetXModelIndex(const void* model);
// Under the reader side.
bool DB_GetSoundIndexByName(const char* name, uint16_t* index);

// Fixed answers.
const char* DB_GetExtraStartupZoneName();
int DB_GetExtraStartupZoneCount();
void DB_NotifyLoadScreenZones();
