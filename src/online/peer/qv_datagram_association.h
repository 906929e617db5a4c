#pragma once
// A secured datagram association with one remote peer: a four-way handshake with a signed,
// time-limited state cookie proves that both hold the session key and agrees fresh key
// material by elliptic-curve Diffie-Hellman; then each DATA chunk is authenticated, its
// leading part enciphered, and replays refused through the sequence window. Runs on the
// connection manager's thread only.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_chunks.h"
#include "online/peer/qv_key_store.h"
#include "online/peer/qv_sequence.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_ecc.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_platform.h"

using qvKeyExchange = qvECCKey;
using qvCipherHolder = qvCipherFactory;
using qvHashHolder = qvHashFactory;

// States.
constexpr int32_t QV_ASSOC_CLOSED = 0;
constexpr int32_t QV_ASSOC_INIT_SENT = 1;
constexpr int32_t QV_ASSOC_COOKIE_ECHO_SENT = 2;
constexpr int32_t QV_ASSOC_ESTABLISHED = 3;

// qvDatagramAssociation::getStatus
constexpr int32_t QV_ASSOC_STATUS_CONNECTING = 1;
constexpr int32_t QV_ASSOC_STATUS_CONNECTED = 2;
constexpr int32_t QV_ASSOC_STATUS_CLOSED = 3;

// Results of send and receive.
constexpr int32_t QV_ASSOC_SEND_FAILED = -1;
constexpr int32_t QV_ASSOC_NO_DATA = -2;
constexpr int32_t QV_ASSOC_TOO_LONG = -6;

// A payload this long or longer is refused.
constexpr uint32_t QV_ASSOC_PAYLOAD_LIMIT = 1264;
// INIT and COOKIE-ECHO are each sent at most this many times plus one.
constexpr uint32_t QV_ASSOC_MAX_HANDSHAKE_RESENDS = 120;
constexpr float QV_ASSOC_RETRANSMIT_SECONDS = 1.0f;
constexpr uint32_t QV_COOKIE_LIFETIME_SECONDS = 60;
// The shared secret block: 28 bytes of curve secret, then the session key over bytes 28..43.
constexpr uint32_t QV_SHARED_SECRET_BLOCK_SIZE = 44;

constexpr float QV_ASSOC_DEFAULT_TIMEOUT_SECONDS = 120.0f;
constexpr float QV_ASSOC_DEFAULT_KEEP_ALIVE_SECONDS = 2.0f;

class qvDatagramAssociation {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // An unusable combination of kinds leaves the association closed for good (see isUsable).
  qvDatagramAssociation(qvUDPSocket* socket, qvKeyStore* keyStore, qvKeyExchange* keyExchange,
                        const qvSocketAddress& peer, qvAddrHandleRef handle, qvReference<qvPeerAddress> local,
                        qvAddrHandleTable* handleTable, float silenceTimeout, float keepAliveInterval,
                        uint32_t cipherKind, uint32_t hashKind, uint32_t cookieMacKind);
  virtual ~qvDatagramAssociation() = default;
  qvDatagramAssociation(const qvDatagramAssociation&) = delete;
  qvDatagramAssociation& operator=(const qvDatagramAssociation&) = delete;

  void connect();
  // Bytes sent; QV_ASSOC_TOO_LONG or QV_ASSOC_SEND_FAILED.
  virtual int32_t send(const qvSocketAddress& to, const void* payload, uint32_t length);
  // The DATA datagram of a payload, written to out for a batch send (noteSent after it); its
  // size, or QV_ASSOC_TOO_LONG or QV_ASSOC_SEND_FAILED.
  int32_t encodeData(const void* payload, uint32_t length, uint8_t* out, uint32_t capacity);
  void noteSent() { m_lastSent.start(); }
  // The payload length of an accepted DATA chunk (from becomes the peer's address, handle the
  // association's); QV_ASSOC_NO_DATA for every other chunk and every refused datagram.
  virtual int32_t receive(qvSocketAddress& from, const uint8_t* data, uint32_t length, qvAddrHandleRef& handle,
                          uint8_t* out, uint32_t outCapacity);
  void update();
  int32_t getStatus() const;
  qvAddrHandleRef getHandle() const { return m_handle; }
  // The handle without a new reference, for look-ups on every datagram.
  const qvAddrHandle* peekHandle() const { return m_handle.get(); }
  const qvSessionKeyId& getKeyId() const { return m_keyId; }

  void reset();
  bool verifyCookie(const qvInitAckChunk& cookie, const qvSocketAddress& from) const;
  bool deriveKeys(const uint8_t* publicKey, const qvSessionKeyId& keyId);
  bool checkSequence(uint16_t tag, const qvSequenceNumber& sequence);

  // False when the kinds cannot work together: the cipher's key longer than the key material
  // or the hash digest, a hash with no HMAC of its kind, or a cookie MAC kind that is no HMAC.
  bool isUsable() const { return m_usable; }
  int32_t getState() const { return m_state; }
  uint16_t getLocalTag() const { return m_localTag; }
  uint16_t getPeerTag() const { return m_peerTag; }
  uint32_t getNextSendSequence() const { return m_nextSend.get(); }
  static const qvAssociationCookieSecret& getCookieSecret();

 private:
  void sendInit();
  void sendCookieEcho(const qvSocketAddress& to);
  int32_t sendChunk(const qvChunk& chunk, const qvSocketAddress& to);
  void onInit(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  void onInitAck(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  void onCookieEcho(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  void onCookieAck(const uint8_t* data, uint32_t length);
  void onAbort(const uint8_t* data, uint32_t length);
  int32_t onData(qvSocketAddress& from, const uint8_t* data, uint32_t length, qvAddrHandleRef& handle, uint8_t* out,
                 uint32_t outCapacity);
  // False when the datagram is dropped without a state change.
  bool bind(const qvSocketAddress& from, qvReference<qvPeerAddress> record, const qvCookieEchoChunk& echo);
  // The handle of (record, key id) becomes ours, resolved to the sender.
  void adoptPeer(const qvSocketAddress& from, qvReference<qvPeerAddress> record, const qvSessionKeyId& keyId);
  void confirm(const qvSocketAddress& from, const qvSessionKeyId& keyId);
  void abortForMissingKey(const qvSocketAddress& from, uint16_t tag, const qvSessionKeyId& keyId);

  qvUDPSocket* m_socket;
  qvKeyStore* m_keyStore;
  qvKeyExchange* m_keyExchange;
  uint32_t m_cipherKind;
  qvCipherHolder m_cipher;
  uint32_t m_hashKind;
  qvHashHolder m_hash;
  uint32_t m_cookieMacKind;
  uint8_t m_keyMaterial[QV_KEY_MATERIAL_SIZE] = {};
  // The DATA MAC's HMAC keyed with the key material once per key agreement.
  qvHMACKey m_macKey;
  qvSocketAddress m_peerAddress;
  qvAddrHandleRef m_handle;
  int32_t m_state = QV_ASSOC_CLOSED;
  qvStopwatch m_lastHeard;
  qvStopwatch m_lastSent;
  qvStopwatch m_initTimer;
  uint32_t m_initSends = 0;
  qvStopwatch m_cookieEchoTimer;
  uint32_t m_cookieEchoSends = 0;
  uint16_t m_localTag = 0;
  uint16_t m_peerTag = 0;
  qvSequenceNumber m_nextSend;
  qvSequenceWindow m_window;
  qvInitAckChunk m_storedCookie;
  qvSessionKeyId m_keyId;
  qvReference<qvPeerAddress> m_local;
  qvAddrHandleTable* m_handleTable;
  float m_silenceTimeout;
  float m_keepAliveInterval;
  bool m_usable;
};
