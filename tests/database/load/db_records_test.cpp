// The record tables through the writer and the engine's reader: every compression mode, signed
// and unsigned, the records of script, text and data assets, and stored counts that do not fit.

#include "database/load/db_records.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../db_test_support.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "database/db_rawfile.h"
#include "database/db_stringtable.h"
#include "database/zone/db_stream.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "support/expect_error.h"

namespace {

std::string ReadKey(const char* file) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RawFile MakeRawFile(const char* name, const std::string& text, std::vector<uint8_t>* packed) {
  uLongf len = compressBound(static_cast<uLong>(text.size()));
  packed->resize(len);
  compress2(packed->data(), &len, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
  packed->resize(len);
  return {name, static_cast<uint32_t>(len), static_cast<uint32_t>(text.size()),
          reinterpret_cast<const char*>(packed->data())};
}

// Header records of the tables' types as a zone source would hold them.
struct Sources {
  std::vector<uint8_t> packed;
  RawFile raw;
  StringTableCell cells[6];
  StringTable table;
  const char* localize[2] = {"Hello there", "GREETING"};
  const char* constStrings[3] = {"alpha", nullptr, "gamma"};
  uint8_t netConst[32] = {};
  uint8_t script[40] = {};
  uint8_t scriptCompressed[5] = {1, 2, 3, 4, 5};
  uint8_t scriptCode[3] = {9, 9, 9};

  Sources() {
    raw = MakeRawFile("config/test.cfg", "set a 1\nset b 2\n", &packed);
    const char* texts[6] = {"id", "name", "1", "One", "2", nullptr};
    for (int i = 0; i < 6; i++) cells[i] = {texts[i], texts[i] ? StringTable_HashString(texts[i]) : 0, 0};
    table = {"mp/test.csv", 2, 3, cells};
    Put(netConst, 0, "consts");
    uint32_t count = 3;
    memcpy(netConst + 16, &count, 4);
    Put(netConst, 24, constStrings);
    Put(script, 0, "scripts/a");
    int32_t sizes[2] = {5, 3};
    memcpy(script + 8, &sizes[0], 4);
    memcpy(script + 16, &sizes[1], 4);
    Put(script, 24, scriptCompressed);
    Put(script, 32, scriptCode);
  }
  static void Put(uint8_t* record, int at, const void* pointer) { memcpy(record + at, &pointer, 8); }

  std::vector<ZoneWriteAsset> Assets() {
    return {{ASSET_TYPE_RAWFILE, &raw},
            {ASSET_TYPE_STRINGTABLE, &table},
            {ASSET_TYPE_LOCALIZE, localize},
            {ASSET_TYPE_NETCONSTSTRINGS, netConst},
            {ASSET_TYPE_SCRIPTFILE, script}};
  }
};

class ZoneRoundTripTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    static const bool scratchReady = (Scratch_Init(), true);
    (void)scratchReady;
    publicKey = ReadKey("zone_signing_public.der");
    privateKey = ReadKey("zone_signing_private.der");
    DB_SetZonePublicKey(reinterpret_cast<const uint8_t*>(publicKey.data()), publicKey.size());
  }

  std::vector<uint8_t> Write(const std::vector<ZoneWriteAsset>& assets, ZoneWriteCompression mode, bool sign,
                             const char* name = "roundtrip") {
    ZoneWriteOptions options = {mode, name, sign ? reinterpret_cast<const uint8_t*>(privateKey.data()) : nullptr,
                                privateKey.size()};
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(DB_WriteZoneFile(assets.data(), static_cast<int>(assets.size()), &options, &file, &error)) << error;
    return file;
  }

  // The file as a zone held in memory, read on this thread into zone slot 1.
  void Read(const std::vector<uint8_t>& file, const char* name = "roundtrip") {
    zoneData = file;
    ZoneRecord* zone = &g_dbLoad.zones[1];
    BeginZone(1, name, 0);
    zone->data = zoneData.data();
    zone->dataSize = zoneData.size();
    VMem_BeginScope(zone->name, 0);
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  }

  // A read that must succeed; its error text is the failure otherwise.
  void ReadOk(const std::vector<uint8_t>& file, const char* name = "roundtrip") {
    ComErrorJumpPoint jumpPoint;
    try {
      Read(file, name);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "zone refused: " << Com_GetErrorText();
      Com_ResetErrorState();
    }
  }

  template <typename T>
  const T* Find(uint32_t type, const char* name) {
    return static_cast<const T*>(DB_FindXAssetHeader(type, name, 0));
  }

  // The first zone a process reads fixes its compression mode: each case runs in a process of
  // its own and passes when that process finds nothing wrong.
  template <typename F>
  void InOwnProcess(F body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          body();
          fflush(stdout);
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }

  // The payload, stored as zone "bad", must be refused and its asset left unregistered.
  void ExpectRefused(const std::vector<uint8_t>& payload, uint32_t type, const char* assetName) {
    ZoneWriteOptions options = {ZONE_WRITE_STORED, "bad", nullptr, 0};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(DB_WrapZonePayload(payload, &options, &file, &error)) << error;
    InOwnProcess([&] {
      ResetDatabase();
      ComErrorJumpPoint jumpPoint;
      Q7_EXPECT_COM_ERROR(Read(file, "bad"), ERR_DROP, "Disc read error 'bad'");
      EXPECT_FALSE(DB_XAssetExists(type, assetName));
    });
  }

  void CheckDdl(const char* const* defNames, const uint8_t* asset);
  void CheckProto(const uint8_t* proto);

  std::string publicKey, privateKey;
  std::vector<uint8_t> zoneData;
};

}  // namespace

namespace {

void CheckSources(const Sources& src) {
  const RawFile* raw = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, "config/test.cfg", 0));
  ASSERT_NE(raw, nullptr);
  char text[64];
  DB_InflateRawFile(raw, text, sizeof(text));
  EXPECT_STREQ(text, "set a 1\nset b 2\n");

  const StringTable* table = static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/test.csv", 0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, 3);
  EXPECT_STREQ(StringTable_Lookup(table, 0, "1", 1), "One");
  EXPECT_STREQ(StringTable_GetColumnValueForRow(table, 2, 1), "");

  const char* const* localize = static_cast<const char* const*>(DB_FindXAssetHeader(ASSET_TYPE_LOCALIZE, "GREETING", 0));
  ASSERT_NE(localize, nullptr);
  EXPECT_STREQ(localize[0], "Hello there");

  const uint8_t* consts = static_cast<const uint8_t*>(DB_FindXAssetHeader(ASSET_TYPE_NETCONSTSTRINGS, "consts", 0));
  ASSERT_NE(consts, nullptr);
  const char* const* strings;
  memcpy(&strings, consts + 24, 8);
  EXPECT_STREQ(strings[0], "alpha");
  EXPECT_EQ(strings[1], nullptr);
  EXPECT_STREQ(strings[2], "gamma");

  // Both compiled-script buffers lie in the script block, one after the other.
  const uint8_t* script = static_cast<const uint8_t*>(DB_FindXAssetHeader(ASSET_TYPE_SCRIPTFILE, "scripts/a", 0));
  ASSERT_NE(script, nullptr);
  const uint8_t* compressed;
  const uint8_t* code;
  memcpy(&compressed, script + 24, 8);
  memcpy(&code, script + 32, 8);
  const ZoneMemoryBlock& block6 = g_dbLoad.zones[1].memory.blocks[ZONE_BLOCK_SCRIPT];
  ASSERT_NE(block6.data, nullptr);
  EXPECT_EQ(compressed, block6.data);
  EXPECT_EQ(code, block6.data + 5);
  EXPECT_EQ(memcmp(code, src.scriptCode, 3), 0);
}

}  // namespace

TEST_F(ZoneRoundTripTest, EveryCompressionModeSignedAndUnsigned) {
  const ZoneWriteCompression modes[] = {ZONE_WRITE_ZLIB_STREAM, ZONE_WRITE_STORED, ZONE_WRITE_ZLIB_BLOCKS,
                                        ZONE_WRITE_LZ4_BLOCKS};
  for (ZoneWriteCompression mode : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    InOwnProcess([&] {
      for (bool sign : {false, true}) {
        ResetDatabase();
        Sources src;
        ReadOk(Write(src.Assets(), mode, sign));
        CheckSources(src);
      }
    });
  }
}

// A data-definition chain of three definitions, each with a struct and an enum.
TEST_F(ZoneRoundTripTest, DdlChainLoadsEveryDefinition) {
  uint8_t members[72] = {};
  const uint8_t memberData = 42;
  Sources::Put(members, 0, "member");
  Sources::Put(members, 16, &memberData);
  uint8_t structs[3][56] = {};
  uint8_t defs[3][96] = {};
  const char* enumValues[2] = {"red", "blue"};
  uint8_t enums[40] = {};
  Sources::Put(enums, 0, "colour");
  int32_t two = 2, one = 1;
  memcpy(enums + 8, &two, 4);
  Sources::Put(enums, 16, enumValues);
  const char* defNames[3] = {"first", "second", "third"};
  for (int i = 0; i < 3; i++) {
    Sources::Put(structs[i], 0, defNames[i]);
    memcpy(structs[i] + 12, &one, 4);
    Sources::Put(structs[i], 16, members);
    Sources::Put(defs[i], 0, defNames[i]);
    Sources::Put(defs[i], 32, structs[i]);
    memcpy(defs[i] + 40, &one, 4);
    Sources::Put(defs[i], 48, enums);
    memcpy(defs[i] + 56, &one, 4);
    if (i < 2) Sources::Put(defs[i], 64, defs[i + 1]);
  }
  uint8_t asset[16] = {};
  Sources::Put(asset, 0, "mp/test.ddl");
  Sources::Put(asset, 8, defs[0]);
  InOwnProcess([&] { CheckDdl(defNames, asset); });
}

void ZoneRoundTripTest::CheckDdl(const char* const* defNames, const uint8_t* asset) {
  ReadOk(Write({{ASSET_TYPE_DDL, asset}}, ZONE_WRITE_ZLIB_STREAM, false));
  const uint8_t* ddl = Find<uint8_t>(ASSET_TYPE_DDL, "mp/test.ddl");
  ASSERT_NE(ddl, nullptr);
  const uint8_t* def;
  memcpy(&def, ddl + 8, 8);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(def, nullptr) << i;
    const char* name;
    memcpy(&name, def, 8);
    EXPECT_STREQ(name, defNames[i]);
    const uint8_t* st;
    memcpy(&st, def + 32, 8);
    const uint8_t* member;
    memcpy(&member, st + 16, 8);
    const uint8_t* data;
    memcpy(&data, member + 16, 8);
    EXPECT_EQ(*data, 42);
    const uint8_t* en;
    memcpy(&en, def + 48, 8);
    const char* const* values;
    memcpy(&values, en + 16, 8);
    EXPECT_STREQ(values[1], "blue");
    memcpy(&def, def + 64, 8);
  }
  EXPECT_EQ(def, nullptr);
}

// Messages and fields refer to each other: a field's message written before is stored as a
// stream offset and resolves to that same message. Both are read in place, so they lie at
// multiples of 8 whatever the length of the name before them.
TEST_F(ZoneRoundTripTest, ProtoRecursionLoadsOnce) {
  uint8_t messages[1][40] = {};
  uint8_t fields[1][40] = {};
  Sources::Put(fields[0], 0, "self");
  Sources::Put(fields[0], 24, messages[0]);
  Sources::Put(messages[0], 0, "Node");
  int32_t one = 1;
  memcpy(messages[0] + 16, &one, 4);
  Sources::Put(messages[0], 8, fields[0]);
  uint8_t proto[80] = {};
  Sources::Put(proto, 0, "mp/t.proto");
  Sources::Put(proto, 16, messages[0]);
  memcpy(proto + 24, &one, 4);
  InOwnProcess([&] { CheckProto(proto); });
}

void ZoneRoundTripTest::CheckProto(const uint8_t* proto) {
  ReadOk(Write({{ASSET_TYPE_PROTO, proto}}, ZONE_WRITE_ZLIB_STREAM, false));
  const uint8_t* loaded = Find<uint8_t>(ASSET_TYPE_PROTO, "mp/t.proto");
  ASSERT_NE(loaded, nullptr);
  const uint8_t* message;
  memcpy(&message, loaded + 16, 8);
  const uint8_t* field;
  memcpy(&field, message + 8, 8);
  const uint8_t* back;
  memcpy(&back, field + 24, 8);
  EXPECT_EQ(back, message);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(message) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(field) % 8, 0u);
}

// Stored counts that do not fit their block are refused, and the registry is left as it was.
TEST_F(ZoneRoundTripTest, CountsPastTheirBlockAreRefused) {
  const char data[] = {1, 2, 3};
  RawFile raw = {"bad.cfg", 3, 3, data};
  std::vector<ZoneWriteAsset> assets = {{ASSET_TYPE_RAWFILE, &raw}};
  std::vector<uint8_t> payload;
  std::string error;
  ASSERT_TRUE(DB_WriteZonePayload(assets.data(), 1, &payload, &error));
  // The raw file's stored length sits at payload offset 72 + 40 + 16 + 8.
  const size_t countAt = 72 + 40 + 16 + 8;
  const int32_t counts[] = {-1, 4, 0x7FFFFFFF};
  for (int32_t count : counts) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> bad = payload;
    memcpy(&bad[countAt], &count, 4);
    ExpectRefused(bad, ASSET_TYPE_RAWFILE, "bad.cfg");
  }
}

// A string table's cell count is columns x rows of two stored u32, taken as a signed 32-bit
// value: a product past it is refused, however large.
TEST_F(ZoneRoundTripTest, CellCountsPastThirtyOneBitsAreRefused) {
  StringTableCell cell = {"x", StringTable_HashString("x"), 0};
  StringTable table = {"mp/big.csv", 1, 1, &cell};
  std::vector<ZoneWriteAsset> assets = {{ASSET_TYPE_STRINGTABLE, &table}};
  std::vector<uint8_t> payload;
  std::string error;
  ASSERT_TRUE(DB_WriteZonePayload(assets.data(), 1, &payload, &error));
  // The header follows the zone-memory record, the asset list header and the asset record:
  // columns at 8, rows at 12.
  const size_t headerAt = 72 + 40 + 16;
  const uint32_t counts[][2] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0x10000u, 0x10000u}, {0x80000000u, 2u}, {46341u, 46341u}};
  for (const auto& c : counts) {
    SCOPED_TRACE(testing::Message() << c[0] << " x " << c[1]);
    std::vector<uint8_t> bad = payload;
    memcpy(&bad[headerAt + 8], &c[0], 4);
    memcpy(&bad[headerAt + 12], &c[1], 4);
    ExpectRefused(bad, ASSET_TYPE_STRINGTABLE, "mp/big.csv");
  }
}

// The payload of one raw file laid out by hand from the stored layout (block 0: the 24-byte
// header; block 3: the asset record, the name, then the contents with no alignment), read by
// the loaders with no help from the writer.
TEST_F(ZoneRoundTripTest, HandBuiltRawFileLoads) {
  std::vector<uint8_t> packed;
  const RawFile source = MakeRawFile("hand.cfg", "bind x jump\n", &packed);
  const uint32_t stored = source.compressedLen;
  std::vector<uint8_t> payload;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) payload.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u64 = [&](uint64_t v) { for (int i = 0; i < 8; i++) payload.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  const uint64_t inlineMarker = 0xFDFDFDFFFFFFFFFFull;
  u64(0), u64(0);
  const uint64_t blocks[7] = {24, 0, 0, 16 + 9 + stored, 0, 0, 0};
  for (uint64_t b : blocks) u64(b);
  u32(0), u32(0), u64(0), u32(1), u32(0), u64(inlineMarker), u64(0);
  u32(48), u32(0), u64(inlineMarker);
  u64(inlineMarker), u32(stored), u32(12), u64(inlineMarker);
  for (char c : std::string("hand.cfg")) payload.push_back(static_cast<uint8_t>(c));
  payload.push_back(0);
  payload.insert(payload.end(), packed.begin(), packed.end());

  InOwnProcess([&] {
    ZoneWriteOptions options = {ZONE_WRITE_STORED, "hand", nullptr, 0};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(DB_WrapZonePayload(payload, &options, &file, &error)) << error;
    ReadOk(file, "hand");
    const RawFile* raw = Find<RawFile>(ASSET_TYPE_RAWFILE, "hand.cfg");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->len, 12u);
    EXPECT_EQ(raw->compressedLen, stored);
    // The contents follow the name at once, in block 3.
    EXPECT_EQ(raw->buffer, raw->name + 9);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(raw->name) - 16, g_dbLoad.zones[1].memory.blocks[ZONE_BLOCK_DATA].data);
    char text[32];
    DB_InflateRawFile(raw, text, sizeof(text));
    EXPECT_STREQ(text, "bind x jump\n");
  });
}
