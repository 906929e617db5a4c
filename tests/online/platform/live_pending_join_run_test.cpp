// A join between two engines over loopback: one hosts a private match, signed in through the
// platform test service, and the other, a second user of the same service, enters the host's
// platform lobby and follows the join path until it is a player in the host's map.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_join.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;

class EngineJoinTest : public q7test::EngineJoinFixture {};

TEST_F(EngineJoinTest, AMemberEnteringTheHostsLobbyJoinsTheHostsMatch) {
  EngineProcess host("join_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "dm", "+unattended"})),
                     q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  // Signed in before the host's game server links to the service, the member is its second user.
  q7test::TestZoneFolder folder("join_member_menu");
  const std::string zone = folder.BuildMenuZone(q7test::kJoinMemberMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess member("join_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();
  ASSERT_NE(member.Stderr().find("logged on as \"Second\""), std::string::npos) << member.Stderr();
  // The online menu's mark of an online game, which the host's platform lobby needs to stay.
  host.Send("set 0xF19B6082 1");
  ASSERT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();

  // The member enters the host's platform lobby, asks the host which game it plays, joins its
  // lobby party, is sent on to the match and connects to the host's server: a player in the
  // host's map, which both games announce.
  member.Send("connect_lobby " + std::to_string(q7test::kFirstPlatformLobbyId));
  EXPECT_TRUE(OutputHas(host, "Second connected", kPatienceMs)) << "host:\n"
                                                               << host.Stdout() << host.Stderr() << "member:\n"
                                                               << member.Stdout() << member.Stderr();
  EXPECT_TRUE(OutputHas(member, "Second connected", kPatienceMs)) << member.Stdout() << member.Stderr();
  EXPECT_EQ(member.Quit(q7test::kEngineQuitPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(q7test::kEngineQuitPatienceMs), 0) << host.Stderr();
}

}  // namespace
