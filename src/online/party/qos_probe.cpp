/*
 * Measures the round trip to a list of hosts, one run at a time. QosProbe_Start hands the records
 * to the listener, and QosProbe_Frame then passes the answers to the lobby's search results until
 * the listener is done or enough answers are in. Ending a run clears the active flag but keeps the
 * listener's answers, so latencies can still be read until the next start or stop resets it.
 */
#include "online/party/qos_probe.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/net_peer.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_data.h"
#include "online/platform/online_net.h"

// QosProbe_Start hands the records to the listener as raw bytes, so both sides must agree on the
// size of one record.
static_assert(sizeof(PartySessionInfo) == NET_QOS_HOST_RECORD_SIZE);

namespace {

struct QosProbeGlobals {
  QosProbeState state;
  zqQoSMultiProbeListener listener;
};
QosProbeGlobals s_qos;

uint32_t Now() { return Sys_GetTimeMs(); }

// The key serves for equality checks alone, so its byte order does not matter; memcpy avoids a
// misaligned read.
uint64_t KeyOf(const uint8_t* keyId) {
  uint64_t key = 0;
  std::memcpy(&key, keyId, sizeof(key));
  return key;
}

// Ends the prober's probes before the listener forgets them: a pending probe ends with a
// failure, which must not count in the next run.
void StopProber() {
  if (qvQoSProber* prober = Online_GetQoSProber()) prober->cancelAll();
}

// Every search result still waiting is failed and the probes end. Only a cancel tells the
// lobby's members to stop: this machine's own run ending leaves theirs measuring.
void EndRun(bool cancelled) {
  if (cancelled) {
    Matchmaking_StopQosProbes();
  } else {
    Matchmaking_FailPendingQos();
  }
  StopProber();
  s_qos.state.active = 0;
}

// The average is in seconds and the fraction of a millisecond is cut off: 0.0456 s gives 45.
int LatencyMsOf(int result) {
  return static_cast<int>(s_qos.listener.result(result).rttAverage * 1000.0f);
}

// Runs over all answers each time, not just the new ones, and an answer goes to every search
// record that carries the same key.
void HandResultsToLobby() {
  PartyData* lobby = Party_GetLobbyParty();
  if (!lobby || !lobby->running || s_qos.listener.targetCount() == 0) return;
  MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
  const int records = mm->resultCount < 0 ? 0 : mm->resultCount > MATCHMAKING_MAX_RESULTS ? MATCHMAKING_MAX_RESULTS
                                                                                       : mm->resultCount;
  for (uint32_t i = 0; i < s_qos.listener.resultCount(); i++) {
    const uint64_t key = s_qos.listener.resultKey(static_cast<int>(i));
    for (int r = 0; r < records; r++) {
      if (KeyOf(mm->records[r].session.keyId) != key) continue;
      const zqQoSResultDetail& detail = s_qos.listener.resultDetail(static_cast<int>(i));
      uint8_t reply[5];
      // The value goes out lowest byte first, whatever the machine's byte order: 0x01020304
      // becomes 04 03 02 01, followed by the flag.
      for (int b = 0; b < 4; b++) reply[b] = static_cast<uint8_t>(detail.value >> (8 * b));
      reply[4] = detail.flag;
      Matchmaking_OnProbeResult(r, LatencyMsOf(static_cast<int>(i)), reply);
    }
  }
}

// A member of a hosted lobby probes for its host: it keeps on while the host it probes for still
// hosts the lobby.
bool PartyDecidesEnd(bool* ends) {
  const PartyData* parties[] = {Party_GetLobbyParty(), Party_GetPartyRecord()};
  for (const PartyData* party : parties) {
    if (!party || !party->running || party->hosting) continue;
    uint64_t host = 0;
    const bool forItsHost = Party_IsLobbyInstance(party) && party->inUse && Party_GetLobbyHostXuid(&host) &&
                            host != 0 && host == party->qosLobbyHost;
    *ends = !forItsHost;
    return true;
  }
  return false;
}

// All four settings must be met at once. With the defaults and 50 targets, 25 percent takes 13
// answers (1300 >= 1250, while 12 give 1200). If the first answer came at 5000 ms and the last at
// 5900 ms, the run ends from 6150 ms on.
bool EnoughAnswers(uint32_t now) {
  bool ends = false;
  if (PartyDecidesEnd(&ends)) return ends;
  QosProbeState& st = s_qos.state;
  const uint32_t answers = s_qos.listener.resultCount();
  if (answers != st.lastResultCount) {
    st.lastNewResultMs = now;
    if (st.firstResultMs == 0) st.firstResultMs = now;
    st.lastResultCount = answers;
  }
  const int64_t needed = Dvar_GetIntByHash(QOS_DVAR_MIN_RESULTS);
  const int64_t percent = Dvar_GetIntByHash(QOS_DVAR_MIN_PERCENT);
  return static_cast<int64_t>(answers) >= needed &&
         static_cast<int64_t>(answers) * 100 >= static_cast<int64_t>(s_qos.listener.targetCount()) * percent &&
         static_cast<int64_t>(now - st.firstResultMs) >= Dvar_GetIntByHash(QOS_DVAR_SINCE_FIRST_MS) &&
         static_cast<int64_t>(now - st.lastNewResultMs) >= Dvar_GetIntByHash(QOS_DVAR_SINCE_LAST_MS);
}

// Whether the record names this machine: the address its own sessions carry.
bool IsOwnHost(const PartySessionInfo& host) {
  qvPeerAddress own;
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  return Online_PollNetStack(&own) && own.serialize(bytes, sizeof(bytes)) &&
         std::memcmp(bytes, host.hostInfo, sizeof(bytes)) == 0;
}

}  // namespace

void QosProbe_RegisterSettings() {
  Dvar_RegisterInt(QOS_DVAR_MIN_RESULTS, "qos_minResults", 1, 0, 2147483647, 0);
  Dvar_RegisterInt(QOS_DVAR_MIN_PERCENT, "qos_minPercent", 25, 0, 100, 0);
  Dvar_RegisterInt(QOS_DVAR_SINCE_FIRST_MS, "qos_sinceFirstMs", 1000, 0, 2147483647, 0);
  Dvar_RegisterInt(QOS_DVAR_SINCE_LAST_MS, "qos_sinceLastMs", 250, 0, 2147483647, 0);
}

void QosProbe_ClearState() { s_qos.state = QosProbeState{}; }

void QosProbe_Stop() {
  StopProber();
  s_qos.listener.reset();
  QosProbe_ClearState();
}

bool QosProbe_Start(const PartySessionInfo* hosts, int count) {
  // Clears the previous run's answers and state, which would otherwise mix with the new targets.
  QosProbe_Stop();
  PartySessionInfo others[NET_QOS_MAX_TARGETS];
  int kept = 0;
  for (int i = 0; hosts && i < count && kept < NET_QOS_MAX_TARGETS; i++) {
    // Target indices count the kept records: with hosts {own, A, B}, target 0 is A and target 1 is
    // B.
    if (!IsOwnHost(hosts[i])) others[kept++] = hosts[i];
  }
  if (kept == 0 || !s_qos.listener.start(kept, reinterpret_cast<const uint8_t*>(others))) {
    // Fails the waiting search results even though no run began, so that none waits for an answer
    // that cannot come.
    EndRun(false);
    return false;
  }
  s_qos.state.startMs = Now();
  s_qos.state.active = 1;
  return true;
}

void QosProbe_Frame() {
  if (!s_qos.state.active) return;
  // Must come before EndRun, which fails the results still waiting: an answer that arrived in the
  // last frame would be lost.
  HandResultsToLobby();
  if (s_qos.listener.isDone() || EnoughAnswers(Now())) EndRun(false);
}

void QosProbe_Cancel() {
  if (s_qos.state.active) EndRun(true);
}

bool QosProbe_IsActive() { return s_qos.state.active != 0; }
bool QosProbe_IsIdle() { return s_qos.state.active == 0; }

// 0 stands for no answer as well as for less than a millisecond; QosProbe_HasResult tells them
// apart.
int QosProbe_GetLatencyMs(int target) {
  const int i = s_qos.listener.targetResult(target);
  return i < 0 ? 0 : LatencyMsOf(i);
}

bool QosProbe_HasResult(int target) { return s_qos.listener.targetResult(target) >= 0; }
