#include <cstring>

#include "database/db_link.h"
#include "database/db_registry.h"
#include "database/load/db_records.h"
#include "database/zone/db_stream.h"

static_assert(DB_RECORD_BLOCK_TEMP == ZONE_BLOCK_TEMP && DB_RECORD_BLOCK_RUNTIME == ZONE_BLOCK_RUNTIME &&
              DB_RECORD_BLOCK_DATA == ZONE_BLOCK_DATA && DB_RECORD_BLOCK_SCRIPT == ZONE_BLOCK_SCRIPT);

// Loading is the database thread's alone, so one depth counter serves every zone.
static struct {
  int depth;
} s_dbRecords;

// Counts one level of nesting for as long as it lives, also when a failure unwinds through it.
struct DBRecordDepth {
  DBRecordDepth() {
    if (s_dbRecords.depth >= DB_RECORD_MAX_DEPTH) DB_ZoneReadFailure();
    s_dbRecords.depth++;
  }
  ~DBRecordDepth() { s_dbRecords.depth--; }
  DBRecordDepth(const DBRecordDepth&) = delete;
  DBRecordDepth& operator=(const DBRecordDepth&) = delete;
};

void DB_LoadRecord(const DBRecordDef* def, uint8_t* record, bool atStart) {
  DBRecordDepth depth;
  if (atStart) DB_LoadXFileData(true, record, def->size);
  if (def->block != DB_NO_BLOCK) DB_PushStreamPos(def->block);
  if (def->loadHook) {
    def->loadHook(def, record);
  } else {
    DB_LoadRecordFields(def, record);
  }
  if (def->block != DB_NO_BLOCK) DB_PopStreamPos();
}

void DB_LoadRecordArray(const DBRecordDef* def, uint8_t* records, uint32_t count, bool atStart) {
  if (atStart) DB_LoadXFileData(true, records, static_cast<uint64_t>(count) * def->size);
  for (uint32_t i = 0; i < count; i++) DB_LoadRecord(def, records + static_cast<uint64_t>(i) * def->size, false);
}

void DB_LoadRecordFields(const DBRecordDef* def, uint8_t* record) {
  for (int i = 0; i < def->fieldCount; i++) DB_LoadField(&def->fields[i], record);
}

// Fields of records aligned to 4 may hold 8-byte pointers at addresses that are not multiples
// of 8: every field is handed to the stream primitives through an aligned copy.
static void DB_MapScriptStringAt(uint8_t* at) {
  uint32_t index;
  memcpy(&index, at, 4);
  DB_ConvertZoneScriptString(&index);
  memcpy(at, &index, 4);
}


static void DB_LoadXStringField(uint8_t* at) {
  uint64_t value;
  memcpy(&value, at, 8);
  if (value == 0) return;
  if (value == ZONE_PTR_INLINE) {
    char* text = nullptr;
    DB_LoadInlineString(&text);
    memcpy(at, &text, 8);
  } else {
    char* text;
    memcpy(&text, at, 8);
    DB_ConvertOffsetToString(&text);
    memcpy(at, &text, 8);
  }
}

// The elements of a pointer target just read, each resolved in index order.
static void DB_LoadTargetElements(const DBFieldDef* field, uint8_t* target, uint32_t count) {
  switch (field->kind) {
    case DB_FIELD_STRING_ARRAY:
      for (uint32_t i = 0; i < count; i++) DB_LoadXStringField(target + uint64_t{i} * 8);
      break;
    case DB_FIELD_SCRIPT_STRING_ARRAY:
      for (uint32_t i = 0; i < count; i++) DB_MapScriptStringAt(target + uint64_t{i} * 4);
      break;
    case DB_FIELD_RECORDS:
      for (uint32_t i = 0; i < count; i++) DB_LoadRecord(field->record, target + uint64_t{i} * field->record->size, false);
      break;
    case DB_FIELD_ASSET_REF_ARRAY:
      for (uint32_t i = 0; i < count; i++) {
        DB_LoadXAssetRef(field->assetType, target + uint64_t{i} * 8);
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
    uint64_t stored = value;
    DB_ConvertOffsetToPointer(&stored, size);
    memcpy(at, &stored, 8);
    return;
  }
  uint8_t* target = DB_AlignStreamPosTo(field->alignment);
  memcpy(at, &target, 8);
  DB_LoadXFileData(true, target, size);
  DB_LoadTargetElements(field, target, count);
}

void DB_LoadField(const DBFieldDef* field, uint8_t* record) {
  DBRecordDepth depth;
  if (field->block != DB_NO_BLOCK) DB_PushStreamPos(field->block);
  uint8_t* at = record + field->offset;
  switch (field->kind) {
    case DB_FIELD_STRING:
      DB_LoadXStringField(at);
      break;
    case DB_FIELD_SCRIPT_STRING:
      DB_MapScriptStringAt(at);
      break;
    case DB_FIELD_EMBEDDED:
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        DB_LoadRecord(field->record, at + uint64_t{i} * field->record->size, false);
      }
      break;
    case DB_FIELD_ASSET_REF:
      DB_LoadXAssetRef(field->assetType, at);
      break;
    case DB_FIELD_SOUND_BY_NAME: {
      uint64_t value;
      memcpy(&value, at, 8);
      DB_LoadSoundAliasByName(&value);
      memcpy(at, &value, 8);
      break;
    }
    default:
      DB_LoadPointerField(field, record);
      break;
  }
  if (field->block != DB_NO_BLOCK) DB_PopStreamPos();
}

static void DB_LoadAlignedXAssetRef(uint32_t type, XAssetHeader* field) {
  const DBAssetDef* def = DB_GetAssetDef(type);
  // A reference to a type this engine cannot read leaves no way to find the next byte.
  if (!def) DB_ZoneReadFailure();
  DBRecordDepth depth;
  DB_PushStreamPos(ZONE_BLOCK_TEMP);
  uint64_t value;
  memcpy(&value, field, 8);
  if (value == ZONE_PTR_INLINE || value == ZONE_PTR_INLINE_ALIAS) {
    uint8_t* header = DB_AlignStreamPosTo(def->headerAlignment);
    XAssetHeader* slot = value == ZONE_PTR_INLINE_ALIAS ? DB_AllocStreamPos() : nullptr;
    *field = header;
    DB_LoadRecord(def->header, header, true);
    if (def->afterLoad) def->afterLoad(header);
    DB_AddXAsset(type, field);
    if (slot) *slot = *field;
  } else if (value != 0) {
    DB_ConvertOffsetToAlias(field);
  }
  DB_PopStreamPos();
}

void DB_LoadRecordChain(const DBRecordDef* def, uint8_t* record) {
  const DBFieldDef* link = &def->fields[def->fieldCount - 1];
  for (;;) {
    for (int i = 0; i + 1 < def->fieldCount; i++) DB_LoadField(&def->fields[i], record);
    uint8_t* at = record + link->offset;
    uint64_t next;
    memcpy(&next, at, 8);
    if (!next) return;
    record = DB_AlignStreamPosTo(link->alignment);
    memcpy(at, &record, 8);
    DB_LoadXFileData(true, record, def->size);
  }
}

void DB_LoadSoundAliasByName(uint64_t* field) {
  if (*field == 0) return;
  uint8_t* nameRecord;
  if (*field == ZONE_PTR_INLINE) {
    nameRecord = DB_AlignStreamPosTo(8);
    DB_LoadXFileData(true, nameRecord, 8);
    DB_LoadXStringField(nameRecord);
  } else {
    // A name record loaded earlier, its string resolved with it.
    DB_ConvertOffsetToPointer(field, 8);
    memcpy(&nameRecord, field, 8);
  }
  const char* name;
  memcpy(&name, nameRecord, 8);
  XAssetHeader sound = name ? DB_FindXAssetHeader(ASSET_TYPE_SOUND, name, 1) : nullptr;
  memcpy(field, &sound, 8);
}

// The asset list's 16-byte records lie at multiples of 4: the field may be misaligned too.
void DB_LoadXAssetRef(uint32_t type, void* field) {
  XAssetHeader header;
  memcpy(&header, field, 8);
  DB_LoadAlignedXAssetRef(type, &header);
  memcpy(field, &header, 8);
}
