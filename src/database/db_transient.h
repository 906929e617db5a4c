#pragma once
// Transient zones: small zone files of costume, weapon and arms models that the client loads and
// unloads while a match runs, each into a fixed memory slot of its category. The tables come
// from the map's asset lists; holds on models queue their files, and the loader (pumped every
// client frame) hands load, unload and sync batches to the database thread.

#include <cstdint>

constexpr int MAX_TRANSIENT_FILES = 2048;
constexpr int MAX_TRANSIENT_ASSETS = 4096;
constexpr int MAX_TRANSIENT_PARENT_ASSETS = 678;
constexpr int MAX_TRANSIENT_CHILD_ASSETS = 4068;
constexpr int DB_TRANSIENT_MAX_CATEGORIES = 13;
constexpr int DB_TRANSIENT_MAX_SLOTS = 240;
constexpr int DB_TRANSIENT_MAX_PARTS = 10;
constexpr int DB_TRANSIENT_QUEUE_SIZE = 256;
constexpr int DB_TRANSIENT_FILE_CHAINS = 2053;
constexpr int DB_TRANSIENT_MODEL_CHAINS = 4099;
constexpr int DB_TRANSIENT_COMPOSITE_CHAINS = 683;
constexpr int DB_TRANSIENT_CATEGORY_NAME_SIZE = 64;
constexpr int DB_TRANSIENT_FILE_NAME_SIZE = 35;
constexpr int DB_TRANSIENT_TEMP_BLOCK_SIZE = 4096;
constexpr uint64_t DB_TRANSIENT_SLOT_GRANULE = 0x10000;
// A category's slot size may grow by less than this between two lists.
constexpr uint64_t DB_TRANSIENT_BUDGET_GROWTH = 0x100001;
constexpr uint32_t DB_TRANSIENT_START_LIMIT = 20;
constexpr uint32_t DB_TRANSIENT_THROTTLED_START_LIMIT = 3;
constexpr uint32_t DB_TRANSIENT_MAX_UNLOADS = 20;
constexpr uint32_t DB_TRANSIENT_UNLOAD_DELAY_FRAMES = 3;
constexpr uint32_t DB_TRANSIENT_NAME_SEED_FILE = 0;
constexpr uint32_t DB_TRANSIENT_NAME_SEED_MODEL = 7;  // the "xmodel" type: all transient assets are models
constexpr uint16_t DB_TRANSIENT_NONE = 0xFFFF;
constexpr uint8_t DB_TRANSIENT_NO_CATEGORY = 255;
constexpr int DB_OOM_TRANSIENT_SLOT = 26;

enum TransientFileState : uint8_t {
  TRANSIENT_FILE_IDLE,
  TRANSIENT_FILE_QUEUED,
  TRANSIENT_FILE_LOADING,
  TRANSIENT_FILE_LOADING_UNWANTED,
  TRANSIENT_FILE_RESIDENT,
  TRANSIENT_FILE_UNLOADING,
  TRANSIENT_FILE_RESIDENT_UNWANTED,
};

struct TransientCategory {
  char name[DB_TRANSIENT_CATEGORY_NAME_SIZE];
  uint64_t slotSize;
  uint32_t slotCount;
  uint32_t fileCount;
  int32_t priority;
  uint8_t* memoryBase;
  uint16_t firstSlot;
  uint16_t freeSlotHead;
};

struct TransientSlot {
  uint64_t used;
  uint32_t firstPage;
  uint32_t lastPage;
  uint8_t category;
  uint16_t nextFree;
};

struct TransientFile {
  uint32_t hash;
  uint16_t nextInChain;
  uint16_t slot;
  uint8_t category;
  char name[DB_TRANSIENT_FILE_NAME_SIZE];
  uint8_t state;
  uint8_t holdCount;
};

struct TransientModel {
  uint32_t hash;
  uint16_t nextInChain;
  uint16_t file;
  uint8_t holdCount;
  uint8_t syncMark;  // 0 none, 1 held while its file was loading or resident, 2 sync batch in flight
};

struct TransientComposite {
  uint32_t hash;
  uint16_t childList;
  uint16_t nextInChain;
};

struct TransientQueueEntry {
  uint16_t file;
  uint32_t stamp;  // the renderer's frame count when queued
};

uint32_t DB_HashTransientName(const char* name, uint32_t seed);

// Set-up, while a map's zones are set up.
void DB_InitTransient();
void DB_ResetTransientFiles();
void DB_ResetTransientModels();
// True when the slot size grew by 1 MiB or more over an earlier non-zero size.
bool DB_RegisterTransientCategory(const char* name, uint32_t fileCount, uint64_t slotSize, uint8_t* category,
                                  uint32_t* firstFile);
uint16_t DB_RegisterTransientFile(const char* name, uint8_t category, uint32_t fileNumber, bool checkExisting);
void DB_RegisterTransientModel(uint32_t modelHash, uint16_t file, bool checkExisting);
void DB_BuildTransientComposites();
bool DB_CreateTransientSlots();
void DB_FreeTransientMemory();
// Ends the slot scopes left on the stack by DB_FreeTransientMemory once no zone lies above
// them (called after a zone's scope ends).
void DB_EndPendingTransientScopes();

// Zone loading (the database thread).
void DB_BeginTransientFileLoad(uint32_t fileHash);
void* DB_AllocTransient(uint64_t size, uint64_t alignment);
void* DB_GetTransientTempBlock();
void DB_EndTransientFileLoad();
void DB_ReleaseTransientFileSlot(uint32_t fileHash);

// Queries (any thread).
bool DB_IsTransientModel(const char* name, uint32_t type);
bool DB_IsTransientModelWanted(const char* name, uint32_t type);
bool DB_IsTransientModelReady(const char* name);
// A transient model whose file is resident (wanted or not).
bool DB_IsTransientModelResident(const char* name);
bool DB_IsTransientThrottled();

// Holding (main thread).
void DB_HoldTransientModel(const char* name);
bool DB_ReleaseTransientModel(const char* name);
void DB_ReleaseTransientWeapons();

// The loader (main thread).
void DB_PumpTransientLoads();
void DB_FinishTransientSync();
void DB_FlushTransientLoads();
void DB_CancelTransientLoads();
void DB_ResetTransientLoads();
void DB_ThrottleTransientLoads();
void DB_LockTransientState();
void DB_UnlockTransientState();

// For inspection (tests, reports).
int DB_GetTransientFileCount();
const TransientFile* DB_GetTransientFile(int index);
const TransientFile* DB_FindTransientFile(const char* name);
const TransientCategory* DB_GetTransientCategory(int index);
int DB_GetTransientCategoryCount();
const TransientSlot* DB_GetTransientSlot(int index);
int DB_GetTransientQueueCount();
int DB_GetTransientModelCount();
int DB_GetTransientCompositeCount();
bool DB_HaveTransientSlots();
