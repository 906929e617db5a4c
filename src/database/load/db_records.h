#pragma once
// Stored records described once, as tables of the fields that loading acts on. The loader, the
// zone writer and the reference walker all visit a record through its table, so they resolve
// the same fields in the same order. Bytes that no field names are plain data.

#include <cstdint>
#include <cstring>

#include "database/db_assettypes.h"

// What a field holds.
enum DBFieldKind : uint8_t {
  DB_FIELD_STRING,               // u64 string pointer, no alignment
  DB_FIELD_STRING_ARRAY,         // pointer to count string pointers
  DB_FIELD_SCRIPT_STRING,        // fixed count of u32 indices into the zone's script-string list
  DB_FIELD_SCRIPT_STRING_ARRAY,  // pointer to count u32 script-string indices
  DB_FIELD_DATA,                 // pointer to count x elementSize plain bytes
  DB_FIELD_RECORDS,              // pointer to count sub-records
  DB_FIELD_EMBEDDED,             // count sub-records held in place
  DB_FIELD_ASSET_REF,            // fixed count of asset references held in place
  DB_FIELD_ASSET_REF_ARRAY,      // pointer to count asset references
  DB_FIELD_SOUND_BY_NAME,        // u64 pointer to a sound-name record, made the "sound" asset
  DB_FIELD_FX_BY_NAME,           // a string made the "fx" asset of that name; not walked
  DB_FIELD_TEMP_DATA,            // bytes in the temporary block, in the asset-reference form
  DB_FIELD_TEMP_RECORD,          // one record in the temporary block, in the asset-reference form
  DB_FIELD_TRAILING,             // count elements that follow the record at once, no pointer
  DB_FIELD_SELECT,               // one of several field lists, chosen by the record's plain bytes
  DB_FIELD_ACTION,               // a step of the loader at this point (renderer objects)
};

// How a pointer field's stored value is read.
enum DBPointerForm : uint8_t {
  DB_PTR_NONZERO_INLINE,  // any non-zero value means the target follows
  DB_PTR_SHARED,          // the marker is tested; anything else is a stream offset
  // As shared, for the child of a stored tree: a stream offset never names the record being
  // resolved nor one that holds it, so the tree cannot loop.
  DB_PTR_SHARED_CHILD,
};

// Where a count comes from: a constant, a field of the record holding the pointer (plus a
// constant), or a function of the records being resolved.
enum DBCountKind : uint8_t {
  DB_COUNT_FIXED,
  DB_COUNT_U8,
  DB_COUNT_U16,
  DB_COUNT_I16,
  DB_COUNT_I32,
  DB_COUNT_U32,
  DB_COUNT_U32_PRODUCT,  // u32 at offset x u32 at offset2, as a signed 32-bit product
  DB_COUNT_FUNCTION,
};

struct DBRecordDef;

// Nesting of records inside records; a zone nesting deeper is refused.
constexpr int DB_RECORD_MAX_DEPTH = 96;
// A single array or data target larger than this is refused before any size arithmetic.
constexpr uint64_t DB_RECORD_MAX_TARGET_BYTES = uint64_t{1} << 32;

// The records being resolved, outermost first: the record cursors of the loaders. A count or a
// choice may depend on a record further out (a model surface's counts size its subdivision
// records) or on the record's position in its array (an override record's key is the entry of
// the same index in a parallel array).
struct DBRecordPathEntry {
  const DBRecordDef* def;
  const uint8_t* record;
  uint32_t index = 0;  // in the array the record belongs to; 0 for a record on its own
};
// Room for the walk too, whose references chain records of many assets.
constexpr int DB_RECORD_PATH_CAPACITY = 256;
struct DBRecordPath {
  DBRecordPathEntry entries[DB_RECORD_PATH_CAPACITY];
  int depth;
};
// The innermost record of that table on the path, or null.
const uint8_t* DB_FindPathRecord(const DBRecordPath* path, const DBRecordDef* def);
// The innermost record's index in its array (the record whose fields are being resolved).
uint32_t DB_GetPathIndex(const DBRecordPath* path);

// false when the count is not representable (the record is then bad input).
using DBCountFn = bool (*)(const uint8_t* record, const DBRecordPath* path, uint32_t* count);
// The index of the field list that applies, or -1 for none.
using DBSelectFn = int (*)(const uint8_t* record, const DBRecordPath* path);
using DBActionFn = void (*)(uint8_t* record, const DBRecordPath* path);

struct DBCount {
  DBCountKind kind;
  uint16_t offset;
  uint16_t offset2;
  uint32_t fixed;  // the count of DB_COUNT_FIXED; added to the field of the field kinds
  DBCountFn fn = nullptr;
};

// The lists a DB_FIELD_SELECT chooses from: each a table whose fields act on the record itself.
struct DBSelectDef {
  DBSelectFn fn;
  const DBRecordDef* const* variants;
  int variantCount;
};

constexpr int8_t DB_NO_BLOCK = -1;
// The zone-memory blocks the tables name (asset headers in 0, sub-records in 3, compiled
// script buffers in 6).
constexpr int8_t DB_RECORD_BLOCK_TEMP = 0;
constexpr int8_t DB_RECORD_BLOCK_RUNTIME = 2;
constexpr int8_t DB_RECORD_BLOCK_DATA = 3;
constexpr int8_t DB_RECORD_BLOCK_SCRIPT = 6;

struct DBFieldDef {
  DBFieldKind kind;
  uint16_t offset;
  DBCount count;
  uint8_t alignment;  // of the target: 1, 2, 4, 8, 16, 32 or 128
  int8_t block;       // pushed around the field, or DB_NO_BLOCK
  DBPointerForm form;
  uint32_t elementSize;        // DB_FIELD_DATA, DB_FIELD_TEMP_DATA, DB_FIELD_TRAILING without record
  const DBRecordDef* record;   // DB_FIELD_RECORDS, DB_FIELD_EMBEDDED, DB_FIELD_TRAILING
  uint32_t assetType;          // DB_FIELD_ASSET_REF, DB_FIELD_ASSET_REF_ARRAY
  const DBSelectDef* select = nullptr;
  // DB_FIELD_ACTION: the step; DB_FIELD_TEMP_DATA, DB_FIELD_TEMP_RECORD: run while the target
  // is in the temporary block (a record's action leaves the field the value it keeps).
  DBActionFn action = nullptr;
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
constexpr DBCount DB_U8At(uint16_t at, uint32_t plus = 0) { return {DB_COUNT_U8, at, 0, plus}; }
constexpr DBCount DB_U16At(uint16_t at, uint32_t plus = 0) { return {DB_COUNT_U16, at, 0, plus}; }
constexpr DBCount DB_I16At(uint16_t at) { return {DB_COUNT_I16, at, 0, 0}; }
constexpr DBCount DB_I32At(uint16_t at, uint32_t plus = 0) { return {DB_COUNT_I32, at, 0, plus}; }
constexpr DBCount DB_U32At(uint16_t at, uint32_t plus = 0) { return {DB_COUNT_U32, at, 0, plus}; }
constexpr DBCount DB_U32Product(uint16_t a, uint16_t b) { return {DB_COUNT_U32_PRODUCT, a, b, 0}; }
constexpr DBCount DB_CountOf(DBCountFn fn) { return {DB_COUNT_FUNCTION, 0, 0, 0, fn}; }

constexpr DBFieldDef DB_String(uint16_t at) {
  return {DB_FIELD_STRING, at, DB_Fixed(1), 1, DB_NO_BLOCK, DB_PTR_SHARED, 0, nullptr, 0};
}
constexpr DBFieldDef DB_StringArray(uint16_t at, DBCount count, uint8_t align, DBPointerForm form) {
  return {DB_FIELD_STRING_ARRAY, at, count, align, DB_NO_BLOCK, form, 8, nullptr, 0};
}
constexpr DBFieldDef DB_ScriptString(uint16_t at, uint32_t n = 1) {
  return {DB_FIELD_SCRIPT_STRING, at, DB_Fixed(n), 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 4, nullptr, 0};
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
constexpr DBFieldDef DB_AssetRef(uint16_t at, uint32_t type, uint32_t n = 1) {
  return {DB_FIELD_ASSET_REF, at, DB_Fixed(n), 4, DB_NO_BLOCK, DB_PTR_SHARED, 8, nullptr, type};
}
constexpr DBFieldDef DB_AssetRefArray(uint16_t at, DBCount count, uint32_t type, uint8_t align,
                                      DBPointerForm form = DB_PTR_NONZERO_INLINE) {
  return {DB_FIELD_ASSET_REF_ARRAY, at, count, align, DB_NO_BLOCK, form, 8, nullptr, type};
}
// n consecutive 8-byte fields. The walk never fails on them: a sound that cannot be marked
// leaves the record walk going.
constexpr DBFieldDef DB_SoundByName(uint16_t at, uint32_t n = 1) {
  return {DB_FIELD_SOUND_BY_NAME, at, DB_Fixed(n), 8, DB_NO_BLOCK, DB_PTR_SHARED, 8, nullptr, ASSET_TYPE_SOUND};
}
constexpr DBFieldDef DB_FxByName(uint16_t at) {
  return {DB_FIELD_FX_BY_NAME, at, DB_Fixed(1), 1, DB_NO_BLOCK, DB_PTR_SHARED, 8, nullptr, ASSET_TYPE_FX};
}
// count bytes read into the temporary block (both markers, alias slots); the action sees them
// there. They are gone once the block is left, so the field is cleared after the action.
constexpr DBFieldDef DB_TempData(uint16_t at, DBCount count, uint8_t align, DBActionFn action) {
  DBFieldDef field = {DB_FIELD_TEMP_DATA, at, count, align, DB_NO_BLOCK, DB_PTR_SHARED, 1, nullptr, 0};
  field.action = action;
  return field;
}
// One record read into the temporary block in the asset-reference form (both markers, an alias
// slot, position raised to 4). The action runs while it is there and sets the field to what it
// keeps, which the alias slot receives; a stream offset takes the value of the slot it names
// (made by a field of the same record table). Not walked: nothing of it outlives the load.
constexpr DBFieldDef DB_TempRecord(uint16_t at, const DBRecordDef* record, DBActionFn action) {
  DBFieldDef field = {DB_FIELD_TEMP_RECORD, at, DB_Fixed(1), 4, DB_NO_BLOCK, DB_PTR_SHARED, 0, record, 0};
  field.action = action;
  return field;
}
// At most one per record: the elements follow the record's own bytes in the stream and in
// memory.
constexpr DBFieldDef DB_Trailing(DBCount count, uint32_t elementSize) {
  return {DB_FIELD_TRAILING, 0, count, 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, elementSize, nullptr, 0};
}
constexpr DBFieldDef DB_TrailingRecords(DBCount count, const DBRecordDef* record) {
  return {DB_FIELD_TRAILING, 0, count, 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 0, record, 0};
}
constexpr DBFieldDef DB_Select(uint16_t at, const DBSelectDef* select) {
  DBFieldDef field = {DB_FIELD_SELECT, at, DB_Fixed(1), 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 0, nullptr, 0};
  field.select = select;
  return field;
}
constexpr DBFieldDef DB_Action(uint16_t at, DBActionFn action) {
  DBFieldDef field = {DB_FIELD_ACTION, at, DB_Fixed(0), 1, DB_NO_BLOCK, DB_PTR_NONZERO_INLINE, 0, nullptr, 0};
  field.action = action;
  return field;
}

// The 8-byte pointer to the zone's renderer-state record that the asset list's pointer leads to.
extern const DBRecordDef g_zoneRendererStateRefRecord;

// What an alias slot made for an asset reference of the type holds.
const void* DB_GetAssetAliasKind(uint32_t type);

// Fields of records that lie at any 4-byte boundary, read through a copy.
inline uint32_t DB_RecordU32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}
inline uint8_t* DB_RecordPointer(const uint8_t* record, uint32_t offset) {
  uint8_t* p;
  memcpy(&p, record + offset, 8);
  return p;
}

// The asset types with a record table, null for the others.
const DBAssetDef* DB_GetAssetDef(uint32_t type);
// A type's table replaced (null restores the built-in one); returns the one in use before. Tests
// give a table to records whose header's table comes later.
const DBAssetDef* DB_SetAssetDef(uint32_t type, const DBAssetDef* def);

// The count a field's count expression gives for a record; false when the stored count is
// negative or not representable (the record is then bad input).
bool DB_GetFieldCount(const DBFieldDef* field, const uint8_t* record, const DBRecordPath* path, uint32_t* count);
// count x size of a field's target, false when it would not fit DB_RECORD_MAX_TARGET_BYTES.
bool DB_GetFieldTargetSize(const DBFieldDef* field, uint32_t count, uint64_t* size);
// The field list a DB_FIELD_SELECT field applies to the record, or null.
const DBRecordDef* DB_GetSelectedFields(const DBFieldDef* field, const uint8_t* record, const DBRecordPath* path);
// Whether a stream offset stored for a shared pointer honours the alignment its target needs:
// the field's, or, since the offset may name any element of an array loaded before, the
// largest power of two that divides the element size when that is smaller (a byte blob keeps
// the field's).
bool DB_IsSharedOffsetAligned(const DBFieldDef* field, uint64_t value);
// What a shared pointer's target must have been loaded as when the field names it by offset
// (the same kind of record or array); null for plain bytes and strings, which hold no pointers.
const void* DB_GetSharedTargetKind(const DBFieldDef* field);

// Loading (database thread, inside a zone load). The record lies at the stream position; with
// atStart its bytes are read first. Bad input raises the zone's read failure.
void DB_LoadRecord(const DBRecordDef* def, uint8_t* record, bool atStart, uint32_t index = 0);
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
// Starts the loader's state for a zone: the targets that stream offsets may name, and what the
// tables keep between records (the most recent pass's vertex shader).
void DB_ResetRecordLoader();
void DB_ResetGraphicsLoader();
// The name of the innermost asset whose header is being loaded ("" outside a load); the
// renderer names the objects it creates during a load after it.
const char* DB_GetLoadingXAssetName();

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
// A structured-data definition asset's member and entry lists, each in ascending order of the
// signed id at its elements' start (done when the loader registers the asset).
void StructuredData_SortLists(void* header);
extern const DBAssetDef g_graphicsAssetDefs[];
extern const int g_graphicsAssetDefCount;
extern const DBAssetDef g_mapPhysicsAssetDefs[];
extern const int g_mapPhysicsAssetDefCount;
extern const DBAssetDef g_fxAnimClassAssetDefs[];
extern const int g_fxAnimClassAssetDefCount;
extern const DBAssetDef g_soundAssetDefs[];
extern const int g_soundAssetDefCount;
extern const DBAssetDef g_modelAssetDefs[];
extern const int g_modelAssetDefCount;
extern const DBAssetDef g_colMapAssetDefs[];
extern const int g_colMapAssetDefCount;
extern const DBAssetDef g_gfxWorldAssetDefs[];
extern const int g_gfxWorldAssetDefCount;
extern const DBAssetDef g_weaponAssetDefs[];
extern const int g_weaponAssetDefCount;
extern const DBAssetDef g_menuAssetDefs[];
extern const int g_menuAssetDefCount;
