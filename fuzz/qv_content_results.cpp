// Content-streaming, lookup, user-storage, leaderboard, data-record, account, matchmaking,
// marketplace and teams answers and messages: a stored file's description, a location, a user
// name, records, receipts, listings, rows, linked accounts, statuses, profiles, session
// descriptions, record sets, teams and the small results read from any bytes. A read stays inside
// the answer, keeps its tags within their room and leaves every text terminated, whether it
// succeeds or not; a failed location holds no value and a failed receipt or blob record no data
// length; what was read goes out again from its own room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_account_records.h"
#include "online/services/qv_account_services.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_messaging.h"
#include "online/services/qv_publisher_variables.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_teams.h"
#include "online/services/qv_user_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  qvReference<qvByteBuffer> answer = new qvByteBuffer(data + 1, static_cast<uint32_t>(size - 1), (data[0] & 1) != 0);
  if ((data[0] & 0xF0) == 0xE0) {
    // Record sets and entries: lists never pass their bounds and a set that failed on a bad
    // count holds nothing.
    qvAccountRecordSet set;
    qvIdBytesEntry entry;
    qvAccountPairRecordEx record;
    set.deserialize(answer);
    entry.read(*answer);
    record.deserialize(answer);
    if (set.flagEntries.getCount() > QV_RECORD_SET_MAX_FLAGS || set.dataEntries.getCount() > QV_RECORD_SET_MAX_ENTRIES ||
        set.pairRecords.getCount() > QV_RECORD_SET_MAX_ENTRIES || !memchr(record.name, 0, sizeof(record.name)))
      abort();
    qvByteBuffer out(16384u, true);
    set.serialize(out);
  } else if ((data[0] & 0xF0) == 0xF0) {
    // Marketplace results: a purchase's pair records stay within their bound; an item read is
    // sent again from its own room.
    qvMarketplacePurchaseResult* purchase = new qvMarketplacePurchaseResult();
    qvMarketplaceItem item;
    qvMarketplaceItemUpdate update;
    qvCurrencyBalance balance;
    qvCommerceJsonAction action;
    const qvAccountId owner(5, "steam");
    purchase->deserialize(answer);
    item.read(*answer, (data[0] & 2) ? &owner : nullptr);
    update.deserialize(answer);
    balance.deserialize(answer);
    action.deserialize(answer);
    if (purchase->pairRecords.getCount() > QV_PURCHASE_MAX_PAIR_RECORDS ||
        !memchr(purchase->transaction, 0, sizeof(purchase->transaction)) || !memchr(action.text, 0, sizeof(action.text)))
      abort();
    delete purchase;
    qvByteBuffer out(4096u, true);
    item.serialize(out);
    update.serialize(out);
  } else if ((data[0] & 0xF0) == 0xC0) {
    // Shared records and a publisher document: an account list counts no more than its room.
    qvAccountIdList list;
    qvUserIdNameLink link;
    qvUInt32TextHolder text;
    qvMarketingMessage message;
    qvService95 variables(nullptr, "r1");
    qvJSONReplyRecord reply(&variables);
    if (!list.deserialize(answer) && list.count != 0) abort();
    if (list.count > QV_ACCOUNT_LIST_MAX) abort();
    link.deserialize(answer);
    text.deserialize(answer);
    message.deserialize(answer);
    reply.deserialize(answer);
    // Messages: a header's name stays terminated; a body fills at most its room.
    qvMessageHeader header;
    uint8_t payload[8] = {};
    qvMessageBody body;
    body.payload = payload;
    body.size = sizeof(payload);
    header.deserialize(answer);
    body.deserialize(answer);
    // Teams: every name stays terminated, and an application keeps only a state it knows.
    qvTeamInfo team;
    qvTeamMember member;
    qvTeamDetails details;
    qvTeamProposal proposal;
    qvTeamApplication application;
    team.deserialize(answer);
    member.deserialize(answer);
    details.deserialize(answer);
    proposal.deserialize(answer);
    application.deserialize(answer);
    if (!memchr(team.name, 0, sizeof(team.name)) || !memchr(member.name, 0, sizeof(member.name)) ||
        !memchr(details.name, 0, sizeof(details.name)) || !memchr(proposal.name, 0, sizeof(proposal.name)) ||
        !memchr(proposal.secondName, 0, sizeof(proposal.secondName)) ||
        !memchr(application.name, 0, sizeof(application.name)) || application.state > QV_TEAM_APPLICATION_STATE_MAX)
      abort();
    if (!memchr(link.name, 0, sizeof(link.name)) || !memchr(text.text, 0, sizeof(text.text)) ||
        !memchr(message.title, 0, sizeof(message.title)) || !memchr(reply.key, 0, sizeof(reply.key)) ||
        !memchr(header.senderName, 0, sizeof(header.senderName)) || !memchr(header.sender.type, 0, sizeof(header.sender.type)))
      abort();
  } else if ((data[0] & 48) == 48) {
    // Data records and account results; a record read is sent again from its own room.
    uint8_t room[8] = {};
    char text[5] = {};
    qvDataRecord blob, words;
    blob.data = room;
    blob.size = sizeof(room);
    words.data = text;
    words.size = sizeof(text);
    qvLinkedAccount link;
    qvLinkedAccountEntry entry;
    qvStatusBlob status;
    qvProfileInfo profile;
    qvMatchMakingInfo session;
    qvSessionIdBlob sessionId;
    qvUserInt64Value reported;
    qvUserFloatValue skill;
    const bool blobRead = blob.deserialize(answer);
    words.deserialize(answer);
    link.deserialize(answer);
    entry.deserialize(answer);
    status.deserialize(answer);
    profile.deserialize(answer);
    session.deserialize(answer);
    sessionId.deserialize(answer);
    reported.deserialize(answer);
    skill.deserialize(answer);
    qvByteBuffer out(4096u, true);
    session.serialize(out);
    if (blobRead && blob.kind) blob.serialize(out);
    status.serialize(out);
    if ((!words.kind && !memchr(text, 0, sizeof(text))) || !memchr(link.name, 0, sizeof(link.name)) ||
        !memchr(entry.firstName, 0, sizeof(entry.firstName)) || !memchr(entry.secondName, 0, sizeof(entry.secondName)))
      abort();
  } else if (data[0] & 16) {
    // Leaderboard rows: a count past the columns reads no more than there are.
    LeaderBoardRow<10> row;
    row.columnCount = data[0] >> 5 ? 0xFFFFFFFFu : 3;
    qvStatsInfo plain;
    qvStatsLookupResult lookup(&plain);
    qvStatsBlobRecord blob;
    row.deserialize(answer);
    lookup.deserialize(answer);
    if (!blob.deserialize(answer) && blob.dataLength != 0) abort();
    if (!memchr(row.entityName, 0, sizeof(row.entityName)) || !memchr(plain.entityName, 0, sizeof(plain.entityName)))
      abort();
  } else if (data[0] & 8) {
    // User-storage results, stepped through one answer as a batch is.
    uint8_t room[16];
    qvBlobResult blob(room, sizeof(room));
    qvUserFileContents contents;
    contents.data = room;
    contents.size = sizeof(room);
    qvUserFileReceiptData receipt;
    qvUserFileListing listing;
    blob.deserialize(answer);
    contents.deserialize(answer);
    if (!receipt.deserialize(answer) && receipt.dataLength != 0) abort();
    listing.deserialize(answer);
    if (!memchr(contents.name, 0, sizeof(contents.name)) || !memchr(receipt.name, 0, sizeof(receipt.name)) ||
        !memchr(listing.name, 0, sizeof(listing.name)) || !memchr(listing.ownerName, 0, sizeof(listing.ownerName)))
      abort();
  } else if (data[0] & 4) {
    qvLocationInfo where;
    qvUserIdName name;
    qvCounterValue counter;
    if (!where.deserialize(answer) && where.value != 0) abort();
    name.deserialize(answer);
    counter.deserialize(answer);
    if (!memchr(where.countryCode, 0, sizeof(where.countryCode)) ||
        !memchr(where.shortCode, 0, sizeof(where.shortCode)) || !memchr(where.thirdName, 0, sizeof(where.thirdName)) ||
        !memchr(name.name, 0, sizeof(name.name)))
      abort();
  } else if (data[0] & 2) {
    qvContentFileInfo info;
    info.deserialize(answer);
    if (info.tagCount > QV_CONTENT_MAX_TAGS) abort();
    if (!memchr(info.ownerName, 0, sizeof(info.ownerName)) || !memchr(info.fileName, 0, sizeof(info.fileName)) ||
        !memchr(info.url, 0, sizeof(info.url)))
      abort();
  } else {
    qvLiveGroupCount count;
    qvCheckedUInt32 checked;
    qvUInt64Result big;
    qvKeyValuePair pair;
    count.deserialize(answer);
    if (!checked.deserialize(answer) && checked.getValue() != 2) abort();
    big.deserialize(answer);
    pair.deserialize(answer);
  }
  return 0;
}
