#pragma once
// Matchmaking skill: a player's and a party's skill, the lobby's tier, the skill window that
// widens with the search's backoff step, the buckets a search asks for, and which joiners'
// tiers a hosting lobby accepts.

#include <cstdint>

struct PartyData;

constexpr int MATCHMAKING_SKILL_MAX = 32767;
constexpr int MATCHMAKING_SKILL_UNKNOWN = 65535;
constexpr uint32_t MATCHMAKING_SKILL_UNENFORCED = 0xFFFFFFFFu;
constexpr int MATCHMAKING_SKILL_CACHE_SIZE = 18;
constexpr uint32_t MATCHMAKING_SKILL_CACHE_MS = 1200000;
constexpr int MATCHMAKING_SKILL_BUCKETS = 4;
constexpr int32_t MATCHMAKING_NO_BUCKET = 0x7FFFFFFF;

enum MatchmakingSkillCalculation : int {
  MATCHMAKING_SKILL_AVERAGE = 0,
  MATCHMAKING_SKILL_LOWEST = 1,
  MATCHMAKING_SKILL_HIGHEST = 2,
};

struct MatchmakingSkillCacheEntry {
  uint64_t playerId;
  uint16_t skill;
  uint32_t time;  // ms; 0 none
};

struct MatchmakingSkillGlobals {
  uint32_t skillTier;
  int16_t lobbySkill;
  uint32_t skillBackoff;
  uint8_t onboardingTimedOut;
  MatchmakingSkillCacheEntry cache[MATCHMAKING_SKILL_CACHE_SIZE];
};
MatchmakingSkillGlobals* Matchmaking_GetSkillState();

void Matchmaking_InitSkill();

int Matchmaking_GetPlayerSkill(int controller);
int Matchmaking_AggregateSkill(const PartyData* party, int type);
int Matchmaking_GetLobbySkill();
int Matchmaking_GetPartySkill(const PartyData* party);
int Matchmaking_ComputeSkillTier(const PartyData* party);
int Matchmaking_GetSkillTierOfSkill(int skill);
uint32_t Matchmaking_GetSkillTier();
void Matchmaking_SetInitialLobbySkill();
void Matchmaking_SetSkillBackoff(uint32_t step);
void Matchmaking_ResetSkillBackoff();
void Matchmaking_SetOnboardingTimeout();
bool Matchmaking_IsSkillUnenforced();
bool Matchmaking_IsSkillMatchingActive();
int32_t Matchmaking_GetSkillBackoff(uint64_t key);
void Matchmaking_GetSkillWindow(int* min, int* max);
bool Matchmaking_IsSkillInWindow(int skill);
// Bucket lists: the count, the buckets in out[0..count).
int Matchmaking_GetSkillBuckets(uint32_t tier, int32_t* out);
int Matchmaking_GetSearchSkillBuckets(int32_t* out);
bool Matchmaking_CanTierJoin(uint32_t joinerTier);
bool Matchmaking_CanTierJoinAndAdopt(uint32_t joinerTier);
int Matchmaking_GetTestType();
// A player new to the game: with the onboarding rules on and outside simple mode, a player who
// has never prestiged and whose rank is below mm_skill_new_player_rank.
bool Matchmaking_IsNewPlayer(int controller);
// The player data that knows rank and prestige (unset: nobody is new).
void Matchmaking_SetPlayerRankHooks(int (*rank)(int controller), int (*prestige)(int controller));
// A "skill" party message: the cache entry of that player takes the skill.
void Matchmaking_SetMemberSkill(uint64_t playerId, int skill);
// Every online frame: the members' skills to fetch and the lobby's tier.
void Matchmaking_SkillFrame(int controller);
// The members whose cache entry is to be fetched (ids), for the frame's fetch task.
int Matchmaking_CollectSkillFetches(uint64_t* ids);

// A skill service rating in [-1, 1] as a skill.
int Matchmaking_SkillFromRating(float rating);
