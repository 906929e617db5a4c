#include "online/peer/qv_key_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_memory.h"
#include "qv_session_key_values.h"

namespace {

using q7test::Id;
using q7test::Key;

// Records what it is told and whether the key was still there then.
class RecordingListener : public qvKeyStoreListener {
 public:
  explicit RecordingListener(qvKeyStore& store) : m_store(store) {}
  void keyRevoked(const qvSessionKeyId& keyId) override {
    revoked.push_back(keyId);
    presentWhenTold.push_back(m_store.contains(keyId));
  }
  std::vector<qvSessionKeyId> revoked;
  std::vector<bool> presentWhenTold;

 private:
  qvKeyStore& m_store;
};

// The middleware's allocator hooked to malloc for each test, counting what stays allocated.
int s_liveBlocks = 0;

class KeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_allocate = qvMemory::getAllocateHook();
    m_deallocate = qvMemory::getDeallocateHook();
    s_liveBlocks = 0;
    qvMemory::setAllocateHook([](size_t size) -> void* {
      s_liveBlocks++;
      return malloc(size ? size : 1);
    });
    qvMemory::setDeallocateHook([](void* p) {
      if (p) s_liveBlocks--;
      free(p);
    });
  }
  void TearDown() override {
    EXPECT_EQ(s_liveBlocks, 0) << "key store blocks left allocated";
    qvMemory::setAllocateHook(m_allocate);
    qvMemory::setDeallocateHook(m_deallocate);
  }

 private:
  qvMemory::AllocateHook m_allocate = nullptr;
  qvMemory::DeallocateHook m_deallocate = nullptr;
};

TEST_F(KeyStoreTest, ASecondRegistrationKeepsTheFirstKey) {
  qvKeyStore store;
  EXPECT_TRUE(store.registerKey(Id(1), Key(0xAA)));
  EXPECT_FALSE(store.registerKey(Id(1), Key(0xBB)));
  qvSessionKey out;
  ASSERT_TRUE(store.getKey(Id(1), out));
  EXPECT_EQ(out.bytes[0], 0xAA);
  EXPECT_EQ(store.getCount(), 1u);
  EXPECT_FALSE(store.getKey(Id(2), out));
  EXPECT_FALSE(store.contains(Id(2)));
}

TEST_F(KeyStoreTest, UnregisteringTellsTheListenerWhileTheKeyIsStillThere) {
  qvKeyStore store;
  RecordingListener listener(store);
  store.setListener(&listener);
  store.registerKey(Id(7), Key(1));
  EXPECT_FALSE(store.unregisterKey(Id(8)));
  EXPECT_TRUE(listener.revoked.empty());
  EXPECT_TRUE(store.unregisterKey(Id(7)));
  ASSERT_EQ(listener.revoked.size(), 1u);
  EXPECT_EQ(listener.revoked[0], Id(7));
  EXPECT_TRUE(listener.presentWhenTold[0]);
  EXPECT_FALSE(store.contains(Id(7)));
  EXPECT_FALSE(store.unregisterKey(Id(7)));
  EXPECT_EQ(listener.revoked.size(), 1u);
}

TEST_F(KeyStoreTest, ClearTellsEveryIdInMapOrderOrNothingWithoutAListener) {
  qvKeyStore store;
  for (uint64_t id : {1, 2, 5}) store.registerKey(Id(id), Key(static_cast<uint8_t>(id)));
  RecordingListener listener(store);
  store.setListener(&listener);
  store.clear();
  EXPECT_EQ(store.getCount(), 0u);
  std::vector<uint32_t> buckets;
  for (const qvSessionKeyId& id : listener.revoked) buckets.push_back(qvKeyStoreHash::hashKeyId(id) & 3);
  ASSERT_EQ(buckets.size(), 3u);
  EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
  store.setListener(nullptr);
  store.registerKey(Id(9), Key(9));
  store.clear();
  EXPECT_FALSE(store.contains(Id(9)));
  EXPECT_EQ(listener.revoked.size(), 3u);
}

TEST_F(KeyStoreTest, TheFourthKeyDoublesTheBuckets) {
  qvKeyStore store;
  // Thresholds: 3 of 4 buckets, 6 of 8.
  const uint32_t expectedBuckets[] = {4, 4, 4, 8, 8, 8, 16, 16};
  for (uint32_t i = 0; i < std::size(expectedBuckets); i++) {
    ASSERT_TRUE(store.registerKey(Id(100 + i * 977), Key(static_cast<uint8_t>(i))));
    EXPECT_EQ(store.getBucketCount(), expectedBuckets[i]) << "after key " << i + 1;
  }
  // Every key is still found after the moves.
  for (uint32_t i = 0; i < std::size(expectedBuckets); i++) {
    qvSessionKey out;
    ASSERT_TRUE(store.getKey(Id(100 + i * 977), out));
    EXPECT_EQ(out.bytes[0], i);
  }
}

TEST(KeyStoreHashTest, IdsHashAsFnv1WithoutOffsetBasis) {
  struct Case {
    uint8_t bytes[8];
    uint32_t hash;
  };
  // h = b0, then h = h * 16777619 ^ b for the other seven, in 32 bits.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 5}, 5},
      {{0, 0, 0, 0, 0, 0, 1, 0}, 16777619},
      {{1, 0, 0, 0, 0, 0, 0, 0}, 0x34555CFBu},  // 16777619^7 mod 2^32, computed in Python
  };
  for (const Case& c : cases) {
    qvSessionKeyId id;
    std::memcpy(id.bytes, c.bytes, 8);
    EXPECT_EQ(qvKeyStoreHash::hashKeyId(id), c.hash);
  }
}

TEST(KeyStoreGenerateTest, FreshKeysDifferAndAreNotUnset) {
  qvSessionKeyId a, b;
  qvSessionKey ka, kb;
  ASSERT_TRUE(qvKeyStore::generateKey(a, ka));
  ASSERT_TRUE(qvKeyStore::generateKey(b, kb));
  EXPECT_NE(a, b);
  EXPECT_NE(0, std::memcmp(ka.bytes, kb.bytes, sizeof(ka.bytes)));
  EXPECT_NE(a, qvSessionKeyId());
}

}  // namespace
