// The data-centre ping over a recording socket and a fake clock: what the interceptor takes,
// the forced data centre, the best of the replies, the doubling wait across the addresses, the
// settings' parsing and the re-ping.

#include "online/platform/data_centre_ping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"

namespace {

uint32_t s_now = 10000;
uint32_t Clock() { return s_now; }

struct SentProbe {
  qvSocketAddress to;
  uint8_t bytes[DSPING_PROBE_SIZE];
  uint32_t at;
};

class RecordingSocket : public qvUDPSocket {
 public:
  int sendTo(const qvSocketAddress& to, const void* data, uint32_t length) override {
    SentProbe p{to, {}, s_now};
    if (length == DSPING_PROBE_SIZE) std::memcpy(p.bytes, data, length);
    sent.push_back(p);
    return static_cast<int>(length);
  }
  std::vector<SentProbe> sent;
};

bool s_menusIdle = true;
bool MenusIdle() { return s_menusIdle; }

void SetDataCentre(int i, const char* value) {
  const std::string name = "dsping_dc_" + std::to_string(i);
  Dvar_SetStringByHash(Dvar_HashName(name.c_str()), name.c_str(), value);
}

void SetInt(uint32_t hash, int value) { Dvar_SetIntByHash(hash, "", value); }

class DataCentrePingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataCentrePing_SetClockForTest(Clock);
    DataCentrePing_SetSocketForTest(&socket);
    DataCentrePing_SetHooks({nullptr, nullptr, MenusIdle});
    DataCentrePing_Startup();
    for (int i = 0; i < DSPING_MAX_DATA_CENTRES; i++) SetDataCentre(i, "");
    for (const uint32_t hash : {DSPING_DVAR_MAX_SAMPLES, DSPING_DVAR_WANTED_REPLIES, DSPING_DVAR_INTERVAL,
                                DSPING_DVAR_MAX_INTERVAL, DSPING_DVAR_MAX_LOST, DSPING_DVAR_PROBES_PER_FRAME,
                                DSPING_DVAR_FORCED, DSPING_DVAR_FORCED_ALT, DSPING_DVAR_REQUIRED,
                                DSPING_DVAR_REPING_DELAY, DSPING_DVAR_MAX_REPINGS, DSPING_DVAR_REPING_THRESHOLD,
                                DSPING_DVAR_IDLE_FRAMES}) {
      Dvar_SetFromReset(Dvar_FindByHash(hash), DVAR_SOURCE_INTERNAL);
    }
    s_now = 10000;
    s_menusIdle = true;
  }
  void TearDown() override {
    DataCentrePing_SetSocketForTest(nullptr);
    DataCentrePing_SetClockForTest(nullptr);
    DataCentrePing_SetHooks({});
  }
  // The echo of one sent probe, as the data centre would send it back.
  bool Echo(const SentProbe& probe, const qvSocketAddress& from) {
    return DataCentrePing_GetInterceptor()->intercept(nullptr, from, probe.bytes, DSPING_PROBE_SIZE, probe.bytes[0]);
  }
  // Frames, one per millisecond, until ms have passed.
  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; i++) {
      s_now++;
      DataCentrePing_Frame();
    }
  }
  RecordingSocket socket;
};

TEST_F(DataCentrePingTest, TheInterceptorTakesEverySeventeenByteDatagramOfFirstByteFFAndNothingElse) {
  SetDataCentre(0, "5,east,127.0.0.1:4001");
  DataCentrePing_StartRun();
  DataCentrePing_Frame();
  ASSERT_EQ(socket.sent.size(), 1u);
  SentProbe stale = socket.sent[0];
  stale.bytes[5] ^= 1;  // another run's nonce
  const qvSocketAddress dc("127.0.0.1:4001");
  EXPECT_TRUE(Echo(stale, dc));
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->received, 0);
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->replied, 0) << "a stale reply changes nothing";

  uint8_t other[18] = {0xFF};
  PingInterceptor* catcher = DataCentrePing_GetInterceptor();
  EXPECT_FALSE(catcher->intercept(nullptr, dc, other, 16, 0xFF));
  EXPECT_FALSE(catcher->intercept(nullptr, dc, other, 18, 0xFF));
  other[0] = 0xFE;
  EXPECT_FALSE(catcher->intercept(nullptr, dc, other, 17, 0xFE));

  EXPECT_TRUE(Echo(socket.sent[0], qvSocketAddress("127.0.0.1:4002"))) << "another sender: consumed";
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->received, 0) << "and dropped";
  SentProbe outOfRange = socket.sent[0];
  outOfRange.bytes[13] = 1;
  EXPECT_TRUE(Echo(outOfRange, dc));
  outOfRange = socket.sent[0];
  outOfRange.bytes[14] = 1;
  EXPECT_TRUE(Echo(outOfRange, dc));
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->received, 0);

  s_now += 37;
  EXPECT_TRUE(Echo(socket.sent[0], dc));
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->received, 1);
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->samples[0], 37);
}

TEST_F(DataCentrePingTest, TheProbeCarriesTheNonceTheSendTimeAndBothIndexes) {
  SetDataCentre(0, "5,east,127.0.0.1:4001");
  SetDataCentre(3, "9,west,127.0.0.1:4009");
  DataCentrePing_StartRun();
  DataCentrePing_Frame();
  ASSERT_EQ(socket.sent.size(), 2u);
  const uint8_t* p = socket.sent[1].bytes;
  uint32_t magic, nonce, at;
  std::memcpy(&magic, p + 1, 4);
  std::memcpy(&nonce, p + 5, 4);
  std::memcpy(&at, p + 9, 4);
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(magic, 0x00010001u);
  EXPECT_EQ(nonce, DataCentrePing_GetNonce());
  EXPECT_EQ(at, s_now);
  EXPECT_EQ(p[13], 1) << "the record's place, not the setting's number";
  EXPECT_EQ(p[14], 0);
  EXPECT_TRUE(socket.sent[1].to == qvSocketAddress("127.0.0.1:4009"));
}

TEST_F(DataCentrePingTest, TheForcedSettingsDecideWhatTheAcquisitionReads) {
  SetDataCentre(0, "5,east,127.0.0.1:4001");
  SetInt(DSPING_DVAR_MAX_SAMPLES, 1);
  DataCentrePing_StartRun();
  DataCentrePing_Frame();
  s_now += 20;
  Echo(socket.sent[0], qvSocketAddress("127.0.0.1:4001"));
  Run(2);
  ASSERT_EQ(DataCentrePing_GetState(), Done);

  struct Case {
    int forced, alt;
    int count, id, ping;
    uint32_t state;
  };
  const Case cases[] = {
      {-2, 0, 0, 0, 0, Done},      // both at their defaults: the forced value 0 gives nothing
      {-2, -1, 1, 5, 20, Done},    // no forced value: the measured table
      {7, -1, 1, 7, 1, Done},      // the first setting
      {-2, 12, 1, 12, 1, Done},    // the second one when the first is unset
      {-1, 12, 1, 5, 20, Done},    // the first at -1 is "none" and hides the second
      {0, 12, 0, 0, 0, Done},      // a forced 0 is "none" too
  };
  for (const Case& c : cases) {
    SetInt(DSPING_DVAR_FORCED, c.forced);
    SetInt(DSPING_DVAR_FORCED_ALT, c.alt);
    DataCentrePing out[DSPING_MAX_DATA_CENTRES] = {};
    int count = DSPING_MAX_DATA_CENTRES;
    EXPECT_EQ(DataCentrePing_GetTable(&count, out, DSPING_MAX_USABLE_PING, false), c.state);
    ASSERT_EQ(count, c.count) << c.forced << "," << c.alt;
    if (count) {
      EXPECT_EQ(out[0].id, c.id);
      EXPECT_EQ(out[0].ping, c.ping);
    }
    count = DSPING_MAX_DATA_CENTRES;
    DataCentrePing_GetTable(&count, out, DSPING_MAX_USABLE_PING, true);
    EXPECT_EQ(count, 1) << "matchmaking reads the measured table";
  }
  int count = DSPING_MAX_DATA_CENTRES;
  DataCentrePing out[DSPING_MAX_DATA_CENTRES];
  DataCentrePing_GetTable(&count, out, 19, true);
  EXPECT_EQ(count, 0) << "pings above the limit are left out";
}

TEST_F(DataCentrePingTest, ThreeRepliesOfFourKeepTheSmallestAndNoneOfEightIsUnreachable) {
  SetDataCentre(0, "5,east,127.0.0.1:4001");
  SetDataCentre(1, "6,far,127.0.0.1:4002");
  DataCentrePing_StartRun();
  const qvSocketAddress east("127.0.0.1:4001");
  const int rtts[] = {80, 45, -1, 60};  // the third probe gets no answer
  size_t eastProbes = 0;
  for (const int rtt : rtts) {
    const SentProbe* last = nullptr;
    while (!last) {
      Run(1);
      size_t n = 0;
      for (const SentProbe& p : socket.sent) {
        if (p.to == east && ++n > eastProbes) last = &p;
      }
    }
    eastProbes++;
    if (rtt < 0) continue;
    s_now += static_cast<uint32_t>(rtt);
    Echo(*last, east);
  }
  Run(20000);
  ASSERT_EQ(DataCentrePing_GetState(), Done);
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->sent, 4);
  EXPECT_EQ(DataCentrePing_GetDataCentre(0)->bestPing, 45);
  EXPECT_EQ(DataCentrePing_GetDataCentre(1)->sent, 8);
  EXPECT_EQ(DataCentrePing_GetDataCentre(1)->bestPing, DSPING_UNREACHABLE);

  DataCentrePing out[DSPING_MAX_DATA_CENTRES];
  int count = DSPING_MAX_DATA_CENTRES;
  DataCentrePing_GetTable(&count, out, DSPING_UNREACHABLE, true);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[0].id, 5);
  EXPECT_EQ(out[0].lost, 1u);
  EXPECT_EQ(out[1].id, 6) << "sorted by ping";
  EXPECT_EQ(out[1].ping, DSPING_UNREACHABLE);
  EXPECT_EQ(out[1].lost, 8u);
  count = DSPING_MAX_DATA_CENTRES;
  DataCentrePing_GetTable(&count, out, DSPING_MAX_USABLE_PING, true);
  EXPECT_EQ(count, 1) << "the acquisition never sees an unreachable one";
}

TEST_F(DataCentrePingTest, UnansweredProbesWaitLongerEachTimeAndGoToTheNextAddress) {
  SetDataCentre(0, "5,east,127.0.0.1:4001,127.0.0.1:4002,127.0.0.1:4003,127.0.0.1:4004");
  SetInt(DSPING_DVAR_MAX_SAMPLES, 5);
  DataCentrePing_StartRun();
  Run(5000);
  ASSERT_EQ(socket.sent.size(), 5u);
  const DataCentre* dc = DataCentrePing_GetDataCentre(0);
  const uint32_t waits[] = {250, 500, 1000, 1000};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(socket.sent[i + 1].at - socket.sent[i].at, waits[i]) << i;
    EXPECT_TRUE(socket.sent[i + 1].to == dc->addresses[(i + 1) % 4]) << "probe " << i + 1;
    EXPECT_EQ(socket.sent[i + 1].bytes[14], (i + 1) % 4);
  }
}

TEST_F(DataCentrePingTest, AReplyResetsTheWaitAndKeepsTheAddress) {
  SetDataCentre(0, "5,east,127.0.0.1:4001,127.0.0.1:4002");
  SetInt(DSPING_DVAR_WANTED_REPLIES, 10);
  DataCentrePing_StartRun();
  Run(1);
  Run(250);
  ASSERT_EQ(socket.sent.size(), 2u);
  s_now += 5;
  Echo(socket.sent[1], socket.sent[1].to);
  Run(1);
  ASSERT_EQ(socket.sent.size(), 3u) << "a reply sends the next probe at once";
  EXPECT_TRUE(socket.sent[2].to == socket.sent[1].to);
  Run(250);
  EXPECT_EQ(socket.sent.size(), 4u) << "then the first wait again";
}

TEST_F(DataCentrePingTest, EachBadSettingValueIsSkippedAlone) {
  struct Case {
    const char* value;
    bool kept;
  };
  const std::string longValue = "70,long," + std::string(250, '1');
  const std::string name31 = "8," + std::string(31, 'n') + ",127.0.0.1:1";
  const std::string name32 = "9," + std::string(32, 'n') + ",127.0.0.1:1";
  const Case cases[] = {
      {"1,a,127.0.0.1:1", true},
      {"2,,127.0.0.1:1", false},                    // commas run together: the address is the name
      {",,3,,b,,,127.0.0.1:1,,", true},             // runs of commas
      {"4,b,1.1.1.1:1,1.1.1.1:2,1.1.1.1:3,1.1.1.1:4,1.1.1.1:5,1.1.1.1:6,1.1.1.1:7,1.1.1.1:8", true},
      {"5,b,1.1.1.1:1,1.1.1.1:2,1.1.1.1:3,1.1.1.1:4,1.1.1.1:5,1.1.1.1:6,1.1.1.1:7,1.1.1.1:8,1.1.1.1:9", false},
      {"0,zero,127.0.0.1:1", false},
      {"6x,bad,127.0.0.1:1", false},
      {"6 7,bad,127.0.0.1:1", false},
      {"1,again,127.0.0.1:1", false},               // the id is taken
      {name31.c_str(), true},
      {name32.c_str(), false},
      {"10,noaddress", false},
      {"11,noaddress,,,", false},
      {longValue.c_str(), false},
  };
  for (const Case& c : cases) {
    const int before = DataCentrePing_GetDataCentreCount();
    EXPECT_EQ(DataCentrePing_ParseDataCentre(c.value), c.kept) << c.value;
    EXPECT_EQ(DataCentrePing_GetDataCentreCount(), before + (c.kept ? 1 : 0));
  }
  EXPECT_EQ(DataCentrePing_GetDataCentre(2)->addressCount, 8);
  EXPECT_STREQ(DataCentrePing_GetDataCentre(1)->name, "b");

  // Through the settings: the bad ones between good ones go, the rest stay in order.
  SetDataCentre(0, "21,a,127.0.0.1:1");
  SetDataCentre(1, "0,bad,127.0.0.1:1");
  SetDataCentre(5, "22,b,127.0.0.1:1");
  DataCentrePing_StartRun();
  ASSERT_EQ(DataCentrePing_GetDataCentreCount(), 2);
  EXPECT_EQ(DataCentrePing_GetDataCentre(1)->id, 22);
  EXPECT_EQ(DataCentrePing_GetDataCentre(1)->bestPing, DSPING_NO_RESULT);
}

TEST_F(DataCentrePingTest, OnlinePlayWaitsForTheFirstRunUnlessNotRequired) {
  EXPECT_FALSE(DataCentrePing_IsSatisfied());
  SetInt(DSPING_DVAR_REQUIRED, 0);
  EXPECT_TRUE(DataCentrePing_IsSatisfied());
  SetInt(DSPING_DVAR_REQUIRED, 1);
  DataCentrePing_StartRun();
  EXPECT_FALSE(DataCentrePing_IsSatisfied());
  DataCentrePing_Frame();
  EXPECT_EQ(DataCentrePing_GetState(), Done) << "no data centre configured";
  EXPECT_TRUE(DataCentrePing_IsSatisfied());
}

TEST_F(DataCentrePingTest, SlowDataCentresArePingedAgainAfterTheDelayWhileTheMenusIdle) {
  SetDataCentre(0, "5,near,127.0.0.1:4001");
  SetDataCentre(1, "6,slow,127.0.0.1:4002");
  SetInt(DSPING_DVAR_MAX_SAMPLES, 1);
  SetInt(DSPING_DVAR_IDLE_FRAMES, 3);
  DataCentrePing_StartRun();
  DataCentrePing_Frame();
  ASSERT_EQ(socket.sent.size(), 2u);
  s_now += 10;
  Echo(socket.sent[0], qvSocketAddress("127.0.0.1:4001"));
  Run(300);  // the silent one ends when its wait is over
  ASSERT_EQ(DataCentrePing_GetState(), Done);
  const size_t firstRun = socket.sent.size();

  Run(120000 - 400);
  EXPECT_EQ(DataCentrePing_GetState(), Done) << "not before the delay";
  s_menusIdle = false;
  Run(100);
  EXPECT_EQ(DataCentrePing_GetState(), Done) << "not while a map or load runs";
  s_menusIdle = true;
  Run(3);
  ASSERT_EQ(DataCentrePing_GetState(), Pinging);
  Run(1);
  ASSERT_EQ(socket.sent.size(), firstRun + 1) << "only the slow one";
  EXPECT_TRUE(socket.sent.back().to == qvSocketAddress("127.0.0.1:4002"));
  s_now += 30;
  Echo(socket.sent.back(), socket.sent.back().to);
  Run(2);
  DataCentrePing out[DSPING_MAX_DATA_CENTRES];
  int count = DSPING_MAX_DATA_CENTRES;
  DataCentrePing_GetTable(&count, out, DSPING_UNREACHABLE, true);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[1].id, 6);
  EXPECT_EQ(out[1].ping, 30) << "a smaller ping replaces the unreachable one";
  EXPECT_EQ(out[1].lost, 1u) << "losses add up";

  // Every data centre now under the threshold: no further re-ping.
  SetInt(DSPING_DVAR_REPING_THRESHOLD, 1000);
  Run(120000 + 10);
  EXPECT_EQ(DataCentrePing_GetState(), Done);
}

TEST_F(DataCentrePingTest, TheSearchFlagIsSetAndClearedOnTheEntry) {
  SetDataCentre(0, "5,east,127.0.0.1:4001");
  SetInt(DSPING_DVAR_MAX_SAMPLES, 1);
  DataCentrePing_StartRun();
  Run(300);
  DataCentrePing_SetFlag(5, 0, true);
  DataCentrePing_SetFlag(99, 0, true);
  DataCentrePing out[1];
  int count = 1;
  DataCentrePing_GetTable(&count, out, DSPING_UNREACHABLE, true);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0].flags, 1);
  DataCentrePing_SetFlag(5, 0, false);
  count = 1;
  DataCentrePing_GetTable(&count, out, DSPING_UNREACHABLE, true);
  EXPECT_EQ(out[0].flags, 0);
}

}  // namespace
