#include "online/platform/live_migration.h"

// Not built yet: a listen server whose online layer has no rule against a migration and reports
// nothing.
bool Live_IsDedicatedServer() { return false; }
bool Live_MigrationAllowed() { return true; }
void Live_NotifyMigrationStart() {}
float Live_GetMigrationReportChance() { return 0.0f; }
void Live_SendOnlineEvent(const char*, int) {}
