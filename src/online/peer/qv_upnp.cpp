#include "online/peer/qv_upnp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/services/foundation/qv_random.h"

namespace {

constexpr const char* UPNP_SERVICE_IP = "WANIPConnection:1";
constexpr const char* UPNP_SERVICE_PPP = "WANPPPConnection:1";
constexpr const char* UPNP_HTTP_PREFIX = "http://";
constexpr uint32_t UPNP_HTTP_PREFIX_LENGTH = 7;

constexpr const char* UPNP_SEARCH_FORMAT =
    "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nST: "
    "urn:schemas-upnp-org:service:%s\r\n\r\n";
constexpr const char* UPNP_DESCRIPTION_FORMAT = "GET %s HTTP/1.1\r\nConnection: close\r\nHost: %s\r\n\r\n";
constexpr const char* UPNP_SOAP_FORMAT =
    "POST %s HTTP/1.1\r\nHOST: %s\r\nSOAPACTION: \"urn:schemas-upnp-org:service:%s#%s\"\r\nCONTENT-TYPE: text/xml; "
    "charset=\"utf-8\"\r\nCONTENT-LENGTH: %d\r\n\r\n%s";
constexpr const char* UPNP_BODY_FORMAT =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<s:Body>\r\n<u:%s "
    "xmlns:u=\"urn:schemas-upnp-org:service:%s\">\r\n%s</u:%s>\r\n</s:Body>\r\n</s:Envelope>\r\n";
constexpr const char* UPNP_ADD_ARGUMENTS =
    "      <NewRemoteHost></NewRemoteHost>\r\n      <NewExternalPort>%d</NewExternalPort>\r\n      "
    "<NewProtocol>UDP</NewProtocol>\r\n      <NewInternalPort>%d</NewInternalPort>\r\n      "
    "<NewInternalClient>%s</NewInternalClient>\r\n      <NewEnabled>1</NewEnabled>\r\n      "
    "<NewPortMappingDescription>NimbrelPortMapping</NewPortMappingDescription>\r\n      "
    "<NewLeaseDuration>0</NewLeaseDuration>\r\n";
constexpr const char* UPNP_DELETE_ARGUMENTS =
    "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>%d</NewExternalPort>\r\n<NewProtocol>UDP</NewProtocol>\r\n";

// snprintf into a buffer; the length, or 0 when the text does not fit.
template <typename... Args>
uint32_t FormatInto(char* out, uint32_t size, const char* format, Args... args) {
  const int n = std::snprintf(out, size, format, args...);
  if (n <= 0 || static_cast<uint32_t>(n) >= size) {
    out[0] = 0;
    return 0;
  }
  return static_cast<uint32_t>(n);
}

// "host:port" of length characters as a socket address; false when it is too long or no IPv4.
bool ReadHost(const char* host, uint32_t length, qvSocketAddress& out) {
  if (length == 0 || length > QV_UPNP_HOST_MAX) return false;
  char text[QV_UPNP_HOST_MAX + 1];
  std::memcpy(text, host, length);
  text[length] = 0;
  const qvSocketAddress address(text);
  if (!address.isValid()) return false;
  out = address;
  return true;
}

// An absolute URL's host replaces the gateway; path points at the rest ("" when none).
bool SplitURL(const char* url, qvSocketAddress& gateway, const char** path) {
  const char* host = url + UPNP_HTTP_PREFIX_LENGTH;
  const char* slash = std::strchr(host, '/');
  const uint32_t length = slash ? static_cast<uint32_t>(slash - host) : static_cast<uint32_t>(std::strlen(host));
  if (!ReadHost(host, length, gateway)) return false;
  *path = host + length;
  return true;
}

bool StartsWithHttp(const char* text) { return std::strncmp(text, UPNP_HTTP_PREFIX, UPNP_HTTP_PREFIX_LENGTH) == 0; }

// The next external port in 1..65535 counting on from port (0 is the gateway's wildcard).
uint16_t PortAfter(uint32_t port, uint32_t offset) {
  const uint64_t next = static_cast<uint64_t>(port) + offset;
  return static_cast<uint16_t>((next - 1) % 65535 + 1);
}

}  // namespace

uint32_t qvUPnP_TagValue(const char* text, const char* tag, char* out, uint32_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  const char* at = std::strstr(text, tag);
  if (!at) return 0;
  const char* open = std::strchr(at + std::strlen(tag), '>');
  if (!open) return 0;
  const char* close = std::strstr(open + 1, "</");
  if (!close) return 0;
  const size_t length = static_cast<size_t>(close - (open + 1));
  if (length == 0 || length >= size) return 0;
  std::memcpy(out, open + 1, length);
  out[length] = 0;
  return static_cast<uint32_t>(length);
}

bool qvUPnP_ReadExternalAddress(const char* reply, qvIPAddress& out) {
  if (!std::strstr(reply, "200 OK")) return false;
  out.setUnset();
  char value[QV_UPNP_HOST_MAX + 1];
  if (qvUPnP_TagValue(reply, "<NewExternalIPAddress", value, sizeof(value)) == 0) return true;
  qvIPAddress address;
  if (address.initFromText(value)) out = address;
  return true;
}

int qvUPnP_ReadErrorCode(const char* reply) {
  if (!std::strstr(reply, "UPnPError")) return -1;
  char value[QV_UPNP_REPLY_SIZE];
  if (qvUPnP_TagValue(reply, "<errorCode", value, sizeof(value)) == 0) return -1;
  value[4] = 0;
  char* end = nullptr;
  const long code = std::strtol(value, &end, 10);
  if (end == value) return -1;
  return static_cast<int>(code);
}

// --- qvUPnPPortMapper ---

void qvUPnPPortMapper::begin(const qvSocketAddress& gateway, const char* descriptionPath,
                             const qvSocketAddress* localAddresses, uint32_t localCount, const qvUPnPConfig& config,
                             uint16_t port) {
  reset();
  m_gateway = gateway;
  std::snprintf(m_descriptionPath, sizeof(m_descriptionPath), "%s", descriptionPath);
  m_localAddresses = localAddresses;
  m_localCount = localCount;
  m_config = config;
  m_internalPort = port;
  m_externalPort = port;
  m_mapping = UPNP_MAPPING_NONE;
  m_state = UPNP_MAPPER_DESCRIPTION;
}

void qvUPnPPortMapper::reset() {
  closeSocket();
  m_state = UPNP_MAPPER_IDLE;
  m_stop = 0;
  m_released = 0;
  m_mapping = UPNP_MAPPING_NONE;
  m_gateway = qvSocketAddress();
  m_localAddresses = nullptr;
  m_localCount = 0;
  m_internalClient.setUnset();
  m_serviceIsIP = 0;
  m_config = qvUPnPConfig();
  m_internalPort = 0;
  m_externalPort = 0;
  m_externalAddress.setUnset();
  m_request[0] = 0;
  m_requestLength = 0;
  m_requestSent = 0;
  m_reply[0] = 0;
  m_replyLength = 0;
  m_descriptionPath[0] = 0;
  m_controlURL[0] = 0;
  m_connectTimer.reset();
  m_replyTimer.reset();
  m_mappingAttempts = 0;
}

void qvUPnPPortMapper::closeSocket() {
  if (m_socket.hasSocket()) m_socket.close();
}

uint32_t qvUPnPPortMapper::hostText(char* out, uint32_t size) const {
  qvSocketAddress host = m_gateway;
  if (host.getPort() == 0) host.setPort(QV_UPNP_HTTP_PORT);
  return host.toString(out, size);
}

bool qvUPnPPortMapper::buildDescriptionRequest() {
  char host[32];
  hostText(host, sizeof(host));
  m_requestLength = FormatInto(m_request, sizeof(m_request), UPNP_DESCRIPTION_FORMAT, m_descriptionPath, host);
  return m_requestLength > 0;
}

bool qvUPnPPortMapper::buildSoapRequest(const char* action, const char* arguments) {
  const char* service = getServiceType();
  char body[QV_UPNP_BODY_SIZE + 1];
  const uint32_t bodyLength = FormatInto(body, sizeof(body), UPNP_BODY_FORMAT, action, service, arguments, action);
  if (bodyLength == 0) return false;
  char host[32];
  hostText(host, sizeof(host));
  m_requestLength = FormatInto(m_request, sizeof(m_request), UPNP_SOAP_FORMAT, m_controlURL, host, service, action,
                               static_cast<int>(bodyLength), body);
  return m_requestLength > 0;
}

bool qvUPnPPortMapper::buildAddRequest() {
  char client[QV_IP_TEXT_SIZE];
  if (m_internalClient.toString(client, sizeof(client)) == 0) return false;
  char arguments[QV_UPNP_BODY_SIZE];
  if (FormatInto(arguments, sizeof(arguments), UPNP_ADD_ARGUMENTS, static_cast<int>(m_externalPort),
                 static_cast<int>(m_internalPort), client) == 0)
    return false;
  return buildSoapRequest("AddPortMapping", arguments);
}

bool qvUPnPPortMapper::buildDeleteRequest() {
  char arguments[QV_UPNP_BODY_SIZE];
  if (FormatInto(arguments, sizeof(arguments), UPNP_DELETE_ARGUMENTS, static_cast<int>(m_externalPort)) == 0)
    return false;
  return buildSoapRequest("DeletePortMapping", arguments);
}

void qvUPnPPortMapper::connectGateway(uint32_t next) {
  closeSocket();
  qvSocketAddress target = m_gateway;
  if (target.getPort() == 0) target.setPort(QV_UPNP_HTTP_PORT);
  if (!m_socket.create(false)) {
    m_state = UPNP_MAPPER_FAILED;
    return;
  }
  const int result = m_socket.connect(target);
  if (result != QV_SOCK_OK && result != QV_SOCK_WOULD_BLOCK) {
    closeSocket();
    m_state = UPNP_MAPPER_FAILED;
    return;
  }
  m_requestSent = 0;
  m_connectTimer.start();
  m_state = next;
}

void qvUPnPPortMapper::sendRequest(uint32_t next) {
  int status = QV_SOCK_OK;
  const bool up = m_socket.checkConnect(status);
  if (status != QV_SOCK_OK && status != QV_SOCK_WOULD_BLOCK) {
    closeSocket();
    m_state = UPNP_MAPPER_FAILED;
    return;
  }
  if (!up) {
    if (m_connectTimer.getElapsedSeconds() > m_config.connectTimeout) {
      closeSocket();
      m_state = UPNP_MAPPER_FAILED;
    }
    return;
  }
  while (m_requestSent < m_requestLength) {
    const int sent = m_socket.send(m_request + m_requestSent, m_requestLength - m_requestSent);
    if (sent == QV_SOCK_WOULD_BLOCK) {
      if (m_connectTimer.getElapsedSeconds() > m_config.connectTimeout) {
        closeSocket();
        m_state = UPNP_MAPPER_FAILED;
      }
      return;
    }
    if (sent <= 0) {
      closeSocket();
      m_state = UPNP_MAPPER_FAILED;
      return;
    }
    m_requestSent += static_cast<uint32_t>(sent);
  }
  if (m_state == UPNP_MAPPER_SEND_DESCRIPTION && !m_socket.getLocalAddress(m_internalClient)) {
    closeSocket();
    m_state = UPNP_MAPPER_FAILED;
    return;
  }
  m_reply[0] = 0;
  m_replyLength = 0;
  m_replyTimer.start();
  m_state = next;
}

void qvUPnPPortMapper::readReply() {
  while (m_replyTimer.getElapsedSeconds() <= m_config.replyTimeout) {
    const uint32_t room = QV_UPNP_REPLY_SIZE - 1 - m_replyLength;
    // A full buffer is read as it stands: what a reply needs lies in its first 6 KB.
    if (room == 0) break;
    const int n = m_socket.receive(m_reply + m_replyLength, room);
    if (n == QV_SOCK_WOULD_BLOCK) return;
    if (n <= 0) break;
    m_replyLength += static_cast<uint32_t>(n);
    m_reply[m_replyLength] = 0;
  }
  closeSocket();
  evaluateReply();
}

void qvUPnPPortMapper::evaluateReply() {
  switch (m_state) {
    case UPNP_MAPPER_READ_DESCRIPTION:
      m_state = qvUPnP::parseDescription(m_reply, *this) ? UPNP_MAPPER_EXTERNAL : UPNP_MAPPER_FAILED;
      break;
    case UPNP_MAPPER_READ_EXTERNAL:
      m_state = qvUPnP_ReadExternalAddress(m_reply, m_externalAddress) ? UPNP_MAPPER_ADD : UPNP_MAPPER_FAILED;
      break;
    case UPNP_MAPPER_READ_ADD:
      evaluateAddReply();
      break;
    case UPNP_MAPPER_READ_DELETE:
      if (std::strstr(m_reply, "200 OK")) {
        m_mapping = UPNP_MAPPING_DELETED;
        m_state = UPNP_MAPPER_DELETED;
      } else {
        m_state = UPNP_MAPPER_FAILED;
      }
      break;
    default:
      m_state = UPNP_MAPPER_FAILED;
      break;
  }
}

void qvUPnPPortMapper::evaluateAddReply() {
  if (std::strstr(m_reply, "200 OK")) {
    m_mapping = UPNP_MAPPING_ADDED;
    m_state = UPNP_MAPPER_MAPPED;
    return;
  }
  const int code = qvUPnP_ReadErrorCode(m_reply);
  if (code == static_cast<int>(QV_UPNP_CONFLICT) && m_mappingAttempts < m_config.maxMappingRetries + 1) {
    chooseExternalPort();
    m_state = UPNP_MAPPER_ADD;
    return;
  }
  m_state = UPNP_MAPPER_FAILED;
}

// The draw starts at 1: offset 0 would ask again for the internal port, refused first.
void qvUPnPPortMapper::chooseExternalPort() {
  const uint32_t r = qvRandomSource::getUInt32(Online_GetRandomSource());
  uint32_t window = 0;
  if (m_config.portMode == 1 && m_config.maxMappingRetries > 0)
    window = static_cast<uint32_t>(static_cast<uint64_t>(m_mappingAttempts) * m_config.portRange /
                                   m_config.maxMappingRetries);
  else if (m_config.portMode == 2)
    window = m_config.portRange;
  if (m_config.portMode == 1 || m_config.portMode == 2)
    m_externalPort = PortAfter(m_internalPort, window ? 1 + r % window : 1);
  else
    m_externalPort = PortAfter(m_externalPort, 1);
}

void qvUPnPPortMapper::stopping() {
  closeSocket();
  if (m_released == 0 && m_mapping == UPNP_MAPPING_ADDED) {
    if (buildDeleteRequest())
      connectGateway(UPNP_MAPPER_SEND_DELETE);
    else
      m_state = UPNP_MAPPER_FAILED;
    return;
  }
  reset();
}

void qvUPnPPortMapper::pump() {
  if (m_stop) {
    m_stop = 0;
    m_state = UPNP_MAPPER_STOPPING;
  }
  switch (m_state) {
    case UPNP_MAPPER_DESCRIPTION:
      if (buildDescriptionRequest())
        connectGateway(UPNP_MAPPER_SEND_DESCRIPTION);
      else
        m_state = UPNP_MAPPER_FAILED;
      break;
    case UPNP_MAPPER_SEND_DESCRIPTION:
    case UPNP_MAPPER_SEND_EXTERNAL:
    case UPNP_MAPPER_SEND_ADD:
    case UPNP_MAPPER_SEND_DELETE:
      sendRequest(m_state + 1);
      break;
    case UPNP_MAPPER_READ_DESCRIPTION:
    case UPNP_MAPPER_READ_EXTERNAL:
    case UPNP_MAPPER_READ_ADD:
    case UPNP_MAPPER_READ_DELETE:
      readReply();
      break;
    case UPNP_MAPPER_EXTERNAL:
      if (buildSoapRequest("GetExternalIPAddress", "\r\n"))
        connectGateway(UPNP_MAPPER_SEND_EXTERNAL);
      else
        m_state = UPNP_MAPPER_FAILED;
      break;
    case UPNP_MAPPER_ADD:
      if (m_config.queryOnly) {
        m_state = UPNP_MAPPER_DONE;
      } else if (buildAddRequest()) {
        connectGateway(UPNP_MAPPER_SEND_ADD);
        if (m_state == UPNP_MAPPER_SEND_ADD) m_mappingAttempts++;
      } else {
        m_state = UPNP_MAPPER_FAILED;
      }
      break;
    case UPNP_MAPPER_MAPPED:
      m_state = m_mapping == UPNP_MAPPING_ADDED ? UPNP_MAPPER_DONE : UPNP_MAPPER_FAILED;
      break;
    case UPNP_MAPPER_DELETED:
      if (m_mapping == UPNP_MAPPING_DELETED) {
        m_released = 1;
        m_state = UPNP_MAPPER_STOPPING;
      } else {
        m_state = UPNP_MAPPER_FAILED;
      }
      break;
    case UPNP_MAPPER_STOPPING:
      stopping();
      break;
    case UPNP_MAPPER_FAILED:
      closeSocket();
      break;
    default:
      break;
  }
}

// --- qvUPnP ---

qvUPnP::qvUPnP() : m_searchAddress(QV_UPNP_SEARCH_ADDRESS) {}

bool qvUPnP::start(uint16_t port, const qvSocketAddress* localAddresses, uint32_t localCount,
                   const qvUPnPConfig& config) {
  if (config.disabled) {
    if (m_state != UPNP_IDLE) resetAll();
    return true;
  }
  if (m_state != UPNP_IDLE || !localAddresses || localCount == 0) return false;
  // A conflict would draw the next external port from an empty window.
  if (config.portRange == 0 || (config.portMode == 1 && config.portRange < config.maxMappingRetries)) return false;
  m_port = port;
  m_localAddresses = localAddresses;
  m_localCount = localCount;
  m_config = config;
  m_rounds = 0;
  m_state = UPNP_DISCOVER;
  return true;
}

void qvUPnP::resetAll() {
  m_discoverySocket.close();
  m_mapper.reset();
  m_fallback.reset();
  m_state = UPNP_IDLE;
  m_port = 0;
  m_localAddresses = nullptr;
  m_localCount = 0;
  m_config = qvUPnPConfig();
  m_replyBuffer[0] = 0;
  m_replyLength = 0;
  m_roundTimer.reset();
  m_rounds = 0;
  m_stopRequested = 0;
}

void qvUPnP::stop(bool immediate) {
  if (immediate) {
    resetAll();
    return;
  }
  if (m_state == UPNP_IDLE || m_state == UPNP_STOPPING) return;
  m_mapper.requestStop();
  m_stopRequested = 1;
}

bool qvUPnP::closeDiscoverySocket() {
  if (!m_discoverySocket.hasSocket()) return true;
  return m_discoverySocket.close();
}

void qvUPnP::discover() {
  bool ok = m_discoverySocket.hasSocket() || m_discoverySocket.createIPv4(false, false);
  if (ok) {
    char search[256];
    for (const char* service : {UPNP_SERVICE_IP, UPNP_SERVICE_PPP}) {
      const uint32_t length = FormatInto(search, sizeof(search), UPNP_SEARCH_FORMAT, service);
      if (length == 0 || m_discoverySocket.sendTo(m_searchAddress, search, length) != static_cast<int>(length))
        ok = false;
    }
  }
  if (!ok) {
    m_state = UPNP_FAILED;
    return;
  }
  m_replyBuffer[0] = 0;
  m_replyLength = 0;
  m_roundTimer.start();
  m_rounds++;
  m_state = UPNP_COLLECTING;
}

void qvUPnP::takeCandidate(const qvSocketAddress& gateway, const char* path) {
  const qvIPAddress& preferred = m_config.preferredGateway;
  if (!preferred.isValid() || gateway.getAddress().isIPv4Equal(preferred)) {
    m_mapper.begin(gateway, path, m_localAddresses, m_localCount, m_config, m_port);
    m_state = UPNP_MAPPING;
    return;
  }
  if (m_fallback.getState() == UPNP_MAPPER_IDLE && !m_config.onlyPreferred)
    m_fallback.begin(gateway, path, m_localAddresses, m_localCount, m_config, m_port);
}

void qvUPnP::endRound() {
  if (m_fallback.getState() != UPNP_MAPPER_IDLE) {
    m_mapper.begin(m_fallback.m_gateway, m_fallback.m_descriptionPath, m_localAddresses, m_localCount, m_config,
                   m_port);
    m_fallback.reset();
    m_state = UPNP_FALLBACK;
    return;
  }
  if (!closeDiscoverySocket()) {
    m_state = UPNP_FAILED;
    return;
  }
  m_state = m_rounds <= m_config.discoveryRetries ? UPNP_DISCOVER : UPNP_FINISHED;
}

void qvUPnP::collect() {
  if (m_roundTimer.getElapsedSeconds() >= m_config.discoveryWait) {
    endRound();
    return;
  }
  qvSocketAddress from;
  const int n = m_discoverySocket.receiveFrom(from, m_replyBuffer, QV_UPNP_DATAGRAM_SIZE);
  if (n == QV_SOCK_WOULD_BLOCK) return;
  if (n < 0) {
    m_state = UPNP_FAILED;
    return;
  }
  m_replyLength = static_cast<uint32_t>(n);
  m_replyBuffer[m_replyLength] = 0;
  qvSocketAddress gateway;
  char path[QV_UPNP_PATH_SIZE];
  if (!parseSearchReply(m_replyBuffer, gateway, path)) {
    m_state = UPNP_FAILED;
    return;
  }
  takeCandidate(gateway, path);
}

void qvUPnP::pump() {
  if (m_stopRequested) {
    m_stopRequested = 0;
    m_state = UPNP_STOPPING;
  }
  if (m_state > UPNP_FAILED) m_state = UPNP_FAILED;
  switch (m_state) {
    case UPNP_DISCOVER:
      discover();
      break;
    case UPNP_COLLECTING:
      collect();
      break;
    case UPNP_FALLBACK:
      m_state = closeDiscoverySocket() ? UPNP_MAPPING : UPNP_FAILED;
      break;
    case UPNP_MAPPING:
      m_mapper.pump();
      if (m_mapper.getState() == UPNP_MAPPER_DONE)
        m_state = UPNP_FINISHED;
      else if (m_mapper.getState() == UPNP_MAPPER_FAILED || m_mapper.getState() == UPNP_MAPPER_IDLE)
        m_state = UPNP_FAILED;
      break;
    case UPNP_STOPPING:
      m_mapper.pump();
      if (m_mapper.getState() == UPNP_MAPPER_IDLE)
        resetAll();
      else if (m_mapper.getState() == UPNP_MAPPER_FAILED)
        stop(true);
      break;
    case UPNP_FAILED:
      closeDiscoverySocket();
      break;
    default:
      break;
  }
}

uint32_t qvUPnP::getMappingStatus() const {
  return m_mapper.getState() == UPNP_MAPPER_DONE ? m_mapper.getMapping() : UPNP_MAPPING_NONE;
}

bool qvUPnP::getExternalAddress(qvSocketAddress& out) const {
  out = qvSocketAddress(m_mapper.getExternalAddress(), m_mapper.getExternalPort());
  return out.isValid();
}

bool qvUPnP::parseSearchReply(const char* reply, qvSocketAddress& gateway, char (&path)[QV_UPNP_PATH_SIZE]) {
  const char* url = std::strstr(reply, UPNP_HTTP_PREFIX);
  if (!url) return false;
  const char* host = url + UPNP_HTTP_PREFIX_LENGTH;
  const char* slash = std::strchr(host, '/');
  const char* end = std::strchr(host, '\r');
  if (!slash || !end || end < slash) return false;
  if (!ReadHost(host, static_cast<uint32_t>(slash - host), gateway)) return false;
  const size_t length = static_cast<size_t>(end - slash);
  // A longer path would ask the gateway for another document.
  if (length >= QV_UPNP_PATH_SIZE) return false;
  std::memcpy(path, slash, length);
  path[length] = 0;
  return true;
}

bool qvUPnP::parseDescription(const char* reply, qvUPnPPortMapper& mapper) {
  if (!std::strstr(reply, "200 OK")) return false;
  qvSocketAddress gateway = mapper.m_gateway;
  char value[QV_UPNP_REPLY_SIZE];
  char base[QV_UPNP_REPLY_SIZE] = {};
  if (std::strstr(reply, "<URLBase")) {
    if (qvUPnP_TagValue(reply, "<URLBase", value, sizeof(value)) == 0 || !StartsWithHttp(value)) return false;
    const char* rest = nullptr;
    if (!SplitURL(value, gateway, &rest)) return false;
    std::snprintf(base, sizeof(base), "%s", rest);
  }
  const char* service = std::strstr(reply, UPNP_SERVICE_IP);
  uint8_t isIP = 1;
  if (!service) {
    service = std::strstr(reply, UPNP_SERVICE_PPP);
    isIP = 0;
  }
  if (!service) return false;
  if (qvUPnP_TagValue(service, "<controlURL", value, sizeof(value)) == 0) return false;
  const char* control = value;
  if (StartsWithHttp(value) && !SplitURL(value, gateway, &control)) return false;
  const size_t baseLength = std::strlen(base);
  const size_t controlLength = std::strlen(control);
  const bool dropSlash = baseLength > 0 && base[baseLength - 1] == '/' && control[0] == '/';
  const char* tail = dropSlash ? control + 1 : control;
  const size_t tailLength = dropSlash ? controlLength - 1 : controlLength;
  char* url = mapper.m_controlURL;
  if (baseLength > 0 && baseLength + tailLength < QV_UPNP_CONTROL_URL_SIZE) {
    std::memcpy(url, base, baseLength);
    std::memcpy(url + baseLength, tail, tailLength + 1);
  } else {
    if (controlLength == 0 || controlLength >= QV_UPNP_CONTROL_URL_SIZE) return false;
    std::memcpy(url, control, controlLength + 1);
  }
  mapper.m_gateway = gateway;
  mapper.m_serviceIsIP = isIP;
  return true;
}
