// The data-record service: which records go out under the server's list of switched-off ids,
// how a record reads and writes, and the list arriving from the test lobby.

#include "online/services/qv_data_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

// Checks the data-record service at three depths: batches written to a connection that keeps what
// is sent, lists and records read straight from buffers, and a round through a logged-in test
// lobby. With filtering on, the service holds records back until a list of disabled ids has been
// read; from then on it drops the listed ones and counts them as skipped. Reread turns written
// bytes into a buffer to read from, and DisabledList builds its lists through it.
class QvDataRecordsTest : public q7test::QvMemoryTest {};

qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

// The count is written apart from the ids, so a case can promise more than follows: two ids under
// a count of 0xFFFFFFFF.
qvReference<qvByteBuffer> DisabledList(const std::vector<uint32_t>& ids, uint32_t count) {
  qvByteBuffer b(4096u, true);
  b.writeUInt32(count);
  for (uint32_t id : ids) b.writeUInt32(id);
  return Reread(b);
}

TEST_F(QvDataRecordsTest, OnlyRecordsWhoseIdsAreNotSwitchedOffGoOut) {
  // Record ids start at 7, so a record's text is texts[id - 7]: id 8 carries "eight".
  char texts[3][8] = {"seven", "eight", "nine"};
  struct Case {
    const char* name;
    bool filtering;
    bool listArrived;
    std::vector<uint32_t> disabled;
    std::vector<uint32_t> sent;  // empty: nothing goes out, a task already done
    uint32_t skipped;
  } cases[] = {
      {"filtering, no list yet", true, false, {}, {}, 3},
      {"filtering, list {7, 9}", true, true, {7, 9}, {8}, 2},
      {"filtering, empty list", true, true, {}, {7, 8, 9}, 0},
      {"filtering off", false, false, {}, {7, 8, 9}, 0},
  };
  for (const Case& c : cases) {
    qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
    qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
    qvDataRecordService records(&manager, c.filtering);
    // Without filtering no list is needed, so the service is ready at once.
    EXPECT_EQ(records.isReady(), !c.filtering) << c.name;
    if (c.listArrived) {
      std::vector<uint32_t> ids = c.disabled;
      ASSERT_TRUE(records.readDisabledIds(*DisabledList(ids, static_cast<uint32_t>(ids.size())))) << c.name;
      EXPECT_TRUE(records.isReady()) << c.name;
    }
    qvDataRecord batch[3];
    for (uint32_t i = 0; i < 3; i++) {
      batch[i].recordId = 7 + i;
      batch[i].data = texts[i];
      batch[i].size = sizeof(texts[i]);
    }
    qvReference<qvRemoteTask> task = records.writeRecords(batch, 3, nullptr);
    ASSERT_TRUE(task) << c.name;
    EXPECT_EQ(records.getSkipped(), c.skipped) << c.name;
    // A batch held back whole still gives a task, already done, so the caller need not treat it as
    // a failure.
    if (c.sent.empty()) {
      EXPECT_EQ(task->getStatus(), QV_TASK_DONE) << c.name;
      EXPECT_TRUE(connection->sent.empty()) << c.name;
      continue;
    }
    // The leading count is of the records sent, not of the batch: under the list {7, 9} it is 1,
    // followed by id 8 alone. The bool is false because the batch leaves kind at its default,
    // which sends the data as a string.
    const std::string wire = q7test::QvRequestHex(67, 5, [&](qvByteBuffer& b) {
      b.writeUInt32(static_cast<uint32_t>(c.sent.size()));
      for (uint32_t id : c.sent) {
        b.writeUInt32(id);
        b.writeBool(false);
        b.writeString(texts[id - 7], 8);
      }
    });
    q7test::ExpectSentOnce(*connection, task, wire, nullptr, c.name);
  }
}

TEST_F(QvDataRecordsTest, TheListHoldsItsBoundAndAnOverlongOrCutListLeavesItNotLoaded) {
  // No task manager is needed here, since the list is only filled and read and nothing is sent.
  qvDataRecordService records(nullptr, true);
  for (uint32_t i = 0; i < QV_DATA_RECORD_MAX_DISABLED; i++) ASSERT_TRUE(records.addDisabledId(i));
  EXPECT_FALSE(records.addDisabledId(999));
  EXPECT_EQ(records.getDisabledCount(), QV_DATA_RECORD_MAX_DISABLED);

  // One id more than the list can hold.
  std::vector<uint32_t> many(QV_DATA_RECORD_MAX_DISABLED + 1);
  for (uint32_t i = 0; i < many.size(); i++) many[i] = 1000 + i;
  struct Case {
    const char* name;
    qvReference<qvByteBuffer> push;
    bool loaded;
  } cases[] = {
      {"two ids", DisabledList({3, 4}, 2), true},
      {"129 ids", DisabledList(many, static_cast<uint32_t>(many.size())), false},
      {"count past the ids", DisabledList({3, 4}, 0xFFFFFFFFu), false},
      {"no count", DisabledList({}, 0), true},
  };
  // The cases share one service whose list is still full from the loop above, with id 5 in it. The
  // first case can therefore load and let 5 through only if reading a list replaces the old ids
  // instead of adding to them.
  for (const Case& c : cases) {
    records.readDisabledIds(*c.push);
    EXPECT_EQ(records.isReady(), c.loaded) << c.name;
    // Not loaded: every record is held back.
    EXPECT_EQ(records.isRecordDisabled(5), !c.loaded) << c.name;
  }
  ASSERT_TRUE(records.readDisabledIds(*DisabledList({3, 4}, 2)));
  EXPECT_TRUE(records.isRecordDisabled(4));
  EXPECT_FALSE(records.isRecordDisabled(5));
  // A reset drops the ids and the loaded state together; an empty list that still counted as
  // loaded would let every record out.
  records.resetDisabledIds();
  EXPECT_FALSE(records.isReady());
  EXPECT_EQ(records.getDisabledCount(), 0u);
}

TEST_F(QvDataRecordsTest, ARecordReadsWhollyOrFailsAndACutBlobSendsNoMoreThanItsRoom) {
  const std::vector<uint8_t> bytes(40, 0x3C);
  qvByteBuffer b(1024u, true);
  // The three records lie one after another in a single buffer, and each deserialize goes on where
  // the one before stopped, so they must be read in this order.
  b.writeUInt32(11), b.writeBool(true), b.writeBlob(bytes.data(), 40);
  b.writeUInt32(12), b.writeBool(false), b.writeString("a long text", 64);
  b.writeUInt32(13), b.writeBool(true), b.writeUInt32(40);  // no blob: the record fails
  qvReference<qvByteBuffer> answer = Reread(b);
  uint8_t room[16] = {};
  char text[6] = {};
  // Before reading, data and size tell a record where to put its bytes and how much room there is.
  qvDataRecord blob, words, broken;
  blob.data = room;
  blob.size = sizeof(room);
  words.data = text;
  words.size = sizeof(text);
  broken.data = room;
  broken.size = sizeof(room);
  ASSERT_TRUE(blob.deserialize(answer));
  EXPECT_TRUE(blob.kind);
  // After reading, size is the length on the wire, 40, although only 16 bytes fitted into room.
  EXPECT_EQ(blob.size, 40u);
  EXPECT_EQ(room[15], 0x3C);
  ASSERT_TRUE(words.deserialize(answer));
  EXPECT_EQ(words.recordId, 12u);
  // Six bytes of room hold five characters and the terminator.
  EXPECT_STREQ(text, "a lon");
  EXPECT_FALSE(broken.deserialize(answer));

  // The record now says 40 bytes but its array has 16. Sending must stop at 16, or it would read
  // past the end of room.
  qvByteBuffer out(1024u, true);
  ASSERT_TRUE(blob.serialize(out));
  qvReference<qvByteBuffer> back = Reread(out);
  uint32_t id = 0;
  bool kind = false;
  uint8_t sent[64];
  // Goes in as the room in sent and comes back as the length of the blob.
  uint32_t sentLength = sizeof(sent);
  ASSERT_TRUE(back->readUInt32(id) && back->readBool(kind) && back->readBlob(sent, sentLength));
  EXPECT_EQ(id, 11u);
  EXPECT_EQ(sentLength, sizeof(room));
}

using QvDataRecordsLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvDataRecordsLobbyTest, TheListArrivesByPushAndRecordsReachTheLobby) {
  qvDataRecordService* records = service.getDataRecordService(true);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(service.getDataRecordService(true), records);
  // An id added by hand shows that the request empties the list as soon as it is made, before any
  // answer.
  ASSERT_TRUE(records->addDisabledId(1));
  qvReference<qvRemoteTask> request = records->requestDisabledIds();
  EXPECT_EQ(records->getDisabledCount(), 0u);
  // The finished request brings no list with it. The ids come in a separate push, so the service
  // is still not ready here.
  EXPECT_EQ(Finish(request), QV_TASK_DONE);
  EXPECT_FALSE(records->isReady());

  qvByteBuffer push(256u, true);
  push.writeUInt32(QV_LOBBY_PUSH_DISABLED_RECORDS);
  push.writeUInt32(1);
  push.writeUInt32(5);
  ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"" + q7test::QvHex(push) + "\"}"), "{\"ok\": true}");
  // The push is taken in while pumping, so readiness has to be waited for.
  ASSERT_TRUE(PumpUntil([&] { return records->isReady(); }));
  EXPECT_TRUE(records->isRecordDisabled(5));

  uint8_t kept[4] = {9, 8, 7, 6};
  qvDataRecord batch[2];
  batch[0].recordId = 5;
  batch[1].recordId = 6;
  for (qvDataRecord& r : batch) r.kind = true, r.data = kept, r.size = sizeof(kept);
  EXPECT_EQ(Finish(records->writeRecords(batch, 2, nullptr)), QV_TASK_DONE);
  EXPECT_EQ(records->getSkipped(), 1u);
  // Record 5 is dropped, which leaves a count of 1 and record 6 as a blob. Only this body is
  // looked for among what the lobby received, so the rest of the request does not matter.
  qvByteBuffer sent(256u, true);
  sent.writeUInt32(1), sent.writeUInt32(6), sent.writeBool(true), sent.writeBlob(kept, 4);
  EXPECT_NE(lobby.Control(R"({"cmd": "arrived"})").find(q7test::QvHex(sent)), std::string::npos);

  // Asked for with the other filtering, the object is made anew and sends everything.
  qvDataRecordService* open = service.getDataRecordService(false);
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->isFilteringEnabled());
  EXPECT_TRUE(open->isReady());
  EXPECT_FALSE(open->requestDisabledIds());
  service.disconnect();
  EXPECT_EQ(service.getDataRecordService(false), nullptr);
}

}  // namespace
