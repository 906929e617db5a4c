// The attribute word a host publishes with its probe replies: what a new advertisement sends,
// which changes republish it, and how a searching machine reads a received block.

#include "online/platform/live_match_attributes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_peer.h"
#include "net/net_socket.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"
#include "online/platform/zq_memory.h"

namespace {

// What the attribute hooks answer. The defaults describe a host that would accept itself: its mode
// equals the compatible one and its skill lies inside the range.
struct Sources {
  bool migrating = false;
  uint32_t mode = 2;
  int16_t skill = 0;
  uint8_t ping = 40;
  bool usesSkillRange = false;
  int16_t skillLow = -100, skillHigh = 100;
  uint32_t compatibleMode = 2;
};
Sources s_src;

// Runs a real peer network on this machine, so that published attributes are read back through an
// actual probe and not from the publisher's own memory.
class MatchAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static's initialiser runs once per process, so the main thread is set up by the first
    // test alone.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    s_src = Sources{};
    // The lambdas look at s_src on each call, so a test changes a source by assignment and the
    // next publish sees it.
    MatchAttributes_SetHooks({[] { return s_src.migrating; }, [] { return s_src.mode; }, [] { return s_src.skill; },
                              [] { return s_src.ping; }, [] { return s_src.usesSkillRange; },
                              [](int16_t v) { return v >= s_src.skillLow && v <= s_src.skillHigh; },
                              [](uint32_t m) { return m == s_src.compatibleMode; }});
    MatchAttributes_Reset();
    Session_GetMatchMakingInfo()->openSlots = 18;
    // Stops a network left running earlier, so that the start below gives this test a fresh one.
    NET_StopPeerNetwork();
    // The stack's connection manager, and with it the prober, runs on an interface address.
    NET_GetLocalAddress();
    // Skipping here leaves out the test body, but TearDown still runs and has to cope with a
    // network that was never started.
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    zqMemory_InstallHooks();  // as the engine does at start-up: the stack allocates through it
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    ASSERT_NE(Online_GetQoSProber(), nullptr);
    memset(session_.keyId, 0, sizeof(session_.keyId));
    // The other bytes are zero, so the low word of the key id is 0x21, the session id the probe
    // asks for.
    session_.keyId[0] = 0x21;
    session_.qosAdvertised = 0;
  }
  void TearDown() override {
    MatchAttributes_Reset();
    MatchAttributes_SetHooks({});
    NET_StopPeerNetwork();
  }
  // The block a probe of the advertised session gets back, as a searching machine reads it.
  static void SentBlock(uint8_t out[MATCH_ATTRIBUTES_BLOCK_SIZE]) {
    // Works in one thread without waiting: the probe is sent over loopback, the host's socket is
    // read once, and then the reply is read. A failed ASSERT leaves only this helper, with the
    // output block unwritten.
    qvUDPSocket searcher;
    ASSERT_TRUE(searcher.createIPv4(false, false));
    ASSERT_EQ(searcher.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
    qvQoSProbeRequest request;
    request.sessionId = 0x21;  // the low word of the session's key id
    request.wantsData = 1;
    uint8_t bytes[QV_QOS_MAX_REPLY_SIZE];
    request.serialize(bytes, sizeof(bytes));
    qvSocketAddress host("127.0.0.1");
    // The port is asked for after the start because it is the one the network really bound.
    host.setPort(NET_GetPeerBoundPort());
    ASSERT_EQ(searcher.sendTo(host, bytes, QV_QOS_REQUEST_SIZE), static_cast<int>(QV_QOS_REQUEST_SIZE));
    // The host reads its socket where the network layer does.
    qvAddrHandleRef from;
    uint8_t buffer[256];
    // Reading the host's socket is what gets the probe answered; nothing else in the test does so.
    // What it hands back is not needed.
    Online_GetConnectionManager()->receive(&from, buffer, sizeof(buffer));
    qvSocketAddress answeredFrom;
    const int n = searcher.receiveFrom(answeredFrom, bytes, sizeof(bytes));
    qvQoSProbeReply reply;
    ASSERT_TRUE(n > 0 && reply.deserialize(bytes, static_cast<uint32_t>(n))) << n;
    ASSERT_EQ(reply.dataLength, MATCH_ATTRIBUTES_BLOCK_SIZE);
    memcpy(out, reply.data, MATCH_ATTRIBUTES_BLOCK_SIZE);
  }
  // Joins four bytes, low byte first: 12 02 00 00 gives 0x212. The top byte is cast before its
  // shift, since as an int a value of 0x80 or more would be moved into the sign bit.
  static uint32_t Word(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24; }
  SessionData session_{};
};

TEST_F(MatchAttributesTest, AnAdvertisementStartsWithItsFixedWordAndStopsPublishing) {
  Session_StartQoSAdvertisement(&session_);
  EXPECT_EQ(session_.qosAdvertised, 1);
  EXPECT_TRUE(MatchAttributes_IsActive());
  uint8_t sent[MATCH_ATTRIBUTES_BLOCK_SIZE];
  SentBlock(sent);
  // 18 slots are 0x12 and mode 2 adds 0x200, which makes 0x212. The mask keeps the low 26 bits, so
  // this check says nothing about the bits above them.
  EXPECT_EQ(Word(sent) & 0x03FFFFFFu, 0x212u) << "18 slots, mode 2, skill 0";
  EXPECT_EQ(sent[4], 40);

  Session_StopQoSAdvertisement(&session_);
  EXPECT_EQ(session_.qosAdvertised, 0);
  EXPECT_FALSE(MatchAttributes_IsActive());
  // The probe is still answered after the stop, so a changed source is needed to tell an old block
  // from a newly published one.
  s_src.ping = 90;
  MatchAttributes_Publish();
  SentBlock(sent);
  EXPECT_EQ(sent[4], 40) << "a stopped advertisement publishes nothing";
}

// A publish sends a changed word first and holds the ping byte back; only when the word is
// unchanged does a new ping go out. Here ping 70 is therefore missed by the first publish and sent
// by the second.
TEST_F(MatchAttributesTest, OnlyAChangeRepublishes) {
  Session_StartQoSAdvertisement(&session_);
  uint8_t block[MATCH_ATTRIBUTES_BLOCK_SIZE];

  MatchAttributes_SetFlagB(true);
  s_src.ping = 70;
  MatchAttributes_Publish();
  SentBlock(block);
  EXPECT_TRUE(Word(block) & MATCH_ATTR_FLAG_B) << "flag B alone publishes that frame";
  EXPECT_EQ(block[4], 40) << "the ping byte waits while the word changes";

  MatchAttributes_Publish();
  SentBlock(block);
  EXPECT_EQ(block[4], 70) << "a quiet word lets the ping byte publish";

  struct Case {
    const char* what;
    void (*change)();
    uint32_t mask, expected;
  };
  // The expected values are the fields where they lie in the word. Skill -5 is kept as 16 bits,
  // 0xFFFB, before it is shifted into place.
  const Case cases[] = {
      {"slots", [] { Live_SetAvailableSlots(0, 5); }, MATCH_ATTR_SLOTS_MASK, 5},
      {"migration", [] { s_src.migrating = true; }, MATCH_ATTR_MIGRATING, MATCH_ATTR_MIGRATING},
      {"mode", [] { s_src.mode = 3; }, MATCH_ATTR_MODE_MASK, 3u << MATCH_ATTR_MODE_SHIFT},
      {"skill -5", [] { s_src.skill = -5; }, MATCH_ATTR_SKILL_MASK, 0xFFFBu << MATCH_ATTR_SKILL_SHIFT},
      {"flag A", [] { MatchAttributes_SetFlagA(true); }, MATCH_ATTR_FLAG_A, MATCH_ATTR_FLAG_A},
  };
  // Changes pile up from row to row, and the mask picks out the field in question. The ping source
  // goes from 71 to 75 while the word changes in each row, so the block keeps the 70 sent earlier.
  for (const Case& c : cases) {
    c.change();
    s_src.ping = static_cast<uint8_t>(s_src.ping + 1);
    MatchAttributes_Publish();
    SentBlock(block);
    EXPECT_EQ(Word(block) & c.mask, c.expected) << c.what;
    EXPECT_NE(block[4], s_src.ping) << c.what << ": the ping byte waits for a quiet word";
  }
  EXPECT_TRUE(Session_GetMatchMakingInfo()->dirty) << "a new slot count marks the advertisement changed";
}

TEST_F(MatchAttributesTest, WithoutAProberTheWordStillFollowsItsSources) {
  Session_StartQoSAdvertisement(&session_);
  NET_StopPeerNetwork();
  Live_SetAvailableSlots(0, 3);
  MatchAttributes_Publish();
  uint8_t block[MATCH_ATTRIBUTES_BLOCK_SIZE];
  // Read directly, because with the network stopped there is no probe to read the block through.
  MatchAttributes_GetBlock(block);
  EXPECT_EQ(Word(block) & MATCH_ATTR_SLOTS_MASK, 3u);
}

// A block as a host would send it.
void Block(uint8_t out[MATCH_ATTRIBUTES_BLOCK_SIZE], uint32_t slots, uint32_t mode, int16_t skill, uint32_t flags,
           uint8_t ping) {
  // The skill goes through uint16_t first: -5 widened directly would be 0xFFFFFFFB, and its extra
  // high bits would run over those above the skill field.
  const uint32_t word = slots | flags | mode << MATCH_ATTR_MODE_SHIFT |
                        static_cast<uint32_t>(static_cast<uint16_t>(skill)) << MATCH_ATTR_SKILL_SHIFT | 0xA8000000u;
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(word >> (8 * i));
  out[4] = ping;
}

// Free slots must at least equal the party: 3 players fit into 3 but not into 2. With the skill
// range in use, mode 1 passes although only 2 is compatible, while skill -101 fails just below the
// limit of -100. Migration, flag A or flag B rules out a host with room to spare.
TEST_F(MatchAttributesTest, TheSearcherAcceptsOnlyAHostThatCanTakeItsParty) {
  struct Case {
    const char* what;
    int party;
    uint32_t slots, mode;
    int16_t skill;
    uint32_t flags;
    bool usesSkillRange;
    bool accepted;
  };
  const Case cases[] = {
      {"3 into 2 slots", 3, 2, 2, 0, 0, false, false},
      {"3 into 3 slots", 3, 3, 2, 0, 0, false, true},
      {"migrating", 1, 18, 2, 0, MATCH_ATTR_MIGRATING, false, false},
      {"another mode", 1, 18, 1, 0, 0, false, false},
      {"skill in range, mode ignored", 1, 18, 1, 50, 0, true, true},
      {"skill out of range", 1, 18, 2, -101, 0, true, false},
      {"flag A", 1, 18, 2, 0, MATCH_ATTR_FLAG_A, false, false},
      {"flag B", 1, 18, 2, 0, MATCH_ATTR_FLAG_B, false, false},
  };
  for (const Case& c : cases) {
    s_src.usesSkillRange = c.usesSkillRange;
    uint8_t block[MATCH_ATTRIBUTES_BLOCK_SIZE];
    Block(block, c.slots, c.mode, c.skill, c.flags, 0);
    EXPECT_EQ(MatchAttributes_AcceptHost(c.party, block, sizeof(block)), c.accepted) << c.what;
  }
  // A host that sent no attributes is not ruled out, even for a party of 18. The second call
  // claims 5 bytes but has no data, so the pointer counts as well as the length.
  EXPECT_TRUE(MatchAttributes_AcceptHost(18, nullptr, 0)) << "no block";
  EXPECT_TRUE(MatchAttributes_AcceptHost(18, nullptr, 5)) << "a short block is no block";
}

// The distance is taken without sign: own skill 10 against -5 gives 15. Without a block both
// readers return 0, and with a length of 4 the ping reads 0 although the array holds 77 behind it.
TEST_F(MatchAttributesTest, TheSkillDistanceAndPingByteOfABlock) {
  s_src.skill = 10;
  uint8_t block[MATCH_ATTRIBUTES_BLOCK_SIZE];
  Block(block, 4, 2, -5, 0, 77);
  EXPECT_EQ(MatchAttributes_GetSkillDistance(block, sizeof(block)), 15u);
  EXPECT_EQ(MatchAttributes_GetPingByte(block, sizeof(block)), 77);
  EXPECT_EQ(MatchAttributes_GetSkillDistance(nullptr, 0), 0u);
  EXPECT_EQ(MatchAttributes_GetPingByte(nullptr, 0), 0);
  EXPECT_EQ(MatchAttributes_GetPingByte(block, 4), 0) << "a block without its ping byte";
}

TEST(MsgWriteOptionalLongsTest, PositiveValuesGoWithAOneBitTheRestAsAZeroBit) {
  uint8_t buffer[64] = {};
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  // A value above zero costs one bit and a long, any other just the bit, so -1 is dropped like 0.
  // The stream is 1, 5, 0, 0, 1, 7; a bit too many or too few would shift what is read after it.
  MSG_WriteOptionalLongs(&msg, 5, 0, -1, 7);
  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1u);
  EXPECT_EQ(MSG_ReadLong(&msg), 5);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 0u);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1u);
  EXPECT_EQ(MSG_ReadLong(&msg), 7);
  EXPECT_FALSE(msg.overflowed);
}

}  // namespace
