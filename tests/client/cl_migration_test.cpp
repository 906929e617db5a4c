// A client's share of a host migration: the old host's transfer messages, the answers they
// get, and what is refused before use.

#include "client/cl_migration.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_migration.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "game/g_archive.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_signature.h"
#include "online/platform/live_session.h"

namespace {

// Feeds hand-built message bodies to the client's migration dispatcher with no network, while a
// send hook collects what the client sends back. Tests then compare the collected messages with
// the client's state, the migration buffer and the header. The transfer has a fixed order:
// "mstart" sets mode 1, "mhead" then allocates the buffer, and after that "mdata" chunks are
// stored and acknowledged. The ping tests use the same hook and also change the shared session
// member records, whose registered flag they clear themselves.
struct Sent {
  std::string name;
  std::vector<uint8_t> rest;
};
std::vector<Sent> g_sent;

// A message begins with its name as a C string, so the rest starts one byte after the first zero:
// "mack" uses 5 bytes, and a 9-byte message leaves 4 in rest. The zero must lie within size.
void Capture(const NetAdr&, const uint8_t* data, int size) {
  Sent s;
  s.name = reinterpret_cast<const char*>(data);
  const size_t used = s.name.size() + 1;
  s.rest.assign(data + used, data + size);
  g_sent.push_back(s);
}

class ClientMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    CL_SetMigrationSendHookForTest(Capture);
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    // "mstart" is taken only from a client in the game. The qport's two bytes differ, so a swapped
    // byte order would show in the answers.
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clConn[0].qport = 0x1234;
    // The buffer and the pings live outside g_clLocal, so the memset does not reach them. A buffer
    // left by an earlier test would make the next "mhead" be ignored.
    NET_FreeMigrationBuffer();
    CL_ResetMemberPings();
  }
  void TearDown() override {
    CL_SetMigrationSendHookForTest(nullptr);
    NET_FreeMigrationBuffer();
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
  }
  // Hands the payload to the client as the body of the named message.
  static void Deliver(const char* name, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> copy(payload);
    NetMsg msg{};
    MSG_InitReadOnly(&msg, copy.data(), static_cast<int>(copy.size()));
    MSG_BeginReading(&msg);
    NetAdr from{};
    // True means that the name belongs to this dispatcher, not that the content was accepted: a
    // refused chunk or a second header returns true as well. Tests see a refusal by the missing
    // answer or the unchanged state.
    EXPECT_TRUE(CL_DispatchMigrationMessage(0, name, from, &msg)) << name;
  }
  // Lays out an "mdata" body: number (2 bytes), size (2), the data, checksum (4), so 100 bytes of
  // data make 108. A size of zero or less is still written as given, with no data behind it, so
  // that a test can announce a size the client must refuse.
  static std::vector<uint8_t> Chunk(int number, int size, const uint8_t* data, uint32_t checksum) {
    std::vector<uint8_t> body(static_cast<size_t>(8 + (size > 0 ? size : 0)));
    NetMsg msg{};
    MSG_Init(&msg, body.data(), static_cast<int>(body.size()));
    MSG_WriteShort(&msg, number);
    MSG_WriteShort(&msg, size);
    if (size > 0) MSG_WriteData(&msg, data, size);
    MSG_WriteLong(&msg, static_cast<int32_t>(checksum));
    body.resize(static_cast<size_t>(msg.cursize));
    return body;
  }
  // The inner call gives Adler-32's starting value, 1, so a size of 0 also has a correct sum and
  // the "size 0" case is refused for its size alone.
  static uint32_t Adler(const uint8_t* data, int size) {
    return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(size)));
  }
  // Leaves mode 1 and an allocated buffer. The "mrate" and "mhack" answers are dropped, so a test
  // counts only the answers to its own chunks.
  static void StartTransfer() {
    Deliver("mstart", {0});
    std::vector<uint8_t> header(CL_MIGRATION_HEADER_SIZE, 0x42);
    Deliver("mhead", header);
    g_sent.clear();
  }
};

TEST_F(ClientMigrationTest, StartRatesAndHeaderAllocatesOnce) {
  Deliver("mhead", std::vector<uint8_t>(CL_MIGRATION_HEADER_SIZE, 1));
  EXPECT_EQ(NET_GetMigrationBuffer(), nullptr) << "outside mode 1";
  EXPECT_TRUE(g_sent.empty());

  // Upper case here and lower case further down: the name is matched without regard to case.
  Deliver("MSTART", {0});
  EXPECT_EQ(g_clLocal[0].migrationMode, 1u);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].name, "mrate");
  ASSERT_EQ(g_sent[0].rest.size(), 10u);  // qport, score, second value
  // Low byte first: 0x34 | 0x12 << 8 is 0x1234.
  EXPECT_EQ(g_sent[0].rest[0] | g_sent[0].rest[1] << 8, 0x1234);

  Deliver("mhead", std::vector<uint8_t>(CL_MIGRATION_HEADER_SIZE, 0x42));
  ASSERT_NE(NET_GetMigrationBuffer(), nullptr);
  EXPECT_EQ(NET_GetMigrationBuffer()[0], NET_MIGRATION_FILL_BYTE);
  EXPECT_EQ(CL_GetMigrationHeader()[0], 0x42);
  EXPECT_EQ(G_GetGameStateArchive(0)->header[CL_MIGRATION_HEADER_SIZE - 1], 0x42) << "the game's record holds it";
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].name, "mhack");
  EXPECT_EQ(g_sent[1].rest, (std::vector<uint8_t>{0x34, 0x12}));

  // The different fill, 0x43, would show an overwrite. The ignored header gets no "mhack" either,
  // so the count stays at 2.
  Deliver("mhead", std::vector<uint8_t>(CL_MIGRATION_HEADER_SIZE, 0x43));
  EXPECT_EQ(CL_GetMigrationHeader()[0], 0x42) << "a buffer is allocated already";
  EXPECT_EQ(g_sent.size(), 2u);

  // A second start sends a new rate and stays in mode 1.
  Deliver("mstart", {0});
  EXPECT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_clLocal[0].migrationMode, 1u);
}

// The client game's weapon selection rides with the movement words: saved when the transfer
// starts, back when the new host's game state came; with no migration nothing is restored.
TEST_F(ClientMigrationTest, TheWeaponSelectionIsSavedAtTheStartAndRestoredAfterward) {
  struct Case {
    const char* name;
    bool migrating;
    uint32_t restored;
  };
  const Case cases[] = {{"a migration", true, 12}, {"no migration", false, 20}};
  for (const Case& c : cases) {
    // Back to mode 0, so that the second case does not inherit the migration of the first.
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    g_clLocal[0].connectionState = CA_ACTIVE;
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    frame->weaponSelect = 12;
    if (c.migrating) Deliver("mstart", {0});
    // A value other than the saved one: 12 afterward must come from the save, and 20 means that
    // nothing was written back.
    frame->weaponSelect = 20;
    CL_RestoreMigrationState(0);
    EXPECT_EQ(frame->weaponSelect, c.restored) << c.name;
    CG_ClearWeaponSelectionMemory(0);  // as the new host's start-up takes what is held for it
    frame->weaponSelect = 0;
  }
}

TEST_F(ClientMigrationTest, ChunksOutsideTheBufferOrWithABadSumGetNoAck) {
  StartTransfer();
  std::vector<uint8_t> data(1300);
  // The pattern repeats only every 256 bytes, so data stored a few bytes off would fail the
  // comparison below.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
  // Chunk n starts at n times the chunk size, and the tail is what remains after the last whole
  // chunk. If the buffer had 3000 bytes and a chunk 1200, lastWhole would be 3000 / 1200 - 1 = 1
  // and tail 3000 - 2 * 1200 = 600.
  const int lastWhole = static_cast<int>(NET_MIGRATION_BUFFER_SIZE / CL_MIGRATION_CHUNK_SIZE) - 1;
  const int tail = static_cast<int>(NET_MIGRATION_BUFFER_SIZE - (lastWhole + 1) * CL_MIGRATION_CHUNK_SIZE);
  struct Case {
    const char* what;
    int chunk;
    int size;
    bool badSum;
    bool acked;
  };
  // Apart from the "bad checksum" row every sum is correct, so the other refusals come from the
  // size or the position. The rows with tail and tail + 1 fix the limit to the byte.
  const Case cases[] = {
      {"size 0", 0, 0, false, false},
      {"size 1201", 0, 1201, false, false},
      {"size 1200 at the last whole chunk", lastWhole, 1200, false, true},
      {"size 1200 one chunk later", lastWhole + 1, 1200, false, false},
      {"the tail of the buffer", lastWhole + 1, tail, false, true},
      {"one byte past the tail", lastWhole + 1, tail + 1, false, false},
      {"a negative chunk", -1, 10, false, false},
      {"a bad checksum", 3, 100, true, false},
      {"a first chunk", 0, 1200, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    const int n = c.size > 0 ? c.size : 0;
    Deliver("mdata", Chunk(c.chunk, c.size, data.data(), Adler(data.data(), n) + (c.badSum ? 1 : 0)));
    if (!c.acked) {
      EXPECT_TRUE(g_sent.empty());
      continue;
    }
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].name, "mack");
    ASSERT_EQ(g_sent[0].rest.size(), 4u);  // the qport, then the chunk
    EXPECT_EQ(g_sent[0].rest[0] | g_sent[0].rest[1] << 8, 0x1234);
    // The chunk number travels as 16 bits, low byte first, so the expected value is masked to the
    // same width.
    EXPECT_EQ(g_sent[0].rest[2] | g_sent[0].rest[3] << 8, c.chunk & 0xFFFF);
    EXPECT_EQ(memcmp(NET_GetMigrationBuffer() + static_cast<size_t>(c.chunk) * CL_MIGRATION_CHUNK_SIZE, data.data(),
                     static_cast<size_t>(c.size)),
              0);
  }
  // A chunk cut short is refused.
  g_sent.clear();
  // The body has 108 bytes and is cut to 50, yet its size field still announces 100, so the
  // message ends before the data does.
  std::vector<uint8_t> cut = Chunk(1, 100, data.data(), Adler(data.data(), 100));
  cut.resize(50);
  Deliver("mdata", cut);
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(ClientMigrationTest, NothingIsTakenOutsideTheTransfer) {
  g_clLocal[0].connectionState = CA_PRIMED;
  Deliver("mstart", {0});
  EXPECT_EQ(g_clLocal[0].migrationMode, 0u) << "only a client in the game starts";
  // Allocated by hand and followed by a well-formed chunk, so the silence comes from the client's
  // state and not from a missing buffer or a bad sum.
  NET_AllocMigrationBuffer();
  Deliver("mdata", Chunk(0, 4, reinterpret_cast<const uint8_t*>("abcd"), Adler(reinterpret_cast<const uint8_t*>("abcd"), 4)));
  EXPECT_TRUE(g_sent.empty());
  NetMsg msg{};
  uint8_t none[1];
  MSG_InitReadOnly(&msg, none, 0);
  MSG_BeginReading(&msg);
  NetAdr from{};
  // Called directly, because Deliver expects true and this name is not one the dispatcher takes.
  EXPECT_FALSE(CL_DispatchMigrationMessage(0, "migrateto", from, &msg));
}

TEST_F(ClientMigrationTest, PingsAndStatus) {
  // 999 is the answer with no registered member to average; it comes back at the end, once member
  // 2 has left.
  EXPECT_EQ(CL_AverageMemberPing(), 999);
  // "pinga" for a member out of range or in no session is ignored.
  Deliver("pinga", {18, 0, 0, 0, 1, 0, 0, 0});
  // The body is the member and then the echoed send time, 4 bytes each, low byte first. Member 2
  // is in range but not registered yet.
  Deliver("pinga", {2, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(CL_GetMemberRoundTrip(2), 0);
  EXPECT_EQ(CL_AverageMemberPing(), 999);

  // A registered member's first answer sets its round trip; the second averages the two.
  SessionData* session = Live_GetActiveSession();
  ASSERT_NE(session, nullptr);
  session->members[2].registered = 1;
  const uint32_t sent = Sys_GetTimeMs();
  // The client subtracts the echoed time from its clock, so an answer carrying "now - 100" reads
  // as a round trip of at least 100 ms. The real clock runs on meanwhile, hence the 5000 ms of
  // slack in the upper bounds.
  auto answer = [](uint32_t time) {
    std::vector<uint8_t> body = {2, 0, 0, 0};
    for (int i = 0; i < 4; i++) body.push_back(static_cast<uint8_t>(time >> (8 * i)));
    return body;
  };
  Deliver("pinga", answer(sent - 100));
  const int first = CL_GetMemberRoundTrip(2);
  EXPECT_GE(first, 100);
  EXPECT_LT(first, 100 + 5000);
  Deliver("pinga", answer(Sys_GetTimeMs() - 300));
  const int second = CL_GetMemberRoundTrip(2);
  // With a first value of 100, a new one of 300 gives (100 + 300) / 2 = 200.
  EXPECT_GE(second, (first + 300) / 2);
  EXPECT_LT(second, (first + 300 + 5000) / 2 + 1);
  EXPECT_EQ(CL_AverageMemberPing(), second);
  std::vector<uint8_t> wide = answer(Sys_GetTimeMs() - 1000);
  wide[1] = 1;  // member 258: its low byte is 2
  Deliver("pinga", wide);
  EXPECT_GE(CL_GetMemberRoundTrip(2), (second + 1000) / 2) << "the member is the low byte";
  session->members[2].registered = 0;
  EXPECT_EQ(CL_AverageMemberPing(), 999);

  // The status texts are translated; the sending share is the progress over 32.
  Dvar_Init();
  Loc_RegisterDvars();
  Loc_SetTranslationSourceForTest([](const char* key) -> const char* {
    if (!strcmp(key, "MP_PICKING_NEW_HOST")) return "Picking a new host";
    if (!strcmp(key, "MP_MIGRATION_SENDING")) return "Sending &&1%";
    return nullptr;
  });
  g_clLocal[0].migrationMode = 1;
  g_clLocal[0].migrationStage = 3;
  // The share sits above the low five bits: 50 << 5 | 2 is 1602, and 1602 / 32 is 50, so the 2
  // does not show.
  g_clLocal[0].migrationProgress = 50 << 5 | 2;
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "Picking a new host\nSending 50%");
  // With no source each key stands in for its text, and as the key has no "&&1" the number is gone
  // too.
  Loc_SetTranslationSourceForTest(nullptr);
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "MP_PICKING_NEW_HOST\nMP_MIGRATION_SENDING");
  // One byte of stage, then four bytes of progress, low byte first.
  Deliver("mstate", {4, 9, 0, 0, 0});
  EXPECT_EQ(g_clLocal[0].migrationStage, 4);
  EXPECT_EQ(g_clLocal[0].migrationProgress, 9);
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "MP_PICKING_NEW_HOST\nMP_MIGRATING_SESSION");
  g_clLocal[0].migrationMode = 2;
  g_clLocal[0].migrationStage = 0;
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "MP_WAITING_NEW_HOST");
  g_clLocal[0].migrationMode = 3;
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "MP_CONNECTING_NEW_HOST");
  g_clLocal[0].migrationMode = 0;
  EXPECT_STREQ(CL_GetMigrationStatusText(0), "");
  Dvar_Shutdown();
}

// Milliseconds, moved by hand; the 0.001 given along with FrameClock makes one count a thousandth
// of a second.
uint64_t g_frameClockMs;
uint64_t FrameClock() { return g_frameClockMs; }

TEST_F(ClientMigrationTest, TheFramePingsRegisteredMembersEveryTenSeconds) {
  Sys_SetTimeSourceForTest(FrameClock, 0.001);
  g_frameClockMs = 5000;
  SessionData* game = Session_GetGameSession();
  const uint8_t wasActive = game->active;
  game->active = 1;
  SessionData* session = Live_GetActiveSession();
  session->members[1].registered = 1;
  // Counts and then empties g_sent, so each call covers only the frames since the last one.
  auto pings = [] {
    int n = 0;
    for (const Sent& s : g_sent) n += s.name == "ping";
    g_sent.clear();
    return n;
  };
  CL_MigrationFrame(0);
  EXPECT_EQ(pings(), 1);
  // One millisecond short of the ten seconds; the next step completes them.
  g_frameClockMs += 9999;
  CL_MigrationFrame(0);
  EXPECT_EQ(pings(), 0);
  g_frameClockMs += 1;
  CL_MigrationFrame(0);
  EXPECT_EQ(pings(), 1);
  session->members[1].registered = 0;
  // Well past the interval, so the silence comes from the cleared member and not from the timer.
  g_frameClockMs += 20000;
  CL_MigrationFrame(0);
  EXPECT_EQ(pings(), 0) << "a member that left is not pinged";
  game->active = 0;
  session->members[1].registered = 1;
  CL_MigrationFrame(0);
  EXPECT_EQ(pings(), 0) << "no game session, no pings";
  session->members[1].registered = 0;
  // The session and the time source outlive the test, so both are put back for the tests that
  // follow.
  game->active = wasActive;
  Sys_SetTimeSourceForTest(nullptr, 0.0);
}

}  // namespace
