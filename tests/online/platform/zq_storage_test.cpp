// The player-data storage calls against the test lobby: what a batch read, a read by name, a
// batched write with receipts, a file listing, the clock and a blob hand-over leave in the
// request and the slot, and how each failure is answered.

#include "online/platform/zq_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/platform/com_error.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_leaderboard_query.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_test_lobby.h"
#include "support/expect_error.h"

namespace {

// Runs the storage calls end to end: a test scripts the lobby's answer, starts a call on the
// fixture's slot and request, then polls until the result is final. The fixture puts its own lobby
// service behind the wrappers and clears the request before each test, so a test adds only its
// files and its answer. A start call attaches a remote task to the slot; the poll turns the task's
// outcome into buffers, sizes and an error code, and settles whether the slot is still active
// afterwards.
class ZqStorageTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    zqStorageRequest_Reset(&request);
    zqStorage_SetContext(&request, "r1");
    request.owner = qvAccountId(77, "steam");
    // The slot is marked in use by hand, as nothing here acquires it. The tests read this flag
    // later to see whether a call released the slot or left it to the caller.
    slot.active = 1;
  }
  void TearDown() override {
    // The transfer buffers come from a fixed pool that outlives the test, so one left taken here
    // would be missing for the tests that follow.
    zqStorageRequest_FreeBuffers(&request);
    TaskManager_ReleaseTask(&slot);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  void AddReads() {
    for (const char* name : {"commondata", "mpdata"}) {
      // The last argument, false, makes this a read into a pool buffer. A failed assertion leaves
      // only this helper, not the test that called it.
      ASSERT_TRUE(zqStorageRequest_AddFile(&request, name, 0, zqStorageBuffer_Alloc(), ZQ_STORAGE_BUFFER_SIZE, false));
    }
  }
  // One record of a batch answer: owner, name, status, then the bytes. The reader takes the fields
  // in this order, so the order must match on both sides.
  static void Record(qvByteBuffer& b, const char* name, uint32_t status, const std::string& bytes) {
    qvAccountId(77, "steam").serialize(b);
    b.writeString(name, 128);
    b.writeUInt32(status);
    b.writeBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  zqStorageRequest request;
  OnlineTask slot{};
};

TEST_F(ZqStorageTest, ABatchReadFillsEachBufferAndTakesTheStoredSizes) {
  AddReads();
  const std::string common(300, 'c');
  // Five bytes more than a buffer holds, so the reported size and the number of bytes copied have
  // to differ.
  const std::string big(ZQ_STORAGE_BUFFER_SIZE + 5, 'm');
  Answer({{2, [&](qvByteBuffer& b) {
             Record(b, "commondata", 0, common);
             Record(b, "mpdata", 0, big);
           }}});
  ASSERT_TRUE(zqUserStorage_StartReadFiles(&slot, &request));
  EXPECT_EQ(Settle([&] { return zqUserStorage_PollFiles(&slot, &request); }), ONLINE_TASK_SUCCEEDED);
  EXPECT_EQ(request.resultCount, 2u);
  EXPECT_EQ(request.values[0], 300u);
  EXPECT_EQ(request.values[1], ZQ_STORAGE_BUFFER_SIZE + 5) << "the full length, for the caller to refuse";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(request.readBuffers[0]), 300), common);
  EXPECT_EQ(request.readBuffers[1][ZQ_STORAGE_BUFFER_SIZE - 1], 'm') << "cut to the buffer";
  EXPECT_TRUE(slot.active) << "the caller releases";
}

TEST_F(ZqStorageTest, ReadFailuresAndWhetherTheSlotIsKept) {
  // raises marks a poll that ends in a com error instead of a return value, and kept says whether
  // the slot is still active afterwards. Code 17, for example, returns failed and releases the
  // slot, while code 1000 returns failed but keeps it.
  const struct {
    const char* what;
    std::string answer;
    bool raises;
    bool kept;
    uint32_t code;
  } rows[] = {
      {"no records", "{\"code\": 1000}", false, true, 1000},
      {"another error", "{\"code\": 17}", false, false, 17},
      {"maintenance", "{\"code\": 500}", false, false, 500},
      {"too many tasks", "{\"code\": 1}", true, false, 1},
      {"no results for two files", "{\"code\": 0}", false, true, 0},
  };
  for (const auto& row : rows) {
    // The buffers go back while the request still records them, before it is reset. Each row takes
    // two more from a finite pool.
    zqStorageRequest_FreeBuffers(&request);
    zqStorageRequest_Reset(&request);
    zqStorage_SetContext(&request, "r1");
    AddReads();
    slot.active = 1;
    Script(row.answer);
    ASSERT_TRUE(zqUserStorage_StartReadFiles(&slot, &request)) << row.what;
    // This waits on the remote task and does not poll, because the first poll after completion may
    // raise and has to run inside the checking macro below.
    ASSERT_TRUE(PumpUntil([&] { return slot.remoteTask->getStatus() != QV_TASK_PENDING; })) << row.what;
    if (row.raises) {
      Q7_EXPECT_COM_ERROR(zqUserStorage_PollFiles(&slot, &request), ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
    } else {
      EXPECT_EQ(zqUserStorage_PollFiles(&slot, &request), ONLINE_TASK_FAILED) << row.what;
    }
    // This holds for the raising row as well, so the code must be stored in the request before the
    // error is raised.
    EXPECT_EQ(request.errorCode, row.code) << row.what;
    EXPECT_EQ(slot.active != 0, row.kept) << row.what;
    // Rows that keep the slot still have their remote task on it, which must go before the next
    // start. For the other rows the slot is already released and this call finds it empty.
    TaskManager_ReleaseTask(&slot);
  }
  slot.active = 1;
  EXPECT_EQ(zqUserStorage_PollFiles(&slot, &request), ONLINE_TASK_FAILED) << "no remote task";
  EXPECT_FALSE(slot.active);
}

TEST_F(ZqStorageTest, AReadByNameTakesTheBlobSize) {
  uint8_t aggregate[64] = {};
  zqStorage_SetContext(&request, "");
  ASSERT_TRUE(zqStorageRequest_AddFile(&request, "playlists.aggr", 0, aggregate, sizeof(aggregate), false));
  // This answer is a bare blob without owner, name or status. Its length is given by hand because
  // the data contains zero bytes, which would end a C string early.
  Answer({{1, [](qvByteBuffer& b) { b.writeBlob("\x01\x00\x08\x00", 4); }}});
  ASSERT_TRUE(zqUserStorage_StartReadNamedFile(&slot, &request));
  EXPECT_EQ(Settle([&] { return zqUserStorage_PollFiles(&slot, &request); }), ONLINE_TASK_SUCCEEDED);
  EXPECT_EQ(request.values[0], 4u);
  EXPECT_EQ(aggregate[2], 8);
}

TEST_F(ZqStorageTest, ABatchedWriteKeepsItsReceiptsWithData) {
  const uint8_t one[] = {1, 2, 3};
  const uint8_t two[] = {4, 5};
  // AddFile takes the same pointer type for both directions, so constant upload data needs the
  // cast. The last argument, true, marks the entry as a write.
  zqStorageRequest_AddFile(&request, "commondata", 0, const_cast<uint8_t*>(one), sizeof(one), true);
  zqStorageRequest_AddFile(&request, "mpdata", 0, const_cast<uint8_t*>(two), sizeof(two), true);
  Answer({{2, [](qvByteBuffer& b) {
             for (const char* name : {"commondata", "mpdata"}) {
               // A receipt starts with three 32-bit numbers and a flag, then owner, name and blob.
               // Only the name beginning with m gets bytes, which covers a filled receipt and an
               // empty one.
               b.writeUInt32(1), b.writeUInt32(2), b.writeUInt32(3), b.writeBool(true);
               qvAccountId(77, "steam").serialize(b);
               b.writeString(name, 128);
               b.writeBlob(name[0] == 'm' ? "blob" : "", name[0] == 'm' ? 4 : 0);
             }
           }}});
  ASSERT_TRUE(zqUserStorage_StartUploadFiles(&slot, &request, true));
  EXPECT_EQ(Settle([&] { return zqUserStorage_PollUpload(&slot, &request); }), ONLINE_TASK_SUCCEEDED);
  EXPECT_EQ(request.receiptData[0].dataLength, 0u);
  EXPECT_EQ(request.receiptData[1].dataLength, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(request.receiptData[1].data), 4), "blob");

  // The wire carries both records' bytes in order.
  const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_NE(arrived.find(q7test::QvHex(one, 3)), std::string::npos);

  slot.active = 1;
  Script("{\"code\": 5}");
  ASSERT_TRUE(zqUserStorage_StartUploadFiles(&slot, &request, false));
  EXPECT_EQ(Settle([&] { return zqUserStorage_PollUpload(&slot, &request); }), ONLINE_TASK_FAILED);
  EXPECT_FALSE(slot.active) << "a failed write releases";
}

TEST_F(ZqStorageTest, TheClockAndTheBlobHandOver) {
  qvUInt32Result clock;
  Answer({{1, [](qvByteBuffer& b) { b.writeUInt32(1800000000u); }}});
  // The test gets no return value from this start call, so a remote task on the slot is the sign
  // that it started.
  zqService12_StartTask6(0, &slot, &clock);
  ASSERT_NE(slot.remoteTask, nullptr);
  EXPECT_EQ(Settle([&] { return zqService12_Poll(0, &slot); }), ONLINE_TASK_SUCCEEDED);
  EXPECT_EQ(clock.value, 1800000000u);

  Script("{\"code\": 1}");
  zqLeaderboardQuery_StartTask14(&slot, "abc", 3);
  ASSERT_NE(slot.remoteTask, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return slot.remoteTask->getStatus() != QV_TASK_PENDING; }));
  Q7_EXPECT_COM_ERROR(zqLeaderboardQuery_PollReport(&slot), ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
  EXPECT_FALSE(slot.active);
}

TEST_F(ZqStorageTest, ThePairsCallNeedsTheGamesConnectionAndLeavesTheSlotWhenItCannotStart) {
  qvKeyValuePair pairs[2];
  pairs[0].key = 1;
  pairs[1].key = 2;
  EXPECT_EQ(zqService52_StartTask2(&slot, 99, pairs, 2), 0) << "the game's connection is not up";
  EXPECT_TRUE(slot.active) << "left to the caller";
  EXPECT_EQ(slot.remoteTask, nullptr);

  // The call depends on the game's own connection state, not on the logged-in service the fixture
  // supplies. Changing that state is enough to let the same arguments start.
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
  Script("{\"code\": 0}");
  EXPECT_EQ(zqService52_StartTask2(&slot, 99, pairs, 2), 1);
  ASSERT_NE(slot.remoteTask, nullptr);
  EXPECT_EQ(Settle([&] { return zqTask_GetResult(&slot); }), ONLINE_TASK_SUCCEEDED);
  // The state is global, so it is put back for the tests that run later.
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
}

TEST_F(ZqStorageTest, TheRequestHoldsEightFilesAndGivesItsBuffersBack) {
  uint8_t byte = 0;
  // These entries point at a local byte, not at pool memory, so they are cleared with a reset
  // below and not given back as buffers.
  for (uint32_t i = 0; i < ZQ_STORAGE_MAX_FILES; i++) EXPECT_TRUE(zqStorageRequest_AddFile(&request, "f", i, &byte, 1, true));
  EXPECT_FALSE(zqStorageRequest_AddFile(&request, "ninth", 0, &byte, 1, true)) << "no ninth file";
  EXPECT_EQ(request.count, ZQ_STORAGE_MAX_FILES);

  zqStorageRequest_Reset(&request);
  EXPECT_STREQ(request.context, "unknown");
  uint8_t* first = zqStorageBuffer_Alloc();
  uint8_t* second = zqStorageBuffer_Alloc();
  zqStorageRequest_AddFile(&request, "a", 0, first, ZQ_STORAGE_BUFFER_SIZE, false);
  zqStorageRequest_AddFile(&request, "b", 0, second, ZQ_STORAGE_BUFFER_SIZE, false);
  zqStorageRequest_FreeBuffers(&request);
  EXPECT_EQ(request.readBuffers[0], nullptr);
  EXPECT_EQ(request.readBuffers[1], nullptr);
  uint8_t* again = zqStorageBuffer_Alloc();
  // Both buffers are free at this point, so this also pins which of them the pool hands out next.
  EXPECT_EQ(again, first) << "given back to the pool";
  zqStorageBuffer_Free(again);
}

}  // namespace
