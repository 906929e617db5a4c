// The engine's online inventory: once signed in, the online frame fetches the balances and the
// item list page by page from the lobby's marketplace, and the complete list asks for the
// expiry notice.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

class EngineInventoryTest : public q7test::EngineOnlineServicesTest {};

TEST_F(EngineInventoryTest, TheSignedInEngineFetchesItsInventoryPageByPageThenAsksForTheExpiryNotice) {
  // 150 items: a full page of 100, then a short one.
  std::string items;
  for (int i = 0; i < 150; i++) items += std::string(i ? "," : "") + "[" + std::to_string(0x500 + i) + ", 1]";
  ASSERT_EQ(lobby.Control("{\"cmd\": \"inventory\", \"owner\": [77, \"steam\"], \"items\": [" + items +
                          "], \"currencies\": [[30, 2700]]}"),
            "{\"ok\": true}");
  EngineProcess engine("inventory", OnlineArguments({"+unattended"}));
  ASSERT_TRUE(engine.Started());
  auto arrived = [&] { return lobby.Control("{\"cmd\": \"arrived\"}"); };
  auto noticed = [&] { return arrived().find("\"expiry_notice\"") != std::string::npos; };
  q7test::WaitUntil([&] { return noticed() || !engine.Running(); }, kConnectPatienceMs, 50);
  ASSERT_TRUE(noticed()) << engine.Stderr();
  const std::string requests = arrived();
  // Service 80 (0x50); tasks 130 (0x82) and 165 (0xa5) as typed bytes (3).
  EXPECT_NE(requests.find("\"500382"), std::string::npos) << "the balances";
  size_t pages = 0;
  for (size_t at = requests.find("\"5003a5"); at != std::string::npos; at = requests.find("\"5003a5", at + 1)) pages++;
  EXPECT_EQ(pages, 2u) << "pages 1 and 2, the second short";
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
