#include "database/zone/db_zone_writer.h"

#include <lz4.h>
#define LTM_DESC
#include <tomcrypt.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "database/db_assettypes.h"
#include "database/load/db_records.h"
#include "database/zone/db_stream.h"
#include "database/zone/db_zone.h"

static constexpr uint64_t DBW_PTR_INLINE = ZONE_PTR_INLINE;
static constexpr uint64_t DBW_PTR_INLINE_ALIAS = ZONE_PTR_INLINE_ALIAS;
static constexpr int DBW_BLOCK_COUNT = ZONE_BLOCK_COUNT;
static constexpr int DBW_BLOCK_TEMP = ZONE_BLOCK_TEMP;
static constexpr int DBW_BLOCK_RUNTIME = ZONE_BLOCK_RUNTIME;
static constexpr int DBW_BLOCK_DATA = ZONE_BLOCK_DATA;
static constexpr int DBW_STACK_DEPTH = ZONE_STREAM_STACK_DEPTH;
static constexpr uint32_t DBW_DIGESTS_PER_HASH_BLOCK = ZONE_HASH_BLOCK_DIGESTS;
static constexpr uint32_t DBW_MAX_HASH_BLOCKS = ZONE_MAX_HASH_BLOCKS;
static constexpr uint32_t DBW_MAX_BLOCK_STORED = ZONE_BLOCK_MAX_STORED;
static constexpr uint32_t DBW_SIGNED_NAME_SIZE = ZONE_SIGNED_NAME_SIZE;
static constexpr uint8_t DBW_CODEC_ZLIB = ZONE_CODEC_ZLIB;
static constexpr uint8_t DBW_CODEC_LZ4 = ZONE_CODEC_LZ4;
static constexpr size_t DBW_NOT_IN_FILE = SIZE_MAX;

namespace {

// A target already in a lasting block: where it lies, and how many elements (or bytes) a later
// shared pointer may take from it.
struct WrittenTarget {
  uint64_t stored;
  uint64_t room;
};

// The loaders' stream position, block stack and block sizes, replayed while the bytes they
// will read are emitted.
struct ZoneWriter {
  std::vector<uint8_t> body;
  int block = DBW_BLOCK_TEMP;
  uint64_t pos = 0;
  uint64_t saved[DBW_BLOCK_COUNT] = {};
  uint64_t extent[DBW_BLOCK_COUNT] = {};
  struct {
    uint64_t pos;
    int block;
  } stack[DBW_STACK_DEPTH] = {};
  int depth = 0;
  int nesting = 0;
  DBRecordPath path = {};
  // Targets already in a lasting block, so that shared pointers can name them by offset; the
  // key pairs the source address with the kind of target the loader checks it against.
  std::map<std::pair<const void*, const void*>, WrittenTarget> written;
  // Plain bytes and strings by address, so that a pointer into one written before (a node's
  // plane inside the plane array) is named by offset too.
  std::map<const uint8_t*, WrittenTarget> writtenBytes;
  // Asset headers: the first pass counts the references to each; the second gives every header
  // referenced more than once an alias slot at its first reference and names the slot after.
  bool counting = false;
  std::map<const void*, int> uses;
  std::set<const void*> repeated;
  std::map<const void*, uint64_t> slots;
  // Image headers in the order they are written, which is the order the loader registers them.
  std::vector<const void*> images;
  std::string error;

  bool Fail(const std::string& text) {
    if (error.empty()) error = text;
    return false;
  }

  bool Push(int to) {
    if (depth == DBW_STACK_DEPTH) return Fail("stream stack deeper than 64");
    const int from = block;
    if (to != block) {
      saved[block] = pos;
      block = to;
      pos = saved[to];
    }
    stack[depth++] = {pos, from};
    return true;
  }

  void Pop() {
    const auto entry = stack[--depth];
    // Block 0 is reused stack-wise: what was written into it since the push is given back.
    if (block == DBW_BLOCK_TEMP) pos = entry.pos;
    if (entry.block != block) {
      saved[block] = pos;
      block = entry.block;
      pos = saved[block];
    }
  }

  void Align(uint32_t alignment) { pos = (pos + alignment - 1) & ~static_cast<uint64_t>(alignment - 1); }

  // Remembers where a target lies when it outlives the load.
  void Note(const void* source, const void* kind, uint64_t at, uint64_t room) {
    if (block != DBW_BLOCK_TEMP && block != DBW_BLOCK_RUNTIME && source && room) {
      const WrittenTarget target = {(static_cast<uint64_t>(block) << 32) | (at + 1), room};
      written.emplace(std::make_pair(source, kind), target);
      if (!kind) writtenBytes.emplace(static_cast<const uint8_t*>(source), target);
    }
  }

  // Where the next emitted byte lands in the file, or DBW_NOT_IN_FILE in the zero-filled block.
  size_t BodyAt() const { return block == DBW_BLOCK_RUNTIME ? DBW_NOT_IN_FILE : body.size(); }

  void Emit(const void* bytes, uint64_t size) {
    if (block != DBW_BLOCK_RUNTIME) {
      const uint8_t* p = static_cast<const uint8_t*>(bytes);
      body.insert(body.end(), p, p + size);
    }
    Skip(size);
  }

  // Memory the loader takes without reading it.
  void Skip(uint64_t size) {
    pos += size;
    if (pos > extent[block]) extent[block] = pos;
  }
};

// A record and where its stored copy lies: in its block and in the file.
struct RecordAt {
  const uint8_t* source;
  uint8_t* stored;
  uint64_t pos;
  size_t bodyAt;
};

RecordAt Offset(const RecordAt& r, uint64_t by) {
  return {r.source + by, r.stored + by, r.pos + by, r.bodyAt == DBW_NOT_IN_FILE ? DBW_NOT_IN_FILE : r.bodyAt + by};
}

uint64_t ReadU64(const uint8_t* at) {
  uint64_t v;
  memcpy(&v, at, 8);
  return v;
}

void WriteU64(uint8_t* at, uint64_t v) { memcpy(at, &v, 8); }

const void* SourcePointer(const uint8_t* source, const DBFieldDef* field) {
  const void* p;
  memcpy(&p, source + field->offset, 8);
  return p;
}

bool IsPointerField(DBFieldKind kind) {
  return kind == DB_FIELD_STRING || kind == DB_FIELD_STRING_ARRAY || kind == DB_FIELD_SCRIPT_STRING_ARRAY ||
         kind == DB_FIELD_DATA || kind == DB_FIELD_RECORDS || kind == DB_FIELD_ASSET_REF_ARRAY ||
         kind == DB_FIELD_SOUND_BY_NAME || kind == DB_FIELD_FX_BY_NAME || kind == DB_FIELD_TEMP_DATA;
}

struct PathEntry {
  ZoneWriter* w;
  PathEntry(ZoneWriter* writer, const DBRecordDef* def, const uint8_t* source, uint32_t index = 0) : w(writer) {
    w->path.entries[w->path.depth++] = {def, source, index};
  }
  ~PathEntry() { w->path.depth--; }
};

bool WriteRecordArray(ZoneWriter* w, const DBRecordDef* def, const uint8_t* source, uint32_t count);
bool WriteRecordFields(ZoneWriter* w, const DBRecordDef* def, const DBRecordDef* owner, const RecordAt& r,
                       uint32_t index = 0);
bool WriteAssetRef(ZoneWriter* w, uint32_t type, const void* header, size_t bodyAt);
bool WriteAliased(ZoneWriter* w, const DBRecordDef* def, uint32_t alignment, const void* header, size_t bodyAt);

bool Count(ZoneWriter* w, const DBFieldDef* field, const uint8_t* source, uint32_t* count, uint64_t* size) {
  if (!DB_GetFieldCount(field, source, &w->path, count) || !DB_GetFieldTargetSize(field, *count, size)) {
    return w->Fail("a count out of range");
  }
  return true;
}

// The offset of bytes lying inside plain bytes written before, with room for size of them; else
// the value given. The first byte must be one of them: the address just past a target is
// likely the start of an unrelated object that happens to follow it in memory.
uint64_t WrittenInside(const ZoneWriter* w, const uint8_t* target, uint64_t size, uint64_t otherwise) {
  auto after = w->writtenBytes.upper_bound(target);
  if (after == w->writtenBytes.begin()) return otherwise;
  const auto& [start, written] = *std::prev(after);
  const uint64_t into = static_cast<uint64_t>(target - start);
  return into < written.room && size <= written.room - into ? written.stored + into : otherwise;
}

// What a pointer field is stored as: 0, the inline marker, or the stream offset of a shared
// target written before.
bool StoredPointer(ZoneWriter* w, const DBFieldDef* field, const uint8_t* source, uint64_t* value) {
  const void* target = SourcePointer(source, field);
  *value = target ? DBW_PTR_INLINE : 0;
  const bool shared = field->form != DB_PTR_NONZERO_INLINE && field->kind != DB_FIELD_SOUND_BY_NAME &&
                      field->kind != DB_FIELD_FX_BY_NAME && field->kind != DB_FIELD_TEMP_DATA;
  if (!target || !shared) return true;
  uint32_t count = 0;
  uint64_t size = 0;
  if (!Count(w, field, source, &count, &size)) return false;
  const void* kind = DB_GetSharedTargetKind(field);
  auto found = w->written.find(std::make_pair(target, kind));
  const uint64_t need = kind ? count : size;
  if (found != w->written.end() && need <= found->second.room && (kind == nullptr || count > 0)) {
    *value = found->second.stored;
  } else if (!kind) {
    // A string's extent is its text and terminator, which the field's count does not give.
    if (field->kind == DB_FIELD_STRING) size = strlen(static_cast<const char*>(target)) + 1;
    *value = WrittenInside(w, static_cast<const uint8_t*>(target), size, *value);
  }
  // Bytes inside others may lie off the alignment the loader asks of an offset: stored again.
  if (*value != DBW_PTR_INLINE && !DB_IsSharedOffsetAligned(field, *value)) *value = DBW_PTR_INLINE;
  return true;
}

// The stored form of a record's fields: each pointer replaced by what the loader expects (0, the
// inline marker, or a stream offset for a shared target written before). Asset references are
// stored when they are resolved, in the loader's order.
bool PrepareFields(ZoneWriter* w, const DBRecordDef* def, const uint8_t* source, uint8_t* stored) {
  for (int i = 0; i < def->fieldCount; i++) {
    const DBFieldDef* field = &def->fields[i];
    if (field->kind == DB_FIELD_EMBEDDED) {
      for (uint32_t k = 0; k < field->count.fixed; k++) {
        const uint64_t at = field->offset + uint64_t{k} * field->record->size;
        PathEntry entry(w, field->record, source + at, k);
        if (!PrepareFields(w, field->record, source + at, stored + at)) return false;
      }
      continue;
    }
    if (field->kind == DB_FIELD_SELECT) {
      const DBRecordDef* fields = DB_GetSelectedFields(field, source, &w->path);
      if (fields && !PrepareFields(w, fields, source, stored)) return false;
      continue;
    }
    if (field->kind == DB_FIELD_ASSET_REF || field->kind == DB_FIELD_TEMP_RECORD) {
      memset(stored + field->offset, 0, 8 * field->count.fixed);
      continue;
    }
    if (field->kind == DB_FIELD_SOUND_BY_NAME) {
      for (uint32_t k = 0; k < field->count.fixed; k++) {
        const void* sound;
        memcpy(&sound, source + field->offset + uint64_t{k} * 8, 8);
        WriteU64(stored + field->offset + uint64_t{k} * 8, sound ? DBW_PTR_INLINE : 0);
      }
      continue;
    }
    if (!IsPointerField(field->kind)) continue;
    uint64_t value = 0;
    if (!StoredPointer(w, field, source, &value)) return false;
    WriteU64(stored + field->offset, value);
  }
  return true;
}

bool PrepareRecord(ZoneWriter* w, const DBRecordDef* def, const uint8_t* source, uint8_t* stored, uint32_t index = 0) {
  memcpy(stored, source, def->size);
  PathEntry entry(w, def, source, index);
  return PrepareFields(w, def, source, stored);
}

void Patch(ZoneWriter* w, size_t bodyAt, uint64_t value) {
  if (bodyAt != DBW_NOT_IN_FILE) memcpy(&w->body[bodyAt], &value, 8);
}

bool WriteString(ZoneWriter* w, const char* text) {
  w->Note(text, nullptr, w->pos, strlen(text) + 1);
  w->Emit(text, strlen(text) + 1);
  return true;
}

// An array of 8-byte references: stored as a placeholder, each resolved in index order.
bool WriteRefArray(ZoneWriter* w, uint32_t type, const void* const* headers, uint32_t count) {
  const size_t at = w->BodyAt();
  std::vector<uint8_t> zeros(uint64_t{count} * 8);
  w->Emit(zeros.data(), zeros.size());
  for (uint32_t i = 0; i < count; i++) {
    const size_t elementAt = at == DBW_NOT_IN_FILE ? DBW_NOT_IN_FILE : at + uint64_t{i} * 8;
    if (!WriteAssetRef(w, type, headers[i], elementAt)) return false;
  }
  return true;
}

bool WritePointerTarget(ZoneWriter* w, const DBFieldDef* field, const uint8_t* source) {
  const uint8_t* target = static_cast<const uint8_t*>(SourcePointer(source, field));
  uint32_t count = 0;
  uint64_t size = 0;
  if (!Count(w, field, source, &count, &size)) return false;
  w->Align(field->alignment);
  switch (field->kind) {
    case DB_FIELD_DATA:
      w->Note(target, nullptr, w->pos, size);
      w->Emit(target, size);
      return true;
    case DB_FIELD_RECORDS:
      return WriteRecordArray(w, field->record, target, count);
    case DB_FIELD_STRING_ARRAY: {
      const char* const* strings = reinterpret_cast<const char* const*>(target);
      std::vector<uint8_t> stored(size);
      for (uint32_t i = 0; i < count; i++) WriteU64(&stored[uint64_t{i} * 8], strings[i] ? DBW_PTR_INLINE : 0);
      w->Note(target, DB_GetSharedTargetKind(field), w->pos, count);
      w->Emit(stored.data(), size);
      for (uint32_t i = 0; i < count; i++) {
        if (strings[i]) WriteString(w, strings[i]);
      }
      return true;
    }
    case DB_FIELD_SCRIPT_STRING_ARRAY:
      w->Note(target, DB_GetSharedTargetKind(field), w->pos, count);
      w->Emit(target, size);
      return true;
    case DB_FIELD_ASSET_REF_ARRAY:
      w->Note(target, DB_GetSharedTargetKind(field), w->pos, count);
      return WriteRefArray(w, field->assetType, reinterpret_cast<const void* const*>(target), count);
    default:
      return w->Fail("a pointer field of no known kind");
  }
}

const char* AssetName(uint32_t type, const void* header) {
  XAsset asset = {type, const_cast<void*>(header)};
  return DB_GetXAssetName(&asset);
}

// The elements that follow a record's own bytes: the loader reads them where the record ends.
bool WriteTrailing(ZoneWriter* w, const DBFieldDef* field, const DBRecordDef* owner, const RecordAt& r) {
  uint32_t count = 0;
  uint64_t size = 0;
  if (!Count(w, field, r.source, &count, &size)) return false;
  if (w->pos != r.pos + owner->size) return w->Fail(std::string(owner->name) + ": trailing elements must follow the record");
  const uint8_t* elements = r.source + owner->size;
  if (!field->record) {
    w->Emit(elements, size);
    return true;
  }
  std::vector<uint8_t> stored(size);
  for (uint32_t i = 0; i < count; i++) {
    const uint64_t at = uint64_t{i} * field->record->size;
    if (!PrepareRecord(w, field->record, elements + at, &stored[at], i)) return false;
  }
  const RecordAt first = {elements, stored.data(), w->pos, w->BodyAt()};
  w->Emit(stored.data(), size);
  for (uint32_t i = 0; i < count; i++) {
    if (!WriteRecordFields(w, field->record, field->record, Offset(first, uint64_t{i} * field->record->size), i)) {
      return false;
    }
  }
  return true;
}

bool WriteField(ZoneWriter* w, const DBFieldDef* field, const DBRecordDef* owner, const RecordAt& r) {
  if (field->block != DB_NO_BLOCK && !w->Push(field->block)) return false;
  bool ok = true;
  const uint8_t* source = r.source;
  switch (field->kind) {
    case DB_FIELD_EMBEDDED:
      for (uint32_t k = 0; ok && k < field->count.fixed; k++) {
        ok = WriteRecordFields(w, field->record, field->record, Offset(r, field->offset + uint64_t{k} * field->record->size),
                               k);
      }
      break;
    case DB_FIELD_SELECT:
      if (const DBRecordDef* fields = DB_GetSelectedFields(field, source, &w->path)) {
        for (int i = 0; ok && i < fields->fieldCount; i++) ok = WriteField(w, &fields->fields[i], owner, r);
      }
      break;
    case DB_FIELD_ASSET_REF:
      for (uint32_t k = 0; ok && k < field->count.fixed; k++) {
        const void* header;
        memcpy(&header, source + field->offset + uint64_t{k} * 8, 8);
        const size_t at = r.bodyAt == DBW_NOT_IN_FILE ? DBW_NOT_IN_FILE : r.bodyAt + field->offset + uint64_t{k} * 8;
        ok = WriteAssetRef(w, field->assetType, header, at);
      }
      break;
    case DB_FIELD_SOUND_BY_NAME:
      // Each sound is written as its name record: an inline string pointer, then the string.
      for (uint32_t k = 0; k < field->count.fixed; k++) {
        const void* sound;
        memcpy(&sound, source + field->offset + uint64_t{k} * 8, 8);
        if (!sound) continue;
        const char* name = AssetName(field->assetType, sound);
        uint8_t record[8];
        WriteU64(record, name ? DBW_PTR_INLINE : 0);
        w->Align(8);
        w->Emit(record, sizeof(record));
        if (name) WriteString(w, name);
      }
      break;
    case DB_FIELD_FX_BY_NAME:
      if (const void* fx = SourcePointer(source, field)) {
        const char* name = AssetName(field->assetType, fx);
        ok = name ? WriteString(w, name) : w->Fail("an effect named by a header without a name");
      }
      break;
    case DB_FIELD_TEMP_DATA:
      if (const void* data = SourcePointer(source, field)) {
        uint32_t count = 0;
        uint64_t size = 0;
        ok = Count(w, field, source, &count, &size) && w->Push(DBW_BLOCK_TEMP);
        if (ok) {
          w->Align(field->alignment);
          w->Emit(data, size);
          w->Pop();
        }
      }
      break;
    case DB_FIELD_TEMP_RECORD: {
      const size_t at = r.bodyAt == DBW_NOT_IN_FILE ? DBW_NOT_IN_FILE : r.bodyAt + field->offset;
      ok = WriteAliased(w, field->record, field->alignment, SourcePointer(source, field), at);
      break;
    }
    case DB_FIELD_TRAILING:
      ok = WriteTrailing(w, field, owner, r);
      break;
    case DB_FIELD_SCRIPT_STRING:
    case DB_FIELD_ACTION:
      break;
    default: {
      // Anything else stored here is null or an offset to a target already written.
      if (ReadU64(r.stored + field->offset) != DBW_PTR_INLINE) break;
      // An earlier field of the same record may have written the target since it was stored.
      uint64_t value = DBW_PTR_INLINE;
      ok = r.bodyAt == DBW_NOT_IN_FILE || StoredPointer(w, field, source, &value);
      if (ok && value != DBW_PTR_INLINE) {
        Patch(w, r.bodyAt + field->offset, value);
        WriteU64(r.stored + field->offset, value);
      } else if (ok) {
        ok = field->kind == DB_FIELD_STRING ? WriteString(w, static_cast<const char*>(SourcePointer(source, field)))
                                            : WritePointerTarget(w, field, source);
      }
      break;
    }
  }
  if (field->block != DB_NO_BLOCK) w->Pop();
  return ok;
}

// def's fields on the record r, whose own table (for trailing elements) is owner; index is its
// place in its array.
bool WriteRecordFields(ZoneWriter* w, const DBRecordDef* def, const DBRecordDef* owner, const RecordAt& r,
                       uint32_t index) {
  if (++w->nesting > DB_RECORD_MAX_DEPTH) return w->Fail("records nested too deeply");
  PathEntry entry(w, owner, r.source, index);
  bool ok = def->block == DB_NO_BLOCK || w->Push(def->block);
  const bool pushed = ok && def->block != DB_NO_BLOCK;
  for (int i = 0; ok && i < def->fieldCount; i++) ok = WriteField(w, &def->fields[i], owner, r);
  if (pushed) w->Pop();
  w->nesting--;
  return ok;
}

// The array read whole, then each element resolved in index order.
bool WriteRecordArray(ZoneWriter* w, const DBRecordDef* def, const uint8_t* source, uint32_t count) {
  const uint64_t size = uint64_t{count} * def->size;
  std::vector<uint8_t> stored(size);
  for (uint32_t i = 0; i < count; i++) {
    if (!PrepareRecord(w, def, source + uint64_t{i} * def->size, &stored[uint64_t{i} * def->size], i)) return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    w->Note(source + uint64_t{i} * def->size, def, w->pos + uint64_t{i} * def->size, count - i);
  }
  const RecordAt first = {source, stored.data(), w->pos, w->BodyAt()};
  w->Emit(stored.data(), size);
  for (uint32_t i = 0; i < count; i++) {
    if (!WriteRecordFields(w, def, def, Offset(first, uint64_t{i} * def->size), i)) return false;
  }
  return true;
}

// One reference whose stored value lies at bodyAt: the record follows in the temporary block at
// its first reference (with an alias slot when it is referenced again), later references name
// the slot.
bool WriteAliased(ZoneWriter* w, const DBRecordDef* def, uint32_t alignment, const void* header, size_t bodyAt) {
  if (!header) return true;
  if (w->counting && w->uses[header]++ > 0) return true;
  if (!w->counting) {
    auto slot = w->slots.find(header);
    if (slot != w->slots.end()) {
      Patch(w, bodyAt, slot->second);
      return true;
    }
  }
  const bool alias = w->repeated.count(header) != 0;
  if (bodyAt == DBW_NOT_IN_FILE) return w->Fail("an asset reference in memory that is not in the file");
  Patch(w, bodyAt, alias ? DBW_PTR_INLINE_ALIAS : DBW_PTR_INLINE);
  if (!w->Push(DBW_BLOCK_TEMP)) return false;
  w->Align(alignment);
  if (alias) {
    w->Push(DBW_BLOCK_DATA);
    w->Align(8);
    w->slots[header] = (static_cast<uint64_t>(DBW_BLOCK_DATA) << 32) | (w->pos + 1);
    w->Skip(8);
    w->Pop();
  }
  const bool ok = WriteRecordArray(w, def, static_cast<const uint8_t*>(header), 1);
  w->Pop();
  return ok;
}

bool WriteAssetRef(ZoneWriter* w, uint32_t type, const void* header, size_t bodyAt) {
  if (!header) return true;
  const DBAssetDef* def = DB_GetAssetDef(type);
  if (!def) return w->Fail("asset type " + std::to_string(type) + " has no record table");
  if (type == ASSET_TYPE_IMAGE && !w->counting && !w->slots.count(header)) w->images.push_back(header);
  return WriteAliased(w, def->header, def->headerAlignment, header, bodyAt);
}

void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  out->insert(out->end(), p, p + 4);
}

void AppendU64(std::vector<uint8_t>* out, uint64_t v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  out->insert(out->end(), p, p + 8);
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool WriteContent(ZoneWriter* w, const ZoneWriteAsset* assets, int count, const char* const* scriptStrings,
                  int scriptStringCount, const void* rendererState) {
  // Block 3 is entered once for the script strings and the renderer state, then again for the
  // asset list.
  w->Push(DBW_BLOCK_DATA);
  if (scriptStringCount > 0) {
    w->Align(8);
    std::vector<uint8_t> entries;
    for (int i = 0; i < scriptStringCount; i++) AppendU64(&entries, scriptStrings[i] ? DBW_PTR_INLINE : 0);
    w->Emit(entries.data(), entries.size());
    for (int i = 0; i < scriptStringCount; i++) {
      if (scriptStrings[i]) w->Emit(scriptStrings[i], strlen(scriptStrings[i]) + 1);
    }
  }
  if (rendererState) {
    // The asset list's pointer leads to this pointer to the record.
    w->Align(4);
    if (!WriteRecordArray(w, &g_zoneRendererStateRefRecord, reinterpret_cast<const uint8_t*>(&rendererState), 1)) {
      return false;
    }
  }
  w->Pop();
  w->Push(DBW_BLOCK_DATA);
  if (count > 0) {
    w->Align(4);
    const size_t at = w->BodyAt();
    std::vector<uint8_t> list;
    for (int i = 0; i < count; i++) {
      AppendU32(&list, assets[i].type);
      AppendU32(&list, 0);
      AppendU64(&list, 0);
    }
    w->Emit(list.data(), list.size());
    for (int i = 0; i < count; i++) {
      if (!WriteAssetRef(w, assets[i].type, assets[i].header, at + 16 * static_cast<size_t>(i) + 8)) return false;
    }
  }
  w->Pop();
  return true;
}

}  // namespace

bool DB_WriteZonePayload(const ZoneWriteAsset* assets, int count, std::vector<uint8_t>* payload,
                         std::string* error, const char* const* scriptStrings, int scriptStringCount,
                         const void* rendererState, std::vector<const void*>* images) {
  std::set<const void*> repeated;
  {
    auto first = std::make_unique<ZoneWriter>();
    first->counting = true;
    if (!WriteContent(first.get(), assets, count, scriptStrings, scriptStringCount, rendererState)) {
      return SetError(error, first->error);
    }
    for (const auto& [header, uses] : first->uses) {
      if (uses > 1) repeated.insert(header);
    }
  }
  auto w = std::make_unique<ZoneWriter>();
  w->repeated = std::move(repeated);
  if (!WriteContent(w.get(), assets, count, scriptStrings, scriptStringCount, rendererState)) {
    return SetError(error, w->error);
  }

  payload->clear();
  // Zone-memory record: 16 bytes the loader does not read, then the seven block sizes.
  for (int i = 0; i < 2; i++) AppendU64(payload, 0);
  for (int i = 0; i < DBW_BLOCK_COUNT; i++) AppendU64(payload, w->extent[i]);
  // Asset list header: the script strings, the assets, the renderer state.
  AppendU32(payload, static_cast<uint32_t>(scriptStringCount));
  AppendU32(payload, 0);
  AppendU64(payload, scriptStringCount > 0 ? DBW_PTR_INLINE : 0);
  AppendU32(payload, static_cast<uint32_t>(count));
  AppendU32(payload, 0);
  AppendU64(payload, count > 0 ? DBW_PTR_INLINE : 0);
  AppendU64(payload, rendererState ? DBW_PTR_INLINE : 0);
  payload->insert(payload->end(), w->body.begin(), w->body.end());
  if (images) *images = std::move(w->images);
  return true;
}

// ---- compression ----

static bool DB_DeflateZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  uLongf len = compressBound(static_cast<uLong>(size));
  out->resize(len);
  if (compress2(out->data(), &len, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) return false;
  out->resize(len);
  return true;
}

static bool DB_CompressBlocks(const std::vector<uint8_t>& payload, uint8_t codec, std::vector<uint8_t>* out) {
  // One segment holds the whole payload.
  AppendU64(out, payload.size());
  const uint8_t segmentTail[4] = {0, 0, 0, codec};
  out->insert(out->end(), segmentTail, segmentTail + 4);
  for (size_t at = 0; at < payload.size(); at += ZONE_WRITE_BLOCK_SIZE) {
    const size_t n = payload.size() - at < ZONE_WRITE_BLOCK_SIZE ? payload.size() - at : ZONE_WRITE_BLOCK_SIZE;
    std::vector<uint8_t> packed;
    if (codec == DBW_CODEC_ZLIB) {
      if (!DB_DeflateZlib(payload.data() + at, n, &packed)) return false;
    } else {
      packed.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(n))));
      const int len = LZ4_compress_default(reinterpret_cast<const char*>(payload.data() + at),
                                           reinterpret_cast<char*>(packed.data()), static_cast<int>(n),
                                           static_cast<int>(packed.size()));
      if (len <= 0) return false;
      packed.resize(static_cast<size_t>(len));
    }
    const size_t padding = packed.size() % 4 ? 4 - packed.size() % 4 : 0;
    if (packed.size() + padding > DBW_MAX_BLOCK_STORED) return false;
    AppendU32(out, static_cast<uint32_t>(packed.size()));
    AppendU32(out, static_cast<uint32_t>(n));
    out->insert(out->end(), packed.begin(), packed.end());
    out->insert(out->end(), padding, 0);
  }
  return true;
}

static bool DB_CompressPayload(const std::vector<uint8_t>& payload, ZoneWriteCompression mode,
                               std::vector<uint8_t>* out) {
  switch (mode) {
    case ZONE_WRITE_ZLIB_STREAM:
      return DB_DeflateZlib(payload.data(), payload.size(), out);
    case ZONE_WRITE_STORED:
      *out = payload;
      return true;
    case ZONE_WRITE_ZLIB_BLOCKS:
      return DB_CompressBlocks(payload, DBW_CODEC_ZLIB, out);
    case ZONE_WRITE_LZ4_BLOCKS:
      return DB_CompressBlocks(payload, DBW_CODEC_LZ4, out);
  }
  return false;
}

static uint8_t DB_CompressionModeByte(ZoneWriteCompression mode) {
  switch (mode) {
    case ZONE_WRITE_ZLIB_STREAM:
      return 1;
    case ZONE_WRITE_STORED:
      return 3;
    default:
      return 4;
  }
}

// ---- signing ----

static constexpr unsigned long DBW_PSS_SALT_SIZE = 8;

// The PSS salt comes from the digest and the key (the first bytes of an HMAC-SHA-256 of the
// digest under the private key), not from a random source: the same content signed with the
// same key gives the same zone, byte for byte, in every build, and the zone checksum a server
// compares with its clients' is the same for all of them. A verifier takes any salt.
struct DbSaltSource {
  prng_state state;  // first: the library hands this back to the reader
  unsigned char salt[DBW_PSS_SALT_SIZE];
  unsigned long taken;
};

static int DB_SaltNoop(prng_state*) { return CRYPT_OK; }
static int DB_SaltNoEntropy(const unsigned char*, unsigned long, prng_state*) { return CRYPT_OK; }
static int DB_SaltNoExport(unsigned char*, unsigned long*, prng_state*) { return CRYPT_NOP; }
static int DB_SaltNoImport(const unsigned char*, unsigned long, prng_state*) { return CRYPT_NOP; }
static int DB_SaltNoTest() { return CRYPT_NOP; }

static unsigned long DB_SaltRead(unsigned char* out, unsigned long length, prng_state* prng) {
  DbSaltSource* source = reinterpret_cast<DbSaltSource*>(prng);
  const unsigned long left = DBW_PSS_SALT_SIZE - source->taken;
  const unsigned long n = length < left ? length : left;
  memcpy(out, source->salt + source->taken, n);
  source->taken += n;
  return n;
}

static const ltc_prng_descriptor s_dbSaltDescriptor = {
    "q7_pss_salt", 0, DB_SaltNoop, DB_SaltNoEntropy, DB_SaltNoop, DB_SaltRead,
    DB_SaltNoop, DB_SaltNoExport, DB_SaltNoImport, DB_SaltNoTest,
};

static bool DB_SignDigest(const uint8_t digest[32], const ZoneWriteOptions* options, uint8_t signature[256],
                          std::string* error) {
  ltc_mp = ltm_desc;
  const int hashIndex = register_hash(&sha256_desc);
  const int prngIndex = register_prng(&s_dbSaltDescriptor);
  if (hashIndex < 0 || prngIndex < 0) return SetError(error, "the crypto library has no SHA-256");
  DbSaltSource salt = {};
  unsigned char mac[32];
  unsigned long macLength = sizeof(mac);
  if (hmac_memory(hashIndex, options->signingKey, static_cast<unsigned long>(options->signingKeySize), digest, 32,
                  mac, &macLength) != CRYPT_OK) {
    return SetError(error, "the PSS salt cannot be made");
  }
  memcpy(salt.salt, mac, DBW_PSS_SALT_SIZE);
  rsa_key key;
  if (rsa_import(options->signingKey, static_cast<unsigned long>(options->signingKeySize), &key) != CRYPT_OK ||
      key.type != PK_PRIVATE) {
    return SetError(error, "the signing key is not a DER RSA private key");
  }
  unsigned long len = 256;
  const int result = rsa_sign_hash_ex(digest, 32, signature, &len, LTC_PKCS_1_PSS, &salt.state, prngIndex, hashIndex,
                                      DBW_PSS_SALT_SIZE, &key);
  rsa_free(&key);
  if (result != CRYPT_OK || len != 256) return SetError(error, "signing failed (the key must be 2048 bits)");
  return true;
}

// Signed header chunk, then per 512 data chunks a hash block of their digests and the chunks.
static bool DB_SignPayload(std::vector<uint8_t> data, const ZoneWriteOptions* options, std::vector<uint8_t>* out,
                           std::string* error) {
  if (!options->zoneName || strlen(options->zoneName) >= DBW_SIGNED_NAME_SIZE) {
    return SetError(error, "a signed zone's name must be 1 to 31 characters");
  }
  data.resize((data.size() + ZONE_WRITE_CHUNK_SIZE - 1) / ZONE_WRITE_CHUNK_SIZE * ZONE_WRITE_CHUNK_SIZE, 0);
  const size_t chunks = data.size() / ZONE_WRITE_CHUNK_SIZE;
  const size_t hashBlocks = (chunks + DBW_DIGESTS_PER_HASH_BLOCK - 1) / DBW_DIGESTS_PER_HASH_BLOCK;
  if (hashBlocks > DBW_MAX_HASH_BLOCKS) return SetError(error, "payload too large to sign");

  std::vector<uint8_t> header(ZONE_WRITE_CHUNK_SIZE, 0);
  std::vector<uint8_t> body;
  for (size_t n = 0; n < hashBlocks; n++) {
    std::vector<uint8_t> hashBlock(ZONE_WRITE_CHUNK_SIZE, 0);
    const size_t first = n * DBW_DIGESTS_PER_HASH_BLOCK;
    const size_t last = first + DBW_DIGESTS_PER_HASH_BLOCK < chunks ? first + DBW_DIGESTS_PER_HASH_BLOCK : chunks;
    for (size_t c = first; c < last; c++) {
      DB_Sha256(&data[c * ZONE_WRITE_CHUNK_SIZE], ZONE_WRITE_CHUNK_SIZE, &hashBlock[(c - first) * 32]);
    }
    DB_Sha256(hashBlock.data(), hashBlock.size(), &header[336 + 32 * n]);
    body.insert(body.end(), hashBlock.begin(), hashBlock.end());
    body.insert(body.end(), data.begin() + static_cast<ptrdiff_t>(first * ZONE_WRITE_CHUNK_SIZE),
                data.begin() + static_cast<ptrdiff_t>(last * ZONE_WRITE_CHUNK_SIZE));
  }
  memcpy(&header[0], "Y4ffs100", 8);
  memcpy(&header[300], options->zoneName, strlen(options->zoneName));
  DB_Sha256(&header[300], 8144 - 300, &header[12]);
  if (!DB_SignDigest(&header[12], options, &header[44], error)) return false;
  out->insert(out->end(), header.begin(), header.end());
  out->insert(out->end(), body.begin(), body.end());
  return true;
}

bool DB_WrapZonePayload(const std::vector<uint8_t>& payload, const ZoneWriteOptions* options,
                        std::vector<uint8_t>* file, std::string* error) {
  std::vector<uint8_t> compressed;
  if (!DB_CompressPayload(payload, options->compression, &compressed)) return SetError(error, "compression failed");
  const bool sign = options->signingKey != nullptr;
  const char* magic = sign ? "Y4ff0100" : "Y4ffu100";
  file->assign(magic, magic + 8);
  AppendU32(file, ZONE_WRITE_VERSION);
  const uint8_t bytes[4] = {0, DB_CompressionModeByte(options->compression), 0, 0};
  file->insert(file->end(), bytes, bytes + 4);
  AppendU32(file, 0);
  AppendU32(file, 0);
  AppendU32(file, options->streamRecordCount);
  for (uint32_t i = 0; i < options->streamRecordCount; i++) {
    const StreamFileRecord& record = options->streamRecords[i];
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    file->insert(file->end(), bytes, bytes + sizeof(record));
  }
  // The load progress counts the file's bytes against the first size (the zone's data) and
  // the stream bytes after them against the second; the zone file holds no stream parts.
  const size_t sizesAt = file->size();
  AppendU64(file, 0);
  AppendU64(file, 0);
  if (!sign) {
    file->insert(file->end(), compressed.begin(), compressed.end());
  } else if (!DB_SignPayload(std::move(compressed), options, file, error)) {
    return false;
  }
  const uint64_t dataBytes = file->size();
  memcpy(file->data() + sizesAt, &dataBytes, 8);
  memcpy(file->data() + sizesAt + 8, &dataBytes, 8);
  return true;
}

bool DB_WriteZoneFile(const ZoneWriteAsset* assets, int count, const ZoneWriteOptions* options,
                      std::vector<uint8_t>* file, std::string* error) {
  std::vector<uint8_t> payload;
  return DB_WriteZonePayload(assets, count, &payload, error) && DB_WrapZonePayload(payload, options, file, error);
}

// ---- image packs ----

bool DB_WriteImagePack(const ImagePackWritePart* parts, int count, ZoneWriteCompression compression,
                       const uint8_t* signingKey, size_t signingKeySize, std::vector<uint8_t>* file,
                       std::vector<ImagePackWriteRange>* ranges, std::string* error) {
  if (!signingKey) return SetError(error, "an image pack is always signed: give the private key");
  std::vector<uint8_t> data;
  std::vector<uint8_t> index;
  ranges->clear();
  const uint64_t dataStart = 316 + uint64_t(count) * ZONE_PACK_INDEX_BLOCK;
  for (int i = 0; i < count; i++) {
    // The index is searched by start offset, so every part needs bytes of its own.
    if (!parts[i].size) return SetError(error, "part " + std::to_string(i) + " is empty");
    std::vector<uint8_t> in(parts[i].data, parts[i].data + parts[i].size);
    std::vector<uint8_t> packed;
    if (!DB_CompressPayload(in, compression, &packed)) return SetError(error, "compression failed");
    const uint64_t start = dataStart + data.size();
    data.insert(data.end(), packed.begin(), packed.end());
    ranges->push_back({start, dataStart + data.size()});
    const uint32_t check = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), parts[i].data, static_cast<uInt>(parts[i].size)));
    std::vector<uint8_t> record;
    AppendU64(&record, start);
    AppendU32(&record, check);
    AppendU32(&record, 0);
    index.insert(index.end(), record.begin(), record.end());
  }
  uint8_t digest[32];
  DB_Sha256(index.data(), index.size(), digest);
  const ZoneWriteOptions options = {compression, "imagefile", signingKey, signingKeySize};
  uint8_t signature[256];
  if (!DB_SignDigest(digest, &options, signature, error)) return false;
  uint8_t countBlock[ZONE_PACK_INDEX_BLOCK] = {};
  const uint32_t n = static_cast<uint32_t>(count);
  memcpy(countBlock, &n, sizeof(n));
  file->assign(ZONE_MAGIC_SIGNED, ZONE_MAGIC_SIGNED + 8);
  AppendU32(file, 0);
  const size_t countAt = file->size();
  file->resize(countAt + ZONE_PACK_INDEX_BLOCK);
  if (!DB_EncipherPackIndexBlock(countBlock, file->data() + countAt)) return SetError(error, "the pack index key is not usable");
  file->insert(file->end(), digest, digest + 32);
  file->insert(file->end(), signature, signature + 256);
  for (size_t at = 0; at < index.size(); at += ZONE_PACK_INDEX_BLOCK) {
    uint8_t block[ZONE_PACK_INDEX_BLOCK];
    if (!DB_EncipherPackIndexBlock(&index[at], block)) return SetError(error, "the pack index key is not usable");
    file->insert(file->end(), block, block + ZONE_PACK_INDEX_BLOCK);
  }
  file->insert(file->end(), data.begin(), data.end());
  return true;
}
