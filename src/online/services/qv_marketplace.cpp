/*
 * Encodes and decodes the records of two services and starts their tasks. A record handles its
 * fields in one fixed order and stops at the first that fails. A task method checks its arguments,
 * fills a qvMarketplaceRequest in wire order, binds the caller's result objects if the task has
 * them, and passes the request to qvServices_Start; a refused argument gives an empty reference.
 * The services keep just the manager pointer and the context name, so no task here depends on an
 * earlier one.
 */
#include "online/services/qv_marketplace.h"

#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"

namespace {

constexpr uint8_t QV_MARKETPLACE_SERVICE = 80;
constexpr uint8_t QV_COMMERCE_SERVICE = 139;
// Without the terminator: the addString calls pass 25 + 1 = 26, which equals
// QV_TRANSACTION_TEXT_SIZE, the room for the transaction in the purchase result.
constexpr uint32_t QV_MARKETPLACE_TEXT_MAXIMUM = 25;

// With a given owner nothing is consumed from the buffer, so the caller must know whether the
// account id is in the data.
bool ReadOwner(qvByteBuffer& buffer, const qvAccountId* given, qvAccountId& owner) {
  if (!given) return owner.deserialize(buffer);
  owner = *given;
  return true;
}

// Custom data into its room; the length kept as read, the bytes past the room passed over.
bool ReadCustom(qvByteBuffer& buffer, uint8_t* data, uint32_t& length) {
  // The length goes in as the room and comes out as the length read. It is set before every read
  // because a reused record could still hold a larger length, which would then be taken for the
  // size of the 64-byte array.
  length = QV_ITEM_DATA_SIZE;
  return qvServices_ReadRecord(buffer, data, length);
}

// Limits a write to the bytes actually held, since a length read may exceed the array: 100 gives
// 64, 10 stays 10.
uint32_t Kept(uint32_t length) { return length < QV_ITEM_DATA_SIZE ? length : QV_ITEM_DATA_SIZE; }

// UInt32 count, then count UInt32.
void AddUInt32List(qvTaskRequest& request, const uint32_t* values, uint32_t count) {
  request.addUInt32(count);
  // Stops adding once the request has failed, as do the other loops that fill requests here.
  for (uint32_t i = 0; i < count && request.isOk(); i++) request.addUInt32(values[i]);
}

}  // namespace

// The null owner makes read() take the account id from the buffer; the reference is tested before
// it is dereferenced.
bool qvMarketplaceItem::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && read(*buffer, nullptr); }

bool qvMarketplaceItem::read(qvByteBuffer& b, const qvAccountId* given) {
  // Fields are stored as they are read, so a false return can leave the item partly overwritten.
  return ReadOwner(b, given, owner) && b.readUInt32(itemId) && b.readUInt32(quantity) && b.readUInt32(extra) &&
         ReadCustom(b, customData, customLength) && b.readUInt32(expiryTime) && b.readInt64(duration) &&
         b.readUInt16(version) && b.readUInt32(extra2);
}

bool qvMarketplaceItem::serialize(qvByteBuffer& b) {
  // Same order as read() without a given owner; a field added to one has to be added to the other
  // at the same place.
  return owner.serialize(b) && b.writeUInt32(itemId) && b.writeUInt32(quantity) && b.writeUInt32(extra) &&
         b.writeBlob(customData, Kept(customLength)) && b.writeUInt32(expiryTime) && b.writeInt64(duration) &&
         b.writeUInt16(version) && b.writeUInt32(extra2);
}

bool qvCurrencyBalance::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUChar8(currency) && buffer->readUInt32(balance);
}

bool qvCurrencyBalance::serialize(qvByteBuffer& buffer) {
  // What is written here must agree with getSerializedSize, whose 7 bytes
  // qvMarketplacePurchaseLine counts again for each price.
  return buffer.writeUChar8(currency) && buffer.writeUInt32(balance);
}

bool qvMarketplaceItemUpdate::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && read(*buffer, nullptr);
}

bool qvMarketplaceItemUpdate::read(qvByteBuffer& b, const qvAccountId* given) {
  return ReadOwner(b, given, owner) && b.readUInt32(itemId) && ReadCustom(b, customData, customLength) &&
         b.readUInt16(version);
}

bool qvMarketplaceItemUpdate::serialize(qvByteBuffer& b) {
  return owner.serialize(b) && b.writeUInt32(itemId) && b.writeBlob(customData, Kept(customLength)) &&
         b.writeUInt16(version);
}

bool qvMarketplacePurchaseLine::serialize(qvByteBuffer& buffer) {
  // Checked before anything is written, as the loop below would otherwise run past the prices
  // array: 10 prices pass, 11 are refused.
  if (priceCount > QV_PURCHASE_MAX_PRICES) {
    qvLogMessage("qvMarketplacePurchaseLine: %u prices, more than QV_PURCHASE_MAX_PRICES (%u)", priceCount,
                 QV_PURCHASE_MAX_PRICES);
    return false;
  }
  // The count and prices must match getSerializedSize: 3 prices take 5 + 7 * 3 = 26 bytes after
  // the triple.
  if (!qvUInt32Triple::serialize(buffer) || !buffer.writeUInt32(priceCount)) return false;
  for (uint32_t i = 0; i < priceCount; i++)
    if (!prices[i].serialize(buffer)) return false;
  return true;
}

void qvMarketplacePurchaseLine::reset() {
  qvUInt32Triple::reset();
  // The old prices stay in the array but are out of reach, since serialize writes just the first
  // priceCount of them.
  priceCount = 0;
}

bool qvMarketplacePurchaseResult::deserialize(qvReference<qvByteBuffer> buffer) {
  // Cleared first, so a reused result does not add new records to those of an earlier answer, even
  // if the read then fails.
  pairRecords.clear();
  if (!buffer || !buffer->readString(transaction, sizeof(transaction)) || !changes.read(*buffer)) return false;
  uint32_t count = 0;
  if (!qvAccountRecords_ReadCount(*buffer, QV_PURCHASE_MAX_PAIR_RECORDS, "QV_PURCHASE_MAX_PAIR_RECORDS", count))
    return false;
  for (uint32_t i = 0; i < count; i++) {
    qvAccountPairRecord* record = pairRecords.append();
    if (!record) return false;
    if (!record->read(*buffer)) {
      // Takes back the entry that could not be read in full. Those before it stay: if the third of
      // 5 fails, the list holds 2 and the call returns false.
      pairRecords.removeLast();
      return false;
    }
  }
  return true;
}

qvCommerceJsonAction::qvCommerceJsonAction(const char* json) : qvInt32Header(QV_JSON_ACTION_KIND) {
  // A null document becomes an empty text, and the kind set in the header makes serialize write it
  // all the same.
  snprintf(text, sizeof(text), "%s", json ? json : "");
}

bool qvCommerceJsonAction::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!qvInt32Header::deserialize(buffer)) return false;
  // The text follows the header just for this kind. Any other kind succeeds and leaves the text as
  // it was, so check headerValue before using it.
  return headerValue != QV_JSON_ACTION_KIND || buffer->readString(text, sizeof(text));
}

bool qvCommerceJsonAction::serialize(qvByteBuffer& buffer) {
  if (!qvInt32Header::serialize(buffer)) return false;
  return headerValue != QV_JSON_ACTION_KIND || buffer.writeString(text, sizeof(text));
}

bool qvLootCodeEntry::serialize(qvByteBuffer& buffer) { return owner.serialize(buffer) && buffer.writeUInt64(lootCode); }

qvMarketplaceService::qvMarketplaceService(qvRemoteTaskManager* manager, const char* contextName)
    : m_manager(manager) {
  // The "%s" format keeps a percent sign in the name from being read as a conversion, and snprintf
  // terminates a name that is cut.
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

namespace {

// Puts the context name ahead of the task's own fields. A null context leaves the field out, which
// differs from the empty name, which is still added.
struct qvMarketplaceRequest : qvTaskRequest {
  qvMarketplaceRequest(uint8_t serviceId, uint8_t taskId, const char* context)
      : qvTaskRequest(serviceId, taskId, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM) {
    if (context) addContextName(context);
  }
};

}  // namespace

qvReference<qvRemoteTask> qvMarketplaceService::task49() {
  if (!m_manager) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 49, m_contextName);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task50(const uint32_t* itemIds, uint32_t count) {
  if (!m_manager || !itemIds || count == 0) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 50, m_contextName);
  AddUInt32List(request, itemIds, count);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task118(const char* transaction, const qvAccountId& owner,
                                                        qvMarketplacePurchaseLine* lines, uint32_t lineCount,
                                                        qvMarketplacePurchaseOffer* offers, uint32_t offerCount,
                                                        uint8_t flag, bool secondFlag,
                                                        qvMarketplacePurchaseResult* result) {
  // Lines are required but offers are optional: null offers pass with a count of zero, and that
  // zero is still sent.
  if (!m_manager || !transaction || !lines || lineCount == 0 || (!offers && offerCount != 0)) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 118, m_contextName);
  request.addString(transaction, QV_MARKETPLACE_TEXT_MAXIMUM + 1);
  request.addAccountId(owner);
  request.addUInt32(lineCount);
  for (uint32_t i = 0; i < lineCount && request.isOk(); i++) request.addSerializable(lines[i]);
  request.addUInt32(offerCount);
  for (uint32_t i = 0; i < offerCount && request.isOk(); i++) request.addSerializable(offers[i]);
  request.addUChar8(flag);
  request.addBool(secondFlag);
  // A null result binds none and the purchase is still sent; otherwise the object must outlive the
  // task.
  request.bindResults(result, result ? 1 : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task130(uint32_t maximum, qvCurrencyBalance* results) {
  if (!m_manager) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 130, nullptr);
  request.addUInt32(maximum);
  // The maximum sent is also the number of results bound, so the array needs room for that many
  // balances.
  request.bindResults(results, results ? maximum : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task146(const uint32_t* itemIds, const uint32_t* quantities,
                                                        uint32_t count) {
  if (!m_manager || !itemIds || !quantities || count == 0) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 146, m_contextName);
  // The lists go out one after the other, each with its own count: items 7 and 9 with quantities 1
  // and 3 are sent as 2, 7, 9, 2, 1, 3.
  AddUInt32List(request, itemIds, count);
  AddUInt32List(request, quantities, count);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task163(qvMarketplaceItemUpdate& update) {
  if (!m_manager) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 163, m_contextName);
  request.addSerializable(update);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task165(uint32_t pageIndex, uint32_t pageSize,
                                                        qvMarketplaceItem* results) {
  if (!m_manager) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 165, m_contextName);
  request.addUInt32(pageIndex);
  request.addUInt32(pageSize);
  // The page size doubles as the room of the results array, which must hold that many items.
  request.bindResults(results, results ? pageSize : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMarketplaceService::task199(const char* text, qvMarketplaceCrushLine* lines,
                                                        uint32_t count, qvTaskResult* result) {
  if (!m_manager || !text || !lines || count == 0) return {};
  qvMarketplaceRequest request(QV_MARKETPLACE_SERVICE, 199, m_contextName);
  request.addString(text, QV_MARKETPLACE_TEXT_MAXIMUM + 1);
  request.addUInt32(count);
  for (uint32_t i = 0; i < count && request.isOk(); i++) request.addSerializable(lines[i]);
  request.bindResults(result, result ? 1 : 0);
  return qvServices_Start(m_manager, request);
}

qvCommerceService::qvCommerceService(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

qvReference<qvRemoteTask> qvCommerceService::task3(qvLootCodeEntry* entries, uint16_t count,
                                                   qvSessionIdBlob& session) {
  if (!m_manager || !entries || count == 0) return {};
  qvMarketplaceRequest request(QV_COMMERCE_SERVICE, 3, m_contextName);
  // The count is 16 bits wide in both commerce tasks, against 32 bits in the marketplace lists.
  request.addUInt16(count);
  for (uint32_t i = 0; i < count && request.isOk(); i++) request.addSerializable(entries[i]);
  request.addSerializable(session);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvCommerceService::task4(qvCommerceJsonAction* const* actions, uint16_t count) {
  if (!m_manager || !actions || count == 0) return {};
  // Every pointer is checked before the request is built, so a single null refuses the whole
  // batch.
  for (uint32_t i = 0; i < count; i++)
    if (!actions[i]) return {};
  qvMarketplaceRequest request(QV_COMMERCE_SERVICE, 4, m_contextName);
  request.addUInt16(count);
  for (uint32_t i = 0; i < count && request.isOk(); i++) request.addSerializable(*actions[i]);
  return qvServices_Start(m_manager, request);
}
