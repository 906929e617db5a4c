#include "online/platform/live_migration.h"

// Not built yet: a listen server whose online layer has no rule against a migration, knows no
// upload rate and reports nothing.
bool Live_IsDedicatedServer() { return false; }
bool Live_MigrationAllowed() { return true; }
void Live_NotifyMigrationStart() {}
uint32_t Live_GetUploadBandwidth() { return 0; }
float Live_GetMigrationReportChance() { return 0.0f; }
void Live_SendOnlineEvent(const char*, int) {}
bool Live_IsPublicOnlineMatch() { return false; }
