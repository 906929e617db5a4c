// User commands and the client packet: the buttons and stance keys as the builder reads them,
// the angle and selection bytes, the command ring, and packets read back off the loopback ring
// with the message readers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_connect.h"
#include "client/cl_disconnect.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "support/expect_error.h"

namespace {

constexpr int kQport = 9;

NetAdr Loopback() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  return a;
}

class ClientUserCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    Com_InitDvars();
    // The function-local static runs the client's start once per process, while the lines around
    // it run before each test.
    static const bool s_client = (CL_InitClient(), true);
    (void)s_client;
    Com_EnterErrorJumpPoint();
    // Packets left in the rings by an earlier test would otherwise turn up in this one's
    // SentPackets().
    NET_FlushServerLoopback();
    NET_ResetClientLoopback(0);
    // The zeroing comes before the init calls and Connect(); done later it would wipe what they
    // set up.
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clRuntime, 0, sizeof(g_clRuntime));
    memset(&g_clCGameTime[0], 0, sizeof(g_clCGameTime[0]));
    CL_ClearState(0);
    CL_ClearConfigstrings(0);
    CL_InitLocalClient(0);
    g_clRuntime.realtime = 5000;
    // The frame length that button fractions are measured against: a key held 8 ms gives 8 / 16 =
    // 0.5.
    g_clRuntime.frameMsec = 16;
    Connect();
  }
  // In the world of a server on the loopback address.
  static void Connect() {
    g_clLocal[0].connectionState = CA_ACTIVE;
    ClientConnection* conn = &g_clConn[0];
    conn->serverAddress = Loopback();
    // The channel works in the connection's own buffers, so this has to follow the zeroing of the
    // connection.
    Netchan_Setup(NETSRC_CLIENT, &conn->netchan, Loopback(), kQport, conn->netchanUnsent, sizeof(conn->netchanUnsent),
                  conn->netchanFragments, sizeof(conn->netchanFragments));
  }
  void TearDown() override {
    NET_FlushServerLoopback();
    Com_LeaveErrorJumpPoint();
  }

  static ClientInput& In() { return g_clInput[0]; }

  // Building uses input up: presses, extra buttons and the held time count towards one command.
  // Tests that call it twice in a row rely on this.
  static UserCmd Build() {
    UserCmd cmd;
    CL_BuildUserCmd(&cmd, 0);
    return cmd;
  }

  // Stores n commands, one 16 ms frame apart.
  static void StoreCommands(int n) {
    // Both clocks move before the store, so from a zero server time command n carries n * 16: the
    // first 16, the tenth 160.
    for (int i = 0; i < n; i++) {
      g_clCGameTime[0].serverTime += 16;
      In().frameTime += 16;
      CL_StoreNewUserCmd(0);
    }
  }
};

// A client packet read back: the raw head, then the operations of the Huffman-coded body.
struct ReadPacket {
  // The -1 here and in moveOp means nothing was read, which no byte or two-bit operation can
  // produce.
  int serverId = -1;
  int32_t messageAck = 0;
  int32_t commandAck = 0;
  std::vector<std::pair<int32_t, std::string>> texts;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> binaries;
  int moveOp = -1;
  std::vector<UserCmd> cmds;
  int32_t sample[4] = {};
  bool ended = false;
};

// Every packet the client sent to the server since the last call.
std::vector<std::vector<uint8_t>> SentPackets() {
  // Reading drains the ring, so a call whose result is dropped serves to discard packets a test
  // does not care about.
  std::vector<std::vector<uint8_t>> packets;
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  for (;;) {
    NetMsg msg;
    NetAdr from;
    MSG_Init(&msg, buffer, sizeof(buffer));
    if (!NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) break;
    // Copied out because the next pass reads into the same buffer.
    packets.emplace_back(buffer, buffer + msg.cursize);
  }
  return packets;
}

// The key and the base must equal those the writer used, or the commands decode to wrong values.
// The layout is 6 bytes of channel head, 9 raw bytes (one byte and two longs), then the compressed
// body.
ReadPacket Decode(const std::vector<uint8_t>& packet, uint32_t key, const UserCmd& base) {
  ReadPacket r;
  // Channel head: sequence and qport.
  const size_t head = 6;
  // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
  EXPECT_GE(packet.size(), head + 9);
  NetMsg raw;
  MSG_InitReadOnly(&raw, packet.data() + head, 9);
  MSG_BeginReading(&raw);
  r.serverId = MSG_ReadByte(&raw);
  r.messageAck = MSG_ReadLong(&raw);
  r.commandAck = MSG_ReadLong(&raw);
  // Static because 128 KB is a lot to put on the stack.
  static uint8_t body[0x20000];
  const int length =
      Huff_Decompress(packet.data() + head + 9, static_cast<int>(packet.size() - head - 9), body, sizeof(body));
  EXPECT_GT(length, 0);
  NetMsg msg;
  MSG_InitReadOnly(&msg, body, length);
  MSG_BeginReading(&msg);
  while (!msg.overflowed) {
    // Two bits choose the operation: 3 ends the body, 2 is a reliable command, and 0 or 1 starts
    // the moves, 1 being the form without a delta base.
    const uint32_t op = MSG_ReadBits(&msg, 2);
    if (op == 3) {
      r.ended = true;
      break;
    }
    if (op == 2) {
      const int32_t sequence = MSG_ReadLong(&msg);
      // The byte is peeked at, not read: a 1 marks binary data and is then skipped, while anything
      // else is already the first character of the text and must stay for MSG_ReadString.
      if (msg.readcount < msg.cursize && body[msg.readcount] == 1) {
        MSG_ReadByte(&msg);
        const int n = MSG_ReadShort(&msg);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        MSG_ReadData(&msg, bytes.data(), n);
        r.binaries.emplace_back(sequence, bytes);
      } else {
        r.texts.emplace_back(sequence, MSG_ReadString(&msg));
      }
      continue;
    }
    r.moveOp = static_cast<int>(op);
    const int count = MSG_ReadByte(&msg);
    UserCmd from = base;
    for (int i = 0; i < count; i++) {
      UserCmd to;
      MSG_ReadDeltaUsercmdKey(&msg, key, &from, &to);
      r.cmds.push_back(to);
      // Each command is coded against the one before it, and the first against the base, so one
      // wrong command would spoil those after it.
      from = to;
    }
    for (int32_t& w : r.sample) w = MSG_ReadLong(&msg);
  }
  EXPECT_FALSE(msg.overflowed);
  return r;
}

// Built from live connection state, so it has to be taken before a test changes the feed, the
// sequences or the last server command. The mask picks the slot in a ring of 128.
uint32_t PacketKey() {
  const ClientConnection& c = g_clConn[0];
  return static_cast<uint32_t>(c.checksumFeed) ^ static_cast<uint32_t>(c.serverMessageSequence) ^
         static_cast<uint32_t>(Com_HashStringWeighted(c.serverCommands[c.serverCommandSequence & 127], 32));
}

UserCmd SnapshotBase() {
  UserCmd base;
  MSG_UserCmdFromPlayerState(&g_clSnap[0].snap.ps, &base);
  return base;
}

ReadPacket WriteAndRead() {
  CL_WritePacket(0);
  std::vector<std::vector<uint8_t>> packets = SentPackets();
  EXPECT_EQ(packets.size(), 1u);
  // The failed count is already reported; this return keeps packets[0] from being read out of an
  // empty vector.
  if (packets.empty()) return {};
  return Decode(packets[0], PacketKey(), SnapshotBase());
}

// ---- values ----

TEST(ClientUserCmdValues, AnglesAndSelectionBytes) {
  // (u16) floor(a x 65536 / 360 + 0.5), worked by hand.
  const struct {
    float degrees;
    uint16_t units;
  } angles[] = {{0, 0}, {1, 182}, {90, 16384}, {-90, 49152}, {180, 32768}, {-0.001f, 0}, {359.99f, 65534}};
  // For example, 1 degree is 182.04 units and rounds to 182; -90 gives -16384, which wraps to
  // 49152 in 16 bits.
  for (const auto& a : angles) EXPECT_EQ(CL_AngleToShort(a.degrees), a.units) << a.degrees;
  // (floor(x x 255 + 0.5) AND 255) + 128, kept in 8 bits.
  const struct {
    float x;
    uint8_t value;
  } selects[] = {{1.0f, 127}, {0.0f, 128}, {0.5f, 0}, {0.25f, 192}};
  // For example, 0.5 gives floor(128.0) = 128, and 128 + 128 = 256 wraps to 0; 1.0 gives 255 + 128
  // = 383, which wraps to 127.
  for (const auto& s : selects) EXPECT_EQ(CL_LocationSelectByte(s.x), s.value) << s.x;
}

// ---- buttons ----

TEST_F(ClientUserCmdTest, ButtonFractionsAndTwoKeys) {
  InputButton* b = &In().buttons[CLB_FORWARD];
  In().frameTime = 1000;
  CL_ButtonPress(b, 'w', 992);
  EXPECT_TRUE(b->active && b->wasPressed);
  EXPECT_FLOAT_EQ(CL_ButtonFraction(0, b), 0.5f) << "8 ms of a 16 ms frame";
  // The second key takes the button's last free place, which is why the third finds none.
  CL_ButtonPress(b, 0x80, 1000);
  CL_ButtonPress(b, 'x', 1000);  // a third key is ignored
  CL_ButtonRelease(b, 'w', 1004);
  EXPECT_TRUE(b->active) << "the other key still holds it";
  CL_ButtonRelease(b, 'x', 1004);
  EXPECT_TRUE(b->active) << "a key that never held it does nothing";
  CL_ButtonRelease(b, 0x80, 1012);
  EXPECT_FALSE(b->active);
  In().frameTime = 1016;
  // The span runs from the last read at 1000 to the release at 1012, so 12 / 16 = 0.75 although
  // the button is already up. Reading it again gives 0, because the first read took the time.
  EXPECT_FLOAT_EQ(CL_ButtonFraction(0, b), 0.75f) << "held 12 ms since the last command";
  EXPECT_FLOAT_EQ(CL_ButtonFraction(0, b), 0.0f);
  CL_ButtonTap(b, 'w');
  EXPECT_FALSE(b->active);
  EXPECT_TRUE(b->wasPressed);
  EXPECT_FLOAT_EQ(CL_ButtonFraction(0, b), 0.5f) << "a tap counts half a frame";
}

TEST_F(ClientUserCmdTest, MovementAndButtonBits) {
  In().frameTime = 2000;
  // Held for 1000 ms against a 16 ms frame, the fraction is cut to 1, which gives the full 127;
  // moving left is the negative side.
  CL_ButtonPress(&In().buttons[CLB_FORWARD], 'w', 1000);
  CL_ButtonPress(&In().buttons[CLB_MOVELEFT], 'a', 1000);
  CL_ButtonTap(&In().buttons[CLB_ATTACK], 0x80);
  UserCmd cmd = Build();
  EXPECT_EQ(cmd.forwardmove, 127);
  EXPECT_EQ(cmd.rightmove, -127);
  EXPECT_TRUE(cmd.buttons & 0x1) << "a tap between two commands still fires";
  EXPECT_EQ(cmd.meleeChargeEnt, CL_NO_AIM_TARGET);
  cmd = Build();
  EXPECT_FALSE(cmd.buttons & 0x1) << "the press was consumed";
}

// The clock hook is a plain function with no captures, so its time has to live in a global.
uint64_t g_tapClockMs;
uint64_t TapClock() { return g_tapClockMs; }

TEST_F(ClientUserCmdTest, AMovementKeyPressedTwiceWithin250MsIsADoubleTap) {
  // One tick counts as 0.001 s, so the global is in milliseconds. The hook is removed at the end
  // of the test, or later tests would run on a clock that stands still.
  Sys_SetTimeSourceForTest(TapClock, 0.001);
  g_tapClockMs = 1000000;
  GamerProfile_ResetToDefaults(GamerProfile_Get(0));  // the double taps on, the gamepad off
  struct Step {
    int button;   // pressed for this command, -1 none
    uint32_t at;  // ms after the start
  };
  // Each step is a press, a command, a release and another command; the one with the key up makes
  // the next press a new one. The result holds the doubleTap value of each pressed command.
  auto run = [&](std::initializer_list<Step> steps) {
    std::vector<int> taps;
    const uint64_t start = g_tapClockMs;
    for (const Step& step : steps) {
      g_tapClockMs = start + step.at;
      In().frameTime = 2000;
      if (step.button >= 0) CL_ButtonPress(&In().buttons[step.button], 'k', 1000);
      taps.push_back(Build().doubleTap);
      if (step.button >= 0) CL_ButtonRelease(&In().buttons[step.button], 'k', 2000);
      Build();  // the key is up again
    }
    // Ten seconds pass between sequences, so the last tap of one cannot pair with the first of the
    // next.
    g_tapClockMs = start + 10000;
    Build();
    return taps;
  };
  EXPECT_EQ(run({{CLB_FORWARD, 0}, {CLB_FORWARD, 200}}), (std::vector<int>{0, 1}));
  // The limit is exclusive: 249 ms still pairs, 250 ms does not.
  EXPECT_EQ(run({{CLB_BACK, 0}, {CLB_BACK, 249}}), (std::vector<int>{0, 2}));
  EXPECT_EQ(run({{CLB_MOVELEFT, 0}, {CLB_MOVELEFT, 250}}), (std::vector<int>{0, 0})) << "250 ms is too late";
  EXPECT_EQ(run({{CLB_MOVERIGHT, 0}, {CLB_MOVERIGHT, 100}}), (std::vector<int>{0, 4}));
  EXPECT_EQ(run({{CLB_FORWARD, 0}, {CLB_BACK, 100}}), (std::vector<int>{0, 0})) << "two directions";
  GamerProfile_Get(0)->doubleTapDodgeEnabled = 0;
  EXPECT_EQ(run({{CLB_FORWARD, 0}, {CLB_FORWARD, 100}}), (std::vector<int>{0, 0})) << "the setting off";
  GamerProfile_Get(0)->doubleTapDodgeEnabled = 1;
  GamerProfile_Get(0)->gpadEnabled = 1;
  EXPECT_EQ(run({{CLB_FORWARD, 0}, {CLB_FORWARD, 100}}), (std::vector<int>{0, 0})) << "a gamepad player";
  GamerProfile_ResetToDefaults(GamerProfile_Get(0));
  Sys_SetTimeSourceForTest(nullptr, 0.0);
}

TEST_F(ClientUserCmdTest, StanceKeyTapsAndHolds) {
  // "+stance" pressed at 1000 and built at the given time, released before or after.
  struct Case {
    int stanceBefore;
    uint32_t buildAt;
    bool releasedFirst;
    int stanceAfter;
    uint32_t bits;  // stance bits of the command
  } cases[] = {
      {0, 1299, false, 1, 0x200},  // still a tap: crouched
      {0, 1300, false, 2, 0x100},  // a hold of 300 ms: prone
      {2, 1300, false, 0, 0},      // a hold while prone stands up
      {0, 1100, true, 1, 0x200},   // a short tap from standing crouches
      {1, 1100, true, 0, 0},       // a short tap while crouched stands up
  };
  for (const Case& c : cases) {
    // Both fields are set anew, so no row inherits the stance or the held key of the row before.
    In().stance = c.stanceBefore;
    In().stanceKeyHeld = 0;
    CL_StanceKeyDown(0, 1000);
    if (c.releasedFirst) CL_StanceKeyUp(0);
    In().frameTime = c.buildAt;
    const UserCmd cmd = Build();
    EXPECT_EQ(In().stance, c.stanceAfter) << c.stanceBefore << " at " << c.buildAt;
    // The mask covers 0x100 (prone), 0x200 (crouched) and 0x1000 (the stance key mark), so a stray
    // bit among them fails the row too.
    EXPECT_EQ(cmd.buttons & 0x1300u, c.bits) << c.stanceBefore << " at " << c.buildAt;
    // Lets go of the key in the rows that built their command with it still down.
    CL_StanceKeyUp(0);
  }
  // A held prone key wins over the toggles and marks the stance key.
  CL_ButtonPress(&In().buttons[CLB_PRONE], 'z', 1000);
  EXPECT_EQ(Build().buttons & 0x1300u, 0x1100u);
  // The held prone key shows in the command alone; the toggled stance stays as the last row left
  // it.
  EXPECT_EQ(In().stance, 0);
}

TEST_F(ClientUserCmdTest, PitchStepIsCutTo90Degrees) {
  // 1000 degrees a second over a full 1000 ms frame asks for 1000 degrees; the step is cut to 90,
  // so 10 + 90 = 100.
  Dvar_SetFloatByHash(CL_DVAR_PITCH_SPEED, "", 1000.0f);
  g_clRuntime.frameMsec = 1000;
  In().frameTime = 5000;
  In().viewAngles[0] = 10.0f;
  CL_ButtonPress(&In().buttons[CLB_LOOKDOWN], 'k', 4000);
  UserCmd cmd = Build();
  EXPECT_FLOAT_EQ(In().viewAngles[0], 100.0f) << "1000 degrees asked, 90 given";
  EXPECT_EQ(static_cast<uint16_t>(cmd.angles[0]), CL_AngleToShort(100.0f));
  Dvar_SetFloatByHash(CL_DVAR_PITCH_SPEED, "", 140.0f);
}

TEST_F(ClientUserCmdTest, StampTakesTheClientGameValues) {
  const float offset[3] = {0, 90, 0};
  CL_SetAngleOffset(0, offset);
  CL_SetWeapons(0, 0x1234, 0x56, 1);
  CL_SetExtraButtons(0, 0x40000000);
  g_clCGameTime[0].serverTime = 7777;
  UserCmd cmd = Build();
  EXPECT_EQ(cmd.serverTime, 7777);
  EXPECT_EQ(cmd.weapon, 0x1234u);
  EXPECT_EQ(cmd.offHandWeapon, 0x56u);
  // The yaw comes from the offset alone, as the view angles start at zero: 90 x 65536 / 360 =
  // 16384.
  EXPECT_EQ(static_cast<uint16_t>(cmd.angles[1]), 16384);
  EXPECT_TRUE(cmd.buttons & 0x400000);
  // Not the bit tested above: this one is bit 30, handed in through CL_SetExtraButtons, and the
  // other is bit 22.
  EXPECT_TRUE(cmd.buttons & 0x40000000);
  EXPECT_FALSE(Build().buttons & 0x40000000) << "extra buttons go into one command";
}

// ---- the command ring ----

TEST_F(ClientUserCmdTest, CommandRingKeeps128) {
  StoreCommands(200);
  ASSERT_EQ(CL_LatestUserCmdNumber(0), 200);
  UserCmd cmd;
  // With 200 stored, the ring holds 73 to 200. Number 73 still carries its time of 1168, while 72
  // has been overwritten and gives false. A number not yet stored is a drop error instead.
  EXPECT_TRUE(CL_GetUserCmd(0, 200 - 127, &cmd));
  EXPECT_EQ(cmd.serverTime, 16 * (200 - 127));
  EXPECT_FALSE(CL_GetUserCmd(0, 200 - 128, &cmd));
  Q7_EXPECT_COM_ERROR(CL_GetUserCmd(0, 201, &cmd), ERR_DROP, "CL_GetUserCmd: 201 >= 200");
  g_clLocal[0].connectionState = CA_LOADING;
  CL_StoreNewUserCmd(0);
  EXPECT_EQ(CL_LatestUserCmdNumber(0), 200) << "no command is stored while loading";
}

TEST_F(ClientUserCmdTest, PendingCommandsPastThePlayerStateAreCleared) {
  CL_ButtonPress(&In().buttons[CLB_FORWARD], 'w', 1);
  In().frameTime = 1000;
  StoreCommands(10);  // server times 16 .. 160
  // Command 6 has server time 96 and keeps its input, since equal is not later; commands 7 to 10,
  // at 112 to 160, lose theirs.
  g_clSnap[0].snap.ps.commandTime = 96;
  CL_ClearPendingUserCmds(0);
  UserCmd cmd;
  for (int n = 1; n <= 10; n++) {
    ASSERT_TRUE(CL_GetUserCmd(0, n, &cmd));
    EXPECT_EQ(cmd.forwardmove, n * 16 > 96 ? 0 : 127) << n << ": later than the player state: no input";
  }
}

// ---- packets ----

TEST_F(ClientUserCmdTest, PacketHeadCommandsAndMoves) {
  // One byte of the id goes into the head, so 0x1FF arrives as 0xFF.
  g_clConfigstrings[0].serverId = 0x1FF;
  g_clConn[0].serverMessageSequence = 41;
  g_clConn[0].serverCommandSequence = 7;
  I_strncpy(g_clConn[0].serverCommands[7], "cs 1 x", CL_COMMAND_SIZE);
  g_clConn[0].checksumFeed = 0x5EED;
  CL_AddReliableCommand(0, "say hello");
  uint8_t bytes[3] = {9, 8, 7};
  NetMsg data;
  MSG_Init(&data, bytes, sizeof(bytes));
  data.cursize = 3;
  // Text and binary commands share one sequence: the text above is number 1 and this is number 2.
  CL_AddReliableBinaryCommand(0, &data);
  // Eight more than a packet may carry, so commands 1 to 8 stay out and 9 to 40 are sent.
  StoreCommands(40);
  const ReadPacket p = WriteAndRead();
  EXPECT_EQ(p.serverId, 0xFF);
  EXPECT_EQ(p.messageAck, 41);
  EXPECT_EQ(p.commandAck, 7);
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0], (std::pair<int32_t, std::string>(1, "say hello")));
  ASSERT_EQ(p.binaries.size(), 1u);
  EXPECT_EQ(p.binaries[0].first, 2);
  EXPECT_EQ(p.binaries[0].second, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(p.moveOp, 1) << "no valid snapshot: no delta base";
  ASSERT_EQ(p.cmds.size(), 32u) << "at most 32 commands";
  EXPECT_EQ(p.cmds.back().serverTime, 40 * 16);
  EXPECT_EQ(p.cmds.front().serverTime, 9 * 16) << "the newest 32";
  EXPECT_TRUE(p.ended);
  // The record sits at the channel's outgoing sequence, which is 1 for the first packet.
  EXPECT_EQ(g_clSnap[0].outPackets[1].cmdNumber, 40);
  EXPECT_EQ(g_clSnap[0].outPackets[1].serverTime, 40 * 16);
}

TEST_F(ClientUserCmdTest, RepeatTwoCarriesTheLastThreePackets) {
  ASSERT_EQ(Dvar_GetIntByHash(CL_DVAR_PACKET_REPEAT), 2);
  // With a valid snapshot the packets may use its player state as the delta base.
  g_clSnap[0].snap.valid = 1;
  std::vector<size_t> counts;
  for (int packet = 0; packet < 5; packet++) {
    StoreCommands(5);
    counts.push_back(WriteAndRead().cmds.size());
  }
  // Each packet has its 5 new commands plus those of up to two packets before it: 5, 10, then 15
  // from there on.
  EXPECT_EQ(counts, (std::vector<size_t>{5, 10, 15, 15, 15}));
}

// A client that leaves one server for another sends the next one none of the commands it stored
// on the first: they carry the first server's clock, which the next one's may be far behind.
TEST_F(ClientUserCmdTest, AfterADisconnectPacketsCarryOnlyTheNextServersCommands) {
  // Far ahead of the second server's 3000, so a leftover command would stand out in the last
  // packet.
  g_clCGameTime[0].serverTime = 90000;
  StoreCommands(40);
  ASSERT_EQ(WriteAndRead().cmds.size(), 32u);
  CL_DisconnectLocalClient(0);
  SentPackets();  // the disconnect's own packets, to the first server
  EXPECT_EQ(CL_LatestUserCmdNumber(0), 0);
  // The disconnect took the channel down, so the client is put into the world again before it
  // stores or sends.
  Connect();
  g_clCGameTime[0].serverTime = 3000;
  StoreCommands(1);
  const ReadPacket p = WriteAndRead();
  ASSERT_EQ(p.cmds.size(), 1u);
  EXPECT_EQ(p.cmds[0].serverTime, 3016);
}

TEST_F(ClientUserCmdTest, OverflowIsAnErrorAndSendsNothing) {
  // Two long reliable commands fill the body; the moves then pass 2048 bytes.
  CL_AddReliableCommand(0, std::string(1000, 'a').c_str());
  CL_AddReliableCommand(0, std::string(1000, 'b').c_str());
  for (int i = 0; i < 40; i++) {
    // Large uneven steps in time, angle and weapons keep the deltas long and hard to compress. The
    // times add up to 1000003 x 820, which still fits in 32 bits.
    g_clCGameTime[0].serverTime += 1000003 * (i + 1);
    In().viewAngles[1] += 37.0f * static_cast<float>(i);
    CL_SetWeapons(0, 0x9E3779B9u * static_cast<uint32_t>(i + 1), 0x7F4A7C15u * static_cast<uint32_t>(i + 1), 0);
    CL_StoreNewUserCmd(0);
  }
  Q7_EXPECT_COM_ERROR(CL_WritePacket(0), ERR_DROP, "Overflow compressed msg buf in CL_WritePacket()");
  EXPECT_TRUE(SentPackets().empty());
  // The failed packet used up no sequence number.
  EXPECT_EQ(g_clConn[0].netchan.outgoingSequence, 1u);
}

TEST_F(ClientUserCmdTest, PacketsFollowTheStateAndTheRate) {
  for (int quiet : {CA_DISCONNECTED, CA_CINEMATIC, CA_LOGO, CA_SENDINGSTATS}) {
    g_clLocal[0].connectionState = quiet;
    CL_WritePacket(0);
    EXPECT_TRUE(SentPackets().empty()) << quiet;
  }
  g_clLocal[0].connectionState = CA_ACTIVE;
  EXPECT_TRUE(CL_IsPacketDue()) << "loopback: every frame";
  // The rate goes by this address, while the channel keeps its own loopback address, so the packet
  // still lands in the ring and can be drained.
  NET_SetAddressType(&g_clConn[0].serverAddress, NA_IP);
  CL_WritePacket(0);
  SentPackets();
  // 1000 / 30 is 33 in whole numbers: 32 ms after the packet nothing is due, at 33 ms the next one
  // is.
  g_clRuntime.realtime += 1000 / 30 - 1;
  EXPECT_FALSE(CL_IsPacketDue());
  g_clRuntime.realtime += 1;
  EXPECT_TRUE(CL_IsPacketDue()) << "30 packets a second";
  g_clLocal[0].connectionState = CA_CONNECTED;
  EXPECT_FALSE(CL_IsPacketDue()) << "before state 9 once a second";
  // Adds the rest of the second: 33 ms have passed, so 967 more make exactly 1000 since the last
  // packet.
  g_clRuntime.realtime += 1000 - 1000 / 30;
  EXPECT_TRUE(CL_IsPacketDue());
}

}  // namespace
