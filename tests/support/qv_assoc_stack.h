#pragma once
// One peer stack's part of a secured association for tests, benchmarks and fuzzing: its own
// UDP socket on loopback, a key store holding the session key, a key pair, this machine's
// record and a handle table.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "online/peer/qv_datagram_association.h"

struct QvAssocStack {
  qvUDPSocket socket;
  qvKeyStore store;
  qvECCKey ecc;
  qvReference<qvPeerAddress> own;
  qvAddrHandleTable table;
  std::unique_ptr<qvDatagramAssociation> assoc;
  qvSocketAddress address;

  // Bound to 127.0.0.1 on a port the system picks; the key registered unless keyId is null.
  bool open(const qvSessionKeyId* keyId, const qvSessionKey& key) {
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
    address = qvSocketAddress("127.0.0.1");
    address.setPort(socket.getBoundPort());
    own = new qvPeerAddress();
    if (!own->initFromAddresses(nullptr, 0, 0, address, QV_NAT_OPEN)) return false;
    if (keyId && !store.registerKey(*keyId, key)) return false;
    return ecc.makeKey();
  }

  // The other machine's record as this one reads it from the wire; null when it does not read.
  qvReference<qvPeerAddress> recordOf(const QvAssocStack& other) const {
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    qvReference<qvPeerAddress> record = new qvPeerAddress();
    if (!other.own->serialize(bytes, sizeof(bytes)) || !record->deserialize(own, bytes, sizeof(bytes))) return nullptr;
    return record;
  }

  // An initiator holds a handle of the peer, resolved to its address; a responder has none
  // until a handshake gives it one.
  void makeAssociation(const QvAssocStack& peer, bool initiator, const qvSessionKeyId& keyId,
                       float timeout = QV_ASSOC_DEFAULT_TIMEOUT_SECONDS,
                       float keepAlive = QV_ASSOC_DEFAULT_KEEP_ALIVE_SECONDS, uint32_t cipher = 0, uint32_t hash = 0,
                       uint32_t mac = 0) {
    qvAddrHandleRef handle;
    if (initiator) {
      table.findOrAdd(recordOf(peer), keyId, handle);
      handle->setRealAddress(peer.address);
    }
    assoc = std::make_unique<qvDatagramAssociation>(&socket, &store, &ecc, peer.address, handle, own, &table, timeout,
                                                    keepAlive, cipher, hash, mac);
  }
};
