#include "server/sv_migration.h"

static struct {
  bool inProgress;
  uint32_t flags;
  int count;
} s_svMigration;

// Not built yet: no migration runs unless a test says so.
bool SV_MigrationInProgress() { return s_svMigration.inProgress; }
uint32_t SV_MigrationFlags() { return s_svMigration.flags; }
void SV_SetMigrationForTest(bool inProgress, uint32_t flags) {
  s_svMigration.inProgress = inProgress;
  s_svMigration.flags = flags;
}
// Not built yet: no migration has happened unless a test says so.
int SV_MigrationCountInWindow() { return s_svMigration.count; }
void SV_SetMigrationCountForTest(int count) { s_svMigration.count = count; }
// Not built yet: nothing is handed over.
void SV_MigrationStart(uint32_t) {}
bool SV_MigrationPacket(const NetAdr&, NetMsg*) { return false; }
void SV_UpdatePingsAndMigrationWatch() {}
void SV_MigrationFrame() {}
