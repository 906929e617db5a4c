// The engine signed in checks the social-network link, refuses a link without a password without
// asking the service, links with one and downloads the first page of linked friends.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

constexpr int kSignInPatienceMs = 60000;
constexpr int kAnswerPatienceMs = 20000;

class EngineSocialLinkTest : public q7test::EngineOnlineServicesTest {
 protected:
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }
  bool Has(const std::string& text) { return Arrived().find(text) != std::string::npos; }
};

TEST_F(EngineSocialLinkTest, ALinkWithoutAPasswordIsRefusedAndOneWithItFetchesTheFriends) {
  // The publisher's key/value files, empty: the link waits for them.
  ASSERT_EQ(lobby.Control(R"({"cmd": "documents", "set": {"mp_tu1": {}, "mm_tu1": {}, "qos_tu1": {}}})"),
            "{\"ok\": true}");
  ASSERT_EQ(lobby.Control(R"({"cmd": "account_link", "password": "right-word", "friends": 230})"), "{\"ok\": true}");
  EngineProcess engine("social_link",
                       OnlineArguments({"+set", "0x38EE5D10", "1", "+set", "0x5E9E15CE", "1", "+unattended"}),
                       q7test::EngineStdout::kFile);
  ASSERT_TRUE(engine.Started());
  // The stored link is asked for once signed in (service 36, task 7): none yet.
  const auto checked = [&] { return Has("\"240307"); };
  q7test::WaitUntil([&] { return checked() || !engine.Running(); }, kSignInPatienceMs, 50);
  ASSERT_TRUE(checked()) << engine.Stderr() << Arrived();

  engine.Send("set facebook_username someone");
  engine.Send("authenticatefacebook");
  EXPECT_TRUE(q7test::OutputHas(engine, "MENU_FACEBOOK_PASSWORD_NOT_SET", kAnswerPatienceMs)) << engine.Stdout();
  EXPECT_FALSE(Has("\"event\": \"link\""));

  engine.Send("set facebook_password right-word");
  engine.Send("authenticatefacebook");
  EXPECT_TRUE(q7test::OutputHas(engine, "MENU_FACEBOOK_OK", kAnswerPatienceMs)) << engine.Stdout();
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(R"({"user": "someone", "password_held": true, "event": "link"})"), std::string::npos)
      << arrived;
  // The made link downloads the first page of friends.
  const auto fetched = [&] { return Has(R"({"offset": 0, "event": "friends"})"); };
  q7test::WaitUntil([&] { return fetched() || !engine.Running(); }, kAnswerPatienceMs, 50);
  EXPECT_TRUE(fetched()) << Arrived();
  // The password was never printed.
  EXPECT_EQ(engine.Stdout().find("right-word"), std::string::npos);
  EXPECT_EQ(engine.Stderr().find("right-word"), std::string::npos);
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
