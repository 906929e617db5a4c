// Live storage's online work against the test lobby: the ranked records read into the image and
// what each bad answer leaves, the upload of changed sections with its receipts and its failure,
// the playlist fetch by name, the service clock's back-off, and the lobby that never answers.

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "online/party/playlist.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_tracker.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "core/text/com_helpers.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_test_lobby.h"
#include "player_data_world.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "support/expect_error.h"

namespace {

using q7test::Record;

// Runs live storage's network tasks against a test lobby whose replies are queued before each
// request, with this hand-moved clock in place of real time. The fixture raises the states an
// online read or write depends on, such as the connection, the login and the inventory, and undoes
// them afterwards. A typical test queues an answer, starts a task, pumps until its slot is free
// and then looks at the image, the flags or the bytes the lobby received. Separate tests without a
// lobby cover the failure callbacks and the bounds of the playlist file.
uint32_t s_nowMs = 1000;
// Handed to live storage as its clock, so a back-off passes only when a test moves s_nowMs. Waits
// for the lobby's answers still take real time.
uint32_t TestClock() { return s_nowMs; }

// Makes a zlib stream. The buffer first gets the worst-case size, then shrinks to the length
// compress2 reports, since bytes left at the end would count as part of the stream.
std::string Deflate(const std::string& bytes) {
  std::string out(compressBound(bytes.size()), '\0');
  uLongf length = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 1);
  out.resize(length);
  return out;
}

// The lobby reports arrived requests as hexadecimal text, so names and data must be converted
// before searching for them.
std::string Hex(const std::string& bytes) { return q7test::QvHex(bytes.data(), bytes.size()); }

class LiveStorageOnlineTest : public q7test::QvLoggedInLobbyTest {
 protected:
  // Starts the base lobby first, then the data world, and only then resets live storage and raises
  // the online states. Tests that need one of those states missing take it away themselves.
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    // The tracker's login-time column, which a fetched clock fills.
    world_.Start(nullptr, nullptr, [] {
      g_dbLoad.currentZone = 1;  // a zone's table, not the default one
      TestRegisterStringTable("mp/trackercolumns.csv", "16,login,0\n");
      g_dbLoad.currentZone = 0;
    });
    s_nowMs = 1000;
    // Installed before the task resets, so timers start from the test's 1000 ms.
    LiveStorage_SetClockForTest(TestClock);
    LiveStorage_ResetTasksForTest();
    LiveStorage_ResetOnlineStatsForTest();
    // Points the global at the fixture's own service; TearDown sets it back to null before the
    // base fixture is torn down.
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    QZSteam_SetLoggedOnForTest(true);
    Live_SetOnlineServiceConnectedForTest(true);
    Live_SetOnlineGame(true);
    InventoryReady(true);
  }
  // The stats read waits for both of the inventory's fetches.
  static void InventoryReady(bool ready) {
    const uint32_t result = ready ? INVENTORY_RESULT_DONE : 0;
    Inventory_SetFetchResult(0, true, result);
    Inventory_SetFetchResult(0, false, result);
  }
  // Undoes SetUp roughly in reverse. These are global states, so whatever stays set would reach
  // the next test.
  void TearDown() override {
    Inventory_ClearTables();
    InventoryReady(false);
    LiveStorage_ResetTasksForTest();
    LiveStorage_ResetOnlineStatsForTest();
    LiveStorage_SetClockForTest(nullptr);
    Live_SetOnlineGame(false);
    Live_SetOnlineServiceConnectedForTest(false);
    QZSteam_SetLoggedOnForTest(false);
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    world_.Stop();
    QvLoggedInLobbyTest::TearDown();
  }
  // The records of a batch read, in the service's typed form.
  void AnswerRecords(const std::vector<std::pair<std::string, std::string>>& records, uint32_t status = 0) {
    // The reply starts with the record count; each record is then its owner, name, status and
    // data, in that order. The same status goes into each record, and a value other than 0 marks
    // it as not delivered.
    Answer({{static_cast<uint32_t>(records.size()), [&](qvByteBuffer& b) {
               for (const auto& r : records) {
                 qvAccountId(77, "steam").serialize(b);
                 b.writeString(r.first.c_str(), 128);
                 b.writeUInt32(status);
                 b.writeBlob(r.second.data(), static_cast<uint32_t>(r.second.size()));
               }
             }}});
  }
  // Looks at the task slots and not at results, so a failed task counts as finished too.
  bool Active(uint32_t type) { return TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), type); }
  // The pump runs until no slot of the type is busy.
  bool PumpWhile(uint32_t type) {
    // Returns false if the wait ends with the task still busy, which callers turn into a failure
    // through ASSERT_TRUE.
    return PumpUntil([&] {
      LiveStorage_PumpTasks();
      return !Active(type);
    });
  }
  // Good ranked records of a default image with one marked byte in each section.
  void MakeRecords(std::string* common, std::string* match) {
    LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_RANKED);
    uint8_t* image = LiveStorage_GetSourceImage(0, LIVESTORAGE_SOURCE_RANKED);
    // Marks the last byte of the section, so a read that stops short is noticed; the second mark
    // does this for the ranked section.
    image[PLAYERDATA_COMMON_SIZE - 1] = 0x5A;
    image[PLAYERDATA_SECTIONS_END - 1] = 0x6B;
    uint8_t record[LIVESTORAGE_RECORD_MAX];
    uint32_t size = LiveStorage_PackStatsRecord(image, PLAYERDATA_SECTION_COMMON, record, sizeof(record));
    // The text copies the bytes, which lets the next pack reuse the same buffer.
    common->assign(reinterpret_cast<char*>(record), size);
    size = LiveStorage_PackStatsRecord(image, PLAYERDATA_SECTION_RANKED, record, sizeof(record));
    match->assign(reinterpret_cast<char*>(record), size);
    // Without this the marks would still be in the image, and the later checks would pass even if
    // the read wrote nothing.
    memset(image, 0, LIVE_STORAGE_STATS_SIZE);
  }
  q7test::PlayerDataWorld world_;
};

TEST_F(LiveStorageOnlineTest, BothRecordsComeIntoTheRankedImage) {
  // Gives the machine a known id whose halves differ, 0x0000A1B2 and 0xC3D4E5F6, so swapped halves
  // would be seen.
  Live_SetAdapterIdForTest([](uint64_t* out) {
    *out = 0x0000A1B2C3D4E5F6ull;
    return true;
  });
  std::string common, match;
  MakeRecords(&common, &match);
  AnswerRecords({{"commondata", common}, {"mpdata", match}});
  q7test::StorageMenuSpy menus;
  ASSERT_TRUE(LiveStorage_StartStatsRead(0));
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED)) << "invalid while the read runs";
  // The image may be examined only after the task has ended; until then the source is invalid.
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_READ));
  EXPECT_TRUE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED));
  EXPECT_FALSE(LiveStorage_IsResetWarningPending());
  EXPECT_EQ(menus.Count("script 0 reset_empty_loadouts"), 1) << "the loadouts hear of the read";
  EXPECT_EQ(menus.Count("changed"), 1) << "and the menus";
  EXPECT_EQ(menus.Count("open 0 menu_resetstats_warning"), 0);
  const uint8_t* image = LiveStorage_GetSourceImage(0, LIVESTORAGE_SOURCE_RANKED);
  EXPECT_EQ(image[PLAYERDATA_COMMON_SIZE - 1], 0x5A);
  EXPECT_EQ(image[PLAYERDATA_SECTIONS_END - 1], 0x6B);
  // The match data as it came, its checksum word with it; the common data then took the read's
  // ids at this platform's element 2 (the connection's and machine's upper halves in "Low").
  const uint32_t matchCrc = static_cast<uint32_t>(crc32(0, image + PLAYERDATA_COMMON_SIZE + 4, 21076));
  uint32_t storedCrc = 0;
  memcpy(&storedCrc, image + PLAYERDATA_COMMON_SIZE, 4);
  EXPECT_EQ(storedCrc, matchCrc);
  uint64_t connection = 0;
  ASSERT_TRUE(zqLobbyService_GetUserId(0, &connection));
  const uint64_t machine = 0x0000A1B2C3D4E5F6ull;
  const uint64_t xuid = Live_GetXuid(0);
  // The naming is not uniform: the connection and console members called "Low" take the upper
  // half, while playerXuidHigh takes the upper half of its id. For the machine id,
  // consoleIDChunkLow must be 0x0000A1B2.
  const struct {
    const char* member;
    uint32_t value;
  } ids[] = {{"connectionIDChunkLow", static_cast<uint32_t>(connection >> 32)},
             {"connectionIDChunkHigh", static_cast<uint32_t>(connection)},
             {"consoleIDChunkLow", static_cast<uint32_t>(machine >> 32)},
             {"consoleIDChunkHigh", static_cast<uint32_t>(machine)},
             {"playerXuidHigh", static_cast<uint32_t>(xuid >> 32)},
             {"playerXuidLow", static_cast<uint32_t>(xuid)}};
  for (const auto& id : ids) {
    const uint32_t path[] = {Com_HashString(id.member, 0), 2};
    EXPECT_EQ(static_cast<uint32_t>(LiveStorage_GetInt(0, path, 2, PLAYERDATA_SECTION_COMMON)), id.value) << id.member;
  }
  // Guards the loop above: with an id of 0, members that were never written could match as well.
  EXPECT_NE(connection, 0u) << "the lobby gave the connection an id";
  // The hook is global and would otherwise give later tests this machine id.
  Live_SetAdapterIdForTest(nullptr);

  // The request named both records in the context "r1" for the user's account.
  const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_NE(arrived.find(Hex("commondata")), std::string::npos);
  EXPECT_NE(arrived.find(Hex("mpdata")), std::string::npos);
}

// The records wait for the online inventory, whose double-XP item the loaded data then marks.
TEST_F(LiveStorageOnlineTest, TheReadWaitsForTheInventoryAndTakesItsDoubleXPMark) {
  std::string common, match;
  MakeRecords(&common, &match);
  AnswerRecords({{"commondata", common}, {"mpdata", match}});
  // Takes back the readiness SetUp gave, so the read has something left to wait for.
  InventoryReady(false);
  ASSERT_TRUE(LiveStorage_StartStatsRead(0));
  // Keeps the slot itself, because the test must see the remote request finish while the task
  // around it stays active.
  const OnlineTask* read = nullptr;
  for (const OnlineTask& t : LiveStorage_GetTaskSet()->tasks) {
    if (t.active && t.taskType == LIVESTORAGE_TASK_STATS_READ) read = &t;
  }
  ASSERT_NE(read, nullptr);
  // The lobby's answer is in; the read still waits.
  ASSERT_TRUE(PumpUntil([&] {
    LiveStorage_PumpTasks();
    return read->remoteTask && read->remoteTask->getStatus() != QV_TASK_PENDING;
  }));
  // One more pump after the answer has come gives the task its chance to finish, which it must not
  // take.
  LiveStorage_PumpTasks();
  EXPECT_TRUE(Active(LIVESTORAGE_TASK_STATS_READ));
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED));
  // A blocking read gives up at once instead of running to its 10 s bound; the read goes on.
  Dvar_SetFloatByHash(LIVESTORAGE_DVAR_READ_TIMEOUT, "", 10.0f);
  const auto started = std::chrono::steady_clock::now();
  LiveStorage_ReadStatsBlocking(0);
  // Five seconds lie well below the 10 s limit, so passing shows that the call returned early
  // rather than timing out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  Dvar_SetFloatByHash(LIVESTORAGE_DVAR_READ_TIMEOUT, "", 20.0f);
  EXPECT_TRUE(Active(LIVESTORAGE_TASK_STATS_READ));
  const InventoryItemHead head = {.itemId = INVENTORY_DOUBLE_XP_ITEM, .quantity = 1, .expiryTime = INVENTORY_NO_EXPIRY,
                                   .pad = 0, .duration = 3600, .version = 0, .pad2 = 0, .itemSource = 1};
  // The item has to be stored before the inventory is reported ready, otherwise the read could
  // finish without seeing it.
  Inventory_StoreItem(0, head, false, nullptr, 0);
  InventoryReady(true);
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_READ));
  EXPECT_TRUE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED));
  const uint32_t mark[] = {Com_HashString("hasDoubleXPItem", 0)};
  EXPECT_EQ(LiveStorage_GetInt(0, mark, 1, PLAYERDATA_SECTION_RANKED), 1);
  EXPECT_FALSE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_RANKED)) << "the mark alone uploads nothing";
}

TEST_F(LiveStorageOnlineTest, WhatEachBadAnswerLeaves) {
  std::string common, match;
  MakeRecords(&common, &match);
  // One flipped bit in the first byte is enough to make the checksum fail while the size stays
  // right.
  std::string badCrc = common;
  badCrc[0] = static_cast<char>(badCrc[0] ^ 1);
  // One byte above the limit, the smallest size that must be refused.
  std::string oversized(LIVESTORAGE_RECORD_MAX + 1, 'x');
  const struct {
    const char* what;
    std::string script;  // empty: the records below
    std::vector<std::pair<std::string, std::string>> records;
    uint32_t status;
    // Missing records are normal for a player without stored data and warn nobody. A record that
    // came but could not be used replaces progress with defaults, so the player is told.
    bool warned;
    const char* warning;  // the popup's text, when warned
  } rows[] = {
      {"no records at all", "{\"code\": 1000}", {}, 0, false, nullptr},
      {"a record marked missing", "", {{"commondata", common}, {"mpdata", match}}, 1000, false, nullptr},
      {"a 4-byte record", "", {{"commondata", std::string("\x39\x30\x00\x00", 4)}, {"mpdata", match}}, 0, true,
       "MENU_ONLINE_STATS_RESET"},
      {"a record above 32768 bytes", "", {{"commondata", oversized}, {"mpdata", match}}, 0, true,
       "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"a record not inflating", "", {{"commondata", std::string(40, '\x55')}, {"mpdata", match}}, 0, true,
       "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"a checksum that does not hold", "", {{"commondata", badCrc}, {"mpdata", match}}, 0, true,
       "MENU_CORRUPT_STATS_WARNING_ONLINE"},
  };
  for (const auto& row : rows) {
    // Wipes the valid source and the pending warning of the row before, which would otherwise
    // satisfy or spoil this row's checks.
    LiveStorage_ResetForTest();
    LiveStorage_ResetOnlineStatsForTest();
    Live_SetOnlineGame(true);
    // A row either scripts an error for the whole request or sends typed records, never both.
    if (row.script.empty()) {
      AnswerRecords(row.records, row.status);
    } else {
      Script(row.script);
    }
    Com_TakeErrorPopupPending();
    ASSERT_TRUE(LiveStorage_StartStatsRead(0)) << row.what;
    ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_READ)) << row.what;
    // In each row the task ends with a usable source, whether the answer was an error, missing or
    // damaged.
    EXPECT_TRUE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED)) << row.what << ": defaults are valid";
    EXPECT_EQ(LiveStorage_IsResetWarningPending(), row.warned) << row.what;
    if (row.warning) {
      EXPECT_NE(std::string(Com_GetErrorPopupMessage()).find(row.warning), std::string::npos)
          << row.what << ": " << Com_GetErrorPopupMessage();
    }
    EXPECT_FALSE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_RANKED)) << row.what << ": defaults wait for a change";
  }
}

TEST_F(LiveStorageOnlineTest, ChangedSectionsGoUpAndTheirReceiptsOnToTheLeaderboards) {
  LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_RANKED);
  // Section 0 is the common data and 1 the ranked data; only the second is marked, so only
  // "mpdata" may be sent.
  LiveStorage_SetSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 0, false);
  LiveStorage_SetSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 1, true);
  LiveStorage_MarkStatsChanged(0);
  // The receipt is three numbers and a flag, followed by the record's owner, name and data. The
  // order must match what the client reads, as the fields carry no names.
  Answer({{1, [](qvByteBuffer& b) {
             b.writeUInt32(1), b.writeUInt32(2), b.writeUInt32(3), b.writeBool(true);
             qvAccountId(77, "steam").serialize(b);
             b.writeString("mpdata", 128);
             b.writeBlob("receipt!", 8);
           }}});
  q7test::StorageMenuSpy menus;
  // The marks are cleared when the write starts, not when it succeeds. A change made while the
  // write runs can thus mark its section anew.
  LiveStorage_WriteStats(0);
  ASSERT_TRUE(Active(LIVESTORAGE_TASK_STATS_WRITE));
  EXPECT_FALSE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_RANKED));
  EXPECT_FALSE(LiveStorage_IsSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 1));
  EXPECT_EQ(menus.Count("close 0 popup_writingdata"), 0) << "the write runs";
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_WRITE));
  EXPECT_EQ(menus.Count("close 0 popup_writingdata"), 1);
  // The finished write starts this second task, which passes the receipt on, so it can be waited
  // for only after the first.
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_BLOB));
  const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_NE(arrived.find(Hex("mpdata")), std::string::npos);
  EXPECT_EQ(arrived.find(Hex("commondata")), std::string::npos) << "an unchanged section stays home";
  EXPECT_NE(arrived.find(Hex("receipt!")), std::string::npos) << "the receipt's data handed on";
  EXPECT_FALSE(LiveStorage_ShouldRetryStatsWrite(0));

  // A failed write marks again exactly the sections it carried and is retried.
  LiveStorage_SetSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 0, true);
  LiveStorage_MarkStatsChanged(0);
  Script("{\"code\": 17}");
  LiveStorage_WriteStats(0);
  EXPECT_FALSE(LiveStorage_IsSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 0));
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_WRITE));
  EXPECT_TRUE(LiveStorage_IsSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 0));
  EXPECT_FALSE(LiveStorage_IsSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 1)) << "not in that write";
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, LIVESTORAGE_SOURCE_RANKED));
  // Asking is not neutral: a yes starts the back-off, so the same question right after gives no
  // until the clock has moved on.
  EXPECT_TRUE(LiveStorage_ShouldRetryStatsWrite(0));
  EXPECT_FALSE(LiveStorage_ShouldRetryStatsWrite(0)) << "the next retry waits its back-off";
  s_nowMs += 2000;
  EXPECT_TRUE(LiveStorage_ShouldRetryStatsWrite(0));

  // A write that cannot get a slot keeps its sections marked for the retry.
  OnlineTaskSet* set = LiveStorage_GetTaskSet();
  // Takes slots under an unrelated type until none is left, so the next write cannot start.
  while (TaskManager_AllocTask(set, 0, 31)) {
  }
  LiveStorage_WriteStats(0);
  EXPECT_TRUE(LiveStorage_IsSectionWritten(0, LIVESTORAGE_SOURCE_RANKED, 0));
  EXPECT_TRUE(LiveStorage_IsWriteFailed(0, LIVESTORAGE_SOURCE_RANKED));
  // The staging memory must be released even though no task exists that would do it on completion;
  // otherwise later writes would find it busy.
  EXPECT_FALSE(LiveStorage_IsStagingBusy());
}

TEST_F(LiveStorageOnlineTest, ThePlaylistFileIsFetchedByNameAndBounded) {
  const std::string text = "version 3\ngametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,1\n";
  const std::string extra = "recipe zero";
  const std::string packedExtra = Deflate(extra);
  // Builds the file as a 12-byte header, the packed text and one packed extra entry. Byte 0 is the
  // format, bytes 2-3 the text's offset, 4-7 its packed length, 8-9 the entry's offset and 10-11
  // its length, each with the low byte first.
  auto aggregate = [&](size_t size, const std::string& body) {
    const std::string packedText = Deflate(body);
    std::string file(12, '\0');
    file[0] = 1;
    // The text follows the header at 12 and the entry follows the text, so a packed text of 80
    // bytes would put the entry at 92.
    const size_t textAt = 12, extraAt = 12 + packedText.size();
    file[2] = static_cast<char>(textAt), file[3] = static_cast<char>(textAt >> 8);
    for (int i = 0; i < 4; i++) file[4 + i] = static_cast<char>(packedText.size() >> (8 * i));
    file[8] = static_cast<char>(extraAt), file[9] = static_cast<char>(extraAt >> 8);
    file[10] = static_cast<char>(packedExtra.size()), file[11] = static_cast<char>(packedExtra.size() >> 8);
    file += packedText + packedExtra;
    // Pads with zeros to the wanted size, which lets the same content be tried at the limit and
    // one byte above it.
    file.resize(size, '\0');
    return file;
  };
  // The accepted file comes last, because the checks after the loop read the text and the entry it
  // leaves behind.
  const struct {
    const char* what;
    size_t size;
    std::string body;
    bool taken;
  } rows[] = {
      {"a text with errors", 4096, "version 9\nplaylist 99\n", false},
      {"one byte too many", LIVESTORAGE_AGGREGATE_SIZE + 1, text, false},
      {"exactly the buffer", LIVESTORAGE_AGGREGATE_SIZE, text, true},
  };
  for (const auto& row : rows) {
    const std::string file = aggregate(row.size, row.body);
    Answer({{1, [&](qvByteBuffer& b) { b.writeBlob(file.data(), static_cast<uint32_t>(file.size())); }}});
    // Two minutes pass before each row, so the refusal of the row before does not hold up this
    // fetch.
    s_nowMs += 120000;
    LiveStorage_FetchPlaylists(0);
    ASSERT_TRUE(Active(LIVESTORAGE_TASK_PLAYLISTS)) << row.what;
    ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_PLAYLISTS)) << row.what;
    EXPECT_EQ(LiveStorage_HavePlaylists(), row.taken) << row.what;
    // A refused file must leave no version behind, even when its text names one, as the first
    // row's "version 9" does.
    EXPECT_EQ(Playlist_GetVersion(), row.taken ? 3 : 0) << row.what;
  }
  EXPECT_STREQ(LiveStorage_GetPlaylistText(), text.c_str());
  uint8_t entry[64] = {};
  // Entry 0 comes back inflated, so its size is that of the plain text and not of the packed
  // bytes.
  EXPECT_EQ(LiveStorage_GetAggregateEntry(0, entry, sizeof(entry)), extra.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry), extra.size()), extra);
  EXPECT_EQ(LiveStorage_GetAggregateEntry(5000, entry, sizeof(entry)), 0u) << "past the file";
  EXPECT_NE(lobby.Control("{\"cmd\": \"arrived\"}").find(Hex(Playlist_GetAggregateFileName())), std::string::npos);
  EXPECT_FALSE(LiveStorage_IsPlaylistFetchBusy());
  LiveStorage_FetchPlaylists(0);
  EXPECT_FALSE(Active(LIVESTORAGE_TASK_PLAYLISTS)) << "present and not out of date";

  // The periodic check of the file's stamp: the first result is remembered, an unchanged stamp
  // changes nothing, a new one raises the playlists-updated flag.
  Live_ClearPlaylistsUpdatedForTest();
  // The stamps differ only in their upper half, 5 against 6 over the same 7, so comparing just the
  // low 32 bits would miss the update.
  const struct {
    uint64_t stamp;
    bool raised;
  } checks[] = {{0x0000000500000007ull, false}, {0x0000000500000007ull, false}, {0x0000000600000007ull, true}};
  for (const auto& check : checks) {
    // Describes one file; the stamp is the second field, and the other values are only there to
    // keep the layout complete.
    Answer({{1, [&](qvByteBuffer& b) {
               b.writeUInt32(1), b.writeUInt64(check.stamp), b.writeUInt32(0), b.writeUInt32(0), b.writeBool(true);
               b.writeUInt64(0), b.writeString(Playlist_GetAggregateFileName(), 128), b.writeString("", 50);
             }}});
    LiveStorage_UpdatePlaylistInfo(0);
    ASSERT_TRUE(Active(LIVESTORAGE_TASK_PLAYLIST_INFO)) << check.stamp;
    ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_PLAYLIST_INFO));
    LiveStorage_UpdatePlaylistInfo(0);
    EXPECT_FALSE(Active(LIVESTORAGE_TASK_PLAYLIST_INFO)) << "the next check waits its period";
    EXPECT_EQ(Live_IsPlaylistUpdatePending(), check.raised) << check.stamp;
    // Five minutes let the next check start; without them the loop's first ASSERT would fail in
    // the second round.
    s_nowMs += 5 * 60000;
  }
  Live_ClearPlaylistsUpdatedForTest();
}

struct FailureHeard {
  int calls;
  int controller;
  uint64_t value;
  uint32_t error;
};
FailureHeard s_failureHeard;
// Counts the calls as well as keeping the last arguments, so a callback that runs twice is
// noticed.
void HearFailure(int controller, uint64_t value, uint32_t error) {
  s_failureHeard = {s_failureHeard.calls + 1, controller, value, error};
}

// A flushed publisher-file task tells its caller through the request's failure callback.
TEST(LiveStorageTaskFailedTest, PublisherFileTasksTellTheirCallerWithErrorZero) {
  LiveStorageFailureCallback request = {HearFailure, 0x1234};
  // A request without a function must be passed over silently rather than called.
  LiveStorageFailureCallback silent = {nullptr, 7};
  struct Case {
    uint32_t type;
    LiveStorageFailureCallback* request;
    int calls;
    uint64_t value;
  } cases[] = {
      {LIVESTORAGE_TASK_LIST_PUBLISHER_FILES, &request, 1, 0x1234},
      {LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE, &request, 1, 0},
      {LIVESTORAGE_TASK_STATS_READ, &request, 0, 0},  // its user data is no such request
      {LIVESTORAGE_TASK_LIST_PUBLISHER_FILES, nullptr, 0, 0},
      {LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE, &silent, 0, 0},
  };
  for (const Case& c : cases) {
    // Resets the count for each row, as the callback only adds to it.
    s_failureHeard = {};
    OnlineTask task = {};
    task.active = 1;
    task.kind = 1;
    task.taskType = c.type;
    task.controller = 0;
    // The user data is a plain number holding the request's address. Only the two publisher-file
    // types may read it as one; the stats-read row carries a real request to show that it is
    // ignored.
    task.userData = reinterpret_cast<uint64_t>(c.request);
    LiveStorage_TaskFailed(&task, c.type);
    EXPECT_EQ(s_failureHeard.calls, c.calls) << c.type;
    if (c.calls) {
      EXPECT_EQ(s_failureHeard.value, c.value) << c.type;
      EXPECT_EQ(s_failureHeard.error, 0u);
      EXPECT_EQ(s_failureHeard.controller, 0);
    }
  }
}

// Changes one header field at a time in an otherwise good file and expects 0 bytes produced. The
// limits are missed by a single byte, which is where a wrong comparison would show.
TEST(LiveStorageAggregateTest, OffsetsAndLengthsStayInsideTheFile) {
  const std::string packed = Deflate("abc");
  // An 8-byte header without an entry table, so the text begins directly at offset 8.
  std::string good(8, '\0');
  good[0] = 1, good[2] = 8;
  // Setting just the low byte of the length is enough, since three packed letters take far fewer
  // than 128 bytes.
  good[4] = static_cast<char>(packed.size());
  good += packed;
  auto with = [&](size_t at, char value) {
    std::string file = good;
    file[at] = value;
    return file;
  };
  const struct {
    const char* what;
    std::string file;
    uint32_t produced;
  } rows[] = {
      {"good", good, 3},
      {"another format", with(0, 2), 0},
      {"text past the end", with(2, static_cast<char>(good.size() + 1)), 0},
      {"length past the end", with(4, static_cast<char>(packed.size() + 1)), 0},
      {"shorter than its header", good.substr(0, 7), 0},
  };
  for (const auto& row : rows) {
    char text[16];
    // Filled with 'z' so the terminator must really be written: at index 3 after "abc", and at
    // index 0 when the file is refused.
    memset(text, 'z', sizeof(text));
    const auto* file = reinterpret_cast<const uint8_t*>(row.file.data());
    EXPECT_EQ(LiveStorage_InflateAggregateText(file, static_cast<uint32_t>(row.file.size()), text, sizeof(text)),
              row.produced)
        << row.what;
    EXPECT_EQ(text[row.produced], '\0') << row.what << ": terminated";
  }
  // "abc" needs four bytes with its terminator, one more than this buffer has.
  char small[3];
  EXPECT_EQ(LiveStorage_InflateAggregateText(reinterpret_cast<const uint8_t*>(good.data()),
                                             static_cast<uint32_t>(good.size()), small, sizeof(small)),
            0u)
      << "a text that does not fit with its terminator is refused";
  uint8_t entry[8];
  // An entry's offset and length take 4 bytes after the header, so entry 0 would lie at 8 to 11,
  // where this file's text already starts.
  EXPECT_EQ(LiveStorage_InflateAggregateEntry(reinterpret_cast<const uint8_t*>(good.data()),
                                              static_cast<uint32_t>(good.size()), 0, entry, sizeof(entry)),
            0u)
      << "the entry table would run into the text";
}

// Each failure multiplies the wait by five until it reaches 62500 ms. After the start at 4000 the
// next may come at 4000 + 12500 = 16500, and each limit is tried 1 ms early as well.
TEST_F(LiveStorageOnlineTest, TheClockBacksOffThenIsKnown) {
  // Times of the fetch calls and whether each starts a request: the back-off goes 500, 2500,
  // 12500, 62500 ms and then stays.
  const struct {
    uint32_t at;
    bool starts;
  } steps[] = {{1000, true},   {1499, false},  {1500, true},   {3999, false},  {4000, true},   {16499, false},
               {16500, true},  {78999, false}, {79000, true},  {141499, false}, {141500, true}};
  for (const auto& step : steps) {
    s_nowMs = step.at;
    // Only a request that goes out takes its scripted failure.
    if (step.starts) Script("{\"code\": 17}");
    LiveStorage_FetchServerTime(0);
    EXPECT_EQ(Active(LIVESTORAGE_TASK_SERVER_TIME), step.starts) << step.at;
    // Finishing the request before the next step makes sure a refused start is due to the back-off
    // and not to a request still running.
    if (Active(LIVESTORAGE_TASK_SERVER_TIME)) {
      ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_SERVER_TIME)) << step.at;
    }
  }
  EXPECT_FALSE(LiveStorage_IsServerTimeKnown());
  // The tracker stores entries by player, so a user with a known id is needed to find this one
  // again.
  QZSteam_SetUserForTest(0x42, "Me");
  Live_InitLocalUser();
  // An hour ahead of the local clock, so an offset left at 0 cannot pass for the right one.
  const uint32_t serverTime = static_cast<uint32_t>(time(nullptr)) + 3600;
  Answer({{1, [&](qvByteBuffer& b) { b.writeUInt32(serverTime); }}});
  // Past the last wait, which ends at 141500 + 62500 = 204000.
  s_nowMs = 300000;
  LiveStorage_FetchServerTime(0);
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_SERVER_TIME));
  EXPECT_TRUE(LiveStorage_IsServerTimeKnown());
  // Two seconds of slack cover the real time that passes between taking the clock and the
  // comparison.
  EXPECT_NEAR(LiveStorage_GetServerTimeOffset(), 3600, 2);
  EXPECT_NEAR(static_cast<double>(LiveStorage_GetServerTime()), static_cast<double>(serverTime), 2.0);
  // The new clock went into the tracker's login-time column for the player.
  const TrackerEntry* login = nullptr;
  for (int i = 0; i < TRACKER_MAX_ENTRIES; i++) {
    const TrackerEntry* e = Tracker_GetEntry(i);
    if (e->column == TRACKER_COLUMN_LOGIN_TIME && e->playerId == 0x42) login = e;
  }
  // The user is removed before the ASSERT below, so a missing entry cannot leave the test's user
  // behind for others.
  QZSteam_SetUserForTest(0, nullptr);
  Live_InitLocalUser();
  ASSERT_NE(login, nullptr);
  EXPECT_NEAR(static_cast<double>(static_cast<uint32_t>(login->value)), static_cast<double>(serverTime), 2.0);
  Tracker_ResetForTest();
}

TEST_F(LiveStorageOnlineTest, OneUserFileReadAndOneWriteAtATime) {
  // The read fills this buffer when its task completes, so it has to outlive the pumping.
  uint8_t buffer[16] = {};
  Answer({{1, [](qvByteBuffer& b) { b.writeBlob("met:1", 5); }}});
  ASSERT_TRUE(LiveStorage_ReadUserFile(0, "metplayerdata", buffer, sizeof(buffer)));
  // The second call is refused while the first is running, and must neither queue nor disturb it.
  EXPECT_FALSE(LiveStorage_ReadUserFile(0, "metplayerdata", buffer, sizeof(buffer))) << "one read at a time";
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_USER_FILE_READ));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "met:1");

  const uint8_t data[] = {'s', 'e', 'e', 'n'};
  // The error answer shows that a write frees its slot on failure too; the data still reached the
  // lobby, as the last checks confirm.
  Script("{\"code\": 17}");
  ASSERT_TRUE(LiveStorage_WriteUserFile(0, "metplayerdata", data, sizeof(data)));
  EXPECT_FALSE(LiveStorage_WriteUserFile(0, "metplayerdata", data, sizeof(data))) << "one write at a time";
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_USER_FILE_WRITE)) << "a failed write ends too";
  const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_NE(arrived.find(Hex("metplayerdata")), std::string::npos);
  EXPECT_NE(arrived.find(q7test::QvHex(data, sizeof(data))), std::string::npos);
}

// This error code does not end in defaults like other failed reads but raises a drop error out of
// the pump, which the test catches around each call.
TEST_F(LiveStorageOnlineTest, TooManyTasksDropsThroughThePump) {
  Script("{\"code\": 1}");
  ASSERT_TRUE(LiveStorage_StartStatsRead(0));
  std::string text;
  ASSERT_TRUE(PumpUntil([&] {
    try {
      // Must be in place before the pump runs, as the drop is thrown to it; a new one is made on
      // each round.
      ComErrorJumpPoint jump;
      LiveStorage_PumpTasks();
    } catch (const ComErrorJump&) {
      // The text is copied before the error state is reset.
      text = Com_GetErrorText();
      Com_ResetErrorState();
    }
    // Also stops when the task ends without an error, so a missing drop fails on the text check
    // and not by waiting.
    return !text.empty() || !Active(LIVESTORAGE_TASK_STATS_READ);
  }));
  EXPECT_NE(text.find("XBOXLIVE_TOOMANYTASKS"), std::string::npos) << text;
  EXPECT_FALSE(Active(LIVESTORAGE_TASK_STATS_READ)) << "released before the drop";
  // The stored records may still be there, so no defaults take their place.
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED));
}

TEST_F(LiveStorageOnlineTest, ALobbyThatNeverAnswersTimesOutAndIsAskedAgainLater) {
  // Shortens the real-time limit to 0.2 s, as the timeout does not follow the test clock.
  Dvar_SetFloatByHash(LIVESTORAGE_DVAR_READ_TIMEOUT, "", 0.2f);
  // Two silent answers: one for the first read and one for the retry at the end.
  Script("{\"silent\": true}, {\"silent\": true}");
  LiveStorage_ReadStatsBlocking(0);
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED)) << "the bounded wait gave up";
  ASSERT_TRUE(PumpWhile(LIVESTORAGE_TASK_STATS_READ)) << "the read timed out";
  // Silence differs from an answer that there are no records: defaults made valid here could later
  // be uploaded over real progress.
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, LIVESTORAGE_SOURCE_RANKED)) << "no defaults over stored records";
  LiveStorage_OnlineFrame(0);
  EXPECT_FALSE(Active(LIVESTORAGE_TASK_STATS_READ)) << "the retry waits its back-off";
  // The back-off follows the test clock, so two seconds are skipped without waiting.
  s_nowMs += 2000;
  LiveStorage_OnlineFrame(0);
  EXPECT_TRUE(Active(LIVESTORAGE_TASK_STATS_READ));
  // Puts the limit back, because the setting outlives this test.
  Dvar_SetFloatByHash(LIVESTORAGE_DVAR_READ_TIMEOUT, "", 20.0f);
}

}  // namespace
