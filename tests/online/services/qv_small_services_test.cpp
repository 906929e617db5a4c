// The counter, location, lookup and match-data services: what each call puts on the wire, the
// results they read, and calls carried to their answers by the test lobby.

#include "online/services/qv_small_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

class QvSmallServicesTest : public q7test::QvMemoryTest {};

qvReference<qvByteBuffer> Reread(qvReference<qvByteBuffer> b) {
  return new qvByteBuffer(b->getData(), b->getDataSize(), true);
}

using q7test::QvRequestHex;

TEST_F(QvSmallServicesTest, EachTaskWritesItsParametersAndBindsItsResults) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvService23 counters(&manager);
  qvService27 location(&manager);
  qvService12 lookup(&manager);
  qvService52 matchData(&manager);

  qvCounterValue records[5];
  for (uint32_t i = 0; i < 5; i++) {
    records[i].counterId = 100 + i;
    records[i].value = -static_cast<int64_t>(i) * 1000000000000ll;
  }
  qvLocationInfo where;
  qvUInt32Result clock;
  qvCheckedUInt32 checked;
  const uint64_t users[] = {0x1122334455667788ull, 9};
  qvUserIdName names[2];
  qvKeyValuePair pairs[QV_CONTENT_MAX_TAGS];
  for (qvKeyValuePair& p : pairs) p.key = p.value = QV_UINT64_UNSET;
  const uint32_t setAt[] = {4, 30, 59};
  for (uint32_t at : setAt) {
    pairs[at].key = at;
    pairs[at].value = 1000 + at;
  }
  pairs[10].key = 10;  // half set: left out

  const q7test::QvSentCase cases[] = {
      {"23/1 increments", [&] { return counters.task1(records, 2); },
       QvRequestHex(23, 1,
                    [&](qvByteBuffer& b) {
                      for (int i = 0; i < 2; i++) b.writeUInt32(records[i].counterId), b.writeInt64(records[i].value);
                    }),
       nullptr},
      {"23/2 totals of five", [&] { return counters.task2(records, 5); },
       QvRequestHex(23, 2,
                    [&](qvByteBuffer& b) {
                      for (const qvCounterValue& r : records) b.writeUInt32(r.counterId);
                    }),
       &records[0]},
      {"27/2 location", [&] { return location.task2(&where); }, QvRequestHex(27, 2, [](qvByteBuffer&) {}), &where},
      {"12/6 clock", [&] { return lookup.task6(&clock); }, QvRequestHex(12, 6, [](qvByteBuffer&) {}), &clock},
      {"12/9 names", [&] { return lookup.task9(users, 2, names); },
       QvRequestHex(12, 9, [&](qvByteBuffer& b) { b.writeUInt64(users[0]), b.writeUInt64(users[1]); }), &names[0]},
      {"12/1 text", [&] { return lookup.task1("hello", 6, &checked); },
       QvRequestHex(12, 1, [](qvByteBuffer& b) { b.writeString("hello", 7); }), &checked},
      {"52/2 set pairs only", [&] { return matchData.task2(2, 0xABCDull, pairs, QV_CONTENT_MAX_TAGS); },
       QvRequestHex(52, 2,
                    [&](qvByteBuffer& b) {
                      b.writeUInt32(2);
                      b.writeUInt64(0xABCD);
                      b.writeArrayStart(QV_TYPE_UINT64, 6, 8);
                      for (uint32_t at : setAt) b.writeUInt64(at), b.writeUInt64(1000 + at);
                      b.writeArrayEnd();
                    }),
       nullptr},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // Nothing goes out: no manager, ids or records missing for a count, an id that is no user.
  connection->sent.clear();
  const uint64_t unset[] = {5, QV_UINT64_UNSET};
  qvService12 unconnected(nullptr);
  EXPECT_FALSE(unconnected.task6(&clock));
  EXPECT_FALSE(lookup.task9(unset, 2, names));
  EXPECT_FALSE(lookup.task9(nullptr, 1, names));
  EXPECT_FALSE(lookup.task1(nullptr, 1, &checked));
  EXPECT_FALSE(counters.task2(nullptr, 3));
  EXPECT_FALSE(matchData.task2(2, 1, nullptr, 4));
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvSmallServicesTest, ResultsReadTheirFieldsCutToTheirRoomsAndAFailedLocationHoldsNoValue) {
  const std::string longName(100, 'n');
  qvReference<qvByteBuffer> b = new qvByteBuffer(1024u, true);
  b->writeString("FRA", 16);  // one letter more than the room
  b->writeString("Ile-de-France", 128);
  b->writeString("Paris", 128);
  b->writeString(longName.c_str(), 256);
  b->writeFloat32(48.5f);
  b->writeFloat32(2.25f);
  b->writeUInt32(77);
  b->writeString("75001", 16);
  qvLocationInfo where;
  ASSERT_TRUE(where.deserialize(Reread(b)));
  EXPECT_STREQ(where.countryCode, "FR");
  EXPECT_STREQ(where.secondPlace, "Paris");
  EXPECT_EQ(std::string(where.thirdName), longName);
  EXPECT_EQ(where.latitude, 48.5f);
  EXPECT_EQ(where.value, 77u);
  EXPECT_STREQ(where.shortCode, "75001");

  // Cut after the value: the fields before it stay, the value goes back to 0.
  qvReference<qvByteBuffer> cut = new qvByteBuffer(b->getData(), b->getDataSize() - 7, true);
  qvLocationInfo partial;
  EXPECT_FALSE(partial.deserialize(cut));
  EXPECT_STREQ(partial.secondPlace, "Paris");
  EXPECT_EQ(partial.longitude, 2.25f);
  EXPECT_EQ(partial.value, 0u);

  struct Projection {
    float latitude, longitude, parallel, x, y;
  } projections[] = {
      {0, 90, 45, 1.1107207f, 0},
      {45, 0, 45, 0, 1.0f},
      {-30, -180, 0, -3.1415927f, -0.5f},
  };
  for (const Projection& p : projections) {
    qvLocationInfo at;
    at.latitude = p.latitude;
    at.longitude = p.longitude;
    float x = -1, y = -1;
    at.project(p.parallel, x, y);
    EXPECT_NEAR(x, p.x, 1e-5) << p.latitude << " " << p.longitude;
    EXPECT_NEAR(y, p.y, 1e-5) << p.latitude << " " << p.longitude;
  }

  qvReference<qvByteBuffer> n = new qvByteBuffer(1024u, true);
  n->writeUInt64(42);
  n->writeString(longName.c_str(), 256);
  qvCounterValue counter;
  counter.counterId = 3;
  counter.value = -(1ll << 40);
  ASSERT_TRUE(counter.serialize(*n));
  n = Reread(n);
  qvUserIdName name;
  ASSERT_TRUE(name.deserialize(n));
  EXPECT_EQ(name.userId, 42u);
  EXPECT_EQ(std::string(name.name), longName.substr(0, QV_USER_NAME_SIZE - 1));
  qvCounterValue back;
  ASSERT_TRUE(back.deserialize(n));
  EXPECT_EQ(back.counterId, 3u);
  EXPECT_EQ(back.value, -(1ll << 40));
}

// Against the test lobby: each service call reaches it and its answer fills the results.
using QvSmallServicesLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvSmallServicesLobbyTest, CallsReachTheLobbyAndTheirAnswersFillTheResults) {
  qvService12* lookup = service.getService12();
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(service.getService12(), lookup);
  ASSERT_NE(service.getService23(), nullptr);
  ASSERT_NE(service.getService27(), nullptr);
  ASSERT_NE(service.getService52(), nullptr);

  Answer({{1, [](qvByteBuffer& b) { b.writeUInt32(0); }},
          {1, [](qvByteBuffer& b) { b.writeUInt32(1); }},
          {1, [](qvByteBuffer& b) { b.writeUInt16(1); }},  // the wrong type: not read
          {1, [](qvByteBuffer& b) { b.writeUInt32(1800000000u); }},
          {2,
           [](qvByteBuffer& b) {
             b.writeUInt64(5), b.writeString("first", 64);
             b.writeUInt64(6), b.writeString("second", 64);
           }},
          {2, [](qvByteBuffer& b) {
             b.writeUInt32(7), b.writeInt64(70);
             b.writeUInt32(8), b.writeInt64(-80);
           }}});
  struct Check {
    const char* text;
    uint32_t status;
    uint32_t value;
  } checks[] = {{"fine words", QV_TASK_DONE, 0}, {"rude words", QV_TASK_DONE, 1}, {"garbled", QV_TASK_FAILED, 2}};
  for (const Check& c : checks) {
    qvCheckedUInt32 result;
    EXPECT_EQ(Finish(lookup->task1(c.text, static_cast<uint32_t>(strlen(c.text)) + 1, &result)), c.status) << c.text;
    EXPECT_EQ(result.getValue(), c.value) << c.text;
  }
  qvUInt32Result clock;
  EXPECT_EQ(Finish(lookup->task6(&clock)), QV_TASK_DONE);
  EXPECT_EQ(clock.value, 1800000000u);
  const uint64_t users[] = {5, 6};
  qvUserIdName names[2];
  EXPECT_EQ(Finish(lookup->task9(users, 2, names)), QV_TASK_DONE);
  EXPECT_STREQ(names[1].name, "second");
  qvCounterValue totals[2];
  totals[0].counterId = 7;
  totals[1].counterId = 8;
  EXPECT_EQ(Finish(service.getService23()->task2(totals, 2)), QV_TASK_DONE);
  EXPECT_EQ(totals[1].value, -80);

  // The requests arrived as they were written.
  const std::string arrived = lobby.Control(R"({"cmd": "arrived"})");
  qvByteBuffer text(256u, true);
  text.writeString("rude words", 12);
  EXPECT_NE(arrived.find(q7test::QvHex(text)), std::string::npos);

  service.disconnect();
  EXPECT_EQ(service.getService12(), nullptr);
  EXPECT_EQ(service.getService52(), nullptr);
}

}  // namespace
