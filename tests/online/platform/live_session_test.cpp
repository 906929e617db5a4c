#include "online/platform/live_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/platform/sys_time.h"
#include "net/net_adr.h"
#include "net/net_test_peer.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "online/platform/online_task.h"
#include "online/services/foundation/qv_address.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"
#include "support/expect_error.h"

namespace {

// The address of a player on this machine: a member added with it counts as local for the host,
// talker and linger checks.
NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

// A remote address is known by its registry index. The unresolved index, which Add uses by
// default, gives a remote member with no registry entry behind it.
NetAdr Routed(uint32_t registryIndex) {
  NetAdr a{};
  a.type = NA_IP;
  a.port = 0x1234;
  a.registryIndex = registryIndex;
  return a;
}

class SessionTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    Session_Init();
    Session_ResetAll();
    // With system link on a create needs no lobby, so most tests settle one with a single poll.
    Live_SetSystemLink(true);
    game = Session_GetGameSession();
  }
  void TearDown() override {
    // The sessions are reset while the network still runs, since a reset may have tasks and
    // archived copies to deal with.
    Session_ResetAll();
    Live_SetSystemLink(false);
    nettest::StandInNetwork::TearDown();
  }
  // An active game session with these slot counts (its create not yet polled).
  void Open(int privateSlots = 0, int publicSlots = SESSION_MAX_MEMBERS) {
    // 33 is the value Session_GetLobbyFlags gives under system link. The session is active when
    // this returns, but it is valid only after its create task has been polled.
    Session_Create(game, 0, 33, privateSlots, publicSlots);
  }
  // False means that nothing was added: the session is inactive, the slot is out of range, or the
  // same player already holds that slot.
  bool Add(uint64_t id, int slot, bool wantsPrivate = false, NetAdr adr = Routed(NET_UNRESOLVED_REGISTRY_INDEX)) {
    return Session_AddMember(0, game, id, wantsPrivate, slot, SESSION_MEMBER_VALUE_SERVER, nullptr, adr);
  }
  SessionData* game = nullptr;
};

TEST_F(SessionTest, TheFiveSessionsAreNamedAndOnlyGameAndPartyTrackMembers) {
  const struct {
    SessionData* session;
    const char* name;
    bool track;
  } cases[] = {{Session_GetGameSession(), "gameSession", true},
               {Session_GetPartySession(), "partySession", true},
               {Session_GetSearchSession(), "searchSession", false},
               {Session_GetPartySearchSession(), "partySearchSession", false},
               {Session_GetPartyJoinSession(), "partyJoinSession", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.session->name, c.name);
    EXPECT_EQ(c.session->trackMembers != 0, c.track);
  }
  // With no party active the game session is the answer, even though it is not active itself.
  EXPECT_EQ(Live_GetActiveSession(), game) << "no party is active";
  EXPECT_FALSE(Live_IsGameSessionActive());
}

TEST_F(SessionTest, AnInactiveSessionTakesNoMember) {
  // The refusal must leave no trace, neither a registered slot nor an id that a search can find.
  EXPECT_FALSE(Add(0xA1, 3));
  EXPECT_FALSE(Session_IsMemberRegistered(game, 3));
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xA1), -1);
}

TEST_F(SessionTest, AddingAndReAddingMembers) {
  Open();
  ASSERT_TRUE(Live_IsGameSessionActive());
  ASSERT_TRUE(Add(0xA1, 3));
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xA1), 3);
  EXPECT_EQ(Session_GetMemberXuid(game, 3), 0xA1u);
  EXPECT_EQ(Session_GetRegisteredMemberXuid(game, 3), 0xA1u);
  EXPECT_EQ(Session_GetMemberValue(game, 3), 3u);
  EXPECT_EQ(Session_GetMemberXuid(game, 4), 0u) << "an empty slot";

  // The same player again in the same slot changes nothing.
  EXPECT_FALSE(Session_AddMember(0, game, 0xA1, false, 3, 9, nullptr, Loopback()));
  // The refused call carried value 9 and a loopback address. Reading back 3 and not loopback shows
  // that a repeated add overwrites neither.
  EXPECT_EQ(Session_GetMemberValue(game, 3), 3u);
  EXPECT_FALSE(Session_IsMemberLoopback(game, 3));

  // The same player in another slot leaves the old one.
  ASSERT_TRUE(Add(0xA1, 5));
  EXPECT_FALSE(Session_IsMemberRegistered(game, 3));
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xA1), 5);
  // A count of 1 shows that the player moved rather than being held twice.
  EXPECT_EQ(Session_CountMembers(game), 1);

  // Another player takes the slot over.
  ASSERT_TRUE(Add(0xB2, 5));
  EXPECT_EQ(Session_GetMemberXuid(game, 5), 0xB2u);
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xA1), -1);

  // A removal clears the stored id as well as the registration, so neither the slot nor a search
  // by id gives the player back.
  Session_RemoveMember(game, 5);
  EXPECT_FALSE(Session_IsMemberRegistered(game, 5));
  EXPECT_EQ(Session_GetMemberXuid(game, 5), 0u);
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xB2), -1);
}

TEST_F(SessionTest, EighteenSlotsAndNoneBeyond) {
  Open(0, SESSION_MAX_MEMBERS);
  // Ids follow the slots: slot 0 holds 0x100 and slot 17 holds 0x111.
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) ASSERT_TRUE(Add(0x100 + slot, slot));
  EXPECT_EQ(Session_CountMembers(game), 18);
  EXPECT_TRUE(Session_IsFull(game));
  EXPECT_EQ(Session_FindMemberByXuid(game, 0x100 + 17), 17);
  // The slots just below and just above the range, one that would still fit a 32-bit mask, and one
  // far outside. Reads give 0 and writes are refused, so callers may pass an unchecked index to
  // these functions.
  for (int slot : {-1, 18, 31, 1000}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(Add(0x999, slot));
    EXPECT_FALSE(Session_IsMemberRegistered(game, slot));
    EXPECT_EQ(Session_GetMemberXuid(game, slot), 0u);
    EXPECT_EQ(Session_GetMemberTalkerMask(game, slot), 0u);
    EXPECT_FALSE(Session_SetMemberTalkerMask(game, slot, 1));
  }
  EXPECT_EQ(Session_FindMemberByXuid(game, 0x999), -1);
  // A null session is answered as one without members.
  EXPECT_EQ(Session_FindMemberByXuid(nullptr, 0x100), -1);
  EXPECT_FALSE(Session_IsMemberRegistered(nullptr, 0));
}

TEST_F(SessionTest, PrivateSlotsRunOutIntoPublicOnes) {
  // Two private and sixteen public slots. 0xA1 and 0xA3 take the private ones, 0xA2 does not ask,
  // and 0xA4 asks too late but is still added, in a public slot. Running out of private slots is
  // never a refusal.
  Open(2, 16);
  EXPECT_TRUE(Add(0xA1, 0, true));
  EXPECT_TRUE(Add(0xA2, 1, false));
  EXPECT_TRUE(Add(0xA3, 2, true));
  EXPECT_TRUE(Add(0xA4, 3, true));
  // privateSlot marks the kind of slot a member holds and is independent of its index: members 0
  // and 2 have the private ones here.
  EXPECT_EQ(game->members[0].privateSlot, 1);
  EXPECT_EQ(game->members[1].privateSlot, 0) << "not wanted";
  EXPECT_EQ(game->members[2].privateSlot, 1);
  EXPECT_EQ(game->members[3].privateSlot, 0) << "both private slots are held";
  // A holder that leaves frees its private slot for the next.
  Session_RemoveMember(game, 0);
  EXPECT_TRUE(Add(0xA5, 4, true));
  EXPECT_EQ(game->members[4].privateSlot, 1);
}

TEST_F(SessionTest, TalkerMasksAndTheLoopbackMember) {
  Open();
  // 0x3ffff is eighteen set bits, one for each member slot.
  EXPECT_EQ(Session_GetLocalTalkerMask(game), 0x3ffffu) << "a create hears every member";
  ASSERT_TRUE(Add(0xA1, 2));
  // Bit 0 for the host and bit 2 for the member's own slot make 1 + 4 = 5.
  EXPECT_EQ(Session_GetMemberTalkerMask(game, 2), 0x5u) << "a joining talker hears the host (slot 0) and itself";
  // The setters return whether the mask changed, not whether the call was valid. The mask goes
  // from 0x5 to 0x7, to 0xF with 0x8 added, stays there when 0x1 is added again, and drops to 0x3
  // when 0xC is removed.
  EXPECT_TRUE(Session_SetMemberTalkerMask(game, 2, 0x7));
  EXPECT_FALSE(Session_SetMemberTalkerMask(game, 2, 0x7)) << "unchanged";
  EXPECT_TRUE(Session_AddMemberTalkers(game, 2, 0x8));
  EXPECT_FALSE(Session_AddMemberTalkers(game, 2, 0x1));
  EXPECT_TRUE(Session_RemoveMemberTalkers(game, 2, 0xC));
  EXPECT_EQ(Session_GetMemberTalkerMask(game, 2), 0x3u);
  // The local mask follows the same rule: 0x10, then 0x11, then 0x1, and removing 0x10 a second
  // time reports no change.
  EXPECT_TRUE(Session_SetLocalTalkerMask(game, 0x10));
  EXPECT_TRUE(Session_AddLocalTalkerMask(game, 0x1));
  EXPECT_TRUE(Session_RemoveLocalTalkerMask(game, 0x10));
  EXPECT_FALSE(Session_RemoveLocalTalkerMask(game, 0x10));
  EXPECT_EQ(Session_GetLocalTalkerMask(game), 0x1u);
  EXPECT_EQ(Session_GetMemberBit(game, 5), 0x20u);

  // This machine's own handle reads back as a loopback member using the local mask.
  NetAdr own = Routed(NET_LOCAL_REGISTRY_INDEX);
  // The address is given as NA_IP with port 0x1234. Only its registry index says that it is this
  // machine, and that is enough for it to read back as loopback with port 0.
  ASSERT_TRUE(Add(0xB2, 4, false, own));
  EXPECT_TRUE(Session_IsMemberLoopback(game, 4));
  NetAdr back{};
  Session_GetMemberAddress(&back, game, 4);
  EXPECT_EQ(back.type, static_cast<uint32_t>(NA_LOOPBACK));
  EXPECT_EQ(back.port, 0);
  // Setting the mask of a loopback member does not affect what is read: the result is the local
  // mask, still 0x1 from above.
  Session_SetMemberTalkerMask(game, 4, 0x700);
  EXPECT_EQ(Session_GetMemberTalkerMask(game, 4), 0x1u);
}

TEST_F(SessionTest, HostQueriesWithoutAParty) {
  Open();
  // The host is slot 0 by position, so these queries answer even while the slot is empty.
  // Session_IsHostLocal also needs a loopback member registered there.
  EXPECT_EQ(Session_GetHostMemberIndex(game), 0);
  EXPECT_TRUE(Session_IsHostMember(game, 0));
  EXPECT_FALSE(Session_IsHostMember(game, 1));
  // Slot 0 gives opposite answers here: having no party satisfies the first query and rules out
  // the second.
  EXPECT_TRUE(Session_IsHostMemberOrNoParty(game, 0));
  EXPECT_FALSE(Session_IsHostMemberOfActiveParty(game, 0));
  EXPECT_FALSE(Session_IsHostLocal(game)) << "slot 0 is empty";
  // Index 7 is not this machine's own registry index, so the member counts as remote.
  ASSERT_TRUE(Add(0xA1, 0, false, Routed(7)));
  EXPECT_FALSE(Session_IsHostLocal(game)) << "a remote host";
  Session_RemoveMember(game, 0);
  ASSERT_TRUE(Add(0xA1, 0, false, Loopback()));
  EXPECT_TRUE(Session_IsHostLocal(game));
  EXPECT_EQ(Session_GetLobbyFlags(0), 33u) << "system link";
  Live_SetSystemLink(false);
  EXPECT_EQ(Session_GetLobbyFlags(0), 47u);
}

TEST_F(SessionTest, ALocalCreateBecomesValidUnderAKeyOfItsOwn) {
  Open(2, 16);
  EXPECT_TRUE(game->active);
  EXPECT_FALSE(Session_IsValid(game)) << "its create task runs";
  EXPECT_TRUE(Session_IsCreating(game));
  EXPECT_FALSE(Session_IsCreating(Session_GetPartySession()));
  EXPECT_EQ(Session_GetTotalSlots(game), 18);
  // One poll finishes a system link create: the task goes, and the session gets its key id and
  // host address.
  Session_PollTasks();
  EXPECT_FALSE(Session_IsCreating(game));
  EXPECT_FALSE(Session_HasAnyTask());
  EXPECT_TRUE(Session_IsValid(game));
  // The key id is made on this machine, so the test can only ask that it is not all zero.
  uint8_t zero[SESSION_KEY_ID_SIZE] = {};
  EXPECT_NE(std::memcmp(game->keyId, zero, sizeof(zero)), 0);
  // The host address is kept in serialized form, so this machine's peer address is serialized
  // before the two are compared.
  qvPeerAddress own{};
  ASSERT_TRUE(Online_GetLocalPeerAddress(&own));
  uint8_t ownBytes[SESSION_HOST_ADDRESS_SIZE];
  ASSERT_TRUE(own.serialize(ownBytes, sizeof(ownBytes)));
  EXPECT_EQ(std::memcmp(game->hostAddress, ownBytes, SESSION_HOST_ADDRESS_SIZE), 0);
}

TEST_F(SessionTest, ACreateOutsideSystemLinkWaitsForThePeerStackAndALeaveCancelsIt) {
  // Both conditions matter here: system link is off and the peer stack is down, so the poll leaves
  // the create pending rather than finishing or failing it.
  NET_StopPeerNetwork();
  Live_SetSystemLink(false);
  Open();
  Session_PollTasks();
  EXPECT_TRUE(Session_IsCreating(game)) << "no peer stack yet";
  // The reset gives up the pending create as well as the session. A task left behind would still
  // refer to a session that has ended.
  Session_Reset(game);
  EXPECT_FALSE(Session_HasAnyTask());
  EXPECT_FALSE(game->active);
  // The stack is started again and given one frame, as the test stopped it itself.
  NET_StartPeerNetwork(false);
  NET_PeerNetworkFrame();
}

// A migration gives up what was pending; the slots and contexts come back for the next creates,
// many more of them than either pool holds.
TEST_F(SessionTest, ReleasedTasksFreeTheirSlotsForTheCreatesThatFollow) {
  NET_StopPeerNetwork();
  Live_SetSystemLink(false);
  // A set has 32 slots, so this makes 64 rounds. Losing one slot in each would stop the creates
  // halfway.
  for (int round = 0; round < 2 * ONLINE_TASKS_PER_SET; round++) {
    Open();
    Session_PollTasks();
    ASSERT_TRUE(Session_IsCreating(game)) << "round " << round;
    // This releases the tasks alone. The session is not reset, and the next Open creates it again
    // while it may still be active.
    Session_ReleaseTasks();
    ASSERT_FALSE(Session_HasAnyTask()) << "round " << round;
  }
  NET_StartPeerNetwork(false);
  NET_PeerNetworkFrame();
}

// With every slot of the set busy a create raises the too-many-tasks key and changes nothing.
TEST_F(SessionTest, ACreateWithAllTaskSlotsBusyRaisesAndTakesNothing) {
  OnlineTaskSet* set = Session_GetTaskSet();
  // The slots are filled with a type other than a create, so Session_IsCreating stays false unless
  // the refused create leaves something behind.
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) ASSERT_NE(TaskManager_AllocTask(set, 0, SESSION_TASK_UPDATE_AD), nullptr);
  // A copy by value, because the pointer leads to the shared info that a create would change.
  const MatchMakingInfo before = *Session_GetMatchMakingInfo();
  // 33 is the system link form and 47 the one that goes through the lobby. Both must find a free
  // slot before they touch the session or the matchmaking info.
  for (uint32_t flags : {33u, 47u}) {
    Q7_EXPECT_COM_ERROR(Session_Create(game, 0, flags, 2, 10), ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
    EXPECT_FALSE(game->active) << flags;
    EXPECT_EQ(game->flags, 0u) << flags;
    EXPECT_EQ(game->publicSlots, 0u) << flags;
    EXPECT_EQ(Session_GetMatchMakingInfo()->publicSlots, before.publicSlots) << flags;
    EXPECT_FALSE(Session_IsCreating(game)) << flags;
  }
  // These slots were allocated directly from the set, so the test releases them itself before it
  // tries a create again.
  for (OnlineTask& task : set->tasks) TaskManager_ReleaseTask(&task);
  Open();
  EXPECT_TRUE(Session_IsCreating(game)) << "a freed slot takes the next create";
}

TEST_F(SessionTest, AResetClearsTheMembersAndArchivesAnAllLocalSessionForTheNextFrame) {
  Open();
  Session_PollTasks();
  ASSERT_TRUE(Add(0xA1, 0, false, Loopback()));
  ASSERT_TRUE(Add(0xA2, 1, false, Loopback()));
  // The match is started so that the reset is tried on a session in play and not only on an idle
  // one.
  Session_StartMatch(0, game);
  EXPECT_TRUE(Session_IsMatchStarted(game));
  uint8_t keyId[SESSION_KEY_ID_SIZE];
  // The key id is copied out first because the archive is looked up by it after the session has
  // been reset.
  std::memcpy(keyId, game->keyId, sizeof(keyId));

  Session_Reset(game);
  EXPECT_FALSE(game->active);
  EXPECT_FALSE(Live_IsGameSessionActive());
  EXPECT_EQ(Session_CountMembers(game), 0);
  EXPECT_EQ(Session_FindMemberByXuid(game, 0xA1), -1);
  EXPECT_EQ(Session_GetTotalSlots(game), 0);
  // The reset moves the ended session into the archive, where its key id and members stay until
  // the copy finishes.
  ASSERT_TRUE(Session_IsKeyIdArchived(keyId));
  SessionData* copy = Session_GetArchivedSession(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->lingerEnd, 0) << "no remote member to linger for";
  EXPECT_EQ(Session_CountMembers(copy), 2) << "the copy keeps them until it finishes";

  // A linger end of 0 lets the very next poll finish the copy, which empties its archive slot.
  Session_PollTasks();
  EXPECT_FALSE(Session_IsKeyIdArchived(keyId));
  EXPECT_EQ(Session_GetArchivedSession(0), nullptr);
}

TEST_F(SessionTest, ARemoteMemberLingersAndASeventhArchiveFinishesTheEarliest) {
  Open();
  Session_PollTasks();
  // One remote member is enough to give the copy a linger end, even though this address has no
  // registry entry.
  ASSERT_TRUE(Add(0xA1, 1, false, Routed(NET_UNRESOLVED_REGISTRY_INDEX)));
  Session_Archive(game, 5000);
  SessionData* lingering = Session_GetArchivedSession(0);
  ASSERT_NE(lingering, nullptr);
  EXPECT_NE(lingering->lingerEnd, 0);
  Session_PollTasks();
  EXPECT_NE(Session_GetArchivedSession(0), nullptr) << "still lingering";

  // Slot 0 already holds the first copy, so five more fill the archive. The first byte of the key
  // id is changed each time to make every copy a different session, and the return value is the
  // slot it took.
  for (int i = 1; i < SESSION_ARCHIVE_COUNT; i++) {
    game->keyId[0] = static_cast<uint8_t>(0x40 + i);
    EXPECT_EQ(Session_Archive(game, 60000 + i * 1000), i);
  }
  game->keyId[0] = 0x7F;
  // The first copy lingers for 5000 ms and the others for 61000 to 65000, so slot 0 ends soonest.
  // It is given up early because a new copy is never turned away here.
  EXPECT_EQ(Session_Archive(game, 90000), 0) << "the copy that ends first makes room";
  EXPECT_EQ(Session_GetArchivedSession(0)->keyId[0], 0x7F);
}

TEST_F(SessionTest, JoiningAHostTurnsItsAddressIntoARegistryEntry) {
  nettest::UdpPeer host;
  SessionInfo info{};
  // The join takes the key id and key as the host gave them, so recognisable bytes can be compared
  // afterwards.
  for (int i = 0; i < SESSION_KEY_ID_SIZE; i++) info.keyId[i] = static_cast<uint8_t>(0x30 + i);
  std::memcpy(info.hostAddress, nettest::PeerAddressBytes(nettest::kLocalhost, host.port).data(),
              SESSION_HOST_ADDRESS_SIZE);
  info.key[0] = 0x77;
  // Starting from the unresolved index shows that the join wrote a usable registry index, which
  // must be below the size of the registry.
  uint32_t index = NET_UNRESOLVED_REGISTRY_INDEX;
  uint16_t port = 0;
  SessionData* party = Session_GetPartySession();
  ASSERT_TRUE(Session_JoinHost(0, &info, 0, 8, 0, party, &index, &port));
  EXPECT_LT(index, static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE));
  EXPECT_EQ(port, NET_DEFAULT_PORT);
  // Joining needs no poll: the key comes with the info, so the session is valid as soon as the
  // call returns.
  EXPECT_TRUE(Session_IsValid(party));
  EXPECT_EQ(std::memcmp(Session_GetKeyId(party), info.keyId, SESSION_KEY_ID_SIZE), 0);
  EXPECT_EQ(party->key[0], 0x77);
  EXPECT_STREQ(party->name, "partySession") << "a clear keeps the name";

  // Without a peer stack the host's address cannot be made: the session is left again.
  NET_StopPeerNetwork();
  // A different key id makes this another session than the one joined above, which is still active
  // at this point.
  info.keyId[0] = 0x55;
  // The failed join must leave the party neither active nor valid, although it was both before the
  // call.
  EXPECT_FALSE(Session_JoinHost(0, &info, 0, 8, 0, party, &index, &port));
  EXPECT_FALSE(party->active);
  EXPECT_FALSE(Session_IsValid(party));
}

// Each frame every registry entry runs down by one, and a member's entry is renewed.
TEST_F(SessionTest, MembersKeepTheirAddressesAlive) {
  nettest::UdpPeer member, stranger;
  const NetAdr memberAdr = Register(member, 0x11);
  const NetAdr strangerAdr = Register(stranger, 0x12);
  Open();
  ASSERT_TRUE(Add(0xA1, 1, false, memberAdr));
  // The first call brings both entries into step. The stranger's countdown is read after it, so
  // the second call accounts for exactly one step down.
  Session_KeepMemberAddressesAlive();
  const uint32_t before = NET_GetRegistryCountdown(strangerAdr.registryIndex);
  Session_KeepMemberAddressesAlive();
  // The member's entry stands at the full 7200 after the call, so its renewal comes after the step
  // down and not before it.
  EXPECT_EQ(NET_GetRegistryCountdown(memberAdr.registryIndex), 7200u);
  EXPECT_EQ(NET_GetRegistryCountdown(strangerAdr.registryIndex), before - 1);
}

// The members counted in this session's advertisement follow its members.
TEST_F(SessionTest, ServiceMembersFollowTheMembersAndTheAdvertisedCounts) {
  Open(2, 6);
  Session_PollTasks();
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // These two lines stand for a live advertisement of this very session. The key id ties the
  // shared info to the game session, so that its counts follow these members.
  info->advertised = true;
  std::memcpy(info->keyId, game->keyId, SESSION_KEY_ID_SIZE);
  ASSERT_TRUE(Add(0xA1, 0, true));
  ASSERT_TRUE(Add(0xA2, 1, false));
  // The update compares the members with those already registered with the service: 0xA1 adds one
  // private slot and 0xA2 one public slot.
  Session_UpdateServiceMembers(game);
  EXPECT_TRUE(Session_IsServiceMember(game, 0));
  EXPECT_TRUE(Session_IsServiceMember(game, 1));
  EXPECT_EQ(info->privateSlotsUsed, 1u);
  EXPECT_EQ(info->publicSlotsUsed, 1u);
  // Calling it again with the same members must not raise the counts, so it can be run repeatedly.
  Session_UpdateServiceMembers(game);
  EXPECT_EQ(info->publicSlotsUsed, 1u) << "counted once";

  Session_RemoveMember(game, 1);
  ASSERT_TRUE(Add(0xB3, 0, false));  // another player in the private member's slot
  // The flag is cleared so that finding it set afterwards can only be the work of the next update.
  info->dirty = false;
  // Three changes meet in one update: 0xA2 leaves (public 1 to 0), 0xA1 loses its slot (private 1
  // to 0), and 0xB3 arrives in a public slot (public 0 to 1). The public count ends where it
  // began, so the dirty flag and the player id are what show the change.
  Session_UpdateServiceMembers(game);
  EXPECT_TRUE(info->dirty);
  EXPECT_FALSE(Session_IsServiceMember(game, 1));
  EXPECT_TRUE(Session_IsServiceMember(game, 0)) << "registered again for the new player";
  // The service member is matched by player id as well as by slot. By slot alone 0xB3 would pass
  // for 0xA1.
  EXPECT_EQ(game->serviceMembers[0].playerId, 0xB3u);
  EXPECT_EQ(info->privateSlotsUsed, 0u);
  EXPECT_EQ(info->publicSlotsUsed, 1u);
}

TEST_F(SessionTest, AnAdvertisedServerMakesEverySlotPublic) {
  Open(2, 6);
  Session_PollTasks();
  ASSERT_TRUE(Add(0xA1, 0, true));
  ASSERT_EQ(game->members[0].privateSlot, 1);
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // The counts are set by hand and need not match the one real member, so the sums show up
  // clearly.
  info->privateSlots = 2;
  info->privateSlotsUsed = 1;
  info->publicSlots = 6;
  info->publicSlotsUsed = 3;
  // Private counts are folded into the public ones: 2 + 6 = 8 slots and 1 + 3 = 4 used. The
  // session and its member change too, or a later removal would be counted against the wrong kind
  // of slot.
  Live_SetServerAdvertised(0, true, "server assigned");
  EXPECT_TRUE(info->advertiseServer);
  EXPECT_TRUE(info->dirty);
  EXPECT_EQ(info->publicSlots, 8u);
  EXPECT_EQ(info->publicSlotsUsed, 4u);
  EXPECT_EQ(info->privateSlots, 0u);
  EXPECT_EQ(info->privateSlotsUsed, 0u);
  EXPECT_EQ(game->members[0].privateSlot, 0);
  EXPECT_EQ(Session_GetPublicSlots(game), 8);
  EXPECT_EQ(Session_GetPrivateSlots(game), 0);
  info->dirty = false;
  // Folding again would be harmless with the private counts at 0, but a dirty flag would call for
  // another update of the advertisement, so an unchanged setting leaves it clear.
  Live_SetServerAdvertised(0, true, "server assigned");
  EXPECT_FALSE(info->dirty) << "no change";
}

TEST_F(SessionTest, SettingsAndModify) {
  Open(2, 10);
  Session_PollTasks();
  const uint32_t flags = game->flags;
  // Public slots come before private ones here and in Session_Modify, the reverse of Open, so 10,
  // 2 matches Open(2, 10).
  EXPECT_FALSE(Session_SettingsDiffer(game, 10, 2, flags));
  EXPECT_TRUE(Session_SettingsDiffer(game, 11, 2, flags));
  EXPECT_TRUE(Session_SettingsDiffer(game, 10, 3, flags));
  // 0x100 is bit 8, the lowest that counts, and 0x1000 is bit 12, just past the highest.
  EXPECT_TRUE(Session_SettingsDiffer(game, 10, 2, flags | 0x100));
  EXPECT_FALSE(Session_SettingsDiffer(game, 10, 2, flags | 0x1000)) << "only bits 8-11 count";
  // Of the new flags only bits 8-11, here 0x300, are taken over. The other set bits of 0xFFFFF300
  // are ignored, and the session keeps its own.
  Session_Modify(0, game, 12, 1, 0xFFFFF300);
  EXPECT_EQ(game->flags, (flags & ~0xF00u) | 0x300u);
  EXPECT_EQ(Session_GetPublicSlots(game), 12);
  EXPECT_EQ(Session_GetPrivateSlots(game), 1);
}

// The task slots the sessions run in.
TEST(OnlineTaskTest, SlotsAreHandedOutLowestFirstAndCancelledWithoutARemoteTask) {
  static OnlineTaskSet set;
  TaskManager_ConstructTaskSet(&set, "test set");
  EXPECT_NE(set.setNumber, 0u);
  // 31 tasks of type 7 leave one slot, so the next task, of type 8 for controller 1, lands in the
  // last one, index 31. A further request gets null.
  for (int i = 0; i < ONLINE_TASKS_PER_SET - 1; i++) ASSERT_NE(TaskManager_AllocTask(&set, 0, 7), nullptr);
  OnlineTask* last = TaskManager_AllocTask(&set, 1, 8);
  EXPECT_EQ(last, &set.tasks[31]);
  EXPECT_EQ(TaskManager_AllocTask(&set, 0, 7), nullptr);
  // With only slot 3 free the next task must go there. Its type 9 tells it apart from the type 7
  // tasks around it.
  TaskManager_ReleaseTask(&set.tasks[3]);
  EXPECT_EQ(TaskManager_AllocTask(&set, 0, 9), &set.tasks[3]);
  TaskManager_SetUserData(last, 55);
  EXPECT_TRUE(TaskManager_IsTaskActiveForController(&set, 8, 1));
  // With no remote task to wait for, the cancel frees the slot at once and clears its user data,
  // so the next holder does not inherit the 55.
  EXPECT_TRUE(TaskManager_CancelTask(last));
  EXPECT_FALSE(last->active);
  EXPECT_EQ(TaskManager_GetUserData(last), 0u);
  EXPECT_FALSE(TaskManager_IsTaskActive(&set, 8));
  // Releasing a controller's slots also clears the inactive ones it used.
  last->userData = 77;
  // The slot is inactive but still remembers controller 1 from its last use, which is how the
  // release finds it.
  TaskManager_ReleaseTasksOfController(set.tasks, 1);
  EXPECT_EQ(last->userData, 0u);
  // Cancelling by type spares the type 9 task that took over slot 3.
  TaskManager_CancelTasksOfType(&set, 7);
  EXPECT_TRUE(TaskManager_IsTaskActive(&set, 9));
  EXPECT_FALSE(TaskManager_IsTaskActive(&set, 7));
}

}  // namespace

namespace {

bool AdapterFound(uint64_t* out) {
  *out = 0x0000A1B2C3D4E5F6ull;
  return true;
}
bool NoAdapter(uint64_t* out) {
  *out = 0;
  return false;
}

// The identity the machine shows: the adapter id always, the addresses only from a running stack.
TEST_F(SessionTest, NetworkInfoNeedsTheAdapterAndThePeerStacksAddress) {
  // The call succeeds only when both parts are there, but it fills what it can: without the stack
  // it returns false and still gives the adapter id.
  const struct Case {
    const char* name;
    bool adapter, stackRunning;
    bool expected;
    uint64_t id;
  } cases[] = {
      {"adapter and stack", true, true, true, 0x0000A1B2C3D4E5F6ull},
      {"no adapter", false, true, false, 0},
      {"no stack", true, false, false, 0x0000A1B2C3D4E5F6ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live_SetAdapterIdForTest(c.adapter ? AdapterFound : NoAdapter);
    if (!c.stackRunning) NET_StopPeerNetwork();
    // The outputs start with values that are never expected, so a zero found afterwards was
    // written by the call and not left over.
    uint8_t local[4] = {9, 9, 9, 9}, pub[4] = {9, 9, 9, 9};
    uint64_t ids[3] = {1, 1, 1};
    EXPECT_EQ(Live_GetNetworkInfo(0, 0, local, pub, &ids[0], &ids[1], &ids[2]), c.expected);
    // All three id outputs receive the same adapter id.
    for (uint64_t id : ids) EXPECT_EQ(id, c.id);
    const uint8_t none[4] = {};
    EXPECT_EQ(std::memcmp(local, none, 4), 0) << "the stand-in stack has no local address";
    const uint8_t loopback[4] = {127, 0, 0, 1};
    if (c.stackRunning) {
      EXPECT_EQ(std::memcmp(pub, loopback, 4), 0) << "the stand-in stack's public address";
    } else {
      EXPECT_EQ(std::memcmp(pub, none, 4), 0) << "cleared";
    }
    EXPECT_EQ(Live_GetNatType(), c.stackRunning ? QV_NAT_OPEN : 0u);
    // The next case, or the next test, expects a running stack again.
    if (!c.stackRunning) {
      NET_StartPeerNetwork(false);
      NET_PeerNetworkFrame();
    }
  }
  Live_SetAdapterIdForTest(nullptr);
}

// A hosted session advertised through the test lobby's matchmaking service.
class AdvertisedSessionTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    Session_Init();
    Session_ResetAll();
    // System link is off, so creates go through the lobby service instead of finishing on this
    // machine.
    Live_SetSystemLink(false);
    ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(lobby, service));
    // The session layer reaches the lobby through this one pointer, so it is set only after the
    // login has succeeded.
    zqLobbyService_SetForTest(&service);
    game = Session_GetGameSession();
  }
  void TearDown() override {
    // The sessions are reset while the service is still set and connected. The pointer is cleared
    // before the disconnect, so the session layer is not left with a closed service.
    Session_ResetAll();
    zqLobbyService_SetForTest(nullptr);
    service.disconnect();
    nettest::StandInNetwork::TearDown();
  }
  // Creates and polls the advertised session until its create task is gone.
  void CreateAndSettle(qvLobbyService* through = nullptr) {
    // 47 is the Session_GetLobbyFlags value without system link, and the counts are 0 private and
    // 12 public slots.
    Session_Create(game, 0, 47, 0, 12);
    // Pumping moves the service's answers and polling lets the task act on them, so the wait does
    // both. A create that fails also ends the wait, so callers check whether the session is valid.
    EXPECT_TRUE(q7test::PumpLobbyUntil(through ? *through : service, [&] {
      Session_PollTasks();
      return !Session_IsCreating(game);
    }));
  }
  // The lobby is declared before the service, so the service is destroyed first and does not
  // outlive the server it connects to.
  q7test::TestService lobby{"lobby_server.py"};
  qvLobbyService service;
  SessionData* game = nullptr;
};

TEST_F(AdvertisedSessionTest, TheServiceNamesTheSessionAndItsAdvertisementGoesLive) {
  CreateAndSettle();
  ASSERT_TRUE(Session_IsValid(game)) << "the service's id makes the session";
  EXPECT_TRUE(game->valid);
  const MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // The matchmaking info is marked live and carries the session's key id and key, which later
  // updates and deletes rely on. It is also dirty, so there is still something to send.
  EXPECT_TRUE(info->advertised);
  EXPECT_TRUE(info->dirty);
  EXPECT_EQ(memcmp(info->keyId, game->keyId, SESSION_KEY_ID_SIZE), 0);
  EXPECT_EQ(memcmp(info->key, game->key, SESSION_KEY_SIZE), 0);
  EXPECT_EQ(info->publicSlots, 12u);
  const uint8_t zero[SESSION_HOST_ADDRESS_SIZE] = {};
  EXPECT_NE(memcmp(game->hostAddress, zero, sizeof(zero)), 0) << "this machine is the host";
}

// An update of the live advertisement goes to the service, and the session keeps the new counts.
TEST_F(AdvertisedSessionTest, AnUpdateOfTheLiveAdvertisementIsSentAndTheNewCountsKept) {
  CreateAndSettle();
  ASSERT_TRUE(Session_GetMatchMakingInfo()->advertised);
  // The arguments are flags, public slots and private slots. The session and the dirty flag change
  // as soon as the request goes out, before any answer, which is why they are checked ahead of the
  // pumping.
  Session_Update(0, game, 47, 8, 2);
  EXPECT_TRUE(Session_IsUpdating());
  EXPECT_EQ(game->publicSlots, 8u);
  EXPECT_EQ(game->privateSlots, 2u);
  EXPECT_FALSE(Session_GetMatchMakingInfo()->dirty) << "sent";
  EXPECT_TRUE(q7test::PumpLobbyUntil(service, [&] {
    Session_PollTasks();
    return !Session_IsUpdating();
  }));
  // The lobby reports the requests it received as hex text, in which 8a is service 138.
  EXPECT_NE(lobby.Control(R"({"cmd": "arrived"})").find("\"8a0302"), std::string::npos) << "service 138, task 2";
}

// Code 101 ends the session quietly, 1 has its own message and 17 counts as a lost connection. The
// last answer reports code 0 but holds no result, and without an id from the service there is no
// session, so it is treated as a failure too.
TEST_F(AdvertisedSessionTest, AFailedCreateEndsTheSessionAndRaisesByItsCode) {
  const struct {
    const char* answer;
    const char* raised;  // null: nothing is raised
  } cases[] = {
      {"{\"code\": 101}", nullptr},
      {"{\"code\": 1}", "XBOXLIVE_TOOMANYTASKS"},
      {"{\"code\": 17}", "EXE_NIMBREL_DISCONNECT"},
      {"{\"code\": 0, \"count\": 0, \"results\": \"\"}", "EXE_NIMBREL_DISCONNECT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Session_ResetAll();
    // The scripted answer has to be in place before the create is sent, and the lobby confirms
    // that it took the list.
    ASSERT_EQ(lobby.Control(std::string("{\"cmd\": \"answers\", \"list\": [") + c.answer + "]}"),
              "{\"ok\": true}");
    if (c.raised) {
      Q7_EXPECT_COM_ERROR(CreateAndSettle(), ERR_DROP, c.raised);
    } else {
      CreateAndSettle();
    }
    // Whether or not an error was raised, the session must be fully taken back.
    EXPECT_FALSE(game->active);
    EXPECT_FALSE(Session_IsValid(game));
    EXPECT_FALSE(Session_GetMatchMakingInfo()->advertised);
  }
}

// Leaving deletes the advertisement through the service; a delete that is never answered
// holds up neither the leave nor the frames after it, whatever the linger. (Answers come in
// the order asked, so a lobby that never answers one serves no further call: each case has a
// lobby of its own.)
TEST_F(AdvertisedSessionTest, ALeaveDeletesTheAdvertisementAndNeverWaitsForTheDelete) {
  const struct {
    int linger;
    bool answered;
  } cases[] = {{0, true}, {SESSION_LINGER_MS, true}, {0, false}, {SESSION_LINGER_MS, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.linger) + (c.answered ? " answered" : " silent"));
    // Both objects live for one case. As in the fixture, the link is declared after its server so
    // that it is destroyed first.
    q7test::TestService own{"lobby_server.py"};
    qvLobbyService link;
    ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(own, link));
    zqLobbyService_SetForTest(&link);
    Session_ResetAll();
    CreateAndSettle(&link);
    ASSERT_TRUE(Session_IsValid(game));
    // The lobby lists the sessions it holds, and a double bracket means that the list is not
    // empty. This makes sure there is something to delete.
    ASSERT_NE(own.Control("{\"cmd\": \"kept\"}").find("\"sessions\": [["), std::string::npos);
    if (!c.answered) {
      // The silence is arranged only after the create has been answered, so that it falls on the
      // delete.
      ASSERT_EQ(own.Control("{\"cmd\": \"answers\", \"list\": [{\"silent\": true}]}"), "{\"ok\": true}");
    }
    const uint32_t started = Sys_GetTimeMs();
    // The session ends at once and the delete is not sent yet. That is left to the archived copy.
    Session_Leave(game, c.linger);
    EXPECT_FALSE(game->active);
    EXPECT_FALSE(Session_GetMatchMakingInfo()->advertised);
    // Only local members: the archived copy ends at the next frame and sends the delete.
    Session_PollTasks();
    EXPECT_TRUE(TaskManager_IsTaskActive(Session_GetTaskSet(), SESSION_TASK_DELETE_AD));
    if (c.answered) {
      EXPECT_TRUE(q7test::PumpLobbyUntil(link, [&] {
        Session_PollTasks();
        return !TaskManager_IsTaskActive(Session_GetTaskSet(), SESSION_TASK_DELETE_AD);
      }));
      EXPECT_EQ(own.Control("{\"cmd\": \"kept\"}").find("\"sessions\": [["), std::string::npos)
          << "the service no longer holds it";
    } else {
      // A fixed number of rounds, since waiting for an answer that never comes would not end. The
      // polls return each time while the delete stays pending.
      for (int i = 0; i < 20; i++) {
        link.pump();
        Session_PollTasks();
      }
      EXPECT_TRUE(TaskManager_IsTaskActive(Session_GetTaskSet(), SESSION_TASK_DELETE_AD)) << "still waiting";
      // The wait is limited to SESSION_LEAVE_WAIT_MS and to the delete type. It must fit within
      // the 2000 ms checked below.
      Session_WaitForTasks(nullptr, 1u << SESSION_TASK_DELETE_AD, SESSION_LEAVE_WAIT_MS, true);  // cancels it
      EXPECT_FALSE(TaskManager_IsTaskActive(Session_GetTaskSet(), SESSION_TASK_DELETE_AD));
    }
    EXPECT_LT(Sys_GetTimeMs() - started, 2000u) << "nothing waited for the service";
    // The order matters: the reset runs while the link is still usable, then the pointer goes back
    // to the fixture's service, and only then is the link closed. It is destroyed at the end of
    // this round, so the session layer must not keep pointing to it.
    Session_ResetAll();
    zqLobbyService_SetForTest(&service);
    link.disconnect();
  }
}

TEST_F(AdvertisedSessionTest, WithoutTheLobbyTheCreateFails) {
  // With no service to ask, the create must fail with an error of its own instead of staying
  // pending. Otherwise CreateAndSettle would find no end to its wait.
  zqLobbyService_SetForTest(nullptr);
  service.disconnect();
  Q7_EXPECT_COM_ERROR(CreateAndSettle(), ERR_DROP, "EXE_NIMBREL_DISCONNECT");
  EXPECT_FALSE(game->active);
}

}  // namespace
