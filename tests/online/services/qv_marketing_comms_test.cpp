// The marketing communications service: the fetch writes the language and one category per
// message, the report the context name and each message's id, category and title.

#include "online/services/qv_marketing_comms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"

namespace {

class QvMarketingCommsTest : public q7test::QvMemoryTest {};

using q7test::QvRequestHex;

TEST_F(QvMarketingCommsTest, TheFetchAndTheReportWriteWhatTheyCarry) {
  // Stands in for a lobby: it keeps what is sent, so the bytes can be compared without a network.
  // The manager gets its own reference to the same object.
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvMarketingCommsService comms(&manager, "a context longer than fifteen");
  EXPECT_STREQ(comms.getContextName(), "a context longe");
  std::unique_ptr<qvMarketingMessage[]> messages(new qvMarketingMessage[25]);
  // Categories 100 to 124 all differ, so a skipped or swapped message would show.
  for (uint32_t i = 0; i < 25; i++) messages[i].category = 100 + i;
  qvMarketingMessage seen;
  // Eight different bytes, so a wrong byte order or a lost half would show.
  seen.messageId = 0x0102030405060708ull;
  seen.category = 7;
  snprintf(seen.title, sizeof(seen.title), "%s", "seen title");

  // The last member points at the first record the answer is read into, null for a task that reads
  // none.
  const q7test::QvSentCase cases[] = {
      {"1: 25 messages in en-US", [&] { return comms.getMessages("en-US", messages.get(), 25); },
       QvRequestHex(104, 1,
                    [](qvByteBuffer& b) {
                      b.writeString("en-US", 20);
                      for (uint32_t i = 0; i < 25; i++) b.writeUInt32(100 + i);
                    }),
       &messages[0]},
      {"4: one seen message", [&] { return comms.reportMessages(&seen, 1); },
       QvRequestHex(104, 4,
                    [&](qvByteBuffer& b) {
                      // The name goes out as the service cut it, not as the caller gave it.
                      b.writeString("a context longe", 16), b.writeUInt32(1), b.writeUInt64(0x0102030405060708ull);
                      b.writeUInt32(7), b.writeString(seen.title, 20);
                    }),
       nullptr},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // The two requests from the table are still listed; without the clear, the empty check below
  // would fail.
  connection->sent.clear();
  EXPECT_FALSE(comms.reportMessages(&seen, 0));
  EXPECT_FALSE(comms.reportMessages(nullptr, 1));
  EXPECT_TRUE(connection->sent.empty());
}

}  // namespace
