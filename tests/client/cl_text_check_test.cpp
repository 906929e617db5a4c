// The client's offensive-text check against the test lobby: the lobby's verdict, a verdict that
// cannot be read, and a lobby that never answers.

#include <gtest/gtest.h>

#include "client/cl_controller.h"
#include "online/services/qv_test_lobby.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_text_check.h"

namespace {

class ClTextCheckTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    // The base set-up goes first; the test service is installed for the client's lookups once it
    // has run.
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
  }
  void TearDown() override {
    // Withdrawn before the base teardown, in reverse of the set-up order, so the lookup no longer
    // leads to the service while the fixture under it is taken down.
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
};

TEST_F(ClTextCheckTest, TheLobbysVerdictDecidesAndAnythingElseCountsAsFlagged) {
  struct Case {
    const char* script;
    int answer;
  } cases[] = {
      {R"({"code": 0, "count": 1, "results": "0800000000"})", CL_TEXT_PASSED},
      {R"({"code": 0, "count": 1, "results": "0801000000"})", CL_TEXT_OFFENSIVE},
      {R"({"code": 0, "count": 1, "results": "060100"})", CL_TEXT_UNCHECKED},  // not a UInt32
      {R"({"code": 17})", CL_TEXT_UNCHECKED},
  };
  for (const Case& c : cases) {
    // One answer is loaded right before the check that uses it. A refused script stops the test
    // here, since the verdict after it would prove nothing.
    ASSERT_EQ(lobby.Control(std::string(R"({"cmd": "answers", "list": [)") + c.script + "]}"), "{\"ok\": true}");
    EXPECT_EQ(CL_CheckTextOffensive(0, "some words"), c.answer) << c.script;
  }
  // Each check sent the text.
  qvByteBuffer text(64u, true);
  // The arrived bytes are searched as hex, so the expected text is encoded the same way.
  text.writeString("some words", 12);
  const std::string arrived = lobby.Control(R"({"cmd": "arrived"})");
  EXPECT_NE(arrived.find(q7test::QvHex(text)), std::string::npos);
}

TEST_F(ClTextCheckTest, ALobbyThatNeverAnswersLeavesTheTextUncheckedAfterItsPasses) {
  ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"silent": true}]})"), "{\"ok\": true}");
  // The check has to give up by itself here.
  EXPECT_EQ(CL_CheckTextOffensive(0, "unanswered"), CL_TEXT_UNCHECKED);
}

}  // namespace
