#pragma once
// Host migration, as the server core reaches it.

#include <cstdint>

struct NetAdr;
struct NetMsg;

// Migration flag bits.
constexpr uint32_t SV_MIGRATION_FLAG_REQUESTED = 1;  // "hostmigration_start" by default
constexpr uint32_t SV_MIGRATION_FLAG_BACKOUT = 2;

// Not built yet: whether a migration runs, and its flags.
bool SV_MigrationInProgress();
uint32_t SV_MigrationFlags();
// Not built yet: how many host migrations happened within the migration window.
int SV_MigrationCountInWindow();
void SV_SetMigrationCountForTest(int count);
// Not built yet: starts a host migration with the flags.
void SV_MigrationStart(uint32_t flags);
// Not built yet: the migration's connectionless words; false when the word is not one.
bool SV_MigrationPacket(const NetAdr& from, NetMsg* msg);
// Not built yet: median pings and the bad-tick ring, first in every tick.
void SV_UpdatePingsAndMigrationWatch();
// Not built yet: the migration's per-tick frame.
void SV_MigrationFrame();
// The migration state the stand-in reports (tests).
void SV_SetMigrationForTest(bool inProgress, uint32_t flags);
