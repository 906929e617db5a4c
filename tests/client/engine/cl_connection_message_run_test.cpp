// The engine's own frames in this process connect to an address where no game server answers,
// only a peer that replies to the first request with a message: while the client still waits for
// its challenge, the connection screen shows the message in two centred lines, cut at the first
// space from the 42nd character on.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cl_drawn_texts.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "net/net_test_peer.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

const char kMessage[] = "Your client is out of date. Please update it to the latest version before you join.";
const char kFirstLine[] = "Your client is out of date. Please update ";
const char kSecondLine[] = "it to the latest version before you join.";

q7test::LastFrameReading<std::set<std::string>> s_texts;

void SeeFrame(GfxBackEndData* data) { s_texts.Set(q7test::DrawnTexts(data ? data->commandList : nullptr)); }

bool Shows(const char* text) { return s_texts.Get().count(text) != 0; }

int ConnectionMessageScenario() {
  nettest::UdpPeer peer;
  R_SetExecHookForTest(SeeFrame);
  q7test::StartEngineInProcess("q7connectmessage", "+connect 127.0.0.1:" + std::to_string(peer.port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  uint16_t client = 0;
  const auto asked = [&] {
    bool got = false;
    peer.Receive(&got, &client);
    return got;
  };
  Check(q7test::RunEngineFramesUntil(asked, q7test::kEngineStartPatienceMs), "the client asks the address");
  if (q7test::ScenarioFailures()) return q7test::ScenarioFailures();
  Check(peer.SendTo(client, q7test::RoutedRequest(std::string("print\n") + kMessage)), "the message is sent");
  Check(q7test::RunEngineFramesUntil([] { return Shows(kFirstLine) && Shows(kSecondLine); },
                                     q7test::kEngineStartPatienceMs),
        "the connection screen shows the message in its two lines");
  const int state = CL_GetConnectionState(0);
  Check(state == CA_CONNECTING || state == CA_CHALLENGING, "the client still waits (state " + std::to_string(state) + ")");
  Check(!Shows(kMessage), "the message is not drawn in one line");
  R_SetExecHookForTest(nullptr);
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineConnectionMessageRunTest, TheServersMessageShowsInCentredLinesWhileConnecting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ConnectionMessageScenario), ::testing::ExitedWithCode(0), "");
}
