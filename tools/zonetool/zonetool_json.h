#pragma once
// Asset records from JSON sources, laid out through the engine's record tables: every key of a
// record object is a byte offset into the record. At an offset where the record's table (or the
// field list its plain bytes choose) has a field, the value takes the field's form; anywhere
// else it is plain data, written as a typed value:
//
//   {"u8": 3}  {"i16": [-1, 2]}  {"u32": 7}  {"i32": -2}  {"u64": 5}  {"f32": [0.5, 1]}
//   {"hex": "00ff10"}  {"text": "bytes of this text"}  {"string": "text and its zero byte"}
//   {"zero": 12}
//
// Field forms: a string (string fields; script strings, interned into the zone's list), an
// array of strings (string and script-string arrays), a typed value (the bytes a data pointer
// leads to), an object or an array of objects (sub-records, in place or pointed to), an asset
// name or an array of names (asset references; an asset that the zone does not hold is a
// reference by name to one of another zone), null (no target). A record followed at once by
// its elements takes them under the key "tail". A record may be named with the key "id"; a
// field that points to a record of that table takes the name instead of an object, so that
// one record is stored once however many fields lead to it (the writer stores the others as
// stream offsets or alias slots). Records, names and script strings held in place
// as a fixed array may be given in part: the rest stay zero. Counts that a field names are filled in from
// the array's length when the record does not give them; counts worked out from several fields
// must be given and are checked.
//
// An image header that streams (a streaming kind at 53 that is not 0) may take "parts": for each
// of its stream parts in order, the name of the part file in one of the zone's image packs
// (as its pack list names it), or null for a part without data; parts not listed have no data.
// They become the zone's part records, which the engine reads as the image registers.
//
// {"soundpack": "name"} is the 24-byte stream-file location of a sound of one of the zone's
// sound packs (a "soundpack" manifest line before the asset names it): language word 0, the
// pack's number, 4 zero bytes, then the sound's offset and size in the pack (u64 each).

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text/json.h"
#include "database/zone/db_zone_writer.h"

struct ZoneJsonBuilder {
  // Stable memory for every record, array, string and placeholder built.
  std::deque<std::vector<uint8_t>> blobs;
  std::deque<std::string> texts;
  // The zone's script strings; entry 0 is none.
  std::vector<const char*> scriptStrings = {nullptr};
  std::map<std::string, uint32_t> scriptStringIndex;
  // The stream-file locations of the sound packs' sounds, by name.
  std::map<std::string, std::array<uint8_t, 24>> soundLocations;
  // The assets built, by type and name, for references between them.
  std::map<std::pair<uint32_t, std::string>, void*> assets;
  struct Reference {
    uint8_t* field;
    uint32_t type;
    std::string name;
    bool byName;  // a sound or effect found by name: its header only carries the name
    bool onlyInZone = false;  // left null when the zone holds no such asset
  };
  std::vector<Reference> references;
  // The stream parts of the images that name them, by header.
  std::map<const void*, std::vector<std::optional<std::string>>> imageParts;
  std::string error;
};

constexpr size_t ZONE_JSON_IMAGE_PARTS = 4;

// Storage that lives as long as the zone is being written; null for no elements.
template <typename T>
T* ZoneJson_Keep(ZoneJsonBuilder* builder, const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  std::vector<uint8_t>& blob = builder->blobs.emplace_back(sizeof(T) * items.size());
  memcpy(blob.data(), items.data(), blob.size());
  return reinterpret_cast<T*>(blob.data());
}

// A JSON text parsed: the tokens point into the document's own copy of the text, so it stays
// where it was made.
struct ZoneJsonDocument {
  ZoneJsonDocument() = default;
  ZoneJsonDocument(const ZoneJsonDocument&) = delete;
  ZoneJsonDocument& operator=(const ZoneJsonDocument&) = delete;
  std::string text;
  std::vector<JsonToken> tokens;
  JsonReader reader = {};
  JsonToken* root = nullptr;
};
// False with *error set on a text that is not JSON or whose root is not an object.
bool ZoneJson_ParseObject(const std::string& source, ZoneJsonDocument* doc, std::string* error);

// Reading an author's source: the first failure is kept, prefixed with where the reader was.
class ZoneJsonSourceReader {
 public:
  ZoneJsonSourceReader(const JsonReader* reader, std::string* error) : r_(reader), error_(error) {}
  bool Fail(const std::string& text) {
    if (error_->empty()) *error_ = where_ + text;
    return false;
  }
  void At(const std::string& where) { where_ = where; }
  const std::string& Where() const { return where_; }
  const JsonToken* Member(const JsonToken* object, const char* key) const {
    JsonToken* found = nullptr;
    return Json_FindPath(r_, object, key, &found) ? found : nullptr;
  }
  // A whole number from 1 to most under key; -1 (and the failure kept) otherwise.
  int64_t Count(const JsonToken* object, const char* key, int64_t most) {
    const JsonToken* t = Member(object, key);
    const int64_t n = t && Json_IsInteger(t) ? Json_GetInt64(r_, t) : -1;
    if (n >= 1 && n <= most) return n;
    Fail(std::string("\"") + key + "\" must be a count from 1 to " + std::to_string(most));
    return -1;
  }
  // The first element of a non-empty array under key; null (and the failure kept) otherwise.
  const JsonToken* FirstElement(const JsonToken* object, const char* key) {
    const JsonToken* t = Member(object, key);
    const JsonToken* first = t && Json_GetType(t) == JSON_ARRAY ? Json_GetValue(r_, t) : nullptr;
    if (!first) Fail(std::string("\"") + key + "\" is missing, empty or not an array");
    return first;
  }

 protected:
  const JsonReader* r_;

 private:
  std::string* error_;
  std::string where_;
};

// The header record of one asset from its JSON text; the name goes to the type's name field.
// False with builder->error set on a malformed source.
bool ZoneJson_AddAsset(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, std::string text,
                       std::vector<ZoneWriteAsset>* assets);
// A record of that table from its JSON text (an asset's header when type names its asset type,
// or a record outside the assets, such as the zone's renderer-state record); null with
// builder->error set on a malformed source.
struct DBRecordDef;
uint8_t* ZoneJson_BuildRecord(ZoneJsonBuilder* builder, const DBRecordDef* def, std::string text,
                              uint32_t type = ~0u);
// A header built by hand takes its name and joins the zone's assets; false with builder->error
// set for a second asset of the same type and name.
bool ZoneJson_AddBuiltAsset(ZoneJsonBuilder* builder, uint32_t type, const std::string& name, uint8_t* header,
                            std::vector<ZoneWriteAsset>* assets);
// Resolves the references between the assets once all of them are built.
bool ZoneJson_Link(ZoneJsonBuilder* builder);
// The asset type of a name ("material"), or false.
bool ZoneJson_FindType(const std::string& name, uint32_t* type);
