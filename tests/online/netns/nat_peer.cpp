// One machine of the NAT lab: learns its public address and NAT type from the probe server,
// trades its 37-byte peer address with the other machine of its row through files, then has
// its connection manager connect to the other machine and its QoS prober measure it.
//
//   nat_peer SERVER_IP:PORT OWN_IP OWN_RECORD OTHER_RECORD
//
// Prints "nat <type>", then "connected" or "given up N" (the times NAT traversal gave up) and
// "qos ok" or "qos failed" as they stand at the end. Once both are known it writes OWN_RECORD.done and waits for
// OTHER_RECORD.done, answering the other machine meanwhile, for at most 40 s.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "online/peer/qv_connection_manager.h"
#include "online/peer/qv_nat_classifier.h"
#include "online/peer/qv_public_address_probe.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_clock.h"

namespace {

constexpr uint16_t kPort = 3074;

struct CountingManager : qvConnectionManager {
  int givenUp = 0;
  void disconnectPeer(qvReference<qvPeerAddress> peer) override {
    givenUp++;
    qvConnectionManager::disconnectPeer(peer);
  }
};

struct ProbeListener : qvQoSProbeListener {
  int outcome = 0;  // 1 ok, 2 failed
  void probeSucceeded(const qvQoSProbeResult&) override { outcome = 1; }
  void probeFailed(qvReference<qvPeerAddress>) override { outcome = 2; }
};

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Runs a start-up probe to its end, handing it each datagram or nothing every millisecond.
template <class Probe, class Running>
void RunProbe(qvUDPSocket& socket, Probe& probe, Running running) {
  for (int i = 0; i < 20000 && running(); i++) {
    uint8_t buffer[256];
    qvSocketAddress from;
    const int n = socket.receiveFrom(from, buffer, sizeof(buffer));
    probe.process(from, buffer, n > 0 ? static_cast<uint32_t>(n) : 0);
    if (n <= 0) usleep(1000);
  }
}

const char* TypeName(uint32_t type) {
  switch (type) {
    case QV_NAT_OPEN:
      return "open";
    case QV_NAT_MODERATE:
      return "moderate";
    case QV_NAT_STRICT:
      return "strict";
    default:
      return "unknown";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: nat_peer SERVER_IP:PORT OWN_IP OWN_RECORD OTHER_RECORD\n");
    return 2;
  }
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  const qvSocketAddress server(argv[1]);
  qvSocketAddress local(argv[2]);
  local.setPort(kPort);
  const std::string ownPath = argv[3], otherPath = argv[4];

  qvUDPSocket socket;
  if (!socket.createIPv4(false, false) || socket.bindPort(kPort) != QV_SOCK_OK) {
    std::fprintf(stderr, "nat_peer: cannot bind port %u\n", kPort);
    return 1;
  }
  qvPublicAddressProbe address;
  address.start(&socket, server, qvPublicAddressProbeSettings());
  RunProbe(socket, address, [&] { return address.getState() == QV_PAP_WAITING; });
  if (address.getState() != QV_PAP_FOUND) {
    std::fprintf(stderr, "nat_peer: no public address (state %u)\n", address.getState());
    return 1;
  }
  qvNATClassifier classifier;
  classifier.start(&socket, server, qvNATClassifierSettings());
  RunProbe(socket, classifier, [&] { return classifier.isRunning(); });
  const uint32_t natType = classifier.getResult();
  std::printf("nat %s\n", TypeName(natType));
  std::fflush(stdout);

  qvReference<qvPeerAddress> own = new qvPeerAddress();
  uint8_t record[QV_PEER_ADDRESS_SIZE];
  if (!own->initFromAddresses(&local, 1, 1, address.getMappedAddress(), natType ? natType : QV_NAT_STRICT) ||
      !own->serialize(record, sizeof(record))) {
    return 1;
  }
  {
    std::ofstream out(ownPath + ".tmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(record), sizeof(record));
  }
  std::rename((ownPath + ".tmp").c_str(), ownPath.c_str());
  for (int i = 0; i < 20000 && !FileExists(otherPath); i++) usleep(1000);
  uint8_t otherBytes[QV_PEER_ADDRESS_SIZE] = {};
  std::ifstream in(otherPath, std::ios::binary);
  in.read(reinterpret_cast<char*>(otherBytes), sizeof(otherBytes));
  qvReference<qvPeerAddress> other = new qvPeerAddress();
  if (!in || !other->deserialize(own, otherBytes, sizeof(otherBytes))) {
    std::fprintf(stderr, "nat_peer: no record of the other machine\n");
    return 1;
  }

  CountingManager cm;
  qvSessionKeyId keyId;
  qvSessionKey key;
  std::memset(keyId.bytes, 0x5A, sizeof(keyId.bytes));
  std::memset(key.bytes, 0x3C, sizeof(key.bytes));
  if (!cm.init(&socket, own, qvConnectionManagerConfig()) || !cm.setServerAddresses(&server, 1) ||
      !cm.getKeyStore()->registerKey(keyId, key)) {
    return 1;
  }
  qvAddrHandleRef handle;
  cm.getHandleTable()->findOrAdd(other, keyId, handle);
  ProbeListener qos;
  const uint8_t published[5] = {1, 2, 3, 4, 5};
  cm.getQoSProber()->publish(keyId, published, sizeof(published));
  if (!handle || !cm.connect(handle) || !cm.getQoSProber()->probe(other, keyId, key, &qos, 1)) return 1;

  bool reported = false;
  const uint64_t start = qvClock::getMilliseconds();
  while (qvClock::getMilliseconds() - start < 40000) {
    cm.pump();
    uint8_t buffer[QV_CM_READ_BUFFER_SIZE];
    qvAddrHandleRef from;
    cm.receive(from, buffer, sizeof(buffer));
    const bool connected = cm.getConnectionStatus(handle) == QV_ASSOC_STATUS_CONNECTED;
    if (!reported && (connected || cm.givenUp > 0) && qos.outcome != 0) {
      std::ofstream(ownPath + ".done").put('1');
      reported = true;
    }
    if (reported && FileExists(otherPath + ".done")) break;
    usleep(2000);
  }
  // Counted to the end: a request gives up only once.
  if (cm.getConnectionStatus(handle) == QV_ASSOC_STATUS_CONNECTED) {
    std::printf("connected\n");
  } else {
    std::printf("given up %d\n", cm.givenUp);
  }
  std::printf("qos %s\n", qos.outcome == 1 ? "ok" : qos.outcome == 2 ? "failed" : "pending");
  cm.shutdown();
  return 0;
}
