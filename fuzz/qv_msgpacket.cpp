// Message-association packets: the parse alone, and the receive of one side of an established
// pair whose answers go to the other side. The first byte chooses: bit 0 puts the side's own
// verification tag on the datagram, so that its chunks are handled and not only its first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/peer/qv_message_association.h"
#include "online/platform/zq_memory.h"

namespace {

struct FuzzPair {
  qvAddrHandleTable table;
  qvReference<qvPeerAddress> peer;
  qvAddrHandleRef handle;
  qvMessageAssociationRef a, b;

  FuzzPair() {
    qvMemory::initialise(false);
    zqMemory_InstallHooks();
    peer = new qvPeerAddress();
    peer->initFromAddresses(nullptr, 0, 0, qvSocketAddress("127.0.0.1:9"), QV_NAT_OPEN);
    qvSessionKeyId keyId;
    std::memset(keyId.bytes, 0, sizeof(keyId.bytes));
    handle = new qvAddrHandle(peer, keyId);
    open();
  }

  static void pass(qvMessageAssociation& from, qvMessageAssociation& to) {
    uint8_t buffer[QV_MSG_PACKET_CAPACITY];
    for (int i = 0; i < 8; i++) {
      const uint32_t n = from.producePacket(buffer, sizeof(buffer));
      if (n == 0) return;
      if (n > sizeof(buffer) - QV_MSG_PACKET_HEADER_SIZE) std::abort();
      to.receivePacket(buffer, n);
    }
  }

  void open() {
    a = new qvMessageAssociation(&table, true);
    b = new qvMessageAssociation(&table, true);
    a->setHandle(handle);
    b->setHandle(handle);
    a->connect();
    for (int i = 0; i < 4; i++) {
      pass(*a, *b);
      pass(*b, *a);
    }
    if (a->getState() != QV_MSG_STATE_ESTABLISHED) std::abort();
    const char text[] = "outstanding";
    a->send(new qvMessage(1, nullptr, 0, 0, text, sizeof(text)), true);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPair* s = new FuzzPair();
  if (size < 1 || size > 2000) return 0;
  uint8_t datagram[2000];
  const uint32_t n = static_cast<uint32_t>(size - 1);
  std::memcpy(datagram, data + 1, n);

  qvMsgPacket packet;
  if (packet.parse(datagram, n) && packet.getChunkCount() > QV_MSG_PARSE_CHUNK_LIMIT) std::abort();

  if ((data[0] & 1) && n >= 6) {
    const uint32_t tag = s->a->getLocalTag();
    for (int i = 0; i < 4; i++) datagram[2 + i] = static_cast<uint8_t>(tag >> (8 * i));
  }
  s->a->receivePacket(datagram, n);
  FuzzPair::pass(*s->a, *s->b);
  FuzzPair::pass(*s->b, *s->a);
  qvMessageRef m;
  while (s->b->receiveMessage(m)) {
  }
  while (s->a->receiveMessage(m) || s->a->receiveLateMessage(m)) {
  }
  if (s->a->getState() != QV_MSG_STATE_ESTABLISHED || s->b->getState() != QV_MSG_STATE_ESTABLISHED) s->open();
  return 0;
}
