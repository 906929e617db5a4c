#pragma once
// The clan as the teams service sends it: the public team profile, the members' private
// profiles, the attachment of a membership proposal, and the per-controller record that holds a
// downloaded clan.

#include <cstdint>

#include "online/community/clan_files.h"
#include "online/services/qv_account_services.h"
#include "online/services/qv_teams.h"

constexpr int CLAN_DATA_MAX_MEMBERS = 100;
constexpr int CLAN_DATA_MAX_PROPOSALS = 10;
constexpr uint32_t CLAN_PROFILE_NAME_SIZE = 100;
constexpr uint32_t CLAN_PROFILE_SHORT_TEXT_SIZE = 8;
constexpr uint32_t CLAN_PROFILE_TAG_SIZE = 6;  // 5 characters
constexpr uint32_t CLAN_PROFILE_MOTTO_SIZE = 25;
constexpr uint32_t CLAN_EMBLEM_SIZE = 3072;
constexpr uint32_t CLAN_MEMBER_DATA_SIZE = 36;
constexpr uint32_t CLAN_IDENTITY_NAME_SIZE = 32;
constexpr uint32_t CLAN_ATTACHMENT_NAME_LENGTH = 40;
// Two names of 40 tagged bytes, a tagged u64, three u32, two floats and three bytes.
constexpr uint32_t CLAN_ATTACHMENT_SIZE = 2 * CLAN_ATTACHMENT_NAME_LENGTH * 2 + 9 + 3 * 5 + 2 * 5 + 3 * 2;
static_assert(CLAN_ATTACHMENT_SIZE == 200);
constexpr uint32_t CLAN_ATTACHMENT_ROOM = 256;

enum ClanMemberStatus : uint8_t {
  CLAN_STATUS_MEMBER = 0,
  CLAN_STATUS_COLEADER = 1,
  CLAN_STATUS_LEADER = 2,
};

// A team's public profile; only name, tag, motto and background are ever changed here, every
// other value goes back as it came.
class PublicTeamProfile : public qvTeamProfile {
 public:
  PublicTeamProfile() = default;
  PublicTeamProfile(const PublicTeamProfile& other) = default;
  // Team id first, then the sent fields; false at the first field that does not read.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // Everything but the team id, which a request passes beside the profile.
  bool serialize(qvByteBuffer& buffer) override;

  char name[CLAN_PROFILE_NAME_SIZE] = {};
  uint32_t valueA = 0;
  char shortText[CLAN_PROFILE_SHORT_TEXT_SIZE] = {};
  int32_t valueB = 0;
  uint32_t valueC = 0;
  char tag[CLAN_PROFILE_TAG_SIZE] = {};
  uint8_t emblem[CLAN_EMBLEM_SIZE] = {};
  uint32_t background = 0;
  float valueD = 0;
  uint32_t valueE = 0;
  uint32_t valueF = 0;
  uint64_t valuesG[4] = {};
  uint32_t valuesK[4] = {};
  uint32_t valueI = 0;
  uint64_t valueJ = 0;
  char motto[CLAN_PROFILE_MOTTO_SIZE] = {};
};

// A member's private profile; each player writes his own platform id and name into it.
class PrivateTeamMemberProfile : public qvTeamMemberProfile {
 public:
  PrivateTeamMemberProfile() = default;
  PrivateTeamMemberProfile(const PrivateTeamMemberProfile& other) = default;
  // Member account id (the base's user id) and team id first, then the sent fields.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint64_t teamId = 0;
  uint8_t memberData[CLAN_MEMBER_DATA_SIZE] = {};
  uint64_t identity1Id = 0;
  char identity1Name[CLAN_IDENTITY_NAME_SIZE] = {};
  uint64_t identity2Id = 0;
  char identity2Name[CLAN_IDENTITY_NAME_SIZE] = {};
  uint64_t platformId = 0;
  char platformName[CLAN_IDENTITY_NAME_SIZE] = {};
};

// What an inviter sends with a membership proposal.
struct ClanProposalAttachment {
  char leaderName[CLAN_ATTACHMENT_NAME_LENGTH + 1];
  char inviterName[CLAN_ATTACHMENT_NAME_LENGTH + 1];
  uint64_t timeSent;
  uint32_t statisticsValue;
  uint32_t clanWarsValue;
  uint32_t clanPoints;
  float winPercent;
  float killDeathRatio;
  int8_t level;
  int8_t memberCount;
  int8_t inviterStatus;
};

// Names longer than 40 characters are cut to 40. False when the buffer refuses a value.
bool Clan_WriteProposalAttachment(const ClanProposalAttachment& attachment, qvByteBuffer& buffer);
// All eleven fields in order; false (the record keeping what was read) at the first that fails.
bool Clan_ReadProposalAttachment(const uint8_t* bytes, uint32_t length, ClanProposalAttachment* out);

// A received proposal with room for the whole attachment, which the middleware's own proposal
// result would cut to 32 bytes; an attachment past the room fails the result. The base's name is
// the first text, its second name the team name.
class ClanProposalResult : public qvTeamProposal {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint8_t attachmentBytes[CLAN_ATTACHMENT_ROOM] = {};
  uint32_t attachmentLength = 0;
  ClanProposalAttachment attachment = {};
};

// The player's own membership: team id (0: no clan), team name, his account id and, in the last
// byte, his ClanMemberStatus.
using ClanMembership = qvTeamInfo;

struct ClanData {
  ClanMembership membership;
  qvTeamMember members[CLAN_DATA_MAX_MEMBERS];
  PublicTeamProfile profile;
  uint8_t statsFile[CLAN_STATS_FILE_SIZE];
  ClanStats stats;
  uint8_t clanWarsFile[CLAN_WARS_FILE_SIZE];
  ClanWarsState clanWars;
  uint8_t tokenFile[CLAN_TOKEN_FILE_SIZE];
  ClanToken token;
  PrivateTeamMemberProfile privateProfiles[CLAN_DATA_MAX_MEMBERS];
  int32_t ownPrivateProfile;  // -1: the player's entry is not found
  int32_t memberCount;        // 0..100
  int32_t selectedRow;
  int32_t firstVisibleRow;
  qvAccountId selectedMember;
  uint8_t firstSort;  // 1 after a reset: the first sort keeps the cursor at row 0
};

// The status byte of a member entry.
inline ClanMemberStatus Clan_MemberStatus(const qvTeamMember& member) {
  return static_cast<ClanMemberStatus>(member.value);
}

void Clan_ResetData(ClanData* data);
// A record as the process starts with it: no clan, no own private profile, the cursor at row 0.
void ClanRecord_Construct(ClanData* record);
// The platform id of the private profile with that member account id among the first member
// count entries; 0 when none.
uint64_t Clan_LookupPlatformId(const ClanData* data, uint64_t accountId);

// Drops the holder's counted reference of a middleware object, destroying the object with the
// last one, and clears the holder; an empty holder is left alone.
template <class T>
void OnlineRef_Release(T*& holder) {
  if (!holder) return;
  if (holder->releaseReference()) delete holder;
  holder = nullptr;
}
