/*
 * Plays the platform for the game server: JSON messages bring the policy, approvals, denials and
 * kicks, and the hooks expose four client slots held in s_slots. The code under test reads the
 * slots through the hooks and writes approvals and try counts back the same way, so the tests look
 * at s_slots and the command buffer for results. Passes that ask unapproved players again start
 * only once the policy has come, and run at a fixed interval of the hand-moved clock. The last
 * test swaps the injected messages for a live service and real tickets.
 */
#include "online/platform/qz_steam_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/platform/sys_time.h"
#include "net/net_adr.h"
#include "core/config/dvar.h"
#include "online/platform/qz_steam.h"
#include "platform/steam_game_server.h"
#include "support/test_service.h"

#include <unistd.h>

namespace {

uint64_t s_clockMs;
uint64_t TestClock() { return s_clockMs; }

// Four client slots: a network player, a bot, a player not yet in the world, and a free slot.
struct Slots {
  QZSteamServerSlot slots[4];
  NetAdr addresses[4];
  std::vector<int> asked;  // the slots sent "steamauthReq", in order
};
Slots s_slots;

int MaxClients() { return 4; }
// Hands out a copy, so a change made to it does not reach the slot; approvals and try counts have
// to come back through the two setters below.
bool ReadSlot(int slot, QZSteamServerSlot* out) {
  if (slot < 0 || slot >= 4) return false;
  *out = s_slots.slots[slot];
  return true;
}
void SetApproved(int slot) { s_slots.slots[slot].approved = 1; }
void SetTries(int slot, uint8_t tries) { s_slots.slots[slot].reauthTries = tries; }
void SendAuthRequest(const NetAdr& to, uint64_t) {
  for (int i = 0; i < 4; i++) {
    // Matched by pointer, not by value, because the four addresses are equal. The caller must pass
    // on the slot's own address; a copy of it would record nothing.
    if (&to == &s_slots.addresses[i]) s_slots.asked.push_back(i);
  }
}
bool s_addressKnown;
bool OwnPublicAddress(uint32_t* ip, uint16_t* port) {
  *ip = 0x0A00000B;
  *port = 27016;
  // The outputs are filled in even when the answer is false, so a caller that ignored the result
  // would take an address not yet known.
  return s_addressKnown;
}

constexpr uint64_t kPlayer = 76561197960287931ull;
constexpr uint64_t kBot = 76561197960287940ull;
constexpr uint64_t kLoading = 76561197960287941ull;

class QZSteamServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CmdBuf_Init();
    Sys_SetTimeSourceForTest(TestClock, 0.001);
    s_clockMs = 500000;
    s_slots = {};
    // The first value is the connection state: 5 is asked by the passes, 3 is not yet. The 2 in
    // the next row's second place is what marks the bot.
    s_slots.slots[0] = {5, 0, kPlayer, 0, 0, nullptr};
    s_slots.slots[1] = {5, 2, kBot, 0, 0, nullptr};
    s_slots.slots[2] = {3, 0, kLoading, 0, 0, nullptr};
    // Done after the rows are assigned, since each assignment sets its address to null.
    for (int i = 0; i < 4; i++) s_slots.slots[i].address = &s_slots.addresses[i];
    s_addressKnown = true;
    QZSteamServerHooks hooks = {};
    hooks.maxClients = MaxClients;
    hooks.readSlot = ReadSlot;
    hooks.setApproved = SetApproved;
    hooks.setReauthTries = SetTries;
    hooks.sendAuthRequest = SendAuthRequest;
    hooks.ownPublicAddress = OwnPublicAddress;
    // The hooks go in before the start and, in TearDown, come out after the stop, so the server
    // does not run without them.
    QZSteamServer_SetHooks(hooks);
    QZSteam_SetLoggedOnForTest(true);
    QZSteamServer_Start();
    ASSERT_TRUE(QZSteamServer_Exists());
  }
  void TearDown() override {
    QZSteamServer_Stop();
    QZSteamServer_SetHooks({});
    QZSteam_SetLoggedOnForTest(false);
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
  void Message(const std::string& text) {
    std::string copy = text;
    QZSteamServer_HandleMessage(copy.data(), static_cast<uint32_t>(copy.size()));
  }
  // Runs a pass and then moves the clock a full interval, so the next call is due at once.
  void Pass() {
    QZSteamServer_Reauthenticate();
    s_clockMs += QZSTEAMSERVER_REAUTH_INTERVAL_MS;
  }
};

TEST_F(QZSteamServerTest, APlayerApprovedBeforeThePolicyIsNeverAsked) {
  Message("{\"type\":\"gs_approve\",\"steamId\":\"" + std::to_string(kPlayer) + "\"}");
  EXPECT_EQ(s_slots.slots[0].approved, 1);
  // The approval came before the policy and must outlast it: five passes would be more than enough
  // to ask three times and drop.
  Message("{\"type\":\"gs_policy\"}");
  for (int i = 0; i < 5; i++) Pass();
  EXPECT_TRUE(s_slots.asked.empty());
  EXPECT_EQ(CmdBuf_GetLength(), 0);
}

TEST_F(QZSteamServerTest, AnUnapprovedPlayerIsAskedOnThreePassesAndDroppedOnTheFourth) {
  QZSteamServer_Reauthenticate();
  EXPECT_TRUE(s_slots.asked.empty()) << "no pass before the policy";
  Message("{\"type\":\"gs_policy\"}");
  QZSteamServer_Reauthenticate();
  QZSteamServer_Reauthenticate();
  EXPECT_EQ(s_slots.asked, std::vector<int>{0}) << "the bot and the loading player are skipped; 10 s apart";
  // The two calls above shared one time, so only the first asked. This stops one millisecond short
  // of the interval, and the single millisecond added below makes the second request due.
  s_clockMs += QZSTEAMSERVER_REAUTH_INTERVAL_MS - 1;
  QZSteamServer_Reauthenticate();
  EXPECT_EQ(s_slots.asked.size(), 1u);
  s_clockMs += 1;
  Pass();
  Pass();
  EXPECT_EQ(s_slots.asked, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(CmdBuf_GetLength(), 0);
  // With three requests unanswered, the fourth pass queues the drop instead of asking again.
  Pass();
  EXPECT_STREQ(CmdBuf_GetText(), "dropClient 0 PLATFORM_STEAM_CONNECT_FAIL\n");
  EXPECT_EQ(s_slots.slots[0].reauthTries, 0) << "the counter starts again after the drop";
  EXPECT_EQ(s_slots.asked.size(), 3u);
  // The platform's servers away: no passes.
  Message("{\"type\":\"gs_disconnected\"}");
  // The drop reset the counter and the interval has passed, so this pass would ask again if passes
  // still ran.
  Pass();
  EXPECT_EQ(s_slots.asked.size(), 3u);
}

// Denials and kicks share one mapping from reason to command. Reason 5 kicks, 3, 4 and 6 drop as
// denied, 14 does nothing, and the rest shown fall back to a connect failure. 4000000000 does not
// fit a signed 32-bit number, so reasons must be read as unsigned.
TEST_F(QZSteamServerTest, DenyAndKickReasonsQueueTheirCommands) {
  const struct {
    const char* kind;
    uint32_t reason;
    const char* command;
  } cases[] = {
      {"gs_deny", 14, ""},
      {"gs_deny", 5, "kickClient 0 PLATFORM_STEAM_KICK_CHEAT\n"},
      {"gs_deny", 3, "dropClient 0 PLATFORM_STEAM_AUTH_DENIED\n"},
      {"gs_kick", 4, "dropClient 0 PLATFORM_STEAM_AUTH_DENIED\n"},
      {"gs_deny", 6, "dropClient 0 PLATFORM_STEAM_AUTH_DENIED\n"},
      {"gs_deny", 2, "dropClient 0 PLATFORM_STEAM_CONNECT_FAIL\n"},
      {"gs_kick", 4000000000u, "dropClient 0 PLATFORM_STEAM_CONNECT_FAIL\n"},
  };
  for (const auto& c : cases) {
    CmdBuf_Init();
    Message(std::string("{\"type\":\"") + c.kind + "\",\"steamId\":\"" + std::to_string(kPlayer) + "\",\"reason\":\"" +
            std::to_string(c.reason) + "\"}");
    EXPECT_STREQ(CmdBuf_GetText(), c.command) << c.kind << " " << c.reason;
  }
  // A player in no slot, and a slot below the connected state, are not found.
  CmdBuf_Init();
  // State 2 is below what the lookup takes, so the denial finds nobody although the id matches.
  s_slots.slots[3] = {2, 0, 76561197960287999ull, 0, 0, &s_slots.addresses[3]};
  Message("{\"type\":\"gs_deny\",\"steamId\":\"76561197960287999\",\"reason\":\"3\"}");
  Message("{\"type\":\"gs_deny\",\"steamId\":\"1\",\"reason\":\"3\"}");
  EXPECT_EQ(CmdBuf_GetLength(), 0);
  // The loading player (state 3) is found.
  Message("{\"type\":\"gs_kick\",\"steamId\":\"" + std::to_string(kLoading) + "\",\"reason\":\"5\"}");
  EXPECT_STREQ(CmdBuf_GetText(), "kickClient 2 PLATFORM_STEAM_KICK_CHEAT\n");
}

TEST_F(QZSteamServerTest, AConnectionBeforeTheAddressIsKnownIsRefusedUntilTheNextOne) {
  s_addressKnown = false;
  Message("{\"type\":\"gs_connected\",\"steamId\":\"90000\"}");
  EXPECT_EQ(QZSteamServer_GetPublicIP(), 0u);
  // The server's id is held back together with the address, though the message carried it; the
  // next connection message sets both.
  EXPECT_EQ(QZSteamServer_GetSteamID(), 0u);
  s_addressKnown = true;
  Message("{\"type\":\"gs_connected\",\"steamId\":\"90000\"}");
  EXPECT_EQ(QZSteamServer_GetPublicIP(), 0x0A00000Bu);
  EXPECT_EQ(QZSteamServer_GetSteamID(), 90000u);
  QZSteamServer_Stop();
  EXPECT_EQ(QZSteamServer_GetPublicIP(), 0u);
  QZSteamServer_SendUserDisconnect(kPlayer);  // no server: nothing
}

TEST_F(QZSteamServerTest, MalformedGameServerMessagesAreDroppedAndChangeNothing) {
  // The reason 99999999999 is too big for 32 bits, and the last steamId is ten times the largest
  // 64-bit value. Both must be refused as numbers, not wrapped or cut short.
  for (const char* bad : {"", "[]", "{\"type\":1}", "{\"type\":\"gs_approve\"}", "{\"type\":\"gs_approve\",\"steamId\":\"x\"}",
                          "{\"type\":\"gs_deny\",\"steamId\":\"76561197960287931\"}",
                          "{\"type\":\"gs_deny\",\"steamId\":\"76561197960287931\",\"reason\":\"99999999999\"}",
                          "{\"type\":\"gs_approve\",\"steamId\":\"184467440737095516150\"}", "{\"type\":\"gs_nothing\"}"}) {
    const uint32_t before = QZSteamServer_GetDroppedCount();
    Message(bad);
    EXPECT_EQ(QZSteamServer_GetDroppedCount(), before + 1) << bad;
  }
  EXPECT_EQ(s_slots.slots[0].approved, 0);
  EXPECT_EQ(CmdBuf_GetLength(), 0);
}

// The game server's own link to a live service: connected with its policy, the player's game
// connection ticket approved; a scripted verdict kicks.
TEST_F(QZSteamServerTest, TheServiceApprovesAGameConnectionTicketAndAScriptKicks) {
  // SetUp started the server before a service was named, so it is stopped here and started again
  // once the setting and the client are ready.
  QZSteamServer_Stop();
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const uint32_t setting = Dvar_HashName("platform_service");
  Dvar_RegisterString(setting, "platform_service", "", 0);
  Dvar_SetStringByHash(setting, "platform_service", ("127.0.0.1:" + std::to_string(service.port())).c_str());
  ASSERT_TRUE(QZSteam_Init());
  // Verdicts find their slot by platform id, so the slot must carry the id the service gave this
  // user.
  s_slots.slots[0].platformId = QZSteam_GetUserId();
  QZSteamServer_Start();
  auto settle = [](auto done) {
    // Pumps both links each frame, since the ticket is made on the client's side and judged on the
    // server's. It gives up silently after 3000 frames, so the checks follow.
    for (int frame = 0; frame < 3000 && !done(); frame++) {
      SteamGameServer_RunCallbacks();
      QZSteam_RunCallbacks();
      usleep(1000);
    }
  };
  settle([] { return QZSteamServer_IsPolicyReceived(); });
  ASSERT_TRUE(QZSteamServer_IsPolicyReceived());
  EXPECT_NE(QZSteamServer_GetSteamID(), 0u);
  EXPECT_EQ(QZSteamServer_GetPublicIP(), 0x0A00000Bu);

  uint8_t ticket[2048];
  const NetAdr server{};
  int32_t size = QZSteam_InitiateGameConnection(QZSteamServer_GetSteamID(), server, ticket, sizeof(ticket));
  ASSERT_GT(size, 0);
  QZSteamServer_SendUserConnect(0, 0x0100007F, ticket, static_cast<uint32_t>(size));
  settle([] { return s_slots.slots[0].approved != 0; });
  EXPECT_EQ(s_slots.slots[0].approved, 1);

  const std::string script = "{\"type\":\"gs_script\",\"steamId\":\"" + std::to_string(QZSteam_GetUserId()) +
                             "\",\"verdict\":\"kick\",\"reason\":\"5\"}";
  // Sent on the game server's link, so the service reads it before the connect.
  ASSERT_TRUE(PlatformLink_Send(PLATFORM_LINK_GAME_SERVER, script.data(), static_cast<uint32_t>(script.size())));
  size = QZSteam_InitiateGameConnection(QZSteamServer_GetSteamID(), server, ticket, sizeof(ticket));
  QZSteamServer_SendUserConnect(0, 0x0100007F, ticket, static_cast<uint32_t>(size));
  // The slot is still approved from the first ticket, so the wait watches for the queued command
  // instead.
  settle([] { return CmdBuf_GetLength() > 0; });
  EXPECT_STREQ(CmdBuf_GetText(), "kickClient 0 PLATFORM_STEAM_KICK_CHEAT\n");
  // TearDown stops the server a second time, so a stop with nothing running has to be harmless.
  QZSteamServer_Stop();
  QZSteam_Shutdown();
}

}  // namespace
