#pragma once
// Stored records described once, as tables of the fields that loading acts on. The loader, the
// zone writer and the reference walker all visit a record through its table, so they resolve
// the same fields in the same order. Bytes that no field names are plain data.

#include <cstdint>

#include "database/db_assettypes.h"

// What a field holds.
enum DBFieldKind : uint8_t {
  DB_FIELD_STRING,               // u64 string pointer, no alignment
  DB_FIELD_STRING_ARRAY,         // pointer to count string pointers
  DB_FIELD_SCRIPT_STRING,        // u32 index into the zone's script-string list
  DB_FIELD_SCRIPT_STRING_ARRAY,  // pointer to count u32 script-string indices
  DB_FIELD_DATA,                 // pointer to count x elementSize plain bytes
  DB_FIELD_RECORDS,              // pointer to count sub-records
  DB_FIELD_EMBEDDED,             // count sub-records held in place
  DB_FIELD_ASSET_REF,            // an asset reference held in place
  DB_FIELD_ASSET_REF_ARRAY,      // pointer to count asset references
  DB_FIELD_SOUND_BY_NAME,        // u64 pointer to a sound-name record, made the "sound" asset
};

// How a pointer field's stored value is read.
enum DBPointerForm : uint8_t {
  DB_PTR_NONZERO_INLINE,  // any non-zero value means the target follows
  DB_PTR_SHARED,          // the marker is tested; anything else is a stream offset
};

// Where a count comes from: a constant or fields of the record holding the pointer.
enum DBCountKind : uint8_t {
  DB_COUNT_FIXED,
  DB_COUNT_U8,
  DB_COUNT_U16,
  DB_COUNT_I32,
  DB_COUNT_U32,
  DB_COUNT_U32_PRODUCT,  // u32 at offset x u32 at offset2, as a signed 32-bit product
};

struct DBCount {
  DBCountKind kind;
  uint16_t offset;
  uint16_t offset2;
  uint32_t fixed;
};

constexpr int8_t DB_NO_BLOCK = -1;
// The zone-memory blocks the tables name (asset headers in 0, sub-records in 3, compiled
// script buffers in 6).
constexpr int8_t DB_RECORD_BLOCK_TEMP = 0;
constexpr int8_t DB_RECORD_BLOCK_RUNTIME = 2;
constexpr int8_t DB_RECORD_BLOCK_DATA = 3;
constexpr int8_t DB_RECORD_BLOCK_SCRIPT = 6;

struct DBRecordDef;

struct DBFieldDef {
  DBFieldKind kind;
  uint16_t offset;
  DBCount count;
  uint8_t alignment;  // of the target: 1, 2, 4, 8, 16 or 128
  int8_t block;       // pushed around the field, or DB_NO_BLOCK
  DBPointerForm form;
  uint32_t elementSize;        // DB_FIELD_DATA
  const DBRecordDef* record;   // DB_FIELD_RECORDS, DB_FIELD_EMBEDDED
  uint32_t assetType;          // DB_FIELD_ASSET_REF, DB_FIELD_ASSET_REF_ARRAY
};

// A record that must be resolved in an order no table states (a chain, for instance) gives its
// own code; it is called in place of the field walk. Its reference walk mirrors it: 1 on
// success, 0 on the first failure.
using DBRecordHook = void (*)(const struct DBRecordDef* def, uint8_t* record);
using DBRecordMarkHook = int (*)(const struct DBRecordDef* def, const uint8_t* record);

struct DBRecordDef {
  const char* name;
  uint32_t size;
  int8_t block;  // pushed around the fields, or DB_NO_BLOCK
  const DBFieldDef* fields;
  int fieldCount;
  DBRecordHook loadHook;
  // Null walks the fields in table order (or the chain, for DB_LoadRecordChain records).
  DBRecordMarkHook markHook = nullptr;
};

// An asset type's header record and how its reference is loaded.
struct DBAssetDef {
  uint32_t type;
  const DBRecordDef* header;
  uint8_t headerAlignment;
  void (*afterLoad)(void* header);  // before registration, or null
};

// Field builders, so that each table reads like the record's description.
constexpr DBCount DB_Fixed(uint32_t n) { return {DB_COUNT_FIXED, 0, 0, n}; }
constexpr DBCount DB_U8At(uint16_t at) { return {DB_COUNT_U8, at, 0, 0}; }
constexpr DBCount DB_U16At(uint16_t at) { return {DB_COUNT_U16, at, 0, 0}; }
constexpr DBCount DB_I32At(uint16_t at) { return {DB_COUNT_I32, at, 0, 0}; }
constexpr DBCount DB_U32At(uint16_t at) { return {DB_COUNT_U32, at, 0, 0}; }
constexpr DBCount DB_U32Product(uint16_t a, uint16_t b) { return {DB_COUNT_U32_PRODUCT, a, b, 0}; }

constexpr DBFieldDef DB_String(uint16_t at) {
  return {DB_FIELD_STRING, at, DB_Fixed(1), 1, DB_NO_BLOCK, DB_PTR_SHARED, 0, nullptr, 0};
}
constexpr DBFieldDef DB_StringArray(uint16_t at, DBCount count, uint8_t align, DBPointerForm form) {
  return {DB_FIELD_STRING_ARRAY, at, count, align, DB_NO_BLOCK, form, 8, nullptr, 0};
}
constexpr DBFieldDef DB_ScriptString(uint16_t at) {
  return {DB_FIELD_SCRIPT_STRING, at, DB_Fixed(1), 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 4, nullptr, 0};
}
constexpr DBFieldDef DB_ScriptStringArray(uint16_t at, DBCount count, uint8_t align, DBPointerForm form) {
  return {DB_FIELD_SCRIPT_STRING_ARRAY, at, count, align, DB_NO_BLOCK, form, 4, nullptr, 0};
}
constexpr DBFieldDef DB_Data(uint16_t at, DBCount count, uint32_t elementSize, uint8_t align,
                             DBPointerForm form, int8_t block = DB_NO_BLOCK) {
  return {DB_FIELD_DATA, at, count, align, block, form, elementSize, nullptr, 0};
}
constexpr DBFieldDef DB_Records(uint16_t at, DBCount count, const DBRecordDef* record, uint8_t align,
                                DBPointerForm form) {
  return {DB_FIELD_RECORDS, at, count, align, DB_NO_BLOCK, form, 0, record, 0};
}
constexpr DBFieldDef DB_Embedded(uint16_t at, const DBRecordDef* record, uint32_t n = 1) {
  return {DB_FIELD_EMBEDDED, at, DB_Fixed(n), 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 0, record, 0};
}
constexpr DBFieldDef DB_AssetRef(uint16_t at, uint32_t type) {
  return {DB_FIELD_ASSET_REF, at, DB_Fixed(1), 4, DB_NO_BLOCK, DB_PTR_SHARED, 8, nullptr, type};
}
constexpr DBFieldDef DB_AssetRefArray(uint16_t at, DBCount count, uint32_t type, uint8_t align) {
  return {DB_FIELD_ASSET_REF_ARRAY, at, count, align, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 8, nullptr, type};
}
// The walk never fails on it: a sound that cannot be marked leaves the record walk going.
constexpr DBFieldDef DB_SoundByName(uint16_t at) {
  return {DB_FIELD_SOUND_BY_NAME, at, DB_Fixed(1), 8, DB_NO_BLOCK, DB_PTR_SHARED, 8, nullptr, ASSET_TYPE_SOUND};
}

// Nesting of records inside records; a zone nesting deeper is refused.
constexpr int DB_RECORD_MAX_DEPTH = 96;
// A single array or data target larger than this is refused before any size arithmetic.
constexpr uint64_t DB_RECORD_MAX_TARGET_BYTES = uint64_t{1} << 32;

// The asset types with a record table, null for the others.
const DBAssetDef* DB_GetAssetDef(uint32_t type);

// The count a field's count expression gives for a record; false when the stored count is
// negative (the record is then bad input).
bool DB_GetFieldCount(const DBFieldDef* field, const uint8_t* record, uint32_t* count);
// count x size of a field's target, false when it would not fit DB_RECORD_MAX_TARGET_BYTES.
bool DB_GetFieldTargetSize(const DBFieldDef* field, uint32_t count, uint64_t* size);

// Loading (database thread, inside a zone load). The record lies at the stream position; with
// atStart its bytes are read first. Bad input raises the zone's read failure.
void DB_LoadRecord(const DBRecordDef* def, uint8_t* record, bool atStart);
void DB_LoadRecordArray(const DBRecordDef* def, uint8_t* records, uint32_t count, bool atStart);
// The fields of a record already read, in table order (what a hook calls for its own steps).
void DB_LoadRecordFields(const DBRecordDef* def, uint8_t* record);
void DB_LoadField(const DBFieldDef* field, uint8_t* record);
// The reference loader of any type: the header follows, or the field names an alias slot. The
// field is the 8 stored bytes, at any alignment.
void DB_LoadXAssetRef(uint32_t type, void* field);
// The hook of a record whose last field is an inline pointer to the next record of the chain:
// the chain is walked without recursion, so its length is not bounded by the nesting limit.
void DB_LoadRecordChain(const DBRecordDef* def, uint8_t* record);
bool DB_HasXAssetLoader(uint32_t type);
// An 8-byte field naming a sound: its name record is loaded (inline, aligned 8, or a stream
// offset to one loaded before) and the field becomes the "sound" asset of that name, found or
// created as a default.
void DB_LoadSoundAliasByName(uint64_t* field);

// The reference walk (any thread, registry writer side held): every script string and asset
// reference a record holds, in the loader's order, each reference through the registry's
// test-and-mark. 1 on success, 0 at the first failure.
int DB_MarkRecord(const DBRecordDef* def, const uint8_t* record);
int DB_MarkRecordFields(const DBRecordDef* def, const uint8_t* record);
int DB_MarkRecordChain(const DBRecordDef* def, const uint8_t* record);
// Whether a record holds, itself or below it, anything the walk visits (the others have no
// walker at all).
bool DB_RecordHoldsMarks(const DBRecordDef* def);
// The header table a type's references are walked with; returns the one it replaces. A type
// gets its table here before its loader exists (tests).
const DBRecordDef* DB_SetMarkHeaderRecord(uint32_t type, const DBRecordDef* def);

// The record tables, one file per group of asset types.
extern const DBAssetDef g_scriptTextAssetDefs[];
extern const int g_scriptTextAssetDefCount;
extern const DBAssetDef g_dataAssetDefs[];
extern const int g_dataAssetDefCount;
