// NAT traversal messages and probe-server replies as the peer stack takes them off its socket.
// The first byte chooses the reader: a running traversal with a request pending and the
// sender among its servers (the rest, re-typed into 10 to 19, is the datagram), the NAT
// classifier in whichever state the earlier inputs left it, or the public address probe. A
// 29-byte message that parses writes back to the same bytes. Nothing leaves the process: the
// socket only counts what it would send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_connection_manager.h"
#include "online/peer/qv_nat_classifier.h"
#include "online/peer/qv_nat_traversal.h"
#include "online/peer/qv_public_address_probe.h"
#include "online/platform/zq_memory.h"

namespace {

struct FuzzSocket : qvUDPSocket {
  uint32_t sent = 0;
  int sendTo(const qvSocketAddress&, const void*, uint32_t length) override {
    sent++;
    return static_cast<int>(length);
  }
  int receiveFrom(qvSocketAddress&, void*, uint32_t) override { return QV_SOCK_WOULD_BLOCK; }
};

struct FuzzListener : qvPeerLinkInterface {
  void connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress&) override {
    if (!peer) std::abort();
  }
};

struct FuzzNAT {
  FuzzSocket socket;
  qvReference<qvPeerAddress> own;
  qvReference<qvPeerAddress> target;
  qvSendBudget budget;
  qvNATTraversal nat;
  FuzzListener listener;
  qvNATClassifier classifier;
  qvPublicAddressProbe probe;
  const qvSocketAddress server = qvSocketAddress("127.0.0.1:3478");
  const qvSocketAddress alternate = qvSocketAddress("127.0.0.2:3479");

  FuzzNAT() {
    qvMemory::initialise(false);
    zqMemory_InstallHooks();
    own = new qvPeerAddress();
    target = new qvPeerAddress();
    const qvSocketAddress local("127.0.0.1:3074");
    own->initFromAddresses(&local, 1, 1, qvSocketAddress("127.0.0.1:1"), QV_NAT_OPEN);
    target->initFromAddresses(nullptr, 0, 0, qvSocketAddress("127.0.0.1:9"), QV_NAT_MODERATE);
    budget.refill(1000);
    if (!nat.init(&socket, &budget, own) || !nat.setServerAddresses(&server, 1)) std::abort();
  }

  void armTraversal() {
    if (!nat.isResolving(target)) nat.resolvePeer(target, &listener, 0);
  }
  void armClassifier() {
    if (classifier.isRunning()) return;
    classifier.stop();
    classifier.start(&socket, server, qvNATClassifierSettings());
  }
  void armProbe() {
    if (probe.getState() == QV_PAP_WAITING) return;
    probe.stop();
    probe.start(&socket, server, qvPublicAddressProbeSettings());
  }
};

void Fuzz_MessageRoundTrip(const uint8_t* data, uint32_t size) {
  qvNATTraversalMessage message;
  if (!message.deserialize(data, size)) return;
  if (size != QV_NAT_MSG_SIZE) std::abort();
  uint8_t again[QV_NAT_MSG_SIZE];
  if (message.serialize(again, sizeof(again)) != QV_NAT_MSG_SIZE || std::memcmp(again, data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzNAT* s = new FuzzNAT();
  if (size < 1 || size > 2048) return 0;
  uint8_t datagram[2048];
  const uint32_t n = static_cast<uint32_t>(size - 1);
  std::memcpy(datagram, data + 1, n);
  switch (data[0] % 3) {
    case 0:
      if (n == 0) return 0;
      datagram[0] = static_cast<uint8_t>(QV_NAT_MSG_INTRODUCE + datagram[0] % 10);
      Fuzz_MessageRoundTrip(datagram, n);
      s->armTraversal();
      s->nat.intercept(&s->socket, (data[0] & 4) ? s->server : s->alternate, datagram, n, datagram[0]);
      s->nat.pump();
      break;
    case 1:
      s->armClassifier();
      s->classifier.process((data[0] & 4) ? s->alternate : s->server, datagram, n);
      if (s->classifier.getResult() > QV_NAT_STRICT) std::abort();
      break;
    default:
      s->armProbe();
      s->probe.process(s->server, datagram, n);
      break;
  }
  return 0;
}
