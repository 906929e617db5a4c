#pragma once
// Progression rewards kept as items of the online inventory: the client works out from its own
// player data which rewards the inventory still lacks and grants them through the loot service
// from a per-controller queue.

#include <cstdint>

constexpr int GRANTS_QUEUE_SIZE = 75;
// Units given to the loot service per frame.
constexpr uint32_t GRANTS_UNITS_PER_FLUSH = 20;
constexpr uint32_t GRANTS_FREE_ITEM = 0xFFFFFFFF;
constexpr uint32_t GRANTS_PRESTIGE_TOKEN_GRANT = 800102;
constexpr uint32_t GRANTS_LEVEL_REWARD_GRANT = 800702;
constexpr uint32_t GRANTS_BONUS_GRANT = 800701;
constexpr uint32_t GRANTS_PRESTIGE_TOKEN_ITEM = 0x100029F;
constexpr uint32_t GRANTS_LEVEL_REWARD_ITEM = 0x100029E;
constexpr uint32_t GRANTS_DVAR_REWARD_LEVELS_A = 0xDE8D18AC;
constexpr uint32_t GRANTS_DVAR_REWARD_LEVELS_B = 0x3F10B047;
constexpr uint32_t GRANTS_DVAR_NO_BONUS = 0x079C06F4;

struct GrantQueue {
  uint64_t owner;  // 0: none
  uint32_t count;
  struct {
    uint32_t item;  // GRANTS_FREE_ITEM: free
    uint32_t quantity;
  } entries[GRANTS_QUEUE_SIZE];
};

void Grants_Init();
void Grants_RegisterTuning();
void Grants_ResetController(int controller);
void Grants_ClearDone();
bool Grants_Queue(int controller, uint32_t item, uint32_t quantity);
void Grants_Flush(int controller);
void Grants_Frame(int controller);
// The reward levels reached by a player of that rank (0-based) and prestige.
uint32_t Grants_CountRewardLevels(int rank, int prestige);
// Prestige tokens owed at a prestige.
uint32_t Grants_OwedPrestigeTokens(int prestige);
bool Grants_ComputePrestigeTargets(int controller);
void Grants_CheckRankRewards(int controller);
bool Grants_GrantChallengeTier(int controller, const char* challenge, int n);
void Grants_CheckPrestigeChallenges(int controller);
// Tier 13 of the prestige-max challenge, at the icon table's top prestige with its experience.
void Grants_CheckMasterPrestige(int controller);
// Once per controller: the items the single-player campaign's gear flags and the co-op
// section's requirements unlock.
void Grants_CheckSPUnlocks(int controller);
void Grants_CheckCoopUnlocks(int controller);
// The gamer profile's bit reader the single-player check asks (controller, bit, flags' name);
// the client sets it at start-up. Unset: no flag is set.
using GrantsProfileFlagReader = bool (*)(int controller, int bit, const char* name);
void Grants_SetProfileFlagReader(GrantsProfileFlagReader reader);
// The challenge table's tier item (column 28 x 100 + n; -1 none) and tier reward (column
// 29 + n in hexadecimal; 0 none) of a challenge by name.
int32_t LiveStorage_GetChallengeNumber(const char* challenge, int n);
uint32_t LiveStorage_GetChallengeTierValue(const char* challenge, int n);
// Tests.
const GrantQueue* Grants_GetQueue(int controller);
