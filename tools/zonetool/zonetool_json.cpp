/*
 * Turns JSON objects, whose keys are byte offsets, into the binary records that the DBRecordDef
 * tables describe, and joins them by pointers. ZoneJson_AddAsset parses one source, builds its
 * root record recursively through JsonRecordBuilder, and registers the header under its type and
 * name. While a record grows, its references are kept as offsets; Finalize copies the bytes into
 * the ZoneJsonBuilder and turns those offsets into addresses. Names given with "id" are resolved
 * at the end of one source, asset references in ZoneJson_Link, which has to run after the last
 * asset is added. The builder owns the blobs and texts the records point to, so it must outlive
 * them. Failures return false or null with builder->error set.
 */
#include "zonetool_json.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "core/text/json.h"
#include "database/db_assettypes.h"
#include "database/load/db_records.h"
#include "zonetool_flac.h"

namespace {

constexpr const char* kTailKey = "tail";
constexpr const char* kIdKey = "id";
constexpr const char* kPartsKey = "parts";
// Byte offset in the image header; ReadImageParts accepts "parts" when the byte there is not 0.
constexpr uint32_t kImageStreamingKind = 53;

// A pointer slot that waits for an asset's header. The offset counts from the start of the
// enclosing Built, so Append has to shift it and Finalize turns it into an address.
struct PendingRef {
  size_t offset;
  uint32_t type;
  std::string name;
  // Set for sounds and effects found by name; ZoneJson_Link then names a placeholder without the
  // leading comma.
  bool byName;
};

// A record named by "id", or a pointer field naming one: a record of the table def.
struct RecordName {
  size_t offset;
  std::string name;
  const DBRecordDef* def;
};

// A record (or array) being built: its bytes, the references in it, the records it names and
// those it points to by name, and the count fields that the source gave or that a field
// already set.
struct Built {
  std::vector<uint8_t> bytes;
  std::vector<PendingRef> refs;
  std::vector<RecordName> anchors;
  std::vector<RecordName> recordRefs;
  // Offsets, not values. An offset in here makes SetCount compare the count with the element count
  // instead of writing it.
  std::set<uint32_t> setCounts;
};

// Copies one buffer into another at a given offset and shifts the offsets it carries along. A
// 16-byte element appended at 16 with a reference at 8 leaves that reference at 24. The target
// grows if the bytes reach past its end, which moves its buffer; a record placed inside its
// parent's bounds does not cause that.
void Append(Built* to, Built&& from, size_t at) {
  if (to->bytes.size() < at + from.bytes.size()) to->bytes.resize(at + from.bytes.size());
  memcpy(to->bytes.data() + at, from.bytes.data(), from.bytes.size());
  for (PendingRef& ref : from.refs) {
    ref.offset += at;
    to->refs.push_back(std::move(ref));
  }
  for (RecordName& anchor : from.anchors) {
    anchor.offset += at;
    to->anchors.push_back(std::move(anchor));
  }
  for (RecordName& ref : from.recordRefs) {
    ref.offset += at;
    to->recordRefs.push_back(std::move(ref));
  }
  for (uint32_t count : from.setCounts) to->setCounts.insert(count + static_cast<uint32_t>(at));
}

// Copies bytewise, since a slot in a byte buffer need not be aligned for a 64-bit store.
void PutU64(uint8_t* at, uint64_t value) { memcpy(at, &value, 8); }

class JsonRecordBuilder {
 public:
  JsonRecordBuilder(ZoneJsonBuilder* builder, const JsonReader* reader) : b_(builder), reader_(reader) { path_.depth = 0; }

  // The index is the record's position in its array; it goes into path_ beside the record, where
  // the DB_ count and selection functions receive it.
  bool BuildRecord(const DBRecordDef* def, const JsonToken* object, Built* out, uint32_t index = 0);
  uint8_t* Finalize(Built&& built);
  // Points the fields that name records at them; the names are those of one asset's source.
  bool LinkRecordNames();

  // Keeps the first message, so the innermost cause survives when callers up the chain fail too.
  // Returning false lets a caller report and leave in one statement.
  bool Fail(const std::string& text) {
    if (b_->error.empty()) b_->error = text;
    return false;
  }

 private:
  // The members of one JSON object, sorted by what they address. BuildRecord and ProcessField mark
  // offsets in "used" as they consume them, and what is left unmarked is handled last.
  struct Keys {
    std::map<uint32_t, const JsonToken*> at;
    const JsonToken* tail = nullptr;
    const JsonToken* id = nullptr;
    // Set when the record's table has a trailing field, even if the source gives no tail; a tail
    // without this flag is an error.
    bool tailUsed = false;
    std::set<uint32_t> used;
  };
  struct Named {
    const DBRecordDef* def;
    uint8_t* record;
  };
  // A field that names a record by "id". It is held back until the whole source is built, so a
  // name may be used before the record that carries it, or inside that record.
  struct NameUse {
    uint8_t* field;
    std::string name;
    const DBRecordDef* def;
  };

  bool ReadKeys(const DBRecordDef* def, const JsonToken* object, Keys* keys);
  bool ProcessFields(const DBRecordDef* fields, const DBRecordDef* owner, Keys* keys, Built* out, Built* tail);
  bool ProcessField(const DBFieldDef* field, const DBRecordDef* owner, Keys* keys, Built* out, Built* tail);
  bool SetCount(const DBFieldDef* field, Built* out, uint32_t length);
  bool Typed(const JsonToken* token, std::vector<uint8_t>* bytes);
  bool Flac(const JsonToken* value, std::vector<uint8_t>* bytes);
  bool Records(const DBRecordDef* def, const JsonToken* token, Built* out, uint32_t* count);
  uint8_t* Keep(const std::vector<uint8_t>& bytes);
  const char* KeepText(const char* text);
  uint32_t ScriptString(const char* text);
  bool IsTyped(const JsonToken* token);

  bool RecordByName(const DBFieldDef* field, const JsonToken* token, Built* out);
  // A reference to an asset that an earlier line of the manifest built is linked at once, so
  // that counts the record takes from the referenced header are known while it is built.
  void LinkEarlier(uint32_t type, const char* name, uint8_t* field) {
    auto found = b_->assets.find(std::make_pair(type, std::string(name)));
    if (found != b_->assets.end()) PutU64(field, reinterpret_cast<uint64_t>(found->second));
  }

  ZoneJsonBuilder* b_;
  const JsonReader* reader_;
  // The chain of records under construction, outermost first, with raw pointers to their bytes.
  // Counts and field lists are looked up through it, so a buffer on the path must not be
  // reallocated.
  DBRecordPath path_;
  // Names from "id", local to this object and therefore to one asset's source.
  std::map<std::string, Named> names_;
  std::vector<NameUse> nameUses_;
};

// True for an object with exactly one member whose key is a known kind. {"u8": 1} qualifies;
// {"u8": 1, "u16": 2} does not, nor does a record object, whose keys are offsets.
bool JsonRecordBuilder::IsTyped(const JsonToken* token) {
  if (Json_GetType(token) != JSON_OBJECT) return false;
  const JsonToken* only = Json_GetValue(reader_, token);
  if (!only || Json_NextSibling(reader_, only)) return false;
  static const char* const kKinds[] = {"u8",  "i8",  "u16", "i16",  "u32",    "i32", "u64",
                                       "i64", "f32", "hex", "text", "zero", "string", "flac",
                                       "soundpack"};
  const char* key = Json_GetKey(reader_, only);
  for (const char* kind : kKinds) {
    if (strcmp(key, kind) == 0) return true;
  }
  return false;
}

// Produces the raw bytes of a typed value, replacing what the vector held. The kinds that return
// early come first; the number kinds share the loop at the end.
bool JsonRecordBuilder::Typed(const JsonToken* token, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!IsTyped(token)) return Fail("expected a typed value such as {\"u8\": 1} or {\"hex\": \"00ff\"}");
  const JsonToken* value = Json_GetValue(reader_, token);
  const std::string kind = Json_GetKey(reader_, value);
  if (kind == "hex" || kind == "text" || kind == "string") {
    const char* text = Json_GetString(reader_, value);
    if (!text) return Fail("\"" + kind + "\" takes a string");
    if (kind != "hex") {
      // "string" ends with its zero byte.
      bytes->assign(text, text + strlen(text) + (kind == "string" ? 1 : 0));
      return true;
    }
    const size_t n = strlen(text);
    if (n % 2) return Fail("hex digits come in pairs");
    // Two digits make one byte, so "00ff" gives the bytes 0 and 255, and an empty string gives
    // none.
    for (size_t i = 0; i < n; i += 2) {
      char pair[3] = {text[i], text[i + 1], 0};
      char* end = nullptr;
      const long v = strtol(pair, &end, 16);
      if (*end) return Fail(std::string("not a hex digit pair: ") + pair);
      bytes->push_back(static_cast<uint8_t>(v));
    }
    return true;
  }
  if (kind == "flac") return Flac(value, bytes);
  if (kind == "soundpack") {
    const char* name = Json_GetString(reader_, value);
    if (!name) return Fail("\"soundpack\" takes a sound's name");
    // The bytes come from a table in the builder, so the sound must have been entered there before
    // the line that uses it.
    const auto found = b_->soundLocations.find(name);
    if (found == b_->soundLocations.end())
      return Fail(std::string("no sound '") + name + "' in the zone's sound packs (a \"soundpack\" line names it first)");
    bytes->assign(found->second.begin(), found->second.end());
    return true;
  }
  if (kind == "zero") {
    const int64_t n = Json_GetInt64(reader_, value);
    if (!Json_IsInteger(value) || n < 0 || n > (1 << 30)) return Fail("\"zero\" takes a byte count");
    bytes->assign(static_cast<size_t>(n), 0);
    return true;
  }
  // A single number is treated as a list of one; an empty array gives no bytes and is not an
  // error.
  std::vector<const JsonToken*> numbers;
  if (Json_GetType(value) == JSON_ARRAY) {
    for (const JsonToken* e = Json_GetValue(reader_, value); e; e = Json_NextSibling(reader_, e)) numbers.push_back(e);
  } else {
    numbers.push_back(value);
  }
  // The string, "flac", "soundpack" and "zero" kinds have returned by now, so the remaining width
  // of 4 stands for "u32", "i32" and "f32".
  const size_t width = kind == "u8" || kind == "i8" ? 1 : kind == "u16" || kind == "i16" ? 2 : kind == "u64" || kind == "i64" ? 8 : 4;
  for (const JsonToken* n : numbers) {
    uint8_t element[8] = {};
    if (kind == "f32") {
      if (Json_GetType(n) != JSON_FLOAT && Json_GetType(n) != JSON_INTEGER) return Fail("\"f32\" takes numbers");
      const float f = Json_GetNumber(reader_, n);
      memcpy(element, &f, 4);
    } else {
      if (!Json_IsInteger(n)) return Fail("\"" + kind + "\" takes integers");
      const bool isSigned = kind[0] == 'i';
      // Unsigned values pass through int64_t so that one comparison serves both signs. For "u64"
      // the cast keeps the bits, and the range check below is skipped because its shifts would not
      // fit at width 8.
      const int64_t v = isSigned ? Json_GetInt64(reader_, n) : static_cast<int64_t>(Json_GetUInt64(reader_, n));
      if (width < 8) {
        // For "i16" this gives -32768 to 32767, for "u8" 0 to 255.
        const int64_t lo = isSigned ? -(int64_t{1} << (8 * width - 1)) : 0;
        const int64_t hi = isSigned ? (int64_t{1} << (8 * width - 1)) - 1 : (int64_t{1} << (8 * width)) - 1;
        if (v < lo || v > hi) return Fail("a value out of range for \"" + kind + "\"");
      }
      // Takes the low bytes of the 64-bit value, which come first on a little-endian host.
      memcpy(element, &v, width);
    }
    bytes->insert(bytes->end(), element, element + width);
  }
  return true;
}

// {"flac": {"channels": 1, "rate": 48000, "pcm": {"hex": "..."}}}: the 16-bit little-endian
// samples, interleaved, encoded as the engine's FLAC sounds are.
bool JsonRecordBuilder::Flac(const JsonToken* value, std::vector<uint8_t>* bytes) {
  if (Json_GetType(value) != JSON_OBJECT) return Fail("\"flac\" takes {\"channels\", \"rate\", \"pcm\"}");
  ZtFlacOptions options;
  std::vector<uint8_t> pcm;
  bool havePcm = false;
  for (const JsonToken* e = Json_GetValue(reader_, value); e; e = Json_NextSibling(reader_, e)) {
    const std::string key = Json_GetKey(reader_, e);
    const JsonToken* v = e;  // a member is its own value
    if (key == "channels" || key == "rate") {
      const int64_t n = Json_GetInt64(reader_, v);
      if (!Json_IsInteger(v) || n < 1 || n > 192000) return Fail("\"flac\": \"" + key + "\" takes a positive integer");
      (key == "channels" ? options.channels : options.rate) = static_cast<uint32_t>(n);
    } else if (key == "pcm") {
      // The samples may be given in any typed form, for example {"i16": [0, 100, -100]}, as long
      // as the bytes come out in sample order.
      if (!Typed(v, &pcm)) return false;
      havePcm = true;
    } else {
      return Fail("\"flac\" has no key \"" + key + "\"");
    }
  }
  // Two bytes make a sample: 8 bytes are 4 samples, or 2 per channel in stereo. An odd count would
  // leave half a sample behind.
  if (!havePcm || pcm.size() % 2) return Fail("\"flac\" needs \"pcm\": whole 16-bit samples");
  std::vector<int16_t> samples(pcm.size() / 2);
  memcpy(samples.data(), pcm.data(), pcm.size());
  std::string why;
  if (!ZT_EncodeFlac(samples, options, bytes, &why)) return Fail("\"flac\": " + why);
  return true;
}

// Moves record data into storage that lasts as long as the builder and returns its address. Other
// records store that address, so a blob must not be resized after this returns.
uint8_t* JsonRecordBuilder::Keep(const std::vector<uint8_t>& bytes) {
  // Never empty: a target of no bytes still has an address.
  std::vector<uint8_t>& blob = b_->blobs.emplace_back(bytes);
  if (blob.empty()) blob.push_back(0);
  return blob.data();
}

// The copy is needed because the parsed text and its tokens are gone once ZoneJson_BuildRecord
// returns, while records keep pointing to the string.
const char* JsonRecordBuilder::KeepText(const char* text) { return b_->texts.emplace_back(text).c_str(); }

// Gives a text its number in the zone's script string list. A known text returns its earlier
// number; a new one takes the next position, so with three strings present it gets 3. Records
// store these numbers, so the list must not be reordered.
uint32_t JsonRecordBuilder::ScriptString(const char* text) {
  auto found = b_->scriptStringIndex.find(text);
  if (found != b_->scriptStringIndex.end()) return found->second;
  const uint32_t index = static_cast<uint32_t>(b_->scriptStrings.size());
  b_->scriptStrings.push_back(KeepText(text));
  b_->scriptStringIndex.emplace(text, index);
  return index;
}

// Fixes the bytes at their final address and rebases what was relative to the buffer: asset
// references go to the builder, "id" names and their uses to this object. Call it once the buffer
// is complete. Nested arrays and records are finalized before their parent, which stores the
// address returned.
uint8_t* JsonRecordBuilder::Finalize(Built&& built) {
  uint8_t* at = Keep(built.bytes);
  for (PendingRef& ref : built.refs) b_->references.push_back({at + ref.offset, ref.type, std::move(ref.name), ref.byName});
  for (RecordName& anchor : built.anchors) {
    // A duplicate name does not stop the work here; the error is noted, and LinkRecordNames
    // returns false because of it.
    if (!names_.emplace(anchor.name, Named{anchor.def, at + anchor.offset}).second) {
      Fail("two records named \"" + anchor.name + "\"");
    }
  }
  for (RecordName& ref : built.recordRefs) nameUses_.push_back({at + ref.offset, std::move(ref.name), ref.def});
  return at;
}

// Fills in the fields held back by RecordByName. It has to follow the Finalize of the root record,
// since before that the root's own name and uses are not registered.
bool JsonRecordBuilder::LinkRecordNames() {
  for (const NameUse& use : nameUses_) {
    auto found = names_.find(use.name);
    if (found == names_.end()) return Fail("no record is named \"" + use.name + "\"");
    // Tables are compared by identity, so a record of another table is refused even if it has the
    // same layout.
    if (found->second.def != use.def) {
      return Fail("\"" + use.name + "\" is a " + found->second.def->name + ", the field takes a " + use.def->name);
    }
    PutU64(use.field, reinterpret_cast<uint64_t>(found->second.record));
  }
  // Also reports errors that Finalize noted without returning them.
  return b_->error.empty();
}

// A pointer field given the name of a record of its table that the source names with "id".
bool JsonRecordBuilder::RecordByName(const DBFieldDef* field, const JsonToken* token, Built* out) {
  out->recordRefs.push_back({field->offset, Json_GetString(reader_, token), field->record});
  return true;
}

// Every offset some field of the table, or of a field list it may choose, acts on.
void CollectFieldOffsets(const DBRecordDef* def, std::set<uint32_t>* offsets) {
  for (int i = 0; i < def->fieldCount; i++) {
    const DBFieldDef* field = &def->fields[i];
    // Which list applies is not known yet, since the choice may depend on bytes still to be
    // written, so the offsets of all the lists are gathered.
    if (field->kind == DB_FIELD_SELECT) {
      for (int v = 0; v < field->select->variantCount; v++) CollectFieldOffsets(field->select->variants[v], offsets);
    } else if (field->kind != DB_FIELD_ACTION && field->kind != DB_FIELD_TRAILING) {
      offsets->insert(field->offset);
    }
  }
}

bool JsonRecordBuilder::ReadKeys(const DBRecordDef* def, const JsonToken* object, Keys* keys) {
  if (Json_GetType(object) != JSON_OBJECT) return Fail(std::string(def->name) + ": expected an object");
  for (const JsonToken* e = Json_GetValue(reader_, object); e; e = Json_NextSibling(reader_, e)) {
    const char* key = Json_GetKey(reader_, e);
    if (strcmp(key, kTailKey) == 0) {
      keys->tail = e;
      continue;
    }
    if (strcmp(key, kIdKey) == 0) {
      if (!Json_GetString(reader_, e)) return Fail(std::string(def->name) + ": \"id\" takes a name");
      keys->id = e;
      continue;
    }
    // An image's stream parts go to the zone's part records (ZoneJson_AddAsset), not into it.
    if (strcmp(key, kPartsKey) == 0 && path_.depth == 0 && def == DB_GetAssetDef(ASSET_TYPE_IMAGE)->header) continue;
    // The whole key must be a decimal number. For a record of 24 bytes, "20" is taken, while "24",
    // "0x8" and an empty key are refused.
    char* end = nullptr;
    const unsigned long offset = strtoul(key, &end, 10);
    if (!*key || *end || offset >= def->size) {
      return Fail(std::string(def->name) + ": key \"" + key + "\" is not a byte offset below " + std::to_string(def->size));
    }
    // Keys are compared as numbers: "8" and "08" are the same offset, and the later one replaces
    // the earlier.
    keys->at[static_cast<uint32_t>(offset)] = e;
  }
  return true;
}

// Builds one record in three passes: plain bytes, then the fields of the table, then keys left
// over from field lists that were not chosen. The order matters because the second pass reads
// selectors and counts that the first one wrote.
bool JsonRecordBuilder::BuildRecord(const DBRecordDef* def, const JsonToken* object, Built* out, uint32_t index) {
  // Guards path_.entries, which has a fixed number of places.
  if (path_.depth >= DB_RECORD_MAX_DEPTH) return Fail("records nested too deeply");
  // Whatever the source leaves out stays zero, which for a pointer field is null.
  out->bytes.assign(def->size, 0);
  Keys keys;
  if (!ReadKeys(def, object, &keys)) return false;
  if (keys.id) out->anchors.push_back({0, Json_GetString(reader_, keys.id), def});
  std::set<uint32_t> fieldOffsets;
  CollectFieldOffsets(def, &fieldOffsets);
  // Plain bytes first: what a field list is chosen by and the counts the source gives.
  for (const auto& [offset, token] : keys.at) {
    if (fieldOffsets.count(offset)) continue;
    std::vector<uint8_t> bytes;
    if (!IsTyped(token)) {
      return Fail(std::string(def->name) + " at " + std::to_string(offset) +
                  ": no field here, and plain bytes take a typed value such as {\"u8\": 1}");
    }
    if (!Typed(token, &bytes)) return false;
    // Eight bytes at offset 20 of a 24-byte record would end at 28 and are refused.
    if (offset + bytes.size() > def->size) return Fail(std::string(def->name) + ": bytes past the record at " + std::to_string(offset));
    memcpy(out->bytes.data() + offset, bytes.data(), bytes.size());
    // Marks the offset as given by the source, so that SetCount checks a count there. The mark
    // covers the key's own offset alone, not the further bytes of a longer value.
    out->setCounts.insert(offset);
    keys.used.insert(offset);
  }
  // Trailing elements gather in a buffer of their own: appending them to the record now could
  // reallocate the bytes that path_ points to.
  Built tail;
  path_.entries[path_.depth++] = {def, out->bytes.data(), index};
  const bool ok = ProcessFields(def, def, &keys, out, &tail);
  // Taken off the path before the result is looked at, so the depth is right on failure too, and
  // before the tail is appended, which may move the bytes.
  path_.depth--;
  if (!ok) return false;
  for (const auto& [offset, token] : keys.at) {
    if (keys.used.count(offset)) continue;
    // A field of a list this record does not choose: plain bytes, when typed.
    std::vector<uint8_t> bytes;
    if (!IsTyped(token) || !Typed(token, &bytes) || offset + bytes.size() > def->size) {
      return Fail(std::string(def->name) + " at " + std::to_string(offset) + ": no field of this record takes it");
    }
    memcpy(out->bytes.data() + offset, bytes.data(), bytes.size());
  }
  if (keys.tail && !keys.tailUsed) return Fail(std::string(def->name) + ": nothing follows this record (\"tail\")");
  // The elements start directly behind the fixed part: a 32-byte record with three 8-byte elements
  // becomes 56 bytes. Callers recognize a record with a tail by this larger size.
  if (!tail.bytes.empty()) Append(out, std::move(tail), def->size);
  return true;
}

// Runs the fields in table order, which decides what later fields can rely on: counts and bytes
// set by earlier ones are visible to them. The owner differs from the field list when a selected
// list is processed; the offsets are the owner's in both cases.
bool JsonRecordBuilder::ProcessFields(const DBRecordDef* fields, const DBRecordDef* owner, Keys* keys, Built* out,
                                      Built* tail) {
  for (int i = 0; i < fields->fieldCount; i++) {
    if (!ProcessField(&fields->fields[i], owner, keys, out, tail)) return false;
  }
  return true;
}

// Reconciles the number of elements in the source with the count the record stores. A fixed count
// must match, a plain integer count is written or checked, and any other kind is computed from the
// record and compared.
bool JsonRecordBuilder::SetCount(const DBFieldDef* field, Built* out, uint32_t length) {
  const DBCount& c = field->count;
  uint8_t* record = out->bytes.data();
  int width = 0;
  switch (c.kind) {
    case DB_COUNT_FIXED:
      if (length != c.fixed) return Fail("the field takes exactly " + std::to_string(c.fixed) + " elements");
      return true;
    case DB_COUNT_U8:
      width = 1;
      break;
    case DB_COUNT_U16:
    case DB_COUNT_I16:
      width = 2;
      break;
    case DB_COUNT_I32:
    case DB_COUNT_U32:
      width = 4;
      break;
    default: {
      // Such a count has no single place to write to, so the values it is computed from must
      // already be in the record or in one of those around it.
      uint32_t expected = 0;
      if (!DB_GetFieldCount(field, record, &path_, &expected)) return Fail("the record's counts are out of range");
      if (expected != length) {
        return Fail("the record's counts give " + std::to_string(expected) + " elements at offset " +
                    std::to_string(field->offset) + ", the source has " + std::to_string(length));
      }
      return true;
    }
  }
  // The stored number leaves out the base: with a base of 1, four elements are stored as 3.
  // Checking first keeps the subtraction from wrapping below zero.
  if (length < c.fixed) return Fail("fewer elements than the count's base at offset " + std::to_string(field->offset));
  const uint64_t value = length - c.fixed;
  const bool isSigned = c.kind == DB_COUNT_I16 || c.kind == DB_COUNT_I32;
  // The largest number the count can hold: 255 for one byte, 32767 for a signed and 65535 for an
  // unsigned 16-bit count. The 4-byte unsigned case is written out separately.
  const uint64_t limit = isSigned ? (uint64_t{1} << (8 * width - 1)) - 1 : (width == 4 ? UINT32_MAX : (uint64_t{1} << (8 * width)) - 1);
  if (value > limit) return Fail("too many elements for the count at offset " + std::to_string(c.offset));
  // Several arrays may share one count. The first one writes it, and the next must have the same
  // length: after an array of 3, one of 2 is refused.
  if (out->setCounts.count(c.offset)) {
    uint32_t stored = 0;
    if (!DB_GetFieldCount(field, record, &path_, &stored)) return Fail("a count out of range");
    if (stored != length) {
      return Fail("the count at offset " + std::to_string(c.offset) + " gives " + std::to_string(stored) +
                  " elements, the field at " + std::to_string(field->offset) + " has " + std::to_string(length));
    }
    return true;
  }
  memcpy(record + c.offset, &value, static_cast<size_t>(width));
  out->setCounts.insert(c.offset);
  return true;
}

// An object for one record, or an array of objects; the elements laid out one after the other.
bool JsonRecordBuilder::Records(const DBRecordDef* def, const JsonToken* token, Built* out, uint32_t* count) {
  std::vector<const JsonToken*> elements;
  if (Json_GetType(token) == JSON_ARRAY) {
    for (const JsonToken* e = Json_GetValue(reader_, token); e; e = Json_NextSibling(reader_, e)) elements.push_back(e);
  } else {
    elements.push_back(token);
  }
  *count = static_cast<uint32_t>(elements.size());
  for (uint32_t i = 0; i < *count; i++) {
    Built element;
    if (!BuildRecord(def, elements[i], &element, i)) return false;
    // In an array the elements lie def->size bytes apart, and a tail behind one of them would push
    // the next off its place.
    if (element.bytes.size() != def->size && *count > 1) {
      return Fail(std::string(def->name) + ": only a record on its own can be followed by elements");
    }
    Append(out, std::move(element), out->bytes.size());
  }
  return true;
}

// Handles one table entry: takes the JSON value at its offset, stores what it stands for and
// settles the field's count. Referenced data goes into blobs of its own, embedded records into
// this record's bytes, trailing elements into the tail buffer.
bool JsonRecordBuilder::ProcessField(const DBFieldDef* field, const DBRecordDef* owner, Keys* keys, Built* out,
                                     Built* tail) {
  const std::string at = std::string(owner->name) + " at " + std::to_string(field->offset) + ": ";
  if (field->kind == DB_FIELD_SELECT) {
    // The choice is made from the bytes written so far and the records around this one. No list
    // for the present values is a valid outcome, and the record then has no fields here.
    const DBRecordDef* fields = DB_GetSelectedFields(field, out->bytes.data(), &path_);
    return !fields || ProcessFields(fields, owner, keys, out, tail);
  }
  if (field->kind == DB_FIELD_ACTION) return true;
  if (field->kind == DB_FIELD_TRAILING) {
    keys->tailUsed = true;
    // Without a tail the count still has to agree with zero elements, so a source that gives a
    // count of 2 and no "tail" is refused.
    if (!keys->tail || Json_GetType(keys->tail) == JSON_NULL) return SetCount(field, out, 0);
    uint32_t count = 0;
    if (field->record) {
      if (!Records(field->record, keys->tail, tail, &count)) return false;
    } else {
      if (!Typed(keys->tail, &tail->bytes)) return false;
      // With 8-byte elements, 16 bytes are two elements and 12 are an error.
      if (tail->bytes.size() % field->elementSize) return Fail(at + "the trailing bytes are not whole elements");
      count = static_cast<uint32_t>(tail->bytes.size() / field->elementSize);
    }
    return SetCount(field, out, count);
  }
  auto found = keys->at.find(field->offset);
  // An absent key leaves the slot zero. When two fields act on the same offset, the one that comes
  // first in the table takes the value.
  if (found == keys->at.end() || keys->used.count(field->offset)) return true;
  const JsonToken* token = found->second;
  keys->used.insert(field->offset);
  // An explicit null counts as consumed and leaves both the pointer and the count alone, so a
  // count the source gave as plain bytes stays as it is.
  if (Json_GetType(token) == JSON_NULL) return true;
  uint8_t* record = out->bytes.data();
  uint8_t* slot = record + field->offset;
  std::vector<const JsonToken*> items;
  // Gathers the value as a list, so that fields with a single place can be written without
  // brackets. It returns false for a lone value where an array is required.
  auto listItems = [&](bool allowSingle) {
    items.clear();
    if (Json_GetType(token) == JSON_ARRAY) {
      for (const JsonToken* e = Json_GetValue(reader_, token); e; e = Json_NextSibling(reader_, e)) items.push_back(e);
      return true;
    }
    if (allowSingle) items.push_back(token);
    return allowSingle;
  };
  switch (field->kind) {
    case DB_FIELD_STRING: {
      const char* text = Json_GetString(reader_, token);
      if (!text) return Fail(at + "expected a string");
      PutU64(slot, reinterpret_cast<uint64_t>(KeepText(text)));
      return true;
    }
    case DB_FIELD_SCRIPT_STRING: {
      // Fewer strings than places are allowed; the remaining places stay zero.
      if (!listItems(true) || items.size() > field->count.fixed) {
        return Fail(at + "expected at most " + std::to_string(field->count.fixed) + " script string(s)");
      }
      for (size_t i = 0; i < items.size(); i++) {
        const char* text = Json_GetString(reader_, items[i]);
        if (!text) return Fail(at + "expected a string");
        const uint32_t index = ScriptString(text);
        memcpy(slot + 4 * i, &index, 4);
      }
      return true;
    }
    case DB_FIELD_STRING_ARRAY:
    case DB_FIELD_SCRIPT_STRING_ARRAY:
    case DB_FIELD_ASSET_REF_ARRAY: {
      if (!listItems(false)) return Fail(at + "expected an array");
      Built array;
      // Script strings are stored as 4-byte numbers, the other two kinds as 8-byte pointers.
      const size_t width = field->kind == DB_FIELD_SCRIPT_STRING_ARRAY ? 4 : 8;
      array.bytes.assign(items.size() * width, 0);
      for (size_t i = 0; i < items.size(); i++) {
        const bool isNull = Json_GetType(items[i]) == JSON_NULL;
        const char* text = Json_GetString(reader_, items[i]);
        // Null leaves an empty pointer in a string or asset array and still counts as an element:
        // ["a", null] has length 2. Script strings have no such empty form here.
        if (!text && !(isNull && field->kind != DB_FIELD_SCRIPT_STRING_ARRAY)) return Fail(at + "expected strings");
        if (isNull) continue;
        if (field->kind == DB_FIELD_STRING_ARRAY) {
          PutU64(&array.bytes[i * 8], reinterpret_cast<uint64_t>(KeepText(text)));
        } else if (field->kind == DB_FIELD_SCRIPT_STRING_ARRAY) {
          const uint32_t index = ScriptString(text);
          memcpy(&array.bytes[i * 4], &index, 4);
        } else {
          // The offset is relative to the new array, not to the record; Finalize turns it into the
          // address of the element.
          array.refs.push_back({i * 8, field->assetType, text, false});
          LinkEarlier(field->assetType, text, &array.bytes[i * 8]);
        }
      }
      PutU64(out->bytes.data() + field->offset, reinterpret_cast<uint64_t>(Finalize(std::move(array))));
      return SetCount(field, out, static_cast<uint32_t>(items.size()));
    }
    case DB_FIELD_DATA:
    case DB_FIELD_TEMP_DATA: {
      std::vector<uint8_t> bytes;
      if (!Typed(token, &bytes)) return false;
      if (bytes.size() % field->elementSize) return Fail(at + "the bytes are not whole elements");
      PutU64(slot, reinterpret_cast<uint64_t>(Keep(bytes)));
      return SetCount(field, out, static_cast<uint32_t>(bytes.size() / field->elementSize));
    }
    case DB_FIELD_RECORDS: {
      // A string names one record kept elsewhere in the source, so the field has a length of 1.
      if (Json_GetString(reader_, token)) return RecordByName(field, token, out) && SetCount(field, out, 1);
      Built records;
      uint32_t count = 0;
      if (!Records(field->record, token, &records, &count)) return false;
      PutU64(out->bytes.data() + field->offset, reinterpret_cast<uint64_t>(Finalize(std::move(records))));
      return SetCount(field, out, count);
    }
    case DB_FIELD_EMBEDDED: {
      if (!listItems(true) || items.size() > field->count.fixed) {
        return Fail(at + "expected at most " + std::to_string(field->count.fixed) + " record(s)");
      }
      for (size_t i = 0; i < items.size(); i++) {
        Built element;
        if (!BuildRecord(field->record, items[i], &element, static_cast<uint32_t>(i))) return false;
        // A tail would spill over whatever follows the embedded record in its parent.
        if (element.bytes.size() != field->record->size) return Fail(at + "a record in place cannot be followed by elements");
        // Overwrites the record's own place in the parent. With records of 16 bytes in a field at
        // 32, the second one lands at 48.
        Append(out, std::move(element), field->offset + i * field->record->size);
      }
      return true;
    }
    case DB_FIELD_ASSET_REF: {
      if (!listItems(true) || items.size() > field->count.fixed) {
        return Fail(at + "expected at most " + std::to_string(field->count.fixed) + " asset name(s)");
      }
      for (size_t i = 0; i < items.size(); i++) {
        if (Json_GetType(items[i]) == JSON_NULL) continue;
        const char* name = Json_GetString(reader_, items[i]);
        if (!name) return Fail(at + "expected an asset name");
        // The reference is recorded even when LinkEarlier finds the asset; ZoneJson_Link looks it
        // up again and writes the same header.
        out->refs.push_back({field->offset + i * 8, field->assetType, name, false});
        LinkEarlier(field->assetType, name, slot + i * 8);
      }
      return true;
    }
    case DB_FIELD_SOUND_BY_NAME: {
      if (!listItems(true) || items.size() > field->count.fixed) {
        return Fail(at + "expected at most " + std::to_string(field->count.fixed) + " sound name(s)");
      }
      for (size_t i = 0; i < items.size(); i++) {
        if (Json_GetType(items[i]) == JSON_NULL) continue;
        const char* name = Json_GetString(reader_, items[i]);
        if (!name) return Fail(at + "expected a name");
        // Recorded with byName set and not linked early, so the slot stays zero until
        // ZoneJson_Link.
        out->refs.push_back({field->offset + i * 8, field->assetType, name, true});
      }
      return true;
    }
    case DB_FIELD_FX_BY_NAME: {
      const char* name = Json_GetString(reader_, token);
      if (!name) return Fail(at + "expected a name");
      out->refs.push_back({field->offset, field->assetType, name, true});
      return true;
    }
    case DB_FIELD_TEMP_RECORD: {
      // This kind of field points to a single record and has no count to settle.
      if (Json_GetString(reader_, token)) return RecordByName(field, token, out);
      Built record;
      if (!BuildRecord(field->record, token, &record)) return false;
      if (record.bytes.size() != field->record->size) return Fail(at + "the record cannot be followed by elements");
      PutU64(slot, reinterpret_cast<uint64_t>(Finalize(std::move(record))));
      return true;
    }
    default:
      return Fail(at + "no value is taken here");
  }
}

// The "parts" of an image header: for each stream part in order, the name of its part file in
// one of the zone's image packs, or null for a part without data.
bool ReadImageParts(ZoneJsonBuilder* builder, const JsonReader* reader, const JsonToken* root, const uint8_t* header) {
  const JsonToken* parts = nullptr;
  for (const JsonToken* e = Json_GetValue(reader, root); e; e = Json_NextSibling(reader, e)) {
    if (strcmp(Json_GetKey(reader, e), kPartsKey) == 0) parts = e;
  }
  if (!parts) return true;
  if (!header[kImageStreamingKind]) {
    builder->error = "\"parts\" belongs to a streamed image (a streaming kind at 53 that is not 0)";
    return false;
  }
  if (Json_GetType(parts) != JSON_ARRAY) {
    builder->error = "\"parts\" takes a list of part file names (or null for a part without data)";
    return false;
  }
  std::vector<std::optional<std::string>> names;
  for (const JsonToken* e = Json_GetValue(reader, parts); e; e = Json_NextSibling(reader, e)) {
    const char* name = Json_GetString(reader, e);
    if (!name && Json_GetType(e) != JSON_NULL) {
      builder->error = "\"parts\" takes a list of part file names (or null for a part without data)";
      return false;
    }
    names.push_back(name ? std::optional<std::string>(name) : std::nullopt);
  }
  if (names.size() > ZONE_JSON_IMAGE_PARTS) {
    builder->error = "\"parts\" names " + std::to_string(names.size()) + " parts; an image has at most " +
                     std::to_string(ZONE_JSON_IMAGE_PARTS);
    return false;
  }
  // Keyed by the header's final address, so this has to run after Finalize.
  builder->imageParts[header] = std::move(names);
  return true;
}

}  // namespace

// The type number is the position of the name in the table. On failure *type is left untouched.
bool ZoneJson_FindType(const std::string& name, uint32_t* type) {
  for (uint32_t t = 0; t < ASSET_TYPE_COUNT; t++) {
    if (name == g_assetTypeNames[t]) {
      *type = t;
      return true;
    }
  }
  return false;
}

// Parses twice: without a token buffer to learn the number of tokens, then into a buffer of
// exactly that size. The reader and root refer to the text and tokens held in the document, so
// these must stay unchanged while the result is in use.
bool ZoneJson_ParseObject(const std::string& source, ZoneJsonDocument* doc, std::string* error) {
  // The reader changes the text in place: the counting pass reads a copy.
  doc->text = source;
  Json_ReaderInit(&doc->reader, doc->text.data(), static_cast<uint32_t>(doc->text.size()), nullptr, 0);
  const int32_t count = Json_Parse(&doc->reader, nullptr);
  if (count < 0) {
    *error = "not valid JSON";
    return false;
  }
  doc->text = source;
  doc->tokens.assign(static_cast<size_t>(count), JsonToken{});
  Json_ReaderInit(&doc->reader, doc->text.data(), static_cast<uint32_t>(doc->text.size()), doc->tokens.data(), count);
  doc->root = nullptr;
  if (Json_Parse(&doc->reader, &doc->root) < 0 || !doc->root || Json_GetType(doc->root) != JSON_OBJECT) {
    *error = "not a JSON object";
    return false;
  }
  return true;
}

// Turns one JSON source into a finished record and returns its address in the builder, or null
// with the error set. The text is taken by value because parsing alters it. The type matters for
// images alone, which may carry "parts".
uint8_t* ZoneJson_BuildRecord(ZoneJsonBuilder* builder, const DBRecordDef* def, std::string text, uint32_t type) {
  // The reader changes the text in place: the counting pass reads a copy.
  std::string counted = text;
  JsonReader reader;
  Json_ReaderInit(&reader, counted.data(), static_cast<uint32_t>(counted.size()), nullptr, 0);
  const int32_t count = Json_Parse(&reader, nullptr);
  if (count < 0) {
    builder->error = "not valid JSON";
    return nullptr;
  }
  std::vector<JsonToken> tokens(static_cast<size_t>(count));
  Json_ReaderInit(&reader, text.data(), static_cast<uint32_t>(text.size()), tokens.data(), count);
  JsonToken* root = nullptr;
  if (Json_Parse(&reader, &root) < 0 || !root) {
    builder->error = "not valid JSON";
    return nullptr;
  }
  JsonRecordBuilder records(builder, &reader);
  Built header;
  if (!records.BuildRecord(def, root, &header)) return nullptr;
  // The header must have exactly the table's size, so a root record with a tail is refused.
  if (header.bytes.size() != def->size) {
    records.Fail("a header cannot be followed by elements");
    return nullptr;
  }
  uint8_t* at = records.Finalize(std::move(header));
  if (!records.LinkRecordNames()) return nullptr;
  if (type == ASSET_TYPE_IMAGE && !ReadImageParts(builder, &reader, root, at)) return nullptr;
  return at;
}

// Builds the header for the type's table and registers it. With no table for the type there is
// nothing to lay the record out by.
bool ZoneJson_AddAsset(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, std::string text,
                       std::vector<ZoneWriteAsset>* assets) {
  const DBAssetDef* def = DB_GetAssetDef(type);
  if (!def) {
    builder->error = std::string("asset type '") + g_assetTypeNames[type] + "' has no stored record";
    return false;
  }
  uint8_t* at = ZoneJson_BuildRecord(builder, def->header, std::move(text), type);
  return at && ZoneJson_AddBuiltAsset(builder, type, name, at, assets);
}

// Registers a finished header, whether it came from JSON or was made by other code. The name is
// written into the header from a copy the builder owns. From here on, LinkEarlier can find the
// asset for the sources that follow.
bool ZoneJson_AddBuiltAsset(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, uint8_t* header,
                            std::vector<ZoneWriteAsset>* assets) {
  XAsset asset = {type, header};
  DB_SetXAssetName(&asset, builder->texts.emplace_back(name).c_str());
  // Type and name together form the key, so an image and a material may share a name. A duplicate
  // is not added to the list of assets.
  if (!builder->assets.emplace(std::make_pair(type, name), header).second) {
    builder->error = "a second asset of the same type and name";
    return false;
  }
  assets->push_back({type, header});
  return true;
}

// Writes the header address into the recorded reference fields. Call it after the last asset has
// been added; an asset missing by then gets a placeholder or, with onlyInZone, leaves the field as
// it is.
bool ZoneJson_Link(ZoneJsonBuilder* builder) {
  // Assets the zone does not hold: a header carrying only the name, one per asset.
  std::map<std::tuple<uint32_t, std::string, bool>, void*> placeholders;
  for (const ZoneJsonBuilder::Reference& ref : builder->references) {
    void* header = nullptr;
    auto found = builder->assets.find(std::make_pair(ref.type, ref.name));
    if (found != builder->assets.end()) {
      header = found->second;
    } else if (ref.onlyInZone) {
      continue;
    } else {
      // byName is part of the key because the two forms carry different names. Two plain
      // references to "wood" share one placeholder named ",wood", while a by-name reference of
      // that type gets another, named "wood".
      auto key = std::make_tuple(ref.type, ref.name, ref.byName);
      auto made = placeholders.find(key);
      if (made == placeholders.end()) {
        // Zeroed and as large as a full header of the type, so that the name can be set in its
        // usual place.
        std::vector<uint8_t>& blob = builder->blobs.emplace_back(DB_GetXAssetTypeSize(ref.type), 0);
        // A reference by name to another zone's asset begins with ','; a sound or effect found
        // by name is written as its name alone.
        const std::string& name = builder->texts.emplace_back(ref.byName ? ref.name : "," + ref.name);
        XAsset asset = {ref.type, blob.data()};
        DB_SetXAssetName(&asset, name.c_str());
        made = placeholders.emplace(key, blob.data()).first;
      }
      header = made->second;
    }
    memcpy(ref.field, &header, 8);
  }
  return true;
}
