#pragma once
// Zones of stored records as a content author writes them: JSON sources per asset made into an
// unsigned zone by the zonetool executable, then read by the engine's reader as a zone held in
// memory, on the test's thread. Records are checked at their stored offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../db_test_support.h"
#include "../db_zone_files.h"
#include "../zone/zone_container_writer.h"
#include "core/memory/vmem.h"
#include "database/load/db_records.h"
#include "database/zone/db_stream.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "render/resources/r_buffers.h"
#include "support/expect_error.h"

namespace loadtest {

struct Source {
  std::string type;
  std::string name;
  std::string json;
};

template <typename T>
T At(const void* record, size_t offset) {
  T value;
  memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
  return value;
}

// A copy of a field of a packed record (records lie at 4-byte boundaries: no reference may bind
// to their 8-byte members).
template <typename T>
T Value(T value) {
  return value;
}

inline const uint8_t* PtrAt(const void* record, size_t offset) { return At<const uint8_t*>(record, offset); }
inline const char* TextAt(const void* record, size_t offset) { return At<const char*>(record, offset); }

constexpr uint64_t kInline = 0xFDFDFDFFFFFFFFFFull;
constexpr uint64_t kInlineAlias = 0xFDFDFDFFFFFFFFFEull;
constexpr uint64_t Offset(uint32_t block, uint32_t offset) { return (uint64_t{block} << 32) | (offset + 1); }

// Payload bytes written by hand from the stored layouts.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& U8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  Bytes& U16(uint16_t x) { return Raw(&x, 2); }
  Bytes& U32(uint32_t x) { return Raw(&x, 4); }
  Bytes& U64(uint64_t x) { return Raw(&x, 8); }
  Bytes& Zero(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  Bytes& Text(const char* s) { return Raw(s, strlen(s) + 1); }
  Bytes& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
    return *this;
  }
  // Zone-memory record and asset list header.
  Bytes& Prefix(std::initializer_list<uint64_t> blockSizes, uint32_t scriptStrings, uint32_t assets) {
    U64(0).U64(0);
    for (uint64_t size : blockSizes) U64(size);
    return U32(scriptStrings).U32(0).U64(scriptStrings ? kInline : 0).U32(assets).U32(0).U64(assets ? kInline : 0).U64(0);
  }
};

// The names the renderer was asked to create objects under, in order.
inline std::vector<std::string> CreationNames() {
  const RCreationRecord* records = nullptr;
  const int count = R_GetCreationLog(&records);
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.emplace_back(records[i].name);
  return names;
}

inline uint64_t CreationBytes(const std::string& name) {
  const RCreationRecord* records = nullptr;
  const int count = R_GetCreationLog(&records);
  for (int i = 0; i < count; i++) {
    if (name == records[i].name) return records[i].bytes;
  }
  return UINT64_MAX;
}

class RecordLoadTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    R_ClearCreationLog();
  }

  // The sources made into an unsigned, stored zone; fails the test when zonetool refuses them.
  std::vector<uint8_t> Build(const std::vector<Source>& sources, std::string* toolOutput = nullptr) {
    std::string manifest;
    for (size_t i = 0; i < sources.size(); i++) {
      const std::string file = "src/" + std::to_string(i) + ".json";
      folder.Write(file, sources[i].json);
      manifest += sources[i].type + " " + sources[i].name + " " + file + "\n";
    }
    folder.Write("zone.txt", manifest);
    std::string out;
    const int status = folder.Run("build " + (folder.dir / "zone.txt").string() + " -o " + (folder.dir / "zone.ff").string() +
                                      " --compression stored",
                                  &out);
    if (toolOutput) *toolOutput = out;
    if (status != 0) {
      if (!toolOutput) ADD_FAILURE() << "zonetool: " << out;
      return {};
    }
    return zonetest::ReadFileBytes((folder.dir / "zone.ff").string());
  }

  // The file read as a zone held in memory, into zone slot 1 (or another).
  void Read(const std::vector<uint8_t>& file, const char* name = "records", uint16_t slot = 1) {
    std::vector<uint8_t>& data = slot == 1 ? zoneData : defaultsData;
    data = file;
    ZoneRecord* zone = &g_dbLoad.zones[slot];
    BeginZone(slot, name, 0);
    zone->data = data.data();
    zone->dataSize = data.size();
    VMem_BeginScope(zone->name, 0);
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  }

  // The default assets of the types a test unloads, from a zone of their own in slot 2: a refused
  // zone's assets are replaced by defaults before the clean-up frees those nothing uses.
  void LoadDefaults(const std::vector<Source>& defaults) {
    const std::vector<uint8_t> file = Build(defaults);
    ASSERT_FALSE(file.empty());
    ComErrorJumpPoint jumpPoint;
    try {
      Read(file, "defaults", 2);
      // As the database thread does: the zone's memory stays below the next zone's.
      VMem_EndScope("defaults", 0);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "defaults refused: " << Com_GetErrorText();
      Com_ResetErrorState();
    }
  }

  // A read that must succeed.
  bool Load(const std::vector<Source>& sources) {
    const std::vector<uint8_t> file = Build(sources);
    return !file.empty() && ReadOk(file);
  }

  // The payload of a stored zone file, and an unsigned stored zone file around a payload.
  static std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& file) {
    return std::vector<uint8_t>(file.begin() + kContainerHeader, file.end());
  }
  static std::vector<uint8_t> Wrap(const std::vector<uint8_t>& payload) {
    ZoneWriteOptions options = {ZONE_WRITE_STORED, "records", nullptr, 0};
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(DB_WrapZonePayload(payload, &options, &file, &error)) << error;
    return file;
  }
  // The payload the writer makes of in-memory records.
  static std::vector<uint8_t> Write(const std::vector<ZoneWriteAsset>& assets,
                                    const std::vector<const char*>& scriptStrings = {}) {
    std::vector<uint8_t> payload;
    std::string error;
    EXPECT_TRUE(DB_WriteZonePayload(assets.data(), static_cast<int>(assets.size()), &payload, &error,
                                    scriptStrings.data(), static_cast<int>(scriptStrings.size())))
        << error;
    return payload;
  }
  bool ReadOk(const std::vector<uint8_t>& file) {
    ComErrorJumpPoint jumpPoint;
    try {
      Read(file);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "zone refused: " << Com_GetErrorText();
      Com_ResetErrorState();
      return false;
    }
    return true;
  }

  // A read that must be refused as bad input, leaving no asset of the zone behind.
  void ExpectRefused(const std::vector<uint8_t>& file) {
    Q7_EXPECT_COM_ERROR(Read(file, "bad"), ERR_DROP, "Disc read error 'bad'");
  }

  template <typename T = uint8_t>
  const T* Find(uint32_t type, const char* name) {
    return static_cast<const T*>(DB_FindXAssetHeader(type, name, 0));
  }

  const ZoneMemoryBlock& Block(int index) const { return g_dbLoad.zones[1].memory.blocks[index]; }

  static constexpr size_t kContainerHeader = 44;
  zonefiles::ZoneFolder folder;
  std::vector<uint8_t> zoneData;
  std::vector<uint8_t> defaultsData;
};

}  // namespace loadtest
