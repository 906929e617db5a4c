#include "net/net_peer.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/net_adr.h"
#include "net/net_hooks.h"
#include "net/net_socket.h"
#include "platform/net_socket_posix.h"

namespace {

// The STUN servers the stack learns its public address from, looked up in this order; none
// by default (the stack then runs with its interface addresses alone).
constexpr const char* NET_STUN_SERVER_DVARS[QV_PEER_MAX_STUN_HOSTS] = {"net_stunServer0", "net_stunServer1",
                                                                      "net_stunServer2", "net_stunServer3"};

struct NetPeerGlobals {
  int setupState = NET_PEER_SETUP_NOT_STARTED;
  bool online = false;
  bool ethernetRead = false;
  bool ethernetFound = false;
  uint8_t ethernet[6] = {};
};

NetPeerGlobals s_peer;

struct NetPeerLock {
  NetPeerLock() { Sys_EnterCriticalSection(CRITSECT_NET_ADDRESS); }
  ~NetPeerLock() { Sys_LeaveCriticalSection(CRITSECT_NET_ADDRESS); }
  NetPeerLock(const NetPeerLock&) = delete;
  NetPeerLock& operator=(const NetPeerLock&) = delete;
};

// port: the one the peer network is bound to, so that a restart keeps this machine's address;
// 0 before its first start lets it choose. Online play with STUN servers set discovers the
// public address and NAT type before the stack runs.
void NET_BuildPeerConfig(bool online, uint16_t port, qvPeerNetworkConfig* config) {
  *config = qvPeerNetworkConfig{};
  config->port = port;
  int count = NET_GetLocalAddressCount();
  for (int i = 0; i < count && config->localInterfaceCount < QV_PEER_MAX_LOCAL_ADDRESSES; i++) {
    uint32_t word;
    std::memcpy(&word, NET_GetLocalAddressByIndex(i), 4);
    config->addLocalInterface(qvIPAddress(word));
  }
  for (const char* name : NET_STUN_SERVER_DVARS) {
    const char* host = Dvar_GetString(Dvar_RegisterString(Dvar_HashName(name), name, "", DVAR_LATCH));
    if (host[0] && !config->addStunHost(host)) {
      char message[96];
      std::snprintf(message, sizeof(message), "%s is longer than %u characters: not used\n", name, QV_PEER_HOST_NAME_SIZE - 1);
      Sys_Print(message);
    }
  }
  config->stunServerPort = static_cast<uint16_t>(
      Dvar_GetInt(Dvar_RegisterInt(Dvar_HashName("net_stunPort"), "net_stunPort", 3074, 1, 65535, DVAR_LATCH)));
  config->upnp.disabled = !Dvar_GetBool(Dvar_RegisterBool(Dvar_HashName("net_upnp"), "net_upnp", true, DVAR_LATCH));
  config->discovery = online && config->stunHostCount > 0;
}

// One line when the stack comes up: for which play, the address peers reach it at and its NAT type.
void NET_ReportPeerNetworkRunning(const qvPeerNetwork& net, bool online) {
  static const char* const NAT_TYPE_NAMES[] = {"unknown", "open", "moderate", "strict"};
  char address[64] = "no address";
  const char* natType = NAT_TYPE_NAMES[0];
  if (qvReference<qvPeerAddress> local = net.getLocalPeerAddress()) {
    if (local->getPublicAddress().isValid()) local->getPublicAddress().toString(address, sizeof(address));
    if (local->getNATType() < sizeof(NAT_TYPE_NAMES) / sizeof(NAT_TYPE_NAMES[0])) natType = NAT_TYPE_NAMES[local->getNATType()];
  }
  char message[160];
  std::snprintf(message, sizeof(message), "peer network: running for %s play on port %u at %s, NAT type %s\n",
                online ? "online" : "local", net.getConfig().port, address, natType);
  Sys_TerminalPrint(message);
}

}  // namespace

int NET_GetPeerSetupState() {
  return s_peer.setupState;
}

bool NET_GetPeerSetupOnline() {
  return s_peer.online;
}

uint16_t NET_GetPeerBoundPort() {
  qvPeerNetwork* net = g_netHooks.netStack();
  return net && net->getConfig().socket ? net->getConfig().port : 0;
}

void NET_StartPeerNetwork(bool online) {
  s_peer.online = online;
  int state = s_peer.setupState;
  if (((state == NET_PEER_SETUP_STARTED_LOCAL || state == NET_PEER_SETUP_RUNNING_LOCAL) && !online) ||
      (state == NET_PEER_SETUP_STARTED_ONLINE && online) || state == NET_PEER_SETUP_RUNNING_ONLINE) {
    return;
  }
  NetPeerLock lock;
  qvPeerNetwork* net = g_netHooks.netStack();
  // Addresses in use would lose their handles.
  if (!net || NET_AnyRegistryEntryInUse()) return;
  uint16_t port = NET_GetPeerBoundPort();
  if (!port) {
    port = static_cast<uint16_t>(
        Dvar_GetInt(Dvar_RegisterInt(NET_DVAR_PEER_PORT, "net_peerPort", 0, 0, 65535, 0)));
  }
  NET_StopPeerNetwork();
  qvPeerNetworkConfig config;
  NET_BuildPeerConfig(online, port, &config);
  // Running without an interface address is still running: the stack's own address is its port.
  if (net->init(config) || net->getStatus() == QV_PEER_RUNNING) {
    s_peer.setupState = online ? NET_PEER_SETUP_STARTED_ONLINE : NET_PEER_SETUP_STARTED_LOCAL;
  } else {
    s_peer.setupState = NET_PEER_SETUP_FAILED;
  }
}

void NET_StartLocalPeerNetwork() {
  NET_StartPeerNetwork(false);
  NET_PeerNetworkFrame();
}

void NET_PeerNetworkFrame() {
  NetPeerLock lock;
  qvPeerNetwork* net = g_netHooks.netStack();
  if (!net) return;
  if (net->getStatus() == QV_PEER_STARTING) net->pump();
  int status = net->getStatus();
  if (status == QV_PEER_RUNNING) {
    // A running stack's connection manager is driven from here: its traversal, probes and
    // associations' timers.
    if (qvConnectionManager* manager = net->getConnectionManager()) manager->pump();
    // Only the frame that sees the start complete updates the connections and the registry;
    // afterwards the peer network keeps its connections itself.
    const int state = s_peer.setupState;
    if (state != NET_PEER_SETUP_STARTED_LOCAL && state != NET_PEER_SETUP_STARTED_ONLINE) return;
    s_peer.setupState = state == NET_PEER_SETUP_STARTED_LOCAL ? NET_PEER_SETUP_RUNNING_LOCAL : NET_PEER_SETUP_RUNNING_ONLINE;
    NET_ReportPeerNetworkRunning(*net, state == NET_PEER_SETUP_STARTED_ONLINE);
    if (qvStandInConnectionManager* cm = g_netHooks.connectionManager()) cm->update();
    NET_UpdateRegistry();
  } else if (status < 0) {
    s_peer.setupState = NET_PEER_SETUP_FAILED;
  }
}

void Net_PeerStackUpkeep() {
  NET_PeerNetworkFrame();
  // The stack keeps its connections on its own; the stand-in connection manager does it here, so
  // a connect asked for after the start (a join's host) completes on the next online frame.
  NetPeerLock lock;
  qvPeerNetwork* net = g_netHooks.netStack();
  if (!net || net->getStatus() != QV_PEER_RUNNING) return;
  if (qvStandInConnectionManager* cm = g_netHooks.connectionManager()) cm->update();
}

void NET_StopPeerNetwork() {
  NetPeerLock lock;
  if (qvAddressMap* map = g_netHooks.addressMap()) map->shutdown();
  NET_ReleaseAllRegistryEntries();
  if (qvPeerNetwork* net = g_netHooks.netStack()) net->shutdown();
  qvStandIn_Reset();
  // A stopped network is started again by the next request, whatever it asks for.
  s_peer.setupState = NET_PEER_SETUP_NOT_STARTED;
}

void NET_QosFrame() {
  if (s_peer.setupState != NET_PEER_SETUP_RUNNING_ONLINE) return;
  if (qvQoSProber* prober = g_netHooks.qosProber()) prober->pump();
}

// ---------------------------------------------------------------------------------------
// QoS probe listener

zqQoSMultiProbeListener::zqQoSMultiProbeListener() {
  reset();
}

zqQoSMultiProbeListener::~zqQoSMultiProbeListener() = default;

void zqQoSMultiProbeListener::reset() {
  for (int i = 0; i < NET_QOS_MAX_TARGETS; i++) {
    targets_[i] = zqQoSTarget{};
    results_[i] = qvQoSProbeResult{};
    resultDetails_[i] = zqQoSResultDetail{};
    resultKeys_[i] = 0;
    answered_[i] = 0;
    targetResults_[i] = -1;
  }
  targetCount_ = 0;
  resultCount_ = 0;
  failureCount_ = 0;
  startTime_ = 0;
}

void zqQoSMultiProbeListener::addTarget(const zqQoSTarget& target) {
  if (targetCount_ >= static_cast<uint32_t>(NET_QOS_MAX_TARGETS)) return;
  answered_[targetCount_] = 0;
  targetResults_[targetCount_] = -1;
  targets_[targetCount_++] = target;
}

bool zqQoSMultiProbeListener::isDone() const {
  return failureCount_ + resultCount_ >= targetCount_;
}

int zqQoSMultiProbeListener::targetResult(int i) const {
  return i < 0 || static_cast<uint32_t>(i) >= targetCount_ ? -1 : targetResults_[i];
}

void zqQoSMultiProbeListener::onProbeSuccess(const qvQoSProbeResult& result) {
  if (!result.peer) return;
  for (uint32_t i = 0; i < targetCount_; i++) {
    const qvAddrHandleRef& handle = targets_[i].address;
    if (answered_[i] || !handle || !handle->getEndpoint().getPeerAddress() ||
        !(*handle->getEndpoint().getPeerAddress() == *result.peer)) {
      continue;
    }
    answered_[i] = 1;
    if (resultCount_ >= static_cast<uint32_t>(NET_QOS_MAX_TARGETS)) return;
    results_[resultCount_] = result;
    results_[resultCount_].data = nullptr;
    // The host's published block: a word, least significant byte first, then a byte.
    zqQoSResultDetail detail{};
    if (result.data && result.dataLength >= 5) {
      for (int b = 0; b < 4; b++) detail.value |= static_cast<uint32_t>(result.data[b]) << (8 * b);
      detail.flag = result.data[4];
    }
    resultDetails_[resultCount_] = detail;
    // The key a target is known by is its session's security identifier.
    resultKeys_[resultCount_] = targets_[i].securityId;
    targetResults_[i] = static_cast<int8_t>(resultCount_);
    resultCount_++;
    return;
  }
}

void zqQoSMultiProbeListener::onProbeFailure(qvReference<qvPeerAddress>) {
  failureCount_++;
}

bool zqQoSMultiProbeListener::start(int count, const uint8_t* records) {
  qvQoSProber* prober = g_netHooks.qosProber();
  qvPeerAddress own{};
  if (!prober || !g_netHooks.waitForNetStack(&own)) return false;
  qvAddressMap* map = g_netHooks.addressMap();
  if (!map) return false;
  reset();
  for (int i = 0; i < count && records && targetCount_ < static_cast<uint32_t>(NET_QOS_MAX_TARGETS); i++) {
    const uint8_t* record = records + static_cast<size_t>(i) * NET_QOS_HOST_RECORD_SIZE;
    zqQoSTarget target{};
    std::memcpy(&target.securityId, record, 8);
    qvPeerAddress peer{};
    if (!peer.deserialize(&own, record + 8, QV_PEER_ADDRESS_SIZE)) continue;
    std::memcpy(target.key.bytes, record + 8 + QV_PEER_ADDRESS_SIZE, NET_QOS_KEY_SIZE);
    target.address = map->getHandle(peer, target.securityId);
    // Added before the probe starts: a probe that cannot go active fails within the call.
    addTarget(target);
    if (!prober->probe(target.address->getEndpoint().getPeerAddress(), target.address->getEndpoint().getKeyId(),
                       target.key, this, 1)) {
      targets_[--targetCount_] = zqQoSTarget{};
    }
  }
  startTime_ = Sys_GetTimeMs();
  return targetCount_ > 0;
}

// ---------------------------------------------------------------------------------------
// Local network facts

int Sys_GetDefaultGateway(uint8_t outIp[4]) {
  return Plat_GetDefaultGateway(outIp) ? 0 : -1;
}

bool Sys_GetEthernetAddress(uint8_t* out, int size) {
  if (size < 6) return false;
  if (!s_peer.ethernetRead) {
    s_peer.ethernetFound = Plat_GetEthernetAddress(s_peer.ethernet);
    s_peer.ethernetRead = true;
  }
  if (!s_peer.ethernetFound) return false;
  std::memcpy(out, s_peer.ethernet, 6);
  return true;
}

bool Sys_GetMachineId64(uint64_t* out) {
  uint8_t mac[6];
  *out = 0;
  if (!Sys_GetEthernetAddress(mac, sizeof(mac))) return false;
  for (int i = 0; i < 6; i++) *out |= static_cast<uint64_t>(mac[i]) << (8 * i);
  return true;
}

bool Sys_GetMachineIdPair(uint64_t* out1, uint64_t* out2) {
  bool ok = Sys_GetMachineId64(out1);
  *out2 = *out1;
  return ok;
}

bool Com_CanRestartVideo() { return g_netHooks.videoRestartAllowed(); }
