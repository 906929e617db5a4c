#pragma once
// Host migration's election: who may host, how a candidate scores, and which candidate the
// coordinator picks.

#include <cstdint>

#include "net/msg.h"
#include "online/party/party_data.h"

constexpr int PARTY_MIGRATION_NO_SLOT = 255;
constexpr uint32_t PARTY_MIGRATION_NAT_CANNOT_HOST = 3;
constexpr uint32_t PARTY_MIGRATION_MAX_UPLOAD = 2000000;
constexpr int PARTY_MIGRATION_NO_PING = 999;
constexpr int PARTY_MIGRATION_BIG_MEMORY_MB = 5120;
constexpr int PARTY_MIGRATION_SMALL_MEMORY_PENALTY = 5000;

// The platform's values that a host score is made of.
struct PartyHostScoreInputs {
  int32_t averagePing;
  float uploadReliability;  // 0..1
  float quitRate;           // 0..1
  float cpuSpeed;
  int32_t memoryMB;
  bool onWireless;
};

void PartyMigration_RegisterSettings();
void PartyMigration_ResetSettings();

float PartyMigration_ScoreFrom(const PartyHostScoreInputs& in, bool hosting);
float PartyMigration_ComputeHostScore(PartyData* party, const PartyLocalClientRef* ref, int ownSlot);
int PartyMigration_AveragePing(const PartyData* party);
uint32_t PartyMigration_GetReachMask(const PartyData* party, int slot);

// 1 better, 0 equal, -1 worse than the best so far (none: better).
int PartyMigration_CompareCandidates(const HostCandidateInfo& candidate, const HostCandidateInfo* best,
                                     int32_t requiredBandwidth);
void PartyMigration_FilterCandidates(const PartyData* party, int* eligible, uint8_t* marks, int count);
void PartyMigration_FilterByPing(const PartyData* party, uint8_t* marks);
// The elected slot, PARTY_MIGRATION_NO_SLOT when nothing was marked.
int PartyMigration_PickBest(const PartyData* party, const uint8_t* marks);

// ---- The protocol: the coordinator collects every member's candidate information, elects,
// announces; the new host takes over and tells everyone its session.

constexpr int PARTY_MIGRATION_ROUNDS = 4;
constexpr int PARTY_MIGRATION_SLOT_BITS = 5;
constexpr int PARTY_MIGRATION_ROUND_BITS = 2;
constexpr uint32_t PARTY_MIGRATION_JUST_STARTED_MS = 1000;
constexpr uint32_t PARTY_MIGRATION_MAKEHOST_GRACE_MS = 1000;
constexpr uint32_t PARTY_MIGRATION_EXTEND_MS = 2500;
constexpr int PARTY_MIGRATION_TEXT_MAX = 64;
constexpr int PARTY_MIGRATION_MESSAGE_MAX = 256;

// The fields of one migration message, whichever it is (each uses its own).
struct PartyMigrationMessage {
  uint32_t round;
  int32_t slot;  // sender's, new host's or nominee's slot; 255 for a machine that cannot host
  int32_t coordinatorSlot;
  uint32_t flags;
  uint32_t source;
  uint64_t xuid;
  uint8_t telemetry;
  uint64_t migrationId;
  HostCandidateInfo info;
  PartySessionInfo sessionInfo;
  uint8_t notMigrating;
};

enum PartyMigrationKind {
  PARTYMIGRATE_FINDBEST,
  PARTYMIGRATE_NOMINEE,
  PARTYMIGRATE_MIGRATETO,
  PARTYMIGRATE_SESSINFO,
  PARTYMIGRATE_MAKEHOST,
  PARTYMIGRATE_MAKEHOSTTEST,
  PARTYMIGRATE_MAKEHOSTERROR,
};

// Writes the message (head text "<instance><name>[ <round>]", then the bit fields); the
// reader takes the bit fields after the head and fails on an overflow or on bytes left over.
void PartyMigration_WriteMessage(NetMsg* msg, int instance, PartyMigrationKind kind, const PartyMigrationMessage& m);
bool PartyMigration_ReadMessage(NetMsg* msg, PartyMigrationKind kind, PartyMigrationMessage* out);

void PartyMigration_Begin(PartyData* party, int controller);
void PartyMigration_Frame(PartyData* party, const PartyLocalClientRef* ref, int frameMs);
void PartyMigration_CheckMakeHostTimeout(PartyData* party);
void PartyMigration_MakeHost(PartyData* party, int slot, uint64_t xuid);
void PartyMigration_Clear(PartyData* party);
void PartyMigration_Stop(PartyData* party);
void PartyMigration_InitInstances();
bool PartyMigration_StartLocal(PartyData* party, const PartyLocalClientRef* ref);
void PartyMigration_StopIfNominated(PartyData* party);
void PartyMigration_ClearMember(PartyData* party, int slot);
void PartyMigration_ClearDecidedHost(PartyData* party);
int PartyMigration_GetCoordinator(PartyData* party, bool remember);
bool PartyMigration_ReachesAll(const PartyData* party, int controller);
bool PartyMigration_CanHostLobby(const PartyData* party, int controller, bool requireAll);
int PartyMigration_UploadBonus(int playerCount, int32_t upload);
bool PartyMigration_IsAllowed(const PartyData* party);
void PartyMigration_SetTelemetryCause(int cause);
void PartyMigration_SetTelemetryId(uint64_t id);
uint64_t PartyMigration_MakeId(const char* onlineName, uint64_t calendarSeconds);
void PartyMigration_SetHostSlot(PartyData* party, int slot);
void PartyMigration_ReconnectPrimary(PartyData* party);
void PartyMigration_SendOwnInfo(PartyData* party, const PartyLocalClientRef* ref);
bool PartyMigration_PingTest(PartyData* party, const PartyLocalClientRef* ref, int ownSlot);
void PartyMigration_Elect(PartyData* party, const PartyLocalClientRef* ref);
void PartyMigration_ExtendTimeout(PartyData* party);
void PartyMigration_MigrateTo(PartyData* party, const PartyLocalClientRef* ref, int slot);
void PartyMigration_BroadcastMigrateTo(PartyData* party, const PartyLocalClientRef* ref, int slot);
bool PartyMigration_CanApply(const PartyData* party, int controller, int slot);
void PartyMigration_ApplyMigrateTo(PartyData* party, const PartyLocalClientRef* ref, const PartyMigrationKeptMove& kept);
void PartyMigration_Apply(PartyData* party, const PartyLocalClientRef* ref, int slot, uint32_t flags);
void PartyMigration_ConfirmHosting(PartyData* party, const PartyLocalClientRef* ref);
void PartyMigration_MigrateGameServer(PartyData* party, const PartyLocalClientRef* ref, int oldHostSlot, int value,
                                      int ownSlot, uint32_t round, int coordinator);
void PartyMigration_ApplySessionInfo(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg);
void PartyMigration_SendMakeHostTest(PartyData* party, const PartyLocalClientRef* ref);
void PartyMigration_NoGoodHost(PartyData* party, int controller);
// The migration table's handlers (after the client and host tables).
void Party_DispatchMigrationMessage(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg);

// What the menus show for a failed make-host: the error text and the menu to open. Unset: the
// text goes to standard error only.
void PartyMigration_SetMenuHook(void (*showError)(const char* text, const char* menu));
