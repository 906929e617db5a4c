/*
 * Finds a currency id's slot by searching from slot 1, so id 0 and unknown ids both give 0.
 */
#include "playerdata/inventory.h"

namespace {

const uint32_t INVENTORY_CURRENCY_IDS[INVENTORY_CURRENCY_SLOTS] = {0, 30, 31, 20, 32};

}  // namespace

uint32_t Inventory_GetCurrencyIndex(uint32_t currencyId) {
  for (uint32_t slot = 1; slot < INVENTORY_CURRENCY_SLOTS; slot++)
    if (INVENTORY_CURRENCY_IDS[slot] == currencyId) return slot;
  return 0;
}
