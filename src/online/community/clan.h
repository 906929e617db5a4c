#pragma once
// The user's clan as the clan service keeps it: one record per controller and one for the clan
// being viewed, the proposals a controller received, the values derived from a record, the two
// clan tables, and the requests that change a clan.

#include <cstdint>

constexpr int CLAN_CONTROLLERS = 4;
constexpr int CLAN_NAME_SIZE = 64;
constexpr int CLAN_TAG_SIZE = 6;      // 5 characters
constexpr int CLAN_MOTTO_SIZE = 25;   // 24 characters
constexpr int CLAN_PROFILE_TEXT_SIZE = 64;
constexpr int CLAN_MEMBER_NAME_SIZE = 32;
constexpr int CLAN_MAX_MEMBERS = 100;
constexpr int CLAN_NODE_COUNT = 20;
constexpr int CLAN_HIGHLIGHTS = 3;
constexpr int CLAN_MAX_PROPOSALS = 10;
constexpr int CLAN_PROPOSAL_CLAN_NAME_SIZE = 64;
constexpr int CLAN_PROPOSAL_LEADER_NAME_SIZE = 40;
constexpr int CLAN_PROPOSAL_SENDER_NAME_SIZE = 48;

constexpr int CLAN_STATE_READY = 11;
constexpr int CLAN_STATE_DOWNLOADED = 7;  // below it the data is still downloading
constexpr int CLAN_STATE_REMOTE_PENDING = 10;
constexpr uint8_t CLAN_ROLE_MEMBER = 0;
constexpr uint8_t CLAN_ROLE_COLEADER = 1;
constexpr uint8_t CLAN_ROLE_LEADER = 2;

constexpr uint32_t CLAN_DVAR_ENABLED = 0xF462EECE;      // publisher switch, 0..1
constexpr uint32_t CLAN_DVAR_REMOTE_VIEW = 0x48C54E67;  // publisher switch, 0..1
constexpr const char* CLAN_LEVEL_TABLE = "mp/clanlevelinfo.csv";
constexpr const char* CLAN_NODE_TABLE = "mp/clanwarsnodemappings.csv";

struct ClanMember {
  uint64_t accountId;
  uint8_t role;
};

struct ClanMemberProfile {
  uint64_t accountId;
  uint64_t playerId;  // platform player id, 0 none
  char name[CLAN_MEMBER_NAME_SIZE];
};

// Texts arrive from the clan service in fixed fields that need not be terminated; counts are
// the service's and are bounded by the arrays when read.
struct ClanRecord {
  int32_t dataState;
  uint64_t clanId;
  char name[CLAN_NAME_SIZE];
  char tag[CLAN_TAG_SIZE];
  char motto[CLAN_MOTTO_SIZE];
  uint32_t background;
  uint8_t ownRole;
  uint8_t level;
  uint8_t levelProgress;  // percent; 100 or more is the maximum level
  uint32_t xp;
  uint32_t xpToNext;
  float kdRatio;
  float winPercent;
  uint32_t memberCount;
  uint32_t memberListCount;
  ClanMember members[CLAN_MAX_MEMBERS];
  uint32_t profileCount;
  ClanMemberProfile profiles[CLAN_MAX_MEMBERS];
  uint64_t rewardMask;
  uint64_t tokenCount;
  uint32_t clanPoints;
  uint32_t warWins;
  uint8_t warPosition;
  uint8_t heldNodeCount;
  uint8_t division;
  uint8_t warActive;
  uint8_t activeTarget;  // node number 1..20, 0 none
  uint8_t nodeBonus[CLAN_NODE_COUNT];
  uint64_t highlights[CLAN_HIGHLIGHTS];  // account ids, 0 none
  int32_t memberCursor, memberTop, memberSelected;
  uint64_t storedMember;  // account id
};

struct ClanProposal {
  char clanName[CLAN_PROPOSAL_CLAN_NAME_SIZE];
  char leaderName[CLAN_PROPOSAL_LEADER_NAME_SIZE];
  char senderName[CLAN_PROPOSAL_SENDER_NAME_SIZE];
  uint8_t senderRank;
  uint8_t level;
  uint8_t memberCount;
  float kdRatio;
  float winPercent;
  int32_t hoursPlayed;
  int32_t warsWon;
  int32_t totalCP;
};

struct ClanProposals {
  uint32_t held;
  uint32_t received;
  ClanProposal proposals[CLAN_MAX_PROPOSALS];
};

// Not built yet: the user's 64-bit clan id (0 when none).
uint64_t Clan_GetClanId(int controller);
// Not built yet: the user's clan-wars value for the node of the map (0 when none).
int Clan_GetWarsNodeValue(int controller, const char* mapName, int modeFlag);

// Not built yet: the service's records (a controller outside the range reads an empty record)
// and its proposals, as the menus read them.
ClanRecord* Clan_GetRecord(int controller);
ClanRecord* Clan_GetRemoteRecord();
ClanProposals* Clan_GetProposals(int controller);
// Downloading: the player has a cross-platform account and his clan has not reached its own
// private profile yet; the viewed clan is looking up its player or below that stage.
bool Clan_IsDownloading(int controller);
bool Clan_IsDownloadingRemote();
// The service's requests; each shows its progress and result popups (the create prompt is not
// built yet).
void Clan_AcceptProposal(int controller, int proposal);
void Clan_DeclineProposal(int controller, int proposal);
void Clan_KickStoredMember(int controller);
void Clan_SetStoredMemberRole(int controller, int role);
void Clan_TransferLeadership(int controller);
void Clan_Leave(int controller);
void Clan_PromptCreate(int controller);
// Texts may be null (no change); background and emblem -1 are no change.
void Clan_SaveProfile(int controller, const char* text, const char* tag, const char* motto, int background,
                      int emblem);

// The derived values of a record.
int Clan_GetLevel(const ClanRecord* record);
uint32_t Clan_GetXPToNext(const ClanRecord* record);
float Clan_GetLevelProgress(const ClanRecord* record);
bool Clan_IsMaxLevel(const ClanRecord* record);
int Clan_CountRewards(const ClanRecord* record);
int Clan_GetTagStyle(const ClanRecord* record);
// A record's text field copied into out (size bytes) without its colour codes and control bytes,
// cut at a whole UTF-8 character; the field need not be terminated.
void Clan_CopyText(const char* field, int fieldSize, char* out, int size);

// Node bonuses: the count above 0, the n-th of them (0 when fewer), the translated name of its
// node ("" when fewer), and the node row of the n-th (-1 when fewer).
int Clan_GetBonusCount(const ClanRecord* record);
int Clan_GetBonusValue(const ClanRecord* record, int n);
const char* Clan_GetBonusName(const ClanRecord* record, int n);
int Clan_GetBonusNode(const ClanRecord* record, int n);
// The bonus of the first node row 0..19 naming the game type whose variant column is 1 exactly
// when the flag is set; 0 when none.
int Clan_GetNodeBonus(const ClanRecord* record, const char* gameType, bool variant);
int Clan_GetPlaylistModifier(int controller, const char* gameType, bool variant);
bool Clan_IsWarActive(const ClanRecord* record);

// The leader (first member of role 2) and highlights 0..2 through the member profiles; "" and
// 0 when absent. Names are cleaned copies (CLAN_MEMBER_NAME_SIZE bytes).
bool Clan_GetLeaderProfile(const ClanRecord* record, ClanMemberProfile* out);
bool Clan_GetHighlightProfile(const ClanRecord* record, int which, ClanMemberProfile* out);
const char* Clan_GetHighlightName(const ClanRecord* record, int which);
uint64_t Clan_GetHighlightId(const ClanRecord* record, int which);
const char* Clan_GetLeaderName(const ClanRecord* record);
uint64_t Clan_GetLeaderId(const ClanRecord* record);

// Controller queries.
bool Clan_IsMember(int controller);
bool Clan_IsLeader(int controller);
bool Clan_CanManage(int controller);
bool Clan_CanAcceptInvites(int controller);
uint32_t Clan_GetMemberCount(int controller);
uint64_t Clan_GetTokenCount(int controller);
uint64_t Clan_GetRewardMask(int controller);
// Name and motto fall back on "MENU_NO_CLAN_HEADER"'s translation; the tag is "" without a
// name. Each is a cleaned copy valid until the next call.
const char* Clan_GetName(int controller);
const char* Clan_GetMotto(int controller);
const char* Clan_GetTag(int controller);
uint32_t Clan_GetBackground(int controller);

// Proposals: an index outside 0..9 reads the empty proposal.
uint32_t Clan_GetProposalCount(int controller);
uint32_t Clan_GetTotalProposalCount(int controller);
const ClanProposal* Clan_GetProposal(int controller, int index);
const char* Clan_GetProposalClanName(int controller, int index);
const char* Clan_GetProposalLeaderName(int controller, int index);
const char* Clan_GetProposalSenderName(int controller, int index);

// Whether the player may be invited: online and connected, not downloading, in a clan as
// co-leader or leader, and the player not yet a member.
bool Clan_CanInvite(int controller, uint64_t playerId);
// The membership-clan tag shown in the profile (turned on with the platform's permission).
void Clan_SetUseTag(int controller, bool on);

// Tests: the last request started (operation number, controller, argument), and the records
// and download states set.
struct ClanRequestForTest {
  int operation = 0;
  int controller = -1;
  int argument = 0;
  char text[CLAN_PROFILE_TEXT_SIZE] = {};
  char tag[CLAN_TAG_SIZE] = {};
  char motto[CLAN_MOTTO_SIZE] = {};
  bool hasText = false, hasTag = false, hasMotto = false;
  int background = -1, emblem = -1;
};
ClanRequestForTest* Clan_GetLastRequestForTest();
// Tests: the requests the menus start are noted here.
void Clan_NoteRequestForTest(int operation, int controller, int argument);
void Clan_NoteProfileRequestForTest(int controller, const char* text, const char* tag, const char* motto,
                                    int background, int emblem);
void Clan_ResetForTest();
// Tests: the download stages as a running download leaves them (with a cross-platform account
// for the player when downloading).
void Clan_SetDownloadingForTest(bool own, bool remote);

// Marks the controller's clan data for a new fetch once it was fetched.
void Clan_RequestRefresh(int controller);
