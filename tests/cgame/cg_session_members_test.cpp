// The client-slot configstrings as session members: the slot text's form, read only when whole,
// and the players of the slots added to the game session of a client that does not host.

#include "cgame/cg_session_members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgame/cg_configstrings.h"
#include "client/cl_local.h"
#include "net/net_const_strings.h"
#include "online/platform/live_session.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"

namespace {

// Eighty hexadecimal digits, read as ten groups of eight that hold 1 to 10. The cases below cut or
// spoil this text, so its exact length matters.
const std::string kBlock = "0000000100000002000000030000000400000005000000060000000700000008000000090000000a";

TEST(SessionMemberTextTest, ASlotTextIsReadOnlyWhenWhole) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    uint64_t id;
    int32_t team;
    uint64_t value;
  };
  // Each refused row apart from the empty one spoils a single field. substr(1) leaves 79 digits,
  // the "g" row keeps all 80 but ends in a non-digit, and 17 digits are one more than a 64-bit id
  // can hold.
  const Case cases[] = {
      {"whole", "11000010000beef " + kBlock + " 2 x 00000001fffffffe", true, 0x11000010000beefull, 2, 0x1fffffffeull},
      {"team below 1 is 3", "ab " + kBlock + " 0 x 0000000000000000", true, 0xab, 3, 0},
      {"empty", "", false, 0, 0, 0},
      {"short block", "ab " + kBlock.substr(1) + " 2 x 0000000000000000", false, 0, 0, 0},
      {"not hexadecimal", "ab " + kBlock.substr(0, 79) + "g 2 x 0000000000000000", false, 0, 0, 0},
      {"no value", "ab " + kBlock + " 2 x", false, 0, 0, 0},
      {"id too long", std::string(17, 'a') + " " + kBlock + " 2 x 0000000000000000", false, 0, 0, 0},
      {"team not a number", "ab " + kBlock + " two x 0000000000000000", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CgSessionMemberText m;
    ASSERT_EQ(CG_ParseSessionMemberText(c.text.c_str(), &m), c.ok) << c.what;
    // Nothing is promised about the fields after a refusal, so they are compared only for accepted
    // texts.
    if (!c.ok) continue;
    EXPECT_EQ(m.playerId, c.id) << c.what;
    EXPECT_EQ(m.team, c.team) << c.what;
    EXPECT_EQ(m.value, c.value) << c.what;
    // The last group, 0000000a, comes out as 10 only if all ten groups were split at the right
    // places.
    EXPECT_EQ(m.addressBlock[9], 0xau) << c.what;
  }
}

class SessionMemberSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    session = Session_GetGameSession();
    // The game session is shared by the whole process, so its contents are kept here and put back
    // in TearDown.
    saved = *session;
    Session_Clear(session);
    session->active = 1;
    session->valid = 1;
  }
  void TearDown() override {
    Session_Clear(session);
    *session = saved;
    // The hosting flag is not part of the saved session and needs its own reset.
    CG_SetHostingClient(0, false);
  }
  q7test::ClientFeed feed;
  SessionData* session = nullptr;
  SessionData saved{};
};

TEST_F(SessionMemberSyncTest, SlotPlayersJoinTheGameSessionUnlessThisClientHosts) {
  CG_SetHostingClient(0, true);
  feed.Configstring(CG_CS_CLIENT_SLOTS + 3, "77 " + kBlock + " 1 x 0000000000000000");
  EXPECT_FALSE(Session_IsMemberRegistered(session, 3)) << "the host keeps its own members";
  CG_SetHostingClient(0, false);
  feed.Configstring(CG_CS_CLIENT_SLOTS + 4, "78 " + kBlock + " 1 x 0000000000000000");
  // Slot 3 is not sent again after hosting ends, so its player must come from the configstring
  // stored earlier, not from the change to slot 4.
  EXPECT_TRUE(Session_IsMemberRegistered(session, 3));
  EXPECT_EQ(Session_GetMemberXuid(session, 3), 0x77u);
  EXPECT_EQ(Session_GetMemberXuid(session, 4), 0x78u);
  // "bad" would pass as a hexadecimal id; what follows it is no block, so the slot adds nobody.
  feed.Configstring(CG_CS_CLIENT_SLOTS + 5, "bad text");
  EXPECT_FALSE(Session_IsMemberRegistered(session, 5));
}

}  // namespace
