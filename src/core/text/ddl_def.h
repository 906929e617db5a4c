#pragma once
// DDL definitions: the stored layout of "ddl" assets (structs, members, enums, hash blocks) and
// the callback table through which the DDL runtime reaches the game. The runtime never touches
// the asset database itself, so definitions built in memory serve as well as loaded ones.

#include <cstddef>
#include <cstdint>

// DDLMemberType.
constexpr uint32_t DDL_BYTE_TYPE = 0;
constexpr uint32_t DDL_SHORT_TYPE = 1;
constexpr uint32_t DDL_UINT_TYPE = 2;
constexpr uint32_t DDL_INT_TYPE = 3;
constexpr uint32_t DDL_UINT64_TYPE = 4;
constexpr uint32_t DDL_FLOAT_TYPE = 5;
constexpr uint32_t DDL_FIXEDPOINT_TYPE = 6;
constexpr uint32_t DDL_STRING_TYPE = 7;
constexpr uint32_t DDL_STRUCT_TYPE = 8;
constexpr uint32_t DDL_ENUM_TYPE = 9;
constexpr uint32_t DDL_PAD_TYPE = 10;

// The enum-index field of a plain (not enum-indexed) array.
constexpr uint32_t DDL_NOT_ENUM_INDEXED = 0xFFFFFFFFu;
// Every print entry takes this channel number first.
constexpr int DDL_PRINT_CHANNEL = 29;
constexpr int DDL_CALLBACK_COUNT = 22;
constexpr int DDL_NAME_BUFFER_SIZE = 256;

struct DDLHashEntry {
  uint32_t hash;
  int32_t index;
};
static_assert(sizeof(DDLHashEntry) == 8);

// Entries sorted by hash as unsigned numbers.
struct HashIndexBlock {
  const DDLHashEntry* list;
  int32_t count;
  int32_t unused;
};
static_assert(sizeof(HashIndexBlock) == 16);

struct DDLStructDef;

struct DDLMemberDef {
  const char* name;
  uint8_t unused8[8];
  const DDLStructDef* parent;
  int32_t bitSize;        // all elements
  int32_t limitSize;      // used bits of one element, when 1..element bits
  uint32_t offset;        // inside the parent struct
  uint32_t type;          // DDLMemberType
  int32_t externalIndex;  // struct or enum index, -1 for none
  uint32_t fractionBits;
  uint8_t unused48[8];
  int32_t arraySize;
  uint32_t enumIndex;  // DDL_NOT_ENUM_INDEXED for a plain array
  uint8_t unused64[8];
};
static_assert(sizeof(DDLMemberDef) == 72);
static_assert(__builtin_offsetof(DDLMemberDef, parent) == 16);
static_assert(__builtin_offsetof(DDLMemberDef, bitSize) == 24);
static_assert(__builtin_offsetof(DDLMemberDef, fractionBits) == 44);
static_assert(__builtin_offsetof(DDLMemberDef, arraySize) == 56);
static_assert(__builtin_offsetof(DDLMemberDef, enumIndex) == 60);

struct DDLStructDef {
  const char* name;
  int32_t unused8;
  int32_t memberCount;
  const DDLMemberDef* members;
  HashIndexBlock hashTableUpper;
  HashIndexBlock hashTableLower;
};
static_assert(sizeof(DDLStructDef) == 56);
static_assert(__builtin_offsetof(DDLStructDef, memberCount) == 12);
static_assert(__builtin_offsetof(DDLStructDef, hashTableLower) == 40);

struct DDLEnumDef {
  const char* name;
  int32_t memberCount;
  int32_t unused12;
  const char* const* members;
  HashIndexBlock hashTable;
};
static_assert(sizeof(DDLEnumDef) == 40);
static_assert(__builtin_offsetof(DDLEnumDef, hashTable) == 24);

struct DDLDef {
  const char* name;
  uint16_t version;
  uint16_t unused10;
  uint32_t checksum;
  uint8_t flags;  // header sections present (DDL_SECTION_* flags of the buffer)
  uint8_t unused17[3];
  int32_t bitSize;   // end of the member bit offsets
  int32_t byteSize;  // bytes a buffer of this version needs
  int32_t unused28;
  const DDLStructDef* structList;
  int32_t structCount;
  int32_t unused44;
  const DDLEnumDef* enumList;
  int32_t enumCount;
  int32_t unused60;
  const DDLDef* next;
  uint32_t headerBitSize;
  int32_t headerByteSize;
  int32_t reserveSize;
  uint32_t userFlagsSize;
  uint8_t unused88[8];
};
static_assert(sizeof(DDLDef) == 96);
static_assert(__builtin_offsetof(DDLDef, checksum) == 12);
static_assert(__builtin_offsetof(DDLDef, bitSize) == 20);
static_assert(__builtin_offsetof(DDLDef, structList) == 32);
static_assert(__builtin_offsetof(DDLDef, enumList) == 48);
static_assert(__builtin_offsetof(DDLDef, next) == 64);
static_assert(__builtin_offsetof(DDLDef, headerBitSize) == 72);
static_assert(__builtin_offsetof(DDLDef, userFlagsSize) == 84);

struct DDLAsset {
  const char* name;
  const DDLDef* ddlDef;
};
static_assert(sizeof(DDLAsset) == 16);

typedef void (*DDLPrintFunc)(int channel, const char* fmt, ...);

// 22 entries in slot order; the runtime calls only the named ones.
struct DDLCallbacks {
  void* unused0;
  DDLPrintFunc info;     // 1
  DDLPrintFunc error;    // 2
  DDLPrintFunc warning;  // 3
  void* unused4[7];
  bool (*isReady)(const char* name);                                 // 11
  const DDLAsset* (*findAsset)(const char* name, int allowDefault);  // 12
  bool (*assetExists)(const char* name);                             // 13
  void* unused14[2];
  void (*append)(char* destination, int size, const char* source);  // 16
  void (*copy)(char* destination, const char* source, int size);    // 17
  void* unused18[3];
  uint32_t (*hash)(const char* text, int limit);  // 21
};
static_assert(sizeof(DDLCallbacks) == DDL_CALLBACK_COUNT * 8);
static_assert(__builtin_offsetof(DDLCallbacks, isReady) == 11 * 8);
static_assert(__builtin_offsetof(DDLCallbacks, append) == 16 * 8);
static_assert(__builtin_offsetof(DDLCallbacks, hash) == 21 * 8);

bool DDL_Init(const DDLCallbacks* callbacks);
const DDLAsset* DDL_FindDdlAsset(const char* name);
bool DDL_DefExists(const char* name);
const DDLDef* DDL_GetLatestDefByName(const char* name);
// Null for version 0; the companion "<name>_archive.ddl" holds older versions.
const DDLDef* DDL_GetDefByVersion(const char* name, int version);
uint32_t DDL_HashName(const char* text);
bool DDL_IsRestrictedName(const char* name);

// Hash lookups: the index stored with the hash, or -1.
inline int DDL_FindMemberInBlock(const HashIndexBlock* block, uint32_t hash) {
  if (!block || !block->list) {
    return -1;
  }
  int low = 0;
  int high = block->count - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t value = block->list[middle].hash;
    if (value == hash) {
      return block->list[middle].index;
    }
    if (value < hash) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}
int DDL_FindMemberByNameInBlock(const HashIndexBlock* block, const char* name);
// A member index of the struct (first hash block, then the second), or -1.
int DDL_FindMemberByHash(const DDLStructDef* structDef, uint32_t hash);
int DDL_FindRootMemberByName(const DDLDef* ddlDef, const char* name);
// The value index of the hash in the enum, or -1.
int DDL_FindEnumValue(const DDLDef* ddlDef, int enumIndex, uint32_t hash);

// Checked access to a definition's tables: null when the index lies outside them.
const DDLStructDef* DDL_GetStruct(const DDLDef* ddlDef, int index);
const DDLEnumDef* DDL_GetEnum(const DDLDef* ddlDef, int index);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(HashIndexBlock, list) == 0 && offsetof(HashIndexBlock, count) == 8);
static_assert(offsetof(DDLMemberDef, name) == 0);
static_assert(offsetof(DDLStructDef, name) == 0 && offsetof(DDLStructDef, members) == 16 &&
              offsetof(DDLStructDef, hashTableUpper) == 24);
static_assert(offsetof(DDLEnumDef, name) == 0 && offsetof(DDLEnumDef, memberCount) == 8 &&
              offsetof(DDLEnumDef, members) == 16);
static_assert(offsetof(DDLDef, name) == 0 && offsetof(DDLDef, structCount) == 40 && offsetof(DDLDef, enumCount) == 56);
static_assert(offsetof(DDLAsset, name) == 0 && offsetof(DDLAsset, ddlDef) == 8);
