// The zone writer against bytes built by hand from the stored-record layouts, so that the
// writer and the loaders cannot agree on a mistake.

#include "database/zone/db_zone_writer.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_stringtable.h"
#include "database/load/db_records.h"

namespace {

constexpr uint64_t kInline = 0xFDFDFDFFFFFFFFFFull;
constexpr uint64_t kInlineAlias = 0xFDFDFDFFFFFFFFFEull;
constexpr uint64_t Offset(uint32_t block, uint32_t offset) { return (uint64_t{block} << 32) | (offset + 1); }

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& U32(uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  Bytes& U64(uint64_t x) {
    for (int i = 0; i < 8; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  Bytes& Text(const char* s) {
    v.insert(v.end(), s, s + strlen(s) + 1);
    return *this;
  }
  Bytes& Raw(std::initializer_list<uint8_t> b) {
    v.insert(v.end(), b);
    return *this;
  }
  Bytes& Zero(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // Zone-memory record (16 unread bytes, seven block sizes) and the asset list header.
  Bytes& Prefix(std::initializer_list<uint64_t> blockSizes, uint32_t assetCount) {
    U64(0).U64(0);
    for (uint64_t s : blockSizes) U64(s);
    return U32(0).U32(0).U64(0).U32(assetCount).U32(0).U64(assetCount ? kInline : 0).U64(0);
  }
};

std::vector<uint8_t> Payload(std::vector<ZoneWriteAsset> assets) {
  std::vector<uint8_t> payload;
  std::string error;
  EXPECT_TRUE(DB_WriteZonePayload(assets.data(), static_cast<int>(assets.size()), &payload, &error)) << error;
  return payload;
}

}  // namespace

// One raw file: the 24-byte header in block 0, then in block 3 after the 16-byte asset record
// its name and, with no alignment, its three stored bytes.
TEST(ZoneWriterGolden, RawFile) {
  const char data[] = {1, 2, 3};
  RawFile raw = {"a.cfg", 3, 5, data};
  Bytes expected;
  expected.Prefix({24, 0, 0, 16 + 6 + 3, 0, 0, 0}, 1)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline)
      .U64(kInline).U32(3).U32(5).U64(kInline)
      .Text("a.cfg")
      .Raw({1, 2, 3});
  EXPECT_EQ(Payload({{ASSET_TYPE_RAWFILE, &raw}}), expected.v);
}

// A Lua file's contents go to the next multiple of 16 in block 3; padding is not in the file.
TEST(ZoneWriterGolden, LuaFileAlignsItsContents) {
  const char data[] = {9, 8};
  const char* lua[3] = {"x.lua", nullptr, data};
  uint32_t len = 2;
  memcpy(&lua[1], &len, 4);
  Bytes expected;
  // Block 3: asset record 0..16, "x.lua" 16..22, contents at 32..34.
  expected.Prefix({24, 0, 0, 34, 0, 0, 0}, 1)
      .U32(ASSET_TYPE_LUAFILE).U32(0).U64(kInline)
      .U64(kInline).U32(2).U32(0).U64(kInline)
      .Text("x.lua")
      .Raw({9, 8});
  EXPECT_EQ(Payload({{ASSET_TYPE_LUAFILE, lua}}), expected.v);
}

// 3 columns x 4 rows: 12 cells of 16 bytes at the next multiple of 4, then each cell's text.
TEST(ZoneWriterGolden, StringTableCells) {
  std::vector<StringTableCell> cells(12);
  const char* texts[12] = {"a", nullptr, "b", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "c"};
  for (int i = 0; i < 12; i++) cells[i] = {texts[i], static_cast<uint32_t>(100 + i), 0};
  StringTable table = {"t.csv", 3, 4, cells.data()};
  Bytes expected;
  // Block 3: record 0..16, "t.csv" 16..22, cells 24..216, "a" "b" "c" 216..222.
  expected.Prefix({24, 0, 0, 222, 0, 0, 0}, 1)
      .U32(ASSET_TYPE_STRINGTABLE).U32(0).U64(kInline)
      .U64(kInline).U32(3).U32(4).U64(kInline)
      .Text("t.csv");
  for (int i = 0; i < 12; i++) expected.U64(texts[i] ? kInline : 0).U32(100 + i).U32(0);
  expected.Text("a").Text("b").Text("c");
  EXPECT_EQ(Payload({{ASSET_TYPE_STRINGTABLE, &table}}), expected.v);
}

// Block 0 is reused: the second header starts where the first one did.
TEST(ZoneWriterGolden, HeadersShareTheTemporaryBlock) {
  const char d1[] = {7};
  RawFile one = {"1", 1, 1, d1};
  RawFile two = {"2", 1, 1, d1};
  Bytes expected;
  expected.Prefix({24, 0, 0, 32 + 3 + 3, 0, 0, 0}, 2)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline);
  for (const char* name : {"1", "2"}) expected.U64(kInline).U32(1).U32(1).U64(kInline).Text(name).Raw({7});
  EXPECT_EQ(Payload({{ASSET_TYPE_RAWFILE, &one}, {ASSET_TYPE_RAWFILE, &two}}), expected.v);
}

// Names lying in one buffer: a name that starts inside one written before is named by offset,
// while one that starts just past its terminator is another string and is written out.
TEST(ZoneWriterGolden, NamesInsideOrJustPastAWrittenName) {
  const char d1[] = {7};
  char adjacent[] = "1\0" "2";
  char tail[] = "12";
  Bytes past;
  past.Prefix({24, 0, 0, 32 + 3 + 3, 0, 0, 0}, 2)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline);
  for (const char* name : {"1", "2"}) past.U64(kInline).U32(1).U32(1).U64(kInline).Text(name).Raw({7});
  // Block 3: records 0..32, "12" 32..35, a byte, the second name is "2" at 33, a byte.
  Bytes inside;
  inside.Prefix({24, 0, 0, 32 + 3 + 1 + 1, 0, 0, 0}, 2)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline);
  inside.U64(kInline).U32(1).U32(1).U64(kInline).Text("12").Raw({7});
  inside.U64(Offset(3, 33)).U32(1).U32(1).U64(kInline).Raw({7});
  const struct {
    const char* what;
    char* first;
    char* second;
    const Bytes& expected;
  } cases[] = {{"just past", adjacent, adjacent + 2, past}, {"inside", tail, tail + 1, inside}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawFile one = {c.first, 1, 1, d1};
    RawFile two = {c.second, 1, 1, d1};
    EXPECT_EQ(Payload({{ASSET_TYPE_RAWFILE, &one}, {ASSET_TYPE_RAWFILE, &two}}), c.expected.v);
  }
}

// A null pointer is stored as 0 and nothing follows for it.
TEST(ZoneWriterGolden, NullTargetsAreZero) {
  RawFile raw = {"n", 0, 0, nullptr};
  Bytes expected;
  expected.Prefix({24, 0, 0, 18, 0, 0, 0}, 1)
      .U32(ASSET_TYPE_RAWFILE).U32(0).U64(kInline)
      .U64(kInline).U32(0).U32(0).U64(0)
      .Text("n");
  EXPECT_EQ(Payload({{ASSET_TYPE_RAWFILE, &raw}}), expected.v);
}

TEST(ZoneWriterGolden, EmptyZone) {
  Bytes expected;
  expected.Prefix({0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(Payload({}), expected.v);
}

// A vehicle track whose one segment names itself in its list: the segment array follows the
// name at the next multiple of 4 (20), the segment's name after it, then at the next multiple
// of 8 the list's one pointer, the stream offset of the segment written before.
TEST(ZoneWriterGolden, TrackSegmentMetAgainIsAStreamOffset) {
  alignas(8) uint8_t segment[72] = {};
  const char* segmentName = "s";
  const void* list[1] = {segment};
  const uint32_t one = 1;
  memcpy(segment, &segmentName, 8);
  const void* at = list;
  memcpy(segment + 24, &at, 8);
  memcpy(segment + 32, &one, 4);
  alignas(8) uint8_t track[24] = {};
  const char* trackName = "t";
  memcpy(track, &trackName, 8);
  at = segment;
  memcpy(track + 8, &at, 8);
  memcpy(track + 16, &one, 4);
  Bytes expected;
  expected.Prefix({24, 0, 0, 104, 0, 0, 0}, 1).U32(ASSET_TYPE_VEHICLE_TRACK).U32(0).U64(kInline);
  expected.U64(kInline).U64(kInline).U32(1).U32(0).Text("t");
  expected.U64(kInline).U64(0).U32(0).U32(0).U64(kInline).U32(1).U32(0).U64(0).U32(0).Zero(20).Text("s");
  expected.U64(Offset(3, 20));
  EXPECT_EQ(Payload({{ASSET_TYPE_VEHICLE_TRACK, track}}), expected.v);
}

// A collision map's own geometry named again by the world model: the field at 264 is stored
// with an alias slot (block 3 at 24, after the name at 16), the 248 bytes follow the header in
// the temporary block, and the model's field names the slot.
TEST(ZoneWriterGolden, CollisionMapGeometryNamedThroughItsSlot) {
  alignas(8) uint8_t geometry[248] = {};
  alignas(8) uint8_t model[88] = {};
  const void* at = geometry;
  memcpy(model + 32, &at, 8);
  alignas(8) uint8_t map[640] = {};
  const char* name = "c";
  memcpy(map, &name, 8);
  memcpy(map + 264, &at, 8);
  const uint32_t one = 1;
  memcpy(map + 304, &one, 4);
  at = model;
  memcpy(map + 312, &at, 8);
  Bytes expected;
  expected.Prefix({640 + 248, 0, 0, 120, 0, 0, 0}, 1).U32(ASSET_TYPE_COL_MAP_MP).U32(0).U64(kInline);
  expected.U64(kInline).Zero(256).U64(kInlineAlias).Zero(32).U32(1).U32(0).U64(kInline).Zero(320).Text("c");
  expected.Zero(248);
  expected.Zero(32).U64(Offset(3, 24)).Zero(48);
  EXPECT_EQ(Payload({{ASSET_TYPE_COL_MAP_MP, map}}), expected.v);
}

TEST(ZoneWriter, TypesWithoutATableAreRefused) {
  uint8_t header[64] = {};
  std::vector<uint8_t> payload;
  std::string error;
  ZoneWriteAsset asset = {ASSET_TYPE_AITYPE, header};
  EXPECT_FALSE(DB_WriteZonePayload(&asset, 1, &payload, &error));
  EXPECT_NE(error.find("no record table"), std::string::npos) << error;
}

// ---- the file around the payload ----

namespace {

std::vector<uint8_t> Wrap(const std::vector<uint8_t>& payload, ZoneWriteCompression mode) {
  ZoneWriteOptions options = {mode, "z", nullptr, 0};
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(DB_WrapZonePayload(payload, &options, &file, &error)) << error;
  return file;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

std::vector<uint8_t> SomePayload(size_t size) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; i++) p[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
  return p;
}

constexpr size_t kHeaderSize = 44;

}  // namespace

TEST(ZoneWriterFile, HeaderFields) {
  const std::vector<uint8_t> payload = SomePayload(100);
  const struct {
    ZoneWriteCompression mode;
    uint8_t byte;
  } cases[] = {{ZONE_WRITE_ZLIB_STREAM, 1}, {ZONE_WRITE_STORED, 3}, {ZONE_WRITE_ZLIB_BLOCKS, 4}, {ZONE_WRITE_LZ4_BLOCKS, 4}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = Wrap(payload, c.mode);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "Y4ffu100");
    EXPECT_EQ(U32At(file, 8), 66u);
    EXPECT_EQ(file[13], c.byte);
    EXPECT_EQ(U32At(file, 24), 0u);  // no stream-file records
  }
  const std::vector<uint8_t> stored = Wrap(payload, ZONE_WRITE_STORED);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + kHeaderSize, stored.end()), payload);
}

TEST(ZoneWriterFile, ZlibStreamInflatesToThePayload) {
  const std::vector<uint8_t> payload = SomePayload(200000);
  const std::vector<uint8_t> file = Wrap(payload, ZONE_WRITE_ZLIB_STREAM);
  std::vector<uint8_t> out(payload.size());
  uLongf len = out.size();
  ASSERT_EQ(uncompress(out.data(), &len, &file[kHeaderSize], file.size() - kHeaderSize), Z_OK);
  EXPECT_EQ(out, payload);
}

// Segment header, then blocks of at most 65536 bytes, each padded to 4.
TEST(ZoneWriterFile, BlocksDecodeBlockByBlock) {
  const std::vector<uint8_t> payload = SomePayload(65536 * 2 + 5);
  for (ZoneWriteCompression mode : {ZONE_WRITE_ZLIB_BLOCKS, ZONE_WRITE_LZ4_BLOCKS}) {
    const std::vector<uint8_t> file = Wrap(payload, mode);
    size_t at = kHeaderSize;
    uint64_t segment;
    memcpy(&segment, &file[at], 8);
    EXPECT_EQ(segment, payload.size());
    EXPECT_EQ(file[at + 11], mode == ZONE_WRITE_ZLIB_BLOCKS ? 1 : 3);
    at += 12;
    std::vector<uint8_t> out;
    while (at < file.size()) {
      const uint32_t packed = U32At(file, at);
      const uint32_t size = U32At(file, at + 4);
      ASSERT_LE(size, 65536u);
      std::vector<uint8_t> block(size);
      if (mode == ZONE_WRITE_LZ4_BLOCKS) {
        ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(&file[at + 8]), reinterpret_cast<char*>(block.data()),
                                      static_cast<int>(packed), static_cast<int>(size)),
                  static_cast<int>(size));
      } else {
        uLongf len = size;
        ASSERT_EQ(uncompress(block.data(), &len, &file[at + 8], packed), Z_OK);
      }
      out.insert(out.end(), block.begin(), block.end());
      at += 8 + packed + (packed % 4 ? 4 - packed % 4 : 0);
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(out, payload);
  }
}
