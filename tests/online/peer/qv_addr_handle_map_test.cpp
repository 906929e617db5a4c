#include "online/peer/qv_addr_handle_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_session_key_values.h"

namespace {

struct Value : qvReferencable {
  explicit Value(int n) : n(n) {}
  int n;
};

class AddrHandleMapTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    peer = new qvPeerAddress();
    ASSERT_TRUE(peer->initFromAddresses(nullptr, 0, 0, qvSocketAddress("10.0.0.1:3074"), 1));
  }
  void TearDown() override {
    peer.reset();
    QvMemoryTest::TearDown();
  }
  qvAddrHandleRef Handle(uint64_t id) { return new qvAddrHandle(peer, q7test::Id(id)); }
  static int ValueOf(const qvCountedRef& v) { return static_cast<Value*>(v.get())->n; }

  qvReference<qvPeerAddress> peer;
};

TEST_F(AddrHandleMapTest, InitialisationRoundsBucketsAndValidatesTheLoadFactor) {
  struct Case {
    uint32_t request;
    float load;
    uint32_t buckets;
    float usedLoad;
    uint32_t threshold;
  };
  for (const Case& c : {Case{5, 0.75f, 8, 0.75f, 6}, Case{4, 1.5f, 4, 0.75f, 3}, Case{1, 0.0f, 1, 0.75f, 0},
                        Case{16, 1.0f, 16, 1.0f, 16}, Case{1000, 0.5f, QV_ADDR_HANDLE_MAP_MAX_BUCKETS, 0.5f, 64}}) {
    qvAddrHandleMap map(c.request, c.load);
    EXPECT_EQ(map.getBucketCount(), c.buckets) << c.request;
    EXPECT_EQ(map.getLoadFactor(), c.usedLoad) << c.request;
    EXPECT_EQ(map.getThreshold(), c.threshold) << c.request;
  }
}

TEST_F(AddrHandleMapTest, InsertFindEraseAndAPresentKeyKeepsItsValue) {
  qvAddrHandleMap map(4, 0.75f);
  EXPECT_FALSE(map.erase(Handle(1)));
  EXPECT_EQ(map.find(qvAddrHandleRef()), nullptr);
  ASSERT_TRUE(map.insert(Handle(1), new Value(10)));
  // An equal key from another handle object.
  EXPECT_FALSE(map.insert(Handle(1), new Value(11)));
  qvCountedRef out;
  ASSERT_TRUE(map.findValue(Handle(1), out));
  EXPECT_EQ(ValueOf(out), 10);
  EXPECT_FALSE(map.findValue(Handle(2), out));
  EXPECT_FALSE(map.insert(qvAddrHandleRef(), new Value(3)));
  EXPECT_EQ(map.find(qvAddrHandleRef()), nullptr);
  EXPECT_TRUE(map.erase(Handle(1)));
  EXPECT_EQ(map.getCount(), 0u);
  EXPECT_FALSE(map.erase(Handle(1)));
}

TEST_F(AddrHandleMapTest, GrowthDoublesAtTheThresholdAndKeepsEveryEntry) {
  qvAddrHandleMap map(4, 0.75f);
  const std::vector<std::pair<uint32_t, uint32_t>> buckets = {{3, 4}, {4, 8}, {6, 8}, {7, 16}, {12, 16}, {13, 32}};
  uint32_t inserted = 0;
  for (auto [count, expected] : buckets) {
    for (; inserted < count; inserted++) {
      ASSERT_TRUE(map.insert(Handle(100 + inserted), new Value(static_cast<int>(inserted))));
    }
    EXPECT_EQ(map.getBucketCount(), expected) << count;
  }
  std::vector<bool> seen(inserted, false);
  uint32_t walked = 0;
  for (auto* n = map.first(); n; n = map.next(n), walked++) seen[static_cast<uint32_t>(ValueOf(n->value))] = true;
  EXPECT_EQ(walked, inserted);
  for (uint32_t i = 0; i < inserted; i++) EXPECT_TRUE(seen[i]) << i;
}

TEST_F(AddrHandleMapTest, OneBucketIteratesNewestFirst) {
  qvAddrHandleMap map(4, 0.75f);
  // Three keys whose endpoint hashes meet in one of four buckets.
  std::vector<qvAddrHandleRef> same;
  const uint32_t bucket = Handle(0)->getEndpoint().getHash() & 3;
  for (uint64_t id = 0; same.size() < 3; id++) {
    qvAddrHandleRef h = Handle(id);
    if ((h->getEndpoint().getHash() & 3) == bucket) same.push_back(h);
  }
  for (int i = 0; i < 3; i++) ASSERT_TRUE(map.insert(same[i], new Value(i)));
  std::vector<int> order;
  for (auto* n = map.first(); n; n = map.next(n)) order.push_back(ValueOf(n->value));
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST_F(AddrHandleMapTest, AFullPoolRefusesByItsLimitAndClearReleasesEverything) {
  qvReference<Value> watched = new Value(-1);
  {
    qvAddrHandleMap map(4, 0.75f);
    for (uint32_t i = 0; i < QV_ADDR_HANDLE_MAP_MAX_ENTRIES; i++) ASSERT_TRUE(map.insert(Handle(i), watched.get()));
    EXPECT_FALSE(map.insert(Handle(9999), new Value(0)));
    EXPECT_EQ(watched->getReferenceCount(), QV_ADDR_HANDLE_MAP_MAX_ENTRIES + 1);
    map.clear();
    EXPECT_EQ(watched->getReferenceCount(), 1u);
    EXPECT_EQ(map.first(), nullptr);
    ASSERT_TRUE(map.insert(Handle(1), watched.get()));
  }
  EXPECT_EQ(watched->getReferenceCount(), 1u);
}

}  // namespace
