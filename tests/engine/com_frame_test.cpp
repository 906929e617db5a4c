// The main frame's time rules: the frame-rate cap, the three-frame smoothing, the time scale
// and the clamps, on a fake clock; and the event loop's hand-off of events.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_event.h"
#include "database/db_test_support.h"
#include "database/db_zonelist.h"
#include "server/server.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "net/net_socket.h"
#include "net/net_test_peer.h"
#include "render/frontend/r_scene.h"
#include "support/expect_error.h"

namespace {

uint32_t s_fakeNow;
uint32_t s_fakeTick;  // added on every read, so that a frame waiting on the clock can end

uint32_t FakeClock() {
  uint32_t now = s_fakeNow;
  s_fakeNow += s_fakeTick;
  return now;
}

class ComFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The packet loops take their message buffer from the scratch region.
    static const bool s_scratch = (Scratch_Init(), true);
    (void)s_scratch;
    Dvar_Init();
    Com_InitDvars();
    Dvar_SetIntByHash(COM_DVAR_MAX_FPS, "", 85);
    Dvar_SetIntByHash(COM_DVAR_FIXED_FRAME_TIME, "", 0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    CmdBuf_Init();
    Sys_ClearEvents();
    s_fakeNow = 100000;
    s_fakeTick = 0;
    Com_SetFrameClock(FakeClock);
    Com_ResetFrameState();
    Com_InitFrameTimes();
  }
  void TearDown() override { Com_SetFrameClock(nullptr); }

  // One frame body after the clock moved on by msec.
  void RunFrame(int msec) {
    s_fakeNow += static_cast<uint32_t>(msec);
    Com_FrameBody();
  }
};

struct MinFrameCase {
  int maxFps;
  float effectiveScale;
  int expected;
};

TEST(ComFrameRules, MinimumFrameMsecFromMaxFpsAndScale) {
  const MinFrameCase cases[] = {
      {0, 1.0f, 1},    {85, 1.0f, 11},    {100, 1.0f, 10},   {1, 1.0f, 1000},
      {85, 0.05f, 62}, {0, 0.05f, 62},    {10, 0.05f, 100},  {85, 0.1f, 11},
      {85, 0.09f, 35}, {85, 0.001f, 1000}, {85, 0.0f, 1000},
  };
  for (const MinFrameCase& c : cases) {
    EXPECT_EQ(Com_CalcMinFrameMsec(c.maxFps, c.effectiveScale), c.expected)
        << "fps " << c.maxFps << " scale " << c.effectiveScale;
  }
}

TEST(ComFrameRules, SmoothingOfSteady33msFrames) {
  Com_ResetFrameState();
  const int expected[] = {11, 22, 33, 36, 38, 36, 34, 33, 33, 32, 33, 33};
  for (int frame = 0; frame < 12; frame++) {
    float seconds = 0.0f;
    EXPECT_EQ(Com_SmoothFrameTime(33, 0.033f, 11, frame % 3, &seconds), expected[frame])
        << "frame " << frame;
    if (frame == 0) {
      EXPECT_NEAR(seconds, 0.011f, 1e-6f);
    }
  }
}

TEST(ComFrameRules, LongFramePassesUnsmoothedAndEmptiesItsSlot) {
  Com_ResetFrameState();
  float seconds = 0.0f;
  EXPECT_EQ(Com_SmoothFrameTime(41, 0.041f, 11, 0, &seconds), 41);
  EXPECT_FLOAT_EQ(seconds, 0.041f);
  // The sums are now {0, 40, 40}: slot 1 then holds 73 of the next 33 ms frame.
  EXPECT_EQ(Com_SmoothFrameTime(33, 0.033f, 11, 1, &seconds), (73 + 1) / 3);
}

TEST(ComFrameRules, TinyFramesReportAtLeastOneMsec) {
  Com_ResetFrameState();
  float seconds = 0.0f;
  EXPECT_EQ(Com_SmoothFrameTime(0, 0.0f, 1, 0, &seconds), 1);
}

TEST_F(ComFrameTest, FrameBodySmoothsMeasuredFrames) {
  const int expected[] = {11, 22, 33, 36, 38, 36, 34, 33, 33, 32, 33, 33};
  for (int frame = 0; frame < 12; frame++) {
    RunFrame(33);
    EXPECT_EQ(Com_GetMinFrameMsec(), 11);
    EXPECT_EQ(Com_GetFrameMsec(), expected[frame]) << "frame " << frame;
    EXPECT_EQ(Com_GetScaledFrameMsec(), expected[frame]);
  }
  EXPECT_EQ(Com_GetFrameTime(), static_cast<int32_t>(s_fakeNow));
}

TEST_F(ComFrameTest, FrameBodyCapFollowsTheSettingAndTheScale) {
  const struct {
    int maxFps;
    float timeScale;
    int expected;
  } cases[] = {{0, 1.0f, 1}, {85, 1.0f, 11}, {100, 1.0f, 10}, {85, 0.05f, 62}, {0, 0.05f, 62}};
  for (const auto& c : cases) {
    Dvar_SetIntByHash(COM_DVAR_MAX_FPS, "", c.maxFps);
    Com_SetTimeScale(c.timeScale);
    // The cap reads the scale that the previous frame applied.
    RunFrame(100);
    RunFrame(100);
    EXPECT_EQ(Com_GetMinFrameMsec(), c.expected) << "fps " << c.maxFps << " scale " << c.timeScale;
  }
}

TEST_F(ComFrameTest, MinimumFrameTimeElapsesAtTheCap) {
  RunFrame(33);  // 85 fps: 11 ms
  const struct {
    uint32_t after;
    bool elapsed;
  } cases[] = {{0, false}, {10, false}, {11, true}, {40, true}};
  const uint32_t start = s_fakeNow;
  for (const auto& c : cases) {
    s_fakeNow = start + c.after;
    EXPECT_EQ(R_FrameTimeElapsed(), c.elapsed) << c.after << " ms";
  }
}

TEST_F(ComFrameTest, FrameTimeClamps) {
  RunFrame(100000);
  EXPECT_EQ(Com_GetFrameMsec(), 5000);
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
  RunFrame(3000);
  EXPECT_EQ(Com_GetFrameMsec(), 100);
}

TEST_F(ComFrameTest, ClockSteppingBackNeverGivesANegativeFrame) {
  RunFrame(33);
  s_fakeTick = 1;
  s_fakeNow -= 5000;
  Com_FrameBody();
  EXPECT_GE(Com_GetFrameMsec(), 1);
  EXPECT_LE(Com_GetFrameMsec(), 40);
  EXPECT_GE(Com_GetScaledFrameMsec(), 1);
  // The next frames measure from the new clock value.
  s_fakeTick = 0;
  RunFrame(33);
  EXPECT_GE(Com_GetFrameMsec(), 1);
  EXPECT_LE(Com_GetFrameMsec(), 40);
}

TEST_F(ComFrameTest, HalfTimeScaleCarriesTheHalfMillisecond) {
  Com_SetTimeScale(0.5f);
  const int expected[] = {16, 17, 16, 17};
  for (int e : expected) EXPECT_EQ(Com_ScaleFrameTime(33), e);
}

TEST_F(ComFrameTest, FixedFrameTimeReplacesRealTime) {
  Dvar_SetIntByHash(COM_DVAR_FIXED_FRAME_TIME, "", 50);
  EXPECT_EQ(Com_ScaleFrameTime(7), 50);
  EXPECT_EQ(Com_ScaleFrameTime(120), 50);
  EXPECT_FLOAT_EQ(Com_GetFixedTimeScale(), 50.0f);
  Dvar_SetIntByHash(COM_DVAR_FIXED_FRAME_TIME, "", 0);
  EXPECT_FLOAT_EQ(Com_GetFixedTimeScale(), 1.0f);
  EXPECT_EQ(Com_ScaleFrameTime(7), 7);
}

TEST_F(ComFrameTest, TimeScaleRampReachesItsEndAndStops) {
  // From 1.0 to 0.5 over 100 ms of frame time: -0.005 per ms.
  Com_SetTimeScaleRamp(1.0f, 0.5f, 100);
  Com_UpdateTimeScaleRamp(40);
  EXPECT_NEAR(Com_GetTimeScaleFactor(), 0.8f, 1e-5f);
  Com_UpdateTimeScaleRamp(40);
  EXPECT_NEAR(Com_GetTimeScaleFactor(), 0.6f, 1e-5f);
  Com_UpdateTimeScaleRamp(40);
  EXPECT_FLOAT_EQ(Com_GetTimeScaleFactor(), 0.5f);
  Com_UpdateTimeScaleRamp(40);
  EXPECT_FLOAT_EQ(Com_GetTimeScaleFactor(), 0.5f);
  // Equal ends set both scales at once.
  Com_SetTimeScaleRamp(2.0f, 2.0f, 100);
  EXPECT_FLOAT_EQ(Com_GetTimeScaleFactor(), 2.0f);
  EXPECT_FLOAT_EQ(Com_ScaleSecondaryTime(0.25f), 0.5f);
}

void PushConsoleLine(const char* text) {
  size_t length = strlen(text) + 1;
  char* data = static_cast<char*>(malloc(length));
  memcpy(data, text, length);
  Sys_PushEvent(0, SE_CONSOLE, 0, 0, static_cast<uint32_t>(length), data);
}

TEST_F(ComFrameTest, EventLoopQueuesConsoleLines) {
  PushConsoleLine("quit");
  PushConsoleLine("set a b");
  Sys_PushEvent(0, SE_IGNORED, 0, 0, 0, nullptr);
  Com_EventLoop();
  EXPECT_STREQ(CmdBuf_GetText(), "quit\nset a b\n");
  EXPECT_EQ(Sys_EventCount(), 0);
}

TEST_F(ComFrameTest, EventLoopBadTypeIsFatal) {
  ComErrorJumpPoint jumpPoint;
  Sys_PushEvent(0, 9, 0, 0, 0, nullptr);
  Q7_EXPECT_COM_ERROR(Com_EventLoop(), ERR_FATAL, "Com_EventLoop: bad event type 9");
}

}  // namespace

namespace {

// Key codes of the disk-cache reset gesture's pairs (gamepad, keyboard).
constexpr int kLeft[2] = {22, 156};
constexpr int kRight[2] = {23, 157};
constexpr int kUp[2] = {20, 154};
constexpr int kDown[2] = {21, 155};
constexpr int kLStick[2] = {16, 164};
constexpr int kRStick[2] = {17, 163};
const int* const kGesture[14] = {kLeft, kLeft, kRight, kRight, kUp, kUp, kDown,
                                 kDown, kLeft, kRight, kUp, kDown, kLStick, kRStick};

int s_keyDown = -1;  // the one key held this frame, -1 for none
bool OneKeyDown(int key) { return key == s_keyDown; }

struct GestureFrame {
  int key;       // -1: nothing held
  uint32_t gap;  // ms since the frame before
};

// The gesture as frames: each step's key pressed for one frame then released, 50 ms apart.
// The keyboard key of a pair when keyboard is set, else the gamepad key.
std::vector<GestureFrame> Gesture(bool keyboard) {
  std::vector<GestureFrame> frames;
  for (const int* pair : kGesture) {
    frames.push_back({pair[keyboard ? 1 : 0], 50});
    frames.push_back({-1, 50});
  }
  return frames;
}

struct GestureCase {
  const char* name;
  std::vector<GestureFrame> frames;
  bool completes;
};

}  // namespace

// Fourteen presses in order, none more than a second after the last advance, complete the
// gesture on the last press; a pause, a wrong key or a missing release breaks it.
TEST(ComFrameRules, DiskCacheResetGesture) {
  std::vector<GestureFrame> mixed = Gesture(false);
  for (size_t i = 0; i < mixed.size(); i += 4) mixed[i].key = kGesture[i / 2][1];
  std::vector<GestureFrame> slowButInTime = Gesture(true);
  slowButInTime[14].gap = 950;  // the eighth press, 1000 ms after the seventh
  std::vector<GestureFrame> tooSlow = Gesture(true);
  tooSlow[14].gap = 1000;  // 1050 ms after the seventh press
  std::vector<GestureFrame> wrongKey = Gesture(true);
  wrongKey[4].key = kUp[1];  // the third step wants right
  std::vector<GestureFrame> heldThrough = Gesture(true);
  // Left held over three frames instead of pressed twice: one press only.
  heldThrough[1].key = kLeft[1];
  std::vector<GestureFrame> heldThenPressed = Gesture(true);
  // The first left stays down for a while before its release; the second press still counts.
  heldThenPressed.insert(heldThenPressed.begin() + 1, {{kLeft[1], 50}, {kLeft[1], 50}});

  const GestureCase cases[] = {
      {"keyboard keys", Gesture(true), true},
      {"gamepad keys", Gesture(false), true},
      {"gamepad and keyboard mixed", mixed, true},
      {"1000 ms between two presses", slowButInTime, true},
      {"1050 ms between two presses", tooSlow, false},
      {"a wrong key", wrongKey, false},
      {"a key held instead of pressed twice", heldThrough, false},
      {"a key held for a while before its release", heldThenPressed, true},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Com_ResetFrameState();
    uint32_t now = 5000;
    int completions = 0;
    int lastPress = -1;
    for (size_t i = 0; i < c.frames.size(); i++) {
      if (c.frames[i].key >= 0) lastPress = static_cast<int>(i);
    }
    for (size_t i = 0; i < c.frames.size(); i++) {
      now += c.frames[i].gap;
      s_keyDown = c.frames[i].key;
      if (Com_AdvanceDiskCacheResetSequence(OneKeyDown, now)) {
        completions++;
        EXPECT_EQ(static_cast<int>(i), lastPress);
      }
    }
    EXPECT_EQ(completions, c.completes ? 1 : 0);
    if (c.completes) {
      EXPECT_EQ(Com_GetDiskCacheResetProgress(), 0);
    }
  }
}

namespace {

// The server thread's packet pass with no game running: the local client's packets are taken
// (and dropped, the server-running setting being off) up to the local-packet deadline, which
// follows the server time by 200 ms while no game with enough remote clients runs; the message
// buffer goes back to the scratch region.
TEST(ComServerPacketLoop, LocalPacketsAreTakenUpToTheDeadline) {
  static const bool s_scratch = (Scratch_Init(), true);
  (void)s_scratch;
  NetAdr to{};
  NET_SetAddressType(&to, NA_LOOPBACK);
  for (const char* text : {"one", "two"}) NET_SendLoopPacket(NETSRC_CLIENT, 4, text, to);
  g_svs.time = 5000;
  g_svs.localPacketDeadline = -100;
  const uint64_t mark = Scratch_GetMark();
  Com_ServerPacketLoop();
  EXPECT_EQ(Scratch_GetMark(), mark);
  EXPECT_EQ(g_svs.localPacketDeadline, 5200);
  uint8_t data[64];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  NetAdr from;
  EXPECT_FALSE(NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) << "all taken";
  // A deadline already further on stays.
  g_svs.localPacketDeadline = 9000;
  Com_ServerPacketLoop();
  EXPECT_EQ(g_svs.localPacketDeadline, 9000);
  g_svs.time = 0;
  g_svs.localPacketDeadline = 0;
}

// Junk on both sockets ahead of a routed request: the game socket open on 127.0.0.1 beside
// the stand-in peer network.
class ComSocketJunkTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    nettest::StandInNetwork::SetUp();
    static const bool s_scratch = (Scratch_Init(), true);
    (void)s_scratch;
    // As "set" gives them, registered or not: after a test that cleared the settings the port
    // was lost, and the socket went to the default ports, which tests beside this one may hold.
    Dvar_SetCommandByName("net_ip", "127.0.0.1");
    Dvar_SetCommandByName("net_port", "0");
    NET_Config(true);
  }
  void TearDown() override {
    NET_Config(false);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
    nettest::StandInNetwork::TearDown();
  }
  // A connectionless text as the peer network carries it: length word, packet, checksum.
  static std::vector<uint8_t> Routed(const std::string& text) {
    std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    const uint16_t sum = NET_PacketChecksum(packet.data(), static_cast<int>(packet.size()));
    packet.push_back(static_cast<uint8_t>(sum >> 8));
    packet.push_back(static_cast<uint8_t>(sum));
    std::vector<uint8_t> datagram = {static_cast<uint8_t>(packet.size()), static_cast<uint8_t>(packet.size() >> 8)};
    datagram.insert(datagram.end(), packet.begin(), packet.end());
    return datagram;
  }
};

// A flood of refused datagrams (single bytes, bad checksums, routed datagrams whose length word
// lies) no longer ends a packet pass: the server's pass and the client's both read past the
// game socket's junk (more than a pass reads over from it: the socket keeps as many of the
// 1000 as its buffer holds) and the peer network's, to the routed request behind them, and
// answer it in that same pass.
TEST_F(ComSocketJunkTest, APassReadsPastJunkToTheRoutedRequest) {
  struct Side {
    const char* name;
    bool server;
    const char* request;
    const char* answer;
  };
  const Side sides[] = {
      {"server", true, "getchallenge 0 \"0110000100000009\"", "challengeResponse"},
      {"client", false, "echo pong", "pong"},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    nettest::UdpPeer junk;
    nettest::UdpPeer remote;
    const uint16_t gamePort = static_cast<uint16_t>(NET_GetIPSocketPort());
    ASSERT_NE(gamePort, 0);
    const std::vector<uint8_t> forms[] = {{0x42}, {1, 2, 3, 4, 5}};
    for (int i = 0; i < 1000; i++) junk.SendTo(gamePort, forms[i % 2]);
    // Behind it on the peer network, still within its socket's buffer.
    const std::vector<uint8_t> routedJunk[] = {{0x07}, {9, 0, 1, 2, 3}, {2, 0, 0xFF, 0xFF}};
    for (int i = 0; i < 60; i++) ASSERT_TRUE(remote.SendTo(NET_GetPeerBoundPort(), routedJunk[i % 3]));
    ASSERT_TRUE(remote.SendTo(NET_GetPeerBoundPort(), Routed(side.request)));

    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", side.server);
    if (side.server) {
      Com_ServerPacketLoop();
    } else {
      Com_PacketLoop();
    }
    bool got = false;
    const std::vector<uint8_t> reply = remote.Receive(&got);
    ASSERT_TRUE(got) << "answered in the same pass";
    // Length word and connectionless header first.
    ASSERT_GT(reply.size(), 6u);
    EXPECT_EQ(std::string(reply.begin() + 6, reply.end()).rfind(side.answer, 0), 0u);
    // The junk the pass left on the game socket goes in the next passes.
    for (int pass = 0; pass < 8; pass++) {
      if (side.server) {
        Com_ServerPacketLoop();
      } else {
        Com_PacketLoop();
      }
    }
    uint8_t buffer[64];
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    NetAdr from;
    EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_NONE);
  }
}

class ComSharedZonesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Dvar_Init();
    Com_InitDvars();
    fileSys.everythingExists = true;
    DB_SetZoneReaderHook([](ZoneMemory*, ZoneRecord*, uint8_t*, bool) {});  // empty zones
  }
  void TearDown() override {
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }
  // A zone that the database has finished loading.
  static void Loaded(uint16_t index, const char* name, uint32_t flags) {
    BeginZone(index, name, flags);
    g_dbLoad.zones[index].loaded = 1;
  }
  bool Asked(const char* file) {
    for (const std::string& name : fileSys.TakeOpened()) {
      if (name == file) return true;
    }
    return false;
  }
};

// The depot zone loads once the shared zone and the virtual lobby's second zone are there (an
// offline game), and its ready setting follows; nothing is asked before, nor again after.
TEST_F(ComSharedZonesTest, DepotLoadsOnceTheLobbyZonesAreThere) {
  Dvar_SetBoolByHash(COM_DVAR_DEPOT_ENABLED, "", true);
  Dvar_SetBoolByHash(COM_DVAR_DEPOT, "", true);
  Com_UpdateSharedZones();
  EXPECT_TRUE(fileSys.TakeOpened().empty()) << "no shared zone yet";
  Loaded(1, COM_SHARED_ZONE, DB_ZONE_FLAG_PERMANENT);
  Com_UpdateSharedZones();
  EXPECT_TRUE(fileSys.TakeOpened().empty()) << "no lobby zone yet";
  Loaded(2, "mp_vlobby_room_path", DB_ZONE_FLAG_BACKGROUND_MAP);
  Com_UpdateSharedZones();
  DB_WaitForZoneLoads();
  EXPECT_TRUE(Asked("common_depot_mp.ff"));
  ASSERT_TRUE(DB_IsZoneLoaded(COM_DEPOT_ZONE, 1));
  EXPECT_FALSE(Dvar_GetBoolByHash(COM_DVAR_DEPOT_READY));
  Com_UpdateSharedZones();
  EXPECT_TRUE(Dvar_GetBoolByHash(COM_DVAR_DEPOT_READY));
  EXPECT_TRUE(fileSys.TakeOpened().empty());
}

}  // namespace

