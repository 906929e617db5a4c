#pragma once
// What the online layer decides and hears about a host migration.

#include <cstdint>

#include "online/platform/live_queries.h"  // Live_IsPublicOnlineMatch

constexpr int LIVE_EVENT_MIGRATION_REPORT = 11;

// Not built yet: whether this process is a dedicated server.
bool Live_IsDedicatedServer();
// Not built yet: whether the online layer lets a badly connected host hand its match away, and
// the notice that it does.
bool Live_MigrationAllowed();
void Live_NotifyMigrationStart();
// This machine's upload rate in bits per second, as the bandwidth test measured it (0 when
// unknown); the test's setter.
uint32_t Live_GetUploadBandwidth();
void Live_SetUploadBandwidthForTest(uint32_t bitsPerSecond);
// Not built yet: the probability (0..1) that a finished migration is reported, and the report.
float Live_GetMigrationReportChance();
void Live_SendOnlineEvent(const char* text, int kind);
