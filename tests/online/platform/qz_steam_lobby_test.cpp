/*
 * Drives the lobby code by playing the platform's side: the tests ask for a lobby, then feed in
 * the JSON answers and check state, queued commands and the pending join. A create or join arms a
 * call number, and the answer must carry that number. State and data messages may come before the
 * entry and are kept for it. An entry made for a join either finds host data and locks at once, or
 * stays pending until the first data message; while locked, leaving does nothing. The last test
 * runs the same path against a live test service, with a bare socket as the second user.
 */
#include "online/platform/qz_steam_lobby.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/qz_steam.h"
#include "online/platform/steam_matchmaking.h"
#include "online/services/foundation/qv_memory.h"
#include "support/test_service.h"
#include "qz_steam_raw_link.h"

namespace {

// This is also the id the live test service gives the engine's user, and kOther the one it gives
// the second link, so both kinds of test can share the constants.
constexpr uint64_t kSelf = 76561197960287930ull;
constexpr uint64_t kOther = 76561197960287931ull;
// Built with high bits set instead of as a small number, because a bare 5 is expected to be
// refused as no lobby id.
const uint64_t kLobby = (1ull << 56) | (8ull << 52) | (1ull << 50) | 77;
const std::string kLobbyText = std::to_string(kLobby);

// Milliseconds, moved by hand, so throttles and poll intervals can be tested to the exact
// millisecond without sleeping.
uint64_t s_clockMs;

// The host address record allocates through the middleware's hooks: plain ones while a test
// runs, the previous ones back after it (with the record freed first).
struct MemoryHooks {
  // The initialiser list reads the old hooks before the body replaces them; setting first would
  // save malloc and free as the "previous" pair and lose the real ones.
  MemoryHooks() : allocate(qvMemory::getAllocateHook()), deallocate(qvMemory::getDeallocateHook()) {
    qvMemory::setAllocateHook(malloc);
    qvMemory::setDeallocateHook(free);
  }
  ~MemoryHooks() {
    // The record came from malloc, so it has to be released while free is still the hook.
    // Restoring first would hand a malloc block to another allocator.
    QZSteam_ResetLobby();
    qvMemory::setAllocateHook(allocate);
    qvMemory::setDeallocateHook(deallocate);
  }
  qvMemory::AllocateHook allocate;
  qvMemory::DeallocateHook deallocate;
};
uint64_t TestClock() { return s_clockMs; }

// QZSteam_HandleMessage takes a writable buffer, so each message is copied first and the caller's
// string stays as it was. The size passed does not count the terminator.
void Handle(const std::string& message) {
  std::string text = message;
  QZSteam_HandleMessage(text.data(), static_cast<uint32_t>(text.size()));
}

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string hex;
  // Two digits and the terminator that snprintf writes. The digits come out in lower case, which
  // is the form the address reader takes.
  char pair[3];
  for (size_t i = 0; i < size; i++) {
    snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

// A host address of five local and one public socket address and NAT type 2, as 74 hex digits.
std::string AddressHex() {
  uint8_t bytes[LOBBY_HOST_ADDRESS_SIZE] = {};
  for (int i = 0; i < 6; i++) {
    // The first byte tells the slots apart, 5 to 10, so a mixed-up order would show. The first
    // slot reads 0500000a1e61; its 0a at byte 3 is the digit pair the upper-case check looks at.
    const uint8_t slot[6] = {static_cast<uint8_t>(5 + i), 0, 0, 10, 0x1E, 0x61};
    memcpy(bytes + 6 * i, slot, 6);
  }
  bytes[36] = 2;
  return Hex(bytes, sizeof(bytes));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(c));
  return text;
}

std::string DataMessage(const std::string& address, const std::string& kid, const std::string& key) {
  return "{\"type\":\"lobby_data\",\"lobbyId\":\"" + kLobbyText + "\",\"data\":{\"zq_serialized_addr\":\"" + address +
         "\",\"zq_sec_kid\":\"" + kid + "\",\"zq_sec_key\":\"" + key + "\"}}";
}

// The call must be the one currently armed for the entry to count. Inside the fixture a member of
// the same name hides this function, so tests reach it as ::Enter.
std::string Enter(uint64_t call, uint32_t response) {
  return "{\"type\":\"lobby_enter\",\"call\":\"" + std::to_string(call) + "\",\"lobbyId\":\"" + kLobbyText +
         "\",\"response\":" + std::to_string(response) + "}";
}

// The members are one string of decimal ids parted by spaces, not a JSON array. An owner of 0
// stands for a lobby that has lost its owner.
std::string State(uint64_t owner, const std::string& members) {
  return "{\"type\":\"lobby_state\",\"lobbyId\":\"" + kLobbyText + "\",\"owner\":\"" + std::to_string(owner) +
         "\",\"members\":\"" + members + "\"}";
}

// Each test starts with an empty command buffer, online play on, a signed-in user and no lobby.
// The memory hooks are a member, so they are in place before SetUp and go back after TearDown; the
// lobby reset in their destructor thus runs last.
class QZSteamLobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CmdBuf_Init();
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 100000;
    // Past the first second of the clock.
    while (Sys_GetTimeMs() < 2 * LOBBY_JOIN_REQUEST_INTERVAL_MS) s_clockMs += LOBBY_JOIN_REQUEST_INTERVAL_MS;
    Dvar_RegisterBool(LIVE_DVAR_ONLINE_GAME, "", true, 0);
    Dvar_SetBoolByHash(LIVE_DVAR_ONLINE_GAME, "", true);
    QZSteam_ResetLobby();
    // Lets creates and joins arm a call with no service behind them; the tests then supply the
    // answers themselves.
    SteamMatchmaking_SetCallsForTest(true);
    QZSteam_SetLoggedOnForTest(true);
    QZSteam_SetUserForTest(kSelf, "Tester");
    Live_ClearPendingJoin();
  }
  void TearDown() override {
    SteamMatchmaking_SetCallsForTest(false);
    QZSteam_SetLoggedOnForTest(false);
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
  MemoryHooks m_memory;
  // Joins with false as the second argument, the form whose entry starts the pending join, and
  // answers the armed call. A failed ASSERT here returns from this helper alone, and the calling
  // test goes on.
  void Enter(uint32_t response) {
    ASSERT_TRUE(QZSteam_JoinLobby(kLobby, false));
    Handle(::Enter(QZSteam_GetArmedLobbyEnterCall(), response));
  }
};

TEST_F(QZSteamLobbyTest, ACreatedLobbyIsLeftWithOnlinePlayOffAndTheCreateIsNoLongerPending) {
  QZSteam_CreateOrUpdateLobby(8, 0);
  ASSERT_TRUE(QZSteam_IsLobbyCreatePending());
  const uint64_t call = QZSteam_GetArmedLobbyCreateCall();
  // Switched off between the request and its answer, so a lobby that was wanted when asked for
  // arrives when it no longer is.
  Dvar_SetBoolByHash(LIVE_DVAR_ONLINE_GAME, "", false);
  Handle("{\"type\":\"lobby_created\",\"call\":\"" + std::to_string(call) + "\",\"result\":1,\"lobbyId\":\"" + kLobbyText + "\"}");
  EXPECT_FALSE(QZSteam_IsLobbyCreatePending());
  EXPECT_FALSE(QZSteam_IsInLobby());
  EXPECT_EQ(QZSteam_GetLobbyId(), 0u);

  // A failed create queues its command, whose handler leaves; the create is done either way.
  QZSteam_CreateOrUpdateLobby(8, 0);
  Handle("{\"type\":\"lobby_created\",\"call\":\"" + std::to_string(QZSteam_GetArmedLobbyCreateCall()) +
         "\",\"result\":2,\"lobbyId\":\"0\"}");
  // The whole buffer is compared, so this also shows that the successful answer above queued no
  // command.
  EXPECT_STREQ(CmdBuf_GetText(), "steamlobbycreatefail\n");
  EXPECT_FALSE(QZSteam_IsLobbyCreatePending());
  // An answer to a call no longer armed changes nothing.
  Handle("{\"type\":\"lobby_created\",\"call\":\"" + std::to_string(call) + "\",\"result\":1,\"lobbyId\":\"" + kLobbyText + "\"}");
  // The stale answer reports success and a good lobby id, so the call number is the one thing that
  // can have stopped it.
  EXPECT_FALSE(QZSteam_IsInLobby());
}

// Response 1 is the success value and so is missing from the table. Response 0 still queues the
// command, with an empty reason after the space, and values past the known ones get the general
// join failure.
TEST_F(QZSteamLobbyTest, EnterFailuresQueueTheirReasonAndLeave) {
  const struct {
    uint32_t response;
    const char* command;
  } cases[] = {
      {0, "steamlobbyjoinfail \n"},
      {2, "steamlobbyjoinfail EXE_HOSTUNREACH\n"},
      {3, "steamlobbyjoinfail PLATFORM_STEAM_JOIN_FAIL\n"},
      {4, "steamlobbyjoinfail EXE_SERVERISFULL\n"},
      {5, "steamlobbyjoinfail PLATFORM_STEAM_JOIN_FAIL\n"},
      {6, "steamlobbyjoinfail ERR_BANNED_TEMP\n"},
      {7, "steamlobbyjoinfail PLATFORM_STEAM_JOIN_FAIL\n"},  // past the table
      {0xFFFFFFFF, "steamlobbyjoinfail PLATFORM_STEAM_JOIN_FAIL\n"},
  };
  // Checked before the loop, so the bad mark seen in it must come from a failed entry.
  EXPECT_FALSE(QZSteam_IsLobbyIdBad(kLobby));
  for (const auto& c : cases) {
    // Both resets belong to each round: the text is compared as a whole, so a command left from
    // the round before would fail the next one.
    CmdBuf_Init();
    QZSteam_ResetLobby();
    Enter(c.response);
    EXPECT_TRUE(QZSteam_IsLobbyIdBad(kLobby)) << "a search result naming it is bad";
    EXPECT_STREQ(CmdBuf_GetText(), c.command) << c.response;
    EXPECT_EQ(QZSteam_GetLobbyId(), 0u);
    EXPECT_FALSE(QZSteam_IsInLobby());
  }
}

TEST_F(QZSteamLobbyTest, MissingHostDataWaitsForTheFirstUpdateWhichLocksAndStartsTheJoin) {
  // Gives the lobby an owner and two members but no data, so the entry that follows finds nothing
  // to start a join with.
  Handle(State(kOther, std::to_string(kOther) + " " + std::to_string(kSelf)));
  Enter(1);
  EXPECT_TRUE(QZSteam_IsInLobby());
  EXPECT_TRUE(QZSteam_IsLobbyHostDataPending());
  EXPECT_FALSE(QZSteam_IsLobbyJoinLocked());
  EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_NONE);

  Handle(DataMessage(AddressHex(), "0000000100000002", "11111111222222223333333344444444"));
  EXPECT_TRUE(QZSteam_IsLobbyJoinLocked());
  EXPECT_FALSE(QZSteam_IsLobbyHostDataPending());
  EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_PROCESSING);
  const LobbyHostData* data = QZSteam_GetLobbyHostData();
  // The text is read as one 64-bit hex number and kept low byte first: 0x0000000100000002 becomes
  // 02 00 00 00 01 00 00 00.
  const uint8_t keyId[8] = {2, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(memcmp(data->keyId, keyId, 8), 0);
  // The key's four groups stay in text order, the first bytes 0x11 and the last 0x44. As the
  // digits within a group are equal, this does not show the byte order inside one.
  const uint8_t key[4] = {0x11, 0x11, 0x11, 0x11};
  EXPECT_EQ(memcmp(data->key, key, 4), 0);
  EXPECT_EQ(data->key[15], 0x44);
  EXPECT_EQ(Hex(data->address, sizeof(data->address)), AddressHex());

  // Locked, the leave does nothing; cleared, it leaves.
  QZSteam_LeaveLobby();
  EXPECT_TRUE(QZSteam_IsInLobby());
  // Entering and locking are separate states: clearing the lock keeps the lobby, and the leave
  // after it is what gives it up.
  QZSteam_ClearLobbyJoinLock();
  QZSteam_LeaveLobby();
  EXPECT_FALSE(QZSteam_IsInLobby());
  EXPECT_EQ(QZSteam_GetLobbyId(), 0u);
}

TEST_F(QZSteamLobbyTest, HostDataOfAnyFormReadsOnlyWhatTheRulesAllow) {
  Handle(DataMessage(AddressHex(), "0000000100000002", "11111111222222223333333344444444"));
  Enter(1);
  ASSERT_TRUE(QZSteam_IsLobbyJoinLocked()) << "data present at the entry starts the join at once";
  // Taken by value, because the getter returns a pointer to the live record, which the messages
  // below change.
  const LobbyHostData before = *QZSteam_GetLobbyHostData();
  QZSteam_ClearLobbyJoinLock();

  // 73 characters: the address stays; an empty key id is 0.
  Handle(DataMessage(AddressHex().substr(0, 73), "", ""));
  // Fetched once and read again after the next message, so the checks count on the record being
  // updated in place.
  const LobbyHostData* after = QZSteam_GetLobbyHostData();
  EXPECT_EQ(memcmp(after->address, before.address, sizeof(before.address)), 0);
  const uint8_t zero[8] = {};
  EXPECT_EQ(memcmp(after->keyId, zero, 8), 0);
  // Upper-case digits of the address are read as wrong values ('A' is not 10).
  Handle(DataMessage(Upper(AddressHex()), "", ""));
  EXPECT_NE(Hex(after->address, sizeof(after->address)), AddressHex());
  // A letter digit is worth its character code minus 87: 'a' is 97 and gives 10, but 'A' is 65 and
  // gives -22, stored as 0xEA. The cast makes the expected value wrap to a byte in the same way.
  EXPECT_EQ(after->address[3], static_cast<uint8_t>('A' - 87)) << "the high nibble 0, the low 'A' - 87";

  // Any length or alphabet reads without harm; an over-long value drops the message.
  Handle(DataMessage(std::string(74, 'z'), "zzzzzzzzzzzzzzzzzzzzzzzzzz", "\\u00ff"));
  // Read after the message of 'z' digits, so that message only has to do no harm; whether it was
  // taken or dropped is not checked.
  const uint32_t dropped = QZSteam_GetDroppedCount();
  // A value exactly as long as STEAM_LOBBY_VALUE_SIZE is already too long.
  Handle(DataMessage(std::string(STEAM_LOBBY_VALUE_SIZE, 'a'), "", ""));
  EXPECT_EQ(QZSteam_GetDroppedCount(), dropped + 1);
  // Each message fails for its own reason: a lobby id that is no number, a member that is no
  // number, a data value that is not a string, and an unknown type. Each must add exactly one to
  // the count.
  for (const char* bad : {"{\"type\":\"lobby_data\",\"lobbyId\":\"x\",\"data\":{}}",
                          "{\"type\":\"lobby_state\",\"lobbyId\":\"5\",\"owner\":\"1\",\"members\":\"1 x\"}",
                          "{\"type\":\"lobby_data\",\"lobbyId\":\"5\",\"data\":{\"k\":1}}", "{\"type\":\"lobby_nothing\",\"lobbyId\":\"5\"}"}) {
    const uint32_t before = QZSteam_GetDroppedCount();
    Handle(bad);
    EXPECT_EQ(QZSteam_GetDroppedCount(), before + 1) << bad;
  }
}

TEST_F(QZSteamLobbyTest, EnteringTheCurrentLobbyStartsNothingAndAPendingCreateLeavesTheEnteredOne) {
  // The party's message set the lobby current: already current and requested, no platform call.
  ASSERT_TRUE(QZSteam_JoinLobby(kLobby, true));
  const uint64_t call = QZSteam_GetArmedLobbyEnterCall();
  EXPECT_TRUE(QZSteam_JoinLobby(kLobby, true));
  // The same armed call shows that the second join sent no new request; a new one would have
  // changed the number.
  EXPECT_EQ(QZSteam_GetArmedLobbyEnterCall(), call);
  Handle(DataMessage(AddressHex(), "0000000100000002", ""));
  Handle(::Enter(call, 1));
  EXPECT_TRUE(QZSteam_IsInLobby());
  // The host data is present, so a join asked for with false would lock here. Asked for with true,
  // the entry leaves the pending join alone.
  EXPECT_FALSE(QZSteam_IsLobbyJoinLocked());
  EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_NONE);

  QZSteam_ClearLobbyJoinLock();
  QZSteam_LeaveLobby();
  // Left unanswered on purpose, so the create is still pending when the entry below succeeds, and
  // that entry must be given up.
  QZSteam_CreateOrUpdateLobby(4, 2);
  Enter(1);
  EXPECT_FALSE(QZSteam_IsInLobby());
  EXPECT_FALSE(QZSteam_JoinLobby(5, false)) << "no lobby id";
}

TEST_F(QZSteamLobbyTest, OverlayJoinRequestsAreThrottledAndTheLobbyCheckLeavesALobbyWithoutOwner) {
  auto request = [](uint64_t friendId) {
    Handle("{\"type\":\"lobby_join_requested\",\"lobbyId\":\"" + kLobbyText + "\",\"friendId\":\"" +
           std::to_string(friendId) + "\"}");
  };
  request(kOther);
  EXPECT_EQ(Live_GetJoinTarget(), kOther);
  // One millisecond short of the interval, then exactly on it: the first is refused and the second
  // accepted. A refused request therefore does not restart the wait.
  s_clockMs += LOBBY_JOIN_REQUEST_INTERVAL_MS - 1;
  request(kOther + 1);
  EXPECT_EQ(Live_GetJoinTarget(), kOther) << "within a second of the last";
  s_clockMs += 1;
  request(kOther + 1);
  EXPECT_EQ(Live_GetJoinTarget(), kOther + 1);

  Handle(State(kOther, std::to_string(kOther) + " " + std::to_string(kSelf)));
  Handle(DataMessage(AddressHex(), "", ""));
  Enter(1);
  QZSteam_ClearLobbyJoinLock();
  // Starts the poll interval. The owner vanishes right after it, and the next check is too early
  // to notice.
  QZSteam_CheckLobby();
  EXPECT_TRUE(QZSteam_IsInLobby());
  Handle(State(0, std::to_string(kSelf)));
  QZSteam_CheckLobby();
  EXPECT_TRUE(QZSteam_IsInLobby()) << "checked at most every 500 ms";
  s_clockMs += LOBBY_POLL_INTERVAL_MS;
  // Outside a game the player is told the party ended.
  static int s_endedMenus;
  // A lambda without captures can use a static local but not an ordinary one. A static keeps its
  // value when the test is repeated in one process, so it is zeroed here.
  s_endedMenus = 0;
  Live_SetPartyEndedHooks({nullptr, [] { return true; }, [] { s_endedMenus++; }});
  QZSteam_CheckLobby();
  Live_SetPartyEndedHooks({});
  EXPECT_FALSE(QZSteam_IsInLobby());
  EXPECT_EQ(s_endedMenus, 1);
  EXPECT_STREQ(Dvar_GetStringByHash(Dvar_HashName("partyend_reason")), "PLATFORM_STEAM_DISCONNECTED");
}

TEST_F(QZSteamLobbyTest, AnInviteAcceptedInTheClocksFirstSecondIsNotLost) {
  Sys_SetTimeSourceForTest(TestClock, 0.001);  // the clock starts again
  QZSteam_ResetLobby();
  // No request has been made yet. Counting that as a request at time 0 would drop this one, since
  // now minus 0 is still under the interval.
  ASSERT_LT(Sys_GetTimeMs(), LOBBY_JOIN_REQUEST_INTERVAL_MS);
  Handle("{\"type\":\"lobby_join_requested\",\"lobbyId\":\"" + kLobbyText + "\",\"friendId\":\"" +
         std::to_string(kOther) + "\"}");
  EXPECT_EQ(Live_GetJoinTarget(), kOther);
}

TEST_F(QZSteamLobbyTest, AFriendsLobbyIsJoinedOnlyWithAValidFriendAndANewLobby) {
  const char* reason = nullptr;
  EXPECT_FALSE(Friends_CanInviteToLobby(0, &reason)) << "no lobby";
  EXPECT_STREQ(reason, "PLATFORM_INVITE_NOT_CONNECTED");
  // An id the other tests do not use, so a join target left by them cannot pass for this one.
  const uint64_t friendId = kOther + 7;
  // The target is compared with whatever it held before, so the check does not depend on its
  // starting value.
  const uint64_t before = Live_GetJoinTarget();
  Friends_JoinFriendLobby(0, 0, kLobby, 1);
  Friends_JoinFriendLobby(0, friendId, 5, 1);
  EXPECT_EQ(Live_GetJoinTarget(), before) << "no friend id, no lobby id: nothing starts";
  Friends_JoinFriendLobby(0, friendId, kLobby, 1);
  EXPECT_EQ(Live_GetJoinTarget(), friendId);
  // The join asked the platform for the requested lobby; its entry starts the pending join.
  Handle(DataMessage(AddressHex(), "", ""));
  // The friend join has already armed a call, so this answers it directly; the fixture's Enter
  // would ask to join a second time.
  Handle(::Enter(QZSteam_GetArmedLobbyEnterCall(), 1));
  EXPECT_EQ(QZSteam_GetLobbyId(), kLobby);
  EXPECT_TRUE(QZSteam_IsLobbyJoinLocked());
  EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_PROCESSING);
}

TEST_F(QZSteamLobbyTest, TheOwnerHandsTheLobbyToThePartyHostAndConfirmsItself) {
  QZSteam_CreateOrUpdateLobby(4, 0);
  Handle("{\"type\":\"lobby_created\",\"call\":\"" + std::to_string(QZSteam_GetArmedLobbyCreateCall()) +
         "\",\"result\":1,\"lobbyId\":\"" + kLobbyText + "\"}");
  Handle(State(kSelf, std::to_string(kSelf) + " " + std::to_string(kOther)));
  ASSERT_TRUE(QZSteam_IsInLobby());
  EXPECT_TRUE(QZSteam_CanInviteToLobby());
  EXPECT_STREQ(SteamMatchmaking_GetLobbyData(kLobby, "zq_sec_kid"), "0000000000000000") << "no session yet";
  QZSteam_SyncLobbyOwner(kOther);
  // The new owner can be read at once, with no state message from the platform in between.
  EXPECT_EQ(SteamMatchmaking_GetLobbyOwner(kLobby), kOther);
  QZSteam_RequestLobbyOwner(kSelf);
  QZSteam_ApplyLobbyOwnerChange();
  EXPECT_EQ(SteamMatchmaking_GetLobbyOwner(kLobby), kOther) << "only the owner hands it on";

  uint64_t id = 1;
  EXPECT_TRUE(QZSteam_ParseSteamId("76561197960287931", &id));
  EXPECT_EQ(id, kOther);
  // id still holds kOther here, so the 0 below shows that a failed parse clears the output.
  EXPECT_FALSE(QZSteam_ParseSteamId("x", &id));
  EXPECT_EQ(id, 0u);
}

// Two users of one platform service: the other one (a bare link) owns a lobby; this one joins
// it, waits for its host data and is locked into the join when it comes.
template <typename Done>
void Settle(Done done) {
  // Gives up after 3000 frames of about a millisecond each and reports nothing, so callers check
  // the condition again afterwards.
  for (int frame = 0; frame < 3000 && !done(); frame++) {
    QZSteam_RunCallbacks();
    usleep(1000);
  }
}

// Runs outside the fixture, with test calls off, so requests really travel to the service and
// their answers arrive through the callbacks.
TEST(QZSteamLobbyServiceTest, AJoinerWaitsForTheOwnersHostDataThenLocksAndBothSeeTheMembers) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const uint32_t setting = Dvar_HashName("platform_service");
  Dvar_RegisterString(setting, "platform_service", "", 0);
  Dvar_SetStringByHash(setting, "platform_service", ("127.0.0.1:" + std::to_string(service.port())).c_str());
  Dvar_RegisterBool(LIVE_DVAR_ONLINE_GAME, "", true, 0);
  Dvar_SetBoolByHash(LIVE_DVAR_ONLINE_GAME, "", true);
  MemoryHooks memory;
  QZSteam_ResetLobby();
  Live_ClearPendingJoin();
  ASSERT_TRUE(QZSteam_Init());
  ASSERT_EQ(QZSteam_GetUserId(), kSelf);
  // Opened after this user has signed in; the service then knows the link as kOther, as the owner
  // check below confirms.
  q7test::RawLink owner(service.port());
  ASSERT_TRUE(owner.ok());
  owner.Send("{\"type\":\"logon\"}");
  ASSERT_NE(owner.WaitFor("\"logon\""), "");
  owner.Send("{\"type\":\"lobby_create\",\"call\":\"1\",\"lobbyType\":\"1\",\"maxMembers\":\"14\"}");
  const std::string created = owner.WaitFor("lobby_created");
  const size_t at = created.find("\"lobbyId\": \"");
  ASSERT_NE(at, std::string::npos) << created;
  // The searched text is 12 characters long, so the id starts at at + 12 and runs to the next
  // quote. With the match at 0 and the closing quote at 14, the id is 2 characters.
  const std::string lobbyText = created.substr(at + 12, created.find('"', at + 12) - at - 12);
  const uint64_t lobby = std::stoull(lobbyText);

  ASSERT_TRUE(QZSteam_JoinLobby(lobby, false));
  Settle([] { return QZSteam_IsInLobby(); });
  ASSERT_TRUE(QZSteam_IsInLobby());
  EXPECT_TRUE(QZSteam_IsLobbyHostDataPending());
  EXPECT_EQ(SteamMatchmaking_GetNumLobbyMembers(lobby), 2);
  EXPECT_EQ(SteamMatchmaking_GetLobbyOwner(lobby), kOther);

  // Only the key id is written, with no address or key: one data update is enough to end the wait.
  owner.Send("{\"type\":\"lobby_set_data\",\"lobbyId\":\"" + lobbyText +
             "\",\"key\":\"zq_sec_kid\",\"value\":\"0000000100000002\"}");
  Settle([] { return QZSteam_IsLobbyJoinLocked(); });
  EXPECT_TRUE(QZSteam_IsLobbyJoinLocked());
  EXPECT_EQ(Live_GetPendingJoinState(), LIVE_JOIN_PROCESSING);
  EXPECT_EQ(QZSteam_GetLobbyHostData()->keyId[0], 2);

  // The join ends: the lock cleared, the leave reaches the owner as a member gone.
  QZSteam_ClearLobbyJoinLock();
  QZSteam_LeaveLobby();
  // The closing quote straight after the id means the owner is alone in the list. WaitFor also
  // pumps the engine, so the leave can go out while the test waits.
  EXPECT_NE(owner.WaitFor("\"members\": \"" + std::to_string(kOther) + "\""), "");

  // This user's own lobby: its host data is written and read by a member that joins.
  QZSteam_CreateOrUpdateLobby(6, 0);
  Settle([] { return QZSteam_IsInLobby(); });
  ASSERT_TRUE(QZSteam_IsInLobby());
  EXPECT_FALSE(QZSteam_IsLobbyCreatePending());
  owner.Send("{\"type\":\"lobby_join\",\"call\":\"2\",\"lobbyId\":\"" + std::to_string(QZSteam_GetLobbyId()) + "\"}");
  const std::string data = owner.WaitFor("zq_sec_key");
  EXPECT_NE(data.find("\"zq_sec_kid\": \"0000000000000000\""), std::string::npos) << data;
  EXPECT_NE(data.find("\"zq_sec_key\": \"00000000000000000000000000000000\""), std::string::npos) << data;
  // WaitFor discards the frames it passes over, so the waits must follow the order of arrival:
  // lobby data first, then the entry answer.
  EXPECT_NE(owner.WaitFor("\"response\": 1"), "");
  // The other user invited from the friends list: its overlay is asked to join this lobby.
  const char* reason = nullptr;
  ASSERT_TRUE(Friends_CanInviteToLobby(0, &reason));
  EXPECT_EQ(Friends_InviteToLobby(0, kOther), 0);
  const std::string invite = owner.WaitFor("lobby_join_requested");
  EXPECT_NE(invite.find(std::to_string(QZSteam_GetLobbyId())), std::string::npos) << invite;
  EXPECT_NE(invite.find("\"friendId\": \"" + std::to_string(kSelf) + "\""), std::string::npos) << invite;
  QZSteam_Shutdown();
  EXPECT_EQ(Friends_InviteToLobby(0, kOther), -1) << "no service: the platform refuses";
}

}  // namespace
