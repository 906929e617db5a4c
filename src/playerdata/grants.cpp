/*
 * Works out which progression rewards a player's inventory still lacks and hands them to the loot
 * service in small batches. Grants_Frame drives this for a controller: it queues missing prestige
 * tokens and level rewards, waits for the inventory to show the awaited item, then runs the rank
 * and prestige challenge checks. The checks compare what the player data and the challenge table
 * call for with the held quantity and queue the shortfall, which Grants_Flush empties over one or
 * more frames. Progress and queue live in s_grants, so Grants_Init must run before anything is
 * queued.
 */
#include "playerdata/grants.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/player_data_sections.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "playerdata/loot.h"

namespace {

constexpr int GRANTS_CONTROLLERS = INVENTORY_CONTROLLERS;
constexpr const char* GRANTS_CHALLENGE_TABLE = "mp/allChallengesTable.csv";
constexpr int GRANTS_ITEM_COLUMN = 28;
constexpr int GRANTS_PRESTIGE_TIERS = 14;

// GRANTS_NOT_STARTED must stay 0, as ClearController sets it by zeroing the record.
enum GrantsPrestigeState : uint8_t { GRANTS_NOT_STARTED, GRANTS_WAITING, GRANTS_READY };

struct GrantsController {
  GrantQueue queue;
  bool spChecked, coopChecked, rankDone;
  GrantsPrestigeState prestigeState;
  uint32_t waitTarget, waitItem;
};
GrantsController s_grants[GRANTS_CONTROLLERS];
GrantsProfileFlagReader s_profileFlag;

constexpr int GRANTS_SP_UNLOCKS = 32;
// The position in this list is the tier number passed for the co-op challenge, so reordering it
// would change which reward a requirement grants.
const char* const GRANTS_COOP_REQUIREMENTS[] = {
    "requirement_unlockedTier2",   "requirement_unlockedTier3",        "requirement_unlockedPrison",
    "requirement_playedAllMaps",   "requirement_beatenZombies",        "requirement_beat50Waves",
    "requirement_beat100Waves",    "requirement_beat200Waves",         "requirement_maxWeaponProficiency",
    "requirement_maxArmorProficiency"};
constexpr int GRANTS_COOP_SECTION = 3;

bool Valid(int controller) { return controller >= 0 && controller < GRANTS_CONTROLLERS; }

void ClearController(GrantsController& g) {
  memset(&g, 0, sizeof(g));
  // A zeroed entry would name item 0 and count as taken, so each one has to be marked free.
  for (auto& e : g.queue.entries) e.item = GRANTS_FREE_ITEM;
}

bool Usable(int controller) { return Loot_IsActive() && Inventory_IsReady(controller); }

bool NoBonus() { return Dvar_GetIntByHash(GRANTS_DVAR_NO_BONUS) != 0; }

uint32_t Bits(uint32_t value, int count) {
  if (count <= 0) return 0;
  // A shift by 32 is undefined, so a count of 32 keeps the value unmasked. Value 0b1101 with count
  // 3 is masked by 0b111 and gives 2.
  if (count < 32) value &= (1u << count) - 1;
  return static_cast<uint32_t>(__builtin_popcount(value));
}

// The challenge's row cell, the empty text when the table, the row or the column is missing.
const char* ChallengeCell(const char* challenge, int column) {
  const StringTable* table = StringTable_GetIfLoaded(GRANTS_CHALLENGE_TABLE);
  if (!table || !challenge || column < 0 || column >= table->columnCount) return "";
  return StringTable_Lookup(table, 0, challenge, column);
}

}  // namespace

int32_t LiveStorage_GetChallengeNumber(const char* challenge, int n) {
  const char* cell = ChallengeCell(challenge, GRANTS_ITEM_COLUMN);
  if (!cell[0]) return -1;
  const long row = strtol(cell, nullptr, 10);
  // The bound leaves room for n: the highest accepted row, 21474835, gives 2147483500 + n. Row 812
  // with n 3 gives 81203.
  if (row < 0 || row > INT32_MAX / 100 - 1) return -1;
  return static_cast<int32_t>(row * 100 + n);
}

uint32_t LiveStorage_GetChallengeTierValue(const char* challenge, int n) {
  const char* cell = ChallengeCell(challenge, GRANTS_ITEM_COLUMN + 1 + n);
  return cell[0] ? static_cast<uint32_t>(strtoul(cell, nullptr, 16)) : 0;
}

void Grants_RegisterTuning() {
  const struct {
    uint32_t hash;
    bool value;
  } bools[] = {{0xDAE9E0D7, true}, {0xAABECEA5, true}, {0xF1B6D6F9, false}};
  for (const auto& b : bools) Dvar_RegisterBool(b.hash, "", b.value, 0);
  const struct {
    uint32_t hash;
    float value;
  } floats[] = {{0x24F03EAA, 466.3f},        {0x91977C19, 5261.4f},        {0x2D95B09A, 2.1047187f},
                {0x944AB121, -0.5287951f},   {0xAEEAD296, -0.55677444f},   {0x1C8B14FE, 0.0023496158f},
                {0xE1E930F4, -0.0003471548f}, {0x9F5897BC, -0.0021939422f}, {0x65F8F1D8, 0.052048273f},
                {0x51860824, 0.9429015f},    {0x2A9450E7, -0.30425894f},   {0xE4E848C6, 0.0000017551083f}};
  // The lower bound is -FLT_MAX because FLT_MIN is the smallest positive normal float, and some of
  // these defaults are negative.
  for (const auto& f : floats) Dvar_RegisterFloat(f.hash, "", f.value, -FLT_MAX, FLT_MAX, 0);
  Dvar_RegisterInt(0xFF7FB0F7, "", 10000, INT_MIN, INT_MAX, 0);
  Dvar_RegisterInt(0xF6A81C00, "", 50001, INT_MIN, INT_MAX, 0);
}

void Grants_Init() {
  for (GrantsController& g : s_grants) ClearController(g);
  // All 32 bits are used, the sign bit for level 32, hence the full int range. While both masks
  // are 0 no level earns a reward.
  Dvar_RegisterInt(GRANTS_DVAR_REWARD_LEVELS_A, "", 0, INT_MIN, INT_MAX, 0);
  // 18 bits, for the levels 33 to 50.
  Dvar_RegisterInt(GRANTS_DVAR_REWARD_LEVELS_B, "", 0, 0, 0x3FFFF, 0);
  Dvar_RegisterInt(GRANTS_DVAR_NO_BONUS, "", 0, 0, 1, 0);
}

void Grants_ResetController(int controller) {
  if (Valid(controller)) ClearController(s_grants[controller]);
}

// Lets the ready-state checks of controller 0 run again; the other controllers keep their flag.
void Grants_ClearDone() { s_grants[0].rankDone = false; }

bool Grants_Queue(int controller, uint32_t item, uint32_t quantity) {
  // Callers may pass a shortfall of zero or less: it counts as done and takes no entry.
  if (static_cast<int32_t>(quantity) < 1) return true;
  if (!Valid(controller)) return false;
  const uint64_t player = Live_GetXuid(controller);
  GrantQueue& q = s_grants[controller].queue;
  if (!player) return false;
  // The first grant ties the queue to the signed-in player, and Grants_Flush unties it once empty.
  // Until then another user on the same controller is refused, so one player's rewards are not
  // credited to another.
  if (!q.owner) q.owner = player;
  if (q.owner != player) return false;
  // The whole table is searched before a free entry is taken, since freed entries can lie ahead of
  // the item's own; this keeps one entry per item.
  for (auto& e : q.entries) {
    if (e.item == item) {
      e.quantity += quantity;
      return true;
    }
  }
  if (q.count >= GRANTS_QUEUE_SIZE) return false;
  for (auto& e : q.entries) {
    if (e.item == GRANTS_FREE_ITEM) {
      e.item = item;
      e.quantity = quantity;
      q.count++;
      return true;
    }
  }
  return false;
}

void Grants_Flush(int controller) {
  if (!Valid(controller) || !Usable(controller) || Loot_IsTaskBusy(controller, 0)) return;
  GrantQueue& q = s_grants[controller].queue;
  uint32_t given = 0;
  // The limit counts units, not entries: a single entry of 25 gives 20 now and 5 on a later call.
  // Testing q.count ends the walk once the last used entry is emptied.
  for (int i = GRANTS_QUEUE_SIZE - 1; i >= 0 && given < GRANTS_UNITS_PER_FLUSH && q.count > 0; i--) {
    auto& e = q.entries[i];
    if (e.item == GRANTS_FREE_ITEM) continue;
    while (e.quantity > 0 && given < GRANTS_UNITS_PER_FLUSH) {
      Loot_OnLootCodeEarned(q.owner, static_cast<int32_t>(e.item));
      e.quantity--;
      given++;
    }
    if (e.quantity == 0) {
      e.item = GRANTS_FREE_ITEM;
      q.count--;
    }
  }
  if (given > 0) Loot_ReportEarnedLoot(q.owner);
  if (q.count == 0) q.owner = 0;
}

// Bit i of A stands for level i + 1, bit i of B for level i + 33. The current prestige counts the
// set bits up to the player's level, and each completed prestige adds all of them. With A = 0b101,
// B = 0, rank 1 and prestige 2, one bit lies within the first two levels and 2 x 2 are added,
// giving 5.
uint32_t Grants_CountRewardLevels(int rank, int prestige) {
  const int level = rank + 1;
  const uint32_t a = static_cast<uint32_t>(Dvar_GetIntByHash(GRANTS_DVAR_REWARD_LEVELS_A));
  const uint32_t b = static_cast<uint32_t>(Dvar_GetIntByHash(GRANTS_DVAR_REWARD_LEVELS_B));
  uint32_t count = Bits(a, level >= 32 ? 32 : level);
  if (level > 32) count += Bits(b, level - 32);
  return count + (Bits(a, 32) + Bits(b, 32)) * static_cast<uint32_t>(prestige < 0 ? 0 : prestige);
}

// One more token at every second prestige from 3 on: 3 and 4 give 1, 5 gives 2, 14 gives 6, and
// from 15 on it stays at 7.
uint32_t Grants_OwedPrestigeTokens(int prestige) {
  if (prestige <= 2) return 0;
  return prestige <= 14 ? static_cast<uint32_t>(prestige - 1) / 2 : 7;
}

// Leaves prestigeState alone: the caller has to move it on, or another call would queue the same
// shortfall again.
bool Grants_ComputePrestigeTargets(int controller) {
  if (!Valid(controller) || s_grants[controller].prestigeState != GRANTS_NOT_STARTED) return false;
  GrantsController& g = s_grants[controller];
  const int prestige = LiveStorage_GetPrestige(controller);
  const int32_t t = static_cast<int32_t>(Grants_OwedPrestigeTokens(prestige));
  // Signed, so that holding more than is owed gives a negative difference and not a huge unsigned
  // one.
  const int32_t d1 = t - static_cast<int32_t>(Inventory_GetItemQuantity(controller, GRANTS_PRESTIGE_TOKEN_ITEM, false));
  uint32_t waitItem = 0;
  if (d1 > 0) {
    Grants_Queue(controller, GRANTS_PRESTIGE_TOKEN_GRANT, static_cast<uint32_t>(d1));
    waitItem = GRANTS_PRESTIGE_TOKEN_ITEM;
  }
  const int32_t r = static_cast<int32_t>(Grants_CountRewardLevels(LiveStorage_GetRank(controller), prestige));
  // The target follows the item waited for: the tokens if any are missing, else the level rewards.
  // With 2 tokens owed and 1 held, 1 is queued and the wait is for 2 tokens, even when level
  // rewards are queued too.
  const int32_t target = d1 > 0 || r < 1 ? t : r;
  const int32_t d2 = r - static_cast<int32_t>(Inventory_GetItemQuantity(controller, GRANTS_LEVEL_REWARD_ITEM, false));
  if (d2 > 0) {
    Grants_Queue(controller, GRANTS_LEVEL_REWARD_GRANT, static_cast<uint32_t>(d2));
    if (!waitItem) waitItem = GRANTS_LEVEL_REWARD_ITEM;
  }
  if (waitItem && target != 0) {
    g.waitTarget = static_cast<uint32_t>(target);
    g.waitItem = waitItem;
  }
  return true;
}

void Grants_CheckRankRewards(int controller) {
  if (!Usable(controller)) return;
  const uint32_t counted = LiveStorage_GetChallengeTierValue("ch_rank_csd", 1);
  if (!counted) return;
  const int32_t d = static_cast<int32_t>(Grants_CountRewardLevels(LiveStorage_GetRank(controller),
                                                                  LiveStorage_GetPrestige(controller))) -
                    static_cast<int32_t>(Inventory_GetItemQuantity(controller, counted, false));
  if (d < 1) return;
  Grants_Queue(controller, GRANTS_LEVEL_REWARD_GRANT, static_cast<uint32_t>(d));
  if (!NoBonus()) Grants_Queue(controller, GRANTS_BONUS_GRANT, 1);
}

bool Grants_GrantChallengeTier(int controller, const char* challenge, int n) {
  // Item numbers count tiers from 1 and reward columns from 0, so n + 1 here belongs with n below.
  const int32_t item = LiveStorage_GetChallengeNumber(challenge, n + 1);
  if (item < 0) return false;
  const uint32_t reward = LiveStorage_GetChallengeTierValue(challenge, n);
  if (!reward) return false;
  // The odd tiers 1 to 11 need a growing number of the reward: tier n counts as granted from n / 2
  // + 1 units on, so tier 1 needs 1, tier 3 needs 2 and tier 11 needs 6. A null name never gets
  // here, as it has no item number.
  const bool oddMax = strcmp(challenge, "ch_prestige_max") == 0 && n % 2 == 1 && n >= 1 && n <= 11;
  const uint32_t held = Inventory_GetItemQuantity(controller, reward, false);
  if (oddMax ? held > static_cast<uint32_t>(n / 2) : held > 0) return false;
  return Grants_Queue(controller, static_cast<uint32_t>(item), 1);
}

void Grants_CheckPrestigeChallenges(int controller) {
  const int prestige = LiveStorage_GetPrestige(controller);
  if (!Usable(controller) || prestige < 1) return;
  bool any = false;
  for (int n = 0; n < GRANTS_PRESTIGE_TIERS; n++) any |= Grants_GrantChallengeTier(controller, "ch_prestige", n);
  // Leaves tier 13 to Grants_CheckMasterPrestige: prestige 5 tries tiers 0 to 3, prestige 14 and
  // above tiers 0 to 12.
  const int maxTiers = (prestige - 1 < 13 ? prestige - 1 : 13);
  for (int n = 0; n < maxTiers; n++) any |= Grants_GrantChallengeTier(controller, "ch_prestige_max", n);
  if (any && !NoBonus()) Grants_Queue(controller, GRANTS_BONUS_GRANT, 1);
}

void Grants_CheckMasterPrestige(int controller) {
  if (!Usable(controller)) return;
  if (LiveStorage_IsMasterPrestige(controller)) Grants_GrantChallengeTier(controller, "ch_prestige_max", 13);
}

void Grants_SetProfileFlagReader(GrantsProfileFlagReader reader) { s_profileFlag = reader; }

// Queues the tier's item when its reward is not held yet; false when the challenge has no such tier.
static bool GrantUnlockTier(int controller, const char* challenge, int n) {
  const int32_t item = LiveStorage_GetChallengeNumber(challenge, n + 1);
  if (item < 0) return false;
  const uint32_t reward = LiveStorage_GetChallengeTierValue(challenge, n);
  if (reward && Inventory_GetItemQuantity(controller, reward, false) == 0) {
    Grants_Queue(controller, static_cast<uint32_t>(item), 1);
  }
  return true;
}

void Grants_CheckSPUnlocks(int controller) {
  if (!Valid(controller) || s_grants[controller].spChecked || !Usable(controller) || Live_IsGuest(controller)) return;
  // Set before the loop, so the flags are read once until the controller is cleared; the reader
  // has to be installed by then.
  s_grants[controller].spChecked = true;
  for (int n = 0; n < GRANTS_SP_UNLOCKS; n++) {
    if (!s_profileFlag || !s_profileFlag(controller, n, "sp_mpGearUnlocks")) continue;
    // The item number comes from one cell shared by all tiers, so when it is missing the remaining
    // tiers would fail as well.
    if (!GrantUnlockTier(controller, "ch_sp_mp_unlock", n)) break;
  }
}

void Grants_CheckCoopUnlocks(int controller) {
  if (!Valid(controller) || s_grants[controller].coopChecked || !Usable(controller) || Live_IsGuest(controller)) return;
  s_grants[controller].coopChecked = true;
  DDLContext coop;
  if (!LiveStorage_GetPlayerDataRoot(&coop, controller, GRANTS_COOP_SECTION)) return;
  DDLState root, requirement;
  LiveStorage_GetSectionRootState(coop.def, &root, GRANTS_COOP_SECTION);
  for (int n = 0; n < static_cast<int>(std::size(GRANTS_COOP_REQUIREMENTS)); n++) {
    // A layout without the requirement has not met it.
    if (!DDL_StateMoveToName(&root, &requirement, GRANTS_COOP_REQUIREMENTS[n]) || !DDL_GetBool(&requirement, &coop)) continue;
    GrantUnlockTier(controller, "ch_coop_mp_unlock", n);
  }
}

void Grants_Frame(int controller) {
  if (!Valid(controller) || !Usable(controller)) return;
  GrantsController& g = s_grants[controller];
  if (g.prestigeState == GRANTS_NOT_STARTED && Grants_ComputePrestigeTargets(controller)) g.prestigeState = GRANTS_WAITING;
  Grants_CheckSPUnlocks(controller);
  Grants_CheckCoopUnlocks(controller);
  if (g.prestigeState == GRANTS_READY && !g.rankDone) {
    g.rankDone = true;
    // The challenge is brought up to date here; its grants follow from the checks below.
    LiveStorage_CheckPrestigeMaxChallenge(controller, false);
    Grants_CheckRankRewards(controller);
    Grants_CheckPrestigeChallenges(controller);
    Grants_CheckMasterPrestige(controller);
  }
  // Anything queued is sent first, so the wait below is judged only on a frame that starts it with
  // an empty queue.
  if (g.queue.count > 0) {
    Grants_Flush(controller);
    return;
  }
  if (g.prestigeState == GRANTS_WAITING) {
    // The ready-state checks compare held quantities again, so going on before the awaited grant
    // shows up could queue rewards twice.
    if (g.waitItem && Inventory_GetItemQuantity(controller, g.waitItem, false) < g.waitTarget) return;
    g.prestigeState = GRANTS_READY;
  }
}

const GrantQueue* Grants_GetQueue(int controller) { return Valid(controller) ? &s_grants[controller].queue : nullptr; }
