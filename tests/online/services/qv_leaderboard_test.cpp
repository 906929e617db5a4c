// The leaderboard statistics service: rows written and read with their columns, lookups across
// leaderboards (missing rows, rows of different sizes) and forwarded statistics blobs.

#include "online/services/qv_leaderboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"

namespace {

using q7test::QvRequestHex;

// Checks the leaderboard service in both directions. Calls go to a connection that keeps what is
// sent, and the bytes are compared with a request written out by hand; calls with unusable rows
// must send nothing and leave no task. Rows, lookups and statistics blobs are then read from
// buffers filled in wire order, including short and oversized ones. The number of columns in a row
// is not on the wire when it is read, so the caller sets it beforehand.
class QvLeaderboardTest : public q7test::QvMemoryTest {};

qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

// The part of a row that comes before its columns; the caller appends the column values.
void WriteBase(qvByteBuffer& b, uint64_t entity) {
  b.writeUInt64(entity), b.writeInt64(-5), b.writeUInt64(12), b.writeString("player", 64), b.writeUInt32(9);
}

TEST_F(QvLeaderboardTest, TasksWriteRowsIdsAndColumnNamesAndRefuseMismatchedRows) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvService4 stats(&manager);
  // The fourth column is set to 99 but columnCount is 3, so 99 must not reach the wire. The second
  // row has no columns at all.
  LeaderBoardRow<10> three, none;
  three.leaderboardId = 7, three.entityId = 70, three.rating = 700, three.columnCount = 3;
  three.columns[0] = 1, three.columns[1] = -2, three.columns[2] = 3, three.columns[3] = 99;
  none.leaderboardId = 8, none.entityId = 80, none.writeType = 2;
  qvStatsInfo* rows[] = {&three, &none};
  const char* const columns[] = {"col_1_cust__lb_7", "col_2_cust__lb_7"};
  const uint64_t entities[] = {70, 71};
  LeaderBoardRow<10> page[4];
  // Both lookups wrap rows of the same size, which task11 requires.
  LeaderBoardRow<10> onA, onB;
  qvStatsLookupResult lookA(&onA), lookB(&onB);
  qvTaskResult* lookups[] = {&lookA, &lookB};
  const uint32_t boards[] = {7, 8};
  const std::vector<uint8_t> blob(3000, 0x42);

  struct Case {
    const char* name;
    std::function<void(qvReference<qvRemoteTask>&)> call;
    std::string wire;
    // Where the task should put its results: the first row of the page, or null where the case
    // expects none to be set.
    qvTaskResult* results;
  } cases[] = {
      {"1 rows with their columns", [&](auto& t) { stats.task1(t, rows, 2); },
       QvRequestHex(4, 1,
                    [](qvByteBuffer& b) {
                      // No row count goes out first; the rows simply follow one another. The write
                      // type 1 is the row's default, as the test sets it only on the other row.
                      b.writeUInt32(7), b.writeUInt64(70), b.writeUChar8(1), b.writeInt64(700);
                      b.writeInt32(1), b.writeInt32(-2), b.writeInt32(3);
                      b.writeUInt32(8), b.writeUInt64(80), b.writeUChar8(2), b.writeInt64(0);
                    }),
       nullptr},
      {"4 a page", [&](auto& t) { stats.task4(t, 7, 100, 4, columns, 2, page); },
       QvRequestHex(4, 4,
                    [&](qvByteBuffer& b) {
                      // The number of column names comes before the names, each written with a
                      // bound of 65.
                      b.writeUInt32(7), b.writeUInt64(100), b.writeUInt32(4), b.writeUInt32(2);
                      b.writeString(columns[0], 65), b.writeString(columns[1], 65);
                    }),
       &page[0]},
      {"13 of entities", [&](auto& t) { stats.task13(t, 7, entities, 2, columns, 1, page); },
       QvRequestHex(4, 13,
                    [&](qvByteBuffer& b) {
                      b.writeUInt32(7), b.writeUInt32(2), b.writeUInt64(70), b.writeUInt64(71), b.writeUInt32(1);
                      b.writeString(columns[0], 65);
                    }),
       &page[0]},
      {"11 one entity on two boards", [&](auto& t) { stats.task11(t, 70, boards, 2, lookups); },
       QvRequestHex(4, 11,
                    [](qvByteBuffer& b) {
                      // Both lists carry their own count, so the single entity goes out as a list
                      // of one.
                      b.writeUInt32(1), b.writeUInt64(70), b.writeUInt32(2), b.writeUInt32(7), b.writeUInt32(8);
                    }),
       nullptr},
      {"14 cut to 2048", [&](auto& t) { stats.task14(t, blob.data(), 3000); },
       QvRequestHex(4, 14, [&](qvByteBuffer& b) { b.writeBlob(blob.data(), 2048); }), nullptr},
  };
  for (const Case& c : cases) {
    // The connection is shared by the cases, and the check expects exactly one call on it.
    connection->sent.clear();
    qvReference<qvRemoteTask> task;
    c.call(task);
    q7test::ExpectSentOnce(*connection, task, c.wire, c.results, c.name);
  }

  // Nothing goes out: rows of different sizes, a lookup without a row, a missing row to write.
  connection->sent.clear();
  LeaderBoardRow<2> small;
  qvStatsLookupResult lookSmall(&small), bare;
  qvTaskResult* mixed[] = {&lookA, &lookSmall};
  qvTaskResult* rowless[] = {&lookA, &bare};
  qvStatsInfo* holed[] = {&three, nullptr};
  std::function<void(qvReference<qvRemoteTask>&)> refused[] = {
      [&](auto& t) { stats.task11(t, 70, boards, 2, mixed); },
      [&](auto& t) { stats.task11(t, 70, boards, 2, rowless); },
      [&](auto& t) { stats.task1(t, holed, 2); },
  };
  for (auto& call : refused) {
    // The reference starts with a task in it, so finding it empty afterwards proves that the
    // refusal cleared it.
    qvReference<qvRemoteTask> task = new qvRemoteTask();
    call(task);
    EXPECT_FALSE(task);
  }
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvLeaderboardTest, RowsReadTheirColumnsAndALookupFillsItsRowUnlessMissing) {
  struct Columns {
    uint32_t count;
    std::vector<int32_t> wire;
    bool ok;
    std::vector<int32_t> after;  // the first four columns
  } cases[] = {
      {3, {4, 5, 6, 7}, true, {4, 5, 6, -1}},
      {0, {4}, true, {-1, -1, -1, -1}},
      {3, {4}, false, {4, -1, -1, -1}},  // stops at the first column that fails
  };
  // With a count of 3 and four values on the wire, 4, 5 and 6 are read and 7 is left over. With
  // only one value, 4 is stored before the read fails, so a failed row can be partly filled.
  for (const Columns& c : cases) {
    qvByteBuffer b(512u, true);
    WriteBase(b, 55);
    for (int32_t v : c.wire) b.writeInt32(v);
    LeaderBoardRow<10> row;
    // Marks the columns, so that one the read did not touch still shows -1.
    for (int32_t& v : row.columns) v = -1;
    row.columnCount = c.count;
    EXPECT_EQ(row.deserialize(Reread(b)), c.ok) << c.count;
    // The fields before the columns are filled even when a column then fails.
    EXPECT_EQ(row.entityId, 55u);
    EXPECT_STREQ(row.entityName, "player");
    EXPECT_EQ(std::vector<int32_t>(row.columns, row.columns + 4), c.after) << c.count;
  }

  // Missing: only the board, the flag and the entity id; the row keeps what it had.
  qvByteBuffer gone(512u, true);
  gone.writeUInt32(7), gone.writeUInt32(1), gone.writeUInt64(99);
  LeaderBoardRow<10> untouched;
  untouched.entityId = 3;
  untouched.rating = 30;
  qvStatsLookupResult missing(&untouched);
  // A lookup takes its entity id from the row it is given, until an answer replaces it.
  EXPECT_EQ(missing.entityId, 3u);
  ASSERT_TRUE(missing.deserialize(Reread(gone)));
  EXPECT_EQ(missing.entityId, 99u);
  EXPECT_EQ(untouched.rating, 30);
  EXPECT_EQ(untouched.leaderboardId, 0u);

  qvByteBuffer present(512u, true);
  // A flag of 0 means that a row follows. The board id stands only in this head, so the lookup has
  // to pass it on to the row.
  present.writeUInt32(8), present.writeUInt32(0);
  WriteBase(present, 56);
  present.writeInt32(11);
  LeaderBoardRow<10> filled;
  filled.columnCount = 1;
  qvStatsLookupResult found(&filled);
  ASSERT_TRUE(found.deserialize(Reread(present)));
  EXPECT_EQ(found.entityId, 56u);
  EXPECT_EQ(filled.leaderboardId, 8u);
  EXPECT_EQ(filled.columns[0], 11);
  // The same bytes were read well just above; the missing row alone makes this fail.
  EXPECT_FALSE(qvStatsLookupResult().deserialize(Reread(present))) << "no row attached";

  // A statistics blob past its room keeps 2048 bytes and the full length.
  const std::vector<uint8_t> bytes(3000, 0x42);
  qvByteBuffer record(8192u, true);
  record.writeInt64(1), record.writeInt64(2), record.writeBlob(bytes.data(), 3000);
  qvStatsBlobRecord blob;
  ASSERT_TRUE(blob.deserialize(Reread(record)));
  // dataLength can be larger than the array, here 3000 against 2048, so code that walks data must
  // stop at QV_STATS_BLOB_DATA as well.
  EXPECT_EQ(blob.dataLength, 3000u);
  EXPECT_EQ(blob.data[QV_STATS_BLOB_DATA - 1], 0x42);
}

}  // namespace
