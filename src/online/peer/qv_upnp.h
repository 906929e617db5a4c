#pragma once
// UPnP port mapping on the local Internet gateway: SSDP discovery by multicast search, the
// device description over HTTP and SOAP control (GetExternalIPAddress, AddPortMapping,
// DeletePortMapping) of its WANIPConnection:1 or WANPPPConnection:1 service. Two non-blocking
// state machines stepped by the peer stack's pump on the main thread; nothing blocks.

#include <cstdint>

#include "online/services/foundation/qv_platform.h"

constexpr uint32_t QV_UPNP_DATAGRAM_SIZE = 1024;
constexpr uint32_t QV_UPNP_REQUEST_SIZE = 2048;
constexpr uint32_t QV_UPNP_BODY_SIZE = 682;
constexpr uint32_t QV_UPNP_REPLY_SIZE = 6144;
constexpr uint32_t QV_UPNP_PATH_SIZE = 64;
constexpr uint32_t QV_UPNP_CONTROL_URL_SIZE = 128;
// "a.b.c.d:ppppp" is 21 characters.
constexpr uint32_t QV_UPNP_HOST_MAX = 21;
constexpr uint16_t QV_UPNP_HTTP_PORT = 80;
constexpr uint32_t QV_UPNP_CONFLICT = 718;

// The SSDP multicast group; a test gateway on loopback is reached through setSearchAddress.
constexpr const char* QV_UPNP_SEARCH_ADDRESS = "239.255.255.250:1900";

enum UPnPState : uint32_t {
  UPNP_IDLE = 0,
  UPNP_DISCOVER = 1,
  UPNP_COLLECTING = 2,
  UPNP_FALLBACK = 3,
  UPNP_MAPPING = 4,
  UPNP_STOPPING = 5,
  UPNP_FINISHED = 6,
  UPNP_FAILED = 7,
};

enum UPnPMapperState : uint32_t {
  UPNP_MAPPER_IDLE = 0,
  UPNP_MAPPER_DESCRIPTION = 1,
  UPNP_MAPPER_SEND_DESCRIPTION = 2,
  UPNP_MAPPER_READ_DESCRIPTION = 3,
  UPNP_MAPPER_EXTERNAL = 4,
  UPNP_MAPPER_SEND_EXTERNAL = 5,
  UPNP_MAPPER_READ_EXTERNAL = 6,
  UPNP_MAPPER_ADD = 7,
  UPNP_MAPPER_SEND_ADD = 8,
  UPNP_MAPPER_READ_ADD = 9,
  UPNP_MAPPER_MAPPED = 10,
  UPNP_MAPPER_SEND_DELETE = 11,
  UPNP_MAPPER_READ_DELETE = 12,
  UPNP_MAPPER_DELETED = 13,
  UPNP_MAPPER_STOPPING = 14,
  UPNP_MAPPER_DONE = 15,
  UPNP_MAPPER_FAILED = 16,
};

// Values of qvUPnPPortMapper's mapping.
constexpr uint32_t UPNP_MAPPING_NONE = 0;
constexpr uint32_t UPNP_MAPPING_DELETED = 2;
constexpr uint32_t UPNP_MAPPING_ADDED = 3;

struct qvUPnPConfig {
  float discoveryWait = 3.0f;
  float replyTimeout = 10.0f;
  float connectTimeout = 5.0f;
  uint32_t queryOnly = 0;
  uint32_t discoveryRetries = 1;
  uint32_t maxMappingRetries = 4;
  // 1: a window that widens with each attempt; 2: a fixed window; else the next port.
  uint32_t portMode = 1;
  uint32_t portRange = 500;
  uint8_t disabled = 0;
  qvIPAddress preferredGateway;  // unset: any gateway
  uint8_t onlyPreferred = 0;
};

// Readers of a gateway's replies, plain case-sensitive substring searches over zero-terminated
// text. A tag's value is the text between the first ">" after the tag and the next "</".
// The value's length, or 0 when the tag, its ">" or its "</" is missing, or the value is empty
// or does not fit size - 1 characters (out then holds "").
uint32_t qvUPnP_TagValue(const char* text, const char* tag, char* out, uint32_t size);
// A GetExternalIPAddress answer: false without "200 OK". A value of 1-21 characters is read
// as the address; without one the address is left unset and the answer still succeeds.
bool qvUPnP_ReadExternalAddress(const char* reply, qvIPAddress& out);
// A UPnP error answer's code (the first 4 characters of "<errorCode"); -1 when the reply
// carries no "UPnPError" or no code.
int qvUPnP_ReadErrorCode(const char* reply);

class qvUPnP;

class qvUPnPPortMapper {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvUPnPPortMapper() = default;
  qvUPnPPortMapper(const qvUPnPPortMapper&) = delete;
  qvUPnPPortMapper& operator=(const qvUPnPPortMapper&) = delete;

  // A candidate from a discovery reply: ready to ask the gateway for its description (state 1).
  void begin(const qvSocketAddress& gateway, const char* descriptionPath, const qvSocketAddress* localAddresses,
             uint32_t localCount, const qvUPnPConfig& config, uint16_t port);
  // Closes the socket and returns every field to its initial value (state 0).
  void reset();
  void pump();
  void requestStop() { m_stop = 1; }

  uint32_t getState() const { return m_state; }
  uint32_t getMapping() const { return m_mapping; }
  uint32_t getReleased() const { return m_released; }
  const qvSocketAddress& getGateway() const { return m_gateway; }
  bool isServiceIP() const { return m_serviceIsIP != 0; }
  const char* getServiceType() const { return m_serviceIsIP ? "WANIPConnection:1" : "WANPPPConnection:1"; }
  const char* getDescriptionPath() const { return m_descriptionPath; }
  const char* getControlURL() const { return m_controlURL; }
  uint16_t getInternalPort() const { return m_internalPort; }
  uint16_t getExternalPort() const { return m_externalPort; }
  const qvIPAddress& getExternalAddress() const { return m_externalAddress; }
  const qvIPAddress& getInternalClient() const { return m_internalClient; }
  uint32_t getMappingAttempts() const { return m_mappingAttempts; }

 private:
  friend class qvUPnP;

  void connectGateway(uint32_t next);
  void sendRequest(uint32_t next);
  void readReply();
  void evaluateReply();
  void evaluateAddReply();
  void stopping();
  bool buildDescriptionRequest();
  bool buildSoapRequest(const char* action, const char* arguments);
  bool buildAddRequest();
  bool buildDeleteRequest();
  uint32_t hostText(char* out, uint32_t size) const;
  void chooseExternalPort();
  void closeSocket();

  uint32_t m_state = UPNP_MAPPER_IDLE;
  uint8_t m_stop = 0;
  uint32_t m_released = 0;
  uint32_t m_mapping = UPNP_MAPPING_NONE;
  qvSocketAddress m_gateway;
  const qvSocketAddress* m_localAddresses = nullptr;
  uint32_t m_localCount = 0;
  qvIPAddress m_internalClient;
  qvStreamSocket m_socket;
  uint8_t m_serviceIsIP = 0;
  qvUPnPConfig m_config;
  uint16_t m_internalPort = 0;
  uint16_t m_externalPort = 0;
  qvIPAddress m_externalAddress;
  char m_request[QV_UPNP_REQUEST_SIZE] = {};
  uint32_t m_requestLength = 0;
  uint32_t m_requestSent = 0;
  char m_reply[QV_UPNP_REPLY_SIZE] = {};
  uint32_t m_replyLength = 0;
  char m_descriptionPath[QV_UPNP_PATH_SIZE] = {};
  char m_controlURL[QV_UPNP_CONTROL_URL_SIZE] = {};
  qvStopwatch m_connectTimer;
  qvStopwatch m_replyTimer;
  uint32_t m_mappingAttempts = 0;
};

class qvUPnP {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvUPnP();
  qvUPnP(const qvUPnP&) = delete;
  qvUPnP& operator=(const qvUPnP&) = delete;

  // False while running, without a local address, or with an external-port window that a
  // conflict could leave empty (portRange 0, or in mode 1 narrower than maxMappingRetries).
  bool start(uint16_t port, const qvSocketAddress* localAddresses, uint32_t localCount, const qvUPnPConfig& config);
  void pump();
  // Immediate: back to the initial state at once. Orderly: an added mapping is deleted first.
  void stop(bool immediate);
  uint32_t getState() const { return m_state; }
  bool isRunning() const { return m_state >= UPNP_DISCOVER && m_state <= UPNP_STOPPING; }
  // The mapper's mapping once it is done (3: a port mapping was added), else 0.
  uint32_t getMappingStatus() const;
  // The gateway's external address with the mapping's external port; false when not valid.
  bool getExternalAddress(qvSocketAddress& out) const;
  const qvUPnPPortMapper& getMapper() const { return m_mapper; }
  uint32_t getRounds() const { return m_rounds; }

  // Where the searches go; kept across stops.
  void setSearchAddress(const qvSocketAddress& address) { m_searchAddress = address; }

  // A search reply's description URL: the gateway's "host:port" (1-21 characters) and the
  // path (1-63 characters, up to the carriage return). False when either does not fit.
  static bool parseSearchReply(const char* reply, qvSocketAddress& gateway, char (&path)[QV_UPNP_PATH_SIZE]);
  // Reads the gateway's service type and control URL from its description into the mapper,
  // the URLBase's host replacing the gateway's.
  static bool parseDescription(const char* reply, qvUPnPPortMapper& mapper);

 private:
  void resetAll();
  void discover();
  void collect();
  void endRound();
  void takeCandidate(const qvSocketAddress& gateway, const char* path);
  bool closeDiscoverySocket();

  uint32_t m_state = UPNP_IDLE;
  uint16_t m_port = 0;
  const qvSocketAddress* m_localAddresses = nullptr;
  uint32_t m_localCount = 0;
  qvUPnPConfig m_config;
  qvUDPSocket m_discoverySocket;
  char m_replyBuffer[QV_UPNP_DATAGRAM_SIZE + 1] = {};
  uint32_t m_replyLength = 0;
  qvUPnPPortMapper m_mapper;
  qvUPnPPortMapper m_fallback;
  qvStopwatch m_roundTimer;
  uint32_t m_rounds = 0;
  uint8_t m_stopRequested = 0;
  qvSocketAddress m_searchAddress;
};
