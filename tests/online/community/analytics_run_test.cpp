// Usage analytics in a running engine signed in online: with analytics switched on, the console's
// test events are written by the schema the engine's own zone ships, queued, and reach the test
// lobby's data record service as one compressed record that reads back as the schema says.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "online/community/community_lobby_fixture.h"
#include "online/community/proto_fields.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"

namespace {

using q7test::Decode;
using q7test::EngineProcess;
using q7test::Field;
using q7test::One;

constexpr int kConnectPatienceMs = 60000;
// The "test" row of the event table: its record id; it asks for a prompt send.
constexpr uint32_t kTestRecord = 103;

class EngineAnalyticsRunTest : public q7test::EngineOnlineServicesTest {
 protected:
  std::string Arrived() { return lobby.Control("{\"cmd\": \"arrived\"}"); }
};

TEST_F(EngineAnalyticsRunTest, TheConsolesTestEventsReachTheDataRecordServiceAsOneRecord) {
  EngineProcess engine("analytics_run", OnlineArguments({"+set", "0x0AF6AEC1", "1", "+unattended"}));
  ASSERT_TRUE(engine.Started());
  // The sign-in asks the record service (67, 0x43) for its switched-off ids (task 6): the
  // engine sends nothing before that answer.
  auto signedIn = [&] { return Arrived().find("\"43030600") != std::string::npos; };
  q7test::WaitUntil([&] { return signedIn() || !engine.Running(); }, kConnectPatienceMs, 50);
  ASSERT_TRUE(signedIn()) << engine.Stderr();
  engine.Send("comscore_test");
  std::vector<std::string> records;
  auto sent = [&] {
    records.clear();
    for (const auto& [id, bytes] : q7test::KeptDataRecords(Arrived()))
      if (id == kTestRecord) records.push_back(bytes);
    return !records.empty();
  };
  q7test::WaitUntil([&] { return sent() || !engine.Running(); }, kConnectPatienceMs, 50);
  ASSERT_TRUE(sent()) << engine.Stderr() << "\n" << Arrived();
  EXPECT_EQ(records.size(), 1u) << "the five events merged into one record";

  const std::vector<Field> record = Decode(q7test::Inflate(records[0]));
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(One(record, 1), "q7.mp.comscore");
  EXPECT_EQ(One(record, 2), "comscore");
  EXPECT_EQ(One(record, 3), "q7");
  // The checksum is the schema source's CRC-32.
  std::ifstream source(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/comscore.proto", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  char crc[9];
  snprintf(crc, sizeof(crc), "%08lx", crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  EXPECT_EQ(One(record, 5), crc);
  const std::vector<Field> wrapper = Decode(One(record, 4));
  EXPECT_EQ(One(wrapper, 2), "test");
  EXPECT_EQ(One(Decode(One(wrapper, 3)), 2), "pc") << "the metadata's platform";
  // Every event's own message, in order: screen ids and the repeated array of the first.
  std::vector<std::string> screens;
  std::vector<uint64_t> array;
  for (const std::string& event : q7test::All(wrapper, 1)) {
    const std::vector<Field> fields = Decode(event);
    EXPECT_EQ(One(fields, 1), "screen_view");
    screens.push_back(One(fields, 2));
    for (uint64_t v : q7test::Varints(fields, 5)) array.push_back(v);
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"playonline_lobby", "private_match", "create_a_class", "<absent>",
                                               "customize_operator"}));
  EXPECT_EQ(array, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(engine.Quit(kConnectPatienceMs), 0) << engine.Stderr();
}

}  // namespace
