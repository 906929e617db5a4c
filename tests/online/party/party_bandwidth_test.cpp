// What a host needs by player count, and how many players this machine's processor can host,
// from the start-up settings at their defaults.
#include "online/party/party_bandwidth.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"

namespace {

class PartyBandwidthTest : public ::testing::Test {
 protected:
  // Gives the settings the values that the expectations below are written against, so the tests
  // need no start-up code to run first.
  static void SetUpTestSuite() {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_2, "", 64000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_4, "", 128000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_8, "", 256000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_12, "", 576000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_18, "", 725000, 0, 0x7FFFFFFF, 0);
    Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_8, "", 5.7f, 0.0f, 1000.0f, 0);
    Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_12, "", 6.0f, 0.0f, 1000.0f, 0);
    Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_18, "", 9.0f, 0.0f, 1000.0f, 0);
  }
  // Replaces the detected machine, so that the result depends on the given capacity and not on the
  // computer running the test.
  static void SetCapacity(double ghz) {
    SysInfo info{};
    info.configureGHz = ghz;
    info.physicalCpuCount = 1;
    info.logicalCpuCount = 1;
    Sys_SetSystemInfoForTest(info);
  }
};

TEST_F(PartyBandwidthTest, RequiredBandwidthAndProcessorByPlayerCount) {
  // A count takes the smallest size that holds it: 3 players need the bandwidth for 4, and 9 the
  // bandwidth for 12. Processor sizes begin at 8, so 0 to 8 players all need 5.7.
  const struct {
    int players;
    int bits;
    float capacity;
  } cases[] = {
      {0, 64000, 5.7f},    {2, 64000, 5.7f},    {3, 128000, 5.7f},  {4, 128000, 5.7f},
      {5, 256000, 5.7f},   {8, 256000, 5.7f},   {9, 576000, 6.0f},  {12, 576000, 6.0f},
      {13, 725000, 9.0f},  {18, 725000, 9.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Party_GetRequiredBandwidth(c.players), c.bits) << c.players;
    EXPECT_EQ(Party_GetRequiredCpuCapacity(c.players), c.capacity) << c.players;
  }
}

TEST_F(PartyBandwidthTest, HostablePlayersFollowTheProcessorCapacity) {
  // Reaching a threshold is enough: 5.7 hosts 8, while 5.69 falls back to 2, the least returned
  // even for 0.0. Above 9.0 the count stays at 18.
  const struct {
    double ghz;
    int players;
  } cases[] = {
      {0.0, 2}, {5.69, 2}, {5.7, 8}, {5.99, 8}, {6.0, 12}, {8.99, 12}, {9.0, 18}, {40.0, 18},
  };
  for (const auto& c : cases) {
    SetCapacity(c.ghz);
    EXPECT_EQ(Party_GetHostablePlayerCount(), c.players) << c.ghz;
  }
}

}  // namespace
