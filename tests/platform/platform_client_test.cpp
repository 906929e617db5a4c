#include "platform/platform_client.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(PlatformClientRouteTest, OnlyADefaultRouteThatIsUpCounts) {
  struct Case {
    const char* what;
    const char* rows;
    bool routed;
  } const cases[] = {
      {"default route up", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {"default after a local net",
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0",
       true},
      {"local net only", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
      {"default route down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {"no rows", "", false},
      {"cut row", "eth0\t00000000\n", false},
      {"not hexadecimal", "eth0\tzz\tyy\txx\n", false},
  };
  for (const Case& c : cases) {
    const std::string table = std::string(kHeader) + c.rows;
    EXPECT_EQ(PlatformClient_HasDefaultRoute(table.c_str()), c.routed) << c.what;
  }
  // The column names alone are no route, even where they sit in the first row's place.
  EXPECT_FALSE(PlatformClient_HasDefaultRoute("eth0\t00000000\t010200C0\t0003\n"));
  EXPECT_FALSE(PlatformClient_HasDefaultRoute(nullptr));
  // An over-long row is skipped, not copied past its buffer.
  std::string longRow = std::string(kHeader) + "eth0\t00000000\t0\t3\t" + std::string(400, '0') + "\n";
  EXPECT_FALSE(PlatformClient_HasDefaultRoute(longRow.c_str()));
}

TEST(PlatformClientRouteTest, ALoopbackHostIsAlwaysReached) {
  EXPECT_TRUE(PlatformClient_HasInternetRoute("127.0.0.1", 3074));
}

}  // namespace
