#pragma once
// Host migration, the old host's side: the triggers, the candidate choice, the chunked hand-over
// of the saved match state and the tell-everyone-where-to-go finish. Server thread, or the main
// thread while the server thread is held.

#include <cstdint>

struct NetAdr;
struct NetMsg;

// Migration flag bits.
constexpr uint32_t SV_MIGRATION_FLAG_REQUESTED = 1;  // the host leaves: the match is handed away
constexpr uint32_t SV_MIGRATION_FLAG_BACKOUT = 2;

constexpr int SV_MIGRATION_LIMIT = 5;
constexpr int32_t SV_MIGRATION_COUNT_WINDOW_MSEC = 30000;
constexpr int SV_MIGRATION_CHUNK_SIZE = 1200;
constexpr int SV_MIGRATION_WINDOW = 32;
constexpr int SV_MIGRATION_MAX_SENDS = 5;
constexpr int32_t SV_MIGRATION_RESEND_MSEC = 500;
constexpr int32_t SV_MIGRATION_STATE_BROADCAST_MSEC = 100;
constexpr int32_t SV_MIGRATION_MIGRATETO_MSEC = 2000;
constexpr int32_t SV_MIGRATION_MIGRATETO_RESEND_MSEC = 200;
constexpr int SV_MIGRATION_BAD_PING = 400;
constexpr int SV_MIGRATION_HEADER_SIZE = 1024;
constexpr int SV_MIGRATION_REPORT_SIZE = 1024;

enum MigrationStage : int32_t {
  MIGRATION_STAGE_NONE = 0,
  MIGRATION_STAGE_ASKED = 1,      // waiting for the "mrate" answers
  MIGRATION_STAGE_BANDWIDTH = 2,  // bandwidth test of a candidate
  MIGRATION_STAGE_HEADER = 3,     // header sent to the new host, waiting for "mhack"
  MIGRATION_STAGE_CHUNKS = 4,     // sending the state chunks
  MIGRATION_STAGE_FINISH = 5,     // telling the clients where to go
};

// Entry states of a client slot.
constexpr uint8_t MIGRATION_ENTRY_NONE = 0;
constexpr uint8_t MIGRATION_ENTRY_ASKED = 1;
constexpr uint8_t MIGRATION_ENTRY_ANSWERED = 2;

bool SV_IsMigrationInProgress();
uint32_t SV_MigrationFlags();
// Five migrations within the window.
bool SV_MigrationLimitReached();
// The count the new host takes over from the saved state; stamps the window.
void SV_SetMigrationCount(int count);
int SV_MigrationCount();
// At every spawn, and at shutdown while a migration runs.
void SV_ClearMigration();
void SV_ResetMigration();

// "hostmigration_start", its back-out form and the host's self-kick. reason (may be empty) is
// the error the host ends with once the match is handed over.
void SV_MigrationStart(const char* reason, uint32_t flags);
// The answers "mrate", "mack", "mhack", "mtoack", "mbndres"; false when word is none of them.
bool SV_MigrationPacket(const char* word, const NetAdr& from, NetMsg* msg);
// First in every tick: median pings and the bad-tick ring.
void SV_UpdatePingsAndMigrationWatch();
// Every tick after the timeouts.
void SV_MigrationFrame();

// From the script library: a won round of team 1 or 2 in a lobby party, and the round rule.
bool SV_RoundRuleHolds();
void SV_CountRoundWin(int team);

// What a client slot's migration entry holds (tests and the report).
struct MigrationClientView {
  uint8_t state;
  int32_t sendCount;
  int32_t score;
  int32_t shift;
  uint8_t gaveUp;
  uint8_t acknowledged;
};
int SV_MigrationStage();
int SV_MigrationNewHost();
uint32_t SV_MigrationStateSize();
MigrationClientView SV_MigrationClient(int clientNum);

// Test hooks: the migration state without a migration, and the writer of the saved state
// (returns its size in bytes; null restores the game's archive).
void SV_SetMigrationForTest(bool inProgress, uint32_t flags);
using SvMigrationStateWriter = uint32_t (*)(uint8_t* buffer, uint32_t capacity, uint8_t* header);
void SV_SetMigrationStateWriterForTest(SvMigrationStateWriter writer);
