#include <algorithm>
#include <cstring>
#include <vector>

#include "database/db_link.h"
#include "database/db_registry.h"
#include "database/load/db_records.h"
#include "database/zone/db_stream.h"

static_assert(DB_RECORD_BLOCK_TEMP == ZONE_BLOCK_TEMP && DB_RECORD_BLOCK_RUNTIME == ZONE_BLOCK_RUNTIME &&
              DB_RECORD_BLOCK_DATA == ZONE_BLOCK_DATA && DB_RECORD_BLOCK_SCRIPT == ZONE_BLOCK_SCRIPT);

// A record array or pointer array loaded into a lasting block, which a shared pointer of the
// same kind may name later by offset.
struct DBSharedTarget {
  uint32_t offset;
  uint32_t count;
  const void* kind;
  uint32_t elementSize;
};

struct DBLoadingAsset {
  uint32_t type;
  const void* header;
};

// Loading is the database thread's alone, so one state serves every zone.
static struct {
  int depth;
  DBRecordPath path;
  DBLoadingAsset assets[DB_RECORD_MAX_DEPTH];
  int assetCount;
  // Positions in blocks other than 0 only move forward: each list is sorted by offset.
  std::vector<DBSharedTarget> targets[ZONE_BLOCK_COUNT];
} s_dbRecords;

void DB_ResetRecordLoader() {
  for (std::vector<DBSharedTarget>& list : s_dbRecords.targets) list.clear();
  s_dbRecords.assetCount = 0;
  DB_ResetGraphicsLoader();
}

const char* DB_GetLoadingXAssetName() {
  if (!s_dbRecords.assetCount) return "";
  const DBLoadingAsset& top = s_dbRecords.assets[s_dbRecords.assetCount - 1];
  XAsset asset = {top.type, const_cast<void*>(top.header)};
  const char* name = DB_GetXAssetName(&asset);
  return name ? name : "";
}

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

// The record on the path for as long as its fields are resolved.
struct DBPathEntry {
  DBPathEntry(const DBRecordDef* def, const uint8_t* record, uint32_t index) {
    DBRecordPath& path = s_dbRecords.path;
    // The nesting counter bounds the path: a record is always inside a DBRecordDepth.
    path.entries[path.depth++] = {def, record, index};
  }
  ~DBPathEntry() { s_dbRecords.path.depth--; }
  DBPathEntry(const DBPathEntry&) = delete;
  DBPathEntry& operator=(const DBPathEntry&) = delete;
};

void DB_LoadRecord(const DBRecordDef* def, uint8_t* record, bool atStart, uint32_t index) {
  DBRecordDepth depth;
  DBPathEntry entry(def, record, index);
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
  for (uint32_t i = 0; i < count; i++) DB_LoadRecord(def, records + static_cast<uint64_t>(i) * def->size, false, i);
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

static uint32_t DB_TargetElementSize(const DBFieldDef* field) {
  return field->record ? field->record->size : field->elementSize;
}

static void DB_NoteTarget(const void* kind, uint32_t elementSize, const uint8_t* target, uint32_t count) {
  const uint32_t block = DB_GetStreamBlock();
  if (!kind || !count || block == ZONE_BLOCK_TEMP) return;
  const uint64_t offset = static_cast<uint64_t>(target - DB_GetStreamBlockBase(block));
  s_dbRecords.targets[block].push_back({static_cast<uint32_t>(offset), count, kind, elementSize});
}

// A stream offset stored for a shared pointer to records or pointers must name elements of the
// same kind loaded earlier: other bytes of the block hold plain data, not resolved pointers.
static void DB_CheckTarget(const void* kind, uint64_t value, uint32_t count) {
  if (!kind) return;
  uint32_t block = 0;
  uint32_t offset = 0;
  DB_DecodeBlockOffset(value, &block, &offset);
  const std::vector<DBSharedTarget>& list = s_dbRecords.targets[block];
  auto after = std::upper_bound(list.begin(), list.end(), offset,
                                [](uint32_t at, const DBSharedTarget& t) { return at < t.offset; });
  if (after == list.begin()) DB_ZoneReadFailure();
  const DBSharedTarget& t = *(after - 1);
  const uint64_t into = offset - t.offset;
  if (t.kind != kind || into % t.elementSize || into / t.elementSize + count > t.count) DB_ZoneReadFailure();
}

// The name records behind sounds found by name.
static const uint8_t s_soundNameKind = 0;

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
    case DB_FIELD_TRAILING:
      if (!field->record) break;
      for (uint32_t i = 0; i < count; i++) {
        DB_LoadRecord(field->record, target + uint64_t{i} * field->record->size, false, i);
      }
      break;
    case DB_FIELD_ASSET_REF_ARRAY:
      for (uint32_t i = 0; i < count; i++) DB_LoadXAssetRef(field->assetType, target + uint64_t{i} * 8);
      break;
    default:
      break;
  }
}

static void DB_GetTargetCount(const DBFieldDef* field, const uint8_t* record, uint32_t* count, uint64_t* size) {
  if (!DB_GetFieldCount(field, record, &s_dbRecords.path, count) || !DB_GetFieldTargetSize(field, *count, size)) {
    DB_ZoneReadFailure();
  }
}

// A tree's child that names the record being resolved, or one that holds it, would make the tree
// loop: every record on the path lies outside the target.
static void DB_CheckNotAncestor(const uint8_t* target, uint64_t size) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(target);
  for (int i = 0; i < s_dbRecords.path.depth; i++) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(s_dbRecords.path.entries[i].record);
    if (at >= first && at - first < size) DB_ZoneReadFailure();
  }
}

static void DB_LoadPointerField(const DBFieldDef* field, uint8_t* record) {
  uint8_t* at = record + field->offset;
  uint64_t value;
  memcpy(&value, at, 8);
  if (value == 0) return;
  uint32_t count = 0;
  uint64_t size = 0;
  DB_GetTargetCount(field, record, &count, &size);
  if (field->form != DB_PTR_NONZERO_INLINE && value != ZONE_PTR_INLINE) {
    // Loaded earlier, with everything under it; the readers take it where it lies, so it must
    // lie where the target's alignment puts it.
    uint64_t stored = value;
    DB_ConvertOffsetToPointer(&stored, size);
    if (!DB_IsSharedOffsetAligned(field, value)) DB_ZoneReadFailure();
    DB_CheckTarget(DB_GetSharedTargetKind(field), value, count);
    if (field->form == DB_PTR_SHARED_CHILD) DB_CheckNotAncestor(reinterpret_cast<const uint8_t*>(stored), size);
    memcpy(at, &stored, 8);
    return;
  }
  uint8_t* target = DB_AlignStreamPosTo(field->alignment);
  memcpy(at, &target, 8);
  DB_LoadXFileData(true, target, size);
  DB_NoteTarget(DB_GetSharedTargetKind(field), DB_TargetElementSize(field), target, count);
  DB_LoadTargetElements(field, target, count);
}

// The bytes follow the record's own at once; the record is the innermost one on the path.
static void DB_LoadTrailing(const DBFieldDef* field, uint8_t* record) {
  const DBRecordPathEntry& owner = s_dbRecords.path.entries[s_dbRecords.path.depth - 1];
  uint32_t count = 0;
  uint64_t size = 0;
  DB_GetTargetCount(field, record, &count, &size);
  uint8_t* target = record + owner.def->size;
  DB_LoadXFileData(true, target, size);
  DB_LoadTargetElements(field, target, count);
}

// What the alias slots of temporary bytes hold (null, always).
static const uint8_t s_tempDataKind = 0;

// The bytes lie in the temporary block only while the action runs: an alias slot made for them
// keeps null, and the field is cleared afterwards, so that nothing keeps their address, unless
// the action pointed it at a copy of its own.
static void DB_LoadTempData(const DBFieldDef* field, uint8_t* record) {
  uint8_t* at = record + field->offset;
  uint64_t value;
  memcpy(&value, at, 8);
  DB_PushStreamPos(ZONE_BLOCK_TEMP);
  if (value == ZONE_PTR_INLINE || value == ZONE_PTR_INLINE_ALIAS) {
    if (value == ZONE_PTR_INLINE_ALIAS) DB_AllocStreamPos(&s_tempDataKind);
    uint32_t count = 0;
    uint64_t size = 0;
    DB_GetTargetCount(field, record, &count, &size);
    uint8_t* data = DB_AlignStreamPosTo(field->alignment);
    memcpy(at, &data, 8);
    DB_LoadXFileData(true, data, size);
  } else if (value != 0) {
    XAssetHeader resolved;
    memcpy(&resolved, at, 8);
    DB_ConvertOffsetToAlias(&resolved, &s_tempDataKind);
    memcpy(at, &resolved, 8);
  }
  uint64_t temporary;
  memcpy(&temporary, at, 8);
  field->action(record, &s_dbRecords.path);
  uint64_t kept;
  memcpy(&kept, at, 8);
  if (kept == temporary) memset(at, 0, 8);
  DB_PopStreamPos();
}

// The record is read where the temporary block stands, then the action decides what the field
// keeps; the slot, whose kind is the record table, receives the same.
static void DB_LoadTempRecord(const DBFieldDef* field, uint8_t* record) {
  uint8_t* at = record + field->offset;
  uint64_t value;
  memcpy(&value, at, 8);
  if (value == 0) return;
  DB_PushStreamPos(ZONE_BLOCK_TEMP);
  if (value == ZONE_PTR_INLINE || value == ZONE_PTR_INLINE_ALIAS) {
    uint8_t* target = DB_AlignStreamPosTo(field->alignment);
    XAssetHeader* slot = value == ZONE_PTR_INLINE_ALIAS ? DB_AllocStreamPos(field->record) : nullptr;
    memcpy(at, &target, 8);
    DB_LoadRecord(field->record, target, true);
    field->action(record, &s_dbRecords.path);
    if (slot) memcpy(slot, at, 8);
  } else {
    XAssetHeader resolved;
    memcpy(&resolved, at, 8);
    DB_ConvertOffsetToAlias(&resolved, field->record);
    memcpy(at, &resolved, 8);
  }
  DB_PopStreamPos();
}

static void DB_LoadFxByName(uint8_t* at) {
  DB_LoadXStringField(at);
  const char* name;
  memcpy(&name, at, 8);
  XAssetHeader fx = name ? DB_FindXAssetHeader(ASSET_TYPE_FX, name, 1) : nullptr;
  memcpy(at, &fx, 8);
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
      for (uint32_t i = 0; i < field->count.fixed; i++) DB_MapScriptStringAt(at + uint64_t{i} * 4);
      break;
    case DB_FIELD_EMBEDDED:
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        DB_LoadRecord(field->record, at + uint64_t{i} * field->record->size, false, i);
      }
      break;
    case DB_FIELD_ASSET_REF:
      for (uint32_t i = 0; i < field->count.fixed; i++) DB_LoadXAssetRef(field->assetType, at + uint64_t{i} * 8);
      break;
    case DB_FIELD_SOUND_BY_NAME:
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        uint64_t value;
        memcpy(&value, at + uint64_t{i} * 8, 8);
        DB_LoadSoundAliasByName(&value);
        memcpy(at + uint64_t{i} * 8, &value, 8);
      }
      break;
    case DB_FIELD_FX_BY_NAME:
      DB_LoadFxByName(at);
      break;
    case DB_FIELD_TEMP_DATA:
      DB_LoadTempData(field, record);
      break;
    case DB_FIELD_TEMP_RECORD:
      DB_LoadTempRecord(field, record);
      break;
    case DB_FIELD_TRAILING:
      DB_LoadTrailing(field, record);
      break;
    case DB_FIELD_SELECT:
      if (const DBRecordDef* fields = DB_GetSelectedFields(field, record, &s_dbRecords.path)) {
        DB_LoadRecordFields(fields, record);
      }
      break;
    case DB_FIELD_ACTION:
      field->action(record, &s_dbRecords.path);
      break;
    default:
      DB_LoadPointerField(field, record);
      break;
  }
  if (field->block != DB_NO_BLOCK) DB_PopStreamPos();
}

// The asset whose header is loading, for as long as it loads.
struct DBLoadingAssetEntry {
  DBLoadingAssetEntry(uint32_t type, const void* header) {
    s_dbRecords.assets[s_dbRecords.assetCount++] = {type, header};
  }
  ~DBLoadingAssetEntry() { s_dbRecords.assetCount--; }
  DBLoadingAssetEntry(const DBLoadingAssetEntry&) = delete;
  DBLoadingAssetEntry& operator=(const DBLoadingAssetEntry&) = delete;
};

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
    XAssetHeader* slot = value == ZONE_PTR_INLINE_ALIAS ? DB_AllocStreamPos(DB_GetAssetAliasKind(type)) : nullptr;
    *field = header;
    {
      DBLoadingAssetEntry loading(type, header);
      DB_LoadRecord(def->header, header, true);
    }
    if (def->afterLoad) def->afterLoad(header);
    // A header without a name cannot be registered: bad input like any other.
    XAsset asset = {type, header};
    if (!DB_GetXAssetName(&asset)) DB_ZoneReadFailure();
    DB_AddXAsset(type, field);
    if (slot) *slot = *field;
  } else if (value != 0) {
    DB_ConvertOffsetToAlias(field, DB_GetAssetAliasKind(type));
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
    s_dbRecords.path.entries[s_dbRecords.path.depth - 1].record = record;
  }
}

void DB_LoadSoundAliasByName(uint64_t* field) {
  if (*field == 0) return;
  uint8_t* nameRecord;
  if (*field == ZONE_PTR_INLINE) {
    nameRecord = DB_AlignStreamPosTo(8);
    DB_LoadXFileData(true, nameRecord, 8);
    DB_NoteTarget(&s_soundNameKind, 8, nameRecord, 1);
    DB_LoadXStringField(nameRecord);
  } else {
    // A name record loaded earlier, its string resolved with it.
    const uint64_t value = *field;
    DB_ConvertOffsetToPointer(field, 8);
    DB_CheckTarget(&s_soundNameKind, value, 1);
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
