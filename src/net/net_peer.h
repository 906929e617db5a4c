#pragma once
// Starting and stopping the peer network that carries every remote address, its frame, the
// quality-of-service probe listener, and two facts about the local network: the Ethernet
// hardware address and the default gateway.

#include <cstdint>

#include "online/peer/qv_peer_stub.h"

// Set-up states.
constexpr int NET_PEER_SETUP_FAILED = 0;
constexpr int NET_PEER_SETUP_NOT_STARTED = 2;
constexpr int NET_PEER_SETUP_STARTED_LOCAL = 3;
constexpr int NET_PEER_SETUP_RUNNING_LOCAL = 4;
constexpr int NET_PEER_SETUP_STARTED_ONLINE = 5;
constexpr int NET_PEER_SETUP_RUNNING_ONLINE = 6;

constexpr int NET_QOS_MAX_TARGETS = 50;
constexpr int NET_QOS_KEY_SIZE = 16;
// Security identifier, serialised peer address, security key.
constexpr int NET_QOS_HOST_RECORD_SIZE = 8 + QV_PEER_ADDRESS_SIZE + NET_QOS_KEY_SIZE;

int NET_GetPeerSetupState();
bool NET_GetPeerSetupOnline();
// The port the peer network is bound to (host order).
uint16_t NET_GetPeerBoundPort();

// The first port the peer network binds (0: any), until it has been bound once.
constexpr uint32_t NET_DVAR_PEER_PORT = 0xB9701D88;

void NET_StartPeerNetwork(bool online);
// Starts the peer network for local play and runs its frame until it runs (or failed).
void NET_StartLocalPeerNetwork();
void NET_PeerNetworkFrame();
// The online platform's upkeep of the stack before the lobby connects: the frame above.
void Net_PeerStackUpkeep();
void NET_StopPeerNetwork();
void NET_QosFrame();

struct zqQoSResultDetail {
  uint32_t value;
  uint8_t flag;
};

struct zqQoSTarget {
  qvAddrHandleRef address;
  uint64_t securityId;
  qvSessionKey key;
};

// Measures a list of candidate hosts, one probe each; called back from the prober's pump on the
// main thread.
class zqQoSMultiProbeListener : public qvQoSProbeListener {
 public:
  zqQoSMultiProbeListener();
  ~zqQoSMultiProbeListener() override;
  void probeSucceeded(const qvQoSProbeResult& result) override { onProbeSuccess(result); }
  void probeFailed(qvReference<qvPeerAddress> peer) override { onProbeFailure(peer); }
  void onProbeSuccess(const qvQoSProbeResult& result);
  void onProbeFailure(qvReference<qvPeerAddress> peer);

  void reset();
  // records: count host records of NET_QOS_HOST_RECORD_SIZE bytes each.
  bool start(int count, const uint8_t* records);
  bool isDone() const;
  void addTarget(const zqQoSTarget& target);

  uint32_t targetCount() const { return targetCount_; }
  uint32_t resultCount() const { return resultCount_; }
  uint32_t failureCount() const { return failureCount_; }
  const zqQoSTarget& target(int i) const { return targets_[i]; }
  // The kept result; its data pointer is cleared (the details hold the first five bytes).
  const qvQoSProbeResult& result(int i) const { return results_[i]; }
  const zqQoSResultDetail& resultDetail(int i) const { return resultDetails_[i]; }
  uint64_t resultKey(int i) const { return resultKeys_[i]; }
  // The result of target i, -1 while it has none.
  int targetResult(int i) const;
  uint32_t startTime() const { return startTime_; }

 private:
  zqQoSTarget targets_[NET_QOS_MAX_TARGETS];
  uint8_t answered_[NET_QOS_MAX_TARGETS];
  int8_t targetResults_[NET_QOS_MAX_TARGETS];
  uint32_t targetCount_;
  qvQoSProbeResult results_[NET_QOS_MAX_TARGETS];
  zqQoSResultDetail resultDetails_[NET_QOS_MAX_TARGETS];
  uint64_t resultKeys_[NET_QOS_MAX_TARGETS];
  uint32_t resultCount_;
  uint32_t failureCount_;
  uint32_t startTime_;
};

int Sys_GetDefaultGateway(uint8_t outIp[4]);
bool Sys_GetEthernetAddress(uint8_t* out, int size);
bool Sys_GetMachineId64(uint64_t* out);
bool Sys_GetMachineIdPair(uint64_t* out1, uint64_t* out2);
bool Com_CanRestartVideo();
