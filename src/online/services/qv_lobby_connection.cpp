/*
 * Runs the client's side of the lobby protocol, polled through receiveFrame(), which flushes the
 * send queue, then assembles and handles at most one frame. The link state goes from 1
 * (connecting) to 2 (up) and 4 (closed); 3 lasts only while the listener hears that the server
 * ended the stream. The secure state becomes 1 when the hello is queued, 2 when the login proof is
 * queued and 3 when the server's proof matches, and encrypted messages pass only at 3. Each
 * direction has its own keys and counter, so encrypted frames must arrive in the order sent.
 */
#include "online/services/qv_lobby_connection.h"

#include <cstring>

#include "online/services/foundation/qv_bit_buffer.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"
#include "platform/qv_os_posix.h"

namespace {

constexpr int SOCKET_WOULD_BLOCK = QV_SOCK_WOULD_BLOCK;
constexpr int SOCKET_CONNECTION_LOST = QV_SOCK_NETWORK_FAILURE;
constexpr int SOCKET_INTERRUPTED = QV_SOCK_INTERRUPTED;
constexpr int SOCKET_INVALID = QV_SOCK_INVALID;
constexpr int SOCKET_NOT_CONNECTED = QV_SOCK_NOT_CONNECTED;

// Length, marker, type, counter and IV in front of the ciphertext; the MAC after it.
constexpr uint32_t ENCRYPTED_HEADER = 26;
// Only the first 8 of the 20 bytes of an HMAC-SHA1 travel with a frame, and only those are
// compared.
constexpr uint32_t MAC_SIZE = 8;
// The frame's length and marker kept in front of the frame type of a received frame.
constexpr uint32_t RECEIVED_HEADER = 5;

void PutU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Looks at all n bytes even after a difference, so the time taken does not tell how much of a
// proof or MAC matched.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint8_t diff = 0;
  for (uint32_t i = 0; i < n; i++) diff |= a[i] ^ b[i];
  return diff == 0;
}

}  // namespace

uint32_t qvLobbyFrame::consume(uint32_t n) {
  const uint32_t step = n < m_remaining ? n : m_remaining;
  m_data += step;
  m_remaining -= step;
  return m_remaining;
}

// The listener may be null and is not owned here; it has to live as long as this object may call
// it.
qvLobbyConnection::qvLobbyConnection(const qvSocketAddress& server, qvLobbyConnectionListener* listener,
                                     bool sendHello, uint32_t maxPayloadSize, uint32_t maxFrameLength)
    : m_server(server),
      m_sendHello(sendHello),
      m_maxPayloadSize(maxPayloadSize),
      m_maxFrameLength(maxFrameLength),
      m_listener(listener) {
  m_socket.create(false);
}

qvLobbyConnection::~qvLobbyConnection() {
  delete m_sendCipher;
  delete m_receiveCipher;
  // The queue unlinks one frame at a time: a long chain must not recurse in its destructors.
  while (m_sendHead) m_sendHead = qvReference<qvLobbyFrame>(m_sendHead->m_next);
}

// Returns true both when the link is up at once and when it is still coming up; in the second case
// flushSend() finishes the connect on a later call. On failure the listener has heard
// onConnectFailed() before false is returned.
bool qvLobbyConnection::connect(const qvLobbyLoginInfo& login) {
  m_linkState = 1;
  m_secureState = 0;
  m_login = login;
  memcpy(m_loginSecret, login.loginSecret, sizeof(m_loginSecret));
  qvSystemRandom::fill(m_clientNonce, sizeof(m_clientNonce));
  const int result = m_socket.connect(m_server);
  if (result == QV_SOCK_OK) {
    m_linkState = 2;
    connected();
    return true;
  }
  if (result == SOCKET_WOULD_BLOCK) {
    m_connectWatch.start();
    return true;
  }
  disconnect();
  return false;
}

// Without the hello the secure state stays at 0, where handleFrame() takes no frame type and
// closes the link on the first one.
void qvLobbyConnection::connected() {
  m_keepAlive.start();
  m_receiveInactivity.start();
  if (m_sendHello) {
    uint8_t hello[QV_LOBBY_HELLO_SIZE];
    PutU32(hello, QV_LOBBY_HELLO_WORD);
    PutU32(hello + 4, QV_LOBBY_HELLO_WORD);
    PutU32(hello + 8, QV_LOBBY_VERSION);
    PutU32(hello + 12, QV_LOBBY_VERSION);
    PutU32(hello + 16, m_maxFrameLength);
    memcpy(hello + 20, m_clientNonce, 8);
    queueRaw(hello, sizeof(hello));
    m_secureState = 1;
  }
  if (m_listener) m_listener->onConnect(this);
}

// The state becomes 4 before the listener is called, so a handler that calls disconnect() again
// returns at once. A link still connecting reports onConnectFailed(), any other onDisconnect(),
// and the socket is closed after that.
void qvLobbyConnection::disconnect() {
  const uint32_t state = m_linkState;
  if (state == 4) return;  // told once
  m_linkState = 4;
  if (m_listener) {
    if (state == 1) {
      m_listener->onConnectFailed(this);
    } else {
      m_listener->onDisconnect(this);
    }
  }
  m_socket.close();
}

void qvLobbyConnection::closeBy(const char* reason) {
  qvLogMessage("qvLobbyConnection: %s", reason);
  disconnect();
}

// The frame holds a counted reference to the buffer and data points into it, so the bytes must
// stay unchanged until they are sent. m_sendTail is a plain pointer: the chain from m_sendHead
// owns the frames.
void qvLobbyConnection::queueFrame(qvReference<qvByteBuffer> buffer, uint8_t* data, uint32_t size, bool rateLimited) {
  qvLobbyFrame* frame = new qvLobbyFrame(buffer, data, size, rateLimited);
  if (m_sendTail) {
    m_sendTail->m_next = frame;
  } else {
    m_sendHead = frame;
  }
  m_sendTail = frame;
  m_sendCount++;
}

void qvLobbyConnection::queueRaw(const void* bytes, uint32_t size) {
  qvReference<qvByteBuffer> copy = new qvByteBuffer(bytes, size, false);
  queueFrame(copy, const_cast<uint8_t*>(copy->getData()), size, m_rateLimitQueued);
}

// A keep-alive is four zero bytes, which read as a frame length of 0. If the socket took one byte,
// m_keepAliveLeft is 3 and the next call starts at zeros + 1. A full socket also returns true, so
// callers check m_keepAliveLeft.
bool qvLobbyConnection::sendKeepAlive() {
  static const uint8_t zeros[4] = {};
  const int sent = m_socket.send(zeros + 4 - m_keepAliveLeft, m_keepAliveLeft);
  if (sent > 0) {
    m_keepAliveLeft -= static_cast<uint32_t>(sent);
    return true;
  }
  if (sent == SOCKET_WOULD_BLOCK) return true;
  closeBy("keep-alive send failed");
  return false;
}

void qvLobbyConnection::flushSend() {
  m_sendLimiter.update();
  if (m_linkState == 1) {
    int status = QV_SOCK_OK;
    if (m_socket.checkConnect(status)) {
      m_linkState = 2;
      connected();
    } else {
      if (status != QV_SOCK_OK && status != QV_SOCK_WOULD_BLOCK) return closeBy("connect failed");
      if (m_connectWatch.getElapsedSeconds() > QV_LOBBY_CONNECT_TIMEOUT) closeBy("connect timed out");
      return;
    }
  }
  if (m_linkState != 2) {
    if (m_receiveInactivity.getElapsedSeconds() > QV_LOBBY_IDLE_TIMEOUT) disconnect();
    return;
  }
  // A keep-alive the socket took in part is finished before any frame goes.
  if (m_keepAliveLeft > 0 && (!sendKeepAlive() || m_keepAliveLeft > 0)) return;
  while (m_linkState == 2) {
    if (!m_sendHead) {
      if (m_secureState == 3 && m_keepAlive.getElapsedSeconds() > QV_LOBBY_KEEPALIVE) {
        m_keepAliveLeft = 4;
        if (!sendKeepAlive()) return;
        m_keepAlive.start();
      }
      if (m_receiveInactivity.getElapsedSeconds() > QV_LOBBY_IDLE_TIMEOUT) closeBy("nothing received for 120 s");
      return;
    }
    qvLobbyFrame* frame = m_sendHead.get();
    uint32_t amount = frame->getRemaining();
    if (frame->isRateLimited()) {
      // Each send is charged 40 on top of its bytes. For 100 bytes the request is 140; a grant of
      // 90 lets 50 bytes go, and a grant of 40 or less sends nothing and waits for a later call.
      const uint32_t granted = m_sendLimiter.grant(amount + 40);
      if (granted < 1) return;
      if (granted < 40) return;
      if (granted - 40 < amount) amount = granted - 40;
      if (amount == 0) return;
    }
    const int sent = m_socket.send(frame->getData(), amount);
    if (sent > 0) {
      m_keepAlive.start();
      m_sendLimiter.consume(static_cast<uint32_t>(sent) + 40);
      if (frame->consume(static_cast<uint32_t>(sent)) == 0) {
        // The next frame gets a reference of its own before the head changes, because replacing
        // the head can free the frame that m_next lives in. An emptied queue must also clear the
        // tail, or queueFrame() would link to a freed frame.
        qvReference<qvLobbyFrame> next = frame->m_next;
        if (!next) m_sendTail = nullptr;
        m_sendHead = next;
        m_sendCount--;
      }
      continue;
    }
    if (sent == SOCKET_WOULD_BLOCK) return;
    return closeBy("send failed");
  }
}

bool qvLobbyConnection::send(qvReference<qvByteBuffer> buffer, uint32_t size, uint8_t flag) {
  (void)flag;
  return sendEncrypted(buffer, size);
}

// Encrypts the payload where it lies, so the buffer must be a task buffer with the header room in
// front and space for padding and MAC behind. The payload is not readable afterwards. The queue is
// flushed even when this buffer is refused.
bool qvLobbyConnection::sendEncrypted(qvReference<qvByteBuffer> buffer, uint32_t size) {
  bool queued = false;
  qvTaskByteBuffer* task = dynamic_cast<qvTaskByteBuffer*>(buffer.get());
  if (size <= m_maxPayloadSize && m_linkState == 2 && m_secureState == 3 && task && task->getData() &&
      task->getHeaderSize() == QV_TASK_HEADER_ROOM && size <= task->getCapacity()) {
    // Length word, message type and payload are rounded up to 16 bytes: a payload of 11 gives 16
    // with no padding, 12 gives 32 with 15, and 100 gives 112 with 7.
    const uint32_t padded = (size + 20) & ~15u;
    const uint32_t padding = padded - size - 5;
    uint8_t* data = task->getDataStart();
    // The room after the payload must take the padding and the MAC.
    const uint32_t after = static_cast<uint32_t>(task->getBlock() + task->getBlockSize() - (data + size));
    if (after >= padding + MAC_SIZE) {
      uint8_t* frame = data - QV_TASK_HEADER_ROOM;
      // The length counts what follows it: marker 1, type 1, counter 4, IV 16, ciphertext and MAC
      // 8. So 112 bytes of ciphertext give 142 here and a queued frame of 146.
      PutU32(frame, padded + 30);
      frame[4] = QV_LOBBY_MARKER;
      frame[5] = QV_FRAME_ENCRYPTED;
      PutU32(frame + 6, m_sendCounter);
      qvSystemRandom::fill(frame + 10, 16);
      PutU32(frame + 26, size);
      frame[30] = QV_MESSAGE_SERVICE_REQUEST;
      memset(data + size, 0, padding);
      uint8_t mac[20];
      // The MAC covers the header and the finished ciphertext, so encrypting comes first. The
      // counter moves on only when both steps worked, which leaves no gap in the numbers sent.
      if (m_sendCipher->encrypt(frame + 10, frame + ENCRYPTED_HEADER, frame + ENCRYPTED_HEADER, padded) &&
          qvCrypto::hmacSHA1(m_sendMacKey, frame, ENCRYPTED_HEADER + padded, mac)) {
        memcpy(frame + ENCRYPTED_HEADER + padded, mac, MAC_SIZE);
        m_sendCounter++;
        queueFrame(buffer, frame, padded + ENCRYPTED_HEADER + MAC_SIZE, m_rateLimitQueued);
        queued = true;
      }
    }
  }
  flushSend();
  return queued;
}

// Returns 2 only when the session keys are in use; a link that is up but still logging in reports
// 1, the same as one that is connecting.
uint32_t qvLobbyConnection::getStatus() const {
  if (m_linkState == 2) return m_secureState == 3 ? 2 : 1;
  return m_linkState;
}

// Each state names where the next bytes go, so a frame may arrive in pieces over many calls. It
// stops at state 4, one complete frame, and reads no further until receiveFrame() sets the state
// back to 0.
void qvLobbyConnection::receive() {
  while (m_linkState == 2) {
    uint8_t* target = nullptr;
    uint32_t wanted = 0;
    switch (m_receiveState) {
      case 0:
        m_lengthCount = 0;
        m_marker = 0;
        m_frameLength = 0;
        m_receiveBuffer.reset();
        m_receiveCursor.reset();
        m_receiveState = 1;
        continue;
      case 1:
        target = m_lengthBytes + m_lengthCount;
        wanted = 4 - m_lengthCount;
        break;
      case 2:
        target = &m_marker;
        wanted = 1;
        break;
      case 3:
        target = m_receiveCursor->getData();
        wanted = m_receiveCursor->getRemaining();
        break;
      default:
        return;  // a frame is complete
    }
    const int got = pull(target, wanted);
    if (got > 0) {
      m_receiveInactivity.start();
    } else if (got == 0) {
      m_linkState = 3;
      if (m_listener) m_listener->onDisconnect(this);
      m_linkState = 4;
      m_socket.close();
      return;
    } else if (got == SOCKET_WOULD_BLOCK || got == SOCKET_INTERRUPTED || got == SOCKET_INVALID ||
               got == SOCKET_NOT_CONNECTED) {
      return;
    } else if (got == SOCKET_CONNECTION_LOST) {
      disconnect();
      return;
    } else {
      qvLogMessage("qvLobbyConnection: receive failed (%d)", got);
      return;
    }
    const uint32_t n = static_cast<uint32_t>(got);
    if (m_receiveState == 1) {
      m_lengthCount += n;
      if (m_lengthCount < 4) continue;
      m_frameLength = GetU32(m_lengthBytes);
      // A length of 0 is a keep-alive: no marker follows, so assembly starts again. Its bytes have
      // already restarted the inactivity watch.
      if (m_frameLength == 0) {
        m_receiveState = 0;
      } else if (m_frameLength > m_maxFrameLength) {
        return closeBy("frame too long");
      } else {
        m_receiveState = 2;
      }
    } else if (m_receiveState == 2) {
      // A length too short for the marker's header would make the buffer's size negative.
      const uint32_t header = (m_marker == 1 || m_marker == 2) ? 10 : 2;
      if (m_frameLength < header) return closeBy("frame too short");
      m_receiveBuffer = new qvTaskByteBuffer(m_frameLength - header, true);
      uint8_t* data = m_receiveBuffer->getDataStart();
      if (!data) {
        // A frame of only its type: a block of its own to hold it.
        m_receiveBuffer = new qvTaskByteBuffer(1, true);
        data = m_receiveBuffer->getDataStart();
      }
      // The received header is laid directly in front of the body: length at data - 6, marker at
      // data - 2, type at data - 1. readEncryptedFrame() computes its MAC over this unbroken run.
      uint8_t* typeByte = data - 1;
      memcpy(typeByte - RECEIVED_HEADER, m_lengthBytes, 4);
      typeByte[-1] = m_marker;
      m_receiveBuffer->setHeaderSize(RECEIVED_HEADER + 1);
      m_receiveCursor = new qvLobbyFrame(qvReference<qvByteBuffer>(m_receiveBuffer), typeByte, m_frameLength - 1, false);
      m_receiveState = m_frameLength - 1 == 0 ? 4 : 3;
    } else if (m_receiveCursor->consume(n) == 0) {
      m_receiveState = 4;
    }
  }
}

// May return fewer bytes than wanted. If a 4-byte length is asked for and 300 bytes wait, all 300
// are staged and 4 returned; the other 296 serve later calls. The socket is read only when the
// stage is empty, which keeps the bytes in order.
int qvLobbyConnection::pull(uint8_t* target, uint32_t wanted) {
  if (m_stagedEnd == m_stagedStart) {
    // Large bodies go straight in; small reads are served from one read of what is there.
    if (wanted >= sizeof(m_staged)) return m_socket.receive(target, wanted);
    const int got = m_socket.receive(m_staged, sizeof(m_staged));
    if (got <= 0) return got;
    m_stagedStart = 0;
    m_stagedEnd = static_cast<uint32_t>(got);
  }
  const uint32_t available = m_stagedEnd - m_stagedStart;
  const uint32_t n = wanted < available ? wanted : available;
  memcpy(target, m_staged + m_stagedStart, n);
  m_stagedStart += n;
  return static_cast<int>(n);
}

// False also covers handshake steps and a closed link. A refusal with a code returns true although
// the link is closed by then.
bool qvLobbyConnection::receiveFrame(uint8_t& messageType, qvReference<qvByteBuffer>& buffer) {
  if (m_linkState == 4) return false;
  flushSend();
  if (m_linkState != 2) return false;
  receive();
  if (m_linkState != 2 || m_receiveState != 4) return false;
  const bool delivered = handleFrame(messageType, buffer);
  m_receiveState = 0;
  return delivered;
}

bool qvLobbyConnection::handleFrame(uint8_t& messageType, qvReference<qvByteBuffer>& out) {
  qvTaskByteBuffer& frame = *m_receiveBuffer;
  if (m_frameLength < 2) {
    closeBy("frame without a type");
    return false;
  }
  const uint8_t type = frame.getDataStart()[-1];
  const uint8_t* body = frame.getDataStart();
  const uint32_t bodySize = m_frameLength - 2;
  if (m_secureState == 1 && type == QV_FRAME_SERVER_HELLO) {
    if (!handshake(frame)) closeBy("handshake failed");
    return false;
  }
  if (m_secureState == 2 && type == QV_FRAME_LOGIN_ACCEPTED) {
    // The server's proof comes from the same master key as the session keys, so the link is not
    // secured before these 8 bytes match.
    if (bodySize < 8 || !SameBytes(body, m_expectedServerProof, 8)) {
      closeBy("server proof mismatch");
      return false;
    }
    m_secureState = 3;
    m_receiveCounter = 1;
    m_sendCounter = 1;
    qvReference<qvByteBuffer> value = new qvByteBuffer(&m_loginValue, 8, false);
    messageType = QV_MESSAGE_LOGGED_IN;
    out = value;
    return true;
  }
  if ((m_secureState == 2 || m_secureState == 3) && type == QV_FRAME_REFUSED) {
    const bool hasCode = bodySize >= 4;
    // The code is read before disconnect(), and the listener hears of the close before the caller
    // gets the code.
    const uint32_t code = hasCode ? GetU32(body) : 0;
    disconnect();
    if (!hasCode) return false;
    qvReference<qvByteBuffer> value = new qvByteBuffer(8u, true);
    value->writeUInt32(code);
    messageType = QV_MESSAGE_REFUSED;
    out = value;
    return true;
  }
  if (m_secureState == 3 && type == QV_FRAME_ENCRYPTED) return readEncryptedFrame(messageType, out);
  closeBy("unexpected frame type");
  return false;
}

// Builds the login blob, hashes what both ends have said, derives the keys and queues the login
// with its proof. The order of the fields matters, since the server has to reach the same hash.
bool qvLobbyConnection::handshake(qvTaskByteBuffer& frame) {
  const uint8_t* body = frame.getDataStart();
  if (m_frameLength - 2 < 20) return false;
  const uint32_t version = GetU32(body);
  if (version != QV_LOBBY_VERSION) return false;
  memcpy(&m_loginValue, body + 4, 8);
  memcpy(m_serverNonce, body + 12, 8);

  static const uint8_t seven = 7;
  qvBitBuffer blob(&seven, 1, true);  // its flag bit only: typed
  const uint8_t value7 = 7, one = 1;
  bool ok = blob.writeBits(&value7, 8);
  blob.setTyped(false);
  ok = ok && blob.writeBits(&one, 1);
  blob.setTyped(true);
  ok = ok && blob.writeTypeTag(8) && blob.writeBits(&m_login.wordA, 32);
  ok = ok && blob.writeTypeTag(8) && blob.writeBits(&m_login.wordB, 32);
  ok = ok && blob.writeBits(m_login.serverTicket, 1024);
  // The login array below holds 200 bytes for the blob; the limit also keeps the transcript to 52
  // + 200 bytes, within its 512.
  if (!ok || blob.hasFailed() || blob.getDataSize() > 200) return false;
  const uint32_t blobSize = blob.getDataSize();

  uint8_t transcript[512];
  uint32_t t = 0;
  auto put32 = [&](uint32_t v) { PutU32(transcript + t, v), t += 4; };
  auto putBytes = [&](const void* p, uint32_t n) { memcpy(transcript + t, p, n), t += n; };
  put32(QV_LOBBY_VERSION);
  put32(QV_LOBBY_VERSION);
  put32(m_maxFrameLength);
  putBytes(m_clientNonce, 8);
  put32(m_frameLength);
  transcript[t++] = QV_LOBBY_MARKER;
  transcript[t++] = QV_FRAME_SERVER_HELLO;
  put32(version);
  putBytes(&m_loginValue, 8);
  putBytes(m_serverNonce, 8);
  put32(blobSize + 10);
  transcript[t++] = QV_LOBBY_MARKER;
  transcript[t++] = QV_FRAME_CLIENT_LOGIN;
  putBytes(blob.getData(), blobSize);

  uint8_t h[20];
  uint32_t hSize = sizeof(h);
  qvHashSHA1 sha1;
  if (!sha1.hash(transcript, t, h, hSize)) return false;
  uint8_t k[24];
  memcpy(k, m_loginSecret, 24);
  const qvLobbyLabels& labels = qvLobby_GetLabels();
  if (m_login.identityFlag != 0 &&
      !qvKeyDerivation::deriveKey(m_loginSecret, 24, labels.block, QV_LOBBY_LABEL_BLOCK_SIZE, k, 24)) {
    return false;
  }
  uint8_t master[20];
  // The transcript hash stands in the key's place and the secret in the data's; the other way
  // round would give other keys.
  if (!qvCrypto::hmacSHA1(h, k, 24, master)) return false;
  uint8_t proofs[16];
  uint8_t keys[72];
  if (!qvKeyDerivation::deriveKey(master, 20, labels.proofLabel, static_cast<uint32_t>(strlen(labels.proofLabel)),
                                  proofs, 16) ||
      !qvKeyDerivation::deriveKey(master, 20, labels.keyLabel, static_cast<uint32_t>(strlen(labels.keyLabel)), keys,
                                  72)) {
    return false;
  }
  // The first 8 bytes of the proofs go to the server, the last 8 are expected back from it.
  memcpy(m_expectedServerProof, proofs + 8, 8);
  if (!setKeys(keys, keys + 20, keys + 40, keys + 56)) return false;

  uint8_t login[4 + 2 + 200 + 8];
  PutU32(login, blobSize + 10);
  login[4] = QV_LOBBY_MARKER;
  login[5] = QV_FRAME_CLIENT_LOGIN;
  memcpy(login + 6, blob.getData(), blobSize);
  memcpy(login + 6 + blobSize, proofs, 8);
  queueRaw(login, blobSize + 14);
  m_secureState = 2;
  return true;
}

bool qvLobbyConnection::setKeys(const uint8_t* sendMacKey, const uint8_t* receiveMacKey, const uint8_t* sendAesKey,
                                const uint8_t* receiveAesKey) {
  memcpy(m_sendMacKey, sendMacKey, 20);
  memcpy(m_receiveMacKey, receiveMacKey, 20);
  delete m_sendCipher;
  delete m_receiveCipher;
  m_sendCipher = new qvAESCipher();
  m_receiveCipher = new qvAESCipher();
  return m_sendCipher->init(sendAesKey, 16) && m_receiveCipher->init(receiveAesKey, 16);
}

void qvLobbyConnection::secureForTest(const uint8_t* sendMacKey, const uint8_t* receiveMacKey,
                                      const uint8_t* sendAesKey, const uint8_t* receiveAesKey) {
  setKeys(sendMacKey, receiveMacKey, sendAesKey, receiveAesKey);
  m_linkState = 2;
  m_secureState = 3;
  m_receiveCounter = 1;
  m_sendCounter = 1;
}

// Checks size, counter and MAC before it decrypts, and closes the link on any mismatch. The body
// holds counter 4, IV 16, ciphertext and MAC 8, so one 16-byte block makes the smallest body, 44
// bytes.
bool qvLobbyConnection::readEncryptedFrame(uint8_t& messageType, qvReference<qvByteBuffer>& out) {
  qvTaskByteBuffer& frame = *m_receiveBuffer;
  uint8_t* body = frame.getDataStart();
  const uint32_t bodySize = m_frameLength - 2;
  if (bodySize < 20 + MAC_SIZE + 1) {
    closeBy("Bad frame/payload size");
    return false;
  }
  const uint32_t cipherSize = bodySize - 20 - MAC_SIZE;
  if (cipherSize == 0 || cipherSize % 16 != 0 || cipherSize >= 0xFFFFFF) {
    closeBy("Bad frame/payload size");
    return false;
  }
  const uint32_t counter = GetU32(body);
  if (counter != m_receiveCounter++) {
    closeBy("Bad recv counter");
    return false;
  }
  uint8_t* start = body - 1 - RECEIVED_HEADER;
  uint8_t mac[20];
  if (!qvCrypto::hmacSHA1(m_receiveMacKey, start, ENCRYPTED_HEADER + cipherSize, mac)) {
    closeBy("HMAC calculation");
    return false;
  }
  if (!SameBytes(mac, body + 20 + cipherSize, MAC_SIZE)) {
    closeBy("HMAC mismatch");
    return false;
  }
  uint8_t* plain = body + 20;
  if (!m_receiveCipher->decrypt(body + 4, plain, plain, cipherSize)) {
    closeBy("decrypt failed");
    return false;
  }
  const uint32_t payload = GetU32(plain);
  // A length past the plaintext would read the MAC as payload.
  if (payload > cipherSize - 5) {
    closeBy("Bad frame/payload size");
    return false;
  }
  messageType = plain[4];
  // The payload is not copied: the window of the received buffer is moved onto it, and the caller
  // shares that buffer.
  if (!frame.setWindow(plain + 5, payload)) {
    closeBy("Bad frame/payload size");
    return false;
  }
  out = m_receiveBuffer;
  return true;
}

// Lays the frame out as receive() does before handing it to handleFrame(). The size must be the
// length field plus 4; a wrong size only returns false, while a length over the limit closes the
// link.
bool qvLobbyConnection::feedFrameForTest(const uint8_t* bytes, uint32_t size, uint8_t& messageType,
                                         qvReference<qvByteBuffer>& buffer) {
  if (m_linkState == 4 || size < 5) return false;
  m_linkState = 2;
  const uint32_t length = GetU32(bytes);
  if (length == 0 || length > m_maxFrameLength || length != size - 4) {
    if (length > m_maxFrameLength) closeBy("frame too long");
    return false;
  }
  m_frameLength = length;
  memcpy(m_lengthBytes, bytes, 4);
  m_marker = bytes[4];
  const uint32_t header = (m_marker == 1 || m_marker == 2) ? 10 : 2;
  if (length < header) {
    closeBy("frame too short");
    return false;
  }
  m_receiveBuffer = new qvTaskByteBuffer(length - header > 0 ? length - header : 1, true);
  uint8_t* typeByte = m_receiveBuffer->getDataStart() - 1;
  memcpy(typeByte - RECEIVED_HEADER, bytes, RECEIVED_HEADER);
  memcpy(typeByte, bytes + RECEIVED_HEADER, length - 1);
  const bool delivered = handleFrame(messageType, buffer);
  m_receiveBuffer.reset();
  return delivered;
}
