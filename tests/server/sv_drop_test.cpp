// Leaving a slot: a client's own disconnect, kicks, silence and the end of a match, seen from
// the slot records and from what the other clients are sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/sv_client_kick.h"
#include "server/sv_drop.h"
#include "server/sv_match_fixture.h"
#include "server/sv_migration.h"

namespace {

using svtest::Cmd;
using svtest::MatchTest;
using svtest::Move;
using svtest::Player;
using svtest::Text;

// The commands form a ring, and the mask picks the right entry only while SV_MAX_RELIABLE_COMMANDS
// is a power of two. reliableSequence is the number of the newest command, not of the next free
// entry, so no subtraction is needed.
std::string LastCommand(const ServerClient* c) {
  return c->reliableCommands[c->reliableSequence & (SV_MAX_RELIABLE_COMMANDS - 1)].text;
}

// Searches everything the player's reader has collected, so a test need not know how many other
// commands came before. The text must match exactly, control bytes included.
bool Received(const Player& p, const std::string& text) {
  for (const std::string& c : p.reader.commands) {
    if (c == text) return true;
  }
  return false;
}

// The overload with parameters lets a test that restarts the match bring its own pair of players
// for each round instead of the two members.
class DropTest : public MatchTest {
 protected:
  // The host's own player, which reads every announcement, and a player on another machine.
  void SetUpPlayers(Player* host, Player* remote) {
    Connect(host);
    Enter(host);
    ConnectRemote(remote, "");
  }
  void SetUpPlayers() { SetUpPlayers(&host, &remote); }
  Player host{svtest::LoopbackAdr(), 5};
  Player remote{svtest::RemoteAdr(2, 28961), 11};
};

TEST_F(DropTest, ADisconnectIsAnnouncedAndTheZombieIsFreedAfterTwoSeconds) {
  SetUpPlayers();
  ServerClient* slot = remote.slot;
  Send(&remote, {Text(2, "disconnect"), Move({Cmd(g_svs.time)})});
  EXPECT_EQ(slot->state, CS_ZOMBIE);
  EXPECT_EQ(LastCommand(slot), "r \"EXE_DISCONNECTED\"") << "the active leaver learns why";
  Tick({&host});
  // The literal is split after \x1e because a hex escape takes in as many hex digits as follow,
  // and the E of EXE_LEFTGAME is one.
  EXPECT_TRUE(Received(host, "e \"\x1fWalker^7 \x1e" "EXE_LEFTGAME\"")) << "the others read who left";
  // Kept aside because freeing the slot sets lastPacketTime to 0, which would spoil the
  // measurement below. The 5000 ms bound ends the loop if the slot is never freed.
  const int32_t lastHeard = slot->lastPacketTime;
  while (slot->state == CS_ZOMBIE && g_svs.time - lastHeard < 5000) Tick({&host});
  EXPECT_EQ(slot->state, CS_FREE);
  EXPECT_EQ(g_svs.time - lastHeard, 2050) << "free on the first tick more than 2 s after its last packet";
  EXPECT_EQ(slot->lastPacketTime, 0);
}

// The timeout depends on the state: a connecting client has the 60 s even when the active limit is
// 30 s, while an active one is held to the shorter of the two, so 120 s and 60 s give 60 s.
TEST_F(DropTest, ASilentClientTimesOutOnTheSixthLateTick) {
  struct Case {
    const char* name;
    bool active;
    int activeTimeout;   // s
    int connectTimeout;  // s
    int32_t lateAfter;   // ms
  };
  const Case cases[] = {
      {"active", true, 30, 60, 30000},
      {"connecting", false, 30, 60, 60000},
      {"active, the connecting timeout shorter", true, 120, 60, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the match, so late ticks counted against the slot in one case cannot
    // carry over into the next.
    TearDown();
    SetUp();
    Dvar_SetIntByHash(SV_DVAR_TIMEOUT, "", c.activeTimeout);
    Dvar_SetIntByHash(SV_DVAR_CONNECT_TIMEOUT, "", c.connectTimeout);
    Player host(svtest::LoopbackAdr(), 5);
    Player remote(svtest::RemoteAdr(2, 28961), 11);
    SetUpPlayers(&host, &remote);
    ServerClient* slot = remote.slot;
    // The player has fully entered by now; setting the state back gives a connecting client
    // without a second handshake.
    if (!c.active) slot->state = CS_CONNECTED;
    const int32_t last = slot->lastPacketTime;
    // The host is made exactly as silent as the remote player, so its survival below can come only
    // from its loopback address.
    host.slot->lastPacketTime = last;
    // Ticks at 50 ms: the first late one is the first more than the timeout after the packet.
    int droppedAt = 0;
    for (int k = 1; k <= 10 && !droppedAt; k++) {
      // The clock is moved by hand and only the timeout check runs. With the 30 s limit, k = 1 is
      // 30050 ms of silence and the drop comes at k = 6, 30300 ms: five late ticks are tolerated.
      g_svs.time = last + c.lateAfter + 50 * k;
      SV_CheckTimeouts();
      if (slot->state == CS_ZOMBIE) droppedAt = k;
    }
    EXPECT_EQ(droppedAt, 6);
    EXPECT_EQ(host.slot->state, CS_ACTIVE) << "the loopback client never times out";
    if (c.active) {
      EXPECT_EQ(LastCommand(slot), "r \"EXE_TIMEDOUT\"");
    }
  }
}

TEST_F(DropTest, KicksOfTheHostAndOfOthers) {
  SetUpPlayers();
  // The name and id outputs may be null. A refused kick returns false, leaves the state alone and
  // tells the host itself why.
  EXPECT_FALSE(SV_KickClient(host.slot, nullptr, 0, nullptr, "EXE_PLAYERKICKED"));
  EXPECT_EQ(host.slot->state, CS_ACTIVE);
  EXPECT_EQ(LastCommand(host.slot), "e \"EXE_CANNOTKICKHOSTPLAYER\"");
  I_strncpy(remote.slot->name, "^1Red^7Five", SV_NAME_SIZE);
  char name[SV_NAME_SIZE] = "";
  char id[SV_PLAYER_ID_TEXT_SIZE] = "";
  // The stripped name goes only to the caller's buffer. The announcement to the host further down
  // still carries the raw name with its colour codes, closed by ^7.
  EXPECT_TRUE(SV_KickClient(remote.slot, name, sizeof(name), id, "EXE_PLAYERKICKED"));
  EXPECT_STREQ(name, "RedFive") << "colour codes are stripped";
  EXPECT_STREQ(id, svtest::kPlayerId);
  EXPECT_EQ(remote.slot->state, CS_ZOMBIE);
  EXPECT_EQ(LastCommand(remote.slot), "r \"EXE_PLAYERKICKED\"");
  EXPECT_EQ(LastCommand(host.slot), "e \"\x1f^1Red^7Five^7 \x1e" "EXE_PLAYERKICKED\"");
}

TEST_F(DropTest, QueuedKicksRunAtTheNextTimeoutCheck) {
  SetUpPlayers();
  // Kind 3 waits for 5 s of silence; the client spoke 2 s ago, so the kind is only cleared.
  remote.slot->lastPacketTime = g_svs.time - 2000;
  // A request only stores the kind in the slot; SV_CheckTimeouts later acts on it.
  SV_RequestKick(SV_ClientNumFor(remote.slot), 3, "");
  SV_CheckTimeouts();
  EXPECT_EQ(remote.slot->state, CS_ACTIVE);
  EXPECT_EQ(remote.slot->kickKind, 0u);
  SV_RequestKick(SV_ClientNumFor(remote.slot), 9, "");
  SV_CheckTimeouts();
  EXPECT_EQ(remote.slot->state, CS_ACTIVE) << "an unknown kind does nothing";
  // Kind 2 has no silence condition, so the next check drops the client although it spoke only 2 s
  // ago.
  SV_RequestKick(SV_ClientNumFor(remote.slot), 2, "");
  EXPECT_EQ(remote.slot->state, CS_ACTIVE) << "queued, not carried out";
  SV_CheckTimeouts();
  EXPECT_EQ(remote.slot->state, CS_ZOMBIE);
  EXPECT_EQ(LastCommand(remote.slot), "r \"EXE_LOSTRELIABLECOMMANDS\"");
}

TEST_F(DropTest, AMigratedSlotIsFreedAtOnceAndToldNothing) {
  SetUpPlayers();
  ServerClient* slot = remote.slot;
  slot->state = CS_MIGRATED;
  // Read before the drop: an unchanged sequence afterwards shows that no reliable command was
  // queued. The slot also skips the zombie state that the other drops go through.
  const int32_t sequence = slot->reliableSequence;
  SV_DropClient(slot, "EXE_TIMEDOUT", true);
  EXPECT_EQ(slot->state, CS_FREE);
  EXPECT_EQ(slot->reliableSequence, sequence);
}

TEST_F(DropTest, TheEndOfMatchReason) {
  EXPECT_STREQ(SV_ComputeEndReason(), "EXE_MATCHENDED");
  SV_SetMigrationCount(4);
  EXPECT_STREQ(SV_ComputeEndReason(), "EXE_MATCHENDED");
  // Five is the first count that changes the reason; four still gives the ordinary one.
  SV_SetMigrationCount(5);
  EXPECT_STREQ(SV_ComputeEndReason(), "EXE_MIGRATIONLIMIT");
  // The count is put back so that the reason recorded below is the ordinary one. Ending the match
  // is seen here as a request and a reason stored in g_sv.
  SV_SetMigrationCount(0);
  SV_EndMatchAndKill();
  EXPECT_EQ(g_sv.killRequested, 1);
  EXPECT_STREQ(g_sv.killReason, "EXE_MATCHENDED");
}

}  // namespace
