// The server's JSON-action replies from any text: the reply's walk never leaves the document,
// and the menus' result lists at most its four items and four currencies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_marketplace.h"
#include "playerdata/inventory.h"
#include "playerdata/loot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

// The result the menus are handed, checked as they would read it.
static void CheckResult(int, const SupplyDropResult* r) {
  if (r && (r->itemCount > SUPPLY_DROP_RESULT_MAX || r->currencyCount > SUPPLY_DROP_RESULT_MAX)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Inventory_ClearTables();
  *LootService_GetForTest() = LootServiceForTest{};
  Loot_SetEventSenders({nullptr, CheckResult});
  Commerce_OnJsonActionReply(1, qvCommerceJsonAction(text.c_str()));
  return 0;
}
