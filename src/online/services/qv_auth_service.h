#pragma once
// The login before the lobby link: a JSON request over HTTPS carrying the platform's encrypted
// ticket; the reply is signed by the authentication server (RSA-PSS in "X-Signature") and hands
// back a client ticket encrypted under a key the client chose, from which the lobby login info
// is filled. qvAuthService is the generic task, qvPlatformAuthService the flavour that gets its
// ticket from the platform client.

#include <cstddef>
#include <cstdint>

#include "online/services/foundation/qv_platform.h"
#include "online/services/qv_http_client.h"
#include "online/services/qv_lobby_connection.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task.h"

class qvJSONWriter;
class qvJSONValue;

enum qvAuthErrorCode : uint32_t {
  QV_AUTH_NO_ERROR = 700,
  QV_AUTH_BAD_REQUEST = 701,
  QV_AUTH_CREATE_USERNAME_EXISTS = 707,
  QV_AUTH_ACCOUNT_LOCKED = 714,
  QV_AUTH_UNKNOWN_ERROR = 715,
  QV_AUTH_INCORRECT_PASSWORD = 716,
  QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR = 733,
  QV_AUTH_JSON_FORMAT_ERROR = 734,
  QV_AUTH_REPLY_CONTENT_ERROR = 735,
  QV_AUTH_CONTINUING = 737,
  QV_AUTH_DNS_RESOLUTION_ERROR = 740,
  QV_AUTH_SSL_CERTIFICATE_ERROR = 741,
  QV_AUTH_SERVER_UNAVAILABLE_ERROR = 742,
  QV_AUTH_TICKET_DECRYPTION_ERROR = 748,
  QV_AUTH_SIGNATURE_ERROR = 749,
  QV_AUTH_REQUEST_TIMEOUT_ERROR = 750,
  QV_AUTH_REQUEST_ABORTED_ERROR = 751,
  QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED = 799,
};

constexpr uint32_t QV_AUTH_TASK_NONE = 65535;
constexpr uint32_t QV_AUTH_TASK_PLATFORM = 28;
constexpr uint32_t QV_AUTH_TASK_PLATFORM_REPLY = 29;
constexpr uint32_t QV_AUTH_TASK_PLATFORM_REPLY_ALT = 67;

// The reply buffer; a reply keeps one byte for its terminator, so at most QV_AUTH_REPLY_SIZE - 1
// bytes are taken and the JSON reader and the signature check never run past it.
constexpr uint32_t QV_AUTH_REPLY_SIZE = 5120;
constexpr uint32_t QV_AUTH_REQUEST_SIZE = 5120;
constexpr uint32_t QV_AUTH_URL_SIZE = 512;
constexpr uint32_t QV_AUTH_MAX_EXTRA_HEADERS = 8;
constexpr uint32_t QV_AUTH_HTTP_TIMEOUT_MS = 15000;
constexpr uint32_t QV_AUTH_TICKET_SIZE = 128;
constexpr uint32_t QV_AUTH_SERVER_TICKET_SIZE = 128;
constexpr uint32_t QV_AUTH_TICKET_TEXT_MAX = 204;
constexpr uint32_t QV_AUTH_SIGNATURE_TEXT_MAX = 344;
constexpr uint32_t QV_AUTH_SIGNATURE_SIZE = 256;
// A 2048-bit RSA public key as DER SubjectPublicKeyInfo.
constexpr uint32_t QV_AUTH_PUBLIC_KEY_SIZE = 294;
constexpr uint32_t QV_AUTH_EXTENDED_DATA_MAX = 4096;
constexpr uint32_t QV_AUTH_PLATFORM_TICKET_MAX = 2048;
constexpr uint32_t QV_AUTH_TICKET_KEY_SIZE = 24;
constexpr uint32_t QV_AUTH_PERSONA_FIELD = 64;
constexpr uint32_t QV_AUTH_KEY_DATA_SIZE = QV_AUTH_TICKET_KEY_SIZE + QV_AUTH_PERSONA_FIELD;
constexpr uint32_t QV_AUTH_MACHINE_ID_SIZE = 16;
constexpr uint32_t QV_AUTH_DEFAULT_SERVER_INDEX = 3;
constexpr uint32_t QV_AUTH_WAIT_SECONDS = 10;
constexpr float QV_AUTH_TICKET_REUSE_SECONDS = 300.0f;
// The platform's answer to a ticket request.
constexpr uint32_t QV_AUTH_PLATFORM_RESULT_OK = 1;
constexpr uint32_t QV_AUTH_PLATFORM_RESULT_LIMIT_EXCEEDED = 25;

#pragma pack(push, 1)
struct qvAuthTicket {
  uint32_t marker;
  uint8_t kind;
  uint32_t wordA;
  uint32_t value1;
  uint32_t value2;
  uint64_t value3;
  uint64_t value4;
  char name[64];
  uint8_t loginSecret[24];
  uint8_t extra3[3];
  uint8_t extra4[4];
};
#pragma pack(pop)
static_assert(sizeof(qvAuthTicket) == QV_AUTH_TICKET_SIZE);
static_assert(offsetof(qvAuthTicket, wordA) == 5 && offsetof(qvAuthTicket, value3) == 17);
static_assert(offsetof(qvAuthTicket, name) == 33 && offsetof(qvAuthTicket, loginSecret) == 97);
static_assert(offsetof(qvAuthTicket, extra3) == 121 && offsetof(qvAuthTicket, extra4) == 124);

// The marker that leads a correctly decrypted client ticket and the request's version block,
// and the text naming the client build to the server.
uint32_t qvAuth_TicketMarker();
const char* qvAuth_Identity();

// The authentication server's public key (QV_AUTH_PUBLIC_KEY_SIZE bytes of DER); false for any
// other length. Until one is given no reply verifies.
bool qvAuth_SetPublicKey(const uint8_t* der, uint32_t length);

class qvAuthExtendedData : public qvSerializable {
 public:
  // Marks the data set only when the whole text fits; a longer text is refused.
  bool set(const char* text);
  // Null while not set.
  const char* get() const { return m_set ? m_text : nullptr; }
  void clear();
  bool serialize(qvByteBuffer& buffer) override;

 private:
  char m_text[QV_AUTH_EXTENDED_DATA_MAX + 1] = {};
  bool m_set = false;
};

class qvAuthService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvAuthService(uint32_t titleId, const char* serverName, uint16_t port);
  virtual ~qvAuthService();
  qvAuthService(const qvAuthService&) = delete;
  qvAuthService& operator=(const qvAuthService&) = delete;

  virtual bool getServerIndex(uint32_t* index) = 0;
  // 1 while running, 0 when finished.
  virtual uint32_t update();
  virtual bool isReplyTask67() { return false; }
  virtual uint32_t handleReply() = 0;
  virtual bool isTaskAccepted(uint32_t expected, uint32_t received) { return expected == received; }
  virtual bool decryptClientTicket(uint32_t replyIvSeed, uint8_t* bytes, uint32_t length);
  virtual bool readExtraData(const qvJSONValue& reply, uint8_t* serverTicket, uint32_t length);
  virtual bool writeExtraData(qvJSONWriter& writer);
  // Fills at most QV_AUTH_MAX_EXTRA_HEADERS name and value pairs; the count.
  virtual uint32_t getExtraHeaders(const char* (*pairs)[2]) {
    (void)pairs;
    return 0;
  }

  uint32_t getErrorCode() const { return m_errorCode; }
  uint32_t getState() const { return m_state; }
  const qvLobbyLoginInfo& getLoginInfo() const { return m_loginInfo; }
  qvAuthExtendedData& getExtendedData() { return m_extendedData; }
  const qvAuthTicket& getClientTicket() const { return m_ticket; }
  // The certificate authority the server's certificate is checked against (the system's when
  // none is given).
  void setCACertificateFile(const char* path);

  bool buildRequest();
  uint32_t parseReply(uint32_t expectedTask, uint32_t clientTicketLength);
  bool verifySignature();
  static uint32_t httpErrorToAuthError(uint32_t defaultCode, uint32_t httpError);
  static uint32_t httpStatusToError(qvHTTPClient* client);

 protected:
  void finish(uint32_t errorCode);
  // The reply's members after its signature held: the tickets, the extra data, the login info.
  uint32_t readTicket(const qvJSONValue& reply, uint32_t clientTicketLength);

  uint32_t m_titleId;
  uint32_t m_authTask = QV_AUTH_TASK_NONE;
  uint32_t m_replyTask = QV_AUTH_TASK_NONE;
  uint32_t m_requestValue = 0;
  uint32_t m_state = 0;
  qvLobbyLoginInfo m_loginInfo = {};
  qvAuthTicket m_ticket = {};
  qvHTTPClient* m_http = nullptr;
  char* m_body = nullptr;
  uint32_t m_bodyLength = 0;
  char m_reply[QV_AUTH_REPLY_SIZE] = {};
  uint32_t m_errorCode = 0;
  qvAuthServerNames m_serverNames;
  uint16_t m_port;
  uint32_t m_ivSeed = 0;
  qvAuthExtendedData m_extendedData;
};

// Where the platform flavour gets its encrypted ticket: the platform client in the engine, a
// small fake in tests.
class qvAuthTicketSource {
 public:
  virtual ~qvAuthTicketSource() = default;
  // The signed-in user's display name; false without a signed-in user.
  virtual bool getPersonaName(char* name, uint32_t size) = 0;
  // Asks for an encrypted ticket that carries the data; a call handle, 0 when refused.
  virtual uint64_t requestTicket(const uint8_t* data, uint32_t length) = 0;
  // Runs the platform's callbacks; true once the call's answer is in (its result and whether
  // the call itself failed).
  virtual bool pollTicket(uint64_t call, uint32_t* result, bool* ioFailure) = 0;
  // The received ticket; false when it does not fit the room.
  virtual bool copyTicket(uint8_t* buffer, uint32_t room, uint32_t* length) = 0;
  // Forgets a call whose answer is no longer wanted.
  virtual void cancel(uint64_t call) = 0;
};

class qvPlatformAuthService : public qvAuthService {
 public:
  qvPlatformAuthService(uint32_t titleId, const char* serverName, uint16_t port);
  ~qvPlatformAuthService() override;

  // The source for every platform authentication of the process (null: none, 733).
  static void setTicketSource(qvAuthTicketSource* source);
  // Forgets the ticket every authentication of the process shares.
  static void clearTicketCache();

  // False, changing nothing, while a request runs.
  bool start(uint32_t requestValue, const uint8_t* machineId);
  bool getServerIndex(uint32_t* index) override;
  uint32_t update() override;
  bool isReplyTask67() override { return m_replyTask == QV_AUTH_TASK_PLATFORM_REPLY_ALT; }
  uint32_t handleReply() override;
  bool isTaskAccepted(uint32_t expected, uint32_t received) override;
  bool decryptClientTicket(uint32_t replyIvSeed, uint8_t* bytes, uint32_t length) override;
  bool readExtraData(const qvJSONValue& reply, uint8_t* serverTicket, uint32_t length) override;
  bool writeExtraData(qvJSONWriter& writer) override;
  void onAppTicketResponse(uint32_t result, bool ioFailure);

 private:
  bool requestAppTicket();
  void sendRequest();
  void dropCall();

  uint64_t m_call = 0;
  bool m_requestSent = false;
  qvStopwatch m_ticketWait;
  qvStopwatch m_requestWait;
  uint32_t m_timeout = QV_AUTH_WAIT_SECONDS;
  uint8_t m_keyData[QV_AUTH_KEY_DATA_SIZE] = {};
  char m_personaName[QV_AUTH_PERSONA_FIELD] = {};
  uint32_t m_serverIndex = QV_AUTH_DEFAULT_SERVER_INDEX;
  uint8_t m_machineId[QV_AUTH_MACHINE_ID_SIZE] = {};
  bool m_hasMachineId = false;
};
