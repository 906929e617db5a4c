// The matchmaking service: what the query blocks and session descriptions put on the wire, what
// each task sends, and a registration and a search carried to their answers by the test lobby.

#include "online/services/qv_matchmaking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

class QvMatchmakingTest : public q7test::QvMemoryTest {};

using q7test::QvHex;
using q7test::QvRequestHex;

// A non-fatal check, because ASSERT_TRUE needs a function that returns void. If serialize fails,
// the bytes written so far still go back to the caller's comparison.
std::string Serialized(qvSerializable& object) {
  qvByteBuffer b(4096u, true);
  EXPECT_TRUE(object.serialize(b));
  return QvHex(b);
}

// Builds the expected bytes in a buffer set up like the one in Serialized, so equal hex means the
// same fields in the same order. How the buffer encodes a single value is taken as given.
std::string Written(const std::function<void(qvByteBuffer&)>& write) {
  qvByteBuffer b(4096u, true);
  write(b);
  return QvHex(b);
}

// The values come in as int64_t so that one list type can hold both the signed and the unsigned
// 32-bit range. Any tag other than QV_TYPE_INT32 is written as UInt32, 4 bytes an element.
void WriteInt32Array(qvByteBuffer& b, uint8_t tag, const std::vector<int64_t>& values) {
  b.writeArrayStart(tag, static_cast<uint32_t>(values.size()), 4);
  for (int64_t v : values) {
    if (tag == QV_TYPE_INT32) b.writeInt32(static_cast<int32_t>(v));
    else b.writeUInt32(static_cast<uint32_t>(v));
  }
  b.writeArrayEnd();
}

TEST_F(QvMatchmakingTest, QueryBlocksWriteTheirFieldsByTheirQueryId) {
  // The first five Int32 of the two search classes, then the buckets as the id wants them.
  const auto head = [](qvByteBuffer& b, uint32_t queryId) {
    for (int32_t v : {100, 3, 21, 0, 2}) b.writeInt32(v);
    // The id picks the form of the skill buckets. Ids 5 to 7 send an array of the buckets that are
    // set, 8 to 13 the first bucket as Int32, and the others used here, 2 and 4, the first bucket
    // as UInt32.
    if (queryId >= 5 && queryId <= 7) WriteInt32Array(b, QV_TYPE_INT32, {7, 9});
    else if (queryId >= 8 && queryId <= 13) b.writeInt32(7);
    else b.writeUInt32(7);
    // The skill range follows the bucket for ids 10 to 13, so id 11 gives 7, -5, 50. The comma
    // keeps both writes under the one if.
    if (queryId >= 10 && queryId <= 13) b.writeInt32(-5), b.writeInt32(50);
  };
  // Expected bytes of the weighted query: country weight and code, then ASN and its weight, then
  // the position and its weight. The block ends in a UInt32 0 for every id used here, and ids 4
  // and 7 put one more 0 before it.
  const auto asn = [&](uint32_t queryId, bool firstFurther) {
    return Written([=](qvByteBuffer& b) {
      head(b, queryId);
      b.writeFloat32(0.5f), b.writeUInt32(250), b.writeUInt32(3320), b.writeFloat32(0.25f);
      b.writeFloat32(48.5f), b.writeFloat32(2.25f), b.writeFloat32(1.0f);
      if (firstFurther) b.writeUInt32(0);
      b.writeUInt32(0);
    });
  };
  // Here the array of data centres comes before the weights, there is no ASN pair, and a single
  // UInt32 0 closes the block whatever the id.
  const auto dedicated = [&](uint32_t queryId) {
    return Written([=](qvByteBuffer& b) {
      head(b, queryId);
      WriteInt32Array(b, QV_TYPE_UINT32, {11, 40});
      b.writeFloat32(0.5f), b.writeUInt32(250), b.writeFloat32(48.5f), b.writeFloat32(2.25f), b.writeFloat32(1.0f);
      b.writeUInt32(0);
    });
  };
  // Generic over the query type, since both search classes share these field names. It sets every
  // shared field for every id, the skill range too, so a case also shows that a field its id does
  // not want stays off the wire.
  const auto fill = [](auto& q, uint32_t queryId) {
    q.queryId = queryId;
    q.playlistId = 100, q.playlistVersion = 3, q.netCodeVersion = 21, q.mapPackFlags = 0, q.slotsNeeded = 2;
    // Slot 1 is left unset between two used slots. The array form must close the gap and send 7, 9
    // with a count of 2.
    q.skillBuckets[0] = 7, q.skillBuckets[2] = 9;
    q.skillMin = -5, q.skillMax = 50;
    q.countryCodeWeight = 0.5f, q.countryCode = 250;
    q.latitude = 48.5f, q.longitude = 2.25f, q.latLongWeight = 1.0f;
  };
  // The expected hex is worked out while the table is being initialised, so asn and dedicated have
  // to be defined above it.
  struct Case {
    const char* name;
    uint32_t queryId;
    bool dedicated;
    std::string wire;
  } cases[] = {
      {"asn 4: UInt32 bucket, first further value", 4, false, asn(4, true)},
      {"asn 7: bucket array, first further value", 7, false, asn(7, true)},
      {"asn 8: Int32 bucket, neither", 8, false, asn(8, false)},
      {"asn 11: skill range", 11, false, asn(11, false)},
      {"dedicated 2: UInt32 bucket", 2, true, dedicated(2)},
      {"dedicated 6: buckets 7 and 9", 6, true, dedicated(6)},
      {"dedicated 9: Int32 bucket", 9, true, dedicated(9)},
      {"dedicated 12: skill range", 12, true, dedicated(12)},
  };
  // The two query classes are separate types, so each branch builds its own object and hands back
  // only the hex. The check is non-fatal and prints the case name, so one bad id does not hide the
  // rest.
  for (const Case& c : cases) {
    std::string wire;
    if (c.dedicated) {
      MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query q;
      fill(q, c.queryId);
      // Slots 5 and 63 are used and the others stay unset; the wire holds just 11, 40, packed in
      // slot order.
      q.dataCenters[5] = 11, q.dataCenters[63] = 40;
      q.furtherValue = 0;
      wire = Serialized(q);
    } else {
      MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query q;
      fill(q, c.queryId);
      q.asn = 3320, q.asnWeight = 0.25f;
      q.furtherValues[0] = q.furtherValues[1] = 0;
      wire = Serialized(q);
    }
    EXPECT_EQ(wire, c.wire) << c.name;
  }

  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query allocate;
  // The id is not part of the block: the expected bytes start at 9000. It travels in the request,
  // which search writes ahead of the block.
  allocate.queryId = 3;
  allocate.firstValue = 9000, allocate.netCodeVersion = 21, allocate.mapPackFlags = 0;
  allocate.dataCenters[0] = 4, allocate.dataCenters[10] = 5, allocate.dataCenters[20] = 6;
  EXPECT_EQ(Serialized(allocate), Written([](qvByteBuffer& b) {
              b.writeInt32(9000), b.writeInt32(21), b.writeInt32(0);
              WriteInt32Array(b, QV_TYPE_UINT32, {4, 5, 6});
            }));
  // Unset fields go out as the unset marker.
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query fresh;
  // With no data centre set the array is still written, as a header with a count of 0, so the
  // reader finds the same four fields.
  EXPECT_EQ(Serialized(fresh), Written([](qvByteBuffer& b) {
              b.writeInt32(QV_INT32_UNSET), b.writeInt32(QV_INT32_UNSET), b.writeInt32(QV_INT32_UNSET);
              WriteInt32Array(b, QV_TYPE_UINT32, {});
            }));
}

TEST_F(QvMatchmakingTest, ADescriptionCarriesItsHostAddressOnlyInItsExactForm) {
  qvMatchMakingInfo none;
  none.key = 2, none.secondValue = 8;
  // A request holds the address blob, the key and the second value. The empty blob is still
  // written to keep the later fields in place, and the third value is not sent.
  EXPECT_EQ(Serialized(none), Written([](qvByteBuffer& b) { b.writeBlob(nullptr, 0), b.writeUInt32(2), b.writeUInt32(8); }));

  const qvSocketAddress local("10.0.0.5:3074");
  qvReference<qvPeerAddress> host = new qvPeerAddress();
  ASSERT_TRUE(host->initFromAddresses(&local, 1, 1, qvSocketAddress("81.2.3.4:3074"), 1));
  qvMatchMakingInfo hosted;
  hosted.setHostAddress(host);
  EXPECT_EQ(hosted.hostAddressLength, QV_PEER_ADDRESS_SIZE);
  qvReference<qvPeerAddress> back;
  hosted.getHostAddress(back);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == *host);
  // A length other than QV_PEER_ADDRESS_SIZE must give no address. back still holds the address
  // from the call before, so the check also shows that getHostAddress clears an old reference.
  hosted.hostAddressLength = 36;
  hosted.getHostAddress(back);
  EXPECT_FALSE(back);
  // Setting null drops the stored address: the length returns to 0 and the first byte is cleared.
  hosted.setHostAddress(nullptr);
  EXPECT_EQ(hosted.hostAddressLength, 0u);
  EXPECT_EQ(hosted.hostAddress[0], 0);

  // A reply: an address longer than its room is cut, keeps its length, gives no address and
  // goes out again no longer than the room; the fields after it read where they are.
  const std::vector<uint8_t> longAddress(300, 0x42);
  const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A reply is laid out differently from a request: the session id blob stands between the address
  // and the numbers, and there are three numbers instead of two.
  qvByteBuffer reply(2048u, true);
  reply.writeBlob(longAddress.data(), 300);
  reply.writeBlob(id, 8);
  reply.writeUInt32(2), reply.writeUInt32(3), reply.writeUInt32(4);
  qvMatchMakingInfo found;
  ASSERT_TRUE(found.deserialize(new qvByteBuffer(reply.getData(), reply.getDataSize(), true)));
  EXPECT_EQ(found.hostAddressLength, 300u);
  // The id reads correctly only if all 300 address bytes were passed over, not just the part that
  // fitted.
  EXPECT_EQ(memcmp(found.sessionId.bytes, id, 8), 0);
  EXPECT_EQ(found.thirdValue, 4u);
  found.getHostAddress(back);
  EXPECT_FALSE(back);
  qvByteBuffer again(2048u, true);
  ASSERT_TRUE(found.serialize(again));
  qvReference<qvByteBuffer> sent = new qvByteBuffer(again.getData(), again.getDataSize(), true);
  uint32_t length = 0;
  // The null destination asks for the length alone. It is now QV_HOST_ADDRESS_SIZE, not the 300
  // that the object still reports.
  ASSERT_TRUE(sent->readBlob(nullptr, length));
  EXPECT_EQ(length, QV_HOST_ADDRESS_SIZE);
}

TEST_F(QvMatchmakingTest, EachTaskSendsTheNameThenItsParameters) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvMatchmakingService matchmaking(&manager, "a name longer than fifteen");
  // The 26 characters are cut to 15, which leaves one of 16 bytes for the terminator. All requests
  // below carry this cut name.
  EXPECT_STREQ(matchmaking.getContextName(), "a name longer t");
  qvMatchMakingInfo session;
  session.key = 2;
  qvSessionIdBlob id;
  memcpy(id.sessionId.bytes, "\x11\x22\x33\x44\x55\x66\x77\x88", 8);
  qvSessionIdBlob registered;
  qvMatchMakingInfo found[20];
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query allocate;
  allocate.queryId = 3;
  MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query weighted;
  weighted.queryId = 7;
  // A set second value is what moves search from task 5 to task 16; allocate leaves its own unset.
  weighted.secondValue = 5;
  const uint64_t users[] = {70, 71};
  qvUserFloatValue skills[2];
  qvUserInt64Value values[2];
  // One value is negative and the other needs more than 32 bits, so a narrowed or unsigned write
  // would change the bytes.
  values[0].userId = 70, values[0].value = -3;
  values[1].userId = 71, values[1].value = 1ll << 40;
  // The pointers lead to the same two objects as the array, so both forms of task18 must produce
  // the bytes of valuesWire.
  qvUserInt64Value* pointers[] = {&values[0], &values[1]};
  const auto name = [](qvByteBuffer& b) { b.writeString("a name longer t", 16); };
  const auto valuesWire = [&](qvByteBuffer& b) {
    name(b), b.writeUInt32(2);
    for (qvUserInt64Value& v : values) v.serialize(b);
  };

  // Each case holds a title, the call, the request it must send and the result object given to
  // that call, or null where the call takes none. The lambdas capture by reference, so the objects
  // above must live until the cases have run.
  const q7test::QvSentCase cases[] = {
      {"1 register", [&] { return matchmaking.task1(session, &registered); },
       QvRequestHex(138, 1, [&](qvByteBuffer& b) { name(b), session.serialize(b); }), &registered},
      {"2 update", [&] { return matchmaking.task2(id, session); },
       QvRequestHex(138, 2, [&](qvByteBuffer& b) { name(b), b.writeBlob(id.sessionId.bytes, 8), session.serialize(b); }),
       nullptr},
      {"3 remove", [&] { return matchmaking.task3(id); },
       QvRequestHex(138, 3, [&](qvByteBuffer& b) { name(b), b.writeBlob(id.sessionId.bytes, 8); }), nullptr},
      {"search without a second value: 5", [&] { return matchmaking.search(allocate, 20, found); },
       QvRequestHex(138, 5, [&](qvByteBuffer& b) { name(b), b.writeUInt32(3), b.writeUInt32(20), allocate.serialize(b); }),
       &found[0]},
      {"search with second value 5: 16", [&] { return matchmaking.search(weighted, 20, found); },
       QvRequestHex(138, 16,
                    [&](qvByteBuffer& b) {
                      // Task 16 puts the second value between the query id and the result limit:
                      // 7, 5, 20, then the block. Task 5 goes straight from the id to the limit.
                      name(b), b.writeUInt32(7), b.writeUInt32(5), b.writeUInt32(20), weighted.serialize(b);
                    }),
       &found[0]},
      {"10 values, no count", [&] { return matchmaking.task10(2, users, 2, skills); },
       QvRequestHex(138, 10, [&](qvByteBuffer& b) { name(b), b.writeUInt32(2), b.writeUInt64(70), b.writeUInt64(71); }),
       &skills[0]},
      {"18 from the array", [&] { return matchmaking.task18(2, values, nullptr, 2, skills); },
       QvRequestHex(138, 18, valuesWire), &skills[0]},
      {"18 from the pointers", [&] { return matchmaking.task18(2, nullptr, pointers, 2, skills); },
       QvRequestHex(138, 18, valuesWire), &skills[0]},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // Emptied so that the last check counts just the refused calls.
  connection->sent.clear();
  // The first entry is good and the second is null. The whole call must be refused before anything
  // is sent, not cut down to one value.
  qvUserInt64Value* missing[] = {&values[0], nullptr};
  EXPECT_FALSE(matchmaking.task18(2, nullptr, missing, 2, skills));
  EXPECT_FALSE(matchmaking.task10(2, nullptr, 2, skills));
  EXPECT_TRUE(connection->sent.empty());
}

using QvMatchmakingLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvMatchmakingLobbyTest, ARegistrationAndASearchReachTheLobbyAndFillTheirResults) {
  qvMatchmakingService* matchmaking = service.getMatchmakingService("");
  ASSERT_NE(matchmaking, nullptr);
  // A null name and an empty one lead to the same service object, while another name gets its own.
  EXPECT_EQ(service.getMatchmakingService(nullptr), matchmaking);
  EXPECT_NE(service.getMatchmakingService("other"), matchmaking);

  const uint8_t id[8] = {9, 9, 9, 9, 1, 2, 3, 4};
  // The replies are used in order. The number with each is how many results its writer puts in:
  // one session id, then two sessions.
  Answer({{1, [&](qvByteBuffer& b) { b.writeBlob(id, 8); }},
          {2, [&](qvByteBuffer& b) {
             // Both sessions share an id and differ in the third value. Reading 31 from found[1]
             // shows that the second result starts where the first one ends.
             for (uint32_t third : {30u, 31u}) {
               b.writeBlob(nullptr, 0), b.writeBlob(id, 8);
               b.writeUInt32(2), b.writeUInt32(0), b.writeUInt32(third);
             }
           }}});
  qvMatchMakingInfo session;
  session.key = 2;
  qvSessionIdBlob registered;
  EXPECT_EQ(Finish(matchmaking->task1(session, &registered)), QV_TASK_DONE);
  EXPECT_EQ(memcmp(registered.sessionId.bytes, id, 8), 0);
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query allocate;
  allocate.queryId = 3;
  qvMatchMakingInfo found[20];
  // The task is kept in a reference because the number of results is read from it after Finish.
  qvReference<qvRemoteTask> search = matchmaking->search(allocate, 20, found);
  EXPECT_EQ(Finish(search), QV_TASK_DONE);
  EXPECT_EQ(search->getNumResults(), 2u);
  EXPECT_EQ(found[1].thirdValue, 31u);

  // Once disconnected, the lobby service returns null even for a name it has served before.
  service.disconnect();
  EXPECT_EQ(service.getMatchmakingService(""), nullptr);
}

TEST_F(QvMatchmakingLobbyTest, TheLobbyKeepsRegisteredSessionsUntilTheyAreRemoved) {
  qvMatchmakingService* matchmaking = service.getMatchmakingService("");
  ASSERT_NE(matchmaking, nullptr);
  qvSessionIdBlob ids[2];
  for (uint32_t i = 0; i < 2; i++) {
    qvMatchMakingInfo session;
    session.key = 2;
    // The second values 40 and 41 tell the two sessions apart in the search results.
    session.secondValue = 40 + i;
    ASSERT_EQ(Finish(matchmaking->task1(session, &ids[i])), QV_TASK_DONE);
  }
  EXPECT_NE(memcmp(ids[0].sessionId.bytes, ids[1].sessionId.bytes, 8), 0);
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query allocate;
  allocate.queryId = 3;
  // The steps build on each other and must run in this order. The first finds both sessions, 40 in
  // front; the second removes that one and finds 41 alone, now at index 0.
  struct Step {
    bool removeFirst;
    uint32_t found;
    uint32_t firstSecondValue;
  } steps[] = {{false, 2, 40}, {true, 1, 41}};
  for (const Step& s : steps) {
    if (s.removeFirst) {
      ASSERT_EQ(Finish(matchmaking->task3(ids[0])), QV_TASK_DONE);
    }
    // A new array for each step, so nothing left from the previous search can satisfy the checks.
    qvMatchMakingInfo found[20];
    qvReference<qvRemoteTask> search = matchmaking->search(allocate, 20, found);
    ASSERT_EQ(Finish(search), QV_TASK_DONE);
    ASSERT_EQ(search->getNumResults(), s.found);
    EXPECT_EQ(found[0].secondValue, s.firstSecondValue);
    EXPECT_EQ(found[0].key, 2u);
  }
  // A plain text match on the lobby's record of what arrived, so it depends on the order of the
  // keys and the spacing. The 3 is the query id of allocate.
  EXPECT_NE(lobby.Control(R"({"cmd": "arrived"})").find(R"("query": 3, "event": "search")"), std::string::npos);
}

}  // namespace
