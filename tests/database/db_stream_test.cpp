// Image streaming: pack files written by zonetool and read through the engine's reader, the
// checks that their bytes get, the choice of what a stream step reads from a fake table of
// parts, and the priorities that a frame's demand gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "core/files/fs.h"
#include "core/memory/vmem.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_stream_local.h"
#include "database/db_stream_marks.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "database/zone/db_zone.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_staging.h"
#include "support/expect_error.h"
#include "support/stream_log.h"

namespace {

// The reflected IEEE CRC-32, bit by bit, from a given register.
uint32_t Crc32(const void* data, size_t size, uint32_t reg = 0xFFFFFFFFu) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) {
    reg ^= p[i];
    for (int b = 0; b < 8; b++) reg = reg & 1 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}
uint32_t Crc32(const std::string& bytes) { return Crc32(bytes.data(), bytes.size()); }

std::string Pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>((seed >> 16) % 7 + (i % 13));  // compressible, not uniform
  }
  return bytes;
}

struct PackRange {
  uint64_t start;
  uint64_t end;
};

uint32_t PartNumber(uint32_t image, uint32_t level) { return level * DB_STREAM_IMAGE_SLOTS + image; }

class DbStream : public DatabaseTest {
 protected:
  zonefiles::ZoneFolder folder;
  zonefiles::FolderFileSys folderFs{folder.dir};

  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "mp_stream", 0x4);
    // The database thread's stream steps wait until the test is done.
    DB_StreamBeginExclusive();
    DB_StreamInit();
    // A full unload earlier in the process leaves the reset raised until the next zone load.
    g_dbLoad.streamResetRequest = 0;
    memset(g_stream.loaded, 0, sizeof(g_stream.loaded));
    memset(g_stream.locations, 0, sizeof(g_stream.locations));
    memset(g_stream.heldBack, 0, sizeof(g_stream.heldBack));
    memset(g_stream.residentWhole, 0, sizeof(g_stream.residentWhole));
    DB_StreamQuantisePriorities();  // no demand anywhere
    g_stream.requestCount = 0;
    g_stream.batchCount = 0;
    g_stream.preload = 0;
    g_stream.urgentShortfall = 0;
    memset(g_stream.cachedDrops, 0, sizeof(g_stream.cachedDrops));
    DB_ActiveFileSys = &folderFs;
  }

  void TearDown() override {
    DB_StreamClosePackFiles();
    g_stream.pendingSteps = 0;
    g_stream.preload = 0;
    DB_StreamEndExclusive();
    DB_ActiveFileSys = &fileSys;
    DatabaseTest::TearDown();
  }

  // zonetool's pack of the parts as imagefile<number>.pak; the ranges it printed.
  std::vector<PackRange> WritePack(int number, const std::vector<std::string>& parts, const char* mode = "zlib") {
    std::string list;
    for (size_t i = 0; i < parts.size(); i++) {
      const std::string name = "src/part" + std::to_string(number) + "_" + std::to_string(i) + ".bin";
      folder.Write(name, parts[i]);
      list += name + "\n";
    }
    folder.Write("parts.txt", list);
    std::string out;
    const std::string pak = (folder.dir / ("imagefile" + std::to_string(number) + ".pak")).string();
    EXPECT_EQ(folder.Run("pack " + (folder.dir / "parts.txt").string() + " -o " + pak + " --compression " + mode +
                             " --key " + zonefiles::kPrivateKey,
                         &out),
              0)
        << out;
    std::vector<PackRange> ranges;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      PackRange range{};
      words >> range.start >> range.end;
      ranges.push_back(range);
    }
    EXPECT_EQ(ranges.size(), parts.size()) << out;
    return ranges;
  }

  std::string ReadPack(int number) {
    std::ifstream in(folder.dir / ("imagefile" + std::to_string(number) + ".pak"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void ReplacePack(int number, const std::string& bytes) {
    folder.Write("imagefile" + std::to_string(number) + ".pak", bytes);
  }

  // A streamed image whose parts have the given own decoded sizes.
  GfxImage* RegisterImage(const char* name, const std::vector<uint32_t>& sizes, uint16_t width = 256,
                          uint16_t height = 256) {
    TestAsset asset(ASSET_TYPE_IMAGE, name);
    GfxImage* image = reinterpret_cast<GfxImage*>(asset.bytes);
    image->streamingKind = 2;
    uint32_t total = 0;
    for (size_t p = 0; p < sizes.size(); p++) {
      total += sizes[p];
      image->streamParts[p] = {static_cast<uint16_t>(width >> (sizes.size() - 1 - p)),
                               static_cast<uint16_t>(height >> (sizes.size() - 1 - p)), total};
    }
    XAssetHeader slot = asset.header();
    DB_AddXAsset(ASSET_TYPE_IMAGE, &slot);
    return static_cast<GfxImage*>(slot);
  }

  static void Locate(uint32_t part, uint32_t file, uint64_t start, uint64_t end) {
    g_stream.locations[DB_StreamPartImage(part)][DB_StreamPartLevel(part)] = {start, end, file, 0};
  }

  static void Want(uint32_t part) { DB_StreamSetBit(DB_GetStreamMarks()->images, part); }
};

// ---- Pack files ----

TEST_F(DbStream, APackFromZonetoolIndexesEveryPartAndRefusesOthers) {
  const std::vector<std::string> parts = {Pattern(3000, 1), Pattern(9000, 2), Pattern(100, 3)};
  const std::vector<PackRange> ranges = WritePack(1, parts);
  ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
  DB_LoadImagePackIndexes();
  ASSERT_EQ(g_stream.packs[1].recordCount, 3u);
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_EQ(g_stream.packs[1].records[i].start, ranges[i].start);
    EXPECT_EQ(g_stream.packs[1].records[i].check, Crc32(parts[i]));
    DB_StreamCheckPartIndex(1, ranges[i].start, Crc32(parts[i]));
  }
  Q7_EXPECT_COM_ERROR(DB_StreamCheckPartIndex(1, ranges[1].start + 1, Crc32(parts[1])), ERR_DROP,
                      "Disc read error 'imagefile1'");
  Q7_EXPECT_COM_ERROR(DB_StreamCheckPartIndex(1, ranges[2].start, Crc32(parts[2]) ^ 1), ERR_DROP,
                      "Disc read error 'imagefile1'");
  Q7_EXPECT_COM_ERROR(DB_StreamCheckPartIndex(1, ranges[2].end, 0), ERR_DROP, "Disc read error 'imagefile1'");
  // Slots that are not pack files, or whose file is not there.
  EXPECT_FALSE(DB_StreamUsePackSlot(0, 0));
  EXPECT_FALSE(DB_StreamUsePackSlot(97, 0));
  EXPECT_FALSE(DB_StreamUsePackSlot(2, 0));
}

TEST_F(DbStream, ABrokenPackIndexIsADiscReadError) {
  const std::vector<PackRange> ranges = WritePack(1, {Pattern(5000, 4), Pattern(700, 5)});
  const std::string good = ReadPack(1);
  std::string hugeCount = good;
  {
    uint8_t block[16] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(DB_EncipherPackIndexBlock(block, reinterpret_cast<uint8_t*>(&hugeCount[12])));
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  auto flip = [&good](size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
  };
  const Case cases[] = {
      {"bad magic", flip(2)},
      {"count block", flip(13)},
      {"digest", flip(30)},
      {"signature", flip(100)},
      {"index record", flip(316 + 5)},
      {"count beyond the file", hugeCount},
      {"cut inside the header", good.substr(0, 200)},
      {"cut inside the index", good.substr(0, 320)},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_StreamClosePackFiles();
    ReplacePack(1, c.bytes);
    ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
    Q7_EXPECT_COM_ERROR(DB_LoadImagePackIndexes(), ERR_DROP, "Disc read error 'imagefile1'");
    EXPECT_EQ(g_stream.packs[1].records, nullptr);
    EXPECT_EQ(g_stream.packs[1].recordCount, 0u);
  }
  // The good file still loads after all that.
  DB_StreamClosePackFiles();
  ReplacePack(1, good);
  ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
  DB_LoadImagePackIndexes();
  EXPECT_EQ(g_stream.packs[1].recordCount, 2u);
  EXPECT_EQ(g_stream.packs[1].records[1].start, ranges[1].start);
}

TEST_F(DbStream, TheChecksumTextCoversTheIndexedPacksInUse) {
  const std::vector<std::string> parts = {Pattern(2000, 6), Pattern(300, 7)};
  const std::vector<PackRange> ranges = WritePack(3, parts);
  ASSERT_TRUE(DB_StreamUsePackSlot(3, 0));
  DB_LoadImagePackIndexes();
  // The deciphered index as the format lays it out, CRC'd from the inverted checksum feed.
  std::string index;
  for (size_t i = 0; i < parts.size(); i++) {
    uint8_t record[16] = {};
    memcpy(record, &ranges[i].start, 8);
    const uint32_t check = Crc32(parts[i]);
    memcpy(record + 8, &check, 4);
    index.append(reinterpret_cast<const char*>(record), 16);
  }
  const uint32_t crc = Crc32(index.data(), index.size(), ~FS_ChecksumFeed());
  std::string expected;
  for (int slot = 0; slot < DB_IMAGE_PACK_SLOTS; slot++) {
    expected += slot == 3 ? std::to_string(static_cast<int>(crc)) + " " : "0 ";
  }
  EXPECT_EQ(DB_GetImagePackChecksums(), expected);
  DB_ClearImagePackUse();
  std::string none;
  for (int slot = 0; slot < DB_IMAGE_PACK_SLOTS; slot++) none += "0 ";
  EXPECT_EQ(DB_GetImagePackChecksums(), none);
}

// ---- Reading parts ----

class DbStreamRead : public DbStream {
 protected:
  alignas(16) uint8_t staging[1 << 16];

  void SetUp() override {
    DbStream::SetUp();
    R_StreamInit();
    R_StreamSetStagingRegion(staging, staging + sizeof(staging));
    R_StreamSetBudgetForTest(0);
    q7test::BeginStreamLog();
  }
  void TearDown() override {
    R_StreamSetResidentHookForTest(nullptr);
    R_StreamSetBudgetForTest(0);
    R_StreamFlushAll();
    DB_ResetZoneCompression();
    DbStream::TearDown();
  }
};

TEST_F(DbStreamRead, WantedPartsAreReadFromTheirPackInEveryCompressionMode) {
  struct Mode {
    const char* name;
    int compression;
  };
  for (const Mode mode : {Mode{"zlib", ZONE_COMPRESSION_ZLIB}, Mode{"stored", ZONE_COMPRESSION_STORED},
                          Mode{"zlib-blocks", ZONE_COMPRESSION_BLOCKS}}) {
    SCOPED_TRACE(mode.name);
    DB_StreamClosePackFiles();
    DB_ResetZoneCompression();
    DB_SetZoneCompression(mode.compression);
    const std::vector<std::string> parts = {Pattern(1500, 8), Pattern(6000, 9), Pattern(20000, 10)};
    const std::vector<PackRange> ranges = WritePack(1, parts, mode.name);
    GfxImage* image = RegisterImage(KeepName(std::string("img_read_") + mode.name), {1500, 6000, 20000});
    const uint32_t index = DB_GetImageIndex(image);
    ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
    DB_LoadImagePackIndexes();
    for (uint32_t level = 0; level < 3; level++) {
      Locate(PartNumber(index, level), 1, ranges[level].start, ranges[level].end);
      Want(PartNumber(index, level));
    }
    q7test::StreamLog* renderer = &q7test::BeginStreamLog();
    DB_StreamLoadWantedParts();
    ASSERT_EQ(renderer->uploadCount, 3);
    for (uint32_t level = 0; level < 3; level++) {
      EXPECT_EQ(renderer->uploads[level].part, PartNumber(index, level));
      EXPECT_EQ(renderer->uploads[level].size, parts[level].size());
      EXPECT_EQ(renderer->uploads[level].crc, Crc32(parts[level]));
      EXPECT_TRUE(DB_StreamIsPartLoaded(PartNumber(index, level)));
    }
    // Everything resident: a second load reads nothing.
    DB_StreamLoadWantedParts();
    EXPECT_EQ(renderer->uploadCount, 3);
    DB_StreamReleaseImage(image);
    EXPECT_FALSE(DB_StreamIsPartLoaded(PartNumber(index, 0)));
  }
}

// A zone that zonetool writes with an image pack beside it: the zone's part records lead the
// engine from each image to its parts' bytes in the pack, in the order the images register (the
// material listed first brings the second image in with it); a part without a file has no data.
TEST_F(DbStreamRead, AZoneBuiltWithItsPackNamesWhereEachOfItsImagePartsLies) {
  const std::vector<std::string> parts = {Pattern(700, 21), Pattern(2800, 22), Pattern(500, 23)};
  folder.Write("src/a0.bin", parts[0]);
  folder.Write("src/a1.bin", parts[1]);
  folder.Write("src/b0.bin", parts[2]);
  folder.Write("src/pack.txt", "a0.bin\na1.bin\nb0.bin\n");
  folder.Write("src/a.json", R"({"53": {"u8": 2},
      "64": {"u16": [16, 16]}, "68": {"u32": 700}, "72": {"u16": [32, 32]}, "76": {"u32": 3500},
      "80": {"u16": [64, 64]}, "84": {"u32": 9000}, "parts": ["a0.bin", "a1.bin", null]})");
  folder.Write("src/b.json", R"({"53": {"u8": 2}, "64": {"u16": [8, 8]}, "68": {"u32": 500}, "parts": ["b0.bin"]})");
  folder.Write("src/m.json", R"({"304": [{"8": "icon_b"}]})");
  folder.Write("packed.txt",
               "imagepack 4 src/pack.txt\nmaterial m src/m.json\nimage icon_a src/a.json\nimage icon_b src/b.json\n");
  std::string out;
  ASSERT_EQ(folder.Run("build " + (folder.dir / "packed.txt").string() + " -o " + (folder.dir / "packed.ff").string() +
                           " --key " + zonefiles::kPrivateKey,
                       &out),
            0)
      << out;
  ZoneRecord* zone = &g_dbLoad.zones[BeginZone(2, "packed", 0x4)];
  zone->fileHandle = folderFs.OpenFile(0, "packed.ff");
  ASSERT_NE(zone->fileHandle, nullptr);
  VMem_BeginScope(zone->name, 0);
  DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  VMem_EndScope(zone->name, 0);
  // The parts are read from the pack: the zone's own file is done with (the reset forgets it).
  folderFs.CloseFile(zone->fileHandle);
  zone->fileHandle = nullptr;
  const auto* a = static_cast<const GfxImage*>(DB_FindXAssetHeader(ASSET_TYPE_IMAGE, "icon_a", 0));
  const auto* b = static_cast<const GfxImage*>(DB_FindXAssetHeader(ASSET_TYPE_IMAGE, "icon_b", 0));
  ASSERT_TRUE(a && b);
  const uint32_t ia = DB_GetImageIndex(a);
  const uint32_t ib = DB_GetImageIndex(b);
  // The parts follow the pack's 316-byte header and three index records, in list order.
  const StreamPartLocation* at = g_stream.locations[ia];
  EXPECT_EQ(at[0].file, 4u);
  EXPECT_EQ(at[0].start, 316u + 3 * 16);
  EXPECT_EQ(at[0].end, at[1].start);
  EXPECT_EQ(g_stream.locations[ib][0].start, at[1].end);
  EXPECT_EQ(g_stream.locations[ib][0].end, ReadPack(4).size());
  EXPECT_EQ(at[2].file, DB_STREAM_FILE_NONE);
  EXPECT_EQ(a->streamParts[2].width, 0) << "a part without data counts as absent";
  EXPECT_EQ(g_stream.locations[ib][1].file, DB_STREAM_FILE_NONE);
  const uint32_t read[] = {PartNumber(ia, 0), PartNumber(ia, 1), PartNumber(ib, 0)};
  for (uint32_t part : read) Want(part);
  DB_StreamLoadWantedParts();
  const q7test::StreamLog* renderer = &q7test::GetStreamLog();
  ASSERT_EQ(renderer->uploadCount, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(renderer->uploads[i].part, read[i]);
    EXPECT_EQ(renderer->uploads[i].crc, Crc32(parts[i]));
  }
}

TEST_F(DbStreamRead, APartThatDisagreesWithItsFileIsADiscReadError) {
  DB_ResetZoneCompression();
  DB_SetZoneCompression(ZONE_COMPRESSION_ZLIB);
  const std::vector<std::string> parts = {Pattern(4000, 11), Pattern(4000, 12)};
  const std::vector<PackRange> ranges = WritePack(1, parts);
  GfxImage* image = RegisterImage("img_bad", {4000, 4000});
  const uint32_t index = DB_GetImageIndex(image);
  ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
  DB_LoadImagePackIndexes();
  struct Case {
    const char* what;
    uint64_t start;
    uint64_t end;
    uint32_t decodedSize;
  };
  const Case cases[] = {
      // 32 or more bytes the part's stream did not take.
      {"compressed bytes left over", ranges[1].start, ranges[1].end + 40, 4000},
      {"a start the index does not hold", ranges[1].start + 16, ranges[1].end, 4000},
      {"decoded bytes that are not the indexed ones", ranges[1].start, ranges[1].end, 3999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_stream.loaded, 0, sizeof(g_stream.loaded));
    image->streamParts[1].sizeAndMips = 4000 + c.decodedSize;
    Locate(PartNumber(index, 0), 1, ranges[0].start, ranges[0].end);
    Locate(PartNumber(index, 1), 1, c.start, c.end);
    Want(PartNumber(index, 0));
    Want(PartNumber(index, 1));
    Q7_EXPECT_COM_ERROR(DB_StreamLoadWantedParts(), ERR_DROP, "Disc read error 'imagefile1'");
    DB_EndStreamRead();
  }
}

TEST_F(DbStreamRead, AStepBatchIsReadInFileOrderAndGivesWayToTheBudget) {
  DB_ResetZoneCompression();
  DB_SetZoneCompression(ZONE_COMPRESSION_ZLIB);
  const std::vector<std::string> parts = {Pattern(1000, 13), Pattern(3000, 14), Pattern(900, 15), Pattern(2500, 16)};
  const std::vector<PackRange> ranges = WritePack(1, parts);
  GfxImage* a = RegisterImage("img_step_a", {1000, 3000});
  GfxImage* b = RegisterImage("img_step_b", {900, 2500});
  const uint32_t ia = DB_GetImageIndex(a);
  const uint32_t ib = DB_GetImageIndex(b);
  ASSERT_TRUE(DB_StreamUsePackSlot(1, 0));
  DB_LoadImagePackIndexes();
  const uint32_t order[] = {PartNumber(ia, 0), PartNumber(ia, 1), PartNumber(ib, 0), PartNumber(ib, 1)};
  const int32_t fixed[] = {4000, 100, 50, 3000};
  for (int i = 0; i < 4; i++) {
    Locate(order[i], 1, ranges[i].start, ranges[i].end);
    g_stream.fixed[order[i]] = fixed[i];
    g_stream.requests[g_stream.requestCount++] = static_cast<uint16_t>(order[i]);
  }
  q7test::StreamLog* renderer = &q7test::GetStreamLog();
  // A budget that no part fits: the step gives up its batch without an error (the reads already
  // prepared finish), and an urgent part that found no memory ends preload waiting.
  R_StreamSetBudgetForTest(1);
  g_stream.settingsChanged = 1;  // throttle sleeps of 0 ms
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  DB_StreamReadBatch();
  EXPECT_EQ(g_stream.urgentShortfall.load(), 1);
  EXPECT_EQ(g_stream.interruptThreshold.load(), DB_STREAM_INTERRUPT_NEVER);
  // With room, the batch is read in offset order. Part 1 of a comes before its part 0 in
  // priority order, so it waits for the next step; part 1 of b follows its part 0.
  memset(g_stream.loaded, 0, sizeof(g_stream.loaded));
  renderer->uploadCount = 0;
  R_StreamSetBudgetForTest(0);
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  DB_StreamReadBatch();
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  DB_StreamReadBatch();
  ASSERT_EQ(renderer->uploadCount, 4);
  const int read[] = {0, 2, 3, 1};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(renderer->uploads[i].part, order[read[i]]);
    EXPECT_EQ(renderer->uploads[i].crc, Crc32(parts[read[i]]));
  }
}

// ---- Choosing a batch ----

class DbStreamBatch : public DbStream {
 protected:
  static void Request(uint32_t part, uint32_t file, uint64_t start, int32_t fixed) {
    Locate(part, file, start, start + 0x1000);
    g_stream.fixed[part] = fixed;
    g_stream.requests[g_stream.requestCount++] = static_cast<uint16_t>(part);
  }
  static std::vector<uint32_t> Batch() {
    return std::vector<uint32_t>(g_stream.batch, g_stream.batch + g_stream.batchCount);
  }
};

TEST_F(DbStreamBatch, APartIsReadOnlyOnTopOfItsCoarserPart) {
  Request(PartNumber(10, 1), 1, 0x10000, 0);  // part 0 neither resident nor asked for
  Request(PartNumber(11, 0), 1, 0x20000, 0);
  Request(PartNumber(11, 1), 1, 0x30000, 0);  // on top of part 0 in the same batch
  Request(PartNumber(12, 2), 1, 0x40000, 0);  // part 1 resident
  DB_StreamSetPartLoaded(PartNumber(12, 1), true);
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(11, 0), PartNumber(11, 1), PartNumber(12, 2)}));
  EXPECT_EQ(g_stream.batchFile, 1u);
}

TEST_F(DbStreamBatch, ABatchStaysInOneFileWithinItsSpan) {
  const uint64_t s = 0x100000;
  Request(PartNumber(1, 0), 2, s, -24);  // the most urgent part chooses file 2 and S
  Request(PartNumber(2, 0), 2, s + 0x27F000, 100);
  Request(PartNumber(3, 0), 2, s + 0x280000, 100);  // 2.5 MiB beyond S
  Request(PartNumber(4, 0), 2, s - 0x1000, 5000);   // below S, past the scan: S stays
  Request(PartNumber(5, 0), 3, s, 100);             // another file
  // A first part below 0 bounds the batch at -1, one at 0 at 0.
  for (const int32_t first : {-24, 0}) {
    g_stream.fixed[PartNumber(1, 0)] = first;
    DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
    EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(1, 0)})) << first;
  }
  EXPECT_EQ(g_stream.interruptThreshold.load(), 0);
  // Above 0 the bound is at least 16384: the other parts of file 2 within the span join.
  // A part of the chosen file below S within the scan would have moved S down to it.
  g_stream.fixed[PartNumber(1, 0)] = 1;
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(1, 0), PartNumber(2, 0)}));
  EXPECT_EQ(g_stream.batchFile, 2u);
  EXPECT_EQ(g_stream.interruptThreshold.load(), 1);
}

TEST_F(DbStreamBatch, WithNoDemandEverywherePartsStillFillInPriorityOrder) {
  for (float& priority : g_stream.priority) priority = 127.0f;
  DB_StreamQuantisePriorities();
  EXPECT_EQ(g_stream.fixed[0], 2080768);
  Request(PartNumber(1, 0), 1, 0x0000, g_stream.fixed[0]);
  Request(PartNumber(2, 0), 1, 0x1000, 2080768 + 1040384);      // the batch bound itself
  Request(PartNumber(3, 0), 1, 0x2000, 2080768 + 1040384 + 1);  // beyond it
  DB_StreamSelectBatch(false, DB_STREAM_FILE_NONE, 0);
  EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(1, 0), PartNumber(2, 0)}));
  EXPECT_EQ(g_stream.interruptThreshold.load(), 2080768 - 4096);
}

TEST_F(DbStreamBatch, PreloadTakesOnlyUrgentPartsInFileOrder) {
  // The urgent band is read in file order: the lowest offset chooses S, not the lowest value.
  Request(PartNumber(1, 0), 1, 0x50000, 100);
  Request(PartNumber(2, 0), 1, 0x10000, 300);
  Request(PartNumber(3, 0), 1, 0x30000, 200);
  Request(PartNumber(4, 0), 1, 0x20000, 16384);
  Request(PartNumber(5, 0), 1, 0x40000, 16385);
  DB_StreamSelectBatch(true, DB_STREAM_FILE_NONE, 0);
  EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(2, 0), PartNumber(4, 0), PartNumber(3, 0), PartNumber(1, 0)}));
  EXPECT_EQ(g_stream.interruptThreshold.load(), DB_STREAM_INTERRUPT_NEVER);
}

TEST_F(DbStreamBatch, TheReadersFileAndPositionWinOverOthers) {
  Request(PartNumber(1, 0), 1, 0x0000, 0);
  Request(PartNumber(2, 0), 2, 0x90000, 0);
  Request(PartNumber(3, 0), 2, 0x10000, 0);
  // The reader is in file 2 at 0x80000: its nearest part there is S.
  DB_StreamSelectBatch(false, 2, 0x80000);
  EXPECT_EQ(g_stream.batchFile, 2u);
  EXPECT_EQ(Batch(), (std::vector<uint32_t>{PartNumber(2, 0)}));
}

TEST_F(DbStreamBatch, PrioritiesQuantiseAndPartsAboveTheTargetNeverCompete) {
  struct Case {
    float priority;
    int32_t fixed;
  };
  for (const Case c : {Case{127.0f, 2080768}, Case{-0.0015f, -24}, Case{-0.0005f, -8}, Case{0.5f, 8192},
                       Case{1.0f, 16384}, Case{0.00001f, 0}}) {
    g_stream.priority[7] = c.priority;
    DB_StreamQuantisePriorities();
    EXPECT_EQ(g_stream.fixed[7], c.fixed) << c.priority;
  }
  // Mip targets: by category and the drop settings.
  GfxImage* image = RegisterImage("img_target", {64, 256, 1024, 4096});
  const uint32_t index = DB_GetImageIndex(image);
  struct Target {
    uint8_t category;
    uint8_t flags;
    int32_t worldDrop;
    int expected;
  };
  for (const Target t : {Target{0, 0, 0, 3}, Target{0, 0, 1, 2}, Target{17, 0, 3, 0},
                         Target{0, GFX_IMAGE_STREAM_NEVER_REDUCED, 2, 3}, Target{4, 0, 0, 1}}) {
    image->streamCategory = t.category;
    image->streamFlags = t.flags;
    g_stream.cachedDrops[0] = t.worldDrop;
    EXPECT_EQ(DB_StreamGetTargetPart(index), t.expected) << int(t.category) << " " << t.worldDrop;
  }
  // Two parts: the target is at most the last present part.
  GfxImage* small = RegisterImage("img_small", {64, 256});
  small->streamCategory = 0;
  g_stream.cachedDrops[0] = 0;
  EXPECT_EQ(DB_StreamGetTargetPart(DB_GetImageIndex(small)), 1);
}

// ---- Priorities ----

class DbStreamPriority : public DbStream {
 protected:
  static XAssetHeader RegisterMaterial(const char* name, const std::vector<GfxImage*>& images) {
    static std::vector<std::vector<uint8_t>> textures;
    std::vector<uint8_t>& defs = textures.emplace_back(16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
      const void* p = images[i];
      memcpy(&defs[16 * i + 8], &p, sizeof(p));
    }
    TestAsset material(ASSET_TYPE_MATERIAL, name);
    material.bytes[288] = static_cast<uint8_t>(images.size());
    material.bytes[291] = 0x10;
    const void* p = defs.data();
    memcpy(material.bytes + 304, &p, sizeof(p));
    XAssetHeader slot = material.header();
    DB_AddXAsset(ASSET_TYPE_MATERIAL, &slot);
    return slot;
  }

  // A streamed image with four parts, each in a pack.
  GfxImage* StreamedImage(const char* name) {
    GfxImage* image = RegisterImage(name, {64, 256, 1024, 4096});
    const uint32_t index = DB_GetImageIndex(image);
    for (uint32_t level = 0; level < 4; level++) Locate(PartNumber(index, level), 1, level * 0x10000, level * 0x10000 + 16);
    return image;
  }

  static float Priority(const GfxImage* image, uint32_t level) {
    return g_stream.priority[PartNumber(DB_GetImageIndex(image), level)];
  }
};

TEST_F(DbStreamPriority, TouchedAndDistantMaterialsGetTheirPartPriorities) {
  GfxImage* near = StreamedImage("img_near");
  GfxImage* far = StreamedImage("img_far");
  XAssetHeader touched = RegisterMaterial("mtl_touched", {near});
  RegisterMaterial("mtl_far", {far});
  DB_UpdateStreamingMarks(false);
  DB_StreamTouchMaterial(touched);
  DB_StreamUpdatePrioritiesNow();
  // Touched: the most urgent values for parts 0 and 1, just above 0 for part 2, part 3 from
  // the distance: t3 = 0.003 (three steps of 0.001), x = t3 x scale x diagonal = 0.003,
  // y = 0.49 x, plus 0.51.
  EXPECT_FLOAT_EQ(Priority(near, 0), -0.0015f);
  EXPECT_FLOAT_EQ(Priority(near, 1), -0.0005f);
  EXPECT_FLOAT_EQ(Priority(near, 2), 0.0005f);
  EXPECT_NEAR(Priority(near, 3), 0.003f * 0.49f + 0.51f, 1e-6f);
  // Never touched (T 16, D 508): part 0 at T / 2, part 1 at (T + 0.001) / 2, part 2 at
  // T + 0.002; part 3 at the distance, 508 - 0.51 + 0.51, is beyond 127: no demand.
  EXPECT_FLOAT_EQ(Priority(far, 0), 8.0f);
  EXPECT_NEAR(Priority(far, 1), 8.0005f, 1e-4f);
  EXPECT_NEAR(Priority(far, 2), 16.002f, 1e-4f);
  EXPECT_FLOAT_EQ(Priority(far, 3), 127.0f);
  // The touch is used up: the next pass grows the touched material's values again.
  DB_StreamUpdatePrioritiesNow();
  EXPECT_GT(Priority(near, 0), 0.0f);
  EXPECT_GT(Priority(near, 1), 0.0f);
}

TEST_F(DbStreamPriority, HeldBackImagesWaitUnlessTheViewAllowsThem) {
  GfxImage* held = RegisterImage("img_held", {64, 256, 1024, 4096});
  held->streamFlags = GFX_IMAGE_STREAM_HELD_BACK;
  DB_StreamRegisterImage(held, true);
  const uint32_t index = DB_GetImageIndex(held);
  for (uint32_t level = 0; level < 4; level++) Locate(PartNumber(index, level), 1, level * 0x10000, level * 0x10000 + 16);
  RegisterMaterial("mtl_held", {held});
  DB_UpdateStreamingMarks(false);
  DB_StreamUpdatePrioritiesNow();
  EXPECT_FLOAT_EQ(Priority(held, 0), 8.0f);
  for (uint32_t level = 1; level < 4; level++) EXPECT_GE(Priority(held, level), 127.0f) << level;
  DB_StreamSetViewFlag(true);
  DB_StreamQueuePriorityJob();
  DB_StreamEndFrame(false);
  for (uint32_t level = 1; level < 3; level++) EXPECT_LT(Priority(held, level), 127.0f) << level;
  // The view flag holds for one job only.
  DB_StreamQueuePriorityJob();
  DB_StreamEndFrame(false);
  EXPECT_GE(Priority(held, 1), 127.0f);
}

TEST_F(DbStreamPriority, LinksCarryDemandUntilTheListIsFull) {
  GfxImage* a = StreamedImage("img_link_a");
  GfxImage* b = StreamedImage("img_link_b");
  XAssetHeader source = RegisterMaterial("mtl_source", {a});
  XAssetHeader destination = RegisterMaterial("mtl_destination", {b});
  DB_UpdateStreamingMarks(false);
  DB_StreamTouchMaterial(source);
  DB_StreamLinkMaterials(source, destination);
  DB_StreamUpdatePrioritiesNow();
  EXPECT_FLOAT_EQ(Priority(b, 0), -0.0015f);
  DB_StreamClearLinks();
  for (int i = 0; i < 256; i++) DB_StreamLinkMaterials(source, source);
  DB_StreamTouchMaterial(source);
  DB_StreamLinkMaterials(source, destination);  // the 257th: dropped
  DB_StreamUpdatePrioritiesNow();
  EXPECT_FLOAT_EQ(Priority(a, 0), -0.0015f);
  EXPECT_GT(Priority(b, 0), 0.0f);
  DB_StreamClearLinks();
}

TEST_F(DbStreamPriority, PartialMaterialsAndTheEndOfPreload) {
  GfxImage* image = StreamedImage("img_partial");
  XAssetHeader material = RegisterMaterial("mtl_partial", {image});
  DB_UpdateStreamingMarks(false);
  DB_StreamUpdateMaterialResidency();
  EXPECT_TRUE(DB_StreamIsMaterialPartial(material));
  const uint32_t part0 = PartNumber(DB_GetImageIndex(image), 0);
  DB_StreamSetPartLoaded(part0, true);
  DB_StreamUpdateMaterialResidency();
  EXPECT_FALSE(DB_StreamIsMaterialPartial(material));

  DB_StreamSetPartLoaded(part0, false);
  g_stream.preload = 1;
  g_stream.fixed[part0] = 0;  // urgent and not resident
  EXPECT_FALSE(DB_StreamIsPreloadDone());
  g_stream.urgentShortfall = 1;  // no memory for it: loading goes on without it
  EXPECT_TRUE(DB_StreamIsPreloadDone());
  g_stream.urgentShortfall = 0;
  DB_StreamSetPartLoaded(part0, true);
  EXPECT_TRUE(DB_StreamIsPreloadDone());
  // A frame end with no job in flight and no wake-up ends preload.
  DB_StreamSetPartLoaded(part0, false);
  DB_StreamEndFrame(false);
  EXPECT_TRUE(DB_StreamIsPreloadDone());
}

TEST_F(DbStreamPriority, AModelInstanceTouchesTheMaterialsOfItsVisibleSurfaces) {
  // Two models on one skeleton: the first has bones 0 and 1, the second's bone 0 is bone 2 of
  // the instance. Each surface uses one bone and has its own material.
  GfxImage* images[3] = {StreamedImage("img_dobj_0"), StreamedImage("img_dobj_1"), StreamedImage("img_dobj_2")};
  const char* names[3] = {"mtl_dobj_0", "mtl_dobj_1", "mtl_dobj_2"};
  Material* materials[3];
  for (int i = 0; i < 3; i++) materials[i] = static_cast<Material*>(RegisterMaterial(names[i], {images[i]}));
  XModelSurface surfaces[3] = {};
  DObj_SetBone(surfaces[0].partBits, 0);
  DObj_SetBone(surfaces[1].partBits, 1);
  DObj_SetBone(surfaces[2].partBits, 0);
  XModel first{};
  first.numBones = 2;
  first.materialCount = 2;
  first.materials = &materials[0];
  first.lods[0].numsurfs = 2;
  first.lods[0].surfaces = &surfaces[0];
  XModel second{};
  second.numBones = 1;
  second.materialCount = 1;
  second.materials = &materials[2];
  second.lods[0].numsurfs = 1;
  second.lods[0].surfaces = &surfaces[2];
  XModel* models[2] = {&first, &second};
  DObj dobj{};
  dobj.numModels = 2;
  dobj.models = models;
  uint32_t hidden[8] = {};
  DObj_SetBone(hidden, 1);
  DObj_SetBone(hidden, 2);
  DObj_SetHidePartBits(&dobj, hidden);

  DB_UpdateStreamingMarks(false);
  DB_StreamUpdateMaterialResidency();
  ASSERT_TRUE(DB_StreamIsMaterialPartial(materials[0]));
  EXPECT_FALSE(DB_StreamTouchDObj(&dobj)) << "a visible surface lacks its part 0";
  DB_StreamSetPartLoaded(PartNumber(DB_GetImageIndex(images[0]), 0), true);
  DB_StreamUpdateMaterialResidency();
  // The hidden surfaces' materials still lack their part 0: they do not count.
  EXPECT_TRUE(DB_StreamIsMaterialPartial(materials[1]));
  EXPECT_TRUE(DB_StreamTouchDObj(&dobj));
  DB_StreamUpdatePrioritiesNow();
  // Only the visible surface's material was brought near: its finest part has demand.
  EXPECT_LT(Priority(images[0], 3), 127.0f);
  EXPECT_FLOAT_EQ(Priority(images[1], 3), 127.0f);
  EXPECT_FLOAT_EQ(Priority(images[2], 3), 127.0f);
}

}  // namespace
