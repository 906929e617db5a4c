#include "online/services/qv_auth_service.h"

#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/foundation/qv_rsa.h"
#include "qv_lobby_labels_data.h"

// libcurl's code for a peer certificate that does not verify; the HTTP client passes it on as
// it stands, and it is as much a certificate failure as a failed handshake.
constexpr uint32_t QV_AUTH_CURL_PEER_FAILED_VERIFICATION = 60;
// Base64 of the largest platform ticket, its terminator included.
constexpr uint32_t QV_AUTH_TOKEN_TEXT_SIZE = (QV_AUTH_PLATFORM_TICKET_MAX + 2) / 3 * 4 + 1;
constexpr uint32_t QV_AUTH_VERSION_BLOCK = 8;

struct AuthGlobals {
  uint8_t publicKey[QV_AUTH_PUBLIC_KEY_SIZE];
  bool hasPublicKey;
  // The platform ticket every authentication of the process shares, kept for reuse.
  uint8_t ticket[QV_AUTH_PLATFORM_TICKET_MAX];
  uint32_t ticketLength;
  uint8_t keyData[QV_AUTH_KEY_DATA_SIZE];
  bool ticketCached;
  qvStopwatch cacheWatch;
  qvAuthTicketSource* source;
};
static AuthGlobals s_auth;

uint32_t qvAuth_TicketMarker() { return QV_LOBBY_DATA_AUTH_TICKET_MARKER; }
const char* qvAuth_Identity() { return QV_LOBBY_DATA_AUTH_IDENTITY; }

bool qvAuth_SetPublicKey(const uint8_t* der, uint32_t length) {
  if (!der || length != QV_AUTH_PUBLIC_KEY_SIZE) return false;
  memcpy(s_auth.publicKey, der, length);
  s_auth.hasPublicKey = true;
  return true;
}

// ---- extended data ----

bool qvAuthExtendedData::set(const char* text) {
  if (!text) return false;
  const size_t length = strnlen(text, QV_AUTH_EXTENDED_DATA_MAX + 1);
  if (length > QV_AUTH_EXTENDED_DATA_MAX) return false;
  memcpy(m_text, text, length);
  m_text[length] = '\0';
  m_set = true;
  return true;
}

void qvAuthExtendedData::clear() {
  m_text[0] = '\0';
  m_set = false;
}

bool qvAuthExtendedData::serialize(qvByteBuffer& buffer) {
  return m_set && buffer.writeString(m_text, QV_AUTH_EXTENDED_DATA_MAX + 1);
}

// ---- base ----

qvAuthService::qvAuthService(uint32_t titleId, const char* serverName, uint16_t port)
    : m_titleId(titleId), m_http(qvHTTPClient::create()), m_port(port) {
  m_serverNames.setAll(serverName);
}

qvAuthService::~qvAuthService() {
  qvMemory::deallocate(m_body);
  delete m_http;
  m_extendedData.clear();
}

void qvAuthService::setCACertificateFile(const char* path) {
  if (m_http) m_http->setCACertificateFile(path);
}

bool qvAuthService::decryptClientTicket(uint32_t, uint8_t*, uint32_t) { return true; }

bool qvAuthService::readExtraData(const qvJSONValue&, uint8_t*, uint32_t) { return true; }

bool qvAuthService::writeExtraData(qvJSONWriter& writer) { return writer.addUInt64("version", m_requestValue, true); }

void qvAuthService::finish(uint32_t errorCode) {
  m_errorCode = errorCode;
  m_state = 0;
  if (m_http) m_http->stopWorker();
  qvMemory::deallocate(m_body);
  m_body = nullptr;
  m_bodyLength = 0;
}

uint32_t qvAuthService::update() {
  if (m_state != 1) return m_state;
  const uint32_t client = m_http ? m_http->getState() : QV_FAILED;
  if (client == QV_EMPTY || client == QV_PENDING) return 1;
  if (client == QV_DONE) {
    const uint32_t error = handleReply();
    if (error == QV_AUTH_CONTINUING)
      m_errorCode = error;
    else
      finish(error);
    return m_state;
  }
  finish(m_http ? httpStatusToError(m_http) : QV_AUTH_BAD_REQUEST);
  return m_state;
}

static bool AuthBuildBody(qvAuthService& service, uint32_t authTask, uint32_t ivSeed, uint32_t titleId, char* out,
                          uint32_t size) {
  char extra[QV_AUTH_REQUEST_SIZE];
  qvJSONWriter inner(extra, sizeof(extra));
  if (!inner.beginObject() || !service.writeExtraData(inner) || !inner.endObject()) return false;
  qvJSONWriter outer(out, size);
  return outer.beginObject() && outer.addUInt64("auth_task", authTask, true) &&
         outer.addUInt64("iv_seed", ivSeed, true) && outer.addUInt64("title_id", titleId, true) &&
         outer.addString("identity", qvAuth_Identity()) && outer.addString("extra_data", extra) && outer.endObject();
}

bool qvAuthService::buildRequest() {
  uint32_t index = 0;
  if (!getServerIndex(&index) || !m_http) return false;
  const char* host = m_serverNames.get(index);
  if (!host) return false;
  m_ivSeed = qvCrypto::generateRandomUInt32();
  memset(m_reply, 0, sizeof(m_reply));

  char text[QV_AUTH_REQUEST_SIZE];
  if (!AuthBuildBody(*this, m_authTask, m_ivSeed, m_titleId, text, sizeof(text))) return false;
  const uint32_t length = static_cast<uint32_t>(strlen(text));
  qvMemory::deallocate(m_body);
  m_body = static_cast<char*>(qvMemory::allocate(length));
  m_bodyLength = 0;
  if (!m_body) return false;
  memcpy(m_body, text, length);
  m_bodyLength = length;

  char url[QV_AUTH_URL_SIZE];
  const int n = snprintf(url, sizeof(url), "https://%s:%d/auth/", host, m_port);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(url)) return false;
  const uint64_t transaction = qvSystemRandom::nextUInt64();

  const char* extra[QV_AUTH_MAX_EXTRA_HEADERS][2];
  const uint32_t extraCount = getExtraHeaders(extra);
  if (extraCount > QV_AUTH_MAX_EXTRA_HEADERS) {
    qvLogMessage("qvAuthService: QV_AUTH_MAX_EXTRA_HEADERS exceeded (%u)", extraCount);
    return false;
  }
  if (!m_http->setupRequest(QV_HTTP_POST, url, QV_AUTH_HTTP_TIMEOUT_MS) ||
      !m_http->addHeader("Content-Type", "application/json") ||
      !m_http->addHeaderUInt64("X-TransactionID", transaction))
    return false;
  for (uint32_t i = 0; i < extraCount; i++)
    if (!m_http->addHeader(extra[i][0], extra[i][1])) return false;
  // One byte of the buffer stays for the terminator the reader and the signature check need.
  if (!m_http->setUploadBuffer(m_body, m_bodyLength) || !m_http->setResponseBuffer(m_reply, QV_AUTH_REPLY_SIZE - 1))
    return false;
  if (m_http->start() != QV_PENDING || m_http->getState() != QV_PENDING) return false;
  m_state = 1;
  return true;
}

uint32_t qvAuthService::httpErrorToAuthError(uint32_t defaultCode, uint32_t httpError) {
  switch (httpError) {
    case QV_HTTP_NO_ERROR: return defaultCode;
    case QV_HTTP_SSL_CERTIFICATE_ERROR: return QV_AUTH_SSL_CERTIFICATE_ERROR;
    case QV_AUTH_CURL_PEER_FAILED_VERIFICATION: return QV_AUTH_SSL_CERTIFICATE_ERROR;
    case QV_HTTP_DNS_LOOKUP_FAILED_ERROR: return QV_AUTH_DNS_RESOLUTION_ERROR;
    case QV_HTTP_THIRD_PARTY_TOKEN_RETRIEVAL_ERROR: return QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR;
    case QV_HTTP_CONNECT_ERROR: return QV_AUTH_SERVER_UNAVAILABLE_ERROR;
    case QV_HTTP_ABORTED: return QV_AUTH_REQUEST_ABORTED_ERROR;
    case QV_HTTP_TIMEOUT: return QV_AUTH_REQUEST_TIMEOUT_ERROR;
    default: qvLogMessage("qvAuthService: HTTP client error %u", httpError); return defaultCode;
  }
}

uint32_t qvAuthService::httpStatusToError(qvHTTPClient* client) {
  const uint32_t status = client->getHTTPStatus();
  switch (status) {
    case 200: return QV_AUTH_NO_ERROR;
    case 400:
    case 403:
    case 404: return QV_AUTH_BAD_REQUEST;
    case 0: return httpErrorToAuthError(QV_AUTH_UNKNOWN_ERROR, client->getErrorCode());
    case 503: return httpErrorToAuthError(QV_AUTH_SERVER_UNAVAILABLE_ERROR, client->getErrorCode());
    default: qvLogMessage("qvAuthService: HTTP status %u", status); return QV_AUTH_UNKNOWN_ERROR;
  }
}

// Base64 text of at most maxText characters decoding to exactly size bytes.
static bool AuthDecodeMember(const qvJSONValue& reply, const char* name, uint32_t maxText, uint8_t* out,
                             uint32_t size) {
  char text[QV_AUTH_SIGNATURE_TEXT_MAX + 1];
  if (maxText >= sizeof(text) || !reply.getMemberString(name, text, maxText + 1)) return false;
  uint8_t bytes[QV_AUTH_SIGNATURE_SIZE + 3];
  const uint32_t got = qvBase64::decode(text, static_cast<uint32_t>(strlen(text)), bytes, sizeof(bytes));
  if (got != size) return false;
  memcpy(out, bytes, size);
  return true;
}

uint32_t qvAuthService::parseReply(uint32_t expectedTask, uint32_t clientTicketLength) {
  if (!m_http || m_http->getHTTPStatus() != 200) return m_http ? httpStatusToError(m_http) : QV_AUTH_BAD_REQUEST;
  m_reply[QV_AUTH_REPLY_SIZE - 1] = '\0';
  qvJSONValue reply;
  if (!reply.parse(m_reply) || !reply.isObject()) return QV_AUTH_JSON_FORMAT_ERROR;
  uint32_t task = 0;
  if (!reply.getMemberUInt32("auth_task", task) || !isTaskAccepted(expectedTask, task))
    return QV_AUTH_REPLY_CONTENT_ERROR;
  m_replyTask = task;
  uint32_t code = 0;
  if (!reply.getMemberUInt32("code", code)) return QV_AUTH_REPLY_CONTENT_ERROR;
  if (code != QV_AUTH_NO_ERROR) return code;
  if (!verifySignature()) return QV_AUTH_SIGNATURE_ERROR;
  return readTicket(reply, clientTicketLength);
}

uint32_t qvAuthService::readTicket(const qvJSONValue& reply, uint32_t clientTicketLength) {
  uint32_t replyIvSeed = 0;
  uint8_t ticket[QV_AUTH_TICKET_SIZE];
  uint8_t serverTicket[QV_AUTH_SERVER_TICKET_SIZE];
  if (clientTicketLength != QV_AUTH_TICKET_SIZE || !reply.getMemberUInt32("iv_seed", replyIvSeed) ||
      !AuthDecodeMember(reply, "client_ticket", QV_AUTH_TICKET_TEXT_MAX, ticket, clientTicketLength) ||
      !AuthDecodeMember(reply, "server_ticket", QV_AUTH_TICKET_TEXT_MAX, serverTicket, sizeof(serverTicket)) ||
      !readExtraData(reply, serverTicket, sizeof(serverTicket)))
    return QV_AUTH_REPLY_CONTENT_ERROR;

  const uint32_t marker = qvAuth_TicketMarker();
  if (memcmp(ticket, &marker, sizeof(marker)) != 0 && !decryptClientTicket(replyIvSeed, ticket, clientTicketLength))
    return QV_AUTH_REPLY_CONTENT_ERROR;
  memcpy(&m_ticket, ticket, sizeof(m_ticket));
  if (m_ticket.marker != marker)
    return m_replyTask == 11 || m_replyTask == 13 ? QV_AUTH_INCORRECT_PASSWORD : QV_AUTH_TICKET_DECRYPTION_ERROR;

  // The login info changes only here: a refused reply leaves the last good one whole.
  memcpy(m_loginInfo.serverTicket, serverTicket, sizeof(serverTicket));
  memcpy(m_loginInfo.loginSecret, m_ticket.loginSecret, sizeof(m_loginInfo.loginSecret));
  m_loginInfo.wordA = m_ticket.wordA;
  m_loginInfo.wordB = replyIvSeed;
  m_loginInfo.identityFlag = reply.hasMember("identity") ? 1 : 0;
  return QV_AUTH_NO_ERROR;
}

bool qvAuthService::verifySignature() {
  char text[QV_AUTH_SIGNATURE_TEXT_MAX + 1];
  if (!s_auth.hasPublicKey || !m_http || !m_http->getResponseHeader("X-Signature", text, sizeof(text))) return false;
  uint8_t signature[QV_AUTH_SIGNATURE_SIZE + 3];
  const uint32_t got = qvBase64::decode(text, static_cast<uint32_t>(strlen(text)), signature, sizeof(signature));
  if (got != QV_AUTH_SIGNATURE_SIZE) return false;
  qvRSAPublicKey key;
  if (!key.import(s_auth.publicKey, QV_AUTH_PUBLIC_KEY_SIZE)) return false;
  const uint32_t length = static_cast<uint32_t>(strnlen(m_reply, QV_AUTH_REPLY_SIZE - 1));
  return key.verify(signature, QV_AUTH_SIGNATURE_SIZE, m_reply, length, QV_RSA_PADDING_PSS);
}

// ---- platform flavour ----

qvPlatformAuthService::qvPlatformAuthService(uint32_t titleId, const char* serverName, uint16_t port)
    : qvAuthService(titleId, serverName, port) {}

qvPlatformAuthService::~qvPlatformAuthService() { dropCall(); }

void qvPlatformAuthService::setTicketSource(qvAuthTicketSource* source) { s_auth.source = source; }

void qvPlatformAuthService::clearTicketCache() {
  memset(s_auth.ticket, 0, sizeof(s_auth.ticket));
  s_auth.ticketLength = 0;
  s_auth.ticketCached = false;
  s_auth.cacheWatch.reset();
}

void qvPlatformAuthService::dropCall() {
  if (m_call && s_auth.source) s_auth.source->cancel(m_call);
  m_call = 0;
}

bool qvPlatformAuthService::start(uint32_t requestValue, const uint8_t* machineId) {
  if (m_state == 1) return false;
  m_errorCode = QV_AUTH_NO_ERROR;
  m_requestValue = requestValue;
  m_authTask = QV_AUTH_TASK_PLATFORM;
  m_hasMachineId = machineId != nullptr;
  if (machineId) memcpy(m_machineId, machineId, sizeof(m_machineId));
  if (s_auth.cacheWatch.getElapsedSeconds() > QV_AUTH_TICKET_REUSE_SECONDS) s_auth.ticketCached = false;
  if (s_auth.ticketCached) {
    // The reply comes back under the key the cached ticket carries, whichever object asked.
    memcpy(m_keyData, s_auth.keyData, sizeof(m_keyData));
    m_state = 1;
    sendRequest();
    return true;
  }
  requestAppTicket();
  return true;
}

bool qvPlatformAuthService::requestAppTicket() {
  memset(s_auth.ticket, 0, sizeof(s_auth.ticket));
  s_auth.ticketLength = 0;
  char persona[QV_AUTH_PERSONA_FIELD] = {};
  if (!s_auth.source || !s_auth.source->getPersonaName(persona, sizeof(persona))) {
    m_errorCode = QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR;
    return false;
  }
  persona[QV_AUTH_PERSONA_FIELD - 1] = '\0';
  memset(m_personaName, 0, sizeof(m_personaName));
  snprintf(m_personaName, sizeof(m_personaName), "%s", persona);
  memset(m_keyData, 0, sizeof(m_keyData));
  if (!qvSystemRandom::fill(m_keyData, QV_AUTH_TICKET_KEY_SIZE)) {
    m_errorCode = QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR;
    return false;
  }
  memcpy(m_keyData + QV_AUTH_TICKET_KEY_SIZE, m_personaName, QV_AUTH_PERSONA_FIELD);
  const uint64_t call = s_auth.source->requestTicket(m_keyData, sizeof(m_keyData));
  if (call == 0) {
    m_errorCode = QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR;
    return false;
  }
  m_errorCode = QV_AUTH_NO_ERROR;
  m_authTask = QV_AUTH_TASK_PLATFORM;
  m_requestSent = false;
  m_state = 1;
  s_auth.cacheWatch.reset();
  m_ticketWait.start();
  dropCall();
  m_call = call;
  return true;
}

void qvPlatformAuthService::onAppTicketResponse(uint32_t result, bool ioFailure) {
  m_call = 0;
  s_auth.ticketLength = 0;
  if (ioFailure) {
    finish(QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
    return;
  }
  if (result == QV_AUTH_PLATFORM_RESULT_OK) {
    uint32_t length = 0;
    if (!s_auth.source || !s_auth.source->copyTicket(s_auth.ticket, QV_AUTH_PLATFORM_TICKET_MAX, &length) ||
        length > QV_AUTH_PLATFORM_TICKET_MAX) {
      finish(QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
      return;
    }
    s_auth.ticketLength = length;
    s_auth.ticketCached = true;
    memcpy(s_auth.keyData, m_keyData, sizeof(s_auth.keyData));
    m_ticketWait.reset();
    s_auth.cacheWatch.start();
    sendRequest();
    return;
  }
  finish(result == QV_AUTH_PLATFORM_RESULT_LIMIT_EXCEEDED ? QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED
                                                          : QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
}

void qvPlatformAuthService::sendRequest() {
  m_requestWait.start();
  m_requestSent = true;
  if (!buildRequest()) finish(QV_AUTH_BAD_REQUEST);
}

bool qvPlatformAuthService::getServerIndex(uint32_t* index) {
  *index = m_serverIndex == QV_AUTH_DEFAULT_SERVER_INDEX ? 0 : m_serverIndex;
  return true;
}

uint32_t qvPlatformAuthService::update() {
  if (m_state != 1) return m_state;
  if (m_requestSent) {
    qvAuthService::update();
    if (m_state == 1 && m_requestWait.getElapsedSeconds() > static_cast<float>(m_timeout)) {
      if (m_http) m_http->abort();
      finish(QV_AUTH_SERVER_UNAVAILABLE_ERROR);
    }
    if (m_state == 0) m_requestWait.reset();
    return m_state;
  }
  uint32_t result = 0;
  bool ioFailure = false;
  if (m_call && s_auth.source && s_auth.source->pollTicket(m_call, &result, &ioFailure)) {
    onAppTicketResponse(result, ioFailure);
    return m_state;
  }
  if (m_ticketWait.getElapsedSeconds() > static_cast<float>(m_timeout)) {
    dropCall();
    m_ticketWait.reset();
    finish(QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
  }
  return m_state;
}

uint32_t qvPlatformAuthService::handleReply() {
  if (m_authTask != QV_AUTH_TASK_PLATFORM) return QV_AUTH_UNKNOWN_ERROR;
  if (!m_requestSent) return QV_AUTH_CONTINUING;
  return parseReply(QV_AUTH_TASK_PLATFORM_REPLY, QV_AUTH_TICKET_SIZE);
}

bool qvPlatformAuthService::isTaskAccepted(uint32_t, uint32_t received) {
  return received == QV_AUTH_TASK_PLATFORM_REPLY || received == QV_AUTH_TASK_PLATFORM_REPLY_ALT;
}

static bool AuthTicketIV(uint32_t ivSeed, uint8_t* iv) {
  uint8_t digest[QV_TIGER_SIZE];
  if (!qvCrypto::tigerOfUInt32(ivSeed, digest)) return false;
  memcpy(iv, digest, QV_3DES_BLOCK_SIZE);
  return true;
}

bool qvPlatformAuthService::decryptClientTicket(uint32_t replyIvSeed, uint8_t* bytes, uint32_t length) {
  uint8_t iv[QV_3DES_BLOCK_SIZE];
  return length % QV_3DES_BLOCK_SIZE == 0 && AuthTicketIV(replyIvSeed, iv) &&
         qvCrypto::decrypt3DES(m_keyData, iv, bytes, bytes, length);
}

bool qvPlatformAuthService::readExtraData(const qvJSONValue& reply, uint8_t*, uint32_t) {
  char text[QV_AUTH_REPLY_SIZE];
  char extended[QV_AUTH_EXTENDED_DATA_MAX + 1];
  if (!reply.getMemberString("extra_data", text, sizeof(text))) return false;
  qvJSONValue extra;
  if (!extra.parse(text) || !extra.isObject()) return false;
  return extra.getMemberString("extended_data", extended, sizeof(extended)) && m_extendedData.set(extended);
}

bool qvPlatformAuthService::writeExtraData(qvJSONWriter& writer) {
  char token[QV_AUTH_TOKEN_TEXT_SIZE];
  qvBase64::encode(s_auth.ticket, s_auth.ticketLength, token, sizeof(token));
  if (!writer.addString("token", token)) return false;
  if (m_requestValue != 0) {
    uint8_t block[QV_AUTH_VERSION_BLOCK];
    const uint32_t marker = qvAuth_TicketMarker();
    memcpy(block, &marker, 4);
    memcpy(block + 4, &m_requestValue, 4);
    uint8_t iv[QV_3DES_BLOCK_SIZE];
    if (!AuthTicketIV(m_ivSeed, iv) || !qvCrypto::encrypt3DES(m_keyData, iv, block, block, sizeof(block))) return false;
    char version[16];
    qvBase64::encode(block, sizeof(block), version, sizeof(version));
    if (!writer.addString("version", version)) return false;
  }
  if (!writer.addBool("extended_data", true)) return false;
  if (m_hasMachineId) {
    char id[32];
    qvBase64::encode(m_machineId, sizeof(m_machineId), id, sizeof(id));
    if (!writer.addString("machine_id", id)) return false;
  }
  return true;
}
