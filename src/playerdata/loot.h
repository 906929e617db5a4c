#pragma once
// The loot service as the player methods reach it.

#include <cstdint>

#include "online/services/foundation/qv_referencable.h"

class qvCommerceJsonAction;
class qvRemoteTask;
struct OnlineTask;

struct MemFile;

// The loot service: the host tracks each player's play time and earned loot codes and tells
// the player's client, which reports them at the match's end.
constexpr int LOOT_PLAYER_COUNT = 50;
constexpr int LOOT_CODE_COUNT = 20;
constexpr uint32_t LOOT_DVAR_ENABLED = 0x5717086E;
constexpr uint32_t LOOT_DVAR_PLAY_TIME_REPORTS = 0x0C99F656;
constexpr uint32_t LOOT_DVAR_LOOT_REPORTS = 0x0AA0F04F;
constexpr uint32_t LOOT_DVAR_ALL_ELIGIBLE = 0x61A36BCF;
// One record in the host-migration state.
constexpr int LOOT_MIGRATION_RECORD_SIZE = 35;
constexpr int LOOT_MIGRATION_SIZE = LOOT_PLAYER_COUNT * LOOT_MIGRATION_RECORD_SIZE;

struct LootPlayerRecord {
  uint64_t partyId;
  uint64_t userId;  // 0: free
  int32_t playTime;  // milliseconds, -1 none
  uint32_t rank;
  uint32_t prestige;
  uint32_t kdRatio;
  uint8_t inParty;
  uint8_t tracking;
  uint8_t eligible;
};

struct LootPendingItems {
  int32_t codes[LOOT_CODE_COUNT];  // -1: free
  uint64_t userId;  // 0: free
  uint8_t sessionId[8];
};

void Live_LootService_Initialize();
bool Loot_IsActive();
void Loot_Frame();
// Host side: each runs the client's step here and tells the player's client.
void Loot_SendLootCode(uint64_t userId, int32_t code);
bool Loot_StartTrackingAndNotify(uint64_t userId);
bool Loot_StopTrackingAndNotify(uint64_t userId);
bool Loot_SetEligibleAndNotify(uint64_t userId);
void Loot_OnMatchEnd();
void Loot_OnPlayerLeft(uint64_t userId);
// Client side.
bool Loot_OnLootCodeEarned(uint64_t userId, int32_t code);
void Loot_OnPlayTimeReceived(uint64_t userId, int32_t milliseconds);
bool Loot_StartTracking(uint64_t userId);
bool Loot_StopTracking(uint64_t userId);
bool Loot_SetEligible(uint64_t userId);
// A "y" command of the host for the controller's user: subcode '1' to '6', the number of '2'
// and '3'.
void Loot_OnServerCommand(int controller, char subcode, int32_t value);
void Loot_OnSessionEnded(int controller);
bool Loot_ReportEarnedLoot(uint64_t userId);
bool Loot_ReportPlayTime(uint64_t userId);
void Loot_ResetController(int controller);
void Loot_SaveMigrationState(MemFile* file);
void Loot_LoadMigrationState(MemFile* file);
int32_t Loot_GetLastActivityRewards();
int32_t Loot_GetLastReportedPlayTime();
// The reward item of a loot code (challenge row x 100 + tier), 0 when it has none.
uint32_t LiveStorage_GetChallengeTierValueByNumber(int32_t code);

// The host's reliable command to a player's client (the game installs it; none: nothing sent).
void Loot_SetCommandSender(void (*send)(uint64_t userId, const char* text));
// Whether play time counts this frame: the match runs, no host migration, the client game
// runs (the engine installs it; none: never).
void Loot_SetCountingGate(bool (*counting)());
// Whether the server has ended the match (the engine installs it; none: never ended).
void Loot_SetMatchEndedQuery(bool (*ended)());
// Whether a remote player's client is connected with another of its party (the engine installs
// it from the server's party groups; none: never).
void Loot_SetInPartyQuery(bool (*inParty)(uint64_t userId));
// Tests: a copy of the player table and the pending record.
void Loot_GetStateForTest(LootPlayerRecord* players, LootPendingItems* pending);

// Supply drops of kinds 0..2; the price is a currency slot and an amount ({0, 0} for another
// kind).
struct LootPrice {
  int32_t currencyType;
  int32_t amount;
};
LootPrice Loot_GetSupplyDropPrice(int kind);
// The price as the menus show it: slot-1 amounts in units of 270.
LootPrice Loot_GetSupplyDropDisplayPrice(int kind);
// 0 for another kind.
uint32_t Loot_GetSupplyDropItemId(int kind);
// One of the kind is held, or the balance of its price's slot covers the price.
bool Loot_CanOpenSupplyDrop(int controller, int kind);
// Starts opening a drop of the kind (buying one first when none is held); false when it cannot
// be opened or the controller's opening is running or backing off.
bool Loot_OpenSupplyDrop(int controller, int kind);
// Not built yet: item-set rewards (answers from what a test set).
bool LootService_CanClaimItemSet(int controller, int itemSet);
bool LootService_ClaimItemSet(int controller, int itemSet);

// The player data's two overflow GUIDs ("lootOverflow", LiveStorage_GetLootOverflow).
constexpr int LOOT_OVERFLOW_COUNT = 2;

// What opening a supply drop gave, for the menus: the first items granted and currencies
// changed.
constexpr int SUPPLY_DROP_RESULT_MAX = 4;
struct SupplyDropCurrency {
  uint32_t slot;
  int32_t amount;
};
struct SupplyDropResult {
  uint32_t itemCount;
  uint32_t items[SUPPLY_DROP_RESULT_MAX];
  uint32_t currencyCount;
  SupplyDropCurrency currencies[SUPPLY_DROP_RESULT_MAX];
};
// The menus' "supply_drop" event (a null result is a failure), for the controller's local client.
void Loot_DispatchResults(int controller, const SupplyDropResult* result);
// The menus' "loot" event of that type for the item.
void Loot_SendEvent(int controller, int lootEventType, uint32_t itemId);
// The UI installs the two events' senders (none: the menus are not told).
struct LootEventSenders {
  void (*loot)(int controller, int lootEventType, uint32_t itemId);
  void (*supplyDrop)(int controller, const SupplyDropResult* result);
};
void Loot_SetEventSenders(const LootEventSenders& senders);

// Tests: the stand-in's answers.
struct LootServiceForTest {
  bool canClaim = false, claimStarted = false;
};
LootServiceForTest* LootService_GetForTest();

// The server's reply to a JSON action: "ReportCurrency" sets balances, "ConsumeSupplyDrop"
// grants, sets and removes, then dispatches the result; other actions, texts that are not JSON
// objects and members of another shape are passed over.
void Commerce_OnJsonActionReply(int controller, const qvCommerceJsonAction& result);
// The lobby's push of an action's reply for the controller.
void SupplyDrop_OnActionPush(int controller, const char* text, const qvCommerceJsonAction& document);

// The loot task set, one record per controller and type.
constexpr uint32_t LOOT_TASK_EARNED_LOOT = 0;
constexpr uint32_t LOOT_TASK_PLAY_TIME = 2;
constexpr uint32_t LOOT_TASK_SUPPLY_DROP = 3;
void Loot_InitializeTasks();
// Releases the controller's loot tasks and clears their records.
void Loot_ResetTasks(int controller);
// Polls the set (the frame's step): stops at the first task still running.
void Loot_PumpTasks();
// Commerce task 3 with the codes (at most LOOT_CODE_COUNT) and the 8-byte session id; false
// when the record is busy or backing off or no call started.
bool Loot_StartEarnedLootReport(int controller, const int32_t* codes, int count, const uint8_t* sessionId);
// Counts the seconds off the play-time items and reports them as currency; false as above.
bool Loot_StartPlayTimeReport(int controller, uint64_t userId, uint32_t seconds);
// The play-time report ended (either way): the codes follow and the user's record is cleared.
void Loot_OnPlayTimeReported(uint64_t userId);
// The JSON actions (commerce task 4) with a new client transaction id; none without the
// commerce service. The report takes its seconds from the task's data.
qvReference<qvRemoteTask> Commerce_SendReportCurrency(OnlineTask* task);
qvReference<qvRemoteTask> Commerce_SendConsumeSupplyDrop(int controller, int kind);
// The busy byte of the controller's loot task of that type.
uint8_t Loot_IsTaskBusy(int controller, int type);
