// The game's session description on the matchmaking service's wire: what a create sends, what a
// search answer holds, an answer cut anywhere, and a registration found again through the test
// lobby with every field it sent.

#include "online/platform/matchmaking_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

using q7test::QvHex;

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kExtra[16] = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAF};

// A description with a distinct value in every field.
MatchMakingInfo Filled() {
  MatchMakingInfo m;
  m.mode = 6, m.publicSlots = 12, m.publicSlotsUsed = 3;
  m.playlist = 4, m.playlistVersion = 17, m.contentVersion = 0x10203, m.mapPackFlags = 0x30, m.openSlots = 9;
  m.skill = -250, m.countryCode = 'A' | ('T' << 8), m.asn = 8447, m.latitude = 1.25f, m.longitude = -0.5f;
  m.privateSlots = 2, m.privateSlotsUsed = 1;
  memcpy(m.key, kKey, 16), memcpy(m.extraData, kExtra, 16);
  m.dataCenterId = 41, m.extraValue1 = 5, m.extraValue2 = 6, m.skillTier = 3;
  m.advertised = true;
  return m;
}

// The eighteen fields as a search answer holds them, written value by value.
void WriteFields(qvByteBuffer& b, int32_t openSlots) {
  b.writeInt32(4), b.writeInt32(17), b.writeInt32(0x10203), b.writeInt32(0x30), b.writeInt32(openSlots);
  b.writeInt32(-250), b.writeUInt32('A' | ('T' << 8)), b.writeUInt32(8447), b.writeFloat32(1.25f);
  b.writeFloat32(-0.5f), b.writeInt32(2), b.writeInt32(1), b.writeBlob(kKey, 16), b.writeBlob(kExtra, 16);
  b.writeUInt32(41), b.writeUInt32(5), b.writeUInt32(6), b.writeInt32(3);
}

std::vector<uint8_t> Bytes(const qvByteBuffer& b) { return {b.getData(), b.getData() + b.getDataSize()}; }

// One answered session: host address, id, mode, public total and used, then the fields inline.
std::vector<uint8_t> AnswerRecord(uint32_t hostLength, uint32_t keyLength = 16) {
  qvByteBuffer b(1024, true);
  uint8_t host[37];
  for (uint8_t i = 0; i < 37; i++) host[i] = i;
  const uint8_t id[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  b.writeBlob(host, hostLength), b.writeBlob(id, 8), b.writeUInt32(6), b.writeUInt32(12), b.writeUInt32(3);
  b.writeInt32(4), b.writeInt32(17), b.writeInt32(0x10203), b.writeInt32(0x30), b.writeInt32(9);
  b.writeInt32(-250), b.writeUInt32('A' | ('T' << 8)), b.writeUInt32(8447), b.writeFloat32(1.25f);
  b.writeFloat32(-0.5f), b.writeInt32(2), b.writeInt32(1), b.writeBlob(kKey, keyLength), b.writeBlob(kExtra, 16);
  b.writeUInt32(41), b.writeUInt32(5), b.writeUInt32(6), b.writeInt32(3);
  return Bytes(b);
}

bool Read(MatchMakingInfo& m, const std::vector<uint8_t>& bytes) {
  qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  return m.deserialize(buffer);
}

// Every field a create sends (the public used count is the service's own).
void ExpectFilled(const MatchMakingInfo& m) {
  EXPECT_EQ(m.mode, 6u);
  EXPECT_EQ(m.publicSlots, 12u);
  EXPECT_EQ(m.playlist, 4);
  EXPECT_EQ(m.playlistVersion, 17);
  EXPECT_EQ(m.contentVersion, 0x10203);
  EXPECT_EQ(m.mapPackFlags, 0x30);
  EXPECT_EQ(m.openSlots, 9u);
  EXPECT_EQ(m.skill, -250);
  EXPECT_EQ(m.countryCode, static_cast<uint32_t>('A' | ('T' << 8)));
  EXPECT_EQ(m.asn, 8447u);
  EXPECT_EQ(m.latitude, 1.25f);
  EXPECT_EQ(m.longitude, -0.5f);
  EXPECT_EQ(m.privateSlots, 2u);
  EXPECT_EQ(m.privateSlotsUsed, 1u);
  EXPECT_EQ(memcmp(m.key, kKey, 16), 0);
  EXPECT_EQ(memcmp(m.extraData, kExtra, 16), 0);
  EXPECT_EQ(m.dataCenterId, 41u);
  EXPECT_EQ(m.extraValue1, 5u);
  EXPECT_EQ(m.extraValue2, 6u);
  EXPECT_EQ(m.skillTier, 3);
}

class MatchMakingInfoTest : public q7test::QvMemoryTest {};

// A create carries the host address, the mode and the public total, then the fields as one blob;
// the open slots go as 0 until the session is advertised.
TEST_F(MatchMakingInfoTest, ACreateSendsTheBaseValuesThenTheFieldsAsOneBlob) {
  for (const bool advertised : {true, false}) {
    SCOPED_TRACE(advertised ? "advertised" : "not advertised");
    MatchMakingInfo m = Filled();
    m.advertised = advertised;
    const uint8_t host[37] = {7};
    memcpy(m.hostAddress, host, 37);
    m.hostAddressLength = 37;
    qvByteBuffer sent(1024, true);
    ASSERT_TRUE(m.serialize(sent));
    qvByteBuffer fields(1024, true);
    WriteFields(fields, advertised ? 9 : 0);
    qvByteBuffer expected(1024, true);
    expected.writeBlob(host, 37), expected.writeUInt32(6), expected.writeUInt32(12);
    expected.writeBlob(fields.getData(), fields.getDataSize());
    EXPECT_EQ(QvHex(sent), QvHex(expected));
    EXPECT_EQ(fields.getDataSize(), MATCHMAKING_INFO_FIELDS_SIZE) << "the scratch buffer's room";
  }
}

TEST_F(MatchMakingInfoTest, ASearchAnswerFillsEveryFieldAndTheSessionId) {
  MatchMakingInfo m;
  ASSERT_TRUE(Read(m, AnswerRecord(37)));
  ExpectFilled(m);
  EXPECT_EQ(m.publicSlotsUsed, 3u) << "the service's third value";
  const uint8_t id[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(m.keyId, id, 8), 0);
  EXPECT_EQ(memcmp(m.sessionId.bytes, id, 8), 0);
  EXPECT_EQ(m.hostAddressLength, 37u);
}

// However the answer is cut, the read fails without reading past it; keys of other lengths fail.
TEST_F(MatchMakingInfoTest, ACutAnswerOrAKeyOfAnotherLengthFailsTheRead) {
  const std::vector<uint8_t> whole = AnswerRecord(37);
  for (size_t cut = 0; cut < whole.size(); cut++) {
    MatchMakingInfo m;
    EXPECT_FALSE(Read(m, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)))) << cut;
  }
  for (const uint32_t keyLength : {0u, 15u}) {
    MatchMakingInfo m;
    EXPECT_FALSE(Read(m, AnswerRecord(37, keyLength))) << keyLength;
  }
  // A 36-byte host reads, but names no host.
  MatchMakingInfo m;
  ASSERT_TRUE(Read(m, AnswerRecord(36)));
  qvReference<qvPeerAddress> host;
  m.getHostAddress(host);
  EXPECT_FALSE(host);
}

class MatchMakingInfoLobbyTest : public q7test::QvLoggedInLobbyTest {};

// The test lobby keeps what a create sent and answers a search with it.
TEST_F(MatchMakingInfoLobbyTest, ARegisteredDescriptionIsFoundWithEveryFieldItSent) {
  qvMatchmakingService* matchmaking = service.getMatchmakingService("");
  ASSERT_NE(matchmaking, nullptr);
  MatchMakingInfo sent = Filled();
  const qvSocketAddress local("10.0.0.5:3074");
  qvReference<qvPeerAddress> host = new qvPeerAddress();
  ASSERT_TRUE(host->initFromAddresses(&local, 1, 1, qvSocketAddress("81.2.3.4:3074"), 1));
  sent.setHostAddress(host);
  qvSessionIdBlob id;
  ASSERT_EQ(Finish(matchmaking->task1(sent, &id)), QV_TASK_DONE);
  MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query query;
  query.queryId = 7, query.secondValue = 5;
  static MatchMakingInfo found[50];
  qvReference<qvRemoteTask> search = matchmaking->search(query, 50, found);
  ASSERT_EQ(Finish(search), QV_TASK_DONE);
  ASSERT_EQ(search->getNumResults(), 1u);
  ExpectFilled(found[0]);
  EXPECT_EQ(memcmp(found[0].keyId, id.sessionId.bytes, 8), 0);
  qvReference<qvPeerAddress> back;
  found[0].getHostAddress(back);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == *host);
}

}  // namespace
