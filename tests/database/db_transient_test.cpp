// Transient zones built by zonetool with their asset list, loaded into their slots as their
// models are held, unloaded a few frames after the last release; the limits of the tables and
// of a slot; asset lists that are refused.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_mapzones.h"
#include "database/db_rawfile.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "online/platform/live_error.h"
#include "database/zone/db_zone_reader.h"
#include "render/backend/r_zone.h"
#include "support/expect_error.h"

namespace {

using zonefiles::FolderFileSys;
using zonefiles::ZoneFolder;

// Both fixtures hand this layout to VMem_InitLayout after the base SetUp, so each test starts from
// the same memory regions.
constexpr VMemLayout kRoomyLayout = {64 * VMEM_MIB, VMEM_MIB, 256 * VMEM_MIB, VMEM_COMMIT_STEP};

// The first pass issues the loads or unloads that are due, the wait lets the database thread work
// through them, and the second pass finishes the batch on the calling thread. One call does not
// promise an empty queue: work that had to wait for an unload can need a further call.
void PumpUntilSettled() {
  DB_PumpTransientLoads();
  while (!Sys_IsDatabaseIdle()) Sys_Sleep(1);
  DB_PumpTransientLoads();
}

// The delay before an unload is counted in ended renderer frames, not in time. The tests pump
// after this call, since the unload goes out in a pump.
void EndFrames(int n) {
  for (int i = 0; i < n; i++) R_EndFrame();
}

// An unknown file name gives 0xFF, so an expectation on the state reports a mismatch instead of
// reading through a null pointer.
uint8_t StateOf(const char* file) {
  const TransientFile* f = DB_FindTransientFile(file);
  return f ? f->state : 0xFF;
}

// Runs the whole path with real zone files: the zonetool executable builds them into a temporary
// folder, and the database thread reads them back through folderFs.
class DbTransientZones : public DatabaseTest {
 protected:
  ZoneFolder folder;
  // Initialised from folder.dir, so it has to stay declared after folder.
  FolderFileSys folderFs{folder.dir};

  void SetUp() override {
    DatabaseTest::SetUp();
    // The map load parses the game-type list, which takes the main thread's parse sessions.
    static const bool mainThread = (Sys_InitMainThread(), true);
    (void)mainThread;
    // An online game: the map's zone list names no bots zone.
    Live_SetOnlineGame(true);
    VMem_InitLayout(kRoomyLayout);
    DB_ResetZoneCompression();
    DB_ActiveFileSys = &folderFs;
    // The map load rebuilds the game-type list, which may not be empty.
    BuildZone("code_pre_gfx_mp", {"rawfile codescripts/$default", "stringtable mp/defaultStringTable.csv",
                                  "localize CGAME_UNKNOWN", "rawfile maps/mp/gametypes/_gametypes.txt"});
    // Zones with an empty asset list: the files exist and can be loaded, but they bring no assets.
    BuildZone("eng_code_pre_gfx_mp", {});
    BuildZone("eng_common_core_mp", {});
    BuildZone("mp_test_path", {});
    BuildZone("mp_test", {"rawfile maps/mp/mp_test.gsc"});
    BuildZone("eng_mp_test", {});
    // Only the manifests are written here, not the zones. BuildTransient below has the tool build
    // all three from the entries in transient.txt.
    folder.WriteManifest("tr_gun_a", {"rawfile weapons/gun_a.cfg"});
    folder.WriteManifest("tr_gun_b", {"rawfile weapons/gun_b.cfg", "stringtable mp/gun_b.csv"});
    folder.WriteManifest("tr_view_a", {"rawfile weapons/gun_a_view.cfg"});
    // tr_gun_b carries two models, which lets the tests tell holds on a model from the state of
    // its file. tr_view_a sits in a second category with slots of its own.
    folder.Write("transient.txt",
                 "category mp_worldweap\n"
                 "file tr_gun_a tr_gun_a.txt\n"
                 "model gun_a_world\n"
                 "file tr_gun_b tr_gun_b.txt\n"
                 "model gun_b_world\n"
                 "model gun_b_scope\n"
                 "category mp_viewweap\n"
                 "file tr_view_a tr_view_a.txt\n"
                 "model gun_a_view\n");
    folder.BuildTransient("transient.txt", "mp_test.asslist");
  }

  // The database thread must be idle and its finished zones taken over before everything is
  // unloaded. The zone folder is deleted later still, by the fixture's destructor.
  void TearDown() override {
    DB_WaitForZoneLoads();
    DB_FinishTransientZones();
    DB_UnloadAllZones();
    Live_SetOnlineGame(false);
    DatabaseTest::TearDown();
  }

  void BuildZone(const std::string& zone, const std::vector<std::string>& assets) {
    folder.WriteManifest(zone, assets);
    folder.Build(zone);
  }

  // The common zone carries the lists of the map (and of itself, when given).
  void StartMap(const std::string& coreList = "") {
    // The third word names an existing source, so WriteManifest packs the list the tool made
    // instead of writing a text of its own.
    std::vector<std::string> core = {"rawfile transient/mp_test.asslist mp_test.asslist"};
    if (!coreList.empty()) core.push_back("rawfile transient/common_core_mp.asslist " + coreList);
    // Built here and not in SetUp, because its contents depend on coreList.
    BuildZone("common_core_mp", core);
    // Loaded synchronously before the map, since the game-type list the map load reads is in this
    // zone.
    const ZoneLoadRequest permanent = {"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0};
    DB_LoadZones(&permanent, 1, DB_LOAD_SYNC);
    // This load runs on the database thread. After the wait and the finishing call the asset lists
    // are applied, so callers can look up files and categories as soon as StartMap returns.
    DB_LoadMapZones("mp_test", DB_MAP_LOAD_TRANSIENT);
    DB_WaitForZoneLoads();
    DB_FinishTransientZones();
  }

  static const TransientCategory* Category(const char* name) {
    for (int i = 0; i < DB_GetTransientCategoryCount(); i++) {
      if (strcmp(DB_GetTransientCategory(i)->name, name) == 0) return DB_GetTransientCategory(i);
    }
    return nullptr;
  }

  // Null both for a file that is not in the table and for one that has no slot at the moment.
  static const TransientSlot* SlotOf(const char* file) {
    const TransientFile* f = DB_FindTransientFile(file);
    return f && f->slot != DB_TRANSIENT_NONE ? DB_GetTransientSlot(f->slot) : nullptr;
  }
};

TEST_F(DbTransientZones, AHeldModelLoadsIntoItsSlotAndUnloadsThreeFramesAfterItsRelease) {
  // Taken before StartMap, so the comparison at the end covers the common zone, the slots and the
  // map together.
  const VMemStack& stack = VMem_GetRegion(VMEM_REGION_GENERAL)->stacks[1];
  const uint32_t scopesBefore = stack.scopeCount;
  const uint64_t usedBefore = stack.used;
  StartMap();
  ASSERT_EQ(DB_GetTransientFileCount(), 3);
  const TransientCategory* weapons = Category("mp_worldweap");
  ASSERT_NE(weapons, nullptr);
  // The category lines in transient.txt give no slot count; 50 and 6 come with these two category
  // names.
  EXPECT_EQ(weapons->slotCount, 50u);
  EXPECT_EQ(Category("mp_viewweap")->slotCount, 6u);
  EXPECT_EQ(weapons->slotSize % DB_TRANSIENT_SLOT_GRANULE, 0u);

  DB_HoldTransientModel("gun_a_world");
  // A hold only queues the file. Nothing is read until a pump, so the model cannot be ready yet.
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_QUEUED);
  EXPECT_FALSE(DB_IsTransientModelReady("gun_a_world"));
  PumpUntilSettled();
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_RESIDENT);
  EXPECT_TRUE(DB_IsTransientModelReady("gun_a_world"));
  ASSERT_TRUE(DB_IsZoneLoaded("tr_gun_a", 0));
  const XAssetEntry* config = DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "weapons/gun_a.cfg");
  ASSERT_NE(config, nullptr);
  // The asset can be told from a permanent one by its own flag, and its zone's record carries the
  // transient flag and no other.
  EXPECT_TRUE(config->flags & XASSET_FLAG_TRANSIENT);
  EXPECT_EQ(DB_GetZoneRecord(config->zoneIndex)->flags, DB_ZONE_FLAG_TRANSIENT);
  // Within its budget: the zone's blocks lie in its slot.
  const TransientSlot* slot = SlotOf("tr_gun_a");
  ASSERT_NE(slot, nullptr);
  EXPECT_GT(slot->used, 0u);
  EXPECT_LE(slot->used, weapons->slotSize);
  EXPECT_NE(slot->firstPage, VMEM_NO_PAGE);

  // True because the model was held. With no hold left the file is marked unwanted, yet it stays
  // loaded and keeps its slot.
  EXPECT_TRUE(DB_ReleaseTransientModel("gun_a_world"));
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_RESIDENT_UNWANTED);
  // Pumps after 0, 1 and 2 ended frames must leave the zone loaded. The loop then ends the third
  // frame, and the pump after it unloads the zone.
  for (int frame = 0; frame < 3; frame++) {
    SCOPED_TRACE(frame);
    PumpUntilSettled();
    EXPECT_TRUE(DB_IsZoneInLoadedList("tr_gun_a"));
    EndFrames(1);
  }
  PumpUntilSettled();
  EXPECT_FALSE(DB_IsZoneInLoadedList("tr_gun_a"));
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_IDLE);
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "weapons/gun_a.cfg"));
  // The slot is free for another file of the category again, and no queue entry is left behind.
  EXPECT_EQ(DB_FindTransientFile("tr_gun_a")->slot, DB_TRANSIENT_NONE);
  EXPECT_EQ(DB_GetTransientQueueCount(), 0);

  // The slots' scopes lie between the common zone's and the map's on the same stack; after the
  // full unload the stack is as it was.
  DB_HoldTransientModel("gun_b_world");
  // A transient zone is resident when everything is unloaded, so the full unload has to clear an
  // occupied slot as well.
  PumpUntilSettled();
  DB_UnloadAllZones();
  EXPECT_EQ(stack.scopeCount, scopesBefore);
  EXPECT_EQ(stack.used, usedBefore);
  EXPECT_EQ(DB_GetTransientFileCount(), 0);
}

TEST_F(DbTransientZones, HoldingAgainWithinTheDelayKeepsTheFileWithoutAReload) {
  StartMap();
  DB_HoldTransientModel("gun_a_world");
  PumpUntilSettled();
  // The zone index of this first load; finding the same one at the end shows that the asset still
  // belongs to it.
  const uint16_t zone = DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "weapons/gun_a.cfg")->zoneIndex;
  DB_ReleaseTransientModel("gun_a_world");
  // Two of the three frames pass, so the file is still resident when the new hold arrives.
  EndFrames(2);
  DB_HoldTransientModel("gun_a_world");
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_RESIDENT);
  // Well past the three-frame delay: the earlier release must no longer count towards an unload.
  EndFrames(5);
  PumpUntilSettled();
  EXPECT_TRUE(DB_IsTransientModelReady("gun_a_world"));
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "weapons/gun_a.cfg")->zoneIndex, zone);
}

TEST_F(DbTransientZones, HoldingThenReleasingBeforeThePumpAsksForNothing) {
  StartMap();
  DB_HoldTransientModel("gun_b_world");
  // Holds belong to models, not files: gun_b_scope shares tr_gun_b with the held model, yet its
  // release is refused. The refusal takes nothing from gun_b_world, whose own release still
  // succeeds.
  EXPECT_FALSE(DB_ReleaseTransientModel("gun_b_scope"));  // never held
  EXPECT_TRUE(DB_ReleaseTransientModel("gun_b_world"));
  // The file was only queued, so the release takes it straight back to idle with no delay in
  // frames.
  EXPECT_EQ(StateOf("tr_gun_b"), TRANSIENT_FILE_IDLE);
  EXPECT_EQ(DB_GetTransientQueueCount(), 0);
  DB_PumpTransientLoads();
  // Neither a batch to finish nor a pending zone name: the pump found nothing to ask the database
  // thread for.
  EXPECT_FALSE(DB_HasZonesToFinish());
  EXPECT_EQ(DB_GetPendingZoneNameCount(), 0);
  while (!Sys_IsDatabaseIdle()) Sys_Sleep(1);
  EXPECT_FALSE(DB_IsZoneInLoadedList("tr_gun_b"));
}

TEST_F(DbTransientZones, AModelHeldWhileItsFileIsResidentWaitsForASyncBatch) {
  StartMap();
  DB_HoldTransientModel("gun_b_world");
  PumpUntilSettled();
  ASSERT_TRUE(DB_IsTransientModelReady("gun_b_world"));
  // The file is already in memory, but a newly held model still becomes ready only after a batch
  // has gone through the database thread.
  DB_HoldTransientModel("gun_b_scope");
  EXPECT_FALSE(DB_IsTransientModelReady("gun_b_scope"));
  // The pass issues the sync batch, whose only request has an empty name; finishing it clears
  // the mark.
  DB_PumpTransientLoads();
  EXPECT_TRUE(DB_HasZonesToFinish());
  EXPECT_FALSE(DB_IsTransientModelReady("gun_b_scope"));
  while (!Sys_IsDatabaseIdle()) Sys_Sleep(1);
  // This pass finishes the batch. Until then the new model was not ready, even with the database
  // thread idle.
  DB_PumpTransientLoads();
  EXPECT_TRUE(DB_IsTransientModelReady("gun_b_scope"));
  EXPECT_TRUE(DB_IsTransientModelReady("gun_b_world"));
}

TEST_F(DbTransientZones, NoLoadStartsWhileAResidentFileWaitsForItsUnload) {
  StartMap();
  DB_HoldTransientModel("gun_a_world");
  PumpUntilSettled();
  DB_ReleaseTransientModel("gun_a_world");
  DB_HoldTransientModel("gun_b_world");
  // tr_gun_b stays queued although its category has 50 slots and only one is taken, so it is the
  // pending unload that holds it back, not a lack of room.
  PumpUntilSettled();
  EXPECT_EQ(StateOf("tr_gun_b"), TRANSIENT_FILE_QUEUED);
  EndFrames(3);
  PumpUntilSettled();  // the unload goes
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_IDLE);
  // The unload and the load can fall in different passes. The limit of three makes a load that
  // never comes fail the test instead of hanging it.
  for (int i = 0; i < 3 && StateOf("tr_gun_b") != TRANSIENT_FILE_RESIDENT; i++) PumpUntilSettled();
  EXPECT_EQ(StateOf("tr_gun_b"), TRANSIENT_FILE_RESIDENT);
  EXPECT_TRUE(DB_IsTransientModelReady("gun_b_world"));
}

TEST_F(DbTransientZones, AListThatRaisesACategoryByAMebibyteIsOverTheBudget) {
  // The common zone's list asks the same category for 2 MiB more than the map's.
  folder.Write("bigger.txt",
               "category mp_worldweap 3145728\n"
               "file tr_gun_c tr_gun_a.txt\n"
               "model gun_c_world\n");
  // The size in the text is 3 * 1048576 bytes. tr_gun_c reuses the manifest of tr_gun_a, because
  // only the category's slot size matters here.
  folder.BuildTransient("bigger.txt", "common_core_mp.asslist");
  Q7_EXPECT_COM_ERROR(StartMap("common_core_mp.asslist"), ERR_DROP,
                      "Exceeded transient resident memory budget when allocating pools. See console log for details");
}

TEST_F(DbTransientZones, AFlushRunsTheQueueEmpty) {
  StartMap();
  DB_HoldTransientModel("gun_a_world");
  DB_HoldTransientModel("gun_a_view");
  // Loads files of two categories to the end without the test pumping or waiting itself.
  DB_FlushTransientLoads();
  EXPECT_EQ(DB_GetTransientQueueCount(), 0);
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_RESIDENT);
  EXPECT_EQ(StateOf("tr_view_a"), TRANSIENT_FILE_RESIDENT);
  DB_ReleaseTransientModel("gun_a_world");
  DB_FlushTransientLoads();  // forced: no wait for frames
  EXPECT_EQ(StateOf("tr_gun_a"), TRANSIENT_FILE_IDLE);
}

// Tables and slots without zones.

class DbTransientTables : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    VMem_InitLayout(kRoomyLayout);
  }

  // Registers one file in the category along with its models and returns the file's index. The
  // category may be named again, as the composite test does for eleven files; first is then the
  // place for the new file.
  static uint16_t AddFile(const char* category, const char* file, uint64_t slotSize, std::vector<const char*> models) {
    uint8_t index;
    uint32_t first;
    DB_RegisterTransientCategory(category, 1, slotSize, &index, &first);
    const uint16_t f = DB_RegisterTransientFile(file, index, first, false);
    // Models are registered by hash alone. The seed has to be the one for models, since file names
    // are hashed with a different seed constant.
    for (const char* model : models) {
      DB_RegisterTransientModel(DB_HashTransientName(model, DB_TRANSIENT_NAME_SEED_MODEL), f, false);
    }
    return f;
  }
};

// An empty name returns the seed itself. The one-letter cases fit a 32-bit FNV-1 step, multiply by
// 0x01000193 and then XOR the byte: "a" from seed 0 gives 0x61, from seed 1 it gives 0x010001F2.
TEST_F(DbTransientTables, NamesHashFromTheirSeed) {
  const struct {
    const char* name;
    uint32_t seed;
    uint32_t hash;
  } cases[] = {{"", 0, 0}, {"", 7, 7}, {"transient", 0, 0xB5A3B40A}, {"a", 0, 0x61}, {"a", 1, 0x01000193 ^ 0x61}};
  for (const auto& c : cases) EXPECT_EQ(DB_HashTransientName(c.name, c.seed), c.hash) << c.name << " " << c.seed;
}

TEST_F(DbTransientTables, TheFileAfterTheLastIsFatal) {
  uint8_t category;
  uint32_t first;
  // The category announces one file more than the table holds, so the last registration meets the
  // limit of the table and not that of the category.
  DB_RegisterTransientCategory("mp_worldweap", MAX_TRANSIENT_FILES + 1, 0, &category, &first);
  for (int i = 0; i < MAX_TRANSIENT_FILES; i++) {
    DB_RegisterTransientFile(("tr_" + std::to_string(i)).c_str(), category, static_cast<uint32_t>(i), false);
  }
  Q7_EXPECT_COM_ERROR(DB_RegisterTransientFile("tr_one_too_many", category, MAX_TRANSIENT_FILES, false), ERR_FATAL,
                      "Too many transient files, consider increasing the buffer (MAX_TRANSIENT_FILES = 2048)");
}

// A model whose attached models are the given registered models.
XAssetHeader RegisterComposite(const char* name, const std::vector<XAssetHeader>& parts) {
  // The model stores a bare pointer to the part list, so the list must outlive this call. When
  // keep grows, the inner vectors are moved and their buffers stay where they are.
  static std::vector<std::vector<XAssetHeader>> keep;
  keep.push_back(parts);
  TestAsset model(ASSET_TYPE_XMODEL, name);
  // The count of attached models is a single byte at offset 514, and the pointer to their headers
  // lies at offset 664.
  model.bytes[514] = static_cast<uint8_t>(parts.size());
  const XAssetHeader* list = keep.back().data();
  memcpy(model.bytes + 664, &list, sizeof(list));
  XAssetHeader slot = model.header();
  DB_AddXAsset(ASSET_TYPE_XMODEL, &slot);
  return slot;
}

TEST_F(DbTransientTables, ACompositeStandsForItsTransientPartsUpToTen) {
  BeginZone(1, "common_core_mp", 0x4);
  std::vector<XAssetHeader> parts;
  // Eleven parts, each a registered model with a transient file of its own, numbered 0 to 10.
  for (int i = 0; i < 11; i++) {
    const std::string name = "body_part_" + std::to_string(i);
    AddFile("mp_char_shirt", KeepName("tr_" + name), 0, {KeepName(name)});
    parts.push_back(TestRegister(ASSET_TYPE_XMODEL, KeepName(name)));
  }
  parts.push_back(TestRegister(ASSET_TYPE_XMODEL, "not_transient"));
  // Takes parts 0 to 9 only, exactly the limit. Part 10 is transient too but belongs to no
  // composite yet, so it must stay idle when body_ten is held.
  RegisterComposite("body_ten", std::vector<XAssetHeader>(parts.begin(), parts.begin() + 10));
  DB_BuildTransientComposites();
  EXPECT_EQ(DB_GetTransientCompositeCount(), 1);
  // Holding the composite holds each part: none is resident, so it is not ready.
  EXPECT_FALSE(DB_IsTransientModelReady("body_ten"));
  DB_HoldTransientModel("body_ten");
  for (int i = 0; i < 10; i++) EXPECT_EQ(StateOf(KeepName("tr_body_part_" + std::to_string(i))), TRANSIENT_FILE_QUEUED);
  EXPECT_EQ(StateOf("tr_body_part_10"), TRANSIENT_FILE_IDLE);
  // One release of the composite drops the holds on all ten parts, and the queue is empty again.
  EXPECT_TRUE(DB_ReleaseTransientModel("body_ten"));
  EXPECT_EQ(DB_GetTransientQueueCount(), 0);
  // A name that stands for nothing transient is always ready, and holding it does nothing.
  EXPECT_TRUE(DB_IsTransientModelReady("not_transient"));
  DB_HoldTransientModel("not_transient");
  EXPECT_EQ(DB_GetTransientQueueCount(), 0);

  RegisterComposite("body_eleven", parts);  // 11 transient parts and one that is not
  // The model has twelve parts, but the message says 11: the part without a transient file does
  // not count towards the limit.
  Q7_EXPECT_COM_ERROR(DB_BuildTransientComposites(), ERR_FATAL, "Too many transient child assets: 11");
}

// Runs in the child process of the death test, since the failed allocation ends the process.
void AllocatePastTheSlot() {
  uint8_t category;
  uint32_t first;
  DB_RegisterTransientCategory("mp_worldweap", 1, DB_TRANSIENT_SLOT_GRANULE, &category, &first);
  DB_RegisterTransientFile("tr_big", category, first, false);
  DB_CreateTransientSlots();
  DB_BeginTransientFileLoad(DB_HashTransientName("tr_big", DB_TRANSIENT_NAME_SEED_FILE));
  // Leaves 16 bytes in a slot of one granule, so the 32 bytes asked for next do not fit.
  DB_AllocTransient(DB_TRANSIENT_SLOT_GRANULE - 16, 16);
  DB_AllocTransient(32, 16);
}

TEST_F(DbTransientTables, AZoneLargerThanItsSlotIsOutOfMemory) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // bare fork, which matters in a program with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AllocatePastTheSlot(), ::testing::ExitedWithCode(255), "\\(26\\)");
}

TEST_F(DbTransientTables, ASlotCommitsWhatItsZoneTakesAndGivesItBack) {
  uint8_t category;
  uint32_t first;
  DB_RegisterTransientCategory("mp_viewweap", 1, 3 * DB_TRANSIENT_SLOT_GRANULE, &category, &first);
  DB_RegisterTransientFile("tr_view", category, first, false);
  ASSERT_TRUE(DB_CreateTransientSlots());
  const uint32_t hash = DB_HashTransientName("tr_view", DB_TRANSIENT_NAME_SEED_FILE);
  DB_BeginTransientFileLoad(hash);
  uint8_t* a = static_cast<uint8_t*>(DB_AllocTransient(100, 4));
  // The larger alignment forces a gap after the first 100 bytes.
  uint8_t* b = static_cast<uint8_t*>(DB_AllocTransient(DB_TRANSIENT_SLOT_GRANULE, 4096));
  DB_EndTransientFileLoad();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4096, 0u);
  EXPECT_GE(b, a + 100);
  memset(a, 1, 100);
  memset(b, 2, DB_TRANSIENT_SLOT_GRANULE);  // committed: writable
  // Fetched while the file still has its slot. After the release the file no longer leads to it,
  // but the slot itself can still be inspected.
  const TransientSlot* slot = DB_GetTransientSlot(DB_FindTransientFile("tr_view")->slot);
  // Measured from the start of the first block to the end of the second, so the alignment gap
  // counts as used.
  EXPECT_EQ(slot->used, static_cast<uint64_t>(b + DB_TRANSIENT_SLOT_GRANULE - a));
  EXPECT_EQ(slot->lastPage - slot->firstPage, 1u);  // two 64 KiB pages
  DB_ReleaseTransientFileSlot(hash);
  EXPECT_EQ(slot->used, 0u);
  EXPECT_EQ(slot->firstPage, VMEM_NO_PAGE);
  EXPECT_EQ(DB_FindTransientFile("tr_view")->slot, DB_TRANSIENT_NONE);
}

// Asset lists are outside input.

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The terminator is appended as a one-character string, because "\0" as a plain literal would add
// nothing.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

void RegisterRawFile(const char* name, const std::string& bytes) {
  // The registered raw file points into these bytes, so they are kept for the life of the process.
  static std::vector<std::vector<uint8_t>> keep;
  // compressBound gives the worst case. compress2 then writes the real length to size, and the
  // buffer is cut down to it before the pointer is stored.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t>& packed = keep.emplace_back(size);
  compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
  packed.resize(size);
  RawFile raw = {name, static_cast<uint32_t>(size), static_cast<uint32_t>(bytes.size()),
                 reinterpret_cast<const char*>(packed.data())};
  XAssetHeader slot = &raw;
  DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
}

TEST_F(DbTransientTables, AMalformedListIsRefusedWholeAndNothingOfItIsKept) {
  // A category is its terminated name followed by three 32-bit values, the first being the slot
  // size and the second the number of files.
  const std::string category = Z("mp_worldweap") + U32(0x10000) + U32(1) + U32(0x8000);
  // A file is its terminated name, one byte with the number of models, and then a 32-bit hash for
  // each.
  const std::string file = Z("tr_gun") + std::string(1, '\1') + U32(0x1234);
  // Each case breaks one rule. The first promises two models but holds one hash; the last but one
  // promises two categories, so reading the second name starts at the end of the data; the last
  // has two of a count's four bytes.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"model count is larger", std::string(1, '\0') + U32(1) + category + Z("tr_gun") + std::string(1, '\2') + U32(1)},
      {"file count is larger", std::string(1, '\0') + U32(1) + Z("mp_worldweap") + U32(0) + U32(100000) + U32(0)},
      {"name runs past", std::string(1, '\0') + U32(1) + "mp_worldweap"},
      {"bytes follow", std::string(1, '\0') + U32(1) + category + file + "x"},
      {"file name is empty or too long", std::string(1, '\0') + U32(1) + category + Z(std::string(35, 'n')) + std::string(1, '\0')},
      {"file name is empty or too long", std::string(1, '\0') + U32(1) + category + Z("") + std::string(1, '\0')},
      {"name runs past", std::string(1, '\0') + U32(2) + category + file},
      {"ends inside a count", std::string(1, '\0') + std::string("\1\0", 2)},
  };
  BeginZone(1, "common_core_mp", 0x4);
  // c must stay a reference, because its index is worked out from its address within cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "transient/case_" + std::to_string(&c - cases) + ".asslist";
    RegisterRawFile(KeepName(name), c.bytes);
    Q7_EXPECT_COM_ERROR(DB_ApplyTransientAssetList(KeepName(name), 0), ERR_DROP, c.what);
    // Some faults show up only after valid entries, such as the stray "x" behind a complete
    // category and file. Even then all three tables must be empty.
    EXPECT_EQ(DB_GetTransientFileCount(), 0);
    EXPECT_EQ(DB_GetTransientModelCount(), 0);
    EXPECT_EQ(DB_GetTransientCategoryCount(), 0);
  }
  // The same list whole is taken.
  RegisterRawFile("transient/whole.asslist", std::string(1, '\0') + U32(1) + category + file);
  DB_ApplyTransientAssetList("transient/whole.asslist", 0);
  EXPECT_EQ(DB_GetTransientFileCount(), 1);
  EXPECT_EQ(DB_GetTransientModelCount(), 1);
  EXPECT_EQ(DB_GetTransientCategory(0)->slotSize, 0x10000u);
}

}  // namespace
