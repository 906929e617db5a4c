// Host migration on the old host: remote players on UDP sockets of 127.0.0.1 hear what the
// server sends them and answer through its packet entry, while a test clock drives the ticks.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_test_support.h"
#include "game/g_archive.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "net/net_test_peer.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_connectionless.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_migration.h"
#include "sv_test_client.h"
#include "support/expect_error.h"
#include "support/listen_server.h"
#include "online/platform/zq_memory.h"

namespace {

using svtest::TestClient;

// Milliseconds in a tick. Tick() adds it to g_svs.time as it is and to the test clock times 1000,
// since that one counts microseconds.
constexpr int32_t kTick = 50;
// Join adds the slot number, so the player in slot 1 has this id plus 1, the value the hand-over
// test expects to read back from "0migrateto".
constexpr uint64_t kPlayerIdBase = 0x0110000100000000ull;

// Microseconds, moved only by the tests themselves, so every interval they measure is exact
// however slowly the machine runs.
uint64_t s_clockUs;
uint64_t TestClock() { return s_clockUs; }

// The saved state: a byte pattern no chunk shares with its neighbours.
uint32_t s_stateSize = 5000;
// Stands in for the real state writer. The loop stops at capacity, yet the full s_stateSize is
// returned, so the sizes used here have to fit the server's buffer. The header is zeroed first so
// that the bytes after "HEAD" have a known value.
uint32_t WritePattern(uint8_t* buffer, uint32_t capacity, uint8_t* header) {
  // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts it as i grows. Bytes 0, 1200
  // and 2400, where chunks begin, come out as 0, 212 and 169, so swapped chunks show up in the
  // comparison.
  for (uint32_t i = 0; i < s_stateSize && i < capacity; i++) buffer[i] = static_cast<uint8_t>(i * 7 + i / 251);
  memset(header, 0, SV_MIGRATION_HEADER_SIZE);
  memcpy(header, "HEAD", 4);
  return s_stateSize;
}

// The expected side of the comparison. It must keep the same formula as WritePattern, or the
// received state no longer matches.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>(i * 7 + i / 251); }

// One datagram the server sent a player: its word and a reader over the fields after it.
struct Heard {
  std::string word;
  std::vector<uint8_t> packet;
  // Reads the packet anew on each call, so a test can go through the same fields more than once.
  NetMsg Fields() const { return TestClient::ReplyFields(packet); }
};

struct Player {
  nettest::UdpPeer udp;
  // A placeholder until Join knows the socket's address and replaces it with a client that has the
  // real address and qport.
  TestClient client{NetAdr{}, 0};
  // Points into g_svs.clients and is not owned. Wiping that array clears what it points to but
  // leaves the pointer itself usable.
  ServerClient* slot = nullptr;

  // Empties the socket and returns the datagrams in the order they came. What was returned or
  // dropped once is gone, so tests also call this just to discard messages they don't want to
  // count later.
  std::vector<Heard> Listen() {
    std::vector<Heard> heard;
    for (;;) {
      bool got = false;
      std::vector<uint8_t> d = udp.Receive(&got);
      if (!got) break;
      // Two bytes are cut from each end below, so this also keeps the begin and end iterators from
      // crossing. A datagram of 8 bytes leaves 4.
      if (d.size() < 8) continue;
      Heard h;
      h.packet.assign(d.begin() + 2, d.end() - 2);
      h.word = TestClient::ReplyText(h.packet);
      heard.push_back(std::move(h));
    }
    return heard;
  }
  // An answer: the word, the qport (unless another one is given) and the fields.
  void Answer(const std::string& word, const std::vector<uint8_t>& fields = {}, int qport = -1) {
    std::vector<uint8_t> bytes;
    const int q = qport < 0 ? client.qport() : qport;
    // Low byte first: qport 1001 is 0x03E9 and goes out as E9 03, ahead of the fields.
    bytes.push_back(static_cast<uint8_t>(q));
    bytes.push_back(static_cast<uint8_t>(q >> 8));
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    client.Request(word, bytes);
  }
};

// Low byte first: 300 becomes 2C 01 00 00, and -1 becomes four FF bytes, which as a reach mask has
// every bit set.
std::vector<uint8_t> Long(int32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> Short(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Takes the first part by value, so it can be extended and returned without changing the caller's
// vector.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Words(const std::vector<Heard>& heard) {
  std::vector<std::string> words;
  for (const Heard& h : heard) words.push_back(h.word);
  return words;
}

bool Contains(const std::vector<std::string>& words, const std::string& word) {
  for (const std::string& w : words) {
    if (w == word) return true;
  }
  return false;
}

// Builds a server in the game state without loading a map, then lets each test fill slots with
// Join and drive time with Tick. The globals outlive a test, so SetUp wipes them and TearDown
// takes out the hooks that point into this file.
class MigrationTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A function static, so the main thread is registered once per process although SetUp runs for
    // every test. The comma expression only gives the call a value to store.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    // Paired with Com_LeaveErrorJumpPoint in TearDown; a new early exit between the two has to
    // keep them balanced.
    Com_EnterErrorJumpPoint();
    TestServer_InitSettings();
    TestResetScriptStrings();
    Scr_ResetObjectsForTest();
    // The wipe has to come before the slots, state and time are set below, or it would clear them
    // again.
    memset(&g_svs, 0, sizeof(g_svs));
    memset(&g_sv, 0, sizeof(g_sv));
    SV_InitClientSlots();
    SV_InitConfigstrings();
    SV_ResetMigration();
    // At a count of five SV_MigrationStart refuses to begin, so migrations counted by earlier
    // tests must not carry over.
    SV_SetMigrationCount(0);
    g_sv.state = SS_GAME;
    // Game time starts at 10000 while the test clock starts at 0. They are separate clocks that
    // Tick moves by the same amount.
    g_svs.time = 10000;
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
    CmdBuf_Init();
    s_clockUs = 0;
    // The factor 1e-6 turns the clock's microseconds into seconds.
    Sys_SetTimeSourceForTest(TestClock, 1e-6);
    Sys_GetTimeMs();  // the clock's base: 0 ms from here
    // Tests change the size, so the default is restored here for the next one.
    s_stateSize = 5000;
    SV_SetMigrationStateWriterForTest(WritePattern);
    // Stops a network that may still be up, so that the memory hooks are in place before the new
    // one starts allocating.
    NET_StopPeerNetwork();
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
  }
  void TearDown() override {
    // The players' sockets are closed while the peer network they were registered with still runs.
    players_.clear();
    NET_StopPeerNetwork();
    SV_SetMigrationStateWriterForTest(nullptr);
    SV_ResetMigration();
    Sys_SetTimeSourceForTest(nullptr, 0.0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    CmdBuf_Init();
    Com_LeaveErrorJumpPoint();
    DatabaseTest::TearDown();
  }

  // A remote player in a slot, in the world unless another state is given.
  Player& Join(int slotNum, int32_t state = CS_ACTIVE) {
    auto player = std::make_unique<Player>();
    // Every socket is a new machine to the peer network.
    static uint64_t s_nextId = 100;
    // The client and the slot get the same address and qport. An answer with another qport is
    // ignored, so the two must be kept in step when either changes.
    const NetAdr adr = nettest::RegisterPeer(player->udp, s_nextId++);
    player->client = TestClient(adr, 1000 + slotNum);
    ServerClient* slot = &g_svs.clients[slotNum];
    slot->state = state;
    slot->netchan.remoteAddress = adr;
    slot->netchan.qport = 1000 + slotNum;
    slot->playerId = kPlayerIdBase + static_cast<uint64_t>(slotNum);
    snprintf(slot->name, sizeof(slot->name), "Player%d", slotNum);
    slot->lastPacketTime = g_svs.time;
    player->slot = slot;
    players_.push_back(std::move(player));
    return *players_.back();
  }

  // One tick of the migration, the clock first.
  static void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; i++) {
      // Both clocks advance before the frame runs, so a deadline kept on either one is seen in the
      // tick it falls due. Tick(4) is 200 ms.
      s_clockUs += kTick * 1000ull;
      g_svs.time += kTick;
      SV_MigrationFrame();
    }
  }

  // The candidate was asked to send test packets (what it heard is given): every other player
  // reports that it received plenty in the round asked for.
  void AnswerBandwidthTest(const Player& candidate, const std::vector<Heard>& heard) {
    // A list without "mbndstrt" causes no answers, so a test can pass in whatever a player heard,
    // tick after tick.
    for (const Heard& h : heard) {
      if (h.word != "mbndstrt") continue;
      NetMsg f = h.Fields();
      const int round = MSG_ReadShort(&f);
      for (const auto& p : players_) {
        if (p.get() == &candidate) continue;
        // The round is read from the request and sent back, which ties the report to the round
        // asked for. The report is six bytes: slot number, round, then the amount received as a
        // long, here 1 << 24 or 16777216.
        const uint8_t ids[2] = {static_cast<uint8_t>(SV_ClientNumFor(p->slot)), static_cast<uint8_t>(round)};
        p->Answer("mbndres", Cat({ids[0], ids[1]}, Long(1 << 24)));
      }
    }
  }

  // Start, every player answers with its score and mask, and the chosen host takes the header.
  void RunToChunks(const std::vector<std::pair<int32_t, int32_t>>& rates, int hostIndex) {
    // rates[i] belongs to players_[i]: first the score, then the reach mask. The pairs have to
    // make hostIndex the best score, since the choice is checked below.
    SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
    for (size_t i = 0; i < rates.size(); i++) {
      players_[i]->Listen();
      players_[i]->Answer("mrate", Cat(Long(rates[i].first), Long(rates[i].second)));
    }
    Tick();  // the choice
    // A failed ASSERT in a helper returns from the helper only. The calling test goes on, so its
    // later failures may just follow from this one.
    ASSERT_EQ(SV_MigrationNewHost(), SV_ClientNumFor(players_[hostIndex]->slot));
    AnswerBandwidthTest(*players_[hostIndex], players_[hostIndex]->Listen());
    Tick();  // the bandwidth test passes
    ASSERT_EQ(SV_MigrationStage(), MIGRATION_STAGE_HEADER);
    // Discards the header messages so that the test hears only what comes after. The "mhack"
    // answer then changes the stage at once, without a tick.
    players_[hostIndex]->Listen();
    players_[hostIndex]->Answer("mhack");
    ASSERT_EQ(SV_MigrationStage(), MIGRATION_STAGE_CHUNKS);
  }

  // Held by pointer so that the references Join returned stay valid while the vector grows. The
  // index is the order of joining, not the slot: in most tests players_[0] sits in slot 1.
  std::vector<std::unique_ptr<Player>> players_;
};

TEST_F(MigrationTest, AHandOverFromStartToMigrateTo) {
  Player& a = Join(1);
  Player& b = Join(2);
  Player& c = Join(3);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  EXPECT_TRUE(SV_IsMigrationInProgress());
  EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_ASKED);
  char text[64];
  SV_GetConfigstring(10, text, sizeof(text));
  EXPECT_STREQ(text, "0 0 0 1");
  for (Player* p : {&a, &b, &c}) {
    std::vector<Heard> heard = p->Listen();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].word, "mstart");
    NetMsg f = heard[0].Fields();
    EXPECT_EQ(MSG_ReadBits(&f, 1), 0u) << "no back-out";
  }
  // 900 reaching everyone beats 1000 that cannot reach one active player (1000 >> 1).
  a.Answer("mrate", Cat(Long(900), Long(-1)));
  // Bit n of the mask stands for slot n, so ~(1 << 3) says that b cannot reach c. That gives a
  // shift of 1, and b counts as 500 against a's 900.
  b.Answer("mrate", Cat(Long(1000), Long(~(1 << 3))));
  // A score below 0 rules c out as host but is still an answer, so the choice need not wait for c.
  c.Answer("mrate", Cat(Long(-5), Long(-1)));
  EXPECT_EQ(SV_MigrationClient(1).shift, 0);
  EXPECT_EQ(SV_MigrationClient(2).shift, 1);
  Tick();
  EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_BANDWIDTH);
  EXPECT_EQ(SV_MigrationNewHost(), 1);
  std::vector<Heard> heard = a.Listen();
  ASSERT_EQ(Words(heard), std::vector<std::string>{"mbndstrt"}) << "the candidate is asked to send test packets";
  AnswerBandwidthTest(a, heard);
  Tick();
  EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_HEADER);
  heard = a.Listen();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().word, "mhead");
  {
    NetMsg f = heard.back().Fields();
    uint8_t header[SV_MIGRATION_HEADER_SIZE];
    MSG_ReadData(&f, header, sizeof(header));
    EXPECT_FALSE(f.overflowed) << "the whole header travels";
    EXPECT_EQ(memcmp(header, "HEAD", 4), 0);
  }
  a.Answer("mhack");
  ASSERT_EQ(SV_MigrationStage(), MIGRATION_STAGE_CHUNKS);
  // 5000 bytes: 4 x 1200 and 200, one chunk a tick at an unknown upload rate.
  std::vector<std::pair<int, int>> chunks;
  std::vector<uint8_t> received(5000, 0);
  std::vector<Heard> heardByHost;
  // The bound ends the loop if the transfer gets stuck; five chunks at one a tick need far fewer
  // than 12 ticks.
  for (int t = 0; t < 12 && SV_MigrationStage() == MIGRATION_STAGE_CHUNKS; t++) {
    Tick();
    for (const Heard& h : a.Listen()) {
      // Everything is kept because listening empties the socket, and the "0migrateto" checked
      // further down reaches the host during this loop.
      heardByHost.push_back(h);
      if (h.word != "mdata") continue;
      NetMsg f = h.Fields();
      const int number = MSG_ReadShort(&f);
      const int length = MSG_ReadShort(&f);
      ASSERT_GE(number, 0);
      // Checked before the copy below, which writes at number * 1200. The last chunk just fits: 4
      // * 1200 + 200 is 5000.
      ASSERT_LE(number * 1200 + length, 5000);
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      MSG_ReadData(&f, bytes.data(), length);
      const uint32_t sum = static_cast<uint32_t>(MSG_ReadLong(&f));
      // adler32 with a null buffer returns the starting value. The sum covers the chunk's bytes,
      // not the number and length before them.
      EXPECT_EQ(sum, adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(length)));
      memcpy(received.data() + number * 1200, bytes.data(), bytes.size());
      chunks.emplace_back(number, length);
      a.Answer("mack", Short(number));
    }
  }
  const std::vector<std::pair<int, int>> expected = {{0, 1200}, {1, 1200}, {2, 1200}, {3, 1200}, {4, 200}};
  EXPECT_EQ(chunks, expected);
  for (uint32_t i = 0; i < 5000; i++) ASSERT_EQ(received[i], PatternByte(i)) << i;
  ASSERT_EQ(SV_MigrationStage(), MIGRATION_STAGE_FINISH);
  // Everyone that answered is told where to go; b and c also heard the progress.
  for (Player* p : {&a, &b}) {
    std::vector<Heard> told = p == &a ? heardByHost : p->Listen();
    std::vector<std::string> words = Words(told);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), "0migrateto");
    // The fields are packed without padding, so they must be read in this order and with these
    // widths: 2, 5, 5, 2 and 1 bits, then the 64-bit id.
    NetMsg f = told.back().Fields();
    EXPECT_EQ(MSG_ReadBits(&f, 2), 0u);
    EXPECT_EQ(MSG_ReadBits(&f, 5), 0u) << "the session's host slot";
    EXPECT_EQ(MSG_ReadBits(&f, 5), 1u) << "the new host";
    EXPECT_EQ(MSG_ReadBits(&f, 2), SV_MIGRATION_FLAG_REQUESTED);
    EXPECT_EQ(MSG_ReadBits(&f, 1), 1u);
    EXPECT_EQ(static_cast<uint64_t>(MSG_ReadInt64(&f)), kPlayerIdBase + 1);
    EXPECT_FALSE(f.overflowed);
  }
  // 200 ms later the ones that did not acknowledge hear it again; then all acknowledge.
  a.Answer("mtoack");
  Tick(4);
  EXPECT_FALSE(Contains(Words(a.Listen()), "0migrateto"));
  EXPECT_TRUE(Contains(Words(b.Listen()), "0migrateto"));
  EXPECT_EQ(SV_MigrationClient(1).acknowledged, 1);
  EXPECT_FALSE(g_sv.killRequested) << "waits for the others until the deadline";
  b.Answer("mtoack");
  c.Answer("mtoack");
  // The last acknowledgements alone do not end the match; the next frame sees that nobody is left
  // to wait for and requests the kill.
  Tick();
  EXPECT_TRUE(g_sv.killRequested);
  EXPECT_STREQ(g_sv.killReason, "EXE_MATCHENDED");
}

TEST_F(MigrationTest, StatesTravelInWholeChunks) {
  // 2400 divides evenly and must not be followed by an empty chunk, 1201 leaves a single byte
  // over, and 1 is less than one chunk.
  const struct {
    uint32_t size;
    std::vector<int> lengths;
  } cases[] = {
      {5000, {1200, 1200, 1200, 1200, 200}},
      {2400, {1200, 1200}},
      {1201, {1200, 1}},
      {1, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // SetUp runs once for all the cases, so what the last transfer left behind is cleared by hand.
    // The players go too, because RunToChunks expects players_[0] to be the one in slot 1.
    SV_ResetMigration();
    SV_SetMigrationCount(0);
    g_sv.killRequested = 0;
    players_.clear();
    s_stateSize = c.size;
    Join(1);
    Join(2);
    RunToChunks({{500, -1}, {400, -1}}, 0);
    Player& host = *players_[0];
    std::vector<int> lengths;
    for (int t = 0; t < 10 && SV_MigrationStage() == MIGRATION_STAGE_CHUNKS; t++) {
      Tick();
      for (const Heard& h : host.Listen()) {
        if (h.word != "mdata") continue;
        NetMsg f = h.Fields();
        const int number = MSG_ReadShort(&f);
        lengths.push_back(MSG_ReadShort(&f));
        host.Answer("mack", Short(number));
      }
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_FINISH);
  }
}

// Answers that must change nothing: from the wrong player, from an unknown qport, cut short,
// or naming a chunk the window does not hold.
TEST_F(MigrationTest, AnswersFromAnyoneButTheExpectedPeerAreIgnored) {
  const struct {
    const char* name;
    // 0 is the chosen host in slot 1, and 1 is the other player in slot 2.
    int from;  // player index
    const char* word;
    std::vector<uint8_t> fields;
    // -1 sends the player's own qport, 1001 or 1002; 999 belongs to neither.
    int qport;
  } cases[] = {
      {"ack from another player", 1, "mack", Short(0), -1},
      {"ack from the host's address with another qport", 0, "mack", Short(0), 999},
      {"ack cut short", 0, "mack", {0x00}, -1},
      {"ack of a chunk not in the window", 0, "mack", Short(40), -1},
      {"migrate-to ack before the finish", 0, "mtoack", {}, -1},
  };
  s_stateSize = 1200;  // one chunk: a wrongly taken ack ends the transfer
  Join(1);
  Join(2);
  RunToChunks({{500, -1}, {400, -1}}, 0);
  // Sends the only chunk, so chunk 0 is waiting for its acknowledgement when the bad answers
  // arrive.
  Tick();
  ASSERT_EQ(Words(players_[0]->Listen()).back(), "mdata");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    players_[c.from]->Answer(c.word, c.fields, c.qport);
    // Gives the server a frame in which a wrongly accepted answer would move the stage on.
    Tick();
    EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_CHUNKS);
    EXPECT_EQ(SV_MigrationClient(1).state, MIGRATION_ENTRY_ANSWERED) << "the host is still to be told";
  }
  // The same word and number from the right player end the transfer, which shows that the answers
  // above were refused for what was wrong with them.
  players_[0]->Answer("mack", Short(0));
  Tick();
  EXPECT_EQ(SV_MigrationStage(), MIGRATION_STAGE_FINISH);
}

// What a client claims about itself counts once, only as an answer to the question, and never
// makes a player who did not answer, or this machine, the new host.
TEST_F(MigrationTest, ClaimedScoresAreTakenOnlyAsAnswers) {
  Player& a = Join(1);
  Player& b = Join(2);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  a.Answer("mrate", Long(5000));                      // cut short: no mask
  EXPECT_EQ(SV_MigrationClient(1).state, MIGRATION_ENTRY_ASKED);
  a.Answer("mrate", Cat(Long(5000), Long(-1)), 7);    // unknown qport
  EXPECT_EQ(SV_MigrationClient(1).state, MIGRATION_ENTRY_ASKED);
  a.Answer("mrate", Cat(Long(100), Long(-1)));
  a.Answer("mrate", Cat(Long(1 << 30), Long(-1)));    // a second claim
  EXPECT_EQ(SV_MigrationClient(1).score, 100);
  b.Answer("mrate", Cat(Long(-1000000), Long(-1)));   // below 0: never a host
  Tick();
  EXPECT_EQ(SV_MigrationNewHost(), 1);
  EXPECT_EQ(SV_MigrationClient(1).score, 0) << "not taken twice";
}

TEST_F(MigrationTest, SilentPlayersAreGivenUpAfterFiveSendsHalfASecondApart) {
  Player& a = Join(1);
  Player& b = Join(2);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  b.Answer("mrate", Cat(Long(300), Long(-1)));
  // The first "mstart" went out inside SV_MigrationStart, at 0 ms. It is entered by hand and the
  // Listen below drops it, so the loop records only the repeats.
  std::vector<int32_t> heardAt = {0};
  a.Listen();
  // 60 ticks are 3 seconds, which leaves room after the last send at 2000 ms for the server to
  // give up and choose.
  for (int t = 0; t < 60 && SV_MigrationStage() == MIGRATION_STAGE_ASKED; t++) {
    Tick();
    for (const Heard& h : a.Listen()) {
      if (h.word == "mstart") heardAt.push_back(static_cast<int32_t>(s_clockUs / 1000));
    }
  }
  EXPECT_EQ(heardAt, (std::vector<int32_t>{0, 500, 1000, 1500, 2000}));
  EXPECT_EQ(SV_MigrationClient(1).gaveUp, 1);
  EXPECT_EQ(SV_MigrationClient(1).state, MIGRATION_ENTRY_NONE);
  EXPECT_EQ(SV_MigrationNewHost(), 2) << "chosen once the silent one was given up";
}

TEST_F(MigrationTest, ANewHostThatStopsAnsweringIsReplacedThenTheMigrationAborts) {
  const struct {
    uint32_t flags;
    const char* text;
  } cases[] = {
      {SV_MIGRATION_FLAG_REQUESTED, "disconnect EXE_MIGRATIONABORTED"},
      {SV_MIGRATION_FLAG_REQUESTED | SV_MIGRATION_FLAG_BACKOUT, "disconnect EXE_MIGRATIONABORTED_BACKOUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SV_ResetMigration();
    g_sv.killRequested = 0;
    players_.clear();
    Player& a = Join(1);
    Player& b = Join(2);
    SV_MigrationStart("", c.flags);
    a.Answer("mrate", Cat(Long(900), Long(-1)));
    b.Answer("mrate", Cat(Long(800), Long(-1)));
    int headersToA = 0;
    int headersToB = 0;
    // Both players answer the bandwidth test but never send "mhack", so each candidate fails at
    // the header stage. The limit of 200 ticks is 10 seconds.
    for (int t = 0; t < 200 && !g_sv.killRequested; t++) {
      Tick();
      const std::vector<Heard> toA = a.Listen();
      const std::vector<Heard> toB = b.Listen();
      AnswerBandwidthTest(a, toA);
      AnswerBandwidthTest(b, toB);
      for (const Heard& h : toA) headersToA += h.word == "mhead";
      for (const Heard& h : toB) headersToB += h.word == "mhead";
    }
    EXPECT_EQ(headersToA, 5);
    EXPECT_EQ(headersToB, 5) << "the second best got its chance";
    ASSERT_TRUE(g_sv.killRequested);
    EXPECT_EQ(SV_MigrationFlags() & SV_MIGRATION_FLAG_REQUESTED, SV_MIGRATION_FLAG_REQUESTED);
    EXPECT_EQ(a.slot->state, CS_ZOMBIE);
    EXPECT_EQ(b.slot->state, CS_ZOMBIE);
  }
}

TEST_F(MigrationTest, AbortedPlayersHearWhyTwice) {
  Player& a = Join(1);
  Join(2);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  // Drops the "mstart" messages sent at the start. The disconnect messages counted below arrive
  // during the ticks and stay in the socket until the end.
  a.Listen();
  players_[1]->Listen();
  // Nobody answers: both are given up and no candidate is left.
  for (int t = 0; t < 60 && !g_sv.killRequested; t++) Tick();
  ASSERT_TRUE(g_sv.killRequested);
  int told = 0;
  for (const Heard& h : a.Listen()) told += h.word == "disconnect EXE_MIGRATIONABORTED";
  EXPECT_EQ(told, 2);
}

TEST_F(MigrationTest, AMigrationThatCannotHappenEndsTheMatch) {
  // One player in the world.
  Join(1);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  EXPECT_FALSE(SV_IsMigrationInProgress());
  EXPECT_TRUE(g_sv.killRequested);
  EXPECT_STREQ(g_sv.killReason, "EXE_MATCHENDED");
  // With a kick reason the host ends with it.
  g_sv.killRequested = 0;
  Q7_EXPECT_COM_ERROR(SV_MigrationStart("EXE_KICKEDHOST", SV_MIGRATION_FLAG_REQUESTED), ERR_SERVERDISCONNECT,
                      "EXE_KICKEDHOST");
  // Five within the window, even with players enough.
  Join(2);
  g_sv.killRequested = 0;
  SV_SetMigrationCount(5);
  EXPECT_TRUE(SV_MigrationLimitReached());
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  EXPECT_FALSE(SV_IsMigrationInProgress());
  EXPECT_STREQ(g_sv.killReason, "EXE_MIGRATIONLIMIT");
  // The count is forgotten 30 s after it was set.
  s_clockUs += 30000 * 1000ull;
  SV_MigrationFrame();
  EXPECT_EQ(SV_MigrationCount(), 5);
  // The clock has stood still since the count was set, so the frame above ran at exactly 30000 ms
  // and kept it. One millisecond more is past the window. Tick is not used because its 50 ms steps
  // would miss this edge.
  s_clockUs += 1000;
  SV_MigrationFrame();
  EXPECT_EQ(SV_MigrationCount(), 0);
}

TEST_F(MigrationTest, PlayersNotYetInTheWorldAreSentAway) {
  Join(1);
  Join(2);
  Player& late = Join(3, CS_CONNECTED);
  SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
  EXPECT_EQ(late.slot->state, CS_ZOMBIE);
  const std::vector<std::string> words = Words(late.Listen());
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0], "disconnect EXE_MIGRATION_IN_PROGRESS");
  EXPECT_EQ(SV_MigrationClient(3).state, MIGRATION_ENTRY_NONE) << "not asked";
  EXPECT_EQ(SV_MigrationCount(), 1);
}

// ---- the watch over bad connections ----

class MigrationWatchTest : public MigrationTest {
 protected:
  void SetUp() override {
    MigrationTest::SetUp();
    // Ends the grace period at once, so bad ticks count from the first call. The base SetUp must
    // run before this, as it wipes g_sv and sets the time.
    g_sv.migrationGraceDeadline = g_svs.time;
  }
  // Remote players in the world with their round trips.
  void Players(const std::vector<std::vector<int32_t>>& trips) {
    for (size_t i = 0; i < trips.size(); i++) {
      // Trip list i goes to slot i + 1, leaving slot 0 empty.
      Player& p = Join(static_cast<int>(i) + 1);
      p.slot->gentity = &entity_;
      p.slot->initialSnapshotAcked = 1;
      // Entries not given stay 0, which counts as unmeasured. There is no bound check, so a list
      // must not be longer than the slot's roundTrips.
      for (size_t k = 0; k < trips[i].size(); k++) p.slot->roundTrips[k] = trips[i][k];
    }
  }
  static bool Queued() {
    // The string is built from the buffer's own length rather than up to a terminator. The newline
    // in the search makes sure the argument is exactly 0.
    return std::string(CmdBuf_GetText(), static_cast<size_t>(CmdBuf_GetLength())).find("hostmigration_start 0\n") !=
           std::string::npos;
  }
  GameEntity entity_{};
};

TEST_F(MigrationWatchTest, MedianPings) {
  // Sorted, 10, 60 and 450 have 60 in the middle, while 100 and 300 average to 200. The middle of
  // the third list is 4000, which is cut to 999.
  const struct {
    std::vector<int32_t> trips;
    int median;
  } cases[] = {
      {{100, 0, 300}, 200},        // zeros are unmeasured; the mean of the two middle ones
      {{450, 10, 60}, 60},
      {{5000, 4000, 3000}, 999},   // capped
      {{}, SV_PING_UNKNOWN},
  };
  for (const auto& c : cases) {
    players_.clear();
    // Clears the round trips of the case before; without this the empty list would still find the
    // old measurements.
    memset(g_svs.clients, 0, sizeof(g_svs.clients));
    Players({c.trips});
    SV_UpdatePingsAndMigrationWatch();
    EXPECT_EQ(g_svs.clients[1].medianPing, c.median);
  }
}

TEST_F(MigrationWatchTest, MoreThan200BadTicksOf400StartAMigration) {
  // A single measured trip is its own median, so these players have pings of 450 and 40.
  const std::vector<int32_t> bad = {450};
  const std::vector<int32_t> good = {40};
  Players({bad, bad, good});  // 2 of 3 are bad: 0.67 >= 0.51
  for (int i = 0; i < 200; i++) SV_UpdatePingsAndMigrationWatch();
  EXPECT_FALSE(Queued()) << "200 is not more than 200";
  SV_UpdatePingsAndMigrationWatch();
  EXPECT_TRUE(Queued());
}

TEST_F(MigrationWatchTest, WhatMakesATickBad) {
  const std::vector<int32_t> bad = {450};
  const std::vector<int32_t> good = {40};
  const struct {
    const char* name;
    std::vector<std::vector<int32_t>> trips;
    // g_svs.time stands still while the loop below runs, so a deadline 100000 ms ahead is never
    // reached.
    int32_t grace;  // ms past now
    bool starts;
  } cases[] = {
      {"two bad of three", {bad, bad, good}, 0, true},
      {"one bad of three", {bad, good, good}, 0, false},
      {"two counted are too few", {bad, bad}, 0, false},
      {"before the grace deadline", {bad, bad, bad}, 100000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    players_.clear();
    memset(g_svs.clients, 0, sizeof(g_svs.clients));
    // Bad ticks from one case would otherwise count towards the next, and a command still queued
    // would make Queued() true for a case that starts nothing.
    memset(g_sv.badTicks, 0, sizeof(g_sv.badTicks));
    CmdBuf_Init();
    g_sv.migrationGraceDeadline = g_svs.time + c.grace;
    Players(c.trips);
    // As many calls as the watch looks back over, so a case that is bad on every tick passes the
    // limit of 200 with plenty to spare.
    for (int i = 0; i < 400; i++) SV_UpdatePingsAndMigrationWatch();
    EXPECT_EQ(Queued(), c.starts);
  }
}

}  // namespace
