// The messaging service: the requests it writes by hand (task by the sender's presence, the
// cut payload, id arrays) and the headers and payloads it reads back.

#include "online/services/qv_messaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"

namespace {

// KeepLog receives nothing but the text, so the lines it keeps need a place outside the test.
// Whoever subscribes it clears the list first.
std::vector<std::string> s_log;
void KeepLog(const char* text) { s_log.emplace_back(text); }

class QvMessagingTest : public q7test::QvMemoryTest {};

using q7test::QvRequestHex;

// The messaging calls hand their task back through a reference parameter, while a sent case wants
// it returned. A refused call leaves the reference empty, and that is what comes back.
qvReference<qvRemoteTask> Sent(const std::function<void(qvReference<qvRemoteTask>&)>& call) {
  qvReference<qvRemoteTask> task;
  call(task);
  return task;
}

TEST_F(QvMessagingTest, EachCallWritesItsParametersAndTheSendersTaskId) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvMessagingService messaging(&manager, "");
  const qvAccountId sender(77, "steam");
  const qvAccountId recipients[] = {qvAccountId(5, "steam"), qvAccountId(6, "psn")};
  const std::vector<uint8_t> payload(1500, 0x5A);
  // Eight different bytes, so a wrong byte order in the id would show.
  const uint64_t ids[] = {0xA1A2A3A4A5A6A7A8ull};
  qvMessageHeader headers[2];
  qvMessageBody bodies[1];
  // An array of one UInt64: element tag 10 + 100, the size tag, 8 bytes in all, 1 element.
  const auto ids1 = [&](qvByteBuffer& b) {
    // The array header is spelled out byte by byte instead of using writeArrayStart, so the array
    // code is checked against fixed bytes. Both counts are little-endian: 8, 0, 0, 0 and 1, 0, 0,
    // 0.
    const uint8_t header[] = {110, QV_TYPE_UINT32, 8, 0, 0, 0, 1, 0, 0, 0};
    b.writeRaw(header, sizeof(header));
    // Copied as it lies in memory, which matches the little-endian header on a little-endian
    // machine.
    b.writeRaw(&ids[0], 8);
  };

  const q7test::QvSentCase cases[] = {
      {"7: the sender first, the payload cut to 1024",
       [&] { return Sent([&](auto& t) { messaging.send(t, &sender, payload.data(), 1500, 3, recipients, 2, 9, true); }); },
       QvRequestHex(29, 7,
                    [&](qvByteBuffer& b) {
                      // Of the 1500 bytes passed in, 1024 go out, and the blob's length says 1024
                      // as well, so the fields behind it stay readable.
                      sender.serialize(b), b.writeString("", 16), b.writeBlob(payload.data(), 1024), b.writeUInt16(3);
                      // The number of recipients comes first, then the accounts one after another
                      // with no array header around them.
                      b.writeUInt32(2), recipients[0].serialize(b), recipients[1].serialize(b);
                      b.writeUInt32(9), b.writeBool(true);
                    }),
       nullptr},
      {"9: no sender, no recipients, the short form's 0 and false",
       [&] { return Sent([&](auto& t) { messaging.send(t, nullptr, "hi", 2, 3, nullptr, 0); }); },
       QvRequestHex(29, 9,
                    [&](qvByteBuffer& b) {
                      // Without a sender nothing is written in its place; the task number 9
                      // instead of 7 is what tells the two layouts apart. A null recipient list
                      // with a count of 0 is accepted and sent as 0.
                      b.writeString("", 16), b.writeBlob("hi", 2), b.writeUInt16(3), b.writeUInt32(0);
                      b.writeUInt32(0), b.writeBool(false);
                    }),
       nullptr},
      {"10: two headers from index 0",
       [&] { return Sent([&](auto& t) { messaging.task10(t, 0, 2, false, nullptr, headers); }); },
       QvRequestHex(29, 10,
                    [](qvByteBuffer& b) { b.writeString("", 16), b.writeUInt32(0), b.writeUInt32(2), b.writeBool(false); }),
       &headers[0]},
      {"4: an array of one UInt64, then the account",
       [&] { return Sent([&](auto& t) { messaging.task4(t, true, ids, 1, &sender, bodies); }); },
       QvRequestHex(29, 4,
                    [&](qvByteBuffer& b) { b.writeString("", 16), b.writeBool(true), ids1(b), sender.serialize(b); }),
       &bodies[0]},
      {"5: delete without an account", [&] { return Sent([&](auto& t) { messaging.task5(t, ids, 1, nullptr); }); },
       QvRequestHex(29, 5, [&](qvByteBuffer& b) { b.writeString("", 16), ids1(b); }), nullptr},
  };
  s_log.clear();
  // Subscribed just for the calls below and taken off again afterwards, so that lines logged by
  // later tests do not land in s_log.
  qvLogSetSubscriber(KeepLog);
  q7test::ExpectEachSentOnce(*connection, cases);
  qvLogSetSubscriber(nullptr);
  size_t cuts = 0;
  // Adds 1 for each line that mentions the full size. Of the five calls, one has a payload over
  // the limit, so a total of 1 means the cut is logged once and short payloads are not reported.
  for (const std::string& line : s_log) cuts += line.find("1500 bytes") != std::string::npos;
  EXPECT_EQ(cuts, 1u);

  // A missing payload or id list sends nothing and leaves the task empty.
  connection->sent.clear();
  qvReference<qvRemoteTask> task;
  // The payload is null but its size is 4, so the call has to be refused on the pointer.
  messaging.send(task, &sender, nullptr, 4, 3, recipients, 1);
  EXPECT_FALSE(task);
  messaging.task5(task, nullptr, 1, nullptr);
  EXPECT_FALSE(task);
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvMessagingTest, AHeaderStopsAtItsFirstBadFieldAndAPayloadKeepsItsFullLength) {
  const qvAccountId sender(77, "steam");
  qvByteBuffer b(4096, true);
  // The fields in the order the header reads them. Most numbers differ, so swapped fields would
  // show, and the closing 6 in fifthValue proves that the read got to the end.
  sender.serialize(b), b.writeString("sender", 64), b.writeUInt64(11), b.writeUInt32(1), b.writeUInt32(2);
  b.writeUInt16(3), b.writeBool(true), b.writeBool(false), b.writeUInt32(4), b.writeUInt32(5), b.writeUInt32(6);
  qvMessageHeader whole;
  ASSERT_TRUE(whole.deserialize(new qvByteBuffer(b.getData(), b.getDataSize(), true)));
  EXPECT_EQ(whole.sender, sender);
  EXPECT_STREQ(whole.senderName, "sender");
  EXPECT_EQ(whole.messageId, 11u);
  EXPECT_EQ(whole.type, 3u);
  EXPECT_TRUE(whole.firstFlag);
  EXPECT_EQ(whole.fifthValue, 6u);

  // The type sent as a UInt32: the fields before it are read, the rest keep their values.
  qvByteBuffer wrong(4096, true);
  sender.serialize(wrong), wrong.writeString("sender", 64), wrong.writeUInt64(11), wrong.writeUInt32(1);
  wrong.writeUInt32(2), wrong.writeUInt32(3);
  qvMessageHeader cut;
  // A false result can leave a header partly filled: secondValue, just before the bad field, is
  // already 2, while type keeps its initial 0. Callers should go by the return value.
  EXPECT_FALSE(cut.deserialize(new qvByteBuffer(wrong.getData(), wrong.getDataSize(), true)));
  EXPECT_EQ(cut.secondValue, 2u);
  EXPECT_EQ(cut.type, 0u);

  // A payload longer than its room: the room is filled, the size is the full length, and the
  // next result starts after the whole blob.
  const std::vector<uint8_t> payload(40, 0x33);
  qvByteBuffer two(4096, true);
  two.writeUInt64(1), two.writeBlob(payload.data(), 40), two.writeUInt64(2), two.writeBlob("ok", 2);
  // Both results are read from this one buffer, and its read position carries over from the first
  // to the second.
  qvReference<qvByteBuffer> in = new qvByteBuffer(two.getData(), two.getDataSize(), true);
  uint8_t room[16] = {};
  uint8_t room2[16] = {};
  qvMessageBody first, second;
  // size works both ways: it goes in as the room available, 16, and comes out as the length of the
  // payload, 40. After the call it may exceed the room, so it must not be used as the number of
  // bytes to copy from there.
  first.payload = room, first.size = sizeof(room);
  second.payload = room2, second.size = sizeof(room2);
  ASSERT_TRUE(first.deserialize(in));
  ASSERT_TRUE(second.deserialize(in));
  EXPECT_EQ(first.size, 40u);
  // The last byte of the room, which shows that it was filled completely.
  EXPECT_EQ(room[15], 0x33);
  EXPECT_EQ(second.messageId, 2u);
  EXPECT_EQ(second.size, 2u);
  EXPECT_EQ(memcmp(room2, "ok", 2), 0);
}

}  // namespace
