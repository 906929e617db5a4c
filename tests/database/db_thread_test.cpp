#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream.h"
#include "database/db_test_support.h"
#include "database/db_thread.h"

namespace {

class DbThread : public DatabaseTest {};

std::atomic<int> g_readerGate;
std::atomic<int> g_readerEntered;
std::atomic<bool> g_readerOnDatabaseThread;

// The stand-in reader: every zone brings one string table named after it; the files of a
// "shared_<n>" zone also bring "mp/shared.csv" filled with the character <n>.
void ReadInMemoryZone(ZoneMemory*, ZoneRecord* zone, uint8_t*, bool) {
  g_readerOnDatabaseThread = Sys_IsDatabaseThread() && DB_IsLoadingZone();
  g_readerEntered.fetch_add(1);
  while (g_readerGate.load() == 0) Sys_Sleep(1);
  std::string own = std::string("mp/") + zone->name + ".csv";
  TestRegister(ASSET_TYPE_STRINGTABLE, KeepName(own), 7);
  if (const char* shared = std::strstr(zone->name, "shared_")) {
    TestRegister(ASSET_TYPE_STRINGTABLE, "mp/shared.csv", static_cast<uint8_t>(shared[7]));
  }
}

class DbThreadReader : public DbThread {
 protected:
  void SetUp() override {
    DbThread::SetUp();
    fileSys.everythingExists = true;
    g_readerGate = 1;
    g_readerEntered = 0;
    g_readerOnDatabaseThread = false;
    DB_SetZoneReaderHook(ReadInMemoryZone);
  }
};

TEST_F(DbThreadReader, SyncLoadRegistersOnTheDatabaseThread) {
  const ZoneLoadRequest request = {"patch_zone_a", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  EXPECT_TRUE(g_readerOnDatabaseThread.load());
  EXPECT_TRUE(DB_IsZoneLoaded("patch_zone_a", 0));
  XAssetHeader header = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/patch_zone_a.csv", 0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(TestAssetFill(header, ASSET_TYPE_STRINGTABLE), 7);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/patch_zone_a.csv");
  EXPECT_STREQ(DB_GetZoneRecord(entry->zoneIndex)->name, "patch_zone_a");
  EXPECT_FALSE(DB_IsDatabaseThreadReady());
  EXPECT_FALSE(DB_HasZonesToFinish());
}

TEST_F(DbThreadReader, AsyncBatchKeepsTheFirstCopyAndSyncReplaces) {
  const ZoneLoadRequest first = {"shared_1", 0x4, 0};
  // "shared_1" expands into seven files that all bring the shared table: cache_ comes first.
  DB_LoadZones(&first, 1, DB_LOAD_ASYNC);
  DB_WaitForZoneLoads();
  XAssetHeader shared = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/shared.csv", 0);
  ASSERT_NE(shared, nullptr);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/shared.csv");
  EXPECT_STREQ(DB_GetZoneRecord(entry->zoneIndex)->name, "cache_shared_1");

  const ZoneLoadRequest second = {"shared_2", 0x4, 0};
  DB_LoadZones(&second, 1, DB_LOAD_SYNC);
  // Later copies replace earlier ones in the same header; the last one read is cache_.
  EXPECT_EQ(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/shared.csv", 0), shared);
  EXPECT_EQ(TestAssetFill(shared, ASSET_TYPE_STRINGTABLE), '2');
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  EXPECT_STREQ(DB_GetZoneRecord(entry->zoneIndex)->name, "cache_shared_2");
}

TEST_F(DbThreadReader, LookupWaitsForTheZoneBeingRead) {
  g_readerGate = 0;
  const ZoneLoadRequest request = {"patch_slow", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  while (g_readerEntered.load() == 0) Sys_Sleep(1);
  EXPECT_FALSE(Sys_IsDatabaseIdle());

  std::atomic<XAssetHeader> found{nullptr};
  std::thread reader([&] { found = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/patch_slow.csv", 0); });
  Sys_Sleep(20);
  EXPECT_EQ(found.load(), nullptr);  // still waiting: the zone is being read
  g_readerGate = 1;
  reader.join();
  EXPECT_NE(found.load(), nullptr);
  DB_WaitForZoneLoads();
  EXPECT_TRUE(DB_IsZoneLoaded("patch_slow", 0));
}

TEST_F(DbThreadReader, FrameStepFinishesAnIdleBatch) {
  const ZoneLoadRequest request = {"patch_frame", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  while (!Sys_IsDatabaseIdle()) Sys_Sleep(1);
  EXPECT_FALSE(DB_IsZoneLoaded("patch_frame", 0));
  EXPECT_TRUE(DB_HasZonesToFinish());
  EXPECT_TRUE(Sys_IsServerBlockedByDatabase());
  DB_FrameUpdate();
  EXPECT_TRUE(DB_IsZoneLoaded("patch_frame", 0));
  EXPECT_FALSE(Sys_IsServerBlockedByDatabase());
}

TEST_F(DbThreadReader, PauseHoldsTheThreadBetweenZones) {
  DB_PauseZoneLoading();  // idle: already paused
  const ZoneLoadRequest request = {"patch_paused", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  Sys_Sleep(30);
  EXPECT_EQ(g_readerEntered.load(), 0);
  DB_ResumeZoneLoading();
  DB_WaitForZoneLoads();
  EXPECT_EQ(g_readerEntered.load(), 1);
  EXPECT_TRUE(DB_IsZoneLoaded("patch_paused", 0));
}

void LoadZoneWhoseReaderFails() {
  DB_SetZoneReaderHook([](ZoneMemory*, ZoneRecord*, uint8_t*, bool) { Com_Error(ERR_DROP, "zone reader gave up"); });
  const ZoneLoadRequest request = {"patch_broken", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_SYNC);
}

TEST_F(DbThreadReader, ErrorOnTheDatabaseThreadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadZoneWhoseReaderFails(), ::testing::ExitedWithCode(255), "zone reader gave up");
}

std::atomic<int> g_defaultFlags{-1};
std::atomic<bool> g_defaultMade{false};

void ReadZoneThatAsksForAMissingAsset(ZoneMemory*, ZoneRecord*, uint8_t*, bool) {
  TestRegister(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 9);
  g_defaultMade = DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/asked_on_db.csv", 1) != nullptr;
  g_defaultFlags = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/asked_on_db.csv")->flags;
}

TEST_F(DbThreadReader, DatabaseThreadNeverWaitsAndMakesDefaultsNotInUse) {
  DB_SetZoneReaderHook(ReadZoneThatAsksForAMissingAsset);
  const ZoneLoadRequest request = {"patch_asks", 0x4, 0};
  DB_LoadZones(&request, 1, DB_LOAD_SYNC);
  EXPECT_TRUE(g_defaultMade.load());
  EXPECT_EQ(g_defaultFlags.load(), 0);
}

TEST_F(DbThreadReader, SecondBatchWaitsForTheFirstToFinish) {
  g_readerGate = 0;
  const ZoneLoadRequest first = {"patch_first", 0x4, 0};
  DB_LoadZones(&first, 1, DB_LOAD_ASYNC);
  while (g_readerEntered.load() == 0) Sys_Sleep(1);
  std::atomic<bool> secondQueued{false};
  std::thread caller([&] {
    const ZoneLoadRequest second = {"patch_second", 0x4, 0};
    DB_LoadZones(&second, 1, DB_LOAD_ASYNC);
    secondQueued = true;
  });
  Sys_Sleep(20);
  EXPECT_FALSE(secondQueued.load());
  EXPECT_EQ(g_readerEntered.load(), 1);
  g_readerGate = 1;
  caller.join();
  // The first batch was finished before the second was queued.
  EXPECT_TRUE(DB_IsZoneLoaded("patch_first", 0));
  DB_WaitForZoneLoads();
  EXPECT_TRUE(DB_IsZoneLoaded("patch_second", 0));
  EXPECT_EQ(g_readerEntered.load(), 2);
}

// Queues `zone` (a front-end zone) and calls `stop` while its read waits for a gate that another
// thread opens a little later: true when `stop` returned only after the gate was opened.
template <typename Stop>
bool StopsAfterTheRead(const char* zone, Stop stop) {
  g_readerGate = 0;
  const ZoneLoadRequest request = {zone, DB_ZONE_FLAG_FRONT_END, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  while (g_readerEntered.load() == 0) Sys_Sleep(1);
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    Sys_Sleep(30);
    opened = true;
    g_readerGate = 1;
  });
  stop();
  const bool after = opened.load();
  opener.join();
  return after;
}

// The quit comes while the front end's zone is still being read: the stop returns only once the
// read has ended and its batch is finished, and no stream step starts after it.
TEST_F(DbThreadReader, TheQuitStopWaitsForTheZoneBeingReadAndEndsStreaming) {
  EXPECT_TRUE(StopsAfterTheRead("patch_front_end", [] { DB_StopForQuit(); }))
      << "the stop returned while the zone was being read";
  EXPECT_TRUE(DB_IsZoneLoaded("patch_front_end", 0));
  EXPECT_FALSE(DB_HasZonesToFinish());
  EXPECT_TRUE(Sys_IsDatabaseIdle());
  EXPECT_FALSE(DB_StreamHasPendingStep());
  // A second stop (a quit asked for twice) returns at once.
  DB_StopForQuit();
  // The next case's database streams again.
  g_dbLoad.stoppedForQuit = false;
  g_dbLoad.streamStopCount.fetch_sub(1);
}

// The renderer's restart comes while a zone is still being read: the stop returns only once the
// read has ended and its batch is finished; streaming stays stopped until every restart that
// took a stop has taken it back (a restart asked for inside another counts on its own).
TEST_F(DbThreadReader, TheRendererRestartStopWaitsForTheZoneAndIsTakenBack) {
  const int before = g_dbLoad.streamStopCount.load();
  bool outer = false;
  EXPECT_TRUE(StopsAfterTheRead("patch_after_leaving", [&] { outer = DB_StopForRendererRestart(); }))
      << "the stop returned while the zone was being read";
  ASSERT_TRUE(outer);
  EXPECT_TRUE(DB_IsZoneLoaded("patch_after_leaving", 0));
  EXPECT_FALSE(DB_HasZonesToFinish());
  EXPECT_TRUE(Sys_IsDatabaseIdle());
  EXPECT_EQ(g_dbLoad.streamStopCount.load(), before + 1) << "no stream step starts";

  const bool inner = DB_StopForRendererRestart();
  ASSERT_TRUE(inner);
  DB_ResumeAfterRendererRestart(inner);
  EXPECT_EQ(g_dbLoad.streamStopCount.load(), before + 1) << "the outer restart still holds its stop";
  DB_ResumeAfterRendererRestart(outer);
  EXPECT_EQ(g_dbLoad.streamStopCount.load(), before);
  DB_ResumeAfterRendererRestart(false);  // a restart that took no stop gives none back
  EXPECT_EQ(g_dbLoad.streamStopCount.load(), before);

  // The thread reads the next batch as before.
  const ZoneLoadRequest next = {"patch_after_restart", 0x4, 0};
  DB_LoadZones(&next, 1, DB_LOAD_SYNC);
  EXPECT_TRUE(DB_IsZoneLoaded("patch_after_restart", 0));
}

TEST_F(DbThread, PendingZoneNames) {
  EXPECT_TRUE(DB_AddPendingZoneName("tr_a"));
  EXPECT_TRUE(DB_AddPendingZoneName("TR_A"));  // already pending: no second record
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 1);
  for (int i = 1; i < 24; ++i) EXPECT_TRUE(DB_AddPendingZoneName(("tr_" + std::to_string(i)).c_str()));
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 24);
  EXPECT_FALSE(DB_AddPendingZoneName("tr_25th"));
  EXPECT_TRUE(DB_AddPendingZoneName("tr_a"));
  EXPECT_FALSE(DB_AddPendingZoneName(std::string(64, 'n').c_str()));  // would be cut
  EXPECT_FALSE(DB_AddPendingZoneName(nullptr));

  DB_RemovePendingZoneName("tr_a");
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 23);
  int stop = g_dbLoad.streamStopCount.load();
  DB_ClearPendingZoneNames();
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 0);
  EXPECT_EQ(g_dbLoad.streamStopCount.load(), stop - 1);
  EXPECT_EQ(DB_SetNamesPending(), 0);
  EXPECT_EQ(DB_SetNamesPending(), 1);
  DB_ClearPendingZoneNames();
}

TEST_F(DbThread, TakenPendingNamesSkipListedZones) {
  BeginZone(4, "tr_listed", DB_ZONE_FLAG_TRANSIENT);
  g_dbLoad.currentZone = 0;
  DB_AddPendingZoneName("tr_listed");
  DB_AddPendingZoneName("tr_new");
  EXPECT_EQ(DB_TakePendingZoneNames(), 1);
  EXPECT_STREQ(g_dbLoad.queue[0].name, "tr_new");
  EXPECT_EQ(g_dbLoad.queue[0].flags, 0x40u);
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 0);
  DB_ClearPendingZoneNames();
}

TEST_F(DbThreadReader, TransientPlaceholderAloneLoadsNothing) {
  const ZoneLoadRequest request = {"", DB_ZONE_FLAG_TRANSIENT, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  // A transient-only batch: the empty name asks for pending names, and there are none.
  while (!Sys_IsDatabaseIdle()) Sys_Sleep(1);
  DB_FinishTransientZones();
  EXPECT_EQ(g_readerEntered.load(), 0);
  EXPECT_EQ(DB_GetLoadedZoneCount(), 0);
}

}  // namespace
