/*
 * Applies JSON action replies to a controller's inventory, and answers what a supply drop costs
 * and whether it can be opened. A reply is routed by its "Action" word: one kind carries only new
 * balances, the other carries granted items, currencies and consumed items, and also fills a
 * result for the loot code. Malformed entries are skipped singly, so the rest of the reply still
 * counts. Prices and item ids come from a fixed table indexed by kind.
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/q_string.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/qv_marketplace.h"
#include "playerdata/inventory.h"
#include "playerdata/loot.h"

namespace {

constexpr size_t SUPPLY_DROP_ACTION_MAX = 64;

// A whole decimal number within [low, high]; anything else (a fraction, text, out of range)
// is not one.
bool Integer(const qvJSONNode* node, int64_t low, int64_t high, int64_t* out) {
  const qvString* text = node && node->getType() == QV_JSON_NUMBER ? node->getText() : nullptr;
  if (!text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale error would reject
  // a good number. The whole text must be used up: "1e3" stops at the e and fails.
  errno = 0;
  const long long value = strtoll(text->getBuffer(), &end, 10);
  if (errno != 0 || end == text->getBuffer() || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

bool Member(const qvJSONNode& element, const char* name, int64_t low, int64_t high, int64_t* out) {
  const qvJSONObject* object = element.getObject();
  return object && Integer(object->find(name), low, high, out);
}

const qvJSONArray* ArrayMember(const qvJSONObject& reply, const char* name) {
  const qvJSONNode* node = reply.find(name);
  return node ? node->getArray() : nullptr;
}

void SetBalance(int controller, int64_t currencyId, int64_t balance) {
  // A balance must fit in 32 unsigned bits, and index 0 is taken as a currency without a slot; in
  // either case the old balance stays.
  if (balance < 0 || balance > UINT32_MAX || Inventory_GetCurrencyIndex(static_cast<uint32_t>(currencyId)) == 0) return;
  Inventory_SetCurrencyBalance(controller, static_cast<uint32_t>(currencyId), static_cast<uint32_t>(balance));
}

void ReportCurrency(int controller, const qvJSONObject& reply) {
  const qvJSONNode* currencies = reply.find("Currencies");
  const qvJSONObject* table = currencies ? currencies->getObject() : nullptr;
  if (!table) return;
  for (const qvJSONObject::Entry* e = table->first(); e; e = table->next(e)) {
    const char* name = e->name.getBuffer();
    char* end = nullptr;
    errno = 0;
    const unsigned long id = strtoul(name, &end, 10);
    int64_t balance = 0;
    // strtoul accepts a minus sign and wraps the value, so a leading one is refused here. A key
    // "3" with new_balance 100 sets currency 3 to 100.
    if (errno != 0 || end == name || *end != '\0' || name[0] == '-' || id > UINT32_MAX) continue;
    if (Member(e->value, "new_balance", INT32_MIN, INT32_MAX, &balance)) SetBalance(controller, id, balance);
  }
}

void ConsumeSupplyDrop(int controller, const qvJSONObject& reply) {
  SupplyDropResult result = {};
  int64_t id = 0, quantity = 0, before = 0, delta = 0;
  if (const qvJSONArray* granted = ArrayMember(reply, "GrantedItems")) {
    for (uint32_t i = 0; i < granted->getCount(); i++) {
      const qvJSONNode& e = *granted->get(i);
      if (!Member(e, "item_id", 0, UINT32_MAX, &id) || !Member(e, "item_quantity", 0, UINT32_MAX, &quantity)) continue;
      Inventory_GrantItem(controller, static_cast<uint32_t>(id), static_cast<uint32_t>(quantity));
      // Past the limit items are still granted, but the result no longer lists them.
      if (result.itemCount < SUPPLY_DROP_RESULT_MAX) result.items[result.itemCount++] = static_cast<uint32_t>(id);
    }
  }
  if (const qvJSONArray* currencies = ArrayMember(reply, "GrantedCurrencies")) {
    for (uint32_t i = 0; i < currencies->getCount(); i++) {
      const qvJSONNode& e = *currencies->get(i);
      if (!Member(e, "currency_id", INT32_MIN, INT32_MAX, &id) ||
          !Member(e, "balance_before", INT32_MIN, INT32_MAX, &before) ||
          !Member(e, "balance_delta", INT32_MIN, INT32_MAX, &delta))
        continue;
      // The sum is made in 64 bits from two 32-bit values, so it cannot overflow: 2700 before and
      // a delta of -2700 give 0.
      SetBalance(controller, id, before + delta);
      if (result.currencyCount < SUPPLY_DROP_RESULT_MAX) {
        const uint32_t slot = id < 0 ? 0 : Inventory_GetCurrencyIndex(static_cast<uint32_t>(id));
        result.currencies[result.currencyCount++] = {slot, static_cast<int32_t>(delta)};
      }
    }
  }
  if (const qvJSONArray* consumed = ArrayMember(reply, "ConsumedItems")) {
    for (uint32_t i = 0; i < consumed->getCount(); i++) {
      const qvJSONNode& e = *consumed->get(i);
      if (!Member(e, "item_id", 0, UINT32_MAX, &id) || !Member(e, "item_quantity", 0, UINT32_MAX, &quantity)) continue;
      // The quantity is what remains, not what was used: 0 removes the item, 2 sets it to 2. The
      // grants ran first, so for an item in both lists this value is written last.
      if (quantity == 0) {
        Inventory_RemoveItem(controller, static_cast<uint32_t>(id));
      } else {
        Inventory_SetItemQuantity(controller, static_cast<uint32_t>(id), static_cast<uint32_t>(quantity));
      }
    }
  }
  // Runs after the inventory changes, even when all three lists were absent. The result is a
  // local, so its pointer holds only during this call.
  Loot_DispatchResults(controller, &result);
}

// Kind 0..2: the item that is opened and its price when none is held.
struct SupplyDropKind {
  uint32_t itemId;
  LootPrice price;
};
constexpr SupplyDropKind SUPPLY_DROP_KINDS[] = {
    {0x1000463, {1, 2700}},
    {0x1000464, {1, 8100}},
    {0x100046B, {3, 100}},
};
constexpr int SUPPLY_DROP_KIND_COUNT = static_cast<int>(sizeof(SUPPLY_DROP_KINDS) / sizeof(SUPPLY_DROP_KINDS[0]));
// The menus show the slot-1 prices in units of this many.
constexpr int32_t SUPPLY_DROP_DISPLAY_UNIT = 270;

const SupplyDropKind* Kind(int kind) {
  return kind >= 0 && kind < SUPPLY_DROP_KIND_COUNT ? &SUPPLY_DROP_KINDS[kind] : nullptr;
}

}  // namespace

LootPrice Loot_GetSupplyDropPrice(int kind) {
  const SupplyDropKind* k = Kind(kind);
  return k ? k->price : LootPrice{};
}

LootPrice Loot_GetSupplyDropDisplayPrice(int kind) {
  LootPrice price = Loot_GetSupplyDropPrice(kind);
  // Kind 0 shows 2700 / 270 = 10 and kind 1 shows 30; kind 2 is priced in currency 3 and keeps its
  // 100.
  if (price.currencyType == 1) price.amount /= SUPPLY_DROP_DISPLAY_UNIT;
  return price;
}

uint32_t Loot_GetSupplyDropItemId(int kind) {
  const SupplyDropKind* k = Kind(kind);
  return k ? k->itemId : 0;
}

bool Loot_CanOpenSupplyDrop(int controller, int kind) {
  const SupplyDropKind* k = Kind(kind);
  if (!k) return false;
  // One held item is enough whatever the balance; otherwise the full price counts, not the display
  // amount, so kind 0 needs 2700.
  if (Inventory_GetItemQuantity(controller, k->itemId, false) > 0) return true;
  return Inventory_GetCurrencyBalance(controller, static_cast<uint32_t>(k->price.currencyType)) >=
         static_cast<uint32_t>(k->price.amount);
}

void Commerce_OnJsonActionReply(int controller, const qvCommerceJsonAction& result) {
  qvJSONNode reply;
  if (!reply.parse(result.text, nullptr)) return;
  // What is found here belongs to the local reply, so the handlers must finish with it before this
  // function returns.
  const qvJSONObject* object = reply.getObject();
  const qvJSONNode* action = object ? object->find("Action") : nullptr;
  const qvString* name = action && action->getType() == QV_JSON_STRING ? action->getText() : nullptr;
  if (!name || name->getLength() > SUPPLY_DROP_ACTION_MAX) return;
  if (I_stricmp(name->getBuffer(), "ReportCurrency") == 0) {
    ReportCurrency(controller, *object);
  } else if (I_stricmp(name->getBuffer(), "ConsumeSupplyDrop") == 0) {
    ConsumeSupplyDrop(controller, *object);
  }
}

void SupplyDrop_OnActionPush(int controller, const char*, const qvCommerceJsonAction& document) {
  Commerce_OnJsonActionReply(controller, document);
}
