#pragma once
// The client's one TCP link to the lobby: the hello, the login proof and the session keys, then
// encrypted, authenticated frames both ways. Nothing blocks: frames wait in a queue and incoming
// bytes are assembled across calls. Whatever the server sends closes the link at worst.

#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_platform.h"
#include "online/services/qv_task_request.h"

constexpr uint32_t QV_LOBBY_VERSION = 210;
constexpr uint32_t QV_LOBBY_HELLO_WORD = 200;
constexpr uint32_t QV_LOBBY_MAX_FRAME = 0x3FFFF;
constexpr uint8_t QV_LOBBY_MARKER = 0xAB;
constexpr uint32_t QV_LOBBY_HELLO_SIZE = 28;
constexpr uint32_t QV_LOBBY_LOGIN_BLOB_SIZE = 139;
constexpr uint32_t QV_LOBBY_LABEL_BLOCK_SIZE = 294;
constexpr float QV_LOBBY_CONNECT_TIMEOUT = 30.0f;
constexpr float QV_LOBBY_IDLE_TIMEOUT = 120.0f;
constexpr float QV_LOBBY_KEEPALIVE = 40.0f;

enum qvLobbyFrameType : uint8_t {
  QV_FRAME_SERVER_HELLO = 129,
  QV_FRAME_CLIENT_LOGIN = 130,
  QV_FRAME_LOGIN_ACCEPTED = 131,
  QV_FRAME_REFUSED = 132,
  QV_FRAME_ENCRYPTED = 133,
};

enum qvLobbyMessageType : uint8_t {
  QV_MESSAGE_ANSWER = 1,
  QV_MESSAGE_PUSH = 2,
  QV_MESSAGE_REFUSED = 3,
  QV_MESSAGE_LOGGED_IN = 4,
  QV_MESSAGE_RAW_ANSWER = 5,
  QV_MESSAGE_SERVICE_REQUEST = 134,
};

struct qvLobbyLoginInfo {
  uint32_t wordA;
  uint32_t wordB;
  uint8_t serverTicket[128];
  uint8_t loginSecret[24];
  uint32_t identityFlag;
};
static_assert(sizeof(qvLobbyLoginInfo) == 164);

// One outgoing frame, or the unread part of an incoming one.
class qvLobbyFrame : public qvReferencable {
 public:
  qvLobbyFrame(qvReference<qvByteBuffer> buffer, uint8_t* data, uint32_t remaining, bool rateLimited)
      : m_buffer(buffer), m_data(data), m_remaining(remaining), m_rateLimited(rateLimited) {}
  // Moves past min(n, remaining) bytes; the bytes still remaining.
  uint32_t consume(uint32_t n);
  uint8_t* getData() const { return m_data; }
  uint32_t getRemaining() const { return m_remaining; }
  bool isRateLimited() const { return m_rateLimited; }

  qvReference<qvLobbyFrame> m_next;

 private:
  qvReference<qvByteBuffer> m_buffer;
  uint8_t* m_data;
  uint32_t m_remaining;
  bool m_rateLimited;
};

class qvLobbyConnection;

class qvLobbyConnectionListener {
 public:
  virtual ~qvLobbyConnectionListener() = default;
  // Each handler is handed a counted reference; the base bodies only let it go.
  virtual void onConnect(qvReference<qvLobbyConnection> connection) { (void)connection; }
  virtual void onConnectFailed(qvReference<qvLobbyConnection> connection) { (void)connection; }
  virtual void onDisconnect(qvReference<qvLobbyConnection> connection) { (void)connection; }
};

// The fixed texts both ends share, compiled in from the content data file.
struct qvLobbyLabels {
  const uint8_t* block;  // QV_LOBBY_LABEL_BLOCK_SIZE bytes
  const char* proofLabel;
  const char* keyLabel;
};
const qvLobbyLabels& qvLobby_GetLabels();

class qvLobbyConnection : public qvReferencable {
 public:
  qvLobbyConnection(const qvSocketAddress& server, qvLobbyConnectionListener* listener, bool sendHello,
                    uint32_t maxPayloadSize, uint32_t maxFrameLength);
  ~qvLobbyConnection() override;

  virtual bool send(qvReference<qvByteBuffer> buffer, uint32_t size, uint8_t flag);

  bool connect(const qvLobbyLoginInfo& login);
  void disconnect();
  // The per-frame poll: true when one message was delivered.
  bool receiveFrame(uint8_t& messageType, qvReference<qvByteBuffer>& buffer);
  bool sendEncrypted(qvReference<qvByteBuffer> buffer, uint32_t size);
  uint32_t getStatus() const;
  uint32_t getMaxPayloadSize() const { return m_maxPayloadSize; }
  void setRateLimited(bool limited) { m_rateLimitQueued = limited; }
  qvRateLimiter& getSendLimiter() { return m_sendLimiter; }
  uint32_t getLinkState() const { return m_linkState; }
  uint32_t getSecureState() const { return m_secureState; }

  // Tests and the fuzz target: a secured link with the given keys and counters, no socket.
  void secureForTest(const uint8_t* sendMacKey, const uint8_t* receiveMacKey, const uint8_t* sendAesKey,
                     const uint8_t* receiveAesKey);
  // Tests: handles one whole received frame (length field included) as if read.
  bool feedFrameForTest(const uint8_t* frame, uint32_t size, uint8_t& messageType, qvReference<qvByteBuffer>& buffer);

 private:
  void flushSend();
  void receive();
  // A socket read through the staging buffer.
  int pull(uint8_t* target, uint32_t wanted);
  bool handshake(qvTaskByteBuffer& frame);
  bool setKeys(const uint8_t* sendMacKey, const uint8_t* receiveMacKey, const uint8_t* sendAesKey,
               const uint8_t* receiveAesKey);
  bool readEncryptedFrame(uint8_t& messageType, qvReference<qvByteBuffer>& buffer);
  bool handleFrame(uint8_t& messageType, qvReference<qvByteBuffer>& buffer);
  void connected();
  void queueFrame(qvReference<qvByteBuffer> buffer, uint8_t* data, uint32_t size, bool rateLimited);
  void queueRaw(const void* bytes, uint32_t size);
  bool sendKeepAlive();
  void closeBy(const char* reason);

  qvSocketAddress m_server;
  bool m_sendHello;
  uint32_t m_maxPayloadSize;
  uint32_t m_maxFrameLength;
  uint32_t m_receiveState = 0;
  uint8_t m_lengthBytes[4] = {};
  uint32_t m_lengthCount = 0;
  uint8_t m_marker = 0;
  uint32_t m_frameLength = 0;
  qvReference<qvTaskByteBuffer> m_receiveBuffer;
  qvReference<qvLobbyFrame> m_receiveCursor;
  qvReference<qvLobbyFrame> m_sendHead;
  qvLobbyFrame* m_sendTail = nullptr;
  uint32_t m_sendCount = 0;
  qvStreamSocket m_socket;
  uint32_t m_linkState = 0;
  qvLobbyConnectionListener* m_listener;
  uint8_t m_loginSecret[24] = {};
  qvStopwatch m_keepAlive, m_receiveInactivity, m_connectWatch;
  qvRateLimiter m_sendLimiter{40};
  bool m_rateLimitQueued = false;
  qvLobbyLoginInfo m_login = {};
  uint32_t m_secureState = 0;
  uint32_t m_receiveCounter = 0;
  uint32_t m_sendCounter = 0;
  uint8_t m_clientNonce[8] = {};
  uint8_t m_serverNonce[8] = {};
  uint8_t m_expectedServerProof[8] = {};
  qvAESCipher* m_sendCipher = nullptr;
  qvAESCipher* m_receiveCipher = nullptr;
  uint8_t m_sendMacKey[20] = {};
  uint8_t m_receiveMacKey[20] = {};
  uint64_t m_loginValue = 0;
  // Bytes of a keep-alive the socket took only in part: they go before any other frame.
  uint32_t m_keepAliveLeft = 0;
  // Bytes read from the socket and not yet taken by the frame assembly.
  uint8_t m_staged[2048];
  uint32_t m_stagedStart = 0;
  uint32_t m_stagedEnd = 0;
};
