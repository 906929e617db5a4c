// The clan's wire records (public profile, private member profiles, proposal attachment) and
// the per-controller clan record.

#include "online/community/clan_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_test_support.h"

namespace {

// The reference test at the end reads q7test::QvCounts().liveBlocks and expects exactly one block
// while it holds one profile, so nothing else may be alive by then.
class ClanDataTest : public q7test::QvMemoryTest {};

std::vector<uint8_t> Bytes(const qvByteBuffer& b) { return {b.getData(), b.getData() + b.getDataSize()}; }

// Callers often pass a temporary, as in Reader(ResultForm(...)). It lives until the end of the
// full expression, so the bytes stay valid for the whole deserialize call.
qvReference<qvByteBuffer> Reader(const std::vector<uint8_t>& bytes) {
  return qvReference<qvByteBuffer>(
      new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
}

// The result form: the ids the service puts first, then the sent form.
std::vector<uint8_t> ResultForm(const std::vector<uint64_t>& ids, const std::vector<uint8_t>& sent) {
  qvByteBuffer head(64, true);
  // EXPECT_TRUE is used because ASSERT_TRUE returns without a value and does not compile in a
  // function that returns a vector. A failed write is reported and the helper carries on.
  for (uint64_t id : ids) EXPECT_TRUE(head.writeUInt64(id));
  std::vector<uint8_t> out = Bytes(head);
  out.insert(out.end(), sent.begin(), sent.end());
  return out;
}

// Neighbouring fields get different values, so two fields swapped between writing and reading show
// up as a mismatch. teamId is left alone, because it is not part of what the client sends.
PublicTeamProfile FilledProfile() {
  PublicTeamProfile p;
  snprintf(p.name, sizeof(p.name), "%s", std::string(99, 'n').c_str());
  p.valueA = 11;
  snprintf(p.shortText, sizeof(p.shortText), "short");
  p.valueB = -12;
  p.valueC = 13;
  snprintf(p.tag, sizeof(p.tag), "TAG5X");
  // The cast keeps the low byte, so an index of 37 gives 259, stored as 3. The first byte is 0,
  // which is why the emblem has to be compared as raw bytes and not as a string.
  for (uint32_t i = 0; i < CLAN_EMBLEM_SIZE; i++) p.emblem[i] = static_cast<uint8_t>(i * 7);
  p.background = 14;
  p.valueD = 1.25f;
  p.valueE = 15;
  p.valueF = 16;
  // Each value needs more than 32 bits: the first is 0x100000011 and the last 0x400000011. Cut to
  // 32 bits, all four would become 17 and the comparison would fail.
  for (int i = 0; i < 4; i++) p.valuesG[i] = 0x100000000ull * (i + 1) + 17;
  for (int i = 0; i < 4; i++) p.valuesK[i] = 20u + i;
  p.valueI = 24;
  p.valueJ = 0x123456789abcull;
  snprintf(p.motto, sizeof(p.motto), "we came we saw");
  return p;
}

// teamId is not compared here, since a sent profile has none to match the one that was read. Tests
// that care about it check it themselves.
void ExpectSameProfile(const PublicTeamProfile& a, const PublicTeamProfile& b) {
  EXPECT_STREQ(a.name, b.name);
  EXPECT_EQ(a.valueA, b.valueA);
  EXPECT_STREQ(a.shortText, b.shortText);
  EXPECT_EQ(a.valueB, b.valueB);
  EXPECT_EQ(a.valueC, b.valueC);
  EXPECT_STREQ(a.tag, b.tag);
  EXPECT_EQ(0, memcmp(a.emblem, b.emblem, CLAN_EMBLEM_SIZE));
  EXPECT_EQ(a.background, b.background);
  EXPECT_EQ(a.valueD, b.valueD);
  EXPECT_EQ(a.valueE, b.valueE);
  EXPECT_EQ(a.valueF, b.valueF);
  EXPECT_EQ(0, memcmp(a.valuesG, b.valuesG, sizeof(a.valuesG)));
  EXPECT_EQ(0, memcmp(a.valuesK, b.valuesK, sizeof(a.valuesK)));
  EXPECT_EQ(a.valueI, b.valueI);
  EXPECT_EQ(a.valueJ, b.valueJ);
  EXPECT_STREQ(a.motto, b.motto);
}

// Gives the bytes serialize writes, without leading ids. deserialize expects those ids first, so
// the result has to pass through ResultForm before it can be read back.
std::vector<uint8_t> Sent(qvSerializable& s) {
  qvByteBuffer b(8192, true);
  EXPECT_TRUE(s.serialize(b));
  return Bytes(b);
}

TEST_F(ClanDataTest, APublicProfileSentThenReadBehindItsTeamIdKeepsEveryField) {
  PublicTeamProfile sent = FilledProfile();
  const std::vector<uint8_t> result = ResultForm({0xabcdef01ull}, Sent(sent));
  PublicTeamProfile read;
  ASSERT_TRUE(read.deserialize(Reader(result)));
  // This id can only have come from the head that ResultForm put in front, as the sent profile was
  // never given one.
  EXPECT_EQ(0xabcdef01ull, read.teamId);
  ExpectSameProfile(sent, read);
  // The copy constructor has to carry teamId along with the fields ExpectSameProfile covers.
  PublicTeamProfile copy(read);
  EXPECT_EQ(read.teamId, copy.teamId);
  ExpectSameProfile(read, copy);
}

TEST_F(ClanDataTest, AProfileCutAnywhereOrWithAnotherEmblemSizeIsBad) {
  PublicTeamProfile sent = FilledProfile();
  const std::vector<uint8_t> result = ResultForm({7}, Sent(sent));
  // The size_t casts give the braced list one element type, matching result.size() - 1. No cut may
  // exceed the result's length, because the iterator range below would then run past its end.
  for (size_t cut : {size_t(0), size_t(5), size_t(9), size_t(120), size_t(3200), result.size() - 1}) {
    std::vector<uint8_t> shorter(result.begin(), result.begin() + cut);
    // A fresh profile for every cut keeps fields read in an earlier round from affecting this one.
    PublicTeamProfile read;
    EXPECT_FALSE(read.deserialize(Reader(shorter))) << cut;
  }
  // The same fields with an emblem one byte short.
  qvByteBuffer b(8192, true);
  // The field order up to the emblem is spelled out by hand here, so a change to the order in the
  // record has to be repeated in these writes.
  ASSERT_TRUE(b.writeString(sent.name, sizeof(sent.name)) && b.writeUInt32(sent.valueA) &&
              b.writeString(sent.shortText, sizeof(sent.shortText)) && b.writeInt32(sent.valueB) &&
              b.writeUInt32(sent.valueC) && b.writeString(sent.tag, sizeof(sent.tag)) &&
              b.writeBlob(sent.emblem, CLAN_EMBLEM_SIZE - 1));
  PublicTeamProfile read;
  EXPECT_FALSE(read.deserialize(Reader(ResultForm({7}, Bytes(b)))));
  // An empty reference is reported as a failed read and is not dereferenced.
  EXPECT_FALSE(read.deserialize(qvReference<qvByteBuffer>()));
}

TEST_F(ClanDataTest, TextsLongerThanTheirFieldsAreCutWhenSent) {
  PublicTeamProfile sent;
  memset(sent.tag, 'T', sizeof(sent.tag));  // not terminated
  memset(sent.motto, 'M', sizeof(sent.motto));
  PublicTeamProfile read;
  ASSERT_TRUE(read.deserialize(Reader(ResultForm({1}, Sent(sent)))));
  // One character less than the field size survives, because the last byte is kept for the
  // terminator. Comparing with std::string reads up to that terminator, so the received field must
  // have one.
  EXPECT_EQ(std::string(CLAN_PROFILE_TAG_SIZE - 1, 'T'), read.tag);
  EXPECT_EQ(std::string(CLAN_PROFILE_MOTTO_SIZE - 1, 'M'), read.motto);
}

TEST_F(ClanDataTest, APrivateMemberProfileRoundTripsBehindItsTwoIds) {
  PrivateTeamMemberProfile sent;
  for (uint32_t i = 0; i < CLAN_MEMBER_DATA_SIZE; i++) sent.memberData[i] = static_cast<uint8_t>(0xA0 + i);
  sent.identity1Id = 101;
  snprintf(sent.identity1Name, sizeof(sent.identity1Name), "first");
  sent.identity2Id = 102;
  snprintf(sent.identity2Name, sizeof(sent.identity2Name), "second");
  sent.platformId = 76561197960290001ull;
  snprintf(sent.platformName, sizeof(sent.platformName), "%s", std::string(40, 'p').c_str());
  // The order of the ids matters: the user id comes first, then the team id. The values differ, so
  // a swap would fail the checks below.
  const std::vector<uint8_t> result = ResultForm({555, 666}, Sent(sent));
  PrivateTeamMemberProfile read;
  ASSERT_TRUE(read.deserialize(Reader(result)));
  EXPECT_EQ(555u, read.userId);
  EXPECT_EQ(666u, read.teamId);
  EXPECT_EQ(0, memcmp(sent.memberData, read.memberData, CLAN_MEMBER_DATA_SIZE));
  EXPECT_EQ(101u, read.identity1Id);
  EXPECT_STREQ("first", read.identity1Name);
  EXPECT_EQ(102u, read.identity2Id);
  EXPECT_STREQ("second", read.identity2Name);
  EXPECT_EQ(sent.platformId, read.platformId);
  // snprintf already cut the forty characters to the field when the profile was filled. The
  // expected text is therefore a full field, which holds as long as CLAN_IDENTITY_NAME_SIZE is at
  // most 41.
  EXPECT_EQ(std::string(CLAN_IDENTITY_NAME_SIZE - 1, 'p'), read.platformName);

  // Losing only the final byte is enough to make the whole read fail, although everything before
  // it is complete.
  std::vector<uint8_t> shorter(result.begin(), result.end() - 1);
  PrivateTeamMemberProfile cut;
  EXPECT_FALSE(cut.deserialize(Reader(shorter)));
}

ClanProposalAttachment FilledAttachment() {
  ClanProposalAttachment a = {};
  snprintf(a.leaderName, sizeof(a.leaderName), "The Leader");
  snprintf(a.inviterName, sizeof(a.inviterName), "Inviter");
  a.timeSent = 1700000000ull;
  a.statisticsValue = 321;
  a.clanWarsValue = 9;
  a.clanPoints = 4500;
  // 55.5 and 1.75 have exact binary forms, and the tests compare them after the round trip with
  // EXPECT_EQ, without a tolerance.
  a.winPercent = 55.5f;
  a.killDeathRatio = 1.75f;
  a.level = 12;
  a.memberCount = 37;
  a.inviterStatus = CLAN_STATUS_COLEADER;
  return a;
}

TEST_F(ClanDataTest, AProposalAttachmentDecodesFieldForFieldOnAnotherClient) {
  const ClanProposalAttachment sent = FilledAttachment();
  qvByteBuffer b(512, true);
  ASSERT_TRUE(Clan_WriteProposalAttachment(sent, b));
  // The encoded size is fixed and does not depend on the names: the next test expects the same
  // size with a leader name that fills its whole field.
  EXPECT_EQ(CLAN_ATTACHMENT_SIZE, b.getDataSize());
  ClanProposalAttachment read;
  ASSERT_TRUE(Clan_ReadProposalAttachment(b.getData(), b.getDataSize(), &read));
  EXPECT_STREQ(sent.leaderName, read.leaderName);
  EXPECT_STREQ(sent.inviterName, read.inviterName);
  EXPECT_EQ(sent.timeSent, read.timeSent);
  EXPECT_EQ(sent.statisticsValue, read.statisticsValue);
  EXPECT_EQ(sent.clanWarsValue, read.clanWarsValue);
  EXPECT_EQ(sent.clanPoints, read.clanPoints);
  EXPECT_EQ(sent.winPercent, read.winPercent);
  EXPECT_EQ(sent.killDeathRatio, read.killDeathRatio);
  EXPECT_EQ(sent.level, read.level);
  EXPECT_EQ(sent.memberCount, read.memberCount);
  EXPECT_EQ(sent.inviterStatus, read.inviterStatus);
}

TEST_F(ClanDataTest, AttachmentNamesAreCutToFortyAndShortOnesArePadded) {
  ClanProposalAttachment sent = FilledAttachment();
  memset(sent.leaderName, 'L', sizeof(sent.leaderName));  // 41 characters, not terminated
  qvByteBuffer b(512, true);
  ASSERT_TRUE(Clan_WriteProposalAttachment(sent, b));
  EXPECT_EQ(CLAN_ATTACHMENT_SIZE, b.getDataSize());
  ClanProposalAttachment read;
  ASSERT_TRUE(Clan_ReadProposalAttachment(b.getData(), b.getDataSize(), &read));
  // The writer has to stop at forty characters without finding a terminator, and the reader has to
  // put one in the 41st place for this comparison to end there.
  EXPECT_EQ(std::string(CLAN_ATTACHMENT_NAME_LENGTH, 'L'), read.leaderName);
  EXPECT_STREQ("Inviter", read.inviterName);
}

TEST_F(ClanDataTest, ACutOrOversizedAttachmentIsBadAndKeepsWhatWasRead) {
  const ClanProposalAttachment sent = FilledAttachment();
  qvByteBuffer b(512, true);
  ASSERT_TRUE(Clan_WriteProposalAttachment(sent, b));
  ClanProposalAttachment read;
  // Cut inside the time: both names already read.
  EXPECT_FALSE(Clan_ReadProposalAttachment(b.getData(), 2 * 80 + 4, &read));
  // A failed read still leaves the fields decoded before the cut in the output, so a caller must
  // go by the return value and not by whether the names are filled.
  EXPECT_STREQ("The Leader", read.leaderName);
  EXPECT_STREQ("Inviter", read.inviterName);
  // Each name takes 80 bytes whatever its length, so the time starts at byte 160 and a length of
  // 164 holds only four bytes of it. Those four are not turned into a partial value.
  EXPECT_EQ(0u, read.timeSent);
  EXPECT_FALSE(Clan_ReadProposalAttachment(b.getData(), CLAN_ATTACHMENT_SIZE - 1, &read));
  // One byte more than CLAN_ATTACHMENT_ROOM is refused for its length.
  std::vector<uint8_t> big(CLAN_ATTACHMENT_ROOM + 1, 0);
  EXPECT_FALSE(Clan_ReadProposalAttachment(big.data(), static_cast<uint32_t>(big.size()), &read));
  EXPECT_FALSE(Clan_ReadProposalAttachment(nullptr, 10, &read));
}

// A proposal result as the teams service sends it, with an attachment of the given length.
std::vector<uint8_t> ProposalResult(const std::vector<uint8_t>& attachment) {
  qvByteBuffer b(1024, true);
  qvAccountId proposer(42, "sorrel");
  // The writes follow the order the result is read in: proposer, team id, two names, then the
  // attachment as a blob. No attachment limit is applied here, so an oversized one reaches the
  // reader.
  EXPECT_TRUE(proposer.serialize(b) && b.writeUInt64(9001) && b.writeString("first", 64) &&
              b.writeString("Night Owls", 64) &&
              b.writeBlob(attachment.data(), static_cast<uint32_t>(attachment.size())));
  return Bytes(b);
}

TEST_F(ClanDataTest, AProposalResultKeepsTheWholeAttachment) {
  const ClanProposalAttachment sent = FilledAttachment();
  qvByteBuffer a(512, true);
  ASSERT_TRUE(Clan_WriteProposalAttachment(sent, a));
  ClanProposalResult result;
  ASSERT_TRUE(result.deserialize(Reader(ProposalResult(Bytes(a)))));
  EXPECT_EQ(9001u, result.teamId);
  EXPECT_EQ(42u, result.proposer.id);
  EXPECT_STREQ("Night Owls", result.secondName);
  // This has to be an ASSERT, since the length is passed on to the attachment reader just below.
  ASSERT_EQ(CLAN_ATTACHMENT_SIZE, result.attachmentLength);
  ClanProposalAttachment read;
  ASSERT_TRUE(Clan_ReadProposalAttachment(result.attachmentBytes, result.attachmentLength, &read));
  EXPECT_EQ(sent.clanPoints, read.clanPoints);
  EXPECT_EQ(sent.inviterStatus, read.inviterStatus);

  ClanProposalResult oversized;
  EXPECT_FALSE(oversized.deserialize(Reader(ProposalResult(std::vector<uint8_t>(CLAN_ATTACHMENT_ROOM + 1, 1)))));
  // A refused attachment leaves the length at zero, so the record does not claim bytes it never
  // took.
  EXPECT_EQ(0u, oversized.attachmentLength);
}

TEST_F(ClanDataTest, ResetClearsTheClanAndPlatformIdsAreFoundOnlyAmongTheCountedMembers) {
  // Being static, the record stays off the stack. The test uses it in sequence: dirty it, reset
  // it, construct it again, then fill it for the lookups.
  static ClanData data;
  data.membership.teamId = 5;
  snprintf(data.membership.name, sizeof(data.membership.name), "Old");
  data.membership.value = CLAN_STATUS_LEADER;
  data.members[3].accountId = qvAccountId(8, "sorrel");
  data.members[3].value = CLAN_STATUS_COLEADER;
  snprintf(data.profile.tag, sizeof(data.profile.tag), "OLD");
  data.memberCount = 4;
  data.firstVisibleRow = 2;
  Clan_ResetData(&data);
  EXPECT_EQ(0u, data.membership.teamId);
  EXPECT_STREQ("", data.membership.name);
  EXPECT_EQ(CLAN_STATUS_MEMBER, data.membership.value);
  EXPECT_EQ(0u, data.members[3].accountId.id);
  EXPECT_EQ(CLAN_STATUS_MEMBER, Clan_MemberStatus(data.members[3]));
  EXPECT_STREQ("", data.profile.tag);
  EXPECT_EQ(0, data.memberCount);
  EXPECT_EQ(0, data.firstVisibleRow);
  // Unlike the counters around it, firstSort goes back to 1 and not to 0.
  EXPECT_EQ(1, data.firstSort);
  // These two are set after the reset, so the checks below show what ClanRecord_Construct does by
  // itself.
  data.ownPrivateProfile = 4;
  data.selectedMember = qvAccountId(8, "sorrel");
  ClanRecord_Construct(&data);
  EXPECT_EQ(-1, data.ownPrivateProfile);
  EXPECT_EQ(0u, data.selectedMember.id);

  // Slot 1 stays unfilled, so finding account 30 means stepping past a slot that does not match.
  data.privateProfiles[0].userId = 10;
  data.privateProfiles[0].platformId = 1000;
  data.privateProfiles[2].userId = 30;
  data.privateProfiles[2].platformId = 3000;
  // memberCount bounds the search: with 3, account 30 in slot 2 gives 3000, but with 2 that slot
  // is not looked at and the answer is 0. A count of -1 finds nothing, and 500 still finds slot 2.
  struct Case {
    int count;
    uint64_t account;
    uint64_t platform;
  } cases[] = {{3, 10, 1000}, {3, 30, 3000}, {2, 30, 0}, {3, 99, 0}, {-1, 10, 0}, {500, 30, 3000}};
  for (const Case& c : cases) {
    data.memberCount = c.count;
    EXPECT_EQ(c.platform, Clan_LookupPlatformId(&data, c.account)) << c.count << " " << c.account;
  }
  EXPECT_EQ(0u, Clan_LookupPlatformId(nullptr, 10));
}

TEST_F(ClanDataTest, ReleasingAHolderDropsOneCountAndTheLastDestroys) {
  PublicTeamProfile* a = new PublicTeamProfile();
  // A new object starts with no references, so these two calls bring the count to 2, one for each
  // holder.
  a->addReference();
  a->addReference();
  PublicTeamProfile* b = a;
  // The holder is taken by reference and set to null. The count drops from 2 to 1, so the object
  // lives on through a.
  OnlineRef_Release(b);
  EXPECT_EQ(nullptr, b);
  EXPECT_EQ(1u, a->getReferenceCount());
  EXPECT_EQ(1, q7test::QvCounts().liveBlocks);
  // The last release destroys the object, so it must have come from new, and a may not be used
  // afterwards except as an empty holder.
  OnlineRef_Release(a);
  EXPECT_EQ(nullptr, a);
  EXPECT_EQ(0, q7test::QvCounts().liveBlocks);
  OnlineRef_Release(a);  // an empty holder
}

}  // namespace
