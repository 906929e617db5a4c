#include "online/platform/live_migration.h"

// Not built yet: a listen server whose online layer has no rule against a migration, knows only
// the upload rate a test set and reports nothing.
bool Live_IsDedicatedServer() { return false; }
bool Live_MigrationAllowed() { return true; }
void Live_NotifyMigrationStart() {}
namespace {
uint32_t s_uploadBandwidth;
}  // namespace
uint32_t Live_GetUploadBandwidth() { return s_uploadBandwidth; }
void Live_SetUploadBandwidthForTest(uint32_t bitsPerSecond) { s_uploadBandwidth = bitsPerSecond; }
float Live_GetMigrationReportChance() { return 0.0f; }
void Live_SendOnlineEvent(const char*, int) {}
