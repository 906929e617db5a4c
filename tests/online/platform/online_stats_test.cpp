/*
 * Runs the online statistics and the telemetry cohort against a small in-memory copy of the
 * player's common data. A builder lays out the data definition, the fixture backs it with a zeroed
 * byte image, and hook functions hand the code under test a context over that image. What the
 * hooks answer is set through one shared world object, so a test can take away the data, the write
 * permission or the adapter in mid-run. Tests seed fields by name, call the statistics code and
 * read the same fields back. The device slot is looked up once per run, so a reset stands for a
 * new run and has to come before seeded data is to be looked up afresh.
 */
#include "online/platform/online_stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/text/ddl_test_support.h"
#include "online/peer/qv_peer_stub.h"
#include "online/platform/online_net.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_memory.h"

namespace {

// The two 32-bit halves differ and neither is zero: 0x0000A1B2 high, 0xC3D4E5F6 low. Stored halves
// that were swapped or dropped would therefore show.
constexpr uint64_t kAdapter = 0x0000A1B2C3D4E5F6ull;

// The connection-history members of the common data, with the widths of its definition.
struct CommonDataDef {
  DDLDefBuilder b{"mp/commondata_test.ddl", 1};
  DDLDef* def;
  CommonDataDef() {
    // AddStruct returns the index that a member of struct type later names as its externalIndex.
    // Index 0 is the root, so both structs are added before the root members that refer to them.
    const int history = b.AddStruct("playerConnectionHistory");
    b.Add(history, {.name = "gameCount", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(history, {.name = "migrateableQuits", .type = DDL_UINT_TYPE, .bits = 32});
    b.Add(history, {.name = "nonMigrateableQuits", .type = DDL_UINT_TYPE, .bits = 32});
    const int device = b.AddStruct("deviceConnectionHistory");
    b.Add(device, {.name = "device_id_high", .type = DDL_UINT_TYPE, .bits = 32});
    b.Add(device, {.name = "device_id_low", .type = DDL_UINT_TYPE, .bits = 32});
    b.Add(device, {.name = "onWifi", .type = DDL_UINT_TYPE, .bits = 1});
    b.Add(device, {.name = "deviceUseFrequency", .type = DDL_BYTE_TYPE, .bits = 8});
    b.Add(device, {.name = "bandwidthTestCount", .type = DDL_INT_TYPE, .bits = 32});
    // Sixteen places for each direction, used as a ring. suckedAsHost has 16 bits to match, one
    // for each place, so the array size and that width must change together.
    b.Add(device, {.name = "bandwidthUp", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 16});
    b.Add(device, {.name = "bandwidthDown", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 16});
    b.Add(device, {.name = "suckedAsHost", .type = DDL_UINT_TYPE, .bits = 16});
    b.Add(0, {.name = "totalTimePlayed", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "playerConnectionHistory", .type = DDL_STRUCT_TYPE, .externalIndex = history});
    // Three device slots, 0 to 2. The slot tests rely on this count: the last one is what a first
    // run takes.
    b.Add(0, {.name = "deviceConnectionHistory", .type = DDL_STRUCT_TYPE, .arraySize = 3, .externalIndex = device});
    b.Add(0, {.name = "telemetryCohort", .type = DDL_STRING_TYPE, .bits = 8 * 8});
    def = b.Build();
  }
};

// What the hooks below answer, and what they record. Hooks are plain functions without a fixture
// pointer, so this has to be global; SetUp replaces it whole, which keeps one test's switches from
// reaching the next.
struct World {
  bool hasData = true;
  bool canModify = true;
  bool adapterFound = true;
  int uploads = 0;
  DDLContext context;
  const DDLDef* def;
};
World s_world;

// Only controller 0 has player data; any other gets false, which is how the quit rate test reaches
// its case without data. The context handed out works on the fixture's image, so what the
// statistics code writes through it is visible to the Device and History readers.
bool CommonData(int controller, DDLContext* context, DDLState* root) {
  if (!s_world.hasData || controller != 0) return false;
  *context = s_world.context;
  DDL_StateInit(root, s_world.def);
  return true;
}
bool CanModify(int) { return s_world.canModify; }
int Primary() { return 0; }
void Upload(int) { s_world.uploads++; }
// The id is written even when the answer is false. A caller that looked at the value and not at
// the result would find a slot where the tests expect none.
bool Adapter(uint64_t* out) {
  *out = kAdapter;
  return s_world.adapterFound;
}

// Each test gets a zeroed image, default hook answers, no remembered device slot and a running
// peer stack on the loopback address.
class OnlineStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DDL_TestReset(true);
    // The image must have its full size before DDL_BufferInit takes its pointer, and must not be
    // resized afterwards, since the context would then point at freed storage.
    image_.assign(static_cast<size_t>(defs_.def->byteSize), 0);
    // Replacing the world clears its definition and context too, so both are filled in after this
    // line and before the hooks can be asked.
    s_world = World{};
    s_world.def = defs_.def;
    ASSERT_TRUE(DDL_BufferInit(image_.data(), defs_.def->byteSize, defs_.def, &s_world.context, nullptr, nullptr));
    OnlineStats_SetHooks({CommonData, CanModify, Primary, Upload, nullptr});
    Live_SetAdapterIdForTest(Adapter);
    OnlineStats_ResetForTest();
    StartPeerStack();
  }
  void TearDown() override {
    Online_GetNetStack()->shutdown();
    OnlineStats_SetHooks({});
    Live_SetAdapterIdForTest(nullptr);
    // Forgets the slot found in this test, so that a later test does not start with it.
    OnlineStats_ResetForTest();
  }
  // Separate from SetUp because one test shuts the stack down and needs it back in mid-test.
  static void StartPeerStack() {
    qvPeerNetworkConfig config;
    config.port = 0;
    ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
  ASSERT_TRUE(Online_GetNetStack()->init(config));
  }
  // Walks from the root to the group, then to an array index, the member and one of its elements.
  // A negative index or element skips that step: the player history is no array, so History passes
  // -1, while Device passes a slot from 0 to 2. Both the readers and the writers go through here.
  DDLState At(const char* group, int index, const char* name, int element = -1) {
    DDLState s;
    DDL_StateInit(&s, defs_.def);
    EXPECT_TRUE(DDL_StateMoveToName(&s, &s, group));
    if (index >= 0) {
      EXPECT_TRUE(DDL_StateMoveToIndex(&s, &s, index));
    }
    EXPECT_TRUE(DDL_StateMoveToName(&s, &s, name));
    if (element >= 0) {
      EXPECT_TRUE(DDL_StateMoveToIndex(&s, &s, element));
    }
    return s;
  }
  uint32_t Device(int slot, const char* name, int element = -1) {
    DDLState s = At("deviceConnectionHistory", slot, name, element);
    return DDL_GetUInt(&s, &s_world.context);
  }
  void SetDevice(int slot, const char* name, uint32_t value, int element = -1) {
    DDLState s = At("deviceConnectionHistory", slot, name, element);
    ASSERT_TRUE(DDL_SetUInt(&s, &s_world.context, value));
  }
  uint32_t History(const char* name) {
    DDLState s = At("playerConnectionHistory", -1, name);
    return DDL_GetUInt(&s, &s_world.context);
  }
  void SetHistory(const char* name, uint32_t value) {
    DDLState s = At("playerConnectionHistory", -1, name);
    ASSERT_TRUE(DDL_SetUInt(&s, &s_world.context, value));
  }
  // Slot 1 holds this machine's adapter with the given samples recorded.
  void OwnDevice(uint32_t count, std::vector<uint32_t> up, uint32_t sucked) {
    // Slot 1 is chosen because an unknown adapter would get slot 2 when all use counters are
    // equal. Ending up in slot 1 thus shows that the stored id was matched, which needs both
    // halves.
    SetDevice(1, "device_id_high", static_cast<uint32_t>(kAdapter >> 32));
    SetDevice(1, "device_id_low", static_cast<uint32_t>(kAdapter));
    SetDevice(1, "bandwidthTestCount", count);
    // Only the samples given are written; the remaining places keep what an earlier case in the
    // same test left there. Cases with fewer samples depend on the count to keep those places out
    // of the result.
    for (size_t i = 0; i < up.size(); i++) SetDevice(1, "bandwidthUp", up[i], static_cast<int>(i));
    SetDevice(1, "suckedAsHost", sucked);
  }
  CommonDataDef defs_;
  std::vector<uint8_t> image_;
};

// With all three counters at 0 the tie goes to the last slot. Taking a slot leaves its counter at
// 0; only a later run that finds the adapter again adds 2, while the other slots lose 1 and stop
// at 0.
TEST_F(OnlineStatsTest, AFirstRunTakesTheLastLeastUsedSlotAndTheNextRunRaisesIt) {
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), 2);
  EXPECT_EQ(Device(2, "device_id_high"), static_cast<uint32_t>(kAdapter >> 32));
  EXPECT_EQ(Device(2, "device_id_low"), static_cast<uint32_t>(kAdapter));
  for (int slot = 0; slot < 3; slot++) EXPECT_EQ(Device(slot, "deviceUseFrequency"), 0u) << slot;

  OnlineStats_ResetForTest();  // the next run
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), 2);
  EXPECT_EQ(Device(2, "deviceUseFrequency"), 2u);
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 0u);
  // Found once per run: asking again ages nothing.
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), 2);
  EXPECT_EQ(Device(2, "deviceUseFrequency"), 2u);
}

TEST_F(OnlineStatsTest, UseCountersAgeAndSaturate) {
  struct Case {
    uint32_t own, other, ownAfter, otherAfter;
  };
  // Own counters gain 2 and stop at 255: 252 becomes 254, 253 becomes 255, and 254 also becomes
  // 255 without wrapping to 0. The others lose 1 and stop at 0: 7 becomes 6, 1 becomes 0, and 0
  // stays.
  const Case cases[] = {{254, 0, 255, 0}, {253, 1, 255, 0}, {252, 7, 254, 6}, {255, 255, 255, 254}, {0, 3, 2, 2}};
  for (const Case& c : cases) {
    // Without the reset the slot from the previous case would still be remembered and no counter
    // would move.
    OnlineStats_ResetForTest();
    OwnDevice(0, {}, 0);
    SetDevice(1, "deviceUseFrequency", c.own);
    SetDevice(0, "deviceUseFrequency", c.other);
    SetDevice(2, "deviceUseFrequency", c.other);
    EXPECT_EQ(OnlineStats_GetDeviceSlot(), 1);
    EXPECT_EQ(Device(1, "deviceUseFrequency"), c.ownAfter) << c.own;
    EXPECT_EQ(Device(0, "deviceUseFrequency"), c.otherAfter) << c.other;
  }
}

TEST_F(OnlineStatsTest, ANewDeviceTakesTheLeastUsedSlotAndStartsItsCountAfresh) {
  SetDevice(0, "deviceUseFrequency", 9);
  SetDevice(1, "deviceUseFrequency", 3);
  SetDevice(1, "bandwidthTestCount", 40);
  SetDevice(2, "deviceUseFrequency", 5);
  // Of the counters 9, 3 and 5 the lowest is slot 1's, so the new device replaces that one. Its
  // old 40 tests belonged to another adapter and must not count for this one; slot 0 ages from 9
  // to 8.
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), 1);
  EXPECT_EQ(Device(1, "bandwidthTestCount"), 0u);
  EXPECT_EQ(Device(1, "deviceUseFrequency"), 0u);
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 8u);
}

// Each condition is taken away alone and put back before the next. There is no reset in between,
// so the last lookup can find slot 2 only because a failed lookup is not remembered.
TEST_F(OnlineStatsTest, WithoutStackAdapterOrDataTheSlotStaysUnknownAndIsSoughtAgain) {
  s_world.adapterFound = false;
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), ONLINESTATS_NO_SLOT);
  s_world.adapterFound = true;
  s_world.hasData = false;
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), ONLINESTATS_NO_SLOT);
  s_world.hasData = true;
  Online_GetNetStack()->shutdown();
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), ONLINESTATS_NO_SLOT);
  StartPeerStack();
  EXPECT_EQ(OnlineStats_GetDeviceSlot(), 2);
}

TEST_F(OnlineStatsTest, SamplesGoToTheirRingPlaceInUnitsOf16384) {
  struct Case {
    uint32_t count;
    int32_t down, up;
    int index;
    uint32_t storedDown, storedUp;
  };
  // The place is the count modulo 16, so 17 goes to place 1. Rates are divided by 16384, rounded
  // down and held within 0 to 255: 16383 gives 0, 4177919 gives 254, 4177920 is exactly 255 units,
  // 5000000 would be 305 and is stored as 255, and -5 gives 0.
  const Case cases[] = {
      {0, 5000000, 16383, 0, 255, 0}, {17, 16384, 4177920, 1, 1, 255}, {15, 4177919, 32768, 15, 254, 2},
      {3, -5, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    OnlineStats_ResetForTest();
    // All 16 marks are set beforehand, so that clearing the one for the new place can be told from
    // clearing them all. With count 17 the mask goes from 0xFFFF to 0xFFFD.
    OwnDevice(c.count, {}, 0xFFFF);
    ASSERT_TRUE(OnlineStats_RecordBandwidth(c.down, c.up));
    EXPECT_EQ(Device(1, "bandwidthTestCount"), c.count + 1);
    EXPECT_EQ(Device(1, "bandwidthDown", c.index), c.storedDown) << c.down;
    EXPECT_EQ(Device(1, "bandwidthUp", c.index), c.storedUp) << c.up;
    // The new sample's period has not gone badly (yet); the others keep their marks.
    EXPECT_EQ(Device(1, "suckedAsHost"), 0xFFFFu & ~(1u << c.index));
  }
}

TEST_F(OnlineStatsTest, APendingMeasurementWaitsUntilStatsMayBeWritten) {
  OwnDevice(0, {}, 0);
  s_world.canModify = false;
  OnlineStats_SetPendingRates(100000, 50000);
  OnlineStats_FlushPendingRates();
  EXPECT_EQ(Device(1, "bandwidthTestCount"), 0u);
  OnlineStats_SetPendingRates(400000, 200000);  // a newer one replaces it
  s_world.canModify = true;
  OnlineStats_FlushPendingRates();
  EXPECT_EQ(Device(1, "bandwidthTestCount"), 1u);
  // 400000 / 16384 is 24. Had the older measurement survived, 100000 would have given 6.
  EXPECT_EQ(Device(1, "bandwidthDown", 0), 400000u / 16384);
  // -1 means that nothing is pending. The flush has to set it after writing, or the second flush
  // below would record the same measurement twice.
  EXPECT_EQ(OnlineStats_GetPendingDownloadForTest(), -1);
  OnlineStats_FlushPendingRates();
  EXPECT_EQ(Device(1, "bandwidthTestCount"), 1u);
}

TEST_F(OnlineStatsTest, HostingBadlyMarksTheLatestSampleOnly) {
  OwnDevice(0, {}, 0);
  OnlineStats_SetSuckedAsHost();  // no sample yet
  EXPECT_EQ(Device(1, "suckedAsHost"), 0u);
  // After 18 samples the latest is number 17 counted from 0, which lies at place 17 % 16 = 1,
  // hence bit 1.
  OwnDevice(18, {}, 0);
  OnlineStats_SetSuckedAsHost();
  EXPECT_EQ(Device(1, "suckedAsHost"), 1u << 1);
  OnlineStats_ClearSuckedAsHost(1);
  OnlineStats_ClearSuckedAsHost(99);  // out of range: nothing
  EXPECT_EQ(Device(1, "suckedAsHost"), 0u);
}

TEST_F(OnlineStatsTest, SuitabilityIsTheChanceTheUploadReachesTheThreshold) {
  const float unit = 16384.0f;
  struct Case {
    const char* what;
    uint32_t count;
    std::vector<uint32_t> up;
    uint32_t sucked;
    float threshold, low, high;
  };
  // Samples are in stored units, thresholds in full rates, hence the multiplication by unit. Equal
  // samples have deviation 0 and give a plain 1 or 0, with the threshold itself counting as
  // reached. In the last case the mean is 150 / 16 = 9.375 and the deviation about 2.42, so the
  // chance is near 0.40; leaving out the 0 sample would give 1.
  const Case cases[] = {
      {"no sample", 0, {}, 0, unit, 0.0f, 0.0f},
      {"all at the threshold", 4, {10, 10, 10, 10}, 0, 10 * unit, 1.0f, 1.0f},
      {"all just below", 3, {10, 10, 10}, 0, 10.5f * unit, 0.0f, 0.0f},
      {"every period hosted badly", 4, {50, 50, 50, 50}, 0xF, unit, 0.0f, 0.0f},
      // Mean 10, deviation 2 (units): the threshold one deviation below gives 0.8413.
      {"one deviation below the mean", 2, {8, 12}, 0, 8 * unit, 0.8412f, 0.8415f},
      {"at the mean", 2, {8, 12}, 0, 10 * unit, 0.4999f, 0.5001f},
      // A count above 16 reads all 16 samples: the one 0 sample lowers the mean below 10.
      {"ring full", 40, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0}, 0, 10 * unit, 0.0f, 0.49f},
  };
  for (const Case& c : cases) {
    OnlineStats_ResetForTest();
    OwnDevice(c.count, c.up, c.sucked);
    const float s = OnlineStats_GetHostSuitability(c.threshold);
    EXPECT_GE(s, c.low) << c.what;
    EXPECT_LE(s, c.high) << c.what;
  }
  s_world.hasData = false;
  EXPECT_EQ(OnlineStats_GetHostSuitability(1.0f), 0.0f);
}

TEST(OnlineStatsMath, NormalCdfIsSymmetricAroundOneHalf) {
  EXPECT_NEAR(OnlineStats_NormalCdf(0.0f), 0.5f, 1e-6f);
  // Reference values of the standard normal distribution.
  const float table[][2] = {{1.0f, 0.8413447f}, {2.0f, 0.9772499f}, {0.5f, 0.6914625f}, {3.0f, 0.9986501f}};
  for (const auto& row : table) {
    EXPECT_NEAR(OnlineStats_NormalCdf(row[0]), row[1], 2e-6f) << row[0];
    EXPECT_NEAR(OnlineStats_NormalCdf(-row[0]) + OnlineStats_NormalCdf(row[0]), 1.0f, 1e-6f) << row[0];
  }
  // The sum is 40, so the mean is 5; the squared differences add up to 32, and 32 / 8 = 4 gives
  // deviation 2. The division is by the number of samples: dividing by one less would give about
  // 2.14.
  float mean = 0, deviation = 0;
  const float samples[] = {2, 4, 4, 4, 5, 5, 7, 9};
  OnlineStats_MeanAndDeviation(samples, 8, &mean, &deviation);
  EXPECT_FLOAT_EQ(mean, 5.0f);
  EXPECT_FLOAT_EQ(deviation, 2.0f);
}

TEST_F(OnlineStatsTest, TheGameHistoryCountsQuitsAndUncleanEnds) {
  SetHistory("migrateableQuits", 0x1);
  SetHistory("nonMigrateableQuits", 0x3);
  // Two of 32 history bits are 0.0625. Bit 0 is set in both masks but counts once; adding the
  // masks' bits up would give 3 / 32.
  EXPECT_FLOAT_EQ(OnlineStats_GetQuitRate(0), 0.0625f);
  EXPECT_FLOAT_EQ(OnlineStats_GetQuitRate(1), 1.0f);  // no player data

  // A public online game starts, the player quits it, then another starts and ends cleanly.
  Dvar_RegisterBool(LIVE_DVAR_ONLINE_GAME, "live_onlineGame", false, 0);
  Live_SetOnlineGame(true);
  // Starting a game shifts both masks left by one, so bit 0 stands for the current game. The
  // non-migrateable mask gets that bit at once, 0x3 to 0x7, and only a clean end takes it away; a
  // game that never reaches its end therefore stays counted. The other mask just moves, 0x1 to
  // 0x2.
  OnlineStats_OnClientGameStart(0);
  EXPECT_EQ(History("gameCount"), 1u);
  EXPECT_EQ(History("nonMigrateableQuits"), 0x7u);
  EXPECT_EQ(History("migrateableQuits"), 0x2u);
  EXPECT_EQ(s_world.uploads, 1);
  OnlineStats_RecordMigrateableQuit(0);
  OnlineStats_OnClientGameEnd(0, false);
  EXPECT_EQ(History("migrateableQuits"), 0x3u);
  EXPECT_EQ(History("nonMigrateableQuits"), 0x6u);
  // The second start takes 0x6 to 0xC and sets bit 0, giving 0xD. The end that follows passes true
  // and leaves that bit standing.
  OnlineStats_OnClientGameStart(0);
  OnlineStats_OnClientGameEnd(0, true);  // a lone lobby host leaving keeps the unclean mark
  EXPECT_EQ(History("nonMigrateableQuits"), 0xDu);
  // Outside public online play nothing is counted.
  Live_SetOnlineGame(false);
  OnlineStats_OnClientGameStart(0);
  EXPECT_EQ(History("gameCount"), 2u);
}

}  // namespace

namespace {

// The cohort is a bucket of the player id (SHA-1 of "quarrylights" and the id's 8 little-endian
// bytes, the digest's first 8 bytes little-endian modulo 100; buckets worked out apart from the
// engine): fraction 0 takes bucket 0 only, 1 every bucket, anything outside 0..1 none. The
// common data's text follows the flag, and a change writes the player data.
TEST_F(OnlineStatsTest, TheTelemetryCohortIsABucketOfThePlayerId) {
  int writes = 0;
  // The hook is a lambda without captures, so it cannot reach the local counter itself. It goes
  // through this static pointer, which is valid only while the test runs.
  static int* s_writes;
  s_writes = &writes;
  OnlineStats_SetHooks({CommonData, CanModify, Primary, Upload, [](int) { ++*s_writes; }});
  const struct {
    // The upper bound is inclusive: bucket 22 is in at 0.22 and out at 0.21. A fraction of 1.5 is
    // refused and not clamped to 1, which would have let bucket 87 in.
    uint64_t id;  // bucket
    float fraction;
    bool inCohort;
  } rows[] = {
      {68, 0.0f, true},     // 0
      {2, 0.0f, false},     // 22
      {2, 0.22f, true},     // 22
      {2, 0.21f, false},    // 22
      {1, 1.0f, true},      // 87
      {1, 1.5f, false},     // 87
      {68, -0.25f, false},  // 0
  };
  // Starts false because the zeroed image holds an empty text. The first six rows alternate and
  // each cause one write; the seventh stays outside the cohort like the sixth and must cause none.
  bool textBefore = false;
  for (const auto& row : rows) {
    QZSteam_SetUserForTest(row.id, "Player");
    Live_InitLocalUser();
    EXPECT_EQ(Live_IsInTelemetryCohort(0, row.fraction), row.inCohort) << row.id << " " << row.fraction;
    const int writesBefore = writes;
    Live_UpdateTelemetryCohort(0, row.fraction);
    EXPECT_EQ(Live_GetTelemetryCohort(0), row.inCohort ? 1 : 0) << row.id << " " << row.fraction;
    DDLState cohort;
    DDL_StateInit(&cohort, defs_.def);
    ASSERT_TRUE(DDL_StateMoveToName(&cohort, &cohort, "telemetryCohort"));
    EXPECT_STREQ(DDL_GetString(&cohort, &s_world.context), row.inCohort ? "base" : "") << row.fraction;
    EXPECT_EQ(writes - writesBefore, row.inCohort != textBefore ? 1 : 0) << "written only when the text changes";
    textBefore = row.inCohort;
  }
  // Fraction 1 takes every bucket, so the 0 that follows can only come from the controller being
  // refused.
  Live_UpdateTelemetryCohort(4, 1.0f);
  EXPECT_EQ(Live_GetTelemetryCohort(4), 0) << "no such controller";
  QZSteam_SetUserForTest(0, nullptr);
  Live_InitLocalUser();
}

}  // namespace
