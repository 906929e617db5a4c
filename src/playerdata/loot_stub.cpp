#include "playerdata/loot.h"

namespace {
LootReportsForTest s_reports;
}  // namespace

// Not built yet: no loot task set; each report is noted and counts as started.
bool Commerce_SendReportCurrency(int, uint64_t userId, uint32_t seconds) {
  s_reports.currencyReports++;
  s_reports.userId = userId;
  s_reports.seconds = seconds;
  return true;
}

bool Loot_StartEarnedLootReport(int, const int32_t* codes, int count) {
  s_reports.lootReports++;
  s_reports.codeCount = count;
  for (int i = 0; i < count && i < LOOT_CODE_COUNT; i++) s_reports.codes[i] = codes[i];
  return true;
}

LootReportsForTest* Loot_GetReportsForTest() { return &s_reports; }

// Not built yet: no loot task runs, so none is busy.
uint8_t Loot_IsTaskBusy(int, int) { return 0; }
