/*
 * Moves packets within the process through two fixed rings and one queue, all held in `s_loop`. A
 * send from the server side lands in the client ring and a send from the client side in the server
 * ring; the matching read copies the oldest usable slot into the caller's message and builds a
 * loopback address for it. The queue also keeps the packet's sender address and guards each slot
 * with a flag.
 */
#include "net/net_loopback.h"

#include <atomic>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_hooks.h"

namespace {

// `source` comes back as the port of the address that NET_RingRead builds.
struct LoopbackSlot {
  uint8_t data[NET_LOOPBACK_PACKET_SIZE];
  uint32_t length;
  uint32_t source;
};

// The writer fills a slot before publishing it by incrementing `send`; a writer more than a
// ring ahead overwrites unread slots, and the reader skips to the oldest that can be valid.
template <int N>
struct LoopbackRing {
  LoopbackSlot slots[N];
  // Apart, so that the writer's and the reader's index do not share a cache line.
  alignas(64) std::atomic<uint32_t> send;
  alignas(64) std::atomic<uint32_t> get;
};

struct QueuedPacket {
  NetAdr from;
  uint8_t data[NET_LOOPBACK_PACKET_SIZE];
  uint32_t length;
};

struct NetLoopbackGlobals {
  LoopbackRing<NET_CLIENT_LOOPBACK_SLOTS> clientRing;
  LoopbackRing<NET_SERVER_LOOPBACK_SLOTS> serverRing;
  QueuedPacket queue[NET_QUEUED_PACKET_SLOTS];
  std::atomic<uint32_t> queueFlags[NET_QUEUED_PACKET_SLOTS];  // 0 free, 1 held
  std::atomic<uint32_t> queueRead;
  std::atomic<uint32_t> queueWrite;
};

NetLoopbackGlobals s_loop;

// A length out of range returns before `send` moves, so nothing is published. The release
// increment after the copy makes the slot's bytes visible to a reader that acquires the new
// `send`.
template <int N>
void NET_RingWrite(LoopbackRing<N>* ring, int length, const void* data, uint32_t source) {
  if (length < 0 || length > NET_LOOPBACK_PACKET_SIZE) return;
  LoopbackSlot& slot = ring->slots[ring->send.load(std::memory_order_relaxed) % N];
  std::memcpy(slot.data, data, static_cast<size_t>(length));
  slot.length = static_cast<uint32_t>(length);
  slot.source = source;
  ring->send.fetch_add(1, std::memory_order_release);
}

// A packet longer than the caller's message is consumed and dropped.
bool NET_CopyIntoMsg(NetMsg* msg, const uint8_t* data, uint32_t length) {
  if (static_cast<int64_t>(length) > msg->maxsize) return false;
  std::memcpy(msg->data, data, length);
  msg->cursize = static_cast<int>(length);
  msg->readcount = 0;
  msg->bit = 0;
  msg->overflowed = 0;
  return true;
}

// The signed difference of the indices is the number of unread packets. With 12 slots, `send` 20
// and `get` 5, the difference 15 exceeds 12, so `get` jumps to 8 and packets 5 to 7 are lost. An
// oversized packet does not end the read: the loop takes the next one and returns false only on an
// empty ring.
template <int N>
bool NET_RingRead(LoopbackRing<N>* ring, NetAdr* from, NetMsg* msg) {
  for (;;) {
    uint32_t send = ring->send.load(std::memory_order_acquire);
    uint32_t get = ring->get.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(send - get) > N) {
      get = send - N;
      ring->get.store(get, std::memory_order_relaxed);
    }
    if (static_cast<int32_t>(send - get) <= 0) return false;
    ring->get.fetch_add(1, std::memory_order_relaxed);
    const LoopbackSlot& slot = ring->slots[get % N];
    std::memset(from, 0, sizeof(*from));
    NET_SetAddressType(from, NA_LOOPBACK);
    from->port = static_cast<uint16_t>(slot.source);
    if (NET_CopyIntoMsg(msg, slot.data, slot.length)) return true;
  }
}

}  // namespace

int NET_SourceForLocalClient(int localClient) {
  return localClient;
}

int NET_LocalClientForSource(int source) {
  return g_netHooks.localClientForController(source);
}

// Packets for the client carry the destination's port, packets for the server the sender's source
// number.
void NET_SendLoopPacket(int source, int length, const void* data, const NetAdr& to) {
  if (source >= NETSRC_SERVER) {
    NET_RingWrite(&s_loop.clientRing, length, data, to.port);
  } else {
    NET_RingWrite(&s_loop.serverRing, length, data, static_cast<uint32_t>(source));
  }
}

bool NET_GetLoopPacket(int source, NetAdr* from, NetMsg* msg) {
  if (source == NETSRC_SERVER) return NET_RingRead(&s_loop.serverRing, from, msg);
  if (source == NETSRC_CLIENT) return NET_RingRead(&s_loop.clientRing, from, msg);
  return false;
}

bool NET_GetClientLoopPacket(int localClient, NetAdr* from, NetMsg* msg) {
  return NET_GetLoopPacket(NET_SourceForLocalClient(localClient), from, msg);
}

void NET_FlushServerLoopback() {
  s_loop.serverRing.get.store(s_loop.serverRing.send.load());
}

void NET_ResetClientLoopback(int) {
  s_loop.clientRing.get.store(s_loop.clientRing.send.load());
}

// `queueWrite` advances only after the copy, so a packet is counted once it is complete.
void NET_QueueConnectionlessPacket(const NetAdr& from, const NetMsg* msg) {
  if (msg->cursize < 0 || msg->cursize > NET_LOOPBACK_PACKET_SIZE) return;
  uint32_t s = s_loop.queueWrite.load() & (NET_QUEUED_PACKET_SLOTS - 1);
  // The reader holds a slot only while it copies it out.
  for (;;) {
    uint32_t expected = 0;
    if (s_loop.queueFlags[s].load() == 0 && s_loop.queueFlags[s].compare_exchange_strong(expected, 1)) break;
    Sys_Sleep(0);
  }
  QueuedPacket& slot = s_loop.queue[s];
  std::memcpy(slot.data, msg->data, static_cast<size_t>(msg->cursize));
  slot.length = static_cast<uint32_t>(msg->cursize);
  slot.from = from;
  s_loop.queueFlags[s].store(0);
  s_loop.queueWrite.fetch_add(1);
}

bool NET_ReadQueuedPacket(NetAdr* from, NetMsg* msg) {
  uint32_t write = s_loop.queueWrite.load();
  uint32_t read = s_loop.queueRead.load();
  // With `queueWrite` 21 and `queueRead` 3, the gap of 18 exceeds the 16 slots, so reading resumes
  // at 5.
  if (static_cast<int32_t>(write - read) > NET_QUEUED_PACKET_SLOTS) {
    read = write - NET_QUEUED_PACKET_SLOTS;
    s_loop.queueRead.store(read);
  }
  if (static_cast<int32_t>(write - read) <= 0) return false;
  uint32_t s = read & (NET_QUEUED_PACKET_SLOTS - 1);
  uint32_t expected = 0;
  // A held slot counts as nothing to read; the index stays put and a later call retries it.
  if (!s_loop.queueFlags[s].compare_exchange_strong(expected, 1)) return false;
  // The private copy lets the slot's flag drop before the caller's message is filled.
  static thread_local QueuedPacket copy;
  copy = s_loop.queue[s];
  s_loop.queueFlags[s].store(0);
  s_loop.queueRead.fetch_add(1);
  *from = copy.from;
  // A packet longer than the caller's message is dropped; the next one is taken instead.
  return NET_CopyIntoMsg(msg, copy.data, copy.length) || NET_ReadQueuedPacket(from, msg);
}
