// The user storage service: what each task puts on the wire, the records, receipts and listings
// it reads back (cut to their rooms with the full length kept), and reads and writes carried to
// their answers by the test lobby.

#include "online/services/qv_user_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_lobby.h"

namespace {

using q7test::QvRequestHex;

class QvUserStorageTest : public q7test::QvMemoryTest {};

// Account bytes come from the account's own serialize, so the cases pin where an account stands in
// a request while its layout follows the class.
void WriteAccount(qvByteBuffer& b, const qvAccountId& account) { account.serialize(b); }

// Wraps the written bytes in a second buffer so that reading starts at the first field. Its size
// is the written size, not the writer's capacity, which is what makes a missing field fail instead
// of reading leftover room.
qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

TEST_F(QvUserStorageTest, EachTaskWritesTheContextNameThenItsParameters) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvUserStorageService stats(&manager, "r1");
  // Context names have 16 characters of room with the terminator, so this 20-letter name is held
  // as its first 15, and task 21 below sends that short form.
  qvUserStorageService longName(&manager, "abcdefghijklmnopqrst");
  EXPECT_STREQ(longName.getContextName(), "abcdefghijklmno");
  const qvAccountId me(0x0102030405060708ull, "steam");
  const qvAccountId other(99);
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  qvUserFileReceipt receipt;
  qvUserFileReceiptData receiptData;
  qvBlobResult blob(nullptr, 0);
  qvUserFileContents contents[2];
  qvUserFileListing listings[3];
  qvUserFileUpload uploads[2];
  std::strcpy(uploads[0].name, "commondata");
  // The blob type takes a mutable pointer because it also serves as a place for results. Here it
  // is a source over a const array, so nothing may write through it.
  uploads[0].data = qvBlobResult(const_cast<uint8_t*>(bytes), 5);
  std::strcpy(uploads[1].name, "mpdata");
  uploads[1].data = qvBlobResult(const_cast<uint8_t*>(bytes), 2);
  // The second upload sets value and flag while the first keeps its defaults, and their sizes are
  // 5 and 2. Mixing up the two entries or dropping a field therefore changes the wire.
  uploads[1].value = 7;
  uploads[1].flag = 1;
  qvUserFileReceipt receipts[2];
  qvUserFileReceiptData receiptsData[2];
  const qvAccountId owners[] = {me, me};
  const char* const names[] = {"commondata", "mpdata"};

  // Tasks 18 and 24 send the same parameters and differ in task number and receipt type, so one
  // writer serves both. The account and count stand once, ahead of the uploads, and a flag goes
  // out as a bool that is true for 1 alone.
  auto uploadsWire = [&](qvByteBuffer& b) {
    b.writeString("r1", 16);
    WriteAccount(b, me);
    b.writeUInt32(2);
    for (const qvUserFileUpload& u : uploads) {
      b.writeString(u.name, 128);
      b.writeBlob(u.data.data, u.data.size);
      b.writeUInt32(u.value);
      b.writeBool(u.flag == 1);
    }
  };
  // The storage calls hand back their task through a reference argument, so a case stores a call
  // that fills it, then the expected bytes and the result object the task should point at.
  struct Case {
    const char* name;
    std::function<void(qvReference<qvRemoteTask>&)> call;
    std::string wire;
    qvTaskResult* results;
  } cases[] = {
      {"10, flag 2 sends false", [&](auto& t) { stats.task10(t, "metplayerdata", 2, bytes, 5, me, &receipt); },
       QvRequestHex(10, 10,
                    [&](qvByteBuffer& b) {
                      // The bool is a comparison with 1, not a test for non-zero: flag 2 is
                      // written as false here, and flag 1 as true in the next case. The account
                      // follows the data, although the call also passes it after the bytes.
                      b.writeString("r1", 16), b.writeString("metplayerdata", 128), b.writeBool(false),
                          b.writeBlob(bytes, 5);
                      WriteAccount(b, me);
                    }),
       &receipt},
      {"23 with its value", [&](auto& t) { stats.task23(t, "metplayerdata", 1, bytes, 3, other, 1, &receiptData); },
       QvRequestHex(10, 23,
                    [&](qvByteBuffer& b) {
                      b.writeString("r1", 16), b.writeString("metplayerdata", 128), b.writeBool(true),
                          b.writeBlob(bytes, 3);
                      WriteAccount(b, other);
                      // Apart from its task number, task 23 differs from task 10 on the wire by
                      // this one value, written after the account.
                      b.writeUInt32(1);
                    }),
       &receiptData},
      {"18 every upload in order", [&](auto& t) { stats.task18(t, me, uploads, 2, receipts); },
       QvRequestHex(10, 18, uploadsWire), &receipts[0]},
      {"24 as 18", [&](auto& t) { stats.task24(t, me, uploads, 2, receiptsData); }, QvRequestHex(10, 24, uploadsWire),
       &receiptsData[0]},
      {"21 by name, a long context cut", [&](auto& t) { longName.task21(t, "motd-english.txt", &blob); },
       QvRequestHex(
           10, 21,
           [&](qvByteBuffer& b) { b.writeString("abcdefghijklmno", 16), b.writeString("motd-english.txt", 128); }),
       &blob},
      {"12 of an owner", [&](auto& t) { stats.task12(t, "metplayerdata", other, &blob); },
       QvRequestHex(10, 12,
                    [&](qvByteBuffer& b) {
                      // Here the name comes before the owner. Task 16 below writes owners first,
                      // so the two orders must not be merged into one helper.
                      b.writeString("r1", 16), b.writeString("metplayerdata", 128);
                      WriteAccount(b, other);
                    }),
       &blob},
      {"16 count, owners, count, names", [&](auto& t) { stats.task16(t, owners, names, 2, contents); },
       QvRequestHex(10, 16,
                    [&](qvByteBuffer& b) {
                      // The call takes a single count for both arrays, yet the wire carries it
                      // twice, once before the owners and again before the names. With two entries
                      // that is 2, two accounts, 2, two names.
                      b.writeString("r1", 16), b.writeUInt32(2);
                      WriteAccount(b, me);
                      WriteAccount(b, me);
                      b.writeUInt32(2), b.writeString("commondata", 128), b.writeString("mpdata", 128);
                    }),
       &contents[0]},
      {"20 without a filter", [&](auto& t) { stats.task20(t, 0, 3, 0, nullptr, listings); },
       QvRequestHex(
           10, 20,
           [](qvByteBuffer& b) { b.writeString("r1", 16), b.writeUInt32(0), b.writeUInt16(3), b.writeUInt16(0); }),
       &listings[0]},
      {"20 with a filter", [&](auto& t) { stats.task20(t, 0, 1, 0, "playlists", listings); },
       QvRequestHex(10, 20,
                    [](qvByteBuffer& b) {
                      // With a filter the string is appended as a last field. The case above
                      // passes nullptr and ends after the second UInt16, with no string in its
                      // place.
                      b.writeString("r1", 16), b.writeUInt32(0), b.writeUInt16(1), b.writeUInt16(0),
                          b.writeString("playlists", 128);
                    }),
       &listings[0]},
  };
  for (const Case& c : cases) {
    // Clearing here, with a new task reference per case, lets the check count one request for this
    // case instead of adding up those before it.
    connection->sent.clear();
    qvReference<qvRemoteTask> task;
    c.call(task);
    q7test::ExpectSentOnce(*connection, task, c.wire, c.results, c.name);
  }

  // A missing name or a request past the link's largest message is not sent; the task never starts.
  connection->sent.clear();
  // One byte above the payload limit means the blob alone is already too large, whatever the
  // context, name and account add.
  std::vector<uint8_t> huge(manager.getMaxPayloadSize() + 1);
  // The first name is good and the second is null, so a single missing entry must stop the whole
  // list from being sent.
  const char* const missing[] = {"commondata", nullptr};
  std::function<void(qvReference<qvRemoteTask>&)> refused[] = {
      [&](auto& t) { stats.task21(t, nullptr, &blob); },
      [&](auto& t) { stats.task16(t, owners, missing, 2, contents); },
      [&](auto& t) { stats.task10(t, "big", 0, huge.data(), static_cast<uint32_t>(huge.size()), me, &receipt); },
  };
  for (auto& call : refused) {
    // The reference starts on a new task, so there is a status to read whether the refused call
    // replaces the task or leaves it alone.
    qvReference<qvRemoteTask> task = new qvRemoteTask();
    call(task);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), 0u);
  }
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvUserStorageTest, RecordsAndReceiptsAreCutToTheirRoomsAndStopAtTheFirstBadField) {
  // The length exceeds both rooms used below, 100 bytes for contents and 2048 for a receipt, so
  // one pattern exercises both cuts.
  const std::vector<uint8_t> record(3000, 0x5A);
  const qvAccountId me(42, "pc");

  qvByteBuffer b(16384u, true);
  WriteAccount(b, me);
  b.writeString("commondata", 128);
  b.writeUInt32(1000);
  b.writeBlob(record.data(), static_cast<uint32_t>(record.size()));
  WriteAccount(b, me);
  b.writeString("mpdata", 128);
  b.writeUInt32(0);
  b.writeBlob("xyz", 3);
  // The first record is cut, and the second still starts where it should.
  qvReference<qvByteBuffer> answer = Reread(b);
  uint8_t room[100] = {};
  uint8_t second[8] = {};
  qvUserFileContents contents[2];
  contents[0].data = room;
  // `size` works in both directions: it goes in as the room behind `data` and comes back as the
  // record's full length. Here 100 goes in and 3000 comes out, so a caller detects a cut by
  // comparing the two and must set `size` again before reusing the entry.
  contents[0].size = sizeof(room);
  contents[1].data = second;
  contents[1].size = sizeof(second);
  ASSERT_TRUE(contents[0].deserialize(answer));
  EXPECT_EQ(contents[0].owner, me);
  EXPECT_EQ(contents[0].status, 1000u);
  EXPECT_EQ(contents[0].size, 3000u) << "the full length";
  // The last byte of the room is filled too: a cut blob uses all 100 bytes and keeps none back for
  // a terminator.
  EXPECT_EQ(room[99], 0x5A);
  ASSERT_TRUE(contents[1].deserialize(answer));
  EXPECT_STREQ(contents[1].name, "mpdata");
  EXPECT_EQ(contents[1].size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second), 3), "xyz");

  // Receipt with data: 3000 bytes into 2048.
  qvByteBuffer r(16384u, true);
  // A receipt is three UInt32 values, the flag, the owner and the name. The kind with data appends
  // one blob to these.
  r.writeUInt32(1), r.writeUInt32(2), r.writeUInt32(3), r.writeBool(true);
  WriteAccount(r, me);
  r.writeString("mpdata", 128);
  r.writeBlob(record.data(), static_cast<uint32_t>(record.size()));
  qvUserFileReceiptData withData;
  ASSERT_TRUE(withData.deserialize(Reread(r)));
  EXPECT_EQ(withData.flag, 1u);
  EXPECT_STREQ(withData.name, "mpdata");
  EXPECT_EQ(withData.dataLength, 3000u);
  // The last slot holds record data, so the copy runs to the end of the room while `dataLength`
  // still reports 3000.
  EXPECT_EQ(withData.data[QV_USER_FILE_RECEIPT_DATA - 1], 0x5A);

  // Where a receipt or a listing stops: the flag is 2 before any reply, 0 when a field up to it
  // fails, read when the fields after it fail.
  struct Cut {
    const char* name;
    std::function<void(qvByteBuffer&)> write;
    uint32_t flag;
    // For listings this also gives the expected return value of deserialize, and says whether
    // owner id and names are filled or keep their initial 0 and empty text.
    bool namesRead;
  } receiptCuts[] = {
      {"third value missing", [](qvByteBuffer& w) { w.writeUInt32(1), w.writeUInt32(2); }, 0, false},
      {"flag of the wrong kind",
       [](qvByteBuffer& w) { w.writeUInt32(1), w.writeUInt32(2), w.writeUInt32(3), w.writeUInt32(1); }, 0, false},
      {"owner missing",
       [](qvByteBuffer& w) { w.writeUInt32(1), w.writeUInt32(2), w.writeUInt32(3), w.writeBool(true); }, 1, false},
  };
  for (const Cut& c : receiptCuts) {
    qvByteBuffer w(1024u, true);
    c.write(w);
    qvUserFileReceipt receipt;
    // Checked before reading, because the unset value is what tells a receipt with no reply yet
    // from one whose flag was read as 0 or 1.
    EXPECT_EQ(receipt.flag, QV_USER_FILE_FLAG_UNSET);
    EXPECT_FALSE(receipt.deserialize(Reread(w))) << c.name;
    // In the "owner missing" case the flag reads 1 although deserialize returned false. A flag of
    // 0 or 1 therefore does not prove that the whole receipt arrived; the return value does.
    EXPECT_EQ(receipt.flag, c.flag) << c.name;
  }
  Cut listingCuts[] = {
      {"whole",
       [](qvByteBuffer& w) {
         w.writeUInt32(1), w.writeUInt64(2), w.writeUInt32(3), w.writeUInt32(4), w.writeBool(false);
         // The owner name is sent with 80 letters so that it overruns its room, and the check at
         // the end of the loop expects it cut to one less than QV_USER_FILE_OWNER_NAME.
         w.writeUInt64(77), w.writeString("playlists", 128), w.writeString(std::string(80, 'o').c_str(), 128);
       },
       0, true},
      {"fifth field fails",
       [](qvByteBuffer& w) {
         // A UInt16 stands where the bool belongs, and the id and name after it are well formed.
         // Finding them unread shows that reading stopped at the bad field instead of skipping it.
         w.writeUInt32(1), w.writeUInt64(2), w.writeUInt32(3), w.writeUInt32(4), w.writeUInt16(1);
         w.writeUInt64(77), w.writeString("playlists", 128);
       },
       0, false},
  };
  for (const Cut& c : listingCuts) {
    qvByteBuffer w(1024u, true);
    c.write(w);
    qvUserFileListing listing;
    EXPECT_EQ(listing.deserialize(Reread(w)), c.namesRead) << c.name;
    EXPECT_EQ(listing.flag, c.flag) << c.name;
    EXPECT_EQ(listing.ownerId, c.namesRead ? 77u : 0u) << c.name;
    EXPECT_STREQ(listing.name, c.namesRead ? "playlists" : "") << c.name;
    if (c.namesRead) {
      EXPECT_EQ(std::string(listing.ownerName), std::string(QV_USER_FILE_OWNER_NAME - 1, 'o'));
    }
  }
}

using QvUserStorageLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvUserStorageLobbyTest, TheStatsRecordsAreReadWrittenAndListedThroughTheLobby) {
  // A lobby service that never connected gives no storage service, so callers have to check for
  // nullptr.
  EXPECT_EQ(qvLobbyService().getUserStorageService("r1"), nullptr) << "not connected";
  qvUserStorageService* stats = service.getUserStorageService("r1");
  ASSERT_NE(stats, nullptr);
  // Asking again with the same context name returns the same object, while a null name gets a
  // separate one.
  EXPECT_EQ(service.getUserStorageService("r1"), stats);
  qvUserStorageService* plain = service.getUserStorageService(nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, stats);
  EXPECT_EQ(service.getUserStorageService(""), plain);

  const qvAccountId me(4660);
  const std::vector<uint8_t> common(500, 0x11);
  // The replies are listed in the order the test makes its calls: contents for task 16, receipts
  // for task 18, a listing for task 20. The leading number is the count of results, so moving a
  // call means moving its reply.
  Answer({{2,
           [&](qvByteBuffer& b) {
             WriteAccount(b, me), b.writeString("commondata", 128), b.writeUInt32(0);
             b.writeBlob(common.data(), static_cast<uint32_t>(common.size()));
             // The second record has status 1000 and an empty blob, which stands for a record that
             // is not there.
             WriteAccount(b, me), b.writeString("mpdata", 128), b.writeUInt32(1000), b.writeBlob(nullptr, 0);
           }},
          {2,
           [&](qvByteBuffer& b) {
             for (const char* name : {"commondata", "mpdata"}) {
               b.writeUInt32(1), b.writeUInt32(2), b.writeUInt32(3), b.writeBool(true);
               WriteAccount(b, me), b.writeString(name, 128);
             }
           }},
          {1, [](qvByteBuffer& b) {
             b.writeUInt32(1), b.writeUInt64(2), b.writeUInt32(3), b.writeUInt32(4), b.writeBool(true);
             b.writeUInt64(4660), b.writeString("playlists", 128), b.writeString("owner", 50);
           }}});

  // Read: the first record is cut to its room and tells its full size; the second is absent.
  uint8_t commonRoom[200] = {}, mpRoom[200] = {};
  qvUserFileContents contents[2];
  contents[0].data = commonRoom;
  contents[0].size = sizeof(commonRoom);
  contents[1].data = mpRoom;
  contents[1].size = sizeof(mpRoom);
  const qvAccountId owners[] = {me, me};
  const char* const names[] = {"commondata", "mpdata"};
  qvReference<qvRemoteTask> task;
  stats->task16(task, owners, names, 2, contents);
  ASSERT_EQ(Finish(task), QV_TASK_DONE);
  EXPECT_EQ(task->getNumResults(), 2u);
  EXPECT_EQ(contents[0].size, 500u);
  EXPECT_EQ(commonRoom[199], 0x11);
  // The task as a whole ends as done even though one record is absent. That shows in the record's
  // own status, so a caller must look at both.
  EXPECT_EQ(contents[1].status, 1000u);

  // Write both back, a receipt each.
  qvUserFileUpload uploads[2];
  std::strcpy(uploads[0].name, "commondata");
  // The upload size is the 200 bytes of the room. `contents[0].size` now says 500, the full length
  // on the server side, and using it would read past the array.
  uploads[0].data = qvBlobResult(commonRoom, sizeof(commonRoom));
  std::strcpy(uploads[1].name, "mpdata");
  qvUserFileReceipt receipts[2];
  stats->task18(task, me, uploads, 2, receipts);
  ASSERT_EQ(Finish(task), QV_TASK_DONE);
  EXPECT_STREQ(receipts[1].name, "mpdata");
  EXPECT_EQ(receipts[1].flag, 1u);

  qvUserFileListing listings[1];
  plain->task20(task, 0, 1, 0, "playlists", listings);
  ASSERT_EQ(Finish(task), QV_TASK_DONE);
  EXPECT_EQ(listings[0].ownerId, 4660u);
  EXPECT_STREQ(listings[0].ownerName, "owner");

  // The upload arrived with the bytes it was given.
  qvByteBuffer sent(4096u, true);
  sent.writeString("commondata", 128);
  sent.writeBlob(commonRoom, sizeof(commonRoom));
  EXPECT_NE(lobby.Control(R"({"cmd": "arrived"})").find(q7test::QvHex(sent)), std::string::npos);

  service.disconnect();
  // After a disconnect the getter returns nullptr even for a name it served before.
  EXPECT_EQ(service.getUserStorageService("r1"), nullptr);
}

}  // namespace
