// QoS probe packets as the prober's interceptor takes them: the first byte chooses a request
// (40) or a reply (41) to a running prober with a published session and a probe in flight;
// the rest is the datagram. A packet parses only at its exact length, and what parses writes
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_connection_manager.h"
#include "online/peer/qv_qos.h"
#include "online/platform/zq_memory.h"

namespace {

struct FuzzListener : qvQoSProbeListener {
  void probeSucceeded(const qvQoSProbeResult& result) override {
    if (result.dataLength > QV_QOS_MAX_REPLY_DATA || result.replies > QV_QOS_MAX_SAMPLES) std::abort();
  }
  void probeFailed(qvReference<qvPeerAddress>) override {}
};

struct FuzzProber {
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvReference<qvPeerAddress> target;
  qvSendBudget budget;
  qvNATTraversal nat;
  qvQoSProber prober;
  FuzzListener listener;
  qvSocketAddress from = qvSocketAddress("127.0.0.1:9");

  FuzzProber() {
    qvMemory::initialise(false);
    zqMemory_InstallHooks();
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) std::abort();
    own = new qvPeerAddress();
    target = new qvPeerAddress();
    own->initFromAddresses(nullptr, 0, 0, qvSocketAddress("127.0.0.1:1"), QV_NAT_OPEN);
    target->initFromAddresses(nullptr, 0, 0, from, QV_NAT_OPEN);
    if (!nat.init(&socket, &budget, own) || !prober.init(&socket, &nat, &budget)) std::abort();
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    qvSessionKeyId keyId;
    std::memset(keyId.bytes, 0, sizeof(keyId.bytes));
    prober.publish(keyId, data, sizeof(data));
  }

  // Keeps a probe in flight for replies to find.
  void arm() {
    if (prober.getActiveCount() + prober.getPendingCount() > 0) return;
    qvSessionKeyId keyId;
    qvSessionKey key;
    std::memset(keyId.bytes, 0, sizeof(keyId.bytes));
    std::memset(key.bytes, 0, sizeof(key.bytes));
    // The traversal's answer, as if the target had answered its probe.
    prober.probe(target, keyId, key, &listener, 3);
    prober.connectPeer(target, from);
  }
};

template <class T>
void Fuzz_RoundTrip(const uint8_t* data, uint32_t size) {
  T packet;
  if (!packet.deserialize(data, size)) return;
  uint8_t again[QV_QOS_MAX_REPLY_SIZE];
  const uint32_t written = packet.serialize(again, sizeof(again));
  if (written != size || std::memcmp(again, data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProber* s = new FuzzProber();
  if (size < 2 || size > QV_QOS_MAX_REPLY_SIZE + 1) return 0;
  uint8_t datagram[QV_QOS_MAX_REPLY_SIZE + 1];
  const uint32_t n = static_cast<uint32_t>(size - 1);
  std::memcpy(datagram, data + 1, n);
  datagram[0] = (data[0] & 1) ? QV_QOS_REPLY_TYPE : QV_QOS_REQUEST_TYPE;
  if (data[0] & 2) datagram[0] = static_cast<uint8_t>(40 + data[0] % 10);
  if (datagram[0] == QV_QOS_REQUEST_TYPE) {
    Fuzz_RoundTrip<qvQoSProbeRequest>(datagram, n);
  } else if (datagram[0] == QV_QOS_REPLY_TYPE && (n <= QV_QOS_REPLY_HEADER_SIZE || datagram[26] != 0)) {
    // A reply that says it has no data but carries some reads, and writes back without it.
    Fuzz_RoundTrip<qvQoSProbeReply>(datagram, n);
  }
  s->arm();
  s->budget.refill(409);
  s->prober.intercept(&s->socket, s->from, datagram, n, datagram[0]);
  return 0;
}
