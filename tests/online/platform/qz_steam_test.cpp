/*
 * Drives the platform client with JSON messages, first handed straight to its handler and later
 * exchanged with a test service on the local machine. Peer packets are queued by
 * QZSteam_HandleMessage and reach the Receive handler only when QZSteam_ReadP2PPackets or the
 * frame pump runs, so tests check s_received after that step. The client, the game session and the
 * settings outlive a single test, which is why fixtures reset them and service tests end with
 * QZSteam_Shutdown and a blank service setting. Answers from the service come at no fixed time, so
 * those tests pump frames up to a limit until a condition holds.
 */
#include "online/platform/qz_steam.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "net/net_adr.h"
#include "net/net_test_peer.h"
#include "online/platform/live_session.h"
#include "online/platform/live_main.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/steam_apps.h"
#include "platform/platform_client.h"
#include "support/test_service.h"
#include "qz_steam_raw_link.h"

namespace {

// One packet as the handler got it. The payload is a copy, so it can be checked after the handler
// has returned.
struct Received {
  uint64_t sender;
  int kind;
  std::vector<uint8_t> payload;
};
// At file level because the handler is a plain function with no context argument. Tests have to
// clear it before they count packets.
std::vector<Received> s_received;
bool s_inGame;

void Receive(uint64_t sender, int kind, const uint8_t* payload, uint32_t size) {
  s_received.push_back({sender, kind, std::vector<uint8_t>(payload, payload + size)});
}
bool InGame() { return s_inGame; }

// The handler takes a writable buffer, so it works on a copy and the caller's text stays as it
// was.
void Handle(const std::string& message) {
  std::string text = message;
  QZSteam_HandleMessage(text.data(), static_cast<uint32_t>(text.size()));
}

// Packs three bytes into 24 bits and writes them as four characters of six bits. {0, 1, 9} gives
// the groups 0, 0, 4, 9 and so "AAEJ". Missing bytes count as zero and become '=', so {1} gives
// "AQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[n & 63] : '=';
  }
  return out;
}

// Wraps the bytes as a packet the service would relay. The default sender is one above the id the
// tests log on with, so it counts as another user.
std::string P2P(const std::vector<uint8_t>& bytes, const char* from = "76561197960287931") {
  return std::string("{\"type\":\"p2p\",\"from\":\"") + from + "\",\"channel\":0,\"data\":\"" + Base64(bytes) + "\"}";
}

class QZSteamTest : public ::testing::Test {
 protected:
  // Other tests replace the handler and the in-game query, so both are set anew here, and the
  // client returns to no user and logged off.
  void SetUp() override {
    QZSteam_SetP2PHandler(Receive);
    QZSteam_SetInGameQuery(InGame);
    s_received.clear();
    s_inGame = false;
    QZSteam_SetUserForTest(0, nullptr);
    QZSteam_SetLoggedOnForTest(false);
  }
};

TEST_F(QZSteamTest, LogOnPersonaAndOverlayMessagesSetTheClient) {
  Handle(R"({"type":"logon","steamId":"76561197960287930","persona":"Tester","loggedOn":true})");
  EXPECT_TRUE(QZSteam_IsLoggedOn());
  EXPECT_EQ(QZSteam_GetUserId(), 76561197960287930ull);
  char name[QZSTEAM_PERSONA_SIZE];
  ASSERT_TRUE(QZSteam_GetPersonaName(name, sizeof(name)));
  EXPECT_STREQ(name, "Tester");
  // Another user's change, and the local user's without the name flag, keep the name.
  Handle(R"({"type":"persona_change","steamId":"76561197960287931","flags":1,"persona":"Other"})");
  Handle(R"({"type":"persona_change","steamId":"76561197960287930","flags":2,"persona":"Nope"})");
  ASSERT_TRUE(QZSteam_GetPersonaName(name, sizeof(name)));
  EXPECT_STREQ(name, "Tester");
  Handle(R"({"type":"persona_change","steamId":"76561197960287930","flags":1,"persona":"Renamed"})");
  ASSERT_TRUE(QZSteam_GetPersonaName(name, sizeof(name)));
  EXPECT_STREQ(name, "Renamed");
  // Size 2 holds one character; size 1 is refused and the buffer untouched.
  char small[2] = {'x', 'y'};
  EXPECT_FALSE(QZSteam_GetPersonaName(small, 1));
  EXPECT_EQ(small[0], 'x');
  ASSERT_TRUE(QZSteam_GetPersonaName(small, 2));
  EXPECT_STREQ(small, "R");
  // Losing and regaining the servers changes only the logged-on state. No new log-on message is
  // needed.
  Handle(R"({"type":"servers_disconnected"})");
  EXPECT_FALSE(QZSteam_IsLoggedOn());
  Handle(R"({"type":"servers_connected"})");
  EXPECT_TRUE(QZSteam_IsLoggedOn());
  // True comes first, so the second pass shows that the overlay state is also cleared again.
  for (const bool active : {true, false}) {
    Handle(std::string(R"({"type":"overlay_activated","active":)") + (active ? "true" : "false") + "}");
    EXPECT_EQ(Live_IsOverlayActive(), active);
  }
}

TEST_F(QZSteamTest, TheLogOnCarriesTheLanguageAndTheLowViolenceAnswer) {
  struct Case {
    const char* extra;
    const char* language;
    bool lowViolence;
  } const cases[] = {
      {"", nullptr, false},  // none reported: the start keeps its own
      {R"(,"language":"german")", "german", false},
      {R"(,"language":"arabic","lowViolence":true)", "arabic", true},
      {R"(,"language":"")", nullptr, false},
  };
  // The rows share one client, so each log-on must replace the answers of the one before. The last
  // row has to clear both "arabic" and the low violence answer.
  for (const Case& c : cases) {
    Handle(std::string(R"({"type":"logon","steamId":"5","persona":"P","loggedOn":true)") + c.extra + "}");
    // EXPECT_STREQ takes two null pointers as equal, so a null in the table means that no language
    // is set.
    EXPECT_STREQ(SteamApps_GetCurrentGameLanguage(), c.language) << c.extra;
    EXPECT_EQ(SteamApps_BIsLowViolence(), c.lowViolence) << c.extra;
  }
}

TEST_F(QZSteamTest, MalformedMessagesAreDroppedAndChangeNothing) {
  Handle(R"({"type":"logon","steamId":"76561197960287930","persona":"Tester","loggedOn":true})");
  // Each row has a fault of its own, such as a missing field, a wrong type or broken Base64. Some
  // are ranges: 99999999999999999999 does not fit 64 bits, and 4294967296 is 2^32, one more than
  // 32 bits can hold.
  const char* const bad[] = {
      "",
      "[1,2]",
      "{\"type\":7}",
      "{\"kind\":\"logon\"}",
      "{\"type\":\"logon\",\"steamId\":\"12x\",\"persona\":\"Bad\",\"loggedOn\":true}",
      "{\"type\":\"logon\",\"steamId\":\"99999999999999999999\",\"persona\":\"Bad\",\"loggedOn\":true}",
      "{\"type\":\"logon\",\"steamId\":\"1\",\"persona\":5,\"loggedOn\":true}",
      "{\"type\":\"logon\",\"steamId\":\"1\",\"persona\":\"Bad\",\"loggedOn\":\"yes\"}",
      "{\"type\":\"overlay_activated\",\"active\":1}",
      "{\"type\":\"logon\",\"steamId\":\"1\",\"persona\":\"Bad\",\"loggedOn\":true,\"language\":3}",
      "{\"type\":\"logon\",\"steamId\":\"1\",\"persona\":\"Bad\",\"loggedOn\":true,\"lowViolence\":0}",
      "{\"type\":\"logon\",\"steamId\":\"1\",\"persona\":\"Bad\",\"loggedOn\":true,"
      "\"language\":\"a language name far too long to be one\"}",
      "{\"type\":\"p2p\",\"from\":\"5\",\"channel\":0,\"data\":\"AA=A\"}",
      "{\"type\":\"p2p\",\"from\":\"5\",\"channel\":0,\"data\":\"AA*A\"}",
      "{\"type\":\"p2p\",\"from\":\"5\",\"channel\":0,\"data\":\"AAA\"}",
      "{\"type\":\"p2p\",\"from\":\"5\",\"data\":\"AAAA\"}",
      "{\"type\":\"no_such_kind\"}",
      "{\"type\":\"friend\",\"steamId\":\"0\",\"persona\":\"x\",\"state\":1}",
      "{\"type\":\"friend\",\"steamId\":\"5\",\"persona\":\"x\"}",
      "{\"type\":\"friend\",\"steamId\":\"5\",\"persona\":\"x\",\"state\":1,\"gameId\":\"9x\"}",
      "{\"type\":\"friend\",\"steamId\":\"5\",\"persona\":\"x\",\"state\":1,\"lobbyId\":\"-1\"}",
      "{\"type\":\"logon\"",
      "{\"type\":\"stats\",\"stats\":{\"A\":\"1\"},\"achievements\":{}}",
      "{\"type\":\"stats\",\"stats\":{\"A\":4294967296},\"achievements\":{}}",
      "{\"type\":\"stats\",\"stats\":{},\"achievements\":{\"A\":1}}",
      "{\"type\":\"stats\",\"stats\":[],\"achievements\":{}}",
      "{\"type\":\"stats\",\"stats\":{}}",
      "{\"type\":\"stats_stored\",\"result\":\"1\"}",
  };
  for (const char* message : bad) {
    // The count must rise by exactly one per message, so a drop is neither silent nor counted
    // twice.
    const uint32_t before = QZSteam_GetDroppedCount();
    Handle(message);
    EXPECT_EQ(QZSteam_GetDroppedCount(), before + 1) << message;
  }
  // The refused log-ons name other users, so an unchanged id shows that none was applied in part.
  EXPECT_EQ(QZSteam_GetUserId(), 76561197960287930ull);
  // Delivers anything that was queued, so a broken p2p message that got through would show up
  // here.
  QZSteam_ReadP2PPackets();
  EXPECT_TRUE(s_received.empty());
}

TEST_F(QZSteamTest, AnAwardCountsAKnownStatisticElseSetsTheAchievement) {
  // KILLS and WINS become known statistics, which decides how an award of the same name is treated
  // below.
  Handle(R"({"type":"stats","stats":{"KILLS":4,"WINS":0},"achievements":{"OLD":true,"NOT_YET":false}})");
  struct Case {
    const char* name;
    int32_t kills;
    bool achieved;
  } const cases[] = {
      {"KILLS", 5, false},
      {"KILLS", 6, false},
      {"FIRST_BLOOD", 6, true},
      {"NOT_YET", 6, true},
  };
  for (const Case& c : cases) {
    QZSteam_AwardAchievement(c.name);
    int32_t kills = 0;
    ASSERT_TRUE(QZSteam_GetStat("KILLS", &kills));
    EXPECT_EQ(kills, c.kills) << c.name;
    // Awarding a statistic must not also set an achievement of that name.
    EXPECT_EQ(QZSteam_IsAchieved(c.name), c.achieved) << c.name;
    EXPECT_TRUE(QZSteam_IsStatsStorePending());
  }
  EXPECT_TRUE(QZSteam_IsAchieved("OLD"));
  // An older answer of the service keeps what this machine changed and has not stored.
  Handle(R"({"type":"stats","stats":{"KILLS":1,"WINS":3},"achievements":{}})");
  int32_t value = 0;
  ASSERT_TRUE(QZSteam_GetStat("KILLS", &value));
  // KILLS has a change not yet stored, so 6 stands against the 1 in the answer. WINS was not
  // changed here and takes the new 3.
  EXPECT_EQ(value, 6);
  ASSERT_TRUE(QZSteam_GetStat("WINS", &value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(QZSteam_IsAchieved("FIRST_BLOOD"));
  // OLD came from the service and is absent from the newer answer, so it goes. FIRST_BLOOD was set
  // here and stays.
  EXPECT_FALSE(QZSteam_IsAchieved("OLD"));
  // Without a service the store cannot go: it stays due, frame after frame.
  for (int frame = 0; frame < 3; frame++) QZSteam_RunCallbacks();
  EXPECT_TRUE(QZSteam_IsStatsStorePending());
  // A name over the room of one is refused whole, not cut.
  const std::string longName(QZSTEAM_STAT_NAME_SIZE, 'n');
  // The name has as many characters as the buffer has bytes, which leaves no room for the
  // terminator.
  EXPECT_FALSE(QZSteam_SetAchievement(longName.c_str()));
  // Looks for the name as it would be if cut to fit, to show that nothing was stored under it.
  EXPECT_FALSE(QZSteam_IsAchieved(longName.substr(0, QZSTEAM_STAT_NAME_SIZE - 1).c_str()));
  // Unlike an award, setting a statistic that the service never reported does not create anything.
  EXPECT_FALSE(QZSteam_SetStat("NO_SUCH_STAT", 1));
  QZSteam_Shutdown();
  EXPECT_FALSE(QZSteam_IsStatsStorePending());
}

TEST_F(QZSteamTest, PeerPacketsPassOnlyWithByteZeroAndAKnownKind) {
  // Two leading bytes, a zero and the kind, then the address. Kind 0 is the client's own and does
  // not reach the handler, while kind 1 does.
  std::vector<uint8_t> address(2 + QZSTEAM_PEER_ADDRESS_SIZE, 0x5A);
  address[0] = 0;
  address[1] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool passes;
  } const cases[] = {
      {"authentication message", {0, 1, 9, 8, 7}, true},
      {"address announcement (the client's own)", address, false},
      {"address of 36 bytes", std::vector<uint8_t>(address.begin(), address.end() - 1), false},
      {"byte 0 not 0", {1, 1, 9}, false},
      {"unknown kind", {0, 2, 9}, false},
      {"one byte", {0}, false},
      {"largest payload", [] { std::vector<uint8_t> b(QZSTEAM_P2P_PACKET_MAX, 3); b[0] = 0; b[1] = 1; return b; }(), true},
  };
  for (const Case& c : cases) {
    s_received.clear();
    Handle(P2P(c.bytes));
    QZSteam_ReadP2PPackets();
    // An ASSERT, since the checks below read element 0.
    ASSERT_EQ(s_received.size(), c.passes ? 1u : 0u) << c.what;
    if (!c.passes) continue;
    EXPECT_EQ(s_received[0].sender, 76561197960287931ull);
    EXPECT_EQ(s_received[0].kind, c.bytes[1]);
    // The handler gets the payload without the two leading bytes: {0, 1, 9, 8, 7} arrives as {9,
    // 8, 7}.
    EXPECT_EQ(s_received[0].payload, std::vector<uint8_t>(c.bytes.begin() + 2, c.bytes.end())) << c.what;
  }
  // Over the read buffer: discarded whole, logged as dropped.
  s_received.clear();
  const uint32_t before = QZSteam_GetDroppedCount();
  std::vector<uint8_t> huge(QZSTEAM_P2P_PACKET_MAX + 1, 0);
  // Both leading bytes are valid, so only the length can cause the drop. The last row above passed
  // at exactly the limit, and this is one byte more.
  huge[1] = 1;
  Handle(P2P(huge));
  QZSteam_ReadP2PPackets();
  EXPECT_TRUE(s_received.empty());
  EXPECT_EQ(QZSteam_GetDroppedCount(), before + 1);
}

// A member's announced address, over the stand-in peer network: "openport" goes to it only while
// the session is active.
class QZSteamAnnouncementTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    StandInNetwork::SetUp();
    // Takes out the query another test may have set, so its s_inGame cannot slow the reads here.
    QZSteam_SetInGameQuery(nullptr);
    // The peer below is registered under this same key id, which ties it to the session.
    std::memcpy(session->keyId, "\x11\x22\x33\x44\x55\x66\x77\x08", SESSION_KEY_ID_SIZE);
  }
  void TearDown() override {
    // The session is shared by the whole process, so it is made inactive and its key id cleared
    // for the tests that follow.
    session->active = 0;
    std::memset(session->keyId, 0, SESSION_KEY_ID_SIZE);
    StandInNetwork::TearDown();
  }
  // Builds an announcement, kind 0 followed by the member's address, and reads it at once so that
  // the client acts on it before this returns.
  void Announce(const nettest::UdpPeer& member) {
    std::vector<uint8_t> bytes = {0, 0};
    const std::vector<uint8_t> address = nettest::PeerAddressBytes(nettest::kLocalhost, member.port);
    bytes.insert(bytes.end(), address.begin(), address.end());
    Handle(P2P(bytes));
    QZSteam_ReadP2PPackets();
  }
  SessionData* session = Session_GetGameSession();
};

TEST_F(QZSteamAnnouncementTest, AnActiveSessionsMemberIsSentOpenPort) {
  nettest::UdpPeer member;
  uint64_t keyId = 0;
  // Copies the session's key bytes unchanged into the number Register takes, so both sides hold
  // the same bytes in memory.
  std::memcpy(&keyId, session->keyId, sizeof(keyId));
  Register(member, keyId);
  // The inactive case runs first, so its silence is checked before any "openport" has been sent.
  for (const bool active : {false, true}) {
    session->active = active ? 1 : 0;
    Announce(member);
    bool got = false;
    const std::vector<uint8_t> packet = member.Receive(&got);
    const std::string text(packet.begin(), packet.end());
    EXPECT_EQ(got, active);
    if (active) {
      // The explicit length of 13 covers four 0xFF bytes, the eight letters and the closing zero,
      // which a plain literal would lose. The search allows other bytes around the text.
      EXPECT_NE(text.find(std::string("\xff\xff\xff\xffopenport\0", 13)), std::string::npos);
    }
  }
}

TEST_F(QZSteamTest, InAGameReadsArePacedByTheInterval) {
  QZSteam_Init();  // offline: registers the interval
  Dvar* interval = Dvar_FindByHash(QZSTEAM_DVAR_P2P_READ_INTERVAL);
  ASSERT_NE(interval, nullptr);
  EXPECT_EQ(interval->current.integer, 1000);
  s_inGame = true;
  // With 0 every frame reads.
  Dvar_SetInt(interval, 0);
  // Each packet is read right after it is queued, so three in a row arrive only if no read has to
  // wait.
  for (uint8_t n = 1; n <= 3; n++) {
    Handle(P2P({0, 1, n}));
    QZSteam_ReadP2PPackets();
  }
  EXPECT_EQ(s_received.size(), 3u);
  // With the default the read after a read waits: its packet stays queued.
  Dvar_SetInt(interval, 1000);
  Handle(P2P({0, 1, 4}));
  QZSteam_ReadP2PPackets();
  Handle(P2P({0, 1, 5}));
  // This read comes too soon after the one that delivered packet 4. Packet 5 stays queued and the
  // count stops at 4.
  QZSteam_ReadP2PPackets();
  EXPECT_EQ(s_received.size(), 4u);
  // Out of a game, every frame reads whatever the interval.
  Dvar_SetInt(interval, 60000);
  s_inGame = false;
  QZSteam_ReadP2PPackets();
  ASSERT_EQ(s_received.size(), 5u);
  // The packet held back earlier arrives now, so pacing delays packets without losing them.
  EXPECT_EQ(s_received.back().payload, std::vector<uint8_t>{5});
  QZSteam_Shutdown();
}

}  // namespace

namespace {

TEST(QZSteamServiceTest, ThePlatformServiceSignsInAndRelaysAPacketBack) {
  // Held by pointer so that the test can end the service halfway and watch the client lose its
  // link.
  auto service = std::make_unique<q7test::TestService>("platform_service.py");
  ASSERT_NE(service->port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(service->port());
  const uint32_t setting = Dvar_HashName("platform_service");
  Dvar_RegisterString(setting, "platform_service", "", 0);
  // The address must be set before QZSteam_Init, which connects to the service it names.
  Dvar_SetStringByHash(setting, "platform_service", address.c_str());
  ASSERT_TRUE(QZSteam_Init());
  EXPECT_TRUE(QZSteam_IsLoggedOn());
  EXPECT_EQ(QZSteam_GetUserId(), 76561197960287930ull);
  s_received.clear();
  QZSteam_SetP2PHandler(Receive);
  QZSteam_SetInGameQuery(nullptr);
  const uint8_t packet[] = {0, 1, 0xAB, 0xCD};
  // Addressed to the user's own id, so the service sends it back and one client is enough to test
  // both directions.
  ASSERT_TRUE(QZSteam_SendP2PPacket(QZSteam_GetUserId(), packet, sizeof(packet), 2, 0));
  // An oversized packet is not sent.
  const std::vector<uint8_t> huge(QZSTEAM_P2P_PACKET_MAX + 1, 0);
  EXPECT_FALSE(QZSteam_SendP2PPacket(QZSteam_GetUserId(), huge.data(), static_cast<uint32_t>(huge.size()), 2, 0));
  // Pumps until the packet arrives. With at least a millisecond per frame, 5000 frames give it
  // about five seconds before the check below fails.
  for (int frame = 0; frame < 5000 && s_received.empty(); frame++) {
    QZSteam_RunCallbacks();
    usleep(1000);
  }
  ASSERT_EQ(s_received.size(), 1u);
  EXPECT_EQ(s_received[0].sender, 76561197960287930ull);
  EXPECT_EQ(s_received[0].payload, (std::vector<uint8_t>{0xAB, 0xCD}));
  // The user's friends came with the log-on: the other user (not linked: offline) and three more.
  EXPECT_EQ(QZSteam_GetFriendCount(), 4);
  EXPECT_STREQ(QZSteam_GetFriendPersonaName(76561197960287931ull), "Second");
  EXPECT_EQ(QZSteam_GetFriendPersonaState(76561197960287931ull), 0u);
  QZSteamFriendGame game = {};
  // An offline friend plays nothing, so the call reports false. The friend after it is in a game.
  EXPECT_FALSE(QZSteam_GetFriendGamePlayed(76561197960287931ull, &game));
  ASSERT_TRUE(QZSteam_GetFriendGamePlayed(76561197960290003ull, &game));
  EXPECT_EQ(game.gameId, 999u);
  // An overlay page asked for: the service shows it and says so.
  Live_SetOverlayActive(false);
  QZSteam_OpenUserOverlay(76561197960287931ull);
  // The overlay state was set to false just before, so only the service's message can end this
  // loop early.
  for (int frame = 0; frame < 5000 && !Live_IsOverlayActive(); frame++) {
    QZSteam_RunCallbacks();
    usleep(1000);
  }
  EXPECT_TRUE(Live_IsOverlayActive());

  // An encrypted application ticket: answers for another call are ignored, a payload that is
  // no Base64 fails the call, and the service's own answer carries the sealed data.
  const uint8_t keyData[88] = {7};
  uint32_t result = 0;
  // Starts as true so that the later check for false proves the poll wrote it.
  bool ioFailure = true;
  uint8_t ticket[QZSTEAM_APP_TICKET_MAX];
  uint32_t ticketSize = 0;
  const uint64_t first = QZSteam_RequestEncryptedAppTicket(keyData, sizeof(keyData));
  ASSERT_NE(first, 0u);
  const std::string firstText = std::to_string(first);
  // Carries the number after the pending call's. It must neither complete that call nor leave a
  // ticket behind.
  Handle("{\"type\":\"app_ticket\",\"call\":\"" + std::to_string(first + 1) + "\",\"result\":1,\"ticket\":\"AAAA\"}");
  EXPECT_FALSE(QZSteam_GetEncryptedAppTicket(ticket, sizeof(ticket), &ticketSize));
  Handle("{\"type\":\"app_ticket\",\"call\":\"" + firstText + "\",\"result\":1,\"ticket\":\"@@@@\"}");
  ASSERT_TRUE(QZSteam_PollEncryptedAppTicket(first, &result, &ioFailure));
  EXPECT_EQ(result, QZSTEAM_APP_TICKET_FAILED);
  // The answer did arrive and only its content was unusable, so the call ends with a failed result
  // and not as a transport failure.
  EXPECT_FALSE(ioFailure);
  const std::vector<uint8_t> tooMuch(QZSTEAM_APP_TICKET_DATA_MAX + 1, 1);
  // One byte over the limit is refused at once, and 0 stands for no call.
  EXPECT_EQ(QZSteam_RequestEncryptedAppTicket(tooMuch.data(), static_cast<uint32_t>(tooMuch.size())), 0u);
  const uint64_t second = QZSteam_RequestEncryptedAppTicket(keyData, sizeof(keyData));
  bool answered = false;
  // Only the poll is called here, without QZSteam_RunCallbacks, so the answer has to come in
  // without the frame pump.
  for (int frame = 0; frame < 5000 && !(answered = QZSteam_PollEncryptedAppTicket(second, &result, &ioFailure));
       frame++)
    usleep(1000);
  ASSERT_TRUE(answered);
  EXPECT_EQ(result, QZSTEAM_APP_TICKET_OK);
  ASSERT_TRUE(QZSteam_GetEncryptedAppTicket(ticket, sizeof(ticket), &ticketSize));
  EXPECT_EQ(ticketSize, 256u) << "one RSA-2048 block";
  // One byte too little room is refused even though the ticket is there.
  EXPECT_FALSE(QZSteam_GetEncryptedAppTicket(ticket, ticketSize - 1, &ticketSize));
  // A link lost only logs off.
  service.reset();
  // The client notices the lost link while it pumps, so the state may take some frames to change.
  for (int frame = 0; frame < 5000 && QZSteam_IsLoggedOn(); frame++) {
    QZSteam_RunCallbacks();
    usleep(1000);
  }
  EXPECT_FALSE(QZSteam_IsLoggedOn());
  // The user id survives the loss of the link. Only the logged-on state goes.
  EXPECT_EQ(QZSteam_GetUserId(), 76561197960287930ull);
  QZSteam_Shutdown();
  // Blanks the setting so that a later QZSteam_Init does not look for a service that has ended.
  Dvar_SetStringByHash(setting, "platform_service", "");
}

// The platform client's setting names the service.
uint32_t NameService(const q7test::TestService& service) {
  const std::string address = "127.0.0.1:" + std::to_string(service.port());
  const uint32_t setting = Dvar_HashName("platform_service");
  Dvar_RegisterString(setting, "platform_service", "", 0);
  Dvar_SetStringByHash(setting, "platform_service", address.c_str());
  // The hash is returned so that the test can blank the setting at its end.
  return setting;
}

// Statistics stored through the service: a refused store is sent again, and what was stored is
// what the user's next log-on reads.
TEST(QZSteamServiceTest, AwardsAreStoredAtTheServiceAndARefusedStoreIsRetried) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const uint32_t setting = NameService(service);
  // Pumps until the condition holds or 3000 frames have passed. It asks once more at the end, so a
  // condition met by the last frame still counts.
  auto settle = [&](auto done) {
    for (int frame = 0; frame < 3000 && !done(); frame++) {
      QZSteam_RunCallbacks();
      usleep(1000);
    }
    return done();
  };
  int32_t kills = -1;
  ASSERT_TRUE(QZSteam_Init());
  // The statistics arrive some time after the log-on, and until then QZSteam_GetStat finds none.
  // The condition also fills kills for the next check.
  ASSERT_TRUE(settle([&] { return QZSteam_GetStat("KILLS_TOTAL", &kills); }));
  EXPECT_EQ(kills, 0);
  const char* refuse[] = {"refuse", "1"};
  // Tells the service to refuse one store. It goes out before the awards, so it is in force when
  // their store arrives. The count of 1 is for name and value pairs, not strings.
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "stats_script", refuse, 1);
  QZSteam_AwardAchievement("KILLS_TOTAL");
  QZSteam_AwardAchievement("KILLS_TOTAL");
  QZSteam_AwardAchievement("ACH_FIRST_WIN");
  // The awards are on this machine only until the service has accepted a store.
  EXPECT_TRUE(QZSteam_HasUnstoredStats());
  // The first store is refused, the pump sends it again, the second is taken.
  ASSERT_TRUE(settle([&] { return !QZSteam_HasUnstoredStats(); }));
  EXPECT_FALSE(QZSteam_IsStatsStorePending());
  QZSteam_Shutdown();
  // The links take the service's users in turn: the third is the first user again.
  for (const uint64_t user : {76561197960287931ull, 76561197960287930ull}) {
    ASSERT_TRUE(QZSteam_Init());
    EXPECT_EQ(QZSteam_GetUserId(), user);
    ASSERT_TRUE(settle([&] { return QZSteam_GetStat("KILLS_TOTAL", &kills); }));
    // The two KILLS_TOTAL awards belong to the first user. The second user reads 0, so stored
    // values are kept apart by user.
    EXPECT_EQ(kills, user == 76561197960287930ull ? 2 : 0) << user;
    EXPECT_EQ(QZSteam_IsAchieved("ACH_FIRST_WIN"), user == 76561197960287930ull) << user;
    QZSteam_Shutdown();
  }
  Dvar_SetStringByHash(setting, "platform_service", "");
}

// A user's packets wait at the service until the session is accepted, and only a member of the
// game session is accepted: then what waited arrives.
TEST(QZSteamServiceTest, PacketsOfAUserOutsideTheSessionWaitUntilTheUserJoinsIt) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const uint32_t setting = NameService(service);
  ASSERT_TRUE(QZSteam_Init());
  ASSERT_EQ(QZSteam_GetUserId(), 76561197960287930ull);
  s_received.clear();
  QZSteam_SetP2PHandler(Receive);
  QZSteam_SetInGameQuery(nullptr);
  // The client linked first and took the first user, so this link gets the second. The order of
  // the two matters.
  q7test::RawLink second(service.port());  // the service's second user
  ASSERT_TRUE(second.ok());
  const uint64_t secondId = 76561197960287931ull;
  // Sends a one-byte payload of kind 1 to the client's user, so the value tells the packets apart.
  auto sendPacket = [&](uint8_t value) {
    const std::string data = Base64({0, 1, value});
    second.Send(R"({"type":"p2p_send","to":"76561197960287930","channel":0,"data":")" + data + "\"}");
  };
  // Stops as soon as enough packets are in. Where none may arrive it runs all 600 frames, which
  // gives a wrong delivery time to show.
  auto pump = [&](size_t until) {
    for (int frame = 0; frame < 600 && s_received.size() < until; frame++) {
      QZSteam_RunCallbacks();
      usleep(1000);
    }
  };
  sendPacket(1);
  pump(1);
  EXPECT_TRUE(s_received.empty()) << "not a member: the request is left unanswered";
  SessionData* game = Session_GetGameSession();
  // Puts the sender into the game session as a registered member. From then on the client may
  // accept its packets.
  game->members[0].registered = 1;
  game->members[0].playerId = secondId;
  sendPacket(2);
  pump(2);
  // Cleared before the ASSERT, which could leave the test early with the member still in the
  // shared session.
  game->members[0] = {};
  ASSERT_EQ(s_received.size(), 2u);
  EXPECT_EQ(s_received[0].sender, secondId);
  EXPECT_EQ(s_received[0].payload, std::vector<uint8_t>{1}) << "what waited comes first";
  EXPECT_EQ(s_received[1].payload, std::vector<uint8_t>{2});
  QZSteam_Shutdown();
  Dvar_SetStringByHash(setting, "platform_service", "");
}

// Session tickets judged by the service: its own kept ticket is valid, and cancelling it later
// reaches the validator; a ticket the service never kept is refused, one of the wrong form is
// refused before anything is sent.
TEST(QZSteamServiceTest, TheServiceJudgesTheSessionTicketsItKept) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const uint32_t setting = NameService(service);
  ASSERT_TRUE(QZSteam_Init());
  const uint64_t self = QZSteam_GetUserId();
  P2PAuthHooks hooks = {};
  // The only hook filled in. It answers that the lobby party is in a party.
  hooks.isLobbyPartyInParty = [] { return true; };
  P2PAuth_SetHooks(hooks);
  P2PAuth_Reset();
  // Returns nothing, so each use is followed by a check that fails if the wait ran out.
  auto settle = [&](auto done) {
    for (int frame = 0; frame < 3000 && !done(); frame++) {
      QZSteam_RunCallbacks();
      usleep(1000);
    }
  };

  uint8_t ticket[P2PAUTH_TICKET_MAX];
  uint32_t size = 0;
  const uint32_t handle = QZSteam_GetAuthSessionTicket(ticket, sizeof(ticket), &size);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(size, QZSTEAM_SESSION_TICKET_SIZE);
  // True here means only that the ticket has the right form and user. The service's verdict comes
  // later, through the callbacks.
  ASSERT_TRUE(P2PAuth_BeginSession(self, ticket, size));
  settle([&] { return P2PAuth_IsValidated(self); });
  EXPECT_TRUE(P2PAuth_IsValidated(self));
  QZSteam_CancelAuthTicket(handle);
  settle([&] { return !P2PAuth_IsValidated(self); });
  EXPECT_FALSE(P2PAuth_IsValidated(self)) << "a later cancel ends a member no longer in the session";

  // Inverting the byte is sure to change it while size and user stay right. The ticket passes the
  // local check and has to be refused by the service.
  ticket[16] ^= 0xFF;  // a nonce the service never saw
  ASSERT_TRUE(P2PAuth_BeginSession(self, ticket, size));
  // Waits for any verdict, so a ticket accepted by mistake ends the wait too and fails the next
  // check.
  settle([&] { return P2PAuth_GetSessionState(self) != P2PAUTH_SESSION_VALIDATING; });
  EXPECT_EQ(P2PAuth_GetSessionState(self), P2PAUTH_SESSION_REFUSED);

  // A game connection's ticket is one of the service's too; ending the connection cancels it.
  P2PAuth_Reset();
  const NetAdr server{};
  // Gives back the ticket's length and no handle, so the connection is later ended by a call that
  // needs none.
  const int32_t length = QZSteam_InitiateGameConnection(90000, server, ticket, sizeof(ticket));
  ASSERT_EQ(length, static_cast<int32_t>(QZSTEAM_SESSION_TICKET_SIZE));
  ASSERT_TRUE(P2PAuth_BeginSession(self, ticket, static_cast<uint32_t>(length)));
  settle([&] { return P2PAuth_IsValidated(self); });
  EXPECT_TRUE(P2PAuth_IsValidated(self));
  // Stands in for the explicit cancel above: ending the connection must make the validator drop
  // the user in the same way.
  QZSteam_TerminateGameConnection();
  settle([&] { return !P2PAuth_IsValidated(self); });
  EXPECT_FALSE(P2PAuth_IsValidated(self));
  EXPECT_EQ(QZSteam_InitiateGameConnection(90000, server, ticket, 8), 0) << "no room for the ticket";

  // Starts from no sessions, so the two refusals below come from the ticket and not from one begun
  // earlier.
  P2PAuth_Reset();
  EXPECT_FALSE(P2PAuth_BeginSession(self, ticket, size - 1)) << "not of the platform's form";
  EXPECT_FALSE(P2PAuth_BeginSession(self + 1, ticket, size)) << "names another user";
  // Takes the hook out again so that it does not answer for later tests.
  P2PAuth_SetHooks({});
  QZSteam_Shutdown();
  Dvar_SetStringByHash(setting, "platform_service", "");
}

}  // namespace
