// The reference walk over the record tables: the fields the loaders resolve, in their order,
// limited to those that lead to a script string or an asset reference.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "database/db_mark.h"
#include "database/load/db_records.h"

DB_MarkState g_markState;

// A record known to hold something the walk visits; index is its place in its array.
static int DB_MarkRecordChecked(const DBRecordDef* def, const uint8_t* record, uint32_t index = 0);

namespace {

bool DB_FieldMarksDirectly(DBFieldKind kind) {
  return kind == DB_FIELD_SCRIPT_STRING || kind == DB_FIELD_SCRIPT_STRING_ARRAY || kind == DB_FIELD_ASSET_REF ||
         kind == DB_FIELD_ASSET_REF_ARRAY || kind == DB_FIELD_SOUND_BY_NAME;
}

// The tables a field leads to: its sub-records, or every field list it may choose.
template <typename Visit>
void DB_ForEachFieldRecord(const DBFieldDef* field, Visit visit) {
  if (field->kind == DB_FIELD_SELECT) {
    for (int v = 0; v < field->select->variantCount; v++) visit(field->select->variants[v]);
  } else if ((field->kind == DB_FIELD_RECORDS || field->kind == DB_FIELD_EMBEDDED || field->kind == DB_FIELD_TRAILING) &&
             field->record) {
    visit(field->record);
  }
}

// Some record reachable from def (itself included) marks something: a search over the graph of
// sub-records, which may have cycles (messages and fields refer to each other).
bool DB_SearchHoldsMarks(const DBRecordDef* def, std::set<const DBRecordDef*>* seen) {
  if (!seen->insert(def).second) return false;
  for (int i = 0; i < def->fieldCount; i++) {
    const DBFieldDef* field = &def->fields[i];
    if (DB_FieldMarksDirectly(field->kind)) return true;
    bool holds = false;
    DB_ForEachFieldRecord(field, [&](const DBRecordDef* sub) { holds = holds || DB_SearchHoldsMarks(sub, seen); });
    if (holds) return true;
  }
  return false;
}

void DB_CollectRecordDefs(const DBRecordDef* def, std::set<const DBRecordDef*>* all) {
  if (!all->insert(def).second) return;
  for (int i = 0; i < def->fieldCount; i++) {
    DB_ForEachFieldRecord(&def->fields[i], [&](const DBRecordDef* sub) { DB_CollectRecordDefs(sub, all); });
  }
}

// Worked out from the header tables the walk uses; a record of no table (a test's, walked on its
// own) is walked field by field.
struct DBMarkTables {
  std::vector<const DBRecordDef*> known;    // sorted
  std::vector<const DBRecordDef*> holding;  // sorted
  const DBRecordDef* headers[ASSET_TYPE_COUNT];
};

void DB_ComputeMarkTables(DBMarkTables* tables) {
  std::set<const DBRecordDef*> all;
  for (uint32_t type = 0; type < ASSET_TYPE_COUNT; type++) {
    if (tables->headers[type]) DB_CollectRecordDefs(tables->headers[type], &all);
  }
  tables->known.assign(all.begin(), all.end());
  tables->holding.clear();
  for (const DBRecordDef* def : all) {
    std::set<const DBRecordDef*> seen;
    if (DB_SearchHoldsMarks(def, &seen)) tables->holding.push_back(def);
  }
}

DBMarkTables s_markTables;
std::atomic<bool> s_markTablesReady;
std::once_flag s_markTablesOnce;

DBMarkTables& DB_GetMarkTables() {
  if (s_markTablesReady.load(std::memory_order_acquire)) return s_markTables;
  std::call_once(s_markTablesOnce, [] {
    for (uint32_t type = 0; type < ASSET_TYPE_COUNT; type++) {
      const DBAssetDef* def = DB_GetAssetDef(type);
      s_markTables.headers[type] = def ? def->header : nullptr;
    }
    DB_ComputeMarkTables(&s_markTables);
    s_markTablesReady.store(true, std::memory_order_release);
  });
  return s_markTables;
}


template <typename T>
T DB_ReadAt(const uint8_t* at) {
  T value;
  memcpy(&value, at, sizeof(T));
  return value;
}

// The walk's record cursors; the registry's writer side guards them with the walk state.
DBRecordPath s_markPath;
static_assert(DB_MARK_MAX_DEPTH <= DB_RECORD_PATH_CAPACITY, "every nested record has a cursor");

uint32_t DB_MarkFieldCount(const DBFieldDef* field, const uint8_t* record) {
  uint32_t count = 0;
  return DB_GetFieldCount(field, record, &s_markPath, &count) ? count : 0;
}

// Counts one level of nesting while it lives.
struct DBMarkNesting {
  bool ok;
  DBMarkNesting() : ok(g_markState.nesting < DB_MARK_MAX_DEPTH) {
    if (ok) g_markState.nesting++;
  }
  ~DBMarkNesting() {
    if (ok) g_markState.nesting--;
  }
  DBMarkNesting(const DBMarkNesting&) = delete;
  DBMarkNesting& operator=(const DBMarkNesting&) = delete;
};

int DB_MarkRefAt(uint32_t type, const uint8_t* at) { return DB_MarkXAssetRef(type, DB_ReadAt<XAssetHeader>(at)); }

int DB_MarkField(const DBFieldDef* field, const uint8_t* record) {
  const uint8_t* at = record + field->offset;
  switch (field->kind) {
    case DB_FIELD_SCRIPT_STRING:
      for (uint32_t i = 0; i < field->count.fixed; i++) DB_MarkScriptString(reinterpret_cast<const uint32_t*>(at + uint64_t{i} * 4));
      return 1;
    case DB_FIELD_SCRIPT_STRING_ARRAY: {
      const uint8_t* strings = DB_ReadAt<const uint8_t*>(at);
      if (!strings) return 1;
      const uint32_t count = DB_MarkFieldCount(field, record);
      for (uint32_t i = 0; i < count; i++) DB_MarkScriptString(reinterpret_cast<const uint32_t*>(strings + uint64_t{i} * 4));
      return 1;
    }
    case DB_FIELD_ASSET_REF:
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        if (!DB_MarkRefAt(field->assetType, at + uint64_t{i} * 8)) return 0;
      }
      return 1;
    case DB_FIELD_ASSET_REF_ARRAY: {
      const uint8_t* refs = DB_ReadAt<const uint8_t*>(at);
      if (!refs) return 1;
      const uint32_t count = DB_MarkFieldCount(field, record);
      for (uint32_t i = 0; i < count; i++) {
        if (!DB_MarkRefAt(field->assetType, refs + uint64_t{i} * 8)) return 0;
      }
      return 1;
    }
    case DB_FIELD_SOUND_BY_NAME:
      // Found by name while loading: whatever the sound's walk gives, the record goes on.
      for (uint32_t i = 0; i < field->count.fixed; i++) DB_MarkRefAt(field->assetType, at + uint64_t{i} * 8);
      return 1;
    case DB_FIELD_RECORDS: {
      const uint8_t* records = DB_ReadAt<const uint8_t*>(at);
      if (!records || !DB_RecordHoldsMarks(field->record)) return 1;
      const uint32_t count = DB_MarkFieldCount(field, record);
      for (uint32_t i = 0; i < count; i++) {
        if (!DB_MarkRecordChecked(field->record, records + uint64_t{i} * field->record->size, i)) return 0;
      }
      return 1;
    }
    case DB_FIELD_EMBEDDED:
      if (!DB_RecordHoldsMarks(field->record)) return 1;
      for (uint32_t i = 0; i < field->count.fixed; i++) {
        if (!DB_MarkRecordChecked(field->record, at + uint64_t{i} * field->record->size, i)) return 0;
      }
      return 1;
    case DB_FIELD_TRAILING: {
      if (!field->record || !DB_RecordHoldsMarks(field->record)) return 1;
      // The elements follow the innermost record's own bytes.
      const DBRecordPathEntry& owner = s_markPath.entries[s_markPath.depth - 1];
      const uint8_t* records = owner.record + owner.def->size;
      const uint32_t count = DB_MarkFieldCount(field, record);
      for (uint32_t i = 0; i < count; i++) {
        if (!DB_MarkRecordChecked(field->record, records + uint64_t{i} * field->record->size, i)) return 0;
      }
      return 1;
    }
    case DB_FIELD_SELECT: {
      const DBRecordDef* fields = DB_GetSelectedFields(field, record, &s_markPath);
      return fields ? DB_MarkRecordFields(fields, record) : 1;
    }
    default:
      return 1;
  }
}

}  // namespace

bool DB_RecordHoldsMarks(const DBRecordDef* def) {
  const DBMarkTables& tables = DB_GetMarkTables();
  if (!std::binary_search(tables.known.begin(), tables.known.end(), def)) return true;
  return std::binary_search(tables.holding.begin(), tables.holding.end(), def);
}

const DBRecordDef* DB_SetMarkHeaderRecord(uint32_t type, const DBRecordDef* def) {
  if (type >= ASSET_TYPE_COUNT) return nullptr;
  DBMarkTables& tables = DB_GetMarkTables();
  const DBRecordDef* old = tables.headers[type];
  tables.headers[type] = def;
  DB_ComputeMarkTables(&tables);
  return old;
}

int DB_MarkRecordFields(const DBRecordDef* def, const uint8_t* record) {
  for (int i = 0; i < def->fieldCount; i++) {
    if (!DB_MarkField(&def->fields[i], record)) return 0;
  }
  return 1;
}

// The loader's chain: every field but the last, then on to the record the last one points to.
int DB_MarkRecordChain(const DBRecordDef* def, const uint8_t* record) {
  const DBFieldDef* link = &def->fields[def->fieldCount - 1];
  while (record) {
    if (s_markPath.depth > 0 && s_markPath.entries[s_markPath.depth - 1].def == def) {
      s_markPath.entries[s_markPath.depth - 1].record = record;
    }
    for (int i = 0; i + 1 < def->fieldCount; i++) {
      if (!DB_MarkField(&def->fields[i], record)) return 0;
    }
    record = DB_ReadAt<const uint8_t*>(record + link->offset);
  }
  return 1;
}

int DB_MarkRecord(const DBRecordDef* def, const uint8_t* record) {
  return DB_RecordHoldsMarks(def) ? DB_MarkRecordChecked(def, record) : 1;
}

static int DB_MarkRecordChecked(const DBRecordDef* def, const uint8_t* record, uint32_t index) {
  DBMarkNesting nesting;
  if (!nesting.ok) return 0;
  // The nesting bound keeps the path inside its array.
  s_markPath.entries[s_markPath.depth++] = {def, record, index};
  int result;
  if (def->markHook) {
    result = def->markHook(def, record);
  } else if (def->loadHook == DB_LoadRecordChain) {
    result = DB_MarkRecordChain(def, record);
  } else {
    result = DB_MarkRecordFields(def, record);
  }
  s_markPath.depth--;
  return result;
}

int DB_MarkXAssetRef(uint32_t type, XAssetHeader header) {
  if (!header) return 1;
  // Only types with records have a test-and-mark; the others succeed at once.
  if (!DB_GetMarkXAssetFn(type)) return 1;
  XAssetEntry* entry = DB_FindXAssetEntryOfHeader(type, header);
  if (DB_TestAndMarkEntry(entry, 0)) return 1;
  // An asset that is being walked further up is finished by that walk.
  for (int i = 0; i < g_markState.walkingCount; i++) {
    if (g_markState.walking[i] == header) return 1;
  }
  if (g_markState.walkingCount >= DB_MARK_MAX_DEPTH) return 0;
  const DBRecordDef* def = DB_GetMarkTables().headers[type];
  g_markState.walking[g_markState.walkingCount++] = header;
  const int walked = def ? DB_MarkRecord(def, static_cast<const uint8_t*>(header)) : 1;
  g_markState.walkingCount--;
  if (!walked) return 0;
  return DB_TestAndMarkEntry(entry, 1);
}

int DB_MarkXAssetHeader(const XAsset* asset) {
  if (!DB_IsRecordXAssetType(asset->type)) return 1;
  return DB_MarkXAssetRef(asset->type, asset->header);
}

int DB_MarkXAsset() {
  g_markState.walkingCount = 0;
  g_markState.nesting = 0;
  s_markPath.depth = 0;
  return DB_MarkXAssetHeader(&g_markState.currentEntry->asset);
}
