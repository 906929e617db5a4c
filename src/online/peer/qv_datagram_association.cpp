/*
 * Moves one association through closed, INIT sent, COOKIE-ECHO sent and established. Datagrams
 * enter through receive(), which picks a handler by their first byte, while update() does the
 * timed work. The opening side goes from connect() through onInitAck() to onCookieAck(); the
 * answering side keeps its state at INIT, puts the tags into a signed cookie and acts on them when
 * onCookieEcho() gets it back. Both sides pass through deriveKeys(), which keys the MAC and cipher
 * that encodeData() and onData() use.
 */
#include "online/peer/qv_datagram_association.h"

#include <algorithm>
#include <cstring>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_random.h"

namespace {

struct qvAssociationGlobals {
  bool secretMade = false;
  qvAssociationCookieSecret secret{};
};

qvAssociationGlobals s_assoc;

// Key length of each cipher kind, digest size of each hash kind.
constexpr uint32_t QV_ASSOC_KIND_COUNT = 4;
constexpr uint32_t QV_CIPHER_KEY_LENGTH[QV_ASSOC_KIND_COUNT] = {16, 24, 32, 24};

bool qvAssociation_HasHMAC(uint32_t kind) {
  qvHMACFactory hmac(static_cast<int>(kind), s_assoc.secret.bytes, sizeof(s_assoc.secret.bytes));
  return hmac.get() != nullptr;
}

uint16_t qvAssociation_RandomTag() {
  return static_cast<uint16_t>(qvCrypto::generateRandomUInt32());
}

uint32_t qvAssociation_NowMs32() {
  return static_cast<uint32_t>(qvClock::getMilliseconds());
}

}  // namespace

// Filled on first use and then kept for the whole process, because a new secret would make cookies
// still on their way fail to verify.
const qvAssociationCookieSecret& qvDatagramAssociation::getCookieSecret() {
  if (!s_assoc.secretMade) {
    qvSystemRandom::fill(s_assoc.secret.bytes, sizeof(s_assoc.secret.bytes));
    s_assoc.secretMade = true;
  }
  return s_assoc.secret;
}

qvDatagramAssociation::qvDatagramAssociation(qvUDPSocket* socket, qvKeyStore* keyStore, qvKeyExchange* keyExchange,
                                             const qvSocketAddress& peer, qvAddrHandleRef handle,
                                             qvReference<qvPeerAddress> local, qvAddrHandleTable* handleTable,
                                             float silenceTimeout, float keepAliveInterval, uint32_t cipherKind,
                                             uint32_t hashKind, uint32_t cookieMacKind)
    : m_socket(socket),
      m_keyStore(keyStore),
      m_keyExchange(keyExchange),
      m_cipherKind(cipherKind),
      m_cipher(static_cast<int>(cipherKind)),
      m_hashKind(hashKind),
      m_hash(hashKind),
      m_cookieMacKind(cookieMacKind),
      m_peerAddress(peer),
      m_handle(handle),
      m_local(local),
      m_handleTable(handleTable),
      m_silenceTimeout(silenceTimeout),
      m_keepAliveInterval(keepAliveInterval) {
  // The HMAC probes below read the secret's bytes directly, so it has to exist by now.
  getCookieSecret();
  // Cipher kind 2 wants 32 key bytes from 24 of key material, and a hash kind without an HMAC
  // of its number could not authenticate DATA: such associations never open.
  m_usable = m_cipher.get() && m_hash.get() && m_cipherKind < QV_ASSOC_KIND_COUNT &&
             QV_CIPHER_KEY_LENGTH[m_cipherKind] <= std::min(QV_KEY_MATERIAL_SIZE, m_hash.get()->getDigestSize()) &&
             qvAssociation_HasHMAC(m_hashKind) && qvAssociation_HasHMAC(m_cookieMacKind) && m_socket &&
             m_keyStore && m_keyExchange && m_handleTable;
  reset();
}

// Leaves the state, handle, address and keys as they are, so the restart path in onCookieEcho()
// can call this after deriving new keys. The fresh window matters there: the peer numbers from 0
// again, which the old window could take for replays.
void qvDatagramAssociation::reset() {
  m_initSends = 0;
  m_cookieEchoSends = 0;
  m_localTag = qvAssociation_RandomTag();
  m_lastHeard.start();
  m_lastSent.start();
  m_peerTag = 0;
  m_nextSend.set(0);
  m_window = qvSequenceWindow();
}

int32_t qvDatagramAssociation::getStatus() const {
  switch (m_state) {
    case QV_ASSOC_INIT_SENT:
    case QV_ASSOC_COOKIE_ECHO_SENT:
      return QV_ASSOC_STATUS_CONNECTING;
    case QV_ASSOC_ESTABLISHED:
      return QV_ASSOC_STATUS_CONNECTED;
    default:
      return QV_ASSOC_STATUS_CLOSED;
  }
}

int32_t qvDatagramAssociation::sendChunk(const qvChunk& chunk, const qvSocketAddress& to) {
  uint8_t buffer[QV_CHUNK_BUFFER_SIZE];
  uint32_t at = 0;
  if (!chunk.serialize(buffer, sizeof(buffer), at)) return QV_ASSOC_SEND_FAILED;
  return m_socket->sendTo(to, buffer, at);
}

void qvDatagramAssociation::connect() {
  if (!m_usable || !m_handle) return;
  sendInit();
}

void qvDatagramAssociation::sendInit() {
  // Tested before counting: at 120 the INIT still goes out and makes 121, and the next call closes
  // the association.
  if (m_initSends > QV_ASSOC_MAX_HANDSHAKE_RESENDS) {
    m_state = QV_ASSOC_CLOSED;
    return;
  }
  m_initSends++;
  qvInitChunk init;
  init.initiateTag = m_localTag;
  init.keyId = m_handle->getEndpoint().getKeyId();
  sendChunk(init, m_peerAddress);
  m_initTimer.start();
  m_state = QV_ASSOC_INIT_SENT;
}

// An early return after the count leaves state and timer alone. After an INIT-ACK the association
// is then still in INIT sent, so update() sends a new INIT; a failed resend is tried again at the
// next update(). Failed attempts count towards the limit too.
void qvDatagramAssociation::sendCookieEcho(const qvSocketAddress& to) {
  if (m_cookieEchoSends > QV_ASSOC_MAX_HANDSHAKE_RESENDS) {
    m_state = QV_ASSOC_CLOSED;
    return;
  }
  m_cookieEchoSends++;
  qvCookieEchoChunk echo;
  echo.tag = m_peerTag;
  echo.initAck = m_storedCookie;
  if (!m_local || !m_local->serialize(echo.peerAddress, sizeof(echo.peerAddress))) return;
  echo.keyId = m_storedCookie.keyId;
  uint32_t keyLength = sizeof(echo.publicKey);
  if (!m_keyExchange->exportPublicKey(echo.publicKey, keyLength)) return;
  if (sendChunk(echo, to) < 0) return;
  m_state = QV_ASSOC_COOKIE_ECHO_SENT;
  m_cookieEchoTimer.start();
}

int32_t qvDatagramAssociation::encodeData(const void* payload, uint32_t length, uint8_t* out, uint32_t capacity) {
  if (length >= QV_ASSOC_PAYLOAD_LIMIT) return QV_ASSOC_TOO_LONG;
  if (m_state != QV_ASSOC_ESTABLISHED || !payload) return QV_ASSOC_SEND_FAILED;
  // Taken before encoding and not given back on failure, so a number is not used twice between
  // resets.
  const qvSequenceNumber n = m_nextSend.postIncrement();
  qvDataChunk chunk;
  chunk.tag = m_peerTag;
  const uint32_t size =
      chunk.encode(n, m_macKey, m_cipher.get(), m_hash.get(), static_cast<const uint8_t*>(payload), length, out, capacity);
  if (size == 0) return QV_ASSOC_SEND_FAILED;
  return static_cast<int32_t>(size);
}

int32_t qvDatagramAssociation::send(const qvSocketAddress& to, const void* payload, uint32_t length) {
  uint8_t buffer[QV_CHUNK_BUFFER_SIZE];
  const int32_t size = encodeData(payload, length, buffer, sizeof(buffer));
  if (size < 0) return size;
  const int32_t sent = m_socket->sendTo(to, buffer, static_cast<uint32_t>(size));
  m_lastSent.start();
  return sent;
}

int32_t qvDatagramAssociation::receive(qvSocketAddress& from, const uint8_t* data, uint32_t length,
                                       qvAddrHandleRef& handle, uint8_t* out, uint32_t outCapacity) {
  if (!m_usable || !data || length == 0) return QV_ASSOC_NO_DATA;
  switch (data[0]) {
    case QV_CHUNK_INIT:
      onInit(from, data, length);
      break;
    case QV_CHUNK_INIT_ACK:
      onInitAck(from, data, length);
      break;
    case QV_CHUNK_COOKIE_ECHO:
      onCookieEcho(from, data, length);
      break;
    case QV_CHUNK_COOKIE_ACK:
      onCookieAck(data, length);
      break;
    case QV_CHUNK_ABORT:
      onAbort(data, length);
      break;
    case QV_CHUNK_DATA:
      return onData(from, data, length, handle, out, outCapacity);
    default:
      break;
  }
  return QV_ASSOC_NO_DATA;
}

// Answers with a signed cookie and leaves m_state alone. The state decides the tags: the tie tags,
// our current pair, go in only once an INIT-ACK has been answered or the association is
// established.
void qvDatagramAssociation::onInit(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  qvInitChunk init;
  uint32_t at = 0;
  if (!init.deserialize(data, length, at)) return;
  qvInitAckChunk ack;
  ack.tag = init.initiateTag;
  ack.timestamp = qvAssociation_NowMs32();
  ack.initiateTag = m_localTag;
  switch (m_state) {
    case QV_ASSOC_CLOSED:
      m_peerTag = init.initiateTag;
      break;
    // Both sides opened at once: the answer repeats the tag our own INIT carried, so both
    // handshakes agree on it.
    case QV_ASSOC_INIT_SENT:
      break;
    case QV_ASSOC_COOKIE_ECHO_SENT:
      ack.localTieTag = m_localTag;
      ack.peerTieTag = m_peerTag;
      break;
    default:
      // Established: a fresh tag the peer must prove, ours kept as the tie.
      ack.initiateTag = qvAssociation_RandomTag();
      ack.localTieTag = m_localTag;
      ack.peerTieTag = m_peerTag;
      break;
  }
  // Copied after the switch, since the established case replaces the tag offered to the peer.
  ack.cookieLocalTag = ack.initiateTag;
  ack.cookiePeerTag = init.initiateTag;
  ack.address = from;
  ack.keyId = init.keyId;
  if (ack.sign(static_cast<int>(m_cookieMacKind), getCookieSecret())) sendChunk(ack, from);
  m_lastHeard.start();
}

void qvDatagramAssociation::onInitAck(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  if (m_state != QV_ASSOC_INIT_SENT) return;
  qvInitAckChunk ack;
  uint32_t at = 0;
  if (!ack.deserialize(data, length, at)) return;
  m_storedCookie = ack;
  if (ack.tag != m_localTag) return;
  m_peerTag = ack.initiateTag;
  sendCookieEcho(from);
  m_lastHeard.start();
}

// The age survives a wrap of the 32-bit clock: stamped 4294967000 and read at 704, the difference
// is 1000 ms, or 1 s. Whole seconds are compared, so 59999 ms still passes and 60000 ms does not.
// The MAC is computed last, after the cheap tests.
bool qvDatagramAssociation::verifyCookie(const qvInitAckChunk& cookie, const qvSocketAddress& from) const {
  const uint32_t ageSeconds = (qvAssociation_NowMs32() - cookie.timestamp) / 1000u;
  if (ageSeconds >= QV_COOKIE_LIFETIME_SECONDS) return false;
  if (!cookie.address.getAddress().isIPv4Equal(from.getAddress()) || cookie.address.getPort() != from.getPort()) {
    return false;
  }
  return cookie.verify(static_cast<int>(m_cookieMacKind), getCookieSecret());
}

void qvDatagramAssociation::abortForMissingKey(const qvSocketAddress& from, uint16_t tag, const qvSessionKeyId& keyId) {
  qvAbortChunk abort;
  abort.tag = tag;
  abort.reason = 0;
  abort.keyId = keyId;
  sendChunk(abort, from);
  m_state = QV_ASSOC_CLOSED;
}

// The caller has already set m_peerTag, which confirm() sends. A missing key also returns true:
// the echo was answered, with an abort, and counts as hearing from the peer.
bool qvDatagramAssociation::bind(const qvSocketAddress& from, qvReference<qvPeerAddress> record,
                                 const qvCookieEchoChunk& echo) {
  if (!m_keyStore->contains(echo.keyId)) {
    abortForMissingKey(from, echo.initAck.cookiePeerTag, echo.keyId);
    return true;
  }
  if (!deriveKeys(echo.publicKey, echo.keyId)) return false;
  adoptPeer(from, record, echo.keyId);
  confirm(from, echo.keyId);
  return true;
}

void qvDatagramAssociation::adoptPeer(const qvSocketAddress& from, qvReference<qvPeerAddress> record,
                                      const qvSessionKeyId& keyId) {
  qvAddrHandleRef handle;
  m_handleTable->findOrAdd(record, keyId, handle);
  m_handle = handle;
  m_handle->setRealAddress(from);
  m_peerAddress = from;
}

// Needs the keys derived already. The association is established even if the ack is not sent or
// gets lost; a repeated echo can lead back here for another one.
void qvDatagramAssociation::confirm(const qvSocketAddress& from, const qvSessionKeyId& keyId) {
  qvCookieAckChunk ack;
  ack.tag = m_peerTag;
  ack.keyId = keyId;
  uint32_t keyLength = sizeof(ack.publicKey);
  if (m_keyExchange->exportPublicKey(ack.publicKey, keyLength)) sendChunk(ack, from);
  m_state = QV_ASSOC_ESTABLISHED;
  m_lastSent.start();
  m_keyId = keyId;
}

// Compares the cookie's tags with ours to tell a restarted peer, a repeated echo and a
// simultaneous open apart. Restart example: we are established with local tag 10 and peer tag 20,
// and the peer sends an INIT with tag 77. onInit() offers a fresh 55 with ties 10 and 20, so the
// echo brings L 55, P 77, Lt 10, Pt 20; the ties match and the association goes on as 55 and 77.
void qvDatagramAssociation::onCookieEcho(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  qvCookieEchoChunk echo;
  uint32_t at = 0;
  if (!echo.deserialize(data, length, at)) return;
  if (!verifyCookie(echo.initAck, from)) return;
  qvReference<qvPeerAddress> record = new qvPeerAddress();
  if (!record->deserialize(m_local, echo.peerAddress, sizeof(echo.peerAddress))) return;
  const uint16_t L = echo.initAck.cookieLocalTag;
  const uint16_t P = echo.initAck.cookiePeerTag;
  const uint16_t Lt = echo.initAck.localTieTag;
  const uint16_t Pt = echo.initAck.peerTieTag;
  bool heard = true;
  if (m_state == QV_ASSOC_CLOSED) {
    m_localTag = L;
    m_peerTag = P;
    heard = bind(from, record, echo);
  } else if (m_localTag != L) {
    if (m_peerTag == P || Lt != m_localTag || Pt != m_peerTag) return;
    // The peer restarted: it proves the tags of the association it had.
    if (!m_keyStore->contains(echo.keyId)) {
      m_localTag = L;
      m_peerTag = P;
      abortForMissingKey(from, P, echo.keyId);
    } else if (!deriveKeys(echo.publicKey, echo.keyId)) {
      return;
    } else {
      // Draws a random local tag and zeroes the peer tag, so the cookie's tags must be written
      // after it.
      reset();
      m_localTag = L;
      m_peerTag = P;
      adoptPeer(from, record, echo.keyId);
      confirm(from, echo.keyId);
    }
  } else if (m_peerTag == P && Pt != 0) {
    // A repeated echo: its keys are already in use, so the key id stays the one they came from.
    confirm(from, m_keyId);
  } else {
    // Simultaneous open.
    m_peerTag = P;
    heard = bind(from, record, echo);
  }
  if (heard) m_lastHeard.start();
}

// Last step of the opening side. If derivation fails the state stays, and update() repeats the
// echo until its limit.
void qvDatagramAssociation::onCookieAck(const uint8_t* data, uint32_t length) {
  if (m_state != QV_ASSOC_COOKIE_ECHO_SENT) return;
  qvCookieAckChunk ack;
  uint32_t at = 0;
  if (!ack.deserialize(data, length, at) || ack.tag != m_localTag) return;
  if (!deriveKeys(ack.publicKey, ack.keyId)) return;
  m_lastHeard.start();
  m_state = QV_ASSOC_ESTABLISHED;
  m_lastSent.start();
  m_keyId = ack.keyId;
}

void qvDatagramAssociation::onAbort(const uint8_t* data, uint32_t length) {
  qvAbortChunk abort;
  uint32_t at = 0;
  if (!abort.deserialize(data, length, at) || abort.tag != m_localTag) return;
  if (abort.reason == 0) m_state = QV_ASSOC_CLOSED;
}

// Hashes the curve secret followed by the session key, so the result depends on both. The two ends
// must build these 44 bytes alike, or their MACs will not match.
bool qvDatagramAssociation::deriveKeys(const uint8_t* publicKey, const qvSessionKeyId& keyId) {
  if (!m_usable) return false;
  qvSessionKey sessionKey;
  if (!m_keyStore->getKey(keyId, sessionKey)) return false;
  uint8_t block[QV_SHARED_SECRET_BLOCK_SIZE];
  if (!m_keyExchange->computeSharedSecret(publicKey, QV_PUBLIC_KEY_BLOCK_SIZE, block, sizeof(block))) return false;
  std::memcpy(block + QV_ECC_KEY_SIZE, sessionKey.bytes, QV_SESSION_KEY_SIZE);
  static_assert(QV_ECC_KEY_SIZE + QV_SESSION_KEY_SIZE == QV_SHARED_SECRET_BLOCK_SIZE);
  // Cleared so that a short digest leaves zeros, not old bytes, behind it: 20 digest bytes in 24
  // of material leave the last 4 zero. The cipher key does not reach them, since the constructor
  // demands a digest at least that long.
  std::memset(m_keyMaterial, 0, sizeof(m_keyMaterial));
  uint8_t digest[QV_SHA256_SIZE];
  uint32_t digestLength = sizeof(digest);
  qvHash* hash = m_hash.get();
  if (hash->getDigestSize() > sizeof(digest) || !hash->hash(block, sizeof(block), digest, digestLength)) return false;
  std::memcpy(m_keyMaterial, digest, std::min(digestLength, QV_KEY_MATERIAL_SIZE));
  // The MAC takes all the material, the cipher only its leading bytes, 16 for kind 0. A return
  // before this point leaves both keyed as they were.
  return m_macKey.init(static_cast<int>(m_hashKind), m_keyMaterial, QV_KEY_MATERIAL_SIZE) &&
         m_cipher.get()->init(m_keyMaterial, QV_CIPHER_KEY_LENGTH[m_cipherKind]);
}

// The tag goes first so that a chunk for another association is not put to the window. Besides
// positive verdicts, QV_SEQ_LATE_FIRST is accepted.
bool qvDatagramAssociation::checkSequence(uint16_t tag, const qvSequenceNumber& sequence) {
  if (tag != m_localTag) return false;
  const int32_t verdict = m_window.check(sequence);
  return verdict > 0 || verdict == QV_SEQ_LATE_FIRST;
}

// The window is consulted only after decoding succeeds, so a chunk that fails there does not reach
// it. A chunk the window refuses has already been decoded with out as its target, so callers must
// go by the return value.
int32_t qvDatagramAssociation::onData(qvSocketAddress& from, const uint8_t* data, uint32_t length,
                                      qvAddrHandleRef& handle, uint8_t* out, uint32_t outCapacity) {
  if (m_state != QV_ASSOC_ESTABLISHED || !m_handle || !m_handle->getEndpoint().getPeerAddress()) {
    return QV_ASSOC_NO_DATA;
  }
  qvDataChunk chunk;
  const uint32_t n =
      chunk.decode(data, length, m_window.getHighest(), m_macKey, m_cipher.get(), m_hash.get(), out, outCapacity);
  if (n == 0 || !checkSequence(chunk.tag, chunk.fullSequence)) return QV_ASSOC_NO_DATA;
  from = m_peerAddress;
  handle = m_handle;
  m_lastHeard.start();
  return static_cast<int32_t>(n);
}

// The two closing tests come first and hold in every state, so a handle no longer resolved or a
// silent peer ends a handshake too. The peer is not told.
void qvDatagramAssociation::update() {
  if (!m_handle || m_handle->getStatus() != QV_HANDLE_RESOLVED) {
    m_state = QV_ASSOC_CLOSED;
    return;
  }
  if (m_lastHeard.getElapsedSeconds() > m_silenceTimeout) {
    m_state = QV_ASSOC_CLOSED;
    return;
  }
  switch (m_state) {
    case QV_ASSOC_INIT_SENT:
      if (m_initTimer.getElapsedSeconds() > QV_ASSOC_RETRANSMIT_SECONDS) sendInit();
      break;
    case QV_ASSOC_COOKIE_ECHO_SENT:
      if (m_cookieEchoTimer.getElapsedSeconds() > QV_ASSOC_RETRANSMIT_SECONDS) sendCookieEcho(m_peerAddress);
      break;
    case QV_ASSOC_ESTABLISHED:
      // An interval of 0 or less turns keep-alives off. Sending data restarts m_lastSent, so they
      // go out only after an idle stretch.
      if (m_keepAliveInterval > 0.0f && m_lastSent.getElapsedSeconds() > m_keepAliveInterval) {
        sendChunk(qvChunk(QV_CHUNK_KEEP_ALIVE, m_peerTag), m_peerAddress);
        m_lastSent.start();
      }
      break;
    default:
      break;
  }
}
