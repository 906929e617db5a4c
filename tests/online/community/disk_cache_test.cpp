/*
 * Drives the two on-disk caches through their public calls and checks both the answers and the raw
 * bytes of the table and data files. Tests that damage a file shut the cache down, change the
 * bytes, and initialise it again, because damage is looked for when tables are loaded or blocks
 * are read. Later tests stack the zone file system, the content streams, decryption and inflation
 * on top of the same entries. Entries are addressed by cache index, id and kind together. Cache 0
 * evicts old entries when full and cache 1 refuses new ones, so many expectations differ by index
 * alone.
 */
#include "online/community/disk_cache.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "online/community/cached_content.h"
#include "online/community/disk_cache_zone_fs.h"
#include "online/community/disk_cache_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs on what the fixture has set up, without storing anything first. The table layout read here
// is a 4-byte CRC at offset 0 and a version byte at offset 4.
TEST_F(DiskCacheTest, FreshStartWritesFourFilesAndSoundTables) {
  for (const char* name : {"data0.dcache", "data1.dcache"}) EXPECT_FALSE(CacheFile(name).empty()) << name;
  for (const char* name : {"toc0.dcache", "toc1.dcache"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> toc = ReadFile(name);
    // This must stop the test on failure, since the lines below index into the table and copy from
    // it.
    ASSERT_EQ(toc.size(), static_cast<size_t>(DISKCACHE_TOC_SIZE));
    EXPECT_EQ(toc[4], DISKCACHE_TOC_VERSION);
    uint32_t crc;
    memcpy(&crc, toc.data(), 4);
    EXPECT_EQ(crc, TocCrc(toc));
  }
}

// The 300000 bytes fill two blocks of 131072 and 37856 bytes of a third, so the restart has to
// keep the order of the blocks as well as their contents. Put is given neither a name nor a tag
// here, so "zone.ff" and 7 are its defaults.
TEST_F(DiskCacheTest, ContentSurvivesARestart) {
  const std::vector<uint8_t> data = Pattern(300000, 1);
  ASSERT_TRUE(Put(1, 42, data));
  Restart();
  EXPECT_EQ(DiskCache_FindIdByName("zone.ff", 1, DCKIND_LIVE), 42u);
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(DiskCache_ReadEntry(1, 42, DCKIND_LIVE, static_cast<uint32_t>(back.size()), back.data()));
  EXPECT_EQ(back, data);
  DiskCacheEntry entry;
  ASSERT_TRUE(DiskCache_GetEntry(1, 42, DCKIND_LIVE, &entry));
  EXPECT_EQ(entry.tag, 7u);
  EXPECT_STREQ(entry.name, "zone.ff");
}

// Any fault in a table empties that cache at the next start and leaves the other one alone.
TEST_F(DiskCacheTest, DamagedTableEmptiesThatCacheNextStart) {
  // Overwrites a number inside the raw table. It is copied bytewise because the table is a plain
  // byte vector with no alignment promise.
  const auto field = [](std::vector<uint8_t>& toc, size_t offset, uint32_t value, size_t size) {
    memcpy(toc.data() + offset, &value, size);
  };
  // Entries start right after the 8-byte table head. Within an entry the cases below rely on the
  // kind at 8, the size at 12, one byte per block from 16, and the name at 796.
  constexpr size_t kEntry0 = 8;
  constexpr size_t kEntry1 = 8 + sizeof(DiskCacheEntry);
  const struct {
    const char* name;
    int table;
    // True recomputes the CRC after the damage, so the table passes the checksum and has to be
    // rejected by the check for that particular field. False leaves the old CRC or a wrong length
    // to give the damage away.
    bool fixCrc;
    // Edits the table in place. For "two entries on one block", the first entry holds block 0 and
    // the second block 1, so setting the second entry's byte for block 0 makes both claim it. For
    // "size beyond its blocks", a 1000-byte entry owning one block is made to claim 393216 bytes.
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"one byte changed", 0, false, [](auto& t) { t[1000] ^= 1; }},
      {"one byte changed, cache 1", 1, false, [](auto& t) { t[DISKCACHE_TOC_SIZE - 10] ^= 0x80; }},
      {"bad-content mark", 1, true, [](auto& t) { t[DISKCACHE_TOC_STARTUP_DISABLED_OFFSET] = 1; }},
      {"other version", 0, true, [](auto& t) { t[4] = 4; }},
      {"short table", 0, false, [](auto& t) { t.resize(1000); }},
      {"entry count 513", 0, true, [&](auto& t) { field(t, 549640, 513, 4); }},
      {"negative entry count", 0, true, [&](auto& t) { field(t, 549640, 0xFFFFFFFF, 4); }},
      {"unknown kind", 0, true, [&](auto& t) { field(t, kEntry0 + 8, 3, 4); }},
      {"size beyond its blocks", 0, true, [&](auto& t) { field(t, kEntry0 + 12, 3 * 131072, 4); }},
      {"block outside the used ones", 0, true, [&](auto& t) { t[kEntry0 + 16 + 700] = 1; }},
      {"two entries on one block", 0, true, [&](auto& t) { t[kEntry1 + 16] = 1; }},
      {"name not terminated", 0, true, [&](auto& t) { memset(t.data() + kEntry0 + 796, 'a', 128); }},
      {"block length past the block", 0, true, [&](auto& t) { field(t, 524296, 131073, 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both caches start empty for each case, so the entries land on the same blocks and table
    // positions that the fixed offsets above assume.
    DiskCache_Reset(0);
    DiskCache_Reset(1);
    ASSERT_TRUE(Put(0, 1, Pattern(1000, 1)));
    // The second entry in cache 0 is there for the shared-block case, which needs two owners.
    ASSERT_TRUE(Put(0, 2, Pattern(1000, 2)));
    ASSERT_TRUE(Put(1, 3, Pattern(1000, 3)));
    // The cache has to be down before its table is read and replaced, otherwise the running cache
    // could still hold or write its own copy.
    DiskCache_Shutdown();
    const std::string name = "toc" + std::to_string(c.table) + ".dcache";
    std::vector<uint8_t> toc = ReadFile(name);
    c.damage(toc);
    if (c.fixCrc) field(toc, 0, TocCrc(toc), 4);
    WriteFile(name, toc);
    ASSERT_TRUE(DiskCache_Init());
    // The expectation is inverted on purpose: an entry survives when the damaged table belongs to
    // the other cache. With table 0 damaged, entry 1 is gone and entry 3 is still there.
    EXPECT_EQ(DiskCache_HasEntry(0, 1, DCKIND_LIVE), c.table != 0);
    EXPECT_EQ(DiskCache_HasEntry(1, 3, DCKIND_LIVE), c.table != 1);
    // A full-size table must be back on disk after the start, which matters most for the case that
    // cut it to 1000 bytes.
    EXPECT_EQ(ReadFile(name).size(), static_cast<size_t>(DISKCACHE_TOC_SIZE));
  }
}

// The count survives restarts, and it is the call to DiskCache_CountStartup that empties the
// caches, not the start itself. The calls return 1, then 2, and the third returns 0 after wiping
// both.
TEST_F(DiskCacheTest, TwoUnfinishedStartsEmptyBothCaches) {
  ASSERT_TRUE(Put(0, 1, Pattern(10, 1)));
  ASSERT_TRUE(Put(1, 2, Pattern(10, 2)));
  EXPECT_EQ(DiskCache_CountStartup(), 1);
  Restart();
  EXPECT_EQ(DiskCache_CountStartup(), 2);
  Restart();
  // The entry is still present after the second restart, which pins the wipe to the counting call
  // that follows.
  EXPECT_TRUE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
  EXPECT_EQ(DiskCache_CountStartup(), 0);
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
  EXPECT_FALSE(DiskCache_HasEntry(1, 2, DCKIND_LIVE));
  // A finished start clears the count: the next one starts from 1 again.
  DiskCache_ClearStartupCount(false);
  Restart();
  EXPECT_EQ(DiskCache_CountStartup(), 1);
}

// The entry is lost at the restart while the switch itself still reads as set afterwards.
TEST_F(DiskCacheTest, PatchingSwitchEmptiesCacheOneEveryStart) {
  ASSERT_TRUE(Put(1, 2, Pattern(10, 2)));
  DiskCache_SetPatchingDisabled(true);
  Restart();
  EXPECT_FALSE(DiskCache_HasEntry(1, 2, DCKIND_LIVE));
  EXPECT_TRUE(DiskCache_GetPatchingDisabled());
}

// A block is 131072 bytes and sizes round up: 131072 takes one block, 131073 takes two, and 393221
// takes four with 5 bytes in the last.
TEST_F(DiskCacheTest, EntriesTakeWholeBlocks) {
  const struct {
    uint32_t size;
    int blocks;
  } cases[] = {{1, 1}, {131072, 1}, {131073, 2}, {3 * 131072 + 5, 4}};
  uint64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> data = Pattern(c.size, static_cast<uint32_t>(id));
    ASSERT_TRUE(Put(0, id, data));
    EXPECT_EQ(Blocks(0, id), c.blocks);
    std::vector<uint8_t> back(c.size);
    ASSERT_TRUE(DiskCache_ReadEntry(0, id, DCKIND_LIVE, c.size, back.data()));
    EXPECT_EQ(back, data);
    ++id;
  }
  // Empty data is refused, so an entry of zero blocks cannot come about through Put.
  EXPECT_FALSE(Put(0, 99, {}));
  std::vector<uint8_t> back(10);
  // Entry 1 is one byte long. Asking for 2 fails even though the buffer could hold them, so
  // callers must know the exact size, for instance from DiskCache_GetEntry.
  EXPECT_FALSE(DiskCache_ReadEntry(0, 1, DCKIND_LIVE, 2, back.data())) << "a size other than the entry's";
}

// Tiny entries use up the table's entry slots rather than the data file. Id 513 has to be a key
// the loop did not use, which ties this test to a limit of 512 entries.
TEST_F(DiskCacheTest, FullTableEvictsOldestInCacheZeroRefusesInCacheOne) {
  const std::vector<uint8_t> data = Pattern(16, 5);
  for (uint64_t id = 1; id <= DISKCACHE_MAX_ENTRIES; ++id) {
    ASSERT_TRUE(Put(0, id, data));
    ASSERT_TRUE(Put(1, id, data));
  }
  EXPECT_TRUE(Put(0, 513, data));
  // One insertion pushes out exactly the oldest entry; id 2 staying shows that no more room is
  // made than needed.
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
  EXPECT_TRUE(DiskCache_HasEntry(0, 2, DCKIND_LIVE));
  EXPECT_TRUE(DiskCache_HasEntry(0, 513, DCKIND_LIVE));
  EXPECT_FALSE(Put(1, 513, data));
  EXPECT_TRUE(DiskCache_HasEntry(1, 1, DCKIND_LIVE));
}

TEST_F(DiskCacheTest, FullDataFileEvictsByBlocksInCacheZeroOnly) {
  // Two pending entries of half the blocks each (no data written), then one more block.
  const uint32_t half = DISKCACHE_MAX_SIZE / 2;
  for (int cache = 0; cache < 2; ++cache) {
    for (uint64_t id = 1; id <= 2; ++id) {
      // Blocks are reserved when the pending entry is created, before any data arrives, so passing
      // null is enough to fill the cache quickly.
      ASSERT_TRUE(DiskCache_WriteEntry(cache, id, DCKIND_LIVE, "big", 3, 0, 0, 0, true, half, nullptr));
    }
  }
  ASSERT_TRUE(Put(0, 3, Pattern(10, 3)));
  // The new entry needs a single block, but eviction works on whole entries, so id 1 gives up its
  // half of the file.
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
  EXPECT_TRUE(DiskCache_HasEntry(0, 2, DCKIND_LIVE));
  EXPECT_EQ(Blocks(0, 3), 1);
  EXPECT_FALSE(Put(1, 3, Pattern(10, 3)));
  // A size above the whole cache is refused even in cache 0, where eviction could otherwise make
  // room.
  EXPECT_FALSE(DiskCache_WriteEntry(0, 9, DCKIND_LIVE, "x", 1, 0, 0, 0, true, DISKCACHE_MAX_SIZE + 1, nullptr));
}

// A range that begins inside the entry is clipped to its end: offset 199900 with length 500
// delivers 200000 - 199900 = 100 bytes. A range that begins at or past the end fails instead of
// delivering nothing. Offset 131000 with length 200 takes 72 bytes from the first block and 128
// from the second.
TEST_F(DiskCacheTest, RangeReadsStopAtTheSize) {
  const std::vector<uint8_t> data = Pattern(200000, 9);
  ASSERT_TRUE(Put(0, 1, data));
  const struct {
    uint32_t offset, length;
    bool ok;
    uint32_t delivered;
  } cases[] = {
      {0, 100, true, 100},
      {131000, 200, true, 200},            // across a block edge
      {199900, 500, true, 100},            // clipped at the size
      {5, 300000, true, 199995},           // past the end from the start
      {200000, 10, false, 0},              // starting at the size
      {250000, 10, false, 0},              // starting past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> out(c.length);
    // The odd starting value shows that a failed read also writes the count, setting it to 0.
    uint32_t got = 12345;
    EXPECT_EQ(DiskCache_ReadRange(0, 1, DCKIND_LIVE, c.offset, c.length, out.data(), &got, true), c.ok);
    EXPECT_EQ(got, c.delivered);
    if (c.ok) {
      EXPECT_EQ(memcmp(out.data(), data.data() + c.offset, got), 0);
    }
  }
}

// Small reads walking through a block see every write that reached it in between.
TEST_F(DiskCacheTest, RangeReadsInSmallPiecesSeeTheLatestBytes) {
  // Two patterns of the same size, so a read that returned stale bytes would differ in content
  // while every length still matched.
  const std::vector<uint8_t> first = Pattern(140000, 1), second = Pattern(140000, 2);
  // A pending entry's block is checked only once it is finished.
  const auto readAt = [](uint32_t offset, bool check = true) {
    std::vector<uint8_t> out(1024);
    uint32_t got = 0;
    EXPECT_TRUE(DiskCache_ReadRange(0, 1, DCKIND_LIVE, offset, 1024, out.data(), &got, check));
    EXPECT_EQ(got, 1024u);
    return out;
  };
  const auto part = [](const std::vector<uint8_t>& v, uint32_t offset) {
    return std::vector<uint8_t>(v.begin() + offset, v.begin() + offset + 1024);
  };
  ASSERT_TRUE(Put(0, 1, first));
  // Eight neighbouring reads inside the first block. Anything the cache keeps in memory to serve
  // them is then in place when the entry is replaced.
  for (uint32_t at = 0; at < 8192; at += 1024) EXPECT_EQ(readAt(at), part(first, at)) << at;
  // The same blocks again, under the same key, with other bytes.
  ASSERT_TRUE(Put(0, 1, second));
  // The key, offset and size are those of an earlier read, so bytes kept from the first version
  // would show up here.
  EXPECT_EQ(readAt(1024), part(second, 1024));
  // A pending entry read while its block is still being written.
  ASSERT_TRUE(DiskCache_WriteEntry(0, 1, DCKIND_LIVE, "zone.ff", 7, 0, 0, 0, true, 140000, nullptr));
  // The first 2048 bytes are written and read before the next 2048 arrive. A copy of the block
  // taken at that read is out of date after the second write, and the 4096-byte read below must
  // still see both halves.
  ASSERT_EQ(DiskCache_WriteRange(0, 1, DCKIND_LIVE, 0, 2048, first.data()), 2048u);
  EXPECT_EQ(readAt(0, false), part(first, 0));
  ASSERT_EQ(DiskCache_WriteRange(0, 1, DCKIND_LIVE, 2048, 2048, second.data() + 2048), 2048u);
  std::vector<uint8_t> out(4096);
  uint32_t got = 0;
  ASSERT_TRUE(DiskCache_ReadRange(0, 1, DCKIND_LIVE, 0, 4096, out.data(), &got, false));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2048, first.begin()));
  EXPECT_TRUE(std::equal(out.begin() + 2048, out.end(), second.begin() + 2048));
}

// Checksums are kept per block, so damage in one block leaves ranges in the others readable. The
// entry is alone in a fresh cache and sits at the start of the data file, which puts offset 131072
// at its second block.
TEST_F(DiskCacheTest, DamagedBlockFailsTheReadAndRemovesTheEntry) {
  const std::vector<uint8_t> data = Pattern(140000, 4);
  ASSERT_TRUE(Put(0, 1, data));
  DiskCache_Shutdown();
  std::vector<uint8_t> blocks = ReadFile("data0.dcache");
  blocks[131072 + 17] ^= 0xFF;  // the second block
  WriteFile("data0.dcache", blocks);
  ASSERT_TRUE(DiskCache_Init());
  std::vector<uint8_t> out(data.size());
  uint32_t got = 0;
  EXPECT_TRUE(DiskCache_ReadRange(0, 1, DCKIND_LIVE, 0, 100, out.data(), &got, true)) << "the first block is sound";
  EXPECT_FALSE(DiskCache_ReadRange(0, 1, DCKIND_LIVE, 131072, 100, out.data(), &got, true));
  EXPECT_FALSE(DiskCache_ReadEntry(0, 1, DCKIND_LIVE, static_cast<uint32_t>(data.size()), out.data()));
  // Removal is asserted after both failing reads, so this does not pin down which of the two
  // dropped the entry.
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
}

// However the ranges of a pending entry arrive, the finished entry carries the digest of its
// data and block checksums that pass a whole read, also after a restart.
TEST_F(DiskCacheTest, RangedWritesInAnyOrderFinishWithTheDigestAndChecksumsOfTheData) {
  // Two whole blocks and a partial third, so the cases cover writes that cross block edges and a
  // last block that is not full.
  constexpr uint32_t size = 300000;
  struct Write {
    uint32_t offset, length, seed;
  };
  const auto inPieces = [](uint32_t piece, uint32_t seed) {
    std::vector<Write> writes;
    // The last piece is shortened to what is left: with pieces of 16384 there are 18 full ones up
    // to 294912 and a final one of 5088 bytes.
    for (uint32_t at = 0; at < size; at += piece) writes.push_back({at, std::min(piece, size - at), seed});
    return writes;
  };
  std::vector<Write> rewritten = inPieces(16384, 1);
  // Overwrites 1000 bytes in the second block after everything has been written. A digest built up
  // while the data came in no longer fits the contents and must not be used as it stands.
  rewritten.push_back({140000, 1000, 2});
  const struct {
    const char* name;
    std::vector<Write> writes;
    // May be below the reserved size. Finishing at 290000 after writing 300000 cuts inside a piece
    // already written, so neither the digest nor the last block's checksum may cover the dropped
    // 10000 bytes.
    uint32_t finishSize;
  } cases[] = {
      {"front to back in uneven pieces", inPieces(16384, 1), size},
      {"front to back in whole blocks", inPieces(131072, 1), size},
      {"back half first", {{150000, 150000, 1}, {0, 150000, 1}}, size},
      {"a range rewritten with other bytes", rewritten, size},
      {"the start rewritten before the rest", {{0, 100000, 1}, {0, 50000, 2}, {100000, 200000, 1}}, size},
      {"a gap filled last", {{0, 100000, 1}, {200000, 100000, 1}, {100000, 100000, 3}}, size},
      {"finished shorter than written", inPieces(16384, 1), 290000},
      {"front to back, finished at the last byte written", {{0, 290000, 1}}, 290000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A model of the entry's contents. It receives the same writes in the same order, so where
    // ranges overlap the later one wins in both.
    std::vector<uint8_t> data(size);
    ASSERT_TRUE(DiskCache_WriteEntry(1, 9, DCKIND_LIVE, "p.ff", 4, 0, 0, 0, true, size, nullptr));
    for (const Write& w : c.writes) {
      // The full pattern is generated and then sliced, so the byte at a given offset depends on
      // the seed alone and not on how the writes were cut.
      const std::vector<uint8_t> bytes = Pattern(size, w.seed);
      std::copy_n(bytes.begin() + w.offset, w.length, data.begin() + w.offset);
      ASSERT_EQ(DiskCache_WriteRange(1, 9, DCKIND_LIVE, w.offset, w.length, bytes.data() + w.offset), w.length);
    }
    data.resize(c.finishSize);
    ASSERT_TRUE(DiskCache_FinishEntry(1, 9, DCKIND_LIVE, c.finishSize));
    // Restarting before the checks makes them use the digest and checksums that were saved, not
    // values still held in memory.
    Restart();
    uint8_t digest[32];
    SHA256(data.data(), data.size(), digest);
    EXPECT_TRUE(DiskCache_DigestMatches(1, 9, DCKIND_LIVE, digest));
    std::vector<uint8_t> back(c.finishSize);
    ASSERT_TRUE(DiskCache_ReadEntry(1, 9, DCKIND_LIVE, c.finishSize, back.data())) << "every block checks out";
    EXPECT_EQ(back, data);
    // The next case uses the same key and should begin without an older entry in place.
    ASSERT_TRUE(DiskCache_RemoveEntry(1, 9, DCKIND_LIVE));
  }
}

// Downloads side by side, more of them than the cache hashes as they go, and one restarted.
TEST_F(DiskCacheTest, InterleavedPendingEntriesEachFinishWithTheirOwnDigest) {
  // Each entry arrives in 140000 / 7000 = 20 pieces. The piece from 126000 to 133000 crosses the
  // block edge at 131072.
  constexpr uint32_t count = 12, size = 140000, piece = 7000;
  for (uint64_t id = 1; id <= count; ++id) {
    ASSERT_TRUE(DiskCache_WriteEntry(0, id, DCKIND_STORAGE_FILE, "f", 1, 0, 0, 0, true, size, nullptr));
  }
  for (uint32_t at = 0; at < size; at += piece) {
    // Halfway through, entry 3 is created again under its own key and its first 70000 bytes are
    // sent once more from another pattern. The loop then carries on with the usual one, so
    // progress kept from the first attempt would spoil the digest.
    if (at == 70000) {
      // Entry 3 starts over with other bytes.
      ASSERT_TRUE(DiskCache_WriteEntry(0, 3, DCKIND_STORAGE_FILE, "f", 1, 0, 0, 0, true, size, nullptr));
      const std::vector<uint8_t> bytes = Pattern(size, 99);
      ASSERT_EQ(DiskCache_WriteRange(0, 3, DCKIND_STORAGE_FILE, 0, at, bytes.data()), at);
    }
    for (uint64_t id = 1; id <= count; ++id) {
      const std::vector<uint8_t> bytes = Pattern(size, static_cast<uint32_t>(id));
      ASSERT_EQ(DiskCache_WriteRange(0, id, DCKIND_STORAGE_FILE, at, piece, bytes.data() + at), piece);
    }
  }
  for (uint64_t id = 1; id <= count; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(DiskCache_FinishEntry(0, id, DCKIND_STORAGE_FILE, size));
    std::vector<uint8_t> data = Pattern(size, static_cast<uint32_t>(id));
    // Entry 3 ends up as 70000 bytes of pattern 99 followed by the second half of pattern 3.
    if (id == 3) {
      const std::vector<uint8_t> first = Pattern(size, 99);
      std::copy_n(first.begin(), 70000, data.begin());
    }
    uint8_t digest[32];
    SHA256(data.data(), data.size(), digest);
    EXPECT_TRUE(DiskCache_DigestMatches(0, id, DCKIND_STORAGE_FILE, digest));
    std::vector<uint8_t> back(size);
    ASSERT_TRUE(DiskCache_ReadEntry(0, id, DCKIND_STORAGE_FILE, size, back.data()));
    EXPECT_EQ(back, data);
  }
}

TEST_F(DiskCacheTest, RemoveKeepsTheOthersInOrderAndKindsAreKeys) {
  ASSERT_TRUE(Put(0, 1, Pattern(10, 1)));
  ASSERT_TRUE(Put(0, 2, Pattern(10, 2), DCKIND_STORAGE_FILE, "b"));
  ASSERT_TRUE(Put(0, 3, Pattern(10, 3), DCKIND_STORAGE_FILE, "c"));
  // Id 1 was stored under the live kind, so asking for it under another kind misses.
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_STORAGE_FILE));
  ASSERT_TRUE(DiskCache_RemoveEntry(0, 2, DCKIND_STORAGE_FILE));
  DiskCacheEntry list[4];
  // Kinds combine as bits in the list call. The result is the number of entries written, here 2 of
  // a possible 4, in the order they were stored.
  ASSERT_EQ(DiskCache_ListEntriesByKind(0, DCKIND_STORAGE_FILE | DCKIND_LIVE, list, 4), 2);
  EXPECT_EQ(list[0].id, 1u);
  EXPECT_EQ(list[1].id, 3u);
  // Changing the kind changes the key: the entry is found under its new kind from here on, with
  // its id and name kept.
  ASSERT_TRUE(DiskCache_SetKind(0, 3, DCKIND_STORAGE_FILE, DCKIND_DORMANT));
  EXPECT_EQ(DiskCache_FindIdByName("c", 0, DCKIND_DORMANT), 3u);
  DiskCache_DisableStartup();
  EXPECT_EQ(DiskCache_FindIdByName("c", 0, DCKIND_DORMANT), 0u) << "nothing is found under the bad-content mark";
}

// The switch hides entries without erasing them: once it is cleared, the entry is back with no
// restart.
TEST_F(DiskCacheTest, OffSwitchFailsWholeEntryCalls) {
  ASSERT_TRUE(Put(0, 1, Pattern(10, 1)));
  Dvar_SetBoolByHash(DISKCACHE_DVAR_DISABLED, "", true);
  EXPECT_FALSE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
  EXPECT_FALSE(Put(0, 2, Pattern(10, 2)));
  Dvar_SetBoolByHash(DISKCACHE_DVAR_DISABLED, "", false);
  EXPECT_TRUE(DiskCache_HasEntry(0, 1, DCKIND_LIVE));
}

// The shipped zones: every open succeeds with one marker handle.
class DiskZones final : public DB_FileSysInterface {
 public:
  DBFile* OpenFile(int, const char* name) override {
    // Remembers the last name that reached the disk layer, which lets a test see that a request
    // was passed through.
    opened = name;
    return marker;
  }
  int BeginRead(DBFile*, uint64_t, uint64_t, void*) override { return DB_READ_OK; }
  int WaitRead(DBFile*, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = 0;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile*) override { return 1; }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char*) override { return true; }

  // Only an address to compare against, never a real file, so it must not be dereferenced. Taking
  // the address of the member declared below is allowed before that member is constructed.
  DBFile* marker = reinterpret_cast<DBFile*>(&opened);
  std::string opened;
};

TEST_F(DiskCacheTest, ZoneInCacheOneReplacesTheOneOnDisk) {
  DiskZones disk;
  // The returned file system looks in cache 1 first and hands everything it does not serve to the
  // disk object, which must outlive its use.
  DB_FileSysInterface* zones = DiskCache_ZoneFileSysOver(&disk);
  const std::vector<uint8_t> data = Pattern(3 * 131072 + 100, 8);
  ASSERT_TRUE(Put(1, 77, data, DCKIND_LIVE, "mp_test.ff"));
  ASSERT_TRUE(Put(1, 78, data, DCKIND_DORMANT, "mp_other.ff"));

  DBFile* file = zones->OpenFile(DB_PATH_ZONE, "mp_test.ff");
  // A handle other than the marker means that the open was answered from the cache.
  ASSERT_NE(file, disk.marker);
  EXPECT_EQ(zones->GetFileSize(file), data.size());
  // Aligned reads as the zone reader makes them, the last one running past the end.
  std::vector<uint8_t> back;
  // One and a half blocks, so reads start in the middle of blocks too. For 393316 bytes the reads
  // at 0 and 196608 are full, the one at 393216 delivers the last 100, and the one at 589824
  // reports the end.
  std::vector<uint8_t> chunk(65536 * 3);
  // The offset moves on by the size asked for, not the size delivered, so the read after the short
  // one lies past the end and finishes the loop.
  for (uint64_t offset = 0;; offset += chunk.size()) {
    const int begun = zones->BeginRead(file, offset, chunk.size(), chunk.data());
    uint64_t got = 0;
    // The wait is made even when the begin reported the end, because both calls have to agree on
    // it.
    const int waited = zones->WaitRead(file, &got);
    if (begun == DB_READ_EOF) {
      EXPECT_EQ(waited, DB_READ_EOF);
      break;
    }
    ASSERT_EQ(waited, DB_READ_OK);
    // Only the delivered bytes count; after the short last read the rest of the buffer still holds
    // older data.
    back.insert(back.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
  }
  EXPECT_EQ(back, data);
  zones->CloseFile(file);

  EXPECT_EQ(zones->OpenFile(DB_PATH_ZONE, "mp_other.ff"), disk.marker) << "a dormant file is not used";
  EXPECT_EQ(zones->OpenFile(DB_PATH_VIDEO, "mp_test.ff"), disk.marker) << "only zone paths";
  EXPECT_EQ(zones->OpenFile(DB_PATH_ZONE, "mp_none.ff"), disk.marker);
  EXPECT_EQ(disk.opened, "mp_none.ff");
}

// The damage lies in the second block, yet the open itself already falls back. The whole file is
// therefore checked before a handle is given out, and a reader does not meet the error halfway
// through a zone.
TEST_F(DiskCacheTest, DamagedCachedZoneFallsBackToTheDisk) {
  DiskZones disk;
  DB_FileSysInterface* zones = DiskCache_ZoneFileSysOver(&disk);
  const std::vector<uint8_t> data = Pattern(2 * 131072, 8);
  ASSERT_TRUE(Put(1, 77, data, DCKIND_LIVE, "mp_test.ff"));
  DiskCache_Shutdown();
  std::vector<uint8_t> blocks = ReadFile("data1.dcache");
  blocks[131072 + 5] ^= 1;
  WriteFile("data1.dcache", blocks);
  ASSERT_TRUE(DiskCache_Init());
  // Capturing has to begin before the open, since the message is printed during that call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(zones->OpenFile(DB_PATH_ZONE, "mp_test.ff"), disk.marker);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("dcache Read error of file 'mp_test.ff'"), std::string::npos);
  EXPECT_FALSE(DiskCache_HasEntry(1, 77, DCKIND_LIVE));
}

using CachedContentTest = DiskCacheTest;

// Builds a zeroed descriptor with the fields the streams need. Streams that read pass a size of 0
// in these tests, while streams that write pass the full size of the entry to be made. An overlong
// name is cut to fit and stays terminated.
CachedContentDescriptor Descriptor(int cache, uint64_t id, uint32_t kind, uint32_t size, const char* name = "") {
  CachedContentDescriptor d{};
  d.cache = static_cast<uint32_t>(cache);
  d.entry.id = id;
  d.entry.kind = kind;
  d.entry.size = size;
  snprintf(d.entry.name, sizeof(d.entry.name), "%s", name);
  return d;
}

// Takes the size from the entry first, because a whole read with any other size fails. An empty
// result stands for a missing or unreadable entry.
std::vector<uint8_t> ReadBack(int cache, uint64_t id, uint32_t kind) {
  DiskCacheEntry entry;
  if (!DiskCache_GetEntry(cache, id, kind, &entry)) return {};
  std::vector<uint8_t> out(entry.size);
  if (!DiskCache_ReadEntry(cache, id, kind, entry.size, out.data())) return {};
  return out;
}

// Each 1024-byte chunk encrypted on its own from the same IV, as the patch files are.
std::vector<uint8_t> EncryptChunks(const std::vector<uint8_t>& plain, const uint8_t* key, const uint8_t* iv) {
  std::vector<uint8_t> out(plain.size());
  // A new context for each chunk restarts the CBC chain from the IV. The plain size must be a
  // multiple of 1024, since each step reads a full chunk.
  for (size_t at = 0; at < plain.size(); at += 1024) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    // Without padding, 1024 bytes in give 1024 bytes out. The chunk is a whole number of 16-byte
    // AES blocks, so the update call writes all of it and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data() + at, &n, plain.data() + at, 1024);
    EVP_CIPHER_CTX_free(ctx);
  }
  return out;
}

// The first 32 bytes of the key material are the AES-256 key and the 16 after them the IV. In CBC
// a wrong IV spoils just the first 16 bytes of a chunk, so a chain not restarted would show at
// offsets 1024 to 1039.
TEST_F(CachedContentTest, DecryptCutsTheOutputAndRestartsTheIvEachChunk) {
  uint8_t keyMaterial[CACHEDCONTENT_KEY_MATERIAL_SIZE];
  for (int i = 0; i < 48; ++i) keyMaterial[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::vector<uint8_t> plain = Pattern(2048, 3);
  ASSERT_TRUE(Put(0, 1, EncryptChunks(plain, keyMaterial, keyMaterial + 32), DCKIND_ENCRYPTED));
  {
    CachedContentIOStreamDCache source(Descriptor(0, 1, DCKIND_ENCRYPTED, 0), CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(Descriptor(0, 1, DCKIND_DECRYPTED_ARCHIVE, 2040, "p.ff"),
                                            CACHEDCONTENT_MODE_WRITE);
    // The output size is 8 bytes short of the decrypted 2048 and ends inside an AES block, so the
    // tail has to be dropped rather than written.
    ASSERT_TRUE(CachedContentCrypto_Get()->Decrypt(keyMaterial, &source, &destination, 2040));
    EXPECT_TRUE(destination.Close());
  }
  const std::vector<uint8_t> out = ReadBack(0, 1, DCKIND_DECRYPTED_ARCHIVE);
  ASSERT_EQ(out.size(), 2040u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
}

// A pending entry exists for lookups by key but not for lookups by name, so a half-written zone is
// never picked up under its file name.
TEST_F(CachedContentTest, UnfinishedWriteLeavesAPendingEntryThatLookupsMiss) {
  const std::vector<uint8_t> data = Pattern(300000, 6);
  {
    CachedContentIOStreamDCache stream(Descriptor(1, 5, DCKIND_LIVE, 300000, "zone.ff"), CACHEDCONTENT_MODE_WRITE);
    ASSERT_TRUE(stream.Open(CACHEDCONTENT_MODE_WRITE));
    // The stream serves the mode it was made for and refuses the other one, even while open.
    EXPECT_FALSE(stream.Open(CACHEDCONTENT_MODE_READ));
    EXPECT_EQ(stream.Write(data.data(), 1000), 1000u);
    // Close finishes the entry when all the declared bytes have arrived. With 1000 of 300000 it
    // reports failure and the entry stays pending.
    EXPECT_FALSE(stream.Close()) << "the data is not all there";
  }
  EXPECT_TRUE(DiskCache_HasEntry(1, 5, DCKIND_LIVE));
  EXPECT_EQ(DiskCache_FindIdByName("zone.ff", 1, DCKIND_LIVE), 0u);

  {
    // A second stream on the same key starts the entry over from its first byte.
    CachedContentIOStreamDCache stream(Descriptor(1, 5, DCKIND_LIVE, 300000, "zone.ff"), CACHEDCONTENT_MODE_WRITE);
    // Uneven pieces, so that writes start inside blocks.
    for (uint32_t at = 0; at < data.size();) {
      // Four pieces of 70000 and one of 20000. The second runs from 70000 to 140000 and so crosses
      // the first block edge.
      const uint32_t piece = std::min<uint32_t>(70000, static_cast<uint32_t>(data.size()) - at);
      ASSERT_EQ(stream.Write(data.data() + at, piece), piece);
      at += piece;
    }
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(DiskCache_FindIdByName("zone.ff", 1, DCKIND_LIVE), 5u);
  EXPECT_EQ(ReadBack(1, 5, DCKIND_LIVE), data);
  uint8_t digest[32];
  SHA256(data.data(), data.size(), digest);
  EXPECT_TRUE(DiskCache_DigestMatches(1, 5, DCKIND_LIVE, digest));

  CachedContentIOStreamDCache missing(Descriptor(1, 6, DCKIND_LIVE, 0), CACHEDCONTENT_MODE_READ);
  uint8_t byte;
  EXPECT_FALSE(missing.Open(CACHEDCONTENT_MODE_READ));
  EXPECT_EQ(missing.Read(&byte, 1), 0u);
}

TEST_F(CachedContentTest, CopyAndInflateBetweenCaches) {
  std::string text;
  // The repeating lines compress well, while the 315870 bytes of text still need three blocks once
  // inflated.
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i % 97) + "\n";
  std::vector<uint8_t> packed(compressBound(text.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
  // compressBound gives the worst case, so the buffer is cut to the bytes really produced before
  // it is stored.
  packed.resize(packedSize);
  ASSERT_TRUE(Put(0, 1, packed, DCKIND_COMPRESSED));
  {
    CachedContentIOStreamDCache source(Descriptor(0, 1, DCKIND_COMPRESSED, 0), CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(Descriptor(0, 2, DCKIND_COMPRESSED, static_cast<uint32_t>(packedSize)),
                                            CACHEDCONTENT_MODE_WRITE);
    ASSERT_TRUE(CachedContent_CopyStream(&source, &destination));
    // Success here also confirms that the copy delivered exactly the size declared in the
    // destination's descriptor.
    EXPECT_TRUE(destination.Close());
  }
  EXPECT_EQ(ReadBack(0, 2, DCKIND_COMPRESSED), packed);
  {
    CachedContentIOStreamDCache source(Descriptor(0, 2, DCKIND_COMPRESSED, 0), CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(Descriptor(1, 2, DCKIND_LIVE, static_cast<uint32_t>(text.size())),
                                            CACHEDCONTENT_MODE_WRITE);
    ASSERT_TRUE(CachedContentCompressor_Get()->Decompress(&source, &destination));
    EXPECT_TRUE(destination.Close());
  }
  const std::vector<uint8_t> out = ReadBack(1, 2, DCKIND_LIVE);
  EXPECT_EQ(std::string(out.begin(), out.end()), text);

  // A stream cut before its end, and one that is not zlib, fail.
  const struct {
    const char* name;
    std::vector<uint8_t> source;
  } bad[] = {{"cut short", {packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)}},
             {"not zlib", Pattern(5000, 1)}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    // Both bad sources use the same key, the second replacing the first.
    ASSERT_TRUE(Put(0, 3, c.source, DCKIND_COMPRESSED));
    CachedContentIOStreamDCache source(Descriptor(0, 3, DCKIND_COMPRESSED, 0), CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(Descriptor(1, 3, DCKIND_LIVE, static_cast<uint32_t>(text.size())),
                                            CACHEDCONTENT_MODE_WRITE);
    EXPECT_FALSE(CachedContentCompressor_Get()->Decompress(&source, &destination));
  }
}

TEST(CachedContentCryptoTest, SignatureMustMatchTheDigestAndTheKey) {
  CachedContentCrypto* crypto = CachedContentCrypto_Get();
  // Signing needs a random source, which is registered here. The hash is looked up by name further
  // down and must also be registered with the library by then, which this test does not do itself.
  const int prng = register_prng(&sprng_desc);
  rsa_key key;
  // A key of 256 bytes, so signatures are 256 bytes long as well, matching the buffer below.
  ASSERT_EQ(rsa_make_key(nullptr, prng, 256, 65537, &key), CRYPT_OK);
  uint8_t der[1024];
  unsigned long derLength = sizeof(der);
  ASSERT_EQ(rsa_export(der, &derLength, PK_PUBLIC, &key), CRYPT_OK);
  uint8_t digest[32];
  SHA256(reinterpret_cast<const unsigned char*>("manifest"), 8, digest);
  uint8_t signature[256];
  unsigned long signatureLength = sizeof(signature);
  // The padding scheme, hash and salt length all have to agree with those used by VerifySignature,
  // or a genuine signature would be turned down.
  ASSERT_EQ(rsa_sign_hash_ex(digest, 32, signature, &signatureLength, LTC_PKCS_1_PSS, nullptr, prng,
                             find_hash("sha256"), CACHEDCONTENT_PSS_SALT, &key),
            CRYPT_OK);
  ASSERT_EQ(signatureLength, 256u);

  // Holds as long as nothing has set a key on this object earlier in the same process.
  EXPECT_FALSE(crypto->VerifySignature(digest, signature)) << "no key set yet";
  // The first 10 bytes are a truncated DER structure and cannot be read as a key.
  EXPECT_FALSE(crypto->SetPublicKey(der, 10));
  ASSERT_TRUE(crypto->SetPublicKey(der, static_cast<uint32_t>(derLength)));
  EXPECT_TRUE(crypto->VerifySignature(digest, signature));
  uint8_t other[32];
  memcpy(other, digest, 32);
  // A single changed bit is enough. It is made in a copy, so the later check with a changed
  // signature still uses the right digest.
  other[31] ^= 1;
  EXPECT_FALSE(crypto->VerifySignature(other, signature));
  signature[100] ^= 4;
  EXPECT_FALSE(crypto->VerifySignature(digest, signature));
  rsa_free(&key);
}

TEST(CachedContentHexTest, PairsOfDigits) {
  const struct {
    const char* text;
    // The first is the size of the text buffer, the second the number of bytes wanted. The buffer
    // may be larger than twice the count, as with "ff00" and its terminator counted, but not
    // smaller.
    uint32_t textSize, count;
    bool ok;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0a1B", 4, 2, true, {0x0A, 0x1B}},
      {"ff00", 5, 2, true, {0xFF, 0x00}},
      {"0a1", 3, 2, false, {}},            // buffer under twice the count
      {"0g1B", 4, 2, false, {}},
      {"", 0, 0, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[4] = {};
    EXPECT_EQ(CachedContent_HexToBytes(c.text, c.textSize, out, c.count), c.ok);
    // The output is compared on success alone; what a failed conversion leaves in the buffer is
    // not specified here.
    if (c.ok) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + c.count), c.bytes);
    }
  }
  // Thirty-two bytes need 64 digits, so one digit less must fail and not yield 31 bytes.
  const std::string digits63(63, 'a');
  uint8_t out[32];
  EXPECT_FALSE(CachedContent_HexToBytes(digits63.c_str(), 63, out, 32));
  const std::string digits64(64, 'a');
  EXPECT_TRUE(CachedContent_HexToBytes(digits64.c_str(), 64, out, 32));
}

}  // namespace
