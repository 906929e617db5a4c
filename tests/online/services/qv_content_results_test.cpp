// A stored file's description read from the wire as the content-streaming service sends it,
// with the bounds that protect its fixed fields; the small results; the live-groups requests.

#include "online/services/qv_content_results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_remote_task_manager.h"

namespace {

class QvContentResultsTest : public q7test::QvMemoryTest {};

// A description as the service writes it; the test changes one part at a time.
struct WireInfo {
  std::string ownerName = "owner";
  std::string fileName = "maps/list.txt";
  std::string url = "https://storage.example/files/list.txt";
  std::vector<uint8_t> metadata = {1, 2, 3};
  uint32_t tagElements = 4;  // two values per tag
  bool truncateAfterUrl = false;

  qvReference<qvByteBuffer> Write() const {
    qvReference<qvByteBuffer> b = new qvByteBuffer(8192u, true);
    b->writeUInt64(0x1122334455667788ull);
    b->writeUInt32(11);
    b->writeUInt32(12);
    b->writeUInt32(1000);
    b->writeUInt64(77);
    b->writeString(ownerName.c_str(), 1024);
    b->writeUInt16(5);
    b->writeString(fileName.c_str(), 1024);
    b->writeString(url.c_str(), 2048);
    if (truncateAfterUrl) return Reread(b);
    b->writeUInt16(9);
    b->writeBlob(metadata.data(), static_cast<uint32_t>(metadata.size()));
    b->writeUInt32(13);
    b->writeArrayStart(QV_TYPE_UINT64, tagElements, 8);
    for (uint32_t i = 0; i < tagElements; i++) b->writeUInt64(100 + i);
    b->writeArrayEnd();
    b->writeUInt32(14);
    b->writeUInt64(15);
    return Reread(b);
  }
  static qvReference<qvByteBuffer> Reread(qvReference<qvByteBuffer> b) {
    return new qvByteBuffer(b->getData(), b->getDataSize(), true);
  }
};

TEST_F(QvContentResultsTest, AFileDescriptionReadsItsFieldsAndTags) {
  qvContentFileInfo info;
  ASSERT_TRUE(info.deserialize(WireInfo().Write()));
  EXPECT_EQ(info.fileId, 0x1122334455667788ull);
  EXPECT_EQ(info.firstStamp, 11u);
  EXPECT_EQ(info.secondStamp, 12u);
  EXPECT_EQ(info.fileSize, 1000u);
  EXPECT_EQ(info.ownerId, 77u);
  EXPECT_STREQ(info.ownerName, "owner");
  EXPECT_EQ(info.slot, 5u);
  EXPECT_STREQ(info.fileName, "maps/list.txt");
  EXPECT_STREQ(info.url, "https://storage.example/files/list.txt");
  EXPECT_EQ(info.category, 9u);
  EXPECT_EQ(info.metadataLength, 3u);
  EXPECT_EQ(info.metadata[2], 3);
  EXPECT_EQ(info.lastValue, 13u);
  ASSERT_EQ(info.tagCount, 2u);
  EXPECT_EQ(info.tags[0].key, 100u);
  EXPECT_EQ(info.tags[0].value, 101u);
  EXPECT_EQ(info.tags[1].key, 102u);
  EXPECT_EQ(info.tags[1].value, 103u);
  EXPECT_EQ(info.extraValue, 14u);
  EXPECT_EQ(info.extraId, 15u);
}

TEST_F(QvContentResultsTest, ADescriptionPastItsBoundsFailsAndStartsFromNothing) {
  struct Case {
    const char* what;
    WireInfo wire;
    bool ok;
  };
  std::vector<Case> cases;
  cases.push_back({"60 tags fit", WireInfo(), true});
  cases.back().wire.tagElements = 120;
  cases.push_back({"61 tags do not", WireInfo(), false});
  cases.back().wire.tagElements = 122;
  cases.push_back({"a URL of 510 characters", WireInfo(), true});
  cases.back().wire.url = std::string(510, 'u');
  cases.push_back({"a URL of 511", WireInfo(), false});
  cases.back().wire.url = std::string(511, 'u');
  cases.push_back({"a URL longer than its room", WireInfo(), false});
  cases.back().wire.url = std::string(1500, 'u');
  cases.push_back({"a long owner name is cut", WireInfo(), true});
  cases.back().wire.ownerName = std::string(200, 'o');
  cases.push_back({"metadata of 512 bytes", WireInfo(), true});
  cases.back().wire.metadata.assign(512, 7);
  cases.push_back({"metadata past its room", WireInfo(), false});
  cases.back().wire.metadata.assign(600, 7);
  cases.push_back({"the record ends after the URL", WireInfo(), false});
  cases.back().wire.truncateAfterUrl = true;
  for (const Case& c : cases) {
    qvContentFileInfo info;
    // A read starts from nothing: what a previous read left does not stay.
    info.tagCount = 9;
    info.extraId = 99;
    std::memset(info.fileName, 'x', sizeof(info.fileName));
    EXPECT_EQ(info.deserialize(c.wire.Write()), c.ok) << c.what;
    EXPECT_LE(info.tagCount, QV_CONTENT_MAX_TAGS) << c.what;
    EXPECT_LE(info.metadataLength, c.wire.metadata.size()) << c.what;
    EXPECT_LT(std::strlen(info.ownerName), sizeof(info.ownerName)) << c.what;
    EXPECT_LT(std::strlen(info.url), sizeof(info.url)) << c.what;
    if (c.wire.truncateAfterUrl) {
      EXPECT_EQ(info.extraId, 0u);
      EXPECT_EQ(info.tagCount, 0u);
    }
  }
  qvContentFileInfo info;
  EXPECT_FALSE(info.deserialize(qvReference<qvByteBuffer>()));
}

TEST_F(QvContentResultsTest, SmallResultsReadOneValueAndAFailedCheckHoldsTwo) {
  qvReference<qvByteBuffer> good = new qvByteBuffer(64u, true);
  good->writeUInt32(0);
  good = WireInfo::Reread(good);
  qvReference<qvByteBuffer> wrong = new qvByteBuffer(64u, true);
  wrong->writeUInt16(1);
  wrong = WireInfo::Reread(wrong);
  qvCheckedUInt32 checked;
  EXPECT_TRUE(checked.deserialize(good));
  EXPECT_TRUE(checked.valid);
  EXPECT_EQ(checked.getValue(), 0u);
  qvCheckedUInt32 failed;
  EXPECT_FALSE(failed.deserialize(wrong));
  EXPECT_FALSE(failed.valid);
  EXPECT_EQ(failed.getValue(), 2u);

  struct Case {
    uint64_t key, value;
    bool set;
  } pairs[] = {{0, 0, true},
               {QV_UINT64_UNSET - 1, 5, true},
               {QV_UINT64_UNSET, 5, false},
               {5, QV_UINT64_UNSET, false}};
  for (const Case& c : pairs) {
    qvKeyValuePair p;
    p.key = c.key;
    p.value = c.value;
    EXPECT_EQ(p.isSet(), c.set) << c.key << " " << c.value;
  }
  // Serialised and read back, a pair, a count and a 64-bit value are what they were.
  qvReference<qvByteBuffer> b = new qvByteBuffer(64u, true);
  qvKeyValuePair pair;
  pair.key = 3;
  pair.value = 4;
  qvLiveGroupCount count;
  count.groupId = 8;
  count.count = 21;
  qvUInt64Result big;
  big.value = 1ull << 40;
  ASSERT_TRUE(pair.serialize(*b) && count.serialize(*b) && big.serialize(*b));
  b = WireInfo::Reread(b);
  qvKeyValuePair pair2;
  qvLiveGroupCount count2;
  qvUInt64Result big2;
  ASSERT_TRUE(pair2.deserialize(b) && count2.deserialize(b) && big2.deserialize(b));
  EXPECT_EQ(pair2.key, 3u);
  EXPECT_EQ(pair2.value, 4u);
  EXPECT_EQ(count2.groupId, 8u);
  EXPECT_EQ(count2.count, 21u);
  EXPECT_EQ(big2.value, 1ull << 40);
}

using q7test::TakingConnection;

// Where the request's group-id array starts (its header: element tag + 100, then the count at 6).
size_t FindIdArray(const std::vector<uint8_t>& bytes, uint32_t count) {
  for (size_t i = 0; i + QV_ARRAY_HEADER_SIZE <= bytes.size(); i++) {
    uint32_t n;
    std::memcpy(&n, &bytes[i + 6], 4);
    if (bytes[i] == QV_ARRAY_TAG_OFFSET + QV_TYPE_UINT32 && n == count) return i;
  }
  return std::string::npos;
}

TEST_F(QvContentResultsTest, LiveGroupRequestsCarryTheIdsUntaggedAndBindTheCounts) {
  qvReference<TakingConnection> connection = new TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvLiveGroupsService service(&manager);
  const uint32_t ids[] = {7, 0x01020304, 9};
  qvReference<qvRemoteTask> report = service.reportGroups(ids, 3);
  ASSERT_TRUE(report);
  qvLiveGroupCount counts[4];
  qvReference<qvRemoteTask> read = service.getGroupCounts(ids, 3, counts, 4);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getResults(), static_cast<qvTaskResult*>(&counts[0]));
  ASSERT_EQ(connection->sent.size(), 2u);
  for (const std::vector<uint8_t>& bytes : connection->sent) {
    const size_t at = FindIdArray(bytes, 3);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(bytes.size(), at + QV_ARRAY_HEADER_SIZE + 12);
    uint32_t second;
    std::memcpy(&second, &bytes[at + QV_ARRAY_HEADER_SIZE + 4], 4);
    EXPECT_EQ(second, 0x01020304u);  // untagged: the ids follow each other directly
  }
  // No manager, or ids missing for a count: nothing is sent.
  qvLiveGroupsService unconnected(nullptr);
  EXPECT_FALSE(unconnected.reportGroups(ids, 3));
  EXPECT_FALSE(service.reportGroups(nullptr, 2));
  EXPECT_EQ(connection->sent.size(), 2u);
}

}  // namespace
