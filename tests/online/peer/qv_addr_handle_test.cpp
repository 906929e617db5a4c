#include "online/peer/qv_addr_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_session_key_values.h"

namespace {

// Counts the middleware's blocks, so that a handle or table array left behind shows.
using CountedMemory = q7test::QvMemoryTest;

using q7test::Id;

qvSocketAddress At(const char* text) {
  return qvSocketAddress(text);
}

// A remote machine's record as it arrives from the wire (not this machine's).
qvReference<qvPeerAddress> Remote(const char* publicAddress) {
  qvPeerAddress made;
  EXPECT_TRUE(made.initFromAddresses(nullptr, 0, 0, At(publicAddress), QV_NAT_OPEN));
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  EXPECT_TRUE(made.serialize(bytes, sizeof(bytes)));
  qvReference<qvPeerAddress> remote = new qvPeerAddress();
  EXPECT_TRUE(remote->deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, sizeof(bytes)));
  return remote;
}

// This machine's own record.
qvReference<qvPeerAddress> Own() {
  qvReference<qvPeerAddress> own = new qvPeerAddress();
  EXPECT_TRUE(own->initFromAddresses(nullptr, 0, 0, At("192.168.1.2:3074"), QV_NAT_OPEN));
  return own;
}

std::string Text(const qvAddrHandleRef& handle, size_t size, size_t* length) {
  std::vector<char> buffer(size + 1, '#');
  *length = qvAddrHandle::toString(handle, size ? buffer.data() : nullptr, size);
  return size ? std::string(buffer.data()) : std::string();
}

using AddrHandleTest = CountedMemory;

TEST_F(AddrHandleTest, HandlesOfTheSameRecordAndKeyIdAreEqual) {
  qvReference<qvPeerAddress> a = Remote("10.0.0.1:1000");
  qvReference<qvPeerAddress> sameBytes = Remote("10.0.0.1:1000");
  qvReference<qvPeerAddress> other = Remote("10.0.0.2:1000");
  struct Case {
    const char* name;
    qvReference<qvPeerAddress> peerB;
    uint64_t idB;
    bool equal;
  } cases[] = {
      {"same record, same id", a, 7, true},
      {"an equal record, same id", sameBytes, 7, true},
      {"same record, other id", a, 8, false},
      {"other record, same id", other, 7, false},
  };
  for (const Case& c : cases) {
    qvAddrHandleRef x = new qvAddrHandle(a, Id(7));
    qvAddrHandleRef y = new qvAddrHandle(c.peerB, Id(c.idB));
    EXPECT_EQ(*x == *y, c.equal) << c.name;
  }
}

TEST_F(AddrHandleTest, NewHandleResolvesOnlyWhenItsAddressIsSet) {
  qvAddrHandleRef h = new qvAddrHandle(Remote("10.0.0.1:1000"), Id(1));
  EXPECT_EQ(h->getStatus(), QV_HANDLE_RESOLVING);
  EXPECT_FALSE(h->getRealAddress().isValid());
  h->setStatus(QV_HANDLE_ABANDONED);
  h->setRealAddress(At("10.0.0.9:2000"));
  EXPECT_EQ(h->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(h->getRealAddress(), At("10.0.0.9:2000"));
}

TEST_F(AddrHandleTest, TextNamesTheHandleAndCountsTheWholeText) {
  qvAddrHandleRef null;
  qvAddrHandleRef remote = new qvAddrHandle(Remote("10.0.0.1:1000"), Id(1));
  qvAddrHandleRef local = new qvAddrHandle(Own(), Id(1));
  qvAddrHandleRef resolvedLocal = new qvAddrHandle(Own(), Id(2));
  resolvedLocal->setRealAddress(At("10.1.2.3:3074"));
  qvAddrHandleRef noRecord = new qvAddrHandle(nullptr, Id(3));
  struct Case {
    const qvAddrHandleRef* handle;
    size_t size;
    const char* text;
    size_t length;
  } cases[] = {
      {&null, 10, "Null addr", 20},
      {&null, 64, "Null addr handle ref", 20},
      {&null, 0, "", 20},
      {&remote, 64, "not resolved", 12},
      {&noRecord, 64, "not resolved", 12},
      {&local, 64, "loopback", 8},
      {&local, 1, "", 8},
      {&resolvedLocal, 64, "10.1.2.3:3074", 13},
      {&resolvedLocal, 6, "10.1.", 13},
  };
  for (const Case& c : cases) {
    size_t length = 0;
    EXPECT_EQ(Text(*c.handle, c.size, &length), c.text) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

TEST_F(AddrHandleTest, EndpointPartsAreCountedCopies) {
  qvReference<qvPeerAddress> peer = Remote("10.0.0.1:1000");
  qvAddrHandleRef h = new qvAddrHandle(peer, Id(42));
  qvReference<qvPeerAddress> out = Remote("10.0.0.5:5");
  qvSessionKeyId id = Id(0);
  EXPECT_FALSE(qvAddrHandle::getEndpointParts(qvAddrHandleRef(), out, id));
  EXPECT_NE(out.get(), peer.get());
  const uint32_t before = peer->getReferenceCount();
  ASSERT_TRUE(qvAddrHandle::getEndpointParts(h, out, id));
  EXPECT_EQ(out.get(), peer.get());
  EXPECT_EQ(peer->getReferenceCount(), before + 1);
  EXPECT_EQ(id, Id(42));
  qvAddrHandle::initNull(h);
  EXPECT_TRUE(h.isNull());
}

class AddrHandleTableTest : public CountedMemory {
 protected:
  void TearDown() override {
    table.destroy();
    CountedMemory::TearDown();
  }
  qvAddrHandleRef Add(const char* address, uint64_t id) {
    qvAddrHandleRef h;
    EXPECT_EQ(table.findOrAdd(Remote(address), Id(id), h), 1);
    return h;
  }
  qvAddrHandleTable table;
};

TEST_F(AddrHandleTableTest, CapacityDoublesOnAppendAndHalvesWhenMostlyEmpty) {
  const uint32_t afterAppend[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (uint32_t i = 0; i < 9; i++) {
    Add("10.0.0.1:1000", i);
    EXPECT_EQ(table.getCount(), i + 1);
    EXPECT_EQ(table.getCapacity(), afterAppend[i]) << "append " << i + 1;
  }
  // Capacity at each count as entries leave from the end.
  const uint32_t afterRemoval[] = {2, 4, 8, 8, 16, 16, 16, 16, 16};
  for (uint32_t count = 8;; count--) {
    table.removeLast();
    EXPECT_EQ(table.getCount(), count);
    EXPECT_EQ(table.getCapacity(), afterRemoval[count]) << "count " << count;
    if (count == 0) break;
  }
  table.removeLast();
  EXPECT_EQ(table.getCount(), 0u);
}

TEST_F(AddrHandleTableTest, FindOrAddReturnsTheHandleOfAKnownEndpoint) {
  qvAddrHandleRef first = Add("10.0.0.1:1000", 1);
  qvAddrHandleRef again = Add("10.0.0.1:1000", 1);
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(table.getCount(), 1u);
  qvAddrHandleRef otherKey = Add("10.0.0.1:1000", 2);
  EXPECT_NE(otherKey.get(), first.get());
  EXPECT_EQ(table.getCount(), 2u);

  qvAddrHandleRef found;
  EXPECT_TRUE(table.find(qvEndpoint(Remote("10.0.0.1:1000"), Id(2)), found));
  EXPECT_EQ(found.get(), otherKey.get());
  qvAddrHandleRef missing;
  EXPECT_FALSE(table.find(qvEndpoint(Remote("10.0.0.3:1000"), Id(2)), missing));
  EXPECT_TRUE(missing.isNull());
}

TEST_F(AddrHandleTableTest, RemovalClosesTheHandleAndMovesTheLastEntryIntoItsSlot) {
  qvAddrHandleRef a = Add("10.0.0.1:1000", 1);
  qvAddrHandleRef b = Add("10.0.0.2:1000", 1);
  qvAddrHandleRef c = Add("10.0.0.3:1000", 1);
  qvAddrHandleRef d = Add("10.0.0.4:1000", 1);
  // An equal handle made elsewhere removes the table's entry.
  qvAddrHandleRef equalToA = new qvAddrHandle(Remote("10.0.0.1:1000"), Id(1));
  EXPECT_TRUE(table.remove(equalToA));
  EXPECT_EQ(equalToA->getStatus(), QV_HANDLE_CLOSED);
  ASSERT_EQ(table.getCount(), 3u);
  EXPECT_EQ(table.at(0), d.get());
  EXPECT_EQ(table.at(1), b.get());
  EXPECT_EQ(table.at(2), c.get());

  qvAddrHandleRef stranger = new qvAddrHandle(Remote("10.0.0.9:1000"), Id(1));
  EXPECT_FALSE(table.remove(stranger));
  EXPECT_EQ(stranger->getStatus(), QV_HANDLE_CLOSED);
  EXPECT_FALSE(table.remove(qvAddrHandleRef()));
  EXPECT_EQ(table.getCount(), 3u);

  // The table's own reference passed in: the handle outlives its entry.
  qvAddrHandleRef onlyHeldByTable;
  EXPECT_EQ(table.findOrAdd(Remote("10.0.0.8:1000"), Id(5), onlyHeldByTable), 1);
  qvAddrHandle* raw = onlyHeldByTable.get();
  onlyHeldByTable.reset();
  qvAddrHandleRef tableRef = raw;
  EXPECT_TRUE(table.remove(tableRef));
  EXPECT_EQ(tableRef->getStatus(), QV_HANDLE_CLOSED);

  table.removeAt(3);  // past the count
  EXPECT_EQ(table.getCount(), 3u);
}

TEST_F(AddrHandleTableTest, LostAddressClosesEveryHandleResolvedToIt) {
  qvAddrHandleRef a = Add("10.0.0.1:1000", 1);
  qvAddrHandleRef b = Add("10.0.0.2:1000", 1);
  qvAddrHandleRef c = Add("10.0.0.3:1000", 1);
  a->setRealAddress(At("10.9.9.9:4000"));
  b->setRealAddress(At("10.9.9.9:4001"));
  c->setRealAddress(At("10.9.9.9:4000"));
  EXPECT_FALSE(table.markLostByAddress(At("10.9.9.8:4000")));
  EXPECT_TRUE(table.markLostByAddress(At("10.9.9.9:4000")));
  EXPECT_EQ(a->getStatus(), QV_HANDLE_CLOSED);
  EXPECT_EQ(b->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(c->getStatus(), QV_HANDLE_CLOSED);
  EXPECT_EQ(table.getCount(), 3u);
}

TEST_F(AddrHandleTableTest, DestroyReleasesEveryHandle) {
  qvAddrHandle* raw;
  {
    qvAddrHandleRef h = Add("10.0.0.1:1000", 1);
    raw = h.get();
    EXPECT_EQ(raw->getReferenceCount(), 2u);
  }
  EXPECT_EQ(raw->getReferenceCount(), 1u);
  table.destroy();
  EXPECT_EQ(table.getCount(), 0u);
  EXPECT_EQ(table.getCapacity(), 0u);
  EXPECT_EQ(table.at(0), nullptr);
}

}  // namespace
