// Parses an input as the body of an "RM" packet (after its command) and hands every entry to
// a dispatcher that reads it, then as "RA" acknowledgements for messages queued to a peer
// of the stand-in peer network.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "net/net_peer.h"
#include "net/net_reliable.h"

namespace {

bool ReadAll(int, const NetAdr&, const char* commandLine, NetMsg* msg, uint32_t) {
  char text[64];
  MSG_ReadStringToBuffer(msg, text, sizeof(text));
  while (msg->readcount < msg->cursize && !msg->overflowed) MSG_ReadByte(msg);
  return commandLine[0] == 'h';
}

NetAdr PeerAddress() {
  static NetAdr peer = [] {
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    qvPeerAddress address;
    address.initFromAddresses(nullptr, 0, 0, qvSocketAddress("127.0.0.1:9"), QV_NAT_OPEN);
    uint8_t serialized[QV_PEER_ADDRESS_SIZE];
    address.serialize(serialized, sizeof(serialized));
    NetAdr a{};
    NET_AdrFromAddressInfo(&a, serialized, 1);
    return a;
  }();
  return peer;
}

void DrainLoopback() {
  NET_ResetClientLoopback(0);
  NET_FlushServerLoopback();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> body(data, data + size);
  NetAdr loopback{};
  NET_SetAddressType(&loopback, NA_LOOPBACK);

  NetMsg msg;
  std::memset(&msg, 0, sizeof(msg));
  MSG_InitReadOnly(&msg, body.data(), static_cast<int>(body.size()));
  bool handled = false;
  NET_ReliableHandleMessages(NETSRC_CLIENT, "RM", loopback, &msg, 0, ReadAll, &handled);
  DrainLoopback();

  // The same bytes as message lengths to queue and sequences to acknowledge.
  NetAdr peer = PeerAddress();
  NET_ReliableInit();
  for (size_t i = 0; i < size; i++) {
    uint8_t b = data[i];
    if (b & 0x80) {
      uint8_t sequence = b & 0x7F;
      NetMsg ack;
      std::memset(&ack, 0, sizeof(ack));
      MSG_InitReadOnly(&ack, &sequence, 1);
      NET_ReliableHandleAck(peer, "RA", &ack);
    } else {
      std::vector<uint8_t> message(static_cast<size_t>(b) * 16 + 1, b);
      NetMsg out;
      MSG_InitReadOnly(&out, message.data(), static_cast<int>(message.size()));
      NET_ReliableSendMsg(peer, &out, NETSRC_CLIENT);
    }
  }
  NET_ReliableFrame();
  return 0;
}
