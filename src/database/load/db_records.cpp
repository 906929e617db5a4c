/*
 * Answers the questions that arise while records are resolved through their tables: which table an
 * asset type uses, how many elements a field has, how large and how aligned its target must be,
 * and which field list a select applies. Tables from the asset groups are gathered once into one
 * slot per type, which can later be swapped atomically. The remaining functions keep no state:
 * they work from the field, the record and the path of enclosing records, and report bad input
 * through their result.
 */
#include "database/load/db_records.h"

#include <atomic>
#include <cstring>

namespace {

struct DBAssetDefGroup {
  const DBAssetDef* defs;
  // Held by address, so this table needs no count's value when it is initialized.
  const int* count;
};

const DBAssetDefGroup s_assetDefGroups[] = {
    {g_scriptTextAssetDefs, &g_scriptTextAssetDefCount}, {g_dataAssetDefs, &g_dataAssetDefCount},
    {g_graphicsAssetDefs, &g_graphicsAssetDefCount},     {g_mapPhysicsAssetDefs, &g_mapPhysicsAssetDefCount},
    {g_fxAnimClassAssetDefs, &g_fxAnimClassAssetDefCount}, {g_soundAssetDefs, &g_soundAssetDefCount},
    {g_modelAssetDefs, &g_modelAssetDefCount},           {g_colMapAssetDefs, &g_colMapAssetDefCount},
    {g_gfxWorldAssetDefs, &g_gfxWorldAssetDefCount},     {g_weaponAssetDefs, &g_weaponAssetDefCount},
    {g_menuAssetDefs, &g_menuAssetDefCount},
};

const DBAssetDef* DB_FindBuiltInAssetDef(uint32_t type) {
  for (const DBAssetDefGroup& group : s_assetDefGroups) {
    for (int i = 0; i < *group.count; i++) {
      if (group.defs[i].type == type) return &group.defs[i];
    }
  }
  return nullptr;
}

// Looked up for every reference a zone holds: one slot per type.
struct DBAssetDefTable {
  std::atomic<const DBAssetDef*> defs[ASSET_TYPE_COUNT];
  DBAssetDefTable() {
    for (uint32_t type = 0; type < ASSET_TYPE_COUNT; type++) defs[type] = DB_FindBuiltInAssetDef(type);
  }
};

// Built on the first call, and only once even if several threads arrive together.
DBAssetDefTable& DB_AssetDefTable() {
  static DBAssetDefTable table;
  return table;
}

// Kinds of the shared targets that are not records: one distinct address each.
constexpr uint32_t DB_STRING_ARRAY_KIND = ASSET_TYPE_COUNT;
constexpr uint32_t DB_SCRIPT_STRING_ARRAY_KIND = ASSET_TYPE_COUNT + 1;
// Only the addresses matter; the contents are never read. The two extra slots stand for string
// arrays and script-string arrays.
uint8_t s_targetKinds[ASSET_TYPE_COUNT + 2];

}  // namespace

const DBAssetDef* DB_GetAssetDef(uint32_t type) {
  return type < ASSET_TYPE_COUNT ? DB_AssetDefTable().defs[type].load(std::memory_order_relaxed) : nullptr;
}

const DBAssetDef* DB_SetAssetDef(uint32_t type, const DBAssetDef* def) {
  if (type >= ASSET_TYPE_COUNT) return nullptr;
  // A null def falls back to the built-in table, and passing the returned pointer back later
  // undoes the change.
  return DB_AssetDefTable().defs[type].exchange(def ? def : DB_FindBuiltInAssetDef(type));
}

bool DB_HasXAssetLoader(uint32_t type) { return DB_GetAssetDef(type) != nullptr; }

const uint8_t* DB_FindPathRecord(const DBRecordPath* path, const DBRecordDef* def) {
  // Searched from the inside out, so when a table occurs several times on the path the nearest
  // record wins.
  for (int i = path->depth - 1; i >= 0; i--) {
    if (path->entries[i].def == def) return path->entries[i].record;
  }
  return nullptr;
}

uint32_t DB_GetPathIndex(const DBRecordPath* path) { return path->depth > 0 ? path->entries[path->depth - 1].index : 0; }

const void* DB_GetAssetAliasKind(uint32_t type) { return type < ASSET_TYPE_COUNT ? &s_targetKinds[type] : nullptr; }

template <typename T>
static T DB_ReadField(const uint8_t* at) {
  T v;
  memcpy(&v, at, sizeof(T));
  return v;
}

// A field value plus the table's constant, refused when negative or past 32 bits.
static bool DB_CountPlus(int64_t value, uint32_t plus, uint32_t* count) {
  const int64_t total = value + plus;
  *count = static_cast<uint32_t>(total);
  // The field is tested before the constant counts: -1 plus 1 gives 0 but is still refused. At the
  // top, 4294967295 plus 1 no longer fits. The count is written either way, so callers must check
  // the result.
  return value >= 0 && total <= UINT32_MAX;
}

bool DB_GetFieldCount(const DBFieldDef* field, const uint8_t* record, const DBRecordPath* path, uint32_t* count) {
  const DBCount& c = field->count;
  switch (c.kind) {
    case DB_COUNT_FIXED:
      *count = c.fixed;
      return true;
    case DB_COUNT_U8:
      return DB_CountPlus(record[c.offset], c.fixed, count);
    case DB_COUNT_U16:
      return DB_CountPlus(DB_ReadField<uint16_t>(record + c.offset), c.fixed, count);
    case DB_COUNT_I16:
      return DB_CountPlus(DB_ReadField<int16_t>(record + c.offset), c.fixed, count);
    case DB_COUNT_I32:
      return DB_CountPlus(DB_ReadField<int32_t>(record + c.offset), c.fixed, count);
    case DB_COUNT_U32:
      return DB_CountPlus(DB_ReadField<uint32_t>(record + c.offset), c.fixed, count);
    case DB_COUNT_U32_PRODUCT: {
      // Two u32 make at most 64 bits unsigned. The stored product is taken as a signed 32-bit
      // value: anything past it is refused.
      const uint64_t v = uint64_t{DB_ReadField<uint32_t>(record + c.offset)} * DB_ReadField<uint32_t>(record + c.offset2);
      *count = static_cast<uint32_t>(v);
      // For example 46340 x 46340 passes, while 46341 x 46341 gives 2147488281 and is refused.
      return v <= INT32_MAX;
    }
    case DB_COUNT_FUNCTION:
      return c.fn(record, path, count);
  }
  return false;
}

static uint32_t DB_FieldElementSize(const DBFieldDef* field) {
  return field->record ? field->record->size : field->elementSize;
}

bool DB_GetFieldTargetSize(const DBFieldDef* field, uint32_t count, uint64_t* size) {
  *size = static_cast<uint64_t>(count) * DB_FieldElementSize(field);
  // Two 32-bit factors cannot overflow 64 bits. With 12-byte elements, 357913941 is the largest
  // count that passes.
  return *size <= DB_RECORD_MAX_TARGET_BYTES;
}

bool DB_IsSharedOffsetAligned(const DBFieldDef* field, uint64_t value) {
  const uint32_t size = DB_FieldElementSize(field);
  uint32_t alignment = field->alignment;
  // Isolates the size's lowest set bit: 12-byte elements lower an alignment of 8 to 4.
  if (size > 1 && (size & (0u - size)) < alignment) alignment = size & (0u - size);
  // Block bases lie at 4096-byte boundaries: the offset's alignment is the address's.
  const uint32_t offset = static_cast<uint32_t>(value) - 1;
  // Stored values are the offset plus one. For alignment 4, a stored 9 means offset 8 and passes;
  // 8 means 7 and fails.
  return alignment <= 1 || offset % alignment == 0;
}

const DBRecordDef* DB_GetSelectedFields(const DBFieldDef* field, const uint8_t* record, const DBRecordPath* path) {
  const int index = field->select->fn(record, path);
  // An index outside the list, -1 included, means that no fields apply.
  return index >= 0 && index < field->select->variantCount ? field->select->variants[index] : nullptr;
}

const void* DB_GetSharedTargetKind(const DBFieldDef* field) {
  switch (field->kind) {
    case DB_FIELD_RECORDS:
      return field->record;
    case DB_FIELD_STRING_ARRAY:
      return &s_targetKinds[DB_STRING_ARRAY_KIND];
    case DB_FIELD_SCRIPT_STRING_ARRAY:
      return &s_targetKinds[DB_SCRIPT_STRING_ARRAY_KIND];
    case DB_FIELD_ASSET_REF_ARRAY:
      // The same address DB_GetAssetAliasKind returns, so alias slots and reference arrays of one
      // type share a kind.
      return field->assetType < ASSET_TYPE_COUNT ? &s_targetKinds[field->assetType] : nullptr;
    default:
      return nullptr;
  }
}
