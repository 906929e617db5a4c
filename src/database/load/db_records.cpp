#include "database/load/db_records.h"

#include <cstring>

#include "database/db_link.h"
#include "database/zone/db_stream.h"

// Loading is the database thread's alone, so one depth counter serves every zone.
static struct {
  int depth;
} s_dbRecords;

const DBAssetDef* DB_GetAssetDef(uint32_t type) {
  for (int i = 0; i < g_scriptTextAssetDefCount; i++) {
    if (g_scriptTextAssetDefs[i].type == type) return &g_scriptTextAssetDefs[i];
  }
  for (int i = 0; i < g_dataAssetDefCount; i++) {
    if (g_dataAssetDefs[i].type == type) return &g_dataAssetDefs[i];
  }
  return nullptr;
}

bool DB_HasXAssetLoader(uint32_t type) { return DB_GetAssetDef(type) != nullptr; }

static uint32_t DB_ReadU32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}

bool DB_GetFieldCount(const DBFieldDef* field, const uint8_t* record, uint32_t* count) {
  const DBCount& c = field->count;
  switch (c.kind) {
    case DB_COUNT_FIXED:
      *count = c.fixed;
      return true;
    case DB_COUNT_U8:
      *count = record[c.offset];
      return true;
    case DB_COUNT_U16: {
      uint16_t v;
      memcpy(&v, record + c.offset, 2);
      *count = v;
      return true;
    }
    case DB_COUNT_I32: {
      const int32_t v = static_cast<int32_t>(DB_ReadU32(record + c.offset));
      *count = static_cast<uint32_t>(v);
      return v >= 0;
    }
    case DB_COUNT_U32:
      *count = DB_ReadU32(record + c.offset);
      return true;
    case DB_COUNT_U32_PRODUCT: {
      const int64_t v = static_cast<int64_t>(DB_ReadU32(record + c.offset)) * DB_ReadU32(record + c.offset2);
      // The stored product is taken as a signed 32-bit value: anything outside it is refused.
      *count = static_cast<uint32_t>(v);
      return v <= INT32_MAX;
    }
  }
  return false;
}

static uint32_t DB_FieldElementSize(const DBFieldDef* field) {
  return field->kind == DB_FIELD_RECORDS || field->kind == DB_FIELD_EMBEDDED ? field->record->size
                                                                              : field->elementSize;
}

bool DB_GetFieldTargetSize(const DBFieldDef* field, uint32_t count, uint64_t* size) {
  *size = static_cast<uint64_t>(count) * DB_FieldElementSize(field);
  return *size <= DB_RECORD_MAX_TARGET_BYTES;
}

// ---- loading ----

static void DB_EnterRecord() {
  if (++s_dbRecords.depth > DB_RECORD_MAX_DEPTH) {
    s_dbRecords.depth = 0;
    DB_ZoneReadFailure();
  }
}

static void DB_LeaveRecord() { s_dbRecords.depth--; }

void DB_LoadRecord(const DBRecordDef* def, uint8_t* record, bool atStart) {
  DB_EnterRecord();
  if (atStart) DB_LoadStreamBytes(true, record, def->size);
  if (def->block != DB_NO_BLOCK) DB_PushStreamBlock(def->block);
  if (def->loadHook) {
    def->loadHook(def, record);
  } else {
    DB_LoadRecordFields(def, record);
  }
  if (def->block != DB_NO_BLOCK) DB_PopStreamBlock();
  DB_LeaveRecord();
}

void DB_LoadRecordArray(const DBRecordDef* def, uint8_t* records, uint32_t count, bool atStart) {
  if (atStart) DB_LoadStreamBytes(true, records, static_cast<uint64_t>(count) * def->size);
  for (uint32_t i = 0; i < count; i++) DB_LoadRecord(def, records + static_cast<uint64_t>(i) * def->size, false);
}

void DB_LoadRecordFields(const DBRecordDef* def, uint8_t* record) {
  for (int i = 0; i < def->fieldCount; i++) DB_LoadField(&def->fields[i], record);
}

static void DB_LoadXStringField(uint8_t* at) {
  uint64_t value;
  memcpy(&value, at, 8);
  if (value == 0) return;
  if (value == ZONE_PTR_INLINE) {
    DB_LoadStreamString(at);
  } else {
    DB_ResolveStreamString(at);
  }
}

// The elements of a pointer target just read, each resolved in index order.
static void DB_LoadTargetElements(const DBFieldDef* field, uint8_t* target, uint32_t count) {
  switch (field->kind) {
    case DB_FIELD_STRING_ARRAY:
      for (uint32_t i = 0; i < count; i++) DB_LoadXStringField(target + uint64_t{i} * 8);
      break;
    case DB_FIELD_SCRIPT_STRING_ARRAY:
      for (uint32_t i = 0; i < count; i++) DB_MapZoneScriptString(reinterpret_cast<uint32_t*>(target + uint64_t{i} * 4));
      break;
    case DB_FIELD_RECORDS:
      for (uint32_t i = 0; i < count; i++) DB_LoadRecord(field->record, target + uint64_t{i} * field->record->size, false);
      break;
    case DB_FIELD_ASSET_REF_ARRAY:
      for (uint32_t i = 0; i < count; i++) {
        DB_LoadXAssetRef(field->assetType, reinterpret_cast<XAssetHeader*>(target + uint64_t{i} * 8));
      }
      break;
    default:
      break;
  }
}

static void DB_LoadPointerField(const DBFieldDef* field, uint8_t* record) {
  uint8_t* at = record + field->offset;
  uint64_t value;
  memcpy(&value, at, 8);
  if (value == 0) return;
  uint32_t count = 0;
  uint64_t size = 0;
  if (!DB_GetFieldCount(field, record, &count) || !DB_GetFieldTargetSize(field, count, &size)) {
    DB_ZoneReadFailure();
  }
  if (field->form == DB_PTR_SHARED && value != ZONE_PTR_INLINE) {
    // Loaded earlier, with everything under it.
    DB_ResolveStreamPointer(at, size);
    return;
  }
  uint8_t* target = DB_AlignStreamPosTo(field->alignment);
  memcpy(at, &target, 8);
  DB_LoadStreamBytes(true, target, size);
  DB_LoadTargetElements(field, target, count);
}

void DB_LoadField(const DBFieldDef* field, uint8_t* record) {
  DB_EnterRecord();
  if (field->block != DB_NO_BLOCK) DB_PushStreamBlock(field->block);
  uint8_t* at = record + field->offset;
  switch (field->kind) {
    case DB_FIELD_STRING:
      DB_LoadXStringField(at);
      break;
    case DB_FIELD_SCRIPT_STRING:
      DB_MapZoneScriptString(reinterpret_cast<uint32_t*>(at));
      break;
    case DB_FIELD_EMBEDDED:
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        DB_LoadRecord(field->record, at + uint64_t{i} * field->record->size, false);
      }
      break;
    case DB_FIELD_ASSET_REF:
      DB_LoadXAssetRef(field->assetType, reinterpret_cast<XAssetHeader*>(at));
      break;
    default:
      DB_LoadPointerField(field, record);
      break;
  }
  if (field->block != DB_NO_BLOCK) DB_PopStreamBlock();
  DB_LeaveRecord();
}

void DB_LoadXAssetRef(uint32_t type, XAssetHeader* field) {
  const DBAssetDef* def = DB_GetAssetDef(type);
  // A reference to a type this engine cannot read leaves no way to find the next byte.
  if (!def) DB_ZoneReadFailure();
  DB_EnterRecord();
  DB_PushStreamBlock(ZONE_BLOCK_TEMP);
  uint64_t value;
  memcpy(&value, field, 8);
  if (value == ZONE_PTR_INLINE || value == ZONE_PTR_INLINE_ALIAS) {
    uint8_t* header = DB_AlignStreamPosTo(def->headerAlignment);
    XAssetHeader* slot = value == ZONE_PTR_INLINE_ALIAS ? DB_ReserveAliasSlot() : nullptr;
    *field = header;
    DB_LoadRecord(def->header, header, true);
    if (def->afterLoad) def->afterLoad(header);
    DB_AddXAsset(type, field);
    if (slot) *slot = *field;
  } else if (value != 0) {
    DB_ResolveStreamAlias(field);
  }
  DB_PopStreamBlock();
  DB_LeaveRecord();
}
