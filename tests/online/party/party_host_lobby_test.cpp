// The hosted lobby over its frames on a stepped clock: the countdown and "go", member
// removal, kicks and time-outs, groups and open slots. Members are UDP sockets on 127.0.0.1
// registered with the peer network; what they receive is read back from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/net_reliable.h"
#include "net/net_test_peer.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_session.h"
#include "support/party_records_fixture.h"
#include "server/sv_maplist.h"

namespace {

constexpr uint64_t kHostId = 0x3300000000000001ull;

// The host's own address in the session. Members use the registered address of a real socket
// instead, so that what is sent to them can be read.
NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

void SetInt(const char* name, int value) { Dvar_SetIntByHash(Dvar_HashName(name), name, value); }
void SetBool(const char* name, bool value) { Dvar_SetBoolByHash(Dvar_HashName(name), name, value); }
int GetInt(const char* name) { return Dvar_GetIntByHash(Dvar_HashName(name)); }
bool GetBool(const char* name) { return Dvar_GetBoolByHash(Dvar_HashName(name)); }

// A remote member: its socket and its registry address.
struct Member {
  nettest::UdpPeer peer;
  NetAdr address{};
  uint64_t xuid = 0;
  int slot = -1;
};

class PartyHostLobbyTest : public partytest::PartyRecordsTest {
 protected:
  PartyHostLobbyTest() : PartyRecordsTest("Host", kHostId) {}

  // Puts together a running, hosted lobby by hand, without PartyHost_Start, so each test begins in
  // the waiting phase with only the host in it.
  void SetUp() override {
    PartyRecordsTest::SetUp();
    party = Party_GetLobbyParty();
    party->inUse = party->hosting = party->running = 1;
    party->hostSlot = 0;
    party->hostReadyTime = Sys_GetTimeMs();
    for (int i = 0; i < 8; ++i) party->sessionInfo.keyId[i] = static_cast<uint8_t>(0x50 + i);
    // The 12 slots created here are what the open-slot checks count from.
    Session_Create(party->session, 0, 33, 0, 12);
    Session_WaitForCreate(party->session);
    // Every slot is cleared before the host is written to slot 0; the other way round would wipe
    // the host.
    for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
    party->members[0].status = PARTYSTATUS_PRESENT;
    party->members[0].xuid = kHostId;
    // A private slot keeps the host out of the count of public members, so shrinking the public
    // slots cannot remove it.
    party->members[0].privateSlot = 1;
    party->members[0].statusTime = Sys_GetTimeMs();
    Session_AddMember(0, party->session, kHostId, false, 0, 0, nullptr, Loopback());
    PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
  }

  // A member in that slot and status, registered in the session from status 4 on.
  void Add(Member* m, int slot, uint8_t status, uint64_t partyId = 0) {
    m->slot = slot;
    // Ids are built from the slot number and start at 0x100 above the base, so they differ between
    // slots and never match the host's id.
    m->xuid = 0x3300000000000100ull + static_cast<uint64_t>(slot);
    m->address = Register(m->peer, 0x70 + static_cast<uint64_t>(slot));
    PartyMember& pm = party->members[slot];
    // Cleared first because a test may use the same slot again, as the time-out cases do with slot
    // 5.
    Party_ClearMemberSlot(&pm);
    pm.status = status;
    pm.xuid = m->xuid;
    pm.address = m->address;
    // Silence is measured from this time, so a new member starts with its full time-out.
    pm.statusTime = Sys_GetTimeMs();
    pm.info.partyId = partyId;
    if (status >= PARTYSTATUS_COMMITTED) Session_AddMember(0, party->session, m->xuid, false, slot, 0, nullptr, m->address);
    // Reported last, once the slot, the address and the session entry are all filled in.
    PartyHost_MemberChanged(party, slot, 3);
  }

  // The texts a member received since the last look, its reliable queue dropped so that a
  // resend does not count twice.
  std::vector<std::string> Texts(const Member& m) {
    // Queued messages have to be sent before the socket is read, or they would be missed. The loop
    // then reads until nothing is waiting.
    NET_ReliableFrame();
    std::vector<std::string> out;
    for (;;) {
      bool got = false;
      const std::vector<uint8_t> d = m.peer.Receive(&got);
      if (!got) break;
      // Built from both ends of the data, so a zero byte in a message does not cut the text short
      // and later words can still be found.
      out.emplace_back(d.begin(), d.end());
    }
    NET_ReliableDropPeer(m.address);
    return out;
  }
  // Counts messages and not occurrences: a message that holds the words twice still adds one.
  static int Count(const std::vector<std::string>& texts, const std::string& what) {
    int n = 0;
    for (const std::string& t : texts) n += t.find(what) != std::string::npos;
    return n;
  }

  // A frame does not move the clock here. Tests do that with StepClock, so several frames can run
  // at the same instant.
  void Frame() { Party_Frame(party, 0, 16); }

  PartyData* party = nullptr;
};

TEST_F(PartyHostLobbyTest, TheCountdownShowsTeamsForItsLastEightSecondsAndStartsTheMatch) {
  // The two lengths add up to 13 seconds. Teams belong to the second part, so they should appear
  // after 5. With the minimum at 2, the host and one member are just enough.
  SetInt("pt_pregameStartTimerLength", 5);
  SetInt("pt_gameStartTimerLength", 8);
  SetInt("party_minplayers", 2);
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "mp_testmap");
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", "war");
  party->usesServerAcquisition = 1;
  Member member;
  Add(&member, 3, PARTYSTATUS_PRESENT);

  const uint32_t start = Sys_GetTimeMs();
  int decreases = 0, lastTimer = -1;
  uint32_t firstVisible = 0, started = 0;
  // Sixty steps of 250 ms cover 15 seconds, enough for the 13 expected, and bound the loop if the
  // match never starts.
  for (int step = 0; step <= 60 && party->running; ++step) {
    Frame();
    const uint32_t at = Sys_GetTimeMs() - start;
    const int timer = GetInt("party_timer");
    // The first reading has nothing to compare with, which is what the -1 in lastTimer stands for.
    // After it, each drop of the timer counts once, however many frames show the same second.
    if (lastTimer >= 0 && timer < lastTimer) ++decreases;
    lastTimer = timer;
    if (GetBool("party_teamsVisible") && !firstVisible) firstVisible = at;
    if (!party->running) started = at;
    // On the frame that starts the match nothing is read and the clock stands still, so its
    // messages are still waiting for the checks after the loop.
    if (party->running) {
      // Member messages go out every frame; only "go" is looked for below.
      Texts(member);
      StepClock(250);
    }
  }
  EXPECT_EQ(firstVisible, 5000u) << "teams appear with 8 s left";
  EXPECT_EQ(started, 13000u) << "5 s + 8 s";
  EXPECT_EQ(decreases, 12) << "party_timer steps 12 -> 0 once per second";
  const uint32_t one = party->members[0].team, two = party->members[3].team;
  // Which of the two gets team 1 is left open; what matters is that they end up on different
  // teams.
  EXPECT_TRUE((one == 1 && two == 2) || (one == 2 && two == 1)) << one << " " << two;
  EXPECT_EQ(party->lobbyState & PARTYSTATE_PHASE_MASK, PARTY_PHASE_WAITING);
  EXPECT_EQ(party->countdownEndTime, 0u);
  const std::vector<std::string> texts = Texts(member);
  EXPECT_EQ(Count(texts, "0go "), 1);
  EXPECT_EQ(Count(texts, " mp_testmap war "), 1) << "the map and the game type travel with \"go\"";
}

TEST_F(PartyHostLobbyTest, LosingAPlayerDuringTheCountdownReturnsToWaiting) {
  SetInt("party_minplayers", 2);
  party->usesServerAcquisition = 1;
  Member member;
  Add(&member, 2, PARTYSTATUS_PRESENT);
  Frame();
  ASSERT_NE(party->countdownEndTime, 0u);
  ASSERT_EQ(party->lobbyState & PARTYSTATE_PHASE_MASK, PARTY_PHASE_COUNTDOWN);
  // One player is left where two are needed. The clock has not moved since the countdown began, so
  // it can only have been called off, not run out.
  Party_RemoveMember(party, 2, 0, "");
  Frame();
  EXPECT_EQ(party->countdownEndTime, 0u);
  EXPECT_EQ(party->lobbyState & PARTYSTATE_PHASE_MASK, PARTY_PHASE_WAITING);
  EXPECT_TRUE(party->running) << "no match starts";
}

TEST_F(PartyHostLobbyTest, ARequestedStartSendsGoAtOnceAndALateMemberAtMostEveryTwoSeconds) {
  Member member;
  Add(&member, 4, PARTYSTATUS_PRESENT);
  PartyHost_SetPhase(party, PARTY_PHASE_INTERMISSION);
  // The intermission has a minute left, so the start in the next frame comes from the request and
  // not from the intermission ending.
  party->intermissionEndTime = Sys_GetTimeMs() + 60000;
  PartyHost_RequestMatchStart(party);
  Frame();
  EXPECT_FALSE(party->running) << "the lobby phase ends with the start";
  EXPECT_EQ(Count(Texts(member), "0go "), 1);

  // A member the acquired server accepts late.
  const struct {
    // With no earlier "go" the first is sent at once. After 1999 ms the next is held back, one
    // more millisecond completes the 2000 and sends it, and a repeat at the same instant sends
    // nothing.
    uint32_t stepMs;
    int sent;
  } steps[] = {{0, 1}, {1999, 0}, {1, 1}, {0, 0}};
  party->members[4].lastGoTime = 0;
  for (const auto& s : steps) {
    StepClock(s.stepMs);
    PartyHost_OnServerJoinAccepted(party, 4);
    EXPECT_EQ(Count(Texts(member), "0go "), s.sent) << "after " << s.stepMs << " ms";
  }
}

TEST_F(PartyHostLobbyTest, SilentMembersTimeOutAfterTheMemberTimeout) {
  // The limit itself is still allowed: 25000 ms keeps a member and 25001 removes it. During a
  // match a present member stays even after 60 seconds, while a committed one is still removed.
  const struct {
    uint8_t status;
    bool inMatch;
    uint32_t silentMs;
    bool removed;
  } cases[] = {
      {PARTYSTATUS_PRESENT, false, 25000, false}, {PARTYSTATUS_PRESENT, false, 25001, true},
      {PARTYSTATUS_COMMITTED, false, 25001, true}, {PARTYSTATUS_RESERVED, false, 25001, true},
      {PARTYSTATUS_PRESENT, true, 60000, false},  {PARTYSTATUS_COMMITTED, true, 25001, true},
  };
  for (const auto& c : cases) {
    Member member;
    Add(&member, 5, c.status);
    party->members[5].reservedXuid = member.xuid;
    StepClock(c.silentMs);
    party->members[0].statusTime = Sys_GetTimeMs();
    if (c.inMatch) {
      PartyHost_CheckTimeoutsInMatch(party);
    } else {
      PartyHost_CheckTimeouts(party);
    }
    EXPECT_EQ(party->members[5].status == PARTYSTATUS_EMPTY, c.removed)
        << "status " << int(c.status) << " silent " << c.silentMs << " in match " << c.inMatch;
    EXPECT_EQ(party->members[0].status, PARTYSTATUS_PRESENT) << "the host's own slot never times out";
    // Leaves slot 5 empty for the next case. Where the time-out has already emptied it, this is a
    // second removal, which does nothing.
    Party_RemoveMember(party, 5, 0, "");
  }
}

TEST_F(PartyHostLobbyTest, KicksTellPresentMembersAndRemoveJoiningOnes) {
  Member present, joining;
  Add(&present, 6, PARTYSTATUS_PRESENT);

  // A kick of a present member happens in two stages: it is told and drops to committed, and the
  // ordinary time-out empties the slot later.
  PartyHost_KickFromParty(party, 6);
  EXPECT_EQ(Count(Texts(present), "0kickedFromParty"), 1);
  EXPECT_EQ(party->members[6].status, PARTYSTATUS_COMMITTED) << "no longer present, kept until its time-out";
  StepClock(25001);
  party->members[0].statusTime = Sys_GetTimeMs();
  PartyHost_CheckTimeouts(party);
  EXPECT_EQ(party->members[6].status, PARTYSTATUS_EMPTY);

  Add(&joining, 7, PARTYSTATUS_JOINING);
  // Registered directly in the session, so that the check below shows the kick taking the entry
  // out and not merely finding none.
  Session_AddMember(0, party->session, joining.xuid, false, 7, 0, nullptr, joining.address);
  PartyHost_KickFromParty(party, 7);
  EXPECT_EQ(party->members[7].status, PARTYSTATUS_EMPTY) << "a joining member goes at once";
  EXPECT_EQ(Count(Texts(joining), "0endparty"), 1);
  EXPECT_FALSE(Session_IsMemberRegistered(party->session, 7));

  // The host's own slot cannot be kicked.
  PartyHost_KickFromParty(party, 0);
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_PRESENT);
}

TEST_F(PartyHostLobbyTest, AClearedSlotIsPublishedAsOpenAndMarksTheAdvertisement) {
  Member member;
  Add(&member, 8, PARTYSTATUS_PRESENT);
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // Adding the member may have marked the advertisement already, so the mark is taken off to show
  // what clearing the slot does.
  info->dirty = false;
  PartyHost_ClearSlot(party, 8);
  // Worked out after the slot is cleared, when only the host is left to subtract from the
  // session's slots.
  const int open = Session_GetTotalSlots(party->session) - Party_CountMembers(party);
  ASSERT_GT(open, 0);
  EXPECT_EQ(info->openSlots, static_cast<uint32_t>(open));
  EXPECT_TRUE(info->dirty) << "the advertisement takes the new count at its next update";
  info->dirty = false;
  // The slot is already empty, so the count of open slots comes out the same.
  PartyHost_ClearSlot(party, 8);
  EXPECT_FALSE(info->dirty) << "an unchanged count leaves the advertisement alone";
}

TEST_F(PartyHostLobbyTest, RemovingASlotTwiceIsHarmless) {
  Member member;
  Add(&member, 8, PARTYSTATUS_PRESENT);
  Party_RemoveMember(party, 8, 1, "kicked");
  EXPECT_EQ(Count(Texts(member), "0endparty"), 1);
  Party_RemoveMember(party, 8, 1, "kicked");
  EXPECT_EQ(Count(Texts(member), "0endparty"), 0) << "nobody is left to tell";
  EXPECT_EQ(party->members[8].status, PARTYSTATUS_EMPTY);
  EXPECT_EQ(party->members[8].hostClientNum, -1);
  // One slot below the table, the first one past its end and one far beyond: each is ignored, and
  // the host's slot stays as it was.
  for (int slot : {-1, PARTY_MEMBER_SLOTS, 200}) Party_RemoveMember(party, slot, 1, "");
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_PRESENT);
}

TEST_F(PartyHostLobbyTest, ShrunkPublicSlotsRemoveTheLastPublicMembers) {
  SetInt("party_maxplayers", 12);
  Member a, b, c;
  Add(&a, 1, PARTYSTATUS_PRESENT);
  Add(&b, 2, PARTYSTATUS_PRESENT);
  Add(&c, 3, PARTYSTATUS_PRESENT);
  // Two public slots for three public members: slots 1 and 2 stay, and the highest, slot 3, has to
  // go.
  PartyHost_UpdatePrivateSlots(party, 2, 0);
  EXPECT_EQ(party->members[1].status, PARTYSTATUS_PRESENT);
  EXPECT_EQ(party->members[2].status, PARTYSTATUS_PRESENT);
  EXPECT_EQ(party->members[3].status, PARTYSTATUS_EMPTY);
  EXPECT_EQ(Count(Texts(c), "0endparty"), 1);
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_PRESENT) << "the host holds a private slot";

  // No public slots are left but 12 private ones are, so the members move over to those instead of
  // being removed.
  PartyHost_UpdatePrivateSlots(party, 0, 12);
  EXPECT_EQ(party->members[1].privateSlot, 1u);
  EXPECT_EQ(party->members[2].privateSlot, 1u);
  EXPECT_EQ(party->members[2].status, PARTYSTATUS_PRESENT);
}

TEST_F(PartyHostLobbyTest, PurgingLeavesOnlyUsedSlots) {
  Member reserved, joined, present;
  Add(&reserved, 1, PARTYSTATUS_RESERVED);
  Add(&joined, 2, PARTYSTATUS_JOINED);
  Add(&present, 3, PARTYSTATUS_PRESENT);
  // A reservation or a finished join does not yet count as use; of the three, only the present
  // member keeps its slot.
  PartyHost_PurgeUnusedSlots(party);
  EXPECT_EQ(party->members[1].status, PARTYSTATUS_EMPTY);
  EXPECT_EQ(party->members[2].status, PARTYSTATUS_EMPTY);
  EXPECT_EQ(party->members[3].status, PARTYSTATUS_PRESENT);
}

TEST_F(PartyHostLobbyTest, MembersWhoCameTogetherShareAGroup) {
  // A party id of 0 means no party and never matches another 0, so the third member is not grouped
  // with the host, whose id is 0 too.
  const uint64_t together = 0x1234, own = 0;
  Member a, b, c, away;
  Add(&a, 2, PARTYSTATUS_PRESENT, together);
  Add(&b, 5, PARTYSTATUS_PRESENT, together);
  Add(&c, 6, PARTYSTATUS_PRESENT, own);
  // Committed and not present, so this member is left out of the group's count and skill sum.
  Add(&away, 9, PARTYSTATUS_COMMITTED, together);
  party->members[0].info.skill = 10;
  party->members[2].info.skill = 20;
  party->members[5].info.skill = 30;
  party->members[6].info.skill = 5;
  PartyHost_BuildGroups(party, nullptr, nullptr, nullptr);
  ASSERT_EQ(party->groupCount, 3);
  EXPECT_EQ(party->groups[0].count, 1) << "the host opens group 0";
  EXPECT_EQ(party->groups[0].slots[0], 0);
  EXPECT_EQ(party->groups[1].count, 2);
  // Only the two present members are summed: 20 + 30 = 50.
  EXPECT_EQ(party->groups[1].skillSum, 50);
  EXPECT_EQ(party->groups[2].count, 1) << "a member without a party stands alone";
  EXPECT_EQ(party->members[9].group, 1u) << "an absent member is shown with its party";
  Member loner;
  Add(&loner, 10, PARTYSTATUS_COMMITTED, own);
  PartyHost_BuildGroups(party, nullptr, nullptr, nullptr);
  // With neither a party nor presence there is no group to show, so the member gets 17, well clear
  // of the built groups 0 to 2.
  EXPECT_EQ(party->members[10].group, 17u);
}

TEST_F(PartyHostLobbyTest, OpenSlotsAreTheSessionsRoomLeft) {
  Member a;
  Add(&a, 1, PARTYSTATUS_PRESENT);
  // The session's 12 slots less the 2 members passed in leave 10.
  EXPECT_EQ(PartyHost_CountOpenSlots(party, 2), 10);
  // Team choice (the countdown of a team-based lobby): room on the smaller team.
  SetBool("party_teambased", true);
  PartyHost_SetPhase(party, PARTY_PHASE_COUNTDOWN);
  // Both players stand on team 1, so team 2 is empty and its 6 places, half of the 12 slots, are
  // the room that counts.
  party->members[0].team = 1;
  party->members[1].team = 1;
  EXPECT_EQ(PartyHost_CountOpenSlots(party, 2), 6);
}

TEST_F(PartyHostLobbyTest, AnnouncedDisconnectRemovesTheMemberButNotTheHost) {
  Member member;
  Add(&member, 4, PARTYSTATUS_PRESENT);
  PartyHost_OnMemberDisconnect(party, 0, member.xuid);
  EXPECT_EQ(party->members[4].status, PARTYSTATUS_EMPTY);
  // The slot's bit in the mask, bit 4 here, records that this member backed out.
  EXPECT_TRUE(party->backoutMask & (1u << 4));
  PartyHost_OnMemberDisconnect(party, 0, kHostId);
  EXPECT_EQ(party->members[0].status, PARTYSTATUS_PRESENT);
}

}  // namespace

namespace {

// Starts from the bare records and not from the hand-built lobby above, because here hosting
// itself has to fill them in.
class PartyHostStartTest : public partytest::PartyRecordsTest {
 protected:
  PartyHostStartTest() : PartyRecordsTest("Host", kHostId) {}
};

TEST_F(PartyHostStartTest, HostingALanLobbyPutsTheLocalPlayerInSlotZeroOnceTheSessionExists) {
  PartyData* lobby = Party_GetLobbyParty();
  // The lobby phase has not been started yet, so the call must leave the record unused.
  PartyHost_Start(lobby, 0, 0, 0, 0, 12);
  EXPECT_FALSE(lobby->inUse) << "a lobby that does not run is not hosted";

  Party_StartLobby(lobby, 0, false);
  PartyHost_Start(lobby, 0, 0, 0, 2, 10);
  ASSERT_TRUE(lobby->inUse && lobby->hosting);
  EXPECT_EQ(lobby->hostSlot, 0) << "no random host slot outside public online play";
  EXPECT_EQ(lobby->lobbyState & PARTYSTATE_PHASE_MASK, PARTY_PHASE_WAITING);
  EXPECT_EQ(lobby->privateSlots, 2u);
  EXPECT_EQ(lobby->publicSlots, 10u);
  EXPECT_TRUE(NET_IsLocalAddress(lobby->hostAddress));
  EXPECT_FALSE(Session_IsMatchStarted(lobby->session));
  // The local player is seated by a frame that runs after the session exists. Waiting first makes
  // a single frame enough; until then the match is not registered as started.
  Session_WaitForCreate(lobby->session);
  Party_Frame(lobby, 0, 16);
  EXPECT_NE(lobby->hostReadyTime, 0u);
  EXPECT_TRUE(Session_IsMatchStarted(lobby->session)) << "a created lobby is registered: \"xpartygo\" may start it";
  EXPECT_EQ(lobby->members[0].status, PARTYSTATUS_PRESENT);
  EXPECT_EQ(lobby->members[0].xuid, kHostId);
  EXPECT_TRUE(Session_IsMemberRegistered(lobby->session, 0));
  EXPECT_EQ(std::memcmp(lobby->sessionInfo.keyId, lobby->session->keyId, PARTY_KEY_ID_SIZE), 0);
  // 2 private and 10 public slots make 12, less the host.
  EXPECT_EQ(PartyHost_CountOpenSlots(lobby, Party_CountMembers(lobby)), 11);

  // Hosting again changes nothing.
  const uint32_t version = lobby->hostStartTime;
  // Asks for other sizes on purpose, 4 public slots instead of 10, so a second start that took
  // effect would show.
  PartyHost_Start(lobby, 0, 0, 0, 0, 4);
  EXPECT_EQ(lobby->publicSlots, 10u);
  EXPECT_EQ(lobby->hostStartTime, version);
}

TEST_F(PartyHostStartTest, APrivatePartyHoldsItsPlayersAsPublicSlots) {
  Dvar_SetIntByHash(Dvar_HashName("party_maxPrivatePartyPlayers"), "party_maxPrivatePartyPlayers", 6);
  PartyData* party = Party_GetPartyRecord();
  Party_StartLobby(Party_GetLobbyParty(), 0, false);
  PartyHost_StartPrivateParty(0, 0, true, 0);
  ASSERT_TRUE(party->inUse && party->hosting);
  // The party record and its session count differently: the record has 0 private and 6 public
  // slots, while the session reports the same 6 as private.
  EXPECT_EQ(party->privateSlots, 0u);
  EXPECT_EQ(party->publicSlots, 6u);
  EXPECT_TRUE(party->running);
  EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("party_maxplayers")), 6);
  EXPECT_EQ(Session_GetPrivateSlots(party->session), 6);
}

}  // namespace

namespace {

TEST_F(PartyHostStartTest, APartyHostsLobbyTakesItsMembersAlong) {
  PartyData* party = Party_GetPartyRecord();
  PartyData* lobby = Party_GetLobbyParty();
  Party_StartLobby(lobby, 0, false);
  PartyHost_StartPrivateParty(0, 0, true, 0);
  // The party has to be hosted, with its host seated, before the lobby starts, since the lobby
  // takes its members from that record.
  Session_WaitForCreate(party->session);
  Party_Frame(party, 0, 16);
  ASSERT_EQ(party->members[0].status, PARTYSTATUS_PRESENT);
  nettest::UdpPeer peer;
  const NetAdr address = Register(peer, 0x99);
  constexpr uint64_t kFriend = 0x3300000000000777ull;
  // The friend is written straight into slot 3 of the party. The session entry carries a real
  // socket's address, so the message to it can be read below.
  PartyMember& pm = party->members[3];
  pm.status = PARTYSTATUS_PRESENT;
  pm.xuid = kFriend;
  pm.info.partyId = 0x4242;
  Session_AddMember(0, party->session, kFriend, false, 3, 0, nullptr, address);

  Party_StopLobbyPhase(lobby);
  Party_StartLobby(lobby, 0, false);
  PartyHost_Start(lobby, 0, 0, 0, 0, 12);
  Session_WaitForCreate(lobby->session);
  Party_Frame(lobby, 0, 16);
  EXPECT_EQ(lobby->members[0].xuid, kHostId);
  ASSERT_EQ(lobby->members[3].xuid, kFriend) << "the member keeps its slot number";
  // Joining and not present: the lobby holds the slot, but the friend has not arrived there yet.
  EXPECT_EQ(lobby->members[3].status, PARTYSTATUS_JOINING);
  NET_ReliableFrame();
  bool presence = false;
  for (;;) {
    bool got = false;
    const std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    presence = presence || std::string(d.begin(), d.end()).find("1pa_presence") != std::string::npos;
  }
  EXPECT_TRUE(presence) << "the member is told to follow into the lobby";
}

}  // namespace
