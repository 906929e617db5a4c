/*
 * Checks how assets are hashed, registered, looked up, replaced by defaults, chained across zones
 * and tracked as transient, and then the lock that guards all this. A registry test usually opens
 * a zone with BeginZone, adds assets to it with TestRegister, and compares what the lookup and
 * enumeration calls return. The fill byte given at registration tells copies of one name apart.
 * Calls that change entries directly are made between the registry's write lock and unlock. The
 * two lock tests work on a local DBRWLock and touch no registry state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

class DbRegistry : public DatabaseTest {};

// Worked through for type 50 and "Ab": 50 * 31 + 97 = 1647, then 1647 * 31 + 98 = 51155. Sign
// extension shows in the type 48 row, where the byte 0xC3 counts as -61, so the first step gives
// 1488 - 61 = 1427. An unsigned read of the bytes would move such names to other buckets.
TEST_F(DbRegistry, NameHashFoldsCaseAndSlashes) {
  struct Case {
    uint32_t type;
    const char* name;
    uint32_t bucket;
  };
  // h = type, then h = h * 31 + c per byte (lowered, '\\' as '/', sign-extended), mod 130000.
  const Case cases[] = {
      {0, "a", 97},
      {50, "Ab", 51155},
      {0, "a\\b", 94772},
      {0, "A/B", 94772},
      {7, "VEHICLE/Tank\\Body_01", 57283},
      {16, "", 16},
      {48, "\xc3\xa9t\xc3\xa9", 42148},
      // Names longer than a few bytes, of lengths that are and are not multiples of four.
      {8, "m/bench/mtl_surface_17", 83883},
      {8, "M\\Bench/MTL_Surface_17", 83883},
      {9, "cs_hemi_ao_blur_upsample_lower_pre_mul_ssao_mdao_fog_hf_fsf/main", 52062},
      {16, "img\xc3\xa9\xff\x80x", 85678},
  };
  for (const Case& c : cases) EXPECT_EQ(DB_HashXAssetName(c.type, c.name), c.bucket) << c.name;
}

// The hash folds slashes but the name comparison folds case alone, so two spellings can share a
// bucket and still be different assets. The last argument of 0 asks for no default, which makes a
// miss visible as null.
TEST_F(DbRegistry, LookupIsCaseInsensitiveButSlashesDiffer) {
  BeginZone(1, "common_mp", 0x4);
  XAssetHeader forward = TestRegister(ASSET_TYPE_RAWFILE, "maps/mp/a.gsc", 1);
  XAssetHeader back = TestRegister(ASSET_TYPE_RAWFILE, "maps\\mp\\b.gsc", 2);

  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, "MAPS/MP/A.GSC", 0), forward);
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, "maps\\mp\\b.gsc", 0), back);
  // Same bucket, different name: neither finds the other's spelling.
  EXPECT_EQ(DB_HashXAssetName(ASSET_TYPE_RAWFILE, "maps\\mp\\a.gsc"),
            DB_HashXAssetName(ASSET_TYPE_RAWFILE, "maps/mp/a.gsc"));
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, "maps\\mp\\a.gsc", 0), nullptr);
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "maps/mp/b.gsc"));
  // Types are apart.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_SCRIPTFILE, "maps/mp/a.gsc", 0), nullptr);
}

TEST_F(DbRegistry, FoundAssetIsMarkedInUse) {
  BeginZone(1, "common_mp", 0x4);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/table.csv");
  // DB_FindXAssetEntry leaves the flags alone, so it can be used to look at an entry before and
  // after. Marking the asset in use is an effect of DB_FindXAssetHeader, even when no default is
  // requested.
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/table.csv");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & XASSET_FLAG_IN_USE, 0);
  EXPECT_EQ(entry->zoneIndex, 1);
  EXPECT_NE(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/table.csv", 0), nullptr);
  EXPECT_NE(entry->flags & XASSET_FLAG_IN_USE, 0);
  EXPECT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, "mp/table.csv"));
  EXPECT_FALSE(DB_IsXAssetPendingTransient(ASSET_TYPE_STRINGTABLE, "mp/table.csv"));
}

TEST_F(DbRegistry, DefaultCreatedByLookupCopiesTheDefaultUnderTheNewName) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  XAssetHeader base = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 0x5A);
  g_dbLoad.currentZone = 0;

  // A name the registry has never seen already counts as default. This check and the lookup with 0
  // must come before the creating lookup, because they show that neither of them adds an entry.
  EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, "mp/missing.csv"));
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/missing.csv", 0), nullptr);
  XAssetHeader made = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/missing.csv", 1);
  ASSERT_NE(made, nullptr);
  // The new asset has its own header with the default's contents (0x5A) and its own name, so the
  // base asset keeps its name.
  EXPECT_NE(made, base);
  EXPECT_EQ(TestAssetFill(made, ASSET_TYPE_STRINGTABLE), 0x5A);
  EXPECT_STREQ(TestAssetName(made, ASSET_TYPE_STRINGTABLE), "mp/missing.csv");
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/missing.csv");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->zoneIndex, 0);
  // The comparison is for the whole flags value: the lookup that made the entry also marked it in
  // use and set nothing else. Zone 0 is what keeps it counted as default below.
  EXPECT_EQ(entry->flags, XASSET_FLAG_IN_USE);
  EXPECT_TRUE(DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, "mp/missing.csv"));
  // Asking again, in other letter case and with creation allowed, must return the same header and
  // not build a second copy.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "MP/MISSING.CSV", 1), made);
}

TEST_F(DbRegistry, MissingDefaultIsFatalAndReleasesTheLock) {
  Q7_EXPECT_COM_ERROR(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/x.csv", 1), ERR_FATAL,
                      "Could not load default asset 'mp/defaultStringTable.csv' for asset type "
                      "'stringtable'.\nTried to load asset 'mp/x.csv'.");
  // The map collision type reports a miss with its own text, naming the map and not a default
  // asset.
  Q7_EXPECT_COM_ERROR(DB_FindXAssetHeader(ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_x.d3dbsp", 1), ERR_FATAL,
                      "Couldn't find the bsp for this map.  Please build the fast file associated with "
                      "maps/mp/mp_x.d3dbsp and try again.");
  // A writer that raised the error let go of the lock: lookups still run.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/x.csv", 0), nullptr);
}

TEST_F(DbRegistry, AddonMapEntsMissIsNullEvenWithDefault) {
  BeginZone(1, "mp_x", 0x4);
  TestRegister(ASSET_TYPE_ADDON_MAP_ENTS, "");
  // Creation is requested here, yet this type answers a miss with null, and the entry check shows
  // that nothing was added on the way.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/mp_x.d3dbsp", 1), nullptr);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/mp_x.d3dbsp"), nullptr);
}

TEST_F(DbRegistry, OutsideNamesAndTypesAreRefusedCleanly) {
  BeginZone(1, "common_mp", 0x4);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv");
  const std::string longName(300, 'x');
  // 256 separators that all hash as '/', though the name has to come back with its two halves
  // spelled as given.
  const std::string longSeparators = std::string(128, '/') + std::string(128, '\\');
  struct Case {
    uint32_t type;
    const char* name;
  };
  // Three kinds of bad input: a null name, type numbers at or past ASSET_TYPE_COUNT, and named
  // types that the registry refuses.
  const Case refused[] = {
      {ASSET_TYPE_STRINGTABLE, nullptr}, {ASSET_TYPE_COUNT, "mp/x.csv"}, {1000, "mp/x.csv"},
      {0xFFFFFFFFu, "x"},                {ASSET_TYPE_UI_MAP, "x"},      {ASSET_TYPE_AITYPE, "x"},
      {ASSET_TYPE_MPTYPE, "x"},          {ASSET_TYPE_CHARACTER, "x"},   {ASSET_TYPE_XMODELALIAS, "x"},
  };
  for (const Case& c : refused) {
    // Refused input gives null even though a default is requested. It does not exist, yet it
    // counts as default, just like a name that is merely missing.
    EXPECT_EQ(DB_FindXAssetHeader(c.type, c.name, 1), nullptr) << c.type;
    EXPECT_FALSE(DB_XAssetExists(c.type, c.name));
    EXPECT_TRUE(DB_IsXAssetDefault(c.type, c.name));
    EXPECT_EQ(DB_FindXAssetEntry(c.type, c.name), nullptr);
    // The null-name row uses the string table type, which is valid and already has an asset
    // registered, so its count would not be 0.
    if (c.name) {
      EXPECT_EQ(DB_CollectXAssetsOfType(c.type, nullptr, 0), 0);
    }
  }
  // Names that are merely odd get a default like any other missing name.
  for (const char* name : {"", longName.c_str(), longSeparators.c_str()}) {
    XAssetHeader header = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 1);
    ASSERT_NE(header, nullptr);
    // The full name must survive, 300 characters included. The lookup after it finds the same
    // header again, which a shortened stored name would prevent.
    EXPECT_STREQ(TestAssetName(header, ASSET_TYPE_STRINGTABLE), name);
    EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0), header);
  }
}

TEST_F(DbRegistry, EntryPoolRunsOutAfterTheLastIndex) {
  // One less than the pool size, because index 0 is not handed out: a nextOverride of 0 marks the
  // end of a chain.
  EXPECT_EQ(DB_CountFreeXAssetEntries(), XASSET_ENTRY_POOL_SIZE - 1);
  // 129999 entries from three large pools, then one more.
  DB_LockRegistryWrite();
  uint32_t lowest = XASSET_ENTRY_POOL_SIZE;
  // An entry also takes an element from the pool of its type, so the load is spread over three
  // types: 72864 + 49152 + 7983 = 129999. That way the entries run out first, and the error below
  // is the one about XASSET_ENTRY_POOL_SIZE.
  for (int i = 0; i < 72864; ++i) {
    XAssetEntry* entry = DB_AllocXAssetEntry(ASSET_TYPE_PIXELSHADER, 1);
    uint32_t index = DB_GetXAssetEntryIndex(entry);
    if (index < lowest) lowest = index;
  }
  for (int i = 0; i < 49152; ++i) DB_AllocXAssetEntry(ASSET_TYPE_VERTEXSHADER, 1);
  for (int i = 0; i < 7983; ++i) DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1);
  EXPECT_EQ(lowest, 1u);
  EXPECT_EQ(DB_CountFreeXAssetEntries(), 0u);
  // The literal is split after \x1f because C is a hex digit and would otherwise be read as part
  // of the escape.
  Q7_EXPECT_COM_ERROR(DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1), ERR_FATAL,
                      "\x1f" "Could not allocate asset - increase XASSET_ENTRY_POOL_SIZE");
  // The failing allocation released the writer side.
  DB_LockRegistryRead();
  DB_UnlockRegistryRead();
}

TEST_F(DbRegistry, FreedEntriesGoBackOnTheFreeList) {
  DB_LockRegistryWrite();
  XAssetEntry* a = DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1);
  XAssetEntry* b = DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1);
  // A fresh pool hands out indices upwards from 1. The reuse check below relies on this, since
  // without the free the third allocation would not get index 1.
  EXPECT_EQ(DB_GetXAssetEntryIndex(a), 1u);
  EXPECT_EQ(DB_GetXAssetEntryIndex(b), 2u);
  // Taken after both allocations, so the one free that follows must raise it by exactly one.
  int freeSounds = DB_CountFreePoolElements(ASSET_TYPE_SOUND);
  DB_FreeXAssetEntry(a);
  EXPECT_EQ(DB_CountFreePoolElements(ASSET_TYPE_SOUND), freeSounds + 1);
  // Freed entries are pushed on the head.
  EXPECT_EQ(DB_GetXAssetEntryIndex(DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1)), 1u);
  DB_UnlockRegistryWrite();
}

TEST_F(DbRegistry, TransientListHoldsAtMost4096Records) {
  BeginZone(1, "tr_zone", DB_ZONE_FLAG_TRANSIENT);
  DB_LockRegistryWrite();
  XAssetEntry* entry = DB_AllocXAssetEntry(ASSET_TYPE_SOUND, 1);
  // The flag comes from the zone the entry is allocated for, and no other flag is set on a new
  // entry.
  EXPECT_EQ(entry->flags, XASSET_FLAG_TRANSIENT);
  // The same entry and name are added 4096 times and every record is kept, since adding does not
  // look for duplicates. The next add is the one that fails.
  for (int i = 0; i < MAX_TRANSIENT_XASSETS; ++i) DB_AddTransientXAsset(entry, "snd", ASSET_TYPE_SOUND, 0);
  EXPECT_EQ(DB_GetTransientRecord(0)->bucket, DB_HashXAssetName(ASSET_TYPE_SOUND, "snd"));
  EXPECT_EQ(DB_GetTransientRecord(0)->zoneIndex, 1);
  Q7_EXPECT_COM_ERROR(DB_AddTransientXAsset(entry, "snd", ASSET_TYPE_SOUND, 0), ERR_FATAL,
                      "\x1f" "Too many transient assets, consider increasing the buffer (MAX_TRANSIENT_XASSETS = 4096)");
}

TEST_F(DbRegistry, PendingTransientMeansMissingOrATransientStandIn) {
  BeginZone(1, "common_mp", 0x4);
  TestRegister(ASSET_TYPE_XMODEL, "void");
  // The leading comma is not part of the stored name: the entry is found as "body_a".
  TestRegister(ASSET_TYPE_XMODEL, ",body_a");  // a reference: a zone-0 placeholder
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_XMODEL, "body_a");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->zoneIndex, 0);
  EXPECT_EQ(entry->flags & XASSET_FLAG_IN_USE, 0);
  // A placeholder in zone 0 is not enough to be pending; the transient flag has to be there too,
  // and it is set by hand next. A name without an entry is pending as well, while the resident
  // "void" is not.
  EXPECT_FALSE(DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, "body_a"));
  entry->flags |= XASSET_FLAG_TRANSIENT;
  EXPECT_TRUE(DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, "body_a"));
  EXPECT_TRUE(DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, "never_seen"));
  EXPECT_FALSE(DB_IsXAssetPendingTransient(ASSET_TYPE_XMODEL, "void"));
}

TEST_F(DbRegistry, TransientCollectionReportsEachTransientAssetOnce) {
  BeginZone(1, "common_mp", 0x4);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/resident.csv");
  BeginZone(2, "tr_a", DB_ZONE_FLAG_TRANSIENT);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/tr_a.csv");
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/tr_b.csv");
  TestRegister(ASSET_TYPE_RAWFILE, "mp/tr_c.cfg");
  // One record for each asset of the transient zone; the resident table in zone 1 adds none.
  ASSERT_EQ(DB_GetTransientRecordCount(), 3);
  // A second record for a bucket already named.
  DB_LockRegistryWrite();
  DB_AddTransientXAsset(DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/tr_a.csv"), "mp/tr_a.csv",
                        ASSET_TYPE_STRINGTABLE, 0);
  DB_UnlockRegistryWrite();
  XAssetHeader headers[8] = {};
  // Three records now lead to string tables, two of them to the same bucket, and the result must
  // still be 2. The resident table is left out.
  EXPECT_EQ(DB_CollectTransientXAssetsOfType(ASSET_TYPE_STRINGTABLE, headers, 8), 2);
  EXPECT_EQ(DB_CollectTransientXAssetsOfType(ASSET_TYPE_RAWFILE, headers, 8), 1);
  // Removal goes by zone, so the added duplicate disappears together with the three original
  // records.
  DB_RemoveTransientRecordsOfZone(2);
  EXPECT_EQ(DB_GetTransientRecordCount(), 0);
}

TEST_F(DbRegistry, EnumerationVisitsActiveEntriesAndOptionallyChains) {
  BeginZone(1, "common_mp", 0x4);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/a.csv", 1);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/b.csv", 2);
  TestRegister(ASSET_TYPE_RAWFILE, "mp/a.csv", 3);
  // A zone of another kind brings an inactive copy of a.csv.
  BeginZone(2, "mp_x", 0x8);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/a.csv", 4);

  // The sum shows which copies were visited, not just how many: 1 + 2 for the active ones, and 4
  // more once chains are followed. A visit to the raw file would add 3.
  struct Seen {
    int count = 0;
    int fillSum = 0;
  } seen;
  // The lambda captures nothing, so it can convert to a plain function pointer; its state travels
  // through the user argument.
  auto visit = [](XAssetHeader header, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->count++;
    s->fillSum += TestAssetFill(header, ASSET_TYPE_STRINGTABLE);
  };
  DB_EnumXAssets(ASSET_TYPE_STRINGTABLE, visit, &seen, false);
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.fillSum, 1 + 2);
  seen = Seen{};
  DB_EnumXAssets(ASSET_TYPE_STRINGTABLE, visit, &seen, true);
  EXPECT_EQ(seen.count, 3);
  EXPECT_EQ(seen.fillSum, 1 + 2 + 4);

  XAssetHeader headers[4] = {};
  EXPECT_EQ(DB_CollectXAssetsOfType(ASSET_TYPE_STRINGTABLE, headers, 4), 2);
  // A null array with room for 0 is a way to ask for the count alone.
  EXPECT_EQ(DB_CollectXAssetsOfType(ASSET_TYPE_STRINGTABLE, nullptr, 0), 2);
  // A short array is not overrun; the count still tells how many there are.
  XAssetHeader one[1] = {};
  EXPECT_EQ(DB_CollectXAssetsOfType(ASSET_TYPE_STRINGTABLE, one, 1), 2);
  EXPECT_NE(one[0], nullptr);
}

TEST_F(DbRegistry, BaseHeaderFollowsTheChainToItsEnd) {
  BeginZone(1, "common_mp", 0x4);
  XAssetHeader first = TestRegister(ASSET_TYPE_STRINGTABLE, "mp/a.csv", 1);
  BeginZone(2, "mp_x", 0x8);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/a.csv", 2);
  BeginZone(3, "mp_y_load", 0x10);
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/a.csv", 3);
  XAssetEntry* active = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/a.csv");
  ASSERT_NE(active, nullptr);
  // The copies from the later zones, with flags 0x8 and 0x10, do not displace the one from the 0x4
  // zone.
  EXPECT_EQ(active->asset.header, first);
  // Each new copy is inserted directly behind the active one: newest to oldest.
  XAssetEntry* behind = DB_GetXAssetEntry(active->nextOverride);
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(TestAssetFill(behind->asset.header, ASSET_TYPE_STRINGTABLE), 3);
  XAssetEntry* last = DB_GetXAssetEntry(behind->nextOverride);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->nextOverride, 0u);
  // The chain reads 1, 3, 2 by fill byte, so the base is the copy from zone 2: neither the active
  // one nor the one registered last.
  EXPECT_EQ(DB_FindBaseXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/a.csv"), last->asset.header);
}

// Overlapping readers never leave the count at zero; the writer still gets in (the test would
// hang otherwise), and each reader that steps aside comes back.
TEST(DbRegistryLock, WriterIsNotStarvedByOverlappingReaders) {
  DBRWLock lock{};
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // Raised after the read lock is taken and lowered before it is released, so it can be above zero
  // only while a reader really holds the lock.
  std::atomic<int> inside{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        DB_LockRead(&lock);
        inside.fetch_add(1);
        reads.fetch_add(1);
        // Yielding while the lock is held makes the four readers overlap more often, which is the
        // situation the writer has to get through.
        std::this_thread::yield();
        inside.fetch_sub(1);
        DB_UnlockRead(&lock);
      }
    });
  }
  while (reads.load() < 1000) std::this_thread::yield();
  int shared = 0;
  for (int i = 0; i < 200; ++i) {
    DB_LockWrite(&lock);
    // Arriving readers keep their count raised while they wait, but none is inside.
    EXPECT_EQ(inside.load(), 0);
    ++shared;
    DB_UnlockWrite(&lock);
  }
  // The readers loop until they see this flag, so it must be set before the joins.
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(shared, 200);
  // Every counter must be back at zero, including what readers raised and took back while stepping
  // aside for the writer.
  EXPECT_EQ(lock.readers.load(), 0);
  EXPECT_EQ(lock.writers.load(), 0);
  EXPECT_EQ(lock.writersWaiting.load(), 0);
}

// A reader that takes the read side again (an enumeration callback that looks an asset up)
// must not step aside for a waiting writer that waits for it.
TEST(DbRegistryLock, NestedReadDoesNotDeadlockAWaitingWriter) {
  DBRWLock lock{};
  DB_LockRead(&lock);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    DB_LockWrite(&lock);
    written = true;
    DB_UnlockWrite(&lock);
  });
  while (lock.writersWaiting.load() == 0) std::this_thread::yield();
  // This thread already holds the read side. If this call waited for the writer, the writer would
  // wait for the first read and neither would go on.
  DB_LockRead(&lock);
  EXPECT_FALSE(written.load());
  // The lock was taken twice, so it takes both releases before the writer can enter; joining
  // earlier would hang.
  DB_UnlockRead(&lock);
  DB_UnlockRead(&lock);
  writer.join();
  EXPECT_TRUE(written.load());
}

}  // namespace
