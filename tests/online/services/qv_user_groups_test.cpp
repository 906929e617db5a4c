// The user-group service: what each task puts on the wire (no context name) and the results
// it binds.

#include "online/services/qv_user_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_test_connection.h"

namespace {

// Borrows the shared memory-test fixture without adding state, so what a test needs is built in
// its body.
class QvUserGroupsTest : public q7test::QvMemoryTest {};

using q7test::QvRequestHex;

TEST_F(QvUserGroupsTest, EachTaskWritesItsParametersInOrderAndBindsItsResults) {
  // The test keeps its own reference to the connection it hands to the manager, so it can still
  // read `sent` after the calls.
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvUserGroupService groups(&manager);
  // The name field holds 64 characters with its terminator: of the 70 written here, 63 survive,
  // and `kept` is that shortened form.
  const std::string longName(70, 'g');
  const std::string kept(63, 'g');
  // The first id has four different 16-bit groups, so a cut to 32 bits or swapped halves would
  // change the expected bytes.
  const uint64_t users[] = {0x1111222233334444ull, 7};
  qvUserIdName created;
  // The result arrays are as long as the maxima passed below, 100 links and 20 rows. A larger
  // maximum in a case needs a larger array here.
  qvUserIdNameLink links[100];
  LeaderBoardRow<4> rows[20];

  // A case ends with the result object its task should be bound to: the first element for an
  // array, nullptr for join and leave, which take no result argument.
  const q7test::QvSentCase cases[] = {
      {"1 a 70-character name keeps 63 and the terminator",
       [&] { return groups.createGroup(longName.c_str(), 42, 1, &created); },
       QvRequestHex(65, 1, [&](qvByteBuffer& b) { b.writeString(kept.c_str(), 64), b.writeUInt64(42), b.writeInt16(1); }),
       &created},
      {"3 join", [&] { return groups.joinGroup(9, 42, 1); },
       QvRequestHex(65, 3, [](qvByteBuffer& b) { b.writeUInt64(9), b.writeUInt64(42), b.writeInt16(1); }), nullptr},
      {"4 leave", [&] { return groups.leaveGroup(9, 42); },
       QvRequestHex(65, 4, [](qvByteBuffer& b) { b.writeUInt64(9), b.writeUInt64(42); }), nullptr},
      {"8 members: Int16 and UInt16 around the UInt64", [&] { return groups.getMembers(9, 0, 5, 100, links); },
       QvRequestHex(65, 8,
                    [](qvByteBuffer& b) { b.writeUInt64(9), b.writeInt16(0), b.writeUInt64(5), b.writeUInt16(100); }),
       &links[0]},
      {"9 two users: two UInt64, no count", [&] { return groups.getGroupsOfUsers(users, 2, links, 100); },
       QvRequestHex(65, 9, [&](qvByteBuffer& b) { b.writeUInt64(users[0]), b.writeUInt64(users[1]); }), &links[0]},
      {"10 leaderboard over a group", [&] { return groups.readLeaderboard(9, 300, 1, 20, rows); },
       QvRequestHex(65, 10,
                    [](qvByteBuffer& b) { b.writeUInt64(9), b.writeUInt32(300), b.writeUInt64(1), b.writeUInt32(20); }),
       &rows[0]},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // A missing name does not go in: nothing is sent.
  connection->sent.clear();
  // Refusal shows as a false return, and the null user array is refused even though its count says
  // 2.
  EXPECT_FALSE(groups.createGroup(nullptr, 42, 1, &created));
  EXPECT_FALSE(groups.getGroupsOfUsers(nullptr, 2, links, 100));
  EXPECT_TRUE(connection->sent.empty());
}

}  // namespace
