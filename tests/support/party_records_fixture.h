#pragma once
// Both party records on a fresh session layer over the stand-in peer network, system-link
// play, one local user and a clock the test steps by hand.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/net_test_peer.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace partytest {

inline uint64_t g_recordsClock = 100000;
inline uint64_t RecordsClock() { return g_recordsClock; }

class PartyRecordsTest : public nettest::StandInNetwork {
 protected:
  PartyRecordsTest(const char* userName, uint64_t userId) : m_userName(userName), m_userId(userId) {}
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    Sys_SetTimeSourceForTest(RecordsClock, 0.001);
    Sys_GetTimeMs();
    g_recordsClock += 10000;
    Live_RegisterSessionSettings();
    Live_SetSystemLink(true);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
    Live_SetUserForTest(0, m_userName, m_userId);
    Session_Init();
    Session_ResetAll();
    Party_InitLobbyInstance();
    Party_Init();
  }
  void TearDown() override {
    Party_InitLobbyInstance();
    Party_Init();
    Session_ResetAll();
    Live_SetSystemLink(false);
    Live_SetUserForTest(0, nullptr, 0);
    Sys_SetTimeSourceForTest(nullptr, 0);
    nettest::StandInNetwork::TearDown();
  }
  static void StepClock(uint64_t ms) { g_recordsClock += ms; }
  // The lobby hosted and running, this machine's player present in the host's slot.
  static PartyData* HostRunningLobby() {
    PartyData* lobby = Party_GetLobbyParty();
    lobby->inUse = lobby->running = lobby->hosting = 1;
    lobby->hostSlot = 0;
    lobby->members[0].status = PARTYSTATUS_PRESENT;
    return lobby;
  }

 private:
  const char* m_userName;
  uint64_t m_userId;
};

}  // namespace partytest
