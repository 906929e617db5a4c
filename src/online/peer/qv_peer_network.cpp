/*
 * Brings the peer stack up in one of two ways and takes it down again. Without discovery, init
 * binds the socket and starts the manager and router itself. With discovery, init starts a host
 * lookup and UPnP, and repeated pump calls turn names into server addresses, then run a probe and
 * a classifier against one server at a time until both succeed or the servers run out. m_hostIndex
 * and m_serverIndex keep the progress between pumps. The manager works on the bound socket and the
 * router on the manager, so they start in that order and shutdown undoes it in reverse.
 */
#include "online/peer/qv_peer_network.h"

#include <cstring>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"

namespace {

constexpr qvNATClassifierSettings QV_PEER_CLASSIFIER_SETTINGS{5, 0.5f};

}  // namespace

bool qvPeerNetworkConfig::addStunHost(const char* name) {
  if (stunHostCount >= QV_PEER_MAX_STUN_HOSTS) {
    qvLogMessage("QV_PEER_MAX_STUN_HOSTS reached");
    return false;
  }
  const size_t length = name ? std::strlen(name) : 0;
  // A null name counts as empty. The longest name that fits is 127 characters, as the copy below
  // takes the terminator too.
  if (length == 0 || length >= QV_PEER_HOST_NAME_SIZE) return false;
  std::memcpy(stunHostNames[stunHostCount++], name, length + 1);
  return true;
}

bool qvPeerNetworkConfig::addLocalInterface(const qvIPAddress& address) {
  if (localInterfaceCount >= QV_PEER_MAX_LOCAL_ADDRESSES) {
    qvLogMessage("QV_PEER_MAX_LOCAL_ADDRESSES reached");
    return false;
  }
  localInterfaces[localInterfaceCount++] = address;
  return true;
}

// Stops at once, without the drain that shutdown does. After a shutdown the pointers are already
// null and nothing is left to do here.
qvPeerNetwork::~qvPeerNetwork() {
  stopLookup();
  stopClients();
  if (m_manager) {
    m_manager->shutdown();
    delete m_manager;
    m_manager = nullptr;
  }
  releaseSocket();
}

void qvPeerNetwork::releaseSocket() {
  // m_ownSocket is a member and must not be deleted; another socket came with the configuration
  // and is owned. Deleting null is harmless.
  if (m_config.socket != &m_ownSocket) delete m_config.socket;
  m_config.socket = nullptr;
}

// The addresses carry m_config.port, so this must run after bindSocket has stored the bound port
// there. The array needs room for QV_PEER_MAX_LOCAL_ADDRESSES entries.
uint32_t qvPeerNetwork::localSocketAddresses(qvSocketAddress* out) const {
  for (uint32_t i = 0; i < m_config.localInterfaceCount; i++) out[i] = qvSocketAddress(m_config.localInterfaces[i], m_config.port);
  return m_config.localInterfaceCount;
}

qvReference<qvPeerAddress> qvPeerNetwork::buildLocalAddress(const qvSocketAddress& publicAddress, uint32_t natType) const {
  qvSocketAddress locals[QV_PEER_MAX_LOCAL_ADDRESSES];
  const uint32_t count = localSocketAddresses(locals);
  qvReference<qvPeerAddress> address = new qvPeerAddress();
  address->initFromAddresses(locals, count, count, publicAddress, natType);
  return address;
}

qvReference<qvPeerAddress> qvPeerNetwork::makeLocalPeerAddress() const {
  return buildLocalAddress(qvSocketAddress(), QV_NAT_OPEN);
}

qvReference<qvPeerAddress> qvPeerNetwork::getLocalPeerAddress() const {
  return m_manager ? m_manager->getLocalAddress() : qvReference<qvPeerAddress>();
}

bool qvPeerNetwork::bindSocket(const qvSocketAddress& address) {
  if (!m_config.socket) m_config.socket = &m_ownSocket;
  qvUDPSocket* socket = m_config.socket;
  qvRandom random;
  const uint16_t wanted = m_config.port;
  uint16_t candidate = wanted;
  for (uint32_t attempt = 0; attempt < QV_PEER_BIND_TRIES; attempt++) {
    // A failed bind closes the socket, so each try has to create it anew. A failure to create it
    // ends the search.
    if (!socket->createIPv4(false, true)) return false;
    if (socket->bind(qvSocketAddress(address.getAddress(), candidate)) == QV_SOCK_OK) {
      // A wanted port of 0 leaves the choice to the system: what it chose is the port.
      m_config.port = socket->getBoundPort();
      return true;
    }
    socket->close();
    // The offset is added to the wanted port, not to the last candidate, so the tries don't drift:
    // from 3074 they stay below 3174. The same port may come up twice.
    candidate = static_cast<uint16_t>(wanted + random.next() % 100);
  }
  return false;
}

void qvPeerNetwork::startManager(const qvReference<qvPeerAddress>& local) {
  m_manager->init(m_config.socket, local, m_config.connectionManager);
  m_router.start(m_manager, m_config.router);
}

bool qvPeerNetwork::startLookup(uint32_t hostIndex) {
  if (!m_lookup->start(m_config.stunHostNames[hostIndex], m_config.hostLookupTimeout)) {
    m_status = QV_PEER_NO_LOOKUP_THREAD;
    return false;
  }
  return true;
}

// A failure past this check leaves a status other than QV_PEER_NOT_STARTED, so another init is
// refused until shutdown has reset it.
bool qvPeerNetwork::init(const qvPeerNetworkConfig& config) {
  if (m_status != QV_PEER_NOT_STARTED) return false;
  // Has to come before the configuration is overwritten, which would lose the pointer to a socket
  // still owned.
  releaseSocket();
  m_config = config;
  qvSocketAddress bindAt;
  if (m_config.bindAny) {
    bindAt = qvSocketAddress(qvIPAddress::any(QV_FAMILY_IPV4), m_config.port);
  } else if (m_config.localInterfaceCount > 0) {
    bindAt = qvSocketAddress(m_config.localInterfaces[0], m_config.port);
  } else {
    m_status = QV_PEER_NO_LOCAL_ADDRESS;
    return false;
  }
  if (!bindSocket(bindAt)) {
    m_status = QV_PEER_BIND_FAILED;
    return false;
  }
  m_manager = new qvConnectionManager();
  if (!m_config.discovery) {
    m_status = QV_PEER_RUNNING;
    if (m_config.localInterfaceCount == 0) return false;
    startManager(makeLocalPeerAddress());
    return true;
  }
  m_status = QV_PEER_STARTING;
  m_serverIndex = 0;
  m_hostIndex = 0;
  // Discovery without a name to look up can only fail; saying so now beats a lookup of nothing.
  if (m_config.stunHostCount == 0) {
    m_status = QV_PEER_DISCOVERY_FAILED;
    return false;
  }
  m_lookup = new qvHostLookup(m_config.lookupStackSize);
  if (!startLookup(0)) return false;
  const uint32_t locals = localSocketAddresses(m_upnpLocals);
  // UPnP is optional: when it does not start, discovery goes on without it, as pump waits for it
  // just while it runs.
  if (!m_upnp.start(m_config.port, m_upnpLocals, locals, m_config.upnp)) qvLogMessage("UPnP did not start");
  return true;
}

void qvPeerNetwork::stopLookup() {
  if (!m_lookup) return;
  m_lookup->stop();
  delete m_lookup;
  m_lookup = nullptr;
}

void qvPeerNetwork::stopClients() {
  if (m_probe) {
    m_probe->stop();
    delete m_probe;
    m_probe = nullptr;
  }
  if (m_classifier) {
    m_classifier->stop();
    delete m_classifier;
    m_classifier = nullptr;
  }
}

// Advances the lookup by one step. With two host names, the end of the first takes m_hostIndex
// from 0 to 1 and starts the second; the end of that takes it to 2 and deletes the lookup, and a
// null m_lookup is what tells pump that the names are done.
void qvPeerNetwork::pumpLookup(uint32_t hostCountAtEntry) {
  const uint32_t state = m_lookup->getState();
  if (state == QV_HOST_LOOKUP_RUNNING) {
    // The state was read before this call, so a timeout found here is acted on in the next pump.
    m_lookup->checkTimeout();
  } else if (state == QV_HOST_LOOKUP_RESOLVED) {
    for (uint32_t i = 0; i < m_lookup->getAddressCount(); i++) {
      const qvSocketAddress server(m_lookup->getAddress(i), m_config.stunServerPort);
      bool known = false;
      // Two host names may resolve to the same address; it is stored once, so a server that failed
      // is not tried again under another name. Addresses beyond the table's size are dropped.
      for (uint32_t k = 0; k < m_serverCount && !known; k++) known = m_servers[k] == server;
      if (!known && m_serverCount < QV_PEER_MAX_STUN_SERVERS) m_servers[m_serverCount++] = server;
    }
    m_hostIndex++;
  } else {
    // A lookup that failed is skipped like a finished one; the remaining names may still give
    // servers.
    m_hostIndex++;
  }
  if (state != QV_HOST_LOOKUP_RUNNING && m_hostIndex < hostCountAtEntry) {
    m_lookup->stop();
    startLookup(m_hostIndex);
  }
  if (m_hostIndex == hostCountAtEntry) stopLookup();
}

bool qvPeerNetwork::startClients(uint32_t serverIndex, const qvPublicAddressProbeSettings& probeSettings) {
  const qvSocketAddress& server = m_servers[serverIndex];
  m_probe = new qvPublicAddressProbe();
  m_classifier = new qvNATClassifier();
  const bool probeStarted = m_probe->start(m_config.socket, server, probeSettings);
  // A failed start leaves both objects in place, but the status keeps pump away from them until
  // shutdown or the destructor frees them.
  if (!probeStarted || !m_classifier->start(m_config.socket, server, QV_PEER_CLASSIFIER_SETTINGS)) {
    m_status = QV_PEER_DISCOVERY_FAILED;
    return false;
  }
  return true;
}

void qvPeerNetwork::succeed() {
  // Reads the results out of the probe and classifier, so it must come before stopClients deletes
  // them.
  qvReference<qvPeerAddress> local = buildLocalAddress(m_probe->getMappedAddress(), m_classifier->getResult());
  stopClients();
  // The server that answered goes first; the one that was first takes its place.
  qvSocketAddress servers[QV_PEER_MAX_STUN_SERVERS];
  for (uint32_t i = 0; i < m_serverCount; i++) servers[i] = m_servers[i];
  // With servers A, B, C and index 2, the manager gets C, B, A; with index 0 the order is
  // unchanged. m_servers itself keeps its order, so m_serverIndex still points at the server that
  // answered.
  servers[m_serverIndex] = m_servers[0];
  servers[0] = m_servers[m_serverIndex];
  m_manager->init(m_config.socket, local, m_config.connectionManager);
  m_manager->setServerAddresses(servers, m_serverCount);
  m_router.start(m_manager, m_config.router);
  m_status = QV_PEER_RUNNING;
}

void qvPeerNetwork::pump() {
  if (!m_config.discovery || m_status != QV_PEER_STARTING) return;
  const uint32_t hostCount = m_config.stunHostCount;
  // Taken before pumpLookup can change it. The check further down therefore fails in the pump that
  // ends the last lookup, and the clients are judged from the next pump on.
  const uint32_t hostIndex = m_hostIndex;
  if (m_upnp.isRunning()) m_upnp.pump();
  if (m_lookup) pumpLookup(hostCount);
  // Waits for both the names and UPnP to finish. The null checks on the clients keep a running
  // attempt from being started again.
  if (!m_lookup && !m_upnp.isRunning() && !m_probe && !m_classifier) {
    if (!m_config.publicAddress.isValid()) {
      if (m_serverCount == 0) {
        m_status = QV_PEER_DISCOVERY_FAILED;
      } else {
        startClients(m_serverIndex, m_config.probe);
      }
    } else {
      startManager(buildLocalAddress(m_config.publicAddress, m_config.natType));
      m_status = QV_PEER_RUNNING;
    }
  }
  if (m_status != QV_PEER_STARTING) return;

  uint8_t buffer[QV_PEER_START_BUFFER_SIZE];
  qvSocketAddress from;
  const int n = m_config.socket->receiveFrom(from, buffer, sizeof(buffer));
  // Errors and an empty socket become length 0, and both clients are still called, so they get a
  // turn in each pump even when nothing arrived.
  const uint32_t length = n > 0 ? static_cast<uint32_t>(n) : 0;
  bool probeDone = false;
  bool classifierDone = false;
  if (m_probe) {
    m_probe->process(from, buffer, length);
    probeDone = m_probe->getState() != QV_PAP_WAITING;
  }
  if (m_classifier) {
    m_classifier->process(from, buffer, length);
    classifierDone = !m_classifier->isRunning();
  }
  if (hostIndex != hostCount || !probeDone || !classifierDone) return;

  // One success is not enough: the published address needs the probe's mapped address and the
  // classifier's NAT type from the same server.
  if (m_probe->getState() == QV_PAP_FOUND && m_classifier->getState() == QV_NATC_FINISHED) {
    succeed();
    return;
  }
  stopClients();
  if (m_serverIndex + 1 >= m_serverCount) {
    m_status = QV_PEER_DISCOVERY_FAILED;
    return;
  }
  m_serverIndex++;
  // Servers after the first are probed with the default settings; m_config.probe applies to the
  // first.
  startClients(m_serverIndex, qvPublicAddressProbeSettings{});
}

void qvPeerNetwork::routerReceiveStep() { m_router.receiveStep(); }

void qvPeerNetwork::routerDispatchStep() { m_router.dispatchStep(); }

void qvPeerNetwork::routerSendStep() { m_router.sendStep(); }

// Blocks while it drains: the router and UPnP are asked to stop, then stepped here until both
// have. After QV_PEER_DRAIN_SECONDS they are forced; with 20 ms sleeps that is about 50 rounds at
// most.
void qvPeerNetwork::shutdown() {
  if (m_upnp.getState() != UPNP_IDLE) m_upnp.stop(false);
  m_router.stop(false);
  const uint64_t start = qvClock::getMicroseconds();
  for (;;) {
    bool busy = false;
    if (m_router.getState() != QV_ROUTER_STOPPED) {
      busy = true;
      routerReceiveStep();
      routerDispatchStep();
      routerSendStep();
    }
    if (m_upnp.getState() != UPNP_IDLE) {
      busy = true;
      m_upnp.pump();
    }
    if (qvClock::getElapsedSeconds(start, qvClock::getMicroseconds()) > QV_PEER_DRAIN_SECONDS) {
      m_router.stop(true);
      m_upnp.stop(true);
      break;
    }
    if (!busy) break;
    qvClock::sleep(QV_PEER_DRAIN_SLEEP_MS);
  }
  if (m_manager) {
    // The manager was initialised with the socket, so it is shut down and deleted before the
    // socket is closed.
    m_manager->shutdown();
    delete m_manager;
    m_manager = nullptr;
  }
  if (m_config.socket) {
    if (m_config.socket->hasSocket() && !m_config.socket->close()) qvLogMessage("closing the peer socket failed");
    releaseSocket();
  }
  stopClients();
  stopLookup();
  // This value is what lets init run again.
  m_status = QV_PEER_NOT_STARTED;
  m_serverIndex = 0;
  m_hostIndex = 0;
  m_config.localInterfaceCount = 0;
  m_config.stunHostCount = 0;
  std::memset(m_config.stunHostNames, 0, sizeof(m_config.stunHostNames));
  m_serverCount = 0;
}
