// Voice chat between the members of a lobby on 127.0.0.1: "v" packets handed to the client's
// handler, what reaches the members' sockets, and how a sender plans its destinations.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "online/party/party_data.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "online/party/voice_chat.h"
#include "online/party/voice_codec.h"
#include "online/platform/live_session.h"
#include "online/platform/qz_steam.h"
#include "support/party_records_fixture.h"
#include "support/voice_fakes.h"

namespace {

// This machine's user sits in slot 1, not 0, so that a mix-up between its slot and the host's, or
// local client 0, shows up in the tests.
constexpr uint64_t kMe = 0x3300000000000001ull;
constexpr int kOwn = 1;

NetAdr Loopback() {
  NetAdr a{};
  a.type = NA_LOOPBACK;
  a.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  return a;
}

// Slot masks are used two ways here: in a packet they name the members it is still meant for, in a
// talker mask the members somebody hears. The slot must be below 32.
uint32_t Bit(int slot) { return 1u << slot; }

// A "v" as a member sends it, read from just behind its "v" and zero as the client hands it on.
struct VoicePacket {
  // The layout is "v" and its zero, the sender's slot, four mask bytes, the frame count, then each
  // frame behind its length byte. msg points into data, so a packet must not be copied.
  uint8_t data[VOICE_FORWARD_MAX + 16];
  NetMsg msg;
  VoicePacket(int sender, uint32_t mask, int count) {
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteString(&msg, "v");
    MSG_WriteByte(&msg, sender);
    MSG_WriteLong(&msg, int32_t(mask));
    MSG_WriteByte(&msg, count);
  }
  // A length other than -1 is written as given, whatever the real size, which is how a test makes
  // a length byte that lies.
  void Frame(const std::vector<uint8_t>& bytes, int length = -1) {
    MSG_WriteByte(&msg, length < 0 ? int(bytes.size()) : length);
    MSG_WriteData(&msg, bytes.data(), int(bytes.size()));
  }
  // Reads a second view of the same bytes up to msg.cursize, so a test can cut a packet short by
  // lowering that first. The read position 2 is just behind the "v" and its zero.
  void HandTo(int localClient) {
    NetMsg in;
    MSG_InitReadOnly(&in, data, msg.cursize);
    MSG_BeginReading(&in);
    in.readcount = 2;
    Voice_HandlePacket(localClient, NetAdr{}, &in);
  }
};

// What a member's socket received: the "v" packets in it, read back.
struct Received {
  int sender = -1;
  uint32_t mask = 0;
  std::vector<std::vector<uint8_t>> frames;
};

// Empties the socket. Datagrams that are not voice are dropped on the way, so a test that wants
// both voice and texts cannot read them one after the other.
std::vector<Received> VoiceAt(const nettest::UdpPeer& peer) {
  std::vector<Received> out;
  for (;;) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    // The transport's framing, the connectionless header, then "v" and its zero.
    const std::string text(d.begin(), d.end());
    // The length 5 is given explicitly and the zero added to the string, so that the search covers
    // "v" with its end and does not match "vt". The data then starts 6 bytes on, and 6 more hold
    // sender, mask and count.
    const size_t head = text.find(std::string("\xff\xff\xff\xffv", 5) + '\0');
    if (head == std::string::npos || d.size() < head + 6 + 6) continue;
    Received r;
    size_t at = head + 6;
    r.sender = d[at++];
    std::memcpy(&r.mask, &d[at], 4);
    at += 4;
    int count = d[at++];
    for (int f = 0; f < count && at < d.size(); f++) {
      size_t n = d[at++];
      // The end is held inside the datagram: a frame whose length byte runs past it comes back
      // short and fails the comparison instead of reading beyond the vector.
      r.frames.emplace_back(d.begin() + long(at), d.begin() + long(std::min(d.size(), at + n)));
      at += n;
    }
    out.push_back(r);
  }
  return out;
}

// Joins everything waiting into one string, with "|" after each datagram. Zero bytes are kept, so
// a search can include a command's closing zero and tell "canthear 5" from a longer number.
std::string TextsAt(const nettest::UdpPeer& peer) {
  std::string all;
  for (;;) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    all += std::string(d.begin(), d.end()) + "|";
  }
  return all;
}

// This machine is member 1 of a lobby hosted by member 0; members 2.. are sockets of the test.
class VoiceChatTest : public partytest::PartyRecordsTest {
 protected:
  VoiceChatTest() : PartyRecordsTest("Me", kMe) {}
  // The lobby is built by hand: session created, own user in slot 1 on the loopback address, host
  // in slot 0 on a test socket. The fakes must be in place before Voice_Init, and the dvars for
  // the send budget are registered here with the values the budget test counts on.
  void SetUp() override {
    PartyRecordsTest::SetUp();
    voicetest::InstallFakes();
    Dvar_RegisterBool(VOICE_DVAR_ENABLED, "cl_voice", true, 0);
    Dvar_RegisterInt(Dvar_HashName("maxVoicePacketsPerSec"), "maxVoicePacketsPerSec", 100, 0, 1000, 0);
    Dvar_RegisterInt(Dvar_HashName("maxVoicePacketsPerSecForServer"), "maxVoicePacketsPerSecForServer", 20, 0,
                     1000, 0);
    Voice_Init();
    Voice_ResetChatForTest();
    party = Party_GetLobbyParty();
    party->inUse = 1;
    party->hosting = 0;
    party->hostSlot = 0;
    session = party->session;
    Session_Create(session, 0, 33, 0, 18);
    Session_WaitForCreate(session);
    session->active = 1;
    QZSteam_ClearFriendsForTest();
    Session_AddMember(0, session, kMe, false, kOwn, 0, nullptr, Loopback());
    AddPeer(0);
    party->hostAddress = adrs[0];
    // Voice_HandlePacket is given no session, so the packet tests depend on this lobby being the
    // current one.
    ASSERT_EQ(Live_GetCurrentSession(), session);
    uint8_t bits[64];
    VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND);
    const std::vector<int16_t> pcm = voicetest::SpeechLike(160);
    // Keeps one real encoded frame for all tests. Encode runs while the arguments are evaluated,
    // before assign reads bits, so the range holds the finished frame.
    frame.assign(bits, bits + VoiceCodec_Encode(pcm.data(), bits, sizeof(bits)));
  }
  void TearDown() override {
    QZSteam_ClearFriendsForTest();
    Voice_Shutdown();
    voicetest::RemoveFakes();
    party->inUse = 0;
    PartyRecordsTest::TearDown();
  }
  // A member at a socket of the test; it hears this machine unless told otherwise.
  void AddPeer(int slot, bool hearsMe = true) {
    // Player ids are 0x4400000000000000 plus the slot, which lets tests name a member's player
    // without asking the session. Calling this again for a slot replaces its socket.
    peers[slot] = std::make_unique<nettest::UdpPeer>();
    adrs[slot] = Register(*peers[slot], 0x500 + uint64_t(slot));
    ASSERT_TRUE(Session_AddMember(0, session, 0x4400000000000000ull + uint64_t(slot), false, slot, 0, nullptr,
                                  adrs[slot]));
    // Joining gives a member its own default talker mask, so this one must be set afterwards. It
    // lists whom the member hears: the host, itself and, with hearsMe, this machine.
    Session_SetMemberTalkerMask(session, slot, Bit(0) | Bit(slot) | (hearsMe ? Bit(kOwn) : 0));
  }
  // Throws away what joins and earlier sends left on the sockets, so that the next read sees only
  // what the test causes.
  void Drain() {
    for (auto& p : peers) {
      if (p) TextsAt(*p);
    }
  }
  PartyData* party = nullptr;
  SessionData* session = nullptr;
  std::unique_ptr<nettest::UdpPeer> peers[SESSION_VOICE_SLOTS];
  NetAdr adrs[SESSION_VOICE_SLOTS] = {};
  std::vector<uint8_t> frame;
};

// The receiver plays a packet when its own bit is set or the mask is 0, and forwards it to the
// other bits. For a mask of slots 1, 3 and 4 it plays the frames and sends one copy each to 3 and
// 4.
TEST_F(VoiceChatTest, APacketIsPlayedWhereItsMaskSaysAndForwardedToTheOtherBits) {
  for (int slot = 2; slot <= 4; slot++) AddPeer(slot);
  const struct Case {
    const char* name;
    uint32_t mask;
    bool muted;
    bool played;
    uint32_t forwardedTo;
  } cases[] = {
      {"only the receiver's bit", Bit(kOwn), false, true, 0},
      {"a forwarded copy (mask 0)", 0, false, true, 0},
      {"the receiver and two more", Bit(kOwn) | Bit(3) | Bit(4), false, true, Bit(3) | Bit(4)},
      {"for others only", Bit(3), false, false, Bit(3)},
      {"a muted sender is carried, not heard", Bit(kOwn) | Bit(4), true, false, Bit(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A time of 0 stands for never played, so it is cleared before each case to show what this
    // packet alone did.
    Voice_ClearLastVoiceTimes();
    if (c.muted) {
      Session_MuteMember(session, 2);
    } else {
      Session_UnmuteMember(session, 2);
    }
    VoicePacket p(2, c.mask, 2);
    p.Frame(frame);
    p.Frame(frame);
    p.HandTo(0);
    EXPECT_EQ(Voice_GetLastVoiceTime(2) != 0, c.played);
    EXPECT_EQ(Session_IsMemberTalking(session, 2), c.played) << "a played frame makes its sender talk";
    for (int slot = 2; slot <= 4; slot++) {
      // Reads every socket in every case, including those that should be empty, so no datagram is
      // left over to be counted in the next one.
      const std::vector<Received> got = VoiceAt(*peers[slot]);
      if (!(c.forwardedTo & Bit(slot))) {
        EXPECT_TRUE(got.empty()) << "slot " << slot;
        continue;
      }
      ASSERT_EQ(got.size(), 1u) << "slot " << slot;
      EXPECT_EQ(got[0].sender, 2);
      // A zero mask ends the chain: the receiver plays the copy and has no bits left to send on,
      // so packets cannot circle.
      EXPECT_EQ(got[0].mask, 0u) << "a copy's receivers forward nothing";
      ASSERT_EQ(got[0].frames.size(), 2u);
      EXPECT_EQ(got[0].frames[1], frame);
    }
  }
}

// Frames play as they are read, but forwarding waits until the whole packet has been read. Slot,
// count and sender are checked before the first frame: a count of 41 plays nothing, while a count
// of 3 with one frame present plays that one.
TEST_F(VoiceChatTest, AMalformedPacketIsDroppedWhereTheErrorIsFound) {
  AddPeer(2);
  AddPeer(3);
  const std::vector<uint8_t> none;
  const struct Case {
    const char* name;
    int sender, count;
    std::vector<int> lengths;  // -1: the frame as it is; else its length byte, then the frame
    bool truncated;
    bool played;
  } cases[] = {
      {"a sender slot of 18", 18, 1, {-1}, false, false},
      {"no frames", 2, 0, {}, false, false},
      {"41 frames", 2, 41, {-1}, false, false},
      {"a second frame of length 0", 2, 2, {-1, 0}, false, true},
      {"a second frame of length 255", 2, 2, {-1, 255}, false, true},
      {"a second frame cut short", 2, 2, {-1, -1}, true, true},
      {"fewer frames than counted", 2, 3, {-1}, false, true},
      {"the receiver itself as sender", kOwn, 1, {-1}, false, false},
      {"an empty slot as sender", 9, 1, {-1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Voice_ClearLastVoiceTimes();
    VoicePacket p(c.sender, Bit(kOwn) | Bit(3), c.count);
    // Length 0 is written with no bytes behind it. For 255 the usual frame follows, so the packet
    // ends long before the length says.
    for (int length : c.lengths) p.Frame(length == 0 ? none : frame, length);
    // Takes three bytes off the second frame while its length byte still promises all of them.
    if (c.truncated) p.msg.cursize -= 3;
    p.HandTo(0);
    EXPECT_EQ(Voice_GetLastVoiceTime(2) != 0, c.played) << "frames before the error stay played";
    EXPECT_TRUE(VoiceAt(*peers[3]).empty()) << "nothing is forwarded";
  }
}

// Ten listeners, slots 2 to 11, against a limit of eight direct destinations: 2 to 9 get their own
// packet, and the host gets one more that names 10 and 11.
TEST_F(VoiceChatTest, AMemberSendsToEightAndTheHostCarriesTheRest) {
  // The host is muted here, so it is no destination of its own and nothing folds into it.
  Session_MuteMember(session, 0);
  for (int slot = 2; slot <= 11; slot++) AddPeer(slot);
  uint32_t masks[SESSION_VOICE_SLOTS];
  int order[SESSION_VOICE_SLOTS];
  // order lists the slots to send to, in sending order; masks is indexed by slot and says what
  // each packet carries. Slots that get no packet keep an empty mask.
  const int count = Voice_PlanRelays(session, 0, kOwn, masks, order);
  ASSERT_EQ(count, 9);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(order[i], 2 + i);
    EXPECT_EQ(masks[2 + i], Bit(2 + i)) << "a direct destination plays it";
  }
  EXPECT_EQ(order[8], 0);
  EXPECT_EQ(masks[0], Bit(10) | Bit(11)) << "the host gets the destinations past the limit";
  EXPECT_EQ(masks[10] | masks[11] | masks[kOwn], 0u);

  // The same plan sent: after a quiet spell the first frame goes at once, then ten queued
  // frames go out together.
  Voice_QueueFrame(int(frame.size()), frame.data());
  Drain();
  for (int i = 0; i < VOICE_MAX_QUEUED_FRAMES; i++) Voice_QueueFrame(int(frame.size()), frame.data());
  for (int slot = 2; slot <= 11; slot++) {
    const std::vector<Received> got = VoiceAt(*peers[slot]);
    if (slot >= 10) {
      EXPECT_TRUE(got.empty()) << "slot " << slot;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << "slot " << slot;
    EXPECT_EQ(got[0].sender, kOwn);
    EXPECT_EQ(got[0].mask, Bit(slot));
    EXPECT_EQ(got[0].frames.size(), size_t(VOICE_MAX_QUEUED_FRAMES));
  }
  const std::vector<Received> host = VoiceAt(*peers[0]);
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(host[0].mask, Bit(10) | Bit(11));
}

// Folding means that the host sends one packet to a member and lets it carry the voice to another
// that hears it. Pairs 2-3 and 4-5 take one packet each and 6 takes its own, so three packets
// reach five members.
TEST_F(VoiceChatTest, TheHostFoldsIntoMembersTheirListenersHearAndSendsTheRestDirectly) {
  // This machine hosts, in slot 0; members 2 and 3 hear each other, so do 4 and 5; 6 hears
  // nobody else. Every member hears the host.
  party->hosting = party->running = 1;
  party->hostSlot = 0;
  // The fixture has this machine in slot 1 under another host, so both members leave before its
  // user joins again in slot 0.
  Session_RemoveMember(session, kOwn);
  Session_RemoveMember(session, 0);
  Session_AddMember(0, session, kMe, false, 0, 0, nullptr, Loopback());
  // Indexed by slot. The pairs hear each other both ways, which is why a relayer's own row can
  // serve below as the list of members that hear it.
  const uint32_t hears[SESSION_VOICE_SLOTS] = {0, 0, Bit(3), Bit(2), Bit(5), Bit(4), 0};
  for (int slot = 2; slot <= 6; slot++) {
    AddPeer(slot);
    // Replaces the mask AddPeer set, which includes slot 1; that slot is empty in this test.
    Session_SetMemberTalkerMask(session, slot, Bit(0) | Bit(slot) | hears[slot]);
  }
  uint32_t masks[SESSION_VOICE_SLOTS];
  int order[SESSION_VOICE_SLOTS];
  const int count = Voice_PlanRelays(session, 0, 0, masks, order);
  // Collects all masks to check the coverage. Which member of a pair relays is left open, so the
  // test holds for either choice.
  uint32_t all = 0;
  for (int i = 0; i < count; i++) {
    EXPECT_NE(order[i], 0) << "never a packet to itself";
    EXPECT_EQ(masks[order[i]] & ~(Bit(order[i]) | hears[order[i]]), 0u)
        << "a relayer carries only members that hear it";
    all |= masks[order[i]];
  }
  EXPECT_EQ(all, Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6)) << "everyone is reached";
  EXPECT_EQ(count, 3) << "two pairs folded, the lone member sent to directly: more than the limit of 2";
  EXPECT_EQ(masks[6], Bit(6));
}

// All 150 sends fall in one second, because the clock does not move: 100 go out and 50 are
// dropped. Callers get true for both, so a spent budget does not look like a broken connection,
// which would cost the member its talker bits.
TEST_F(VoiceChatTest, BudgetedSendsPastAHundredInASecondAreDroppedSilently) {
  AddPeer(2);
  const int source = 0;
  for (int i = 0; i < 150; i++) {
    EXPECT_TRUE(Voice_TrySendDirect(session, 0, source, 2, "v", 2, true)) << "a dropped send reports done";
  }
  int arrived = 0;
  for (const nettest::UdpPeer* p = peers[2].get();;) {
    bool got = false;
    p->Receive(&got);
    if (!got) break;
    arrived++;
  }
  EXPECT_EQ(arrived, 100);
  // 1001 ms puts the clock past the second, and Voice_Frame runs before the next send.
  StepClock(1001);
  Voice_Frame(0);
  EXPECT_TRUE(Voice_TrySendDirect(session, 0, source, 2, "v", 2, true));
  EXPECT_FALSE(TextsAt(*peers[2]).empty()) << "a new second has a new budget";
}

// One failed direct send has three effects: the host gets "canthear", the member leaves the local
// talker mask, and this machine's bit leaves the member's mask. From then on neither side counts
// on the direct path.
TEST_F(VoiceChatTest, AFailedDirectSendReportsCantHearAndDropsTheMember) {
  AddPeer(2);
  // Member 5's address is the unset marker: every send to it fails.
  NetAdr unset{};
  unset.type = NA_IP;
  std::memset(unset.ip, 0xFF, 4);
  ASSERT_TRUE(Session_AddMember(0, session, 0x4400000000000005ull, false, 5, 0, nullptr, unset));
  Session_SetMemberTalkerMask(session, 5, Bit(0) | Bit(5) | Bit(kOwn));
  // Slot 5 has to be in the mask beforehand, or its removal could not be seen.
  Session_SetLocalTalkerMask(session, Bit(0) | Bit(2) | Bit(5));
  Drain();
  EXPECT_FALSE(Voice_SendToMemberDirect(session, 0, 0, 5, "v", 2, false));
  EXPECT_NE(TextsAt(*peers[0]).find(std::string("0canthear 5") + '\0'), std::string::npos) << "the host is told";
  EXPECT_EQ(Session_GetLocalTalkerMask(session), Bit(0) | Bit(2));
  EXPECT_EQ(Session_GetMemberTalkerMask(session, 5) & Bit(kOwn), 0u);
  // A forward to it is tried three times, then given up.
  VoicePacket p(2, Bit(kOwn) | Bit(5), 1);
  p.Frame(frame);
  p.HandTo(0);
  const std::string told = TextsAt(*peers[0]);
  int reports = 0;
  for (size_t at = told.find("0canthear 5"); at != std::string::npos; at = told.find("0canthear 5", at + 1)) reports++;
  EXPECT_EQ(reports, 3);
}

// The "vt" hellos that reached a member's socket: the slot they came from.
std::vector<int> HellosAt(const nettest::UdpPeer& peer) {
  std::vector<int> out;
  for (;;) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    const std::string text(d.begin(), d.end());
    const size_t head = text.find(std::string("\xff\xff\xff\xffvt", 6) + '\0');
    if (head != std::string::npos && d.size() >= head + 7 + 8 + 1 + 8) out.push_back(d[head + 7 + 8]);
  }
  return out;
}

// The waits add up between hellos. The first goes out at once, the second after 599 + 1 = 600 ms,
// the third 9999 + 1 = 10000 ms later; a step of 1 ms on each edge shows that the bound itself is
// included.
TEST_F(VoiceChatTest, HellosGoToTheOtherMembersAfter600MsThenEvery10000) {
  AddPeer(2);
  const struct Step {
    uint64_t wait;
    bool hello;
  } steps[] = {{0, true}, {0, false}, {599, false}, {1, true}, {9999, false}, {1, true}};
  for (const Step& st : steps) {
    StepClock(st.wait);
    Voice_UpdateTalkers(session, 0, 0);
    const std::vector<int> hellos = HellosAt(*peers[2]);
    EXPECT_EQ(hellos, st.hello ? std::vector<int>{kOwn} : std::vector<int>{}) << "after " << st.wait;
    EXPECT_TRUE(HellosAt(*peers[0]).empty()) << "the host hears everyone without hellos";
  }
}

// A hello counts only when its key, slot and player id all fit a member other than the host and it
// is complete. It then sets the member's bit and the host's in the local mask, and the host is
// told the new mask.
TEST_F(VoiceChatTest, AHelloFromAMemberIsToldToTheHostAsIHear) {
  AddPeer(2);
  const uint8_t* key = Session_GetKeyId(session);
  const struct Case {
    const char* name;
    bool wrongKey;
    int slot;
    uint64_t xuid;
    bool cut;
    bool told;
  } cases[] = {
      {"a member's hello", false, 2, 0x4400000000000002ull, false, true},
      {"another session's key", true, 2, 0x4400000000000002ull, false, false},
      {"a slot of 18", false, 18, 0x4400000000000002ull, false, false},
      {"another xuid", false, 2, 0x4400000000000009ull, false, false},
      {"from the host", false, 0, 0x4400000000000000ull, false, false},
      {"cut short", false, 2, 0x4400000000000002ull, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty mask, so a refused hello must leave 0.
    Session_SetLocalTalkerMask(session, 0);
    uint8_t data[64];
    NetMsg m;
    MSG_Init(&m, data, sizeof(data));
    uint8_t keyId[SESSION_KEY_ID_SIZE];
    // A copy, so that the wrong key of the second case does not change the session's own.
    std::memcpy(keyId, key, sizeof(keyId));
    if (c.wrongKey) keyId[0] ^= 0xFF;
    MSG_WriteData(&m, keyId, sizeof(keyId));
    MSG_WriteByte(&m, c.slot);
    MSG_WriteInt64(&m, int64_t(c.xuid));
    NetMsg in;
    // One byte less cuts into the player id, the last field.
    MSG_InitReadOnly(&in, data, c.cut ? m.cursize - 1 : m.cursize);
    MSG_BeginReading(&in);
    Voice_HandleTalkerHello(0, &in, adrs[2]);
    const std::string told = TextsAt(*peers[0]);
    // The mask travels as decimal text: bits 0 and 2 are 1 + 4, so "0ihear 5" and a zero.
    const std::string ihear = "0ihear " + std::to_string(Bit(0) | Bit(2)) + '\0';
    EXPECT_EQ(told.find(ihear) != std::string::npos, c.told) << told;
    EXPECT_EQ(Session_GetLocalTalkerMask(session), c.told ? (Bit(0) | Bit(2)) : 0u);
  }
}

// Calls Session_AddMember directly, because AddPeer would overwrite the mask that joining gives.
// The host leaves and joins again for the same reason. Nothing needs to arrive at these addresses,
// so they have no sockets.
TEST_F(VoiceChatTest, AJoiningTalkerHearsTheHostAndItselfAndTheHostHearsEveryone) {
  NetAdr adr{};
  adr.type = NA_IP;
  adr.ip[0] = 10;
  adr.ip[3] = 6;
  ASSERT_TRUE(Session_AddMember(0, session, 0x4400000000000006ull, false, 6, 0, nullptr, adr));
  EXPECT_EQ(Session_GetMemberTalkerMask(session, 6), Bit(0) | Bit(6));
  Session_RemoveMember(session, 0);
  adr.ip[3] = 1;
  ASSERT_TRUE(Session_AddMember(0, session, 0x4400000000000000ull, false, 0, 0, nullptr, adr));
  EXPECT_EQ(Session_GetMemberTalkerMask(session, 0), SESSION_ALL_MEMBER_BITS);
  Session_SetLocalTalkerMask(session, Bit(0) | Bit(6));
  Session_RemoveMember(session, 6);
  EXPECT_EQ(Session_GetLocalTalkerMask(session), Bit(0)) << "a member that left is no longer heard";
  Voice_ResetSessionTalkers(session);
  EXPECT_EQ(Session_GetLocalTalkerMask(session), 0u);
}

// Member 3 does not hear this machine, so its text is wrapped as "relay 0 3" and handed to a
// member that 3 hears and that hears this machine. Member 2 is preferred; without its bit for slot
// 1 the host carries the text.
TEST_F(VoiceChatTest, AMessageForAMemberThatDoesNotHearThisMachineGoesThroughOneThatBothHear) {
  AddPeer(2);
  AddPeer(3, false);
  Session_AddMemberTalkers(session, 3, Bit(2));  // 3 hears 2 (and the host), not this machine
  const std::string relayTo3 = std::string("relay 0 3") + '\0' + "0hello" + '\0';
  const struct Case {
    const char* name;
    bool twoHearsMe;
    bool allowRelay;
    int via;  // the socket that gets it, -1 none
    bool enveloped;
  } cases[] = {
      {"through member 2", true, true, 2, true},
      {"only the host is left to carry it", false, true, 0, true},
      {"relaying not allowed: sent directly", true, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drain();
    Session_SetMemberTalkerMask(session, 2, Bit(0) | Bit(2) | (c.twoHearsMe ? Bit(kOwn) : 0));
    Voice_SendTextToMember(session, 0, 3, "0hello", false, c.allowRelay);
    // All three sockets are checked, so a text that went both directly and through a relay would
    // fail.
    for (int slot : {0, 2, 3}) {
      const std::string got = TextsAt(*peers[slot]);
      const bool expected = slot == c.via;
      EXPECT_EQ(got.find(c.enveloped ? relayTo3 : std::string("0hello") + '\0') != std::string::npos, expected)
          << "slot " << slot << ": " << got;
    }
  }
}

}  // namespace

// Members of the lobby: this machine's own user, 3 a friend, 5 a stranger.
TEST_F(VoiceChatTest, GroupMutesFollowTheirRuleAndSetWhatAJoiningMemberGets) {
  // Slot 3 becomes a friend in setMembers and slot 5 stays a stranger, so each rule has one member
  // on either side, besides this machine's own user.
  for (int slot : {3, 5}) AddPeer(slot);
  const auto setMembers = [this](bool muted) {
    QZSteam_SetFriendForTest(0x4400000000000003ull, "Friend", 1, 0, 0);
    for (int slot : {kOwn, 3, 5}) {
      if (muted) {
        Session_MuteMember(session, slot);
      } else {
        Session_UnmuteMember(session, slot);
      }
    }
  };
  // Each operation starts from the opposite state, so a member that ends as it began was really
  // spared. "Mute all but friends" starts unmuted: 3 stays so, 5 is muted, and strategy 3 also
  // mutes the stranger who joins later.
  const struct Case {
    const char* name;
    void (*op)(SessionData*);
    bool startMuted;
    bool mutedOwn, muted3, muted5;
    int strategy;
    bool joinerMuted;  // a stranger who joins afterwards
  } cases[] = {
      {"mute all", Voice_MuteAll, false, false, true, true, 1, true},
      {"mute all but friends", Voice_MuteAllButFriends, false, true, false, true, 3, true},
      {"unmute all", Voice_UnmuteAll, true, false, false, false, 0, false},
      {"unmute all but friends", Voice_UnmuteAllButFriends, true, false, true, false, 4, false},
      {"unmute all but party", Voice_UnmuteAllButParty, true, true, false, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setMembers(c.startMuted);
    c.op(session);
    EXPECT_EQ(Session_IsMemberMuted(session, kOwn), c.mutedOwn);
    EXPECT_EQ(Session_IsMemberMuted(session, 3), c.muted3);
    EXPECT_EQ(Session_IsMemberMuted(session, 5), c.muted5);
    EXPECT_EQ(Voice_GetMuteStrategy(), c.strategy);
    // The member joins after the operation, so only the remembered strategy can have muted it. It
    // leaves again, so that the next case has a new joiner.
    AddPeer(6);
    EXPECT_EQ(Session_IsMemberMuted(session, 6), c.joinerMuted);
    Session_RemoveMember(session, 6);
  }
  // The strategy outlives a test's members; back at 0, it mutes no one who joins in a later test.
  Voice_UnmuteAll(session);
}

// A remote member talks for 300 ms after its last played frame; this machine's user talks by its
// microphone (silent here), an empty slot never.
TEST_F(VoiceChatTest, TalkingFollowsTheLastPlayedFrame) {
  AddPeer(2);
  // The clock stands still, so that the 300 ms edge holds under any load.
  static uint64_t s_ticks = 1000000;
  Sys_SetTimeSourceForTest([] { return s_ticks; }, 0.001);
  // Both now and the clock go 100000 ms ahead, so a frame stamped now was played this instant. The
  // margin also keeps now - 301 well above 0, which would mean never played.
  const uint32_t now = Sys_GetTimeMs() + 100000;
  s_ticks += 100000;
  const struct {
    int slot;
    uint32_t played;  // 0: never
    bool talking;
  } cases[] = {
      {2, now, true}, {2, now - 299, true}, {2, now - 301, false}, {2, 0, false},
      {kOwn, now, false}, {9, now, false},  {18, now, false},      {-1, now, false},
  };
  for (const auto& c : cases) {
    Voice_ClearLastVoiceTimes();
    // Slots 18 and -1 are out of range on purpose: neither setting the time nor asking who talks
    // may touch memory outside the slots.
    Voice_SetLastVoiceTimeForTest(c.slot, c.played);
    EXPECT_EQ(Session_IsMemberTalking(session, c.slot), c.talking) << c.slot << " played " << now - c.played;
  }
  // The real clock returns before the test ends, so that later tests do not run on ticks that
  // stand still.
  Sys_SetTimeSourceForTest(nullptr, 0.0);
  Voice_ClearLastVoiceTimes();
}

// A mute belongs to the player: a newcomer in a muted player's slot starts as the strategy says.
TEST_F(VoiceChatTest, AMuteLeavesWithItsPlayer) {
  AddPeer(2);
  Session_MuteMember(session, 2);
  EXPECT_TRUE(Session_IsMemberMuted(session, 2));
  Session_RemoveMember(session, 2);
  // Same slot and same address but another player id, so a mute kept by slot or by address would
  // show here.
  ASSERT_TRUE(Session_AddMember(0, session, 0x5500000000000002ull, false, 2, 0, nullptr, adrs[2]));
  EXPECT_FALSE(Session_IsMemberMuted(session, 2));
  EXPECT_TRUE(Voice_CanChangeMute(session, 2));
  EXPECT_FALSE(Voice_CanChangeMute(session, 18));
}

// The two members start in opposite states, so a single toggle must mute one and unmute the other;
// a function that only set one state would fail.
TEST_F(VoiceChatTest, ToggleAndStartUpUnmute) {
  for (int slot = 2; slot <= 3; slot++) AddPeer(slot);
  Session_MuteMember(session, 3);
  Voice_ToggleMute(session, 2);
  Voice_ToggleMute(session, 3);
  EXPECT_TRUE(Session_IsMemberMuted(session, 2));
  EXPECT_FALSE(Session_IsMemberMuted(session, 3));
  Voice_MuteAll(session);
  EXPECT_TRUE(Session_IsMemberMuted(session, 3));
  // Clears the mutes of the members present but leaves strategy 1 from Voice_MuteAll in force,
  // unlike Voice_UnmuteAll, which sets it to 0.
  Voice_UnmuteAllRegistered(session);
  EXPECT_FALSE(Session_IsMemberMuted(session, 2));
  EXPECT_FALSE(Session_IsMemberMuted(session, 3));
  EXPECT_EQ(Voice_GetMuteStrategy(), 1) << "the start-up unmute keeps the strategy";
  Voice_ToggleMute(session, 2);
  Voice_ToggleMute(session, 2);
  EXPECT_FALSE(Session_IsMemberMuted(session, 2));
  EXPECT_FALSE(Voice_IsBlocked(session, 2));
  Voice_UnmuteAll(session);
}

// The slots differ between the two sessions, so a copy by slot number would mute nobody at 8 and
// 9; the match has to go through the player id.
TEST_F(VoiceChatTest, MutesFollowAPlayerIntoTheNextSessionByPlayerId) {
  for (int slot = 2; slot <= 4; slot++) AddPeer(slot);
  // Sets strategy 0, so that the members who join the next session are not muted by the strategy
  // and only the copy can mute them.
  Voice_UnmuteAll(session);
  SessionData* next = Party_GetPartyRecord()->session;
  Session_Create(next, 0, 33, 0, 18);
  Session_WaitForCreate(next);
  next->active = 1;
  // In the next session the players of slots 2, 3 and 4 sit at 8, 9 and 10.
  for (int slot = 8; slot <= 10; slot++) {
    // Slot - 6 leads back to the old slot: 8 gets the id and address of member 2.
    ASSERT_TRUE(Session_AddMember(0, next, 0x4400000000000000ull + uint64_t(slot - 6), false, slot, 0, nullptr,
                                  adrs[slot - 6]));
  }
  Session_MuteMember(session, 2);
  Session_MuteMember(session, 3);
  Voice_CopyMutes(session, next);
  EXPECT_TRUE(Session_IsMemberMuted(next, 8));
  EXPECT_TRUE(Session_IsMemberMuted(next, 9));
  EXPECT_FALSE(Session_IsMemberMuted(next, 10)) << "an unmuted player stays unmuted";
  // Having no earlier session is allowed: a null source must simply return.
  Voice_CopyMutes(nullptr, next);
  for (int slot = 8; slot <= 10; slot++) Session_RemoveMember(next, slot);
}
