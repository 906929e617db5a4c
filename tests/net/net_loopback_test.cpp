/*
 * Exercises the in-process packet paths: one ring towards the server, one towards the client, and
 * a separate queue of connectionless packets. Tests number their packets in the first byte, send a
 * known count and read until nothing is left, so loss and order show up as a list of numbers. The
 * rings and the queue outlive a test, which is why the fixture empties them before and after each
 * one. The last test runs a writer and a reader on the server ring at the same time.
 */
#include "net/net_loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "net/msg.h"

namespace {

NetAdr LoopbackTo(uint16_t localClient) {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  a.port = localClient;
  return a;
}

class NetLoopback : public ::testing::Test {
 protected:
  void SetUp() override { Drain(); }
  void TearDown() override { Drain(); }
  // The rings can be skipped in one call, but the queue is emptied by reading it. It holds 16
  // packets, so 64 tries are ample, and the bound keeps a reader that never reports empty from
  // hanging the run.
  static void Drain() {
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    NetMsg msg{};
    NetAdr from{};
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    for (int i = 0; i < 64; i++) {
      MSG_Init(&msg, buffer, sizeof(buffer));
      if (!NET_ReadQueuedPacket(&from, &msg)) break;
    }
  }
  // Reads every packet of a source; each packet's first byte is its number.
  static std::vector<int> ReadAll(int source, std::vector<NetAdr>* froms = nullptr) {
    std::vector<int> got;
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    NetMsg msg{};
    NetAdr from{};
    // The limit lies above the 64 packets of the larger ring, so a full ring is read to its end.
    for (int i = 0; i < 100; i++) {
      MSG_Init(&msg, buffer, sizeof(buffer));
      if (!NET_GetLoopPacket(source, &from, &msg)) break;
      got.push_back(buffer[0]);
      if (froms) froms->push_back(from);
    }
    return got;
  }
  static std::vector<int> Range(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; i++) v.push_back(first + i);
    return v;
  }
};

// A packet lands in the ring of the side opposite its sender. The client ring holds 12 and the
// server ring 64, and one packet more overwrites the oldest: 13 sent leaves 1 to 12. Each case
// reads its ring empty, so the next one starts with nothing waiting.
TEST_F(NetLoopback, RingsKeepTheNewestOfTheirSize) {
  struct Case {
    const char* name;
    int sender;
    int reader;
    int sent;
    std::vector<int> received;
  };
  const Case cases[] = {
      {"twelve into the client ring", NETSRC_SERVER, NETSRC_CLIENT, 12, Range(0, 12)},
      {"thirteen into the client ring lose the first", NETSRC_SERVER, NETSRC_CLIENT, 13, Range(1, 12)},
      {"sixty-four into the server ring", NETSRC_CLIENT, NETSRC_SERVER, 64, Range(0, 64)},
      {"sixty-five into the server ring lose the first", NETSRC_CLIENT, NETSRC_SERVER, 65, Range(1, 64)},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.sent; i++) {
      uint8_t packet[3] = {static_cast<uint8_t>(i), 1, 2};
      NET_SendLoopPacket(c.sender, sizeof(packet), packet, LoopbackTo(0));
    }
    EXPECT_EQ(ReadAll(c.reader), c.received) << c.name;
    EXPECT_TRUE(ReadAll(c.reader).empty()) << c.name;
  }
}

// The port's meaning depends on the ring: a packet for the server carries the sending source, one
// for the client carries the local client it was addressed to, here 3.
TEST_F(NetLoopback, SenderAddresses) {
  uint8_t packet[5] = {1, 2, 3, 4, 5};
  NET_SendLoopPacket(NETSRC_CLIENT, sizeof(packet), packet, LoopbackTo(0));
  NET_SendLoopPacket(NETSRC_SERVER, sizeof(packet), packet, LoopbackTo(3));
  std::vector<NetAdr> fromServerRing, fromClientRing;
  ASSERT_EQ(ReadAll(NETSRC_SERVER, &fromServerRing).size(), 1u);
  ASSERT_EQ(ReadAll(NETSRC_CLIENT, &fromClientRing).size(), 1u);
  EXPECT_EQ(fromServerRing[0].type, static_cast<uint32_t>(NA_LOOPBACK));
  EXPECT_EQ(fromServerRing[0].port, NETSRC_CLIENT);  // the sending source
  EXPECT_EQ(fromServerRing[0].registryIndex, NET_LOCAL_REGISTRY_INDEX);
  EXPECT_EQ(fromClientRing[0].type, static_cast<uint32_t>(NA_LOOPBACK));
  EXPECT_EQ(fromClientRing[0].port, 3);  // the local client it was sent to
}

TEST_F(NetLoopback, OtherSourcesAndOversizedPackets) {
  uint8_t packet[NET_LOOPBACK_PACKET_SIZE + 1] = {};
  NET_SendLoopPacket(NETSRC_CLIENT, 4, packet, LoopbackTo(0));
  NetMsg msg{};
  NetAdr from{};
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  MSG_Init(&msg, buffer, sizeof(buffer));
  // Source 2 has no ring. The call must fail without consuming the client's packet, which the next
  // read still finds.
  EXPECT_FALSE(NET_GetLoopPacket(2, &from, &msg));
  EXPECT_EQ(ReadAll(NETSRC_SERVER).size(), 1u);

  // Longer than a slot: dropped, never copied past it.
  NET_SendLoopPacket(NETSRC_CLIENT, NET_LOOPBACK_PACKET_SIZE + 1, packet, LoopbackTo(0));
  NET_SendLoopPacket(NETSRC_CLIENT, NET_LOOPBACK_PACKET_SIZE, packet, LoopbackTo(0));
  MSG_Init(&msg, buffer, sizeof(buffer));
  ASSERT_TRUE(NET_GetLoopPacket(NETSRC_SERVER, &from, &msg));
  EXPECT_EQ(msg.cursize, NET_LOOPBACK_PACKET_SIZE);

  // Longer than the reader's message: skipped for the next one.
  uint8_t small[8];
  NET_SendLoopPacket(NETSRC_CLIENT, 20, packet, LoopbackTo(0));
  // Marks the second packet after the first has been sent with 0 in front, so a 9 proves that one
  // call passed over the 20-byte packet.
  packet[0] = 9;
  NET_SendLoopPacket(NETSRC_CLIENT, 4, packet, LoopbackTo(0));
  MSG_Init(&msg, small, sizeof(small));
  ASSERT_TRUE(NET_GetLoopPacket(NETSRC_SERVER, &from, &msg));
  EXPECT_EQ(msg.cursize, 4);
  EXPECT_EQ(small[0], 9);
}

TEST_F(NetLoopback, FlushAndResetSkipWhatIsWaiting) {
  uint8_t packet[1] = {0};
  NET_SendLoopPacket(NETSRC_CLIENT, 1, packet, LoopbackTo(0));
  NET_SendLoopPacket(NETSRC_SERVER, 1, packet, LoopbackTo(0));
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
  EXPECT_TRUE(ReadAll(NETSRC_SERVER).empty());
  EXPECT_TRUE(ReadAll(NETSRC_CLIENT).empty());
  NetMsg msg{};
  NetAdr from{};
  uint8_t buffer[16];
  MSG_Init(&msg, buffer, sizeof(buffer));
  // Skipping must not stop the ring from working: a packet sent afterwards still arrives.
  NET_SendLoopPacket(NETSRC_SERVER, 1, packet, LoopbackTo(0));
  EXPECT_TRUE(NET_GetClientLoopPacket(0, &from, &msg));
  EXPECT_EQ(NET_LocalClientForSource(NET_SourceForLocalClient(0)), 0);
}

TEST_F(NetLoopback, QueueKeepsTheNewestSixteen) {
  struct Case {
    const char* name;
    int queued;
    std::vector<int> read;
  };
  const Case cases[] = {
      {"sixteen", 16, Range(0, 16)},
      {"seventeen lose the oldest", 17, Range(1, 16)},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.queued; i++) {
      uint8_t data[2] = {static_cast<uint8_t>(i), 0xEE};
      NetMsg msg{};
      MSG_Init(&msg, data, sizeof(data));
      // The bytes were placed in the buffer directly and not written through the message, so its
      // length is set by hand.
      msg.cursize = 2;
      // The port repeats the packet's number, which lets the reader check that address and data
      // stay paired.
      NetAdr from = LoopbackTo(static_cast<uint16_t>(i));
      NET_QueueConnectionlessPacket(from, &msg);
    }
    std::vector<int> got;
    for (int i = 0; i < 40; i++) {
      uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
      NetMsg msg{};
      MSG_Init(&msg, buffer, sizeof(buffer));
      NetAdr from{};
      if (!NET_ReadQueuedPacket(&from, &msg)) break;
      EXPECT_EQ(msg.cursize, 2) << c.name;
      EXPECT_EQ(from.port, buffer[0]) << c.name;
      got.push_back(buffer[0]);
    }
    EXPECT_EQ(got, c.read) << c.name;
  }
}

TEST_F(NetLoopback, ServerRingBetweenTwoThreadsArrivesInOrder) {
  // The reader keeps up (the writer waits for it), so nothing may be lost or reordered.
  constexpr int kPackets = 5000;
  std::atomic<int> consumed{0};
  std::thread writer([&] {
    for (int i = 0; i < kPackets; i++) {
      while (i - consumed.load() >= NET_SERVER_LOOPBACK_SLOTS - 1) std::this_thread::yield();
      uint32_t value = static_cast<uint32_t>(i);
      NET_SendLoopPacket(NETSRC_CLIENT, sizeof(value), &value, LoopbackTo(0));
    }
  });
  int expected = 0;
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  NetMsg msg{};
  NetAdr from{};
  while (expected < kPackets) {
    MSG_Init(&msg, buffer, sizeof(buffer));
    if (!NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) {
      std::this_thread::yield();
      continue;
    }
    uint32_t value = 0;
    std::memcpy(&value, buffer, sizeof(value));
    if (value != static_cast<uint32_t>(expected)) {
      ADD_FAILURE() << "packet " << value << " where " << expected << " was due";
      // Makes the difference in the writer's wait negative, so it runs to its end; without this
      // the join below could block forever.
      consumed.store(kPackets * 2);  // release the writer
      break;
    }
    consumed.store(++expected);
  }
  // The writer uses locals of this test by reference, and destroying a thread that is still
  // joinable ends the process.
  writer.join();
}

}  // namespace
