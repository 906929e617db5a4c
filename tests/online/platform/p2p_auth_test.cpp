// Peer authentication between the members of a game session: the ticket requests and their
// budgets, the verdicts, what failures lead to and when, and the two messages as they arrive
// from outside.

#include "online/platform/p2p_auth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "support/expect_error.h"

namespace {

// Drives the peer authentication module with a fake platform, clock and session, and checks which
// requests, reports, kicks and errors come out. SetUp routes the module's platform calls and hooks
// into the one World in s_w. A test then moves time with Frame, feeds in packets and verdicts, and
// reads the outcome from s_w and P2PAuth_GetStateForTest. Start has to come before a peer can
// answer, since a response without a request is ignored. Tests that loop over a table of cases
// call P2PAuth_Reset first in each round, because failures and verdicts stay in the module's
// state.
constexpr uint64_t kSelf = 76561197960287930ull;
constexpr uint64_t kPeer = 76561197960287931ull;
constexpr uint64_t kHost = 76561197960287932ull;
constexpr int kPeerSlot = 1;
constexpr int kHostSlot = 2;

struct Packet {
  uint64_t to;
  std::vector<uint8_t> bytes;
};

// What the fakes hand out and what they record. A beginResult of 0 lets a ticket session begin, 1
// refuses it. Handles count from 1 because GetTicket returns 0 for a failure.
struct World {
  uint32_t now = 1000;
  uint32_t nextHandle = 1;
  int beginResult = 0;
  int begun = 0;
  int ticketsMade = 0;
  std::vector<uint32_t> cancelled;
  std::vector<uint64_t> ended;
  std::vector<Packet> packets;
  std::vector<std::string> reports;
  std::vector<uint64_t> partyKicks;
  bool hosting = false;
  bool inParty = true;
  bool failTickets = false;
  uint8_t hostData[P2PAUTH_HOST_DATA_SIZE] = {0x44, 0x33};
};
World s_w;

// Makes an eight-byte ticket: the handle in the first four bytes, zeros after it, so no two
// tickets of a test are alike. With less than eight bytes of room it returns 0 and writes nothing.
uint32_t GetTicket(uint8_t* ticket, uint32_t room, uint32_t* size) {
  if (s_w.failTickets || room < 8) return 0;
  s_w.ticketsMade++;
  const uint32_t handle = s_w.nextHandle++;
  memset(ticket, 0, 8);
  memcpy(ticket, &handle, sizeof(handle));
  *size = 8;
  return handle;
}

class P2PAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs once per process, while SetUp runs before each test.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    // Comes before the clock is installed, so each test starts at 1000 ms with nothing recorded.
    s_w = World{};
    P2PAuth_SetClockForTest([] { return s_w.now; });
    P2PAuth_SetPlatform({GetTicket, [](uint32_t h) { s_w.cancelled.push_back(h); },
                         [](const uint8_t*, uint32_t, uint64_t) {
                           s_w.begun++;
                           return s_w.beginResult;
                         },
                         [](uint64_t id) { s_w.ended.push_back(id); },
                         [](uint64_t to, const void* data, uint32_t size) {
                           // The bytes are copied, so a test can still read the packet after the
                           // module's buffer is gone.
                           const uint8_t* b = static_cast<const uint8_t*>(data);
                           s_w.packets.push_back({to, std::vector<uint8_t>(b, b + size)});
                           return true;
                         }});
    P2PAuthHooks hooks = {};
    hooks.isCommandSourceLive = [] { return true; };
    hooks.isLobbyPartyInParty = [] { return s_w.inParty; };
    hooks.isLobbyPartyHosted = [] { return s_w.hosting; };
    hooks.lobbyPartyHostSlot = [] { return kHostSlot; };
    hooks.lobbyPartyHostData = [] { return static_cast<const uint8_t*>(s_w.hostData); };
    hooks.sendFailureReport = [](uint64_t reporter, uint64_t host, uint64_t accused, uint32_t kind, int32_t extra) {
      s_w.reports.push_back(std::to_string(reporter) + " " + std::to_string(host) + " " + std::to_string(accused) + " " +
                            std::to_string(kind) + " " + std::to_string(extra));
    };
    hooks.kickPartyMember = [](uint64_t id, const char*) { s_w.partyKicks.push_back(id); };
    P2PAuth_SetHooks(hooks);
    Live_SetUserForTest(0, "Self", kSelf);
    SessionData* game = Session_GetGameSession();
    memset(game->members, 0, sizeof(game->members));
    game->active = 1;
    AddMember(0, kSelf);
    AddMember(kPeerSlot, kPeer);
    AddMember(kHostSlot, kHost);
    P2PAuth_Init();
    Dvar_SetIntByHash(P2PAUTH_DVAR_GRACE, "", 0);
    Dvar_SetIntByHash(P2PAUTH_DVAR_REPORT_MODE, "", 1);
    // Drops whatever P2PAuth_Init caused, so the tests count from zero. nextHandle is left to run
    // on.
    s_w.packets.clear();
    s_w.ticketsMade = 0;
    s_w.cancelled.clear();
  }
  // Hooks and platform are emptied before the reset, so ending the module's sessions here no
  // longer reaches s_w.
  void TearDown() override {
    P2PAuth_SetHooks({});
    P2PAuth_SetPlatform({});
    P2PAuth_Reset();
    P2PAuth_SetClockForTest(nullptr);
    Session_GetGameSession()->active = 0;
    memset(Session_GetGameSession()->members, 0, sizeof(Session_GetGameSession()->members));
  }
  // The member value is derived from the slot, 101 for the peer and 102 for the host, so a report
  // shows whose value it carries.
  static void AddMember(int slot, uint64_t id) {
    SessionMember& m = Session_GetGameSession()->members[slot];
    m.registered = 1;
    m.playerId = id;
    m.memberValue = 100 + static_cast<uint32_t>(slot);
  }
  // Past the start delay; the host is left out unless asked for.
  void Start(bool withHost = false) {
    // Must happen before the frame below, which is the one that sends the first requests to the
    // members present.
    if (!withHost) Session_GetGameSession()->members[kHostSlot] = {};
    Frame(P2PAUTH_START_DELAY_MS);
  }
  // Moves the clock first and then passes the same span to the module, so its two sources of time
  // agree.
  static void Frame(uint32_t ms) {
    s_w.now += ms;
    P2PAuth_Frame(static_cast<int>(ms));
  }
  // A sent request is seven bytes with its type, 0, at index 2. Packets handed to
  // P2PAuth_ReceivePacket lack those two leading bytes and have the type at index 0.
  static int Requests(uint64_t to) {
    int n = 0;
    for (const Packet& p : s_w.packets) n += p.to == to && p.bytes.size() == 7 && p.bytes[2] == 0;
    return n;
  }
  // Puts the response type, 1, in front. What follows is the ticket's length in two bytes, low
  // byte first, and then the ticket, so {4, 0, 'T', 'I', 'C', 'K'} is a whole one.
  static void Answer(uint64_t from, const std::vector<uint8_t>& afterType) {
    std::vector<uint8_t> packet = {1};
    packet.insert(packet.end(), afterType.begin(), afterType.end());
    P2PAuth_ReceivePacket(from, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  static void AnswerGood(uint64_t from) { Answer(from, {4, 0, 'T', 'I', 'C', 'K'}); }
  // An accusedId of 0 means the slot has no failure recorded.
  static const P2PAuthFailure& Failure(int slot) { return P2PAuth_GetStateForTest()->failures[slot]; }
};

TEST_F(P2PAuthTest, NothingIsAskedBeforeTheStartDelay) {
  Frame(P2PAUTH_START_DELAY_MS - 1);
  EXPECT_EQ(Requests(kPeer), 0);
  Frame(1);
  EXPECT_EQ(Requests(kPeer), 1);
  EXPECT_EQ(Requests(kSelf), 0) << "the local user is never asked";
}

// Silence is treated differently from a refused or bad ticket: the first missed wait is already
// the failure, and the request count stays at 1.
TEST_F(P2PAuthTest, AnUnansweredRequestFailsAfterItsWaitWithoutASecondRequest) {
  Start();
  ASSERT_EQ(Requests(kPeer), 1);
  Frame(P2PAUTH_ANSWER_WAIT_MS - 1);
  EXPECT_EQ(Failure(kPeerSlot).accusedId, 0u);
  Frame(1);
  EXPECT_EQ(Failure(kPeerSlot).accusedId, kPeer);
  EXPECT_EQ(Failure(kPeerSlot).kind, P2PAUTH_FAIL_NO_ANSWER);
  EXPECT_EQ(Requests(kPeer), 1);
}

// The frame after each answer both begins the session and, when that is refused, sends the next
// request. The count at the top of the loop is therefore 1, 2, 3, and the third refusal records
// the failure instead of a fourth request.
TEST_F(P2PAuthTest, EachRefusedTicketIsAskedForAgainUntilTheThirdRefusal) {
  s_w.beginResult = 1;
  Start();
  for (int refusal = 1; refusal <= 3; refusal++) {
    ASSERT_EQ(Requests(kPeer), refusal);
    AnswerGood(kPeer);
    Frame(16);
  }
  EXPECT_EQ(s_w.begun, 3);
  EXPECT_EQ(Failure(kPeerSlot).kind, P2PAUTH_FAIL_BEGIN_REFUSED);
  Frame(16);
  EXPECT_EQ(Requests(kPeer), 3);
}

TEST_F(P2PAuthTest, BadTicketsAreAskedForAgainWhileTheirBudgetLasts) {
  // Each a response that must not be taken: empty, over the limit, shorter than it says, with a
  // byte left over.
  std::vector<uint8_t> tooLong = {0x01, 0x08};
  // The length bytes 0x01, 0x08 read as 2049, and all 2049 bytes are supplied, so only the limit
  // can refuse this answer.
  tooLong.resize(2 + 2049);
  // {10, 0, ...} promises ten bytes and brings three, {2, 0, ...} promises two and brings three,
  // and {1} ends inside the length itself.
  const std::vector<std::vector<uint8_t>> bad = {
      {0, 0}, tooLong, {10, 0, 1, 2, 3}, {2, 0, 1, 2, 3}, {1}};
  for (const std::vector<uint8_t>& answer : bad) {
    P2PAuth_Reset();
    s_w.packets.clear();
    Start();
    int asked = 0;
    // asked is read before the answer goes in, so it ends as the number of requests made up to the
    // failure. The bound of 10 ends the loop if no failure is ever recorded.
    while (Failure(kPeerSlot).accusedId == 0 && asked < 10) {
      asked = Requests(kPeer);
      Answer(kPeer, answer);
      Frame(16);
    }
    EXPECT_EQ(Failure(kPeerSlot).kind, P2PAUTH_FAIL_BAD_TICKET) << answer.size();
    EXPECT_EQ(asked, 3) << "three requests in all: budget 2 starts at 3";
    EXPECT_EQ(s_w.begun, 0);
  }
}

// Report mode 0 on a member that is not hosting: the timeout raises the error in the same frame,
// with no failure wait in between.
TEST_F(P2PAuthTest, AVerdictThatNeverComesTimesOutAndEndsTheGameAtOnce) {
  Dvar_SetIntByHash(P2PAUTH_DVAR_REPORT_MODE, "", 0);
  Start();
  AnswerGood(kPeer);
  Frame(16);
  ASSERT_EQ(P2PAuth_GetSessionState(kPeer), P2PAUTH_SESSION_VALIDATING);
  EXPECT_FALSE(P2PAuth_IsValidationOverdue(kPeer));
  Frame(P2PAUTH_OVERDUE_MS + 1);
  EXPECT_TRUE(P2PAuth_IsValidationOverdue(kPeer));
  // Together with the frame before it this makes P2PAUTH_VERDICT_WAIT_MS - 1, one millisecond
  // short of the timeout.
  Frame(P2PAUTH_VERDICT_WAIT_MS - P2PAUTH_OVERDUE_MS - 2);
  EXPECT_EQ(P2PAuth_GetSessionState(kPeer), P2PAUTH_SESSION_VALIDATING);
  Q7_EXPECT_COM_ERROR(Frame(1), ERR_DROP, "PLATFORM_P2PAUTH_BAD_SELF");
  // State and failure are set before the error leaves the frame, so both can still be read after
  // it.
  EXPECT_EQ(P2PAuth_GetSessionState(kPeer), P2PAUTH_SESSION_TIMED_OUT);
  EXPECT_EQ(Failure(kPeerSlot).kind, P2PAUTH_FAIL_NO_VERDICT);
}

TEST_F(P2PAuthTest, TheVerdictsOfThePlatform) {
  struct Case {
    const char* what;
    // first is the verdict on the new ticket, and later one that follows a valid verdict. Where
    // kind is ~0u, later is not sent.
    uint32_t first, later;
    bool validated;
    uint32_t kind;  // of the failure recorded by the later verdict; ~0u none
    // Expected after the first verdict and before the later one.
    uint32_t state;
  };
  const Case cases[] = {
      {"valid, later cancelled", 0, 6, true, P2PAUTH_FAIL_LATER_CANCELLED, P2PAUTH_SESSION_FREE},
      {"valid, later invalid", 0, 3, true, P2PAUTH_FAIL_LATER_INVALID, P2PAUTH_SESSION_FREE},
      {"refused", 3, 0, false, ~0u, P2PAUTH_SESSION_REFUSED},
      {"already used", 7, 0, false, ~0u, P2PAUTH_SESSION_CANCELLED},
  };
  for (const Case& c : cases) {
    P2PAuth_Reset();
    Start();
    AnswerGood(kPeer);
    Frame(16);
    P2PAuth_OnValidateAuthTicketResponse(kPeer, c.first);
    EXPECT_EQ(P2PAuth_IsValidated(kPeer), c.validated) << c.what;
    EXPECT_EQ(P2PAuth_GetSessionState(kPeer), c.state) << c.what;
    if (c.kind != ~0u) {
      P2PAuth_OnValidateAuthTicketResponse(kPeer, c.later);
      EXPECT_EQ(Failure(kPeerSlot).kind, c.kind) << c.what;
    }
  }
  P2PAuth_Reset();
  EXPECT_NE(std::find(s_w.ended.begin(), s_w.ended.end(), kPeer), s_w.ended.end())
      << "a reset ends the platform sessions it opened";
}

TEST_F(P2PAuthTest, AValidatedMemberIsAskedNoMore) {
  Start();
  AnswerGood(kPeer);
  Frame(16);
  P2PAuth_OnValidateAuthTicketResponse(kPeer, P2PAUTH_RESPONSE_OK);
  ASSERT_TRUE(P2PAuth_IsValidated(kPeer));
  // Three answer waits at once: a member still being asked would have failed by now.
  Frame(P2PAUTH_ANSWER_WAIT_MS * 3);
  EXPECT_EQ(Requests(kPeer), 1);
  EXPECT_EQ(Failure(kPeerSlot).accusedId, 0u);
}

// Runs as the host, so reporter and host in the report are both the local user. While the grace is
// set, a failure is reported and kept, then looked at again after 300000 ms plus the failure wait.
TEST_F(P2PAuthTest, TheGracePeriodOnlyReports) {
  Dvar_SetIntByHash(P2PAUTH_DVAR_GRACE, "", 300000);
  s_w.hosting = true;
  Start();
  Frame(P2PAUTH_ANSWER_WAIT_MS);
  ASSERT_EQ(Failure(kPeerSlot).kind, P2PAUTH_FAIL_NO_ANSWER);
  Frame(P2PAUTH_FAILURE_WAIT_MS);
  ASSERT_EQ(s_w.reports.size(), 1u);
  char expected[96];
  snprintf(expected, sizeof(expected), "%llu %llu %llu 5 -1", static_cast<unsigned long long>(kSelf),
           static_cast<unsigned long long>(kSelf), static_cast<unsigned long long>(kPeer));
  EXPECT_EQ(s_w.reports[0], expected);
  Frame(300000 + P2PAUTH_FAILURE_WAIT_MS - 1);
  EXPECT_EQ(s_w.reports.size(), 1u) << "looked at again only after the grace and the wait";
  Frame(1);
  EXPECT_EQ(s_w.reports.size(), 2u);
  EXPECT_TRUE(s_w.partyKicks.empty()) << "nobody is removed while the grace lasts";

  Dvar_SetIntByHash(P2PAUTH_DVAR_GRACE, "", 0);
  // The next look was scheduled while the grace was still 300000, so the whole span has to pass
  // before the new value counts. The kick then clears the failure.
  Frame(300000 + P2PAUTH_FAILURE_WAIT_MS);
  EXPECT_EQ(s_w.partyKicks, std::vector<uint64_t>{kPeer}) << "enforced once the grace is 0";
  EXPECT_EQ(Failure(kPeerSlot).accusedId, 0u);
}

// Here the local user is not the host. Mode 0 ends the game over a bad peer, mode 1 only over a
// bad host, and mode 2 just reports the host. A failure that is only reported is cleared, one that
// raises the error stays.
TEST_F(P2PAuthTest, APlainMembersReportingModes) {
  struct Case {
    int mode;
    uint64_t accusedSlot;  // the peer, or the host through a refused verdict
    bool error;
    bool kept;
  };
  const Case cases[] = {
      {0, kPeerSlot, true, true},
      {1, kPeerSlot, false, false},
      {1, kHostSlot, true, true},
      {2, kHostSlot, false, false},
  };
  for (const Case& c : cases) {
    P2PAuth_Reset();
    s_w.reports.clear();
    Dvar_SetIntByHash(P2PAUTH_DVAR_REPORT_MODE, "", c.mode);
    Start(true);
    AnswerGood(kPeer);
    Frame(16);
    // A refused verdict accuses the host; an unanswered request the member.
    P2PAuth_OnValidateAuthTicketResponse(kPeer, c.accusedSlot == kHostSlot ? 3 : 0);
    if (c.accusedSlot == kPeerSlot) {
      // Response 0 has validated the peer, so this 6 cancels a valid ticket and accuses the peer
      // itself.
      P2PAuth_OnValidateAuthTicketResponse(kPeer, 6);
    }
    Frame(16);
    // The failure sits in the peer's slot even when the host is the one accused.
    ASSERT_NE(Failure(kPeerSlot).accusedId, 0u) << c.mode;
    if (c.error) {
      Q7_EXPECT_COM_ERROR(Frame(P2PAUTH_FAILURE_WAIT_MEMBER_MS), ERR_DROP,
                          c.accusedSlot == kHostSlot ? "PLATFORM_P2PAUTH_BAD_HOST" : "PLATFORM_P2PAUTH_BAD_CLIENT");
    } else {
      Frame(P2PAUTH_FAILURE_WAIT_MEMBER_MS);
    }
    EXPECT_EQ(Failure(kPeerSlot).accusedId != 0, c.kept) << c.mode;
    ASSERT_FALSE(s_w.reports.empty()) << c.mode;
    const uint64_t accused = c.accusedSlot == kHostSlot ? kHost : kPeer;
    EXPECT_NE(s_w.reports.back().find(" " + std::to_string(accused) + " "), std::string::npos) << s_w.reports.back();
    EXPECT_NE(s_w.reports.back().find(" " + std::to_string(100 + c.accusedSlot)), std::string::npos)
        << "the accused member's session value";
  }
  // The session's key id is the first eight bytes of the host data. Once the host has been accused
  // that key counts as bad, while its neighbour does not.
  uint64_t keyId = 0;
  memcpy(&keyId, s_w.hostData, sizeof(keyId));
  EXPECT_TRUE(P2PAuth_IsSessionBad(keyId));
  EXPECT_FALSE(P2PAuth_IsSessionBad(keyId + 1));
}

// One request waits per member, and the ticket is kept with the stamp it was made for. Stamps 7,
// 7, 9 give three responses from two tickets.
TEST_F(P2PAuthTest, RequestsAreAnsweredWithTheTicketOfTheirStamp) {
  auto request = [](uint32_t stamp) {
    // Type 0 and the stamp in four bytes, low byte first. The upper two are fixed at 0, so stamps
    // here must stay below 65536.
    const uint8_t packet[5] = {0, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8), 0, 0};
    P2PAuth_ReceivePacket(kPeer, packet, sizeof(packet));
  };
  auto responses = [] {
    int n = 0;
    for (const Packet& p : s_w.packets) n += p.to == kPeer && p.bytes.size() > 3 && p.bytes[2] == 1;
    return n;
  };
  request(7);
  request(8);  // waits behind the first: ignored
  Frame(16);
  EXPECT_EQ(responses(), 1);
  EXPECT_EQ(s_w.ticketsMade, 1);
  request(7);
  Frame(16);
  EXPECT_EQ(responses(), 2);
  EXPECT_EQ(s_w.ticketsMade, 1) << "the same stamp gets the same ticket";
  request(9);
  Frame(16);
  EXPECT_EQ(s_w.ticketsMade, 2) << "a new stamp a new ticket";
  EXPECT_EQ(s_w.cancelled.size(), 1u) << "the old one is cancelled";

  // A member not in the session waits until its request is too old, then it goes unanswered.
  Session_GetGameSession()->members[kPeerSlot] = {};
  request(10);
  Frame(P2PAUTH_ANSWER_WAIT_MS);
  EXPECT_EQ(responses(), 3);
  // With the member back, only the expired request can explain the missing fourth response.
  AddMember(kPeerSlot, kPeer);
  Frame(1);
  EXPECT_EQ(responses(), 3) << "dropped after its wait";

  s_w.failTickets = true;
  request(11);
  // The ticket is made in the frame and not on receipt, so the error comes from here.
  Q7_EXPECT_COM_ERROR(Frame(16), ERR_DROP, "PLATFORM_P2PAUTH_BAD_SELF_INVALID_TICKET");
}

// The name is matched without regard to case, the id must be a valid one, and the payload must be
// exactly the four bytes of a stamp. Three or five bytes are dropped.
TEST_F(P2PAuthTest, TheConnectionlessMessagesTakeOnlyWholeMessagesFromValidIds) {
  struct Case {
    const char* name;
    uint64_t sender;
    std::vector<uint8_t> payload;
    bool waiting;
  };
  const Case cases[] = {
      {"p2pnewticketrequest", kPeer, {1, 0, 0, 0}, true},
      {"P2PNEWTICKETREQUEST", kPeer, {1, 0, 0, 0}, true},
      {"p2pnewticketrequest", 0, {1, 0, 0, 0}, false},
      {"p2pnewticketrequest", 12345, {1, 0, 0, 0}, false},
      {"p2pnewticketrequest", kPeer, {1, 0, 0}, false},
      {"p2pnewticketrequest", kPeer, {1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    P2PAuth_Reset();
    uint8_t buffer[64];
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    // The sender's id leads the message, and the payload follows it.
    MSG_WriteInt64(&msg, static_cast<int64_t>(c.sender));
    MSG_WriteData(&msg, c.payload.data(), static_cast<int>(c.payload.size()));
    MSG_BeginReading(&msg);
    Cmd_PushTokenizer(c.name, CMD_MAX_ARGV);
    // True means the name was recognized; a message dropped for its id or length still counts as
    // handled.
    EXPECT_TRUE(P2PAuth_DispatchMessage(0, NetAdr{}, &msg)) << c.name;
    Cmd_PopTokenizer();
    EXPECT_EQ(P2PAuth_GetStateForTest()->requests[0].state == 1, c.waiting) << c.name << " " << c.payload.size();
  }
  Cmd_PushTokenizer("p2psomethingelse", CMD_MAX_ARGV);
  NetMsg empty{};
  EXPECT_FALSE(P2PAuth_DispatchMessage(0, NetAdr{}, &empty));
  Cmd_PopTokenizer();

  // A response nobody asked for is ignored.
  AnswerGood(kPeer);
  EXPECT_EQ(P2PAuth_GetStateForTest()->peerTickets[0].state, P2PAUTH_TICKET_NONE);
}

TEST_F(P2PAuthTest, TheOwnTicketOfAPartyJoin) {
  uint8_t ticket[P2PAUTH_TICKET_MAX];
  uint32_t size = 0;
  EXPECT_FALSE(P2PAuth_TakeOwnTicket(ticket, &size));
  ASSERT_TRUE(P2PAuth_CreateOwnTicket(false));
  ASSERT_TRUE(P2PAuth_TakeOwnTicket(ticket, &size));
  EXPECT_EQ(size, 8u);
  EXPECT_TRUE(P2PAuth_CreateOwnTicket(true)) << "forced: the taken one is kept";
  EXPECT_EQ(s_w.ticketsMade, 1);
  // Unlike the forced call above, this replaces the taken ticket, so the count goes to 2.
  EXPECT_TRUE(P2PAuth_CreateOwnTicket(false)) << "taken and not forced: a new one";
  EXPECT_EQ(s_w.ticketsMade, 2);
  // Assigning moves the own ticket into the local tickets under the member's id, which is why a
  // second call finds none.
  EXPECT_TRUE(P2PAuth_AssignOwnTicket(kHost));
  EXPECT_FALSE(P2PAuth_AssignOwnTicket(kHost)) << "moved: nothing left to assign";
  EXPECT_EQ(P2PAuth_GetStateForTest()->localTickets[0].memberId, kHost);
}

}  // namespace
