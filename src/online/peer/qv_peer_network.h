#pragma once
// The peer network stack as one object: the UDP socket every peer datagram uses, the connection
// manager and association router over it, and, while it starts, the STUN host lookups, the
// public-address probe, the NAT classifier and the UPnP client. One per process; every call on
// the thread that pumps it (the lookup threads only resolve names).

#include <cstdint>

#include "online/peer/qv_association_router.h"
#include "online/peer/qv_connection_manager.h"
#include "online/peer/qv_host_lookup.h"
#include "online/peer/qv_nat_classifier.h"
#include "online/peer/qv_public_address_probe.h"
#include "online/peer/qv_upnp.h"

constexpr uint32_t QV_PEER_MAX_STUN_HOSTS = 4;
constexpr uint32_t QV_PEER_HOST_NAME_SIZE = 128;
constexpr uint32_t QV_PEER_MAX_LOCAL_ADDRESSES = 5;
// Four addresses from each host name at most.
constexpr uint32_t QV_PEER_MAX_STUN_SERVERS = QV_PEER_MAX_STUN_HOSTS * QV_HOST_LOOKUP_MAX_ADDRESSES;
constexpr uint32_t QV_PEER_BIND_TRIES = 100;
constexpr uint32_t QV_PEER_START_BUFFER_SIZE = 1296;
constexpr float QV_PEER_DRAIN_SECONDS = 1.0f;
constexpr uint32_t QV_PEER_DRAIN_SLEEP_MS = 20;

enum qvPeerNetworkStatus : int32_t {
  QV_PEER_NOT_STARTED = 0,
  QV_PEER_STARTING = 1,
  QV_PEER_RUNNING = 2,
  QV_PEER_NO_LOOKUP_THREAD = -1,
  QV_PEER_DISCOVERY_FAILED = -2,
  QV_PEER_BIND_FAILED = -3,
  QV_PEER_NO_LOCAL_ADDRESS = -4,
};

struct qvPeerNetworkConfig {
  uint8_t discovery = 0;
  uint16_t port = 3074;  // written back with the port bound
  qvUDPSocket* socket = nullptr;  // one given is owned (deleted) by the stack; else its own
  char stunHostNames[QV_PEER_MAX_STUN_HOSTS][QV_PEER_HOST_NAME_SIZE] = {};
  uint32_t stunHostCount = 0;
  uint16_t stunServerPort = 3074;
  qvIPAddress localInterfaces[QV_PEER_MAX_LOCAL_ADDRESSES];
  uint32_t localInterfaceCount = 0;
  qvSocketAddress publicAddress;  // set: discovery is skipped and this one published
  uint32_t natType = QV_NAT_OPEN;
  float hostLookupTimeout = QV_HOST_LOOKUP_DEFAULT_TIMEOUT;
  qvUPnPConfig upnp;
  uint8_t bindAny = 1;
  uint32_t lookupStackSize = 0;
  qvConnectionManagerConfig connectionManager;
  qvAssociationRouterSettings router;
  qvPublicAddressProbeSettings probe;

  // False (and nothing added) when the limit is reached or the name does not fit.
  bool addStunHost(const char* name);
  bool addLocalInterface(const qvIPAddress& address);
};

class qvPeerNetwork {
 public:
  qvPeerNetwork() = default;
  virtual ~qvPeerNetwork();
  qvPeerNetwork(const qvPeerNetwork&) = delete;
  qvPeerNetwork& operator=(const qvPeerNetwork&) = delete;

  // Only from status 0. The socket it binds is the configuration's (made when there is none).
  bool init(const qvPeerNetworkConfig& config);
  // The start-up step, once a frame while the status is 1.
  void pump();
  int32_t getStatus() const { return m_status; }
  void shutdown();
  const qvPeerNetworkConfig& getConfig() const { return m_config; }
  qvConnectionManager* getConnectionManager() { return m_manager; }
  qvAssociationRouter* getRouter() { return &m_router; }
  qvReference<qvPeerAddress> getLocalPeerAddress() const;
  qvReference<qvPeerAddress> makeLocalPeerAddress() const;
  void routerReceiveStep();
  void routerDispatchStep();
  void routerSendStep();

  uint32_t getResolvedServerCount() const { return m_serverCount; }
  const qvSocketAddress& getResolvedServer(uint32_t index) const { return m_servers[index]; }
  uint32_t getCurrentServerIndex() const { return m_serverIndex; }
  uint32_t getHostNameIndex() const { return m_hostIndex; }
  const qvUPnP& getUPnP() const { return m_upnp; }
  // Where the UPnP client searches (the multicast group unless a test gateway is given).
  void setUPnPSearchAddress(const qvSocketAddress& address) { m_upnp.setSearchAddress(address); }

 private:
  bool bindSocket(const qvSocketAddress& address);
  void releaseSocket();
  uint32_t localSocketAddresses(qvSocketAddress* out) const;
  qvReference<qvPeerAddress> buildLocalAddress(const qvSocketAddress& publicAddress, uint32_t natType) const;
  void startManager(const qvReference<qvPeerAddress>& local);
  bool startLookup(uint32_t hostIndex);
  void pumpLookup(uint32_t hostCountAtEntry);
  bool startClients(uint32_t serverIndex, const qvPublicAddressProbeSettings& probeSettings);
  void stopClients();
  void stopLookup();
  void succeed();

  qvPeerNetworkConfig m_config;
  qvAssociationRouter m_router;
  qvConnectionManager* m_manager = nullptr;
  int32_t m_status = QV_PEER_NOT_STARTED;
  qvPublicAddressProbe* m_probe = nullptr;
  qvNATClassifier* m_classifier = nullptr;
  qvHostLookup* m_lookup = nullptr;
  qvUPnP m_upnp;
  qvSocketAddress m_servers[QV_PEER_MAX_STUN_SERVERS];
  uint32_t m_serverCount = 0;
  uint32_t m_serverIndex = 0;
  uint32_t m_hostIndex = 0;
  // The socket the stack binds when the configuration brings none.
  qvUDPSocket m_ownSocket;
  // The local socket addresses the UPnP client reads while it runs.
  qvSocketAddress m_upnpLocals[QV_PEER_MAX_LOCAL_ADDRESSES];
};
