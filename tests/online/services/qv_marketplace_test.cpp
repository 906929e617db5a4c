// The marketplace and commerce services: what each task sends, the items, balances, purchase
// results and JSON actions they read, and an inventory page and a purchase carried to their
// answers by the test lobby.

#include "online/services/qv_marketplace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_event_handler.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

// For tests that compare or read bytes in memory. Those that need answers from a lobby use the
// logged-in fixture further down.
class QvMarketplaceTest : public q7test::QvMemoryTest {};

using q7test::QvRequestHex;

// The new buffer spans just the bytes written, so reading starts at the first one and a record cut
// short runs out of data.
qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

const char* const CONTEXT = "kvr_pc_steam";

// A null owner leaves the account out, which is the form that read() takes when its caller
// supplies the owner. customLength may be at most 200, the size of the static data behind it.
void WriteItem(qvByteBuffer& b, const qvAccountId* owner, uint32_t itemId, uint32_t customLength) {
  static const std::vector<uint8_t> custom(200, 0x2A);
  if (owner) owner->serialize(b);
  b.writeUInt32(itemId), b.writeUInt32(3), b.writeUInt32(0), b.writeBlob(custom.data(), customLength);
  b.writeUInt32(1900000000u), b.writeInt64(86400), b.writeUInt16(1), b.writeUInt32(0);
}

// A purchase answer: the text, a set of one balance and one item, then the pair records.
void WritePurchase(qvByteBuffer& b, uint32_t pairCount, uint32_t pairsSent) {
  const qvAccountId player(77, "steam");
  // Longer than the result can keep. The reader must still pass over the whole text, or the
  // account after it would be read from the wrong place.
  b.writeString("a transaction text over twenty-five", 64);
  player.serialize(b);
  // One balance: currency 2 with an amount of 1500.
  b.writeUInt32(1), b.writeUChar8(2), b.writeUInt32(1500);
  b.writeUInt32(1);
  // The item has the field order of WriteItem without an owner, then one more byte at its end.
  b.writeUInt32(0x40000010u), b.writeUInt32(1), b.writeUInt32(0), b.writeBlob(nullptr, 0);
  b.writeUInt32(0), b.writeInt64(0), b.writeUInt16(0), b.writeUInt32(0), b.writeUChar8(0);
  b.writeUInt32(0);  // value pairs
  b.writeUInt32(0);  // the set's own pair records
  // This is the count the answer claims; the loop writes pairsSent records. Tests let the two
  // differ to see how a short answer is read.
  b.writeUInt32(pairCount);
  for (uint32_t i = 0; i < pairsSent; i++) {
    qvAccountPairRecord record;
    snprintf(record.name, sizeof(record.name), "pair %u", i);
    record.firstAccount = record.secondAccount = player;
    record.secondValue = record.thirdValue = record.fourthValue = 0;
    record.serialize(b);
  }
}

TEST_F(QvMarketplaceTest, EachTaskSendsItsContextThenItsParameters) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvMarketplaceService market(&manager, CONTEXT);
  qvCommerceService commerce(&manager, CONTEXT);
  const qvAccountId player(77, "steam");
  const uint32_t ids[] = {0x40000010u, 12};
  const uint32_t quantities[] = {4, 5};
  // Only values[1] is set, so the expected bytes carry the unset marker for the id and 0 for the
  // third value.
  qvMarketplacePurchaseLine line;  // item id still unset
  line.values[1] = 1;
  line.priceCount = 1;
  line.prices[0].currency = 2, line.prices[0].balance = 300;
  qvMarketplacePurchaseOffer offer;
  offer.account = player;
  offer.line.values[0] = 9;
  offer.data = "offer";
  // The length leaves out the terminator; the five letters go out as a blob.
  offer.dataLength = 5;
  qvMarketplacePurchaseResult purchase;
  qvCurrencyBalance balances[4];
  qvMarketplaceItem page[50];
  qvMarketplaceItemUpdate update;
  // customData is left as constructed and the expected bytes are taken from the record itself, so
  // this case checks the length and the field order rather than particular contents.
  update.owner = player, update.itemId = 12, update.customLength = 2, update.version = 3;
  qvMarketplaceCrushLine crush[1];
  crush[0].itemId = 12, crush[0].quantity = 1;
  qvLootCodeEntry loot[1];
  // The code needs more than 32 bits, so a narrowed write would show.
  loot[0].owner = player, loot[0].lootCode = 0x1234567890ull;
  qvSessionIdBlob session;
  qvCommerceJsonAction open(R"({"action": "open"})");
  qvCommerceJsonAction* actions[] = {&open};
  // Leads every request in the table except the balances one.
  const auto context = [](qvByteBuffer& b) { b.writeString(CONTEXT, 16); };

  const q7test::QvSentCase cases[] = {
      {"49 expiry", [&] { return market.task49(); }, QvRequestHex(80, 49, context), nullptr},
      {"50 acknowledge", [&] { return market.task50(ids, 2); },
       QvRequestHex(80, 50, [&](qvByteBuffer& b) { context(b), b.writeUInt32(2), b.writeUInt32(ids[0]), b.writeUInt32(12); }),
       nullptr},
      {"118 purchase", [&] { return market.task118("tx", player, &line, 1, &offer, 1, 1, true, &purchase); },
       QvRequestHex(80, 118,
                    [&](qvByteBuffer& b) {
                      context(b), b.writeString("tx", 26);
                      player.serialize(b);
                      b.writeUInt32(1);
                      // The line's three values, then its price count of 1 and that one price,
                      // currency 2 at 300.
                      b.writeUInt32(QV_UINT32_UNSET), b.writeUInt32(1), b.writeUInt32(0);
                      b.writeUInt32(1), b.writeUChar8(2), b.writeUInt32(300);
                      b.writeUInt32(1);
                      player.serialize(b);
                      // The offer's line has the same layout, but its price count is 0, so the
                      // blob follows directly.
                      b.writeUInt32(9), b.writeUInt32(0), b.writeUInt32(0), b.writeUInt32(0);
                      b.writeBlob("offer", 5);
                      b.writeUChar8(1), b.writeBool(true);
                    }),
       &purchase},
      {"130 balances, no context", [&] { return market.task130(4, balances); },
       QvRequestHex(80, 130, [](qvByteBuffer& b) { b.writeUInt32(4); }), &balances[0]},
      {"146 consume one", [&] { return market.task146(ids, quantities, 1); },
       QvRequestHex(80, 146,
                    [&](qvByteBuffer& b) {
                      // The arrays hold two entries but the count is 1, so only the first may go
                      // out: the count, the id, another 1, then the quantity of 4.
                      context(b), b.writeUInt32(1), b.writeUInt32(ids[0]), b.writeUInt32(1), b.writeUInt32(4);
                    }),
       nullptr},
      {"163 custom data", [&] { return market.task163(update); },
       QvRequestHex(80, 163,
                    [&](qvByteBuffer& b) {
                      context(b), player.serialize(b);
                      b.writeUInt32(12), b.writeBlob(update.customData, 2), b.writeUInt16(3);
                    }),
       nullptr},
      {"165 a page", [&] { return market.task165(2, 50, page); },
       QvRequestHex(80, 165, [&](qvByteBuffer& b) { context(b), b.writeUInt32(2), b.writeUInt32(50); }), &page[0]},
      {"199 crush", [&] { return market.task199("crush", crush, 1, nullptr); },
       QvRequestHex(80, 199,
                    [&](qvByteBuffer& b) {
                      context(b), b.writeString("crush", 26), b.writeUInt32(1);
                      // Only id and quantity were set, so the last field goes out as 0xFFFF.
                      b.writeUInt32(12), b.writeUInt32(1), b.writeUInt16(0xFFFF);
                    }),
       nullptr},
      {"139/3 loot", [&] { return commerce.task3(loot, 1, session); },
       QvRequestHex(139, 3,
                    [&](qvByteBuffer& b) {
                      // The lists of service 139 carry a 16-bit count, those of service 80 a
                      // 32-bit one.
                      context(b), b.writeUInt16(1), player.serialize(b), b.writeUInt64(0x1234567890ull);
                      b.writeBlob(session.sessionId.bytes, 8);
                    }),
       nullptr},
      {"139/4 actions", [&] { return commerce.task4(actions, 1); },
       QvRequestHex(139, 4,
                    [&](qvByteBuffer& b) {
                      // The action goes out as its header value of 1, then its text.
                      context(b), b.writeUInt16(1), b.writeInt32(1), b.writeString(R"({"action": "open"})", 64);
                    }),
       nullptr},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // A null list, a zero count or a missing action sends nothing; so does a line of 11 prices.
  connection->sent.clear();
  qvCommerceJsonAction* missing[] = {&open, nullptr};
  EXPECT_FALSE(market.task50(nullptr, 2));
  EXPECT_FALSE(market.task146(ids, quantities, 0));
  EXPECT_FALSE(market.task199("crush", nullptr, 1, nullptr));
  EXPECT_FALSE(commerce.task3(loot, 0, session));
  // The first action is valid, yet one missing entry refuses the whole call instead of sending a
  // shorter list.
  EXPECT_FALSE(commerce.task4(missing, 2));
  line.priceCount = 11;
  // Lines and result are as valid as in the table, so the price count is the one reason to refuse.
  EXPECT_FALSE(market.task118("tx", player, &line, 1, nullptr, 0, 1, true, &purchase));
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvMarketplaceTest, ItemsPurchasesAndActionsReadTheirFieldsWithinTheirBounds) {
  const qvAccountId player(77, "steam");
  qvByteBuffer b(4096u, true);
  // Two items back to back, the first with its owner and the second without.
  WriteItem(b, &player, 0x40000010u, 100);
  WriteItem(b, nullptr, 12, 3);
  qvReference<qvByteBuffer> answer = Reread(b);
  qvMarketplaceItem owned, granted;
  ASSERT_TRUE(owned.deserialize(answer));
  EXPECT_EQ(owned.owner, player);
  EXPECT_EQ(owned.customLength, 100u);
  EXPECT_EQ(owned.duration, 86400);
  // Continues in the same buffer, so finding id 12 also proves that the first item used up exactly
  // its own bytes, the 100 of custom data included.
  ASSERT_TRUE(granted.read(*answer, &player));
  EXPECT_EQ(granted.owner, player);
  EXPECT_EQ(granted.itemId, 12u);
  EXPECT_EQ(granted.customLength, 3u);

  struct Case {
    const char* name;
    uint32_t pairCount, pairsSent;
    bool ok;
    // Pair records held afterwards, also on failure. Counts of 2049 and 100000 are refused before
    // any record is kept, even though one was sent with the latter; a claim of three with one sent
    // keeps that one and then fails.
    uint32_t kept;
  } cases[] = {
      {"two pairs", 2, 2, true, 2},
      {"2049 pairs: past the bound", 2049, 0, false, 0},
      {"a count the bytes cannot hold", 100000, 1, false, 0},
      {"the second of three missing", 3, 1, false, 1},
  };
  for (const Case& c : cases) {
    qvByteBuffer p(16384u, true);
    WritePurchase(p, c.pairCount, c.pairsSent);
    auto result = std::make_unique<qvMarketplacePurchaseResult>();
    EXPECT_EQ(result->deserialize(Reread(p)), c.ok) << c.name;
    // Checked for the failing rows as well: what was read before the failure stays in the result,
    // so a caller has to go by the return value.
    EXPECT_STREQ(result->transaction, "a transaction text over t") << c.name;
    ASSERT_EQ(result->changes.flagEntries.getCount(), 1u) << c.name;
    EXPECT_EQ(result->changes.flagEntries.get(0)->value, 1500u) << c.name;
    EXPECT_EQ(result->changes.dataEntries.get(0)->values[0], 0x40000010u) << c.name;
    EXPECT_EQ(result->pairRecords.getCount(), c.kept) << c.name;
    // The claimed count must not size the array: a claim of 100000 may not reserve more than four
    // places.
    EXPECT_LE(result->pairRecords.getCapacity(), 4u) << c.name;
  }

  qvByteBuffer j(4096u, true);
  j.writeInt32(1), j.writeString(R"({"granted": [1]})", 2048);
  // A header value of 2 has no text after it, and the 5 belongs to whatever comes next.
  j.writeInt32(2), j.writeUInt32(5);
  qvReference<qvByteBuffer> replies = Reread(j);
  qvCommerceJsonAction reply, other;
  ASSERT_TRUE(reply.deserialize(replies));
  EXPECT_STREQ(reply.text, R"({"granted": [1]})");
  ASSERT_TRUE(other.deserialize(replies));
  EXPECT_EQ(other.headerValue, 2);
  EXPECT_EQ(other.text[0], 0);
  uint32_t after = 0;
  // Succeeds only if the second action left the 5 unread.
  EXPECT_TRUE(replies->readUInt32(after));
  const std::string longText(3000, 'j');
  // A text that is too long is cut to leave room for its terminator.
  EXPECT_EQ(strlen(qvCommerceJsonAction(longText.c_str()).text), QV_JSON_ACTION_TEXT_SIZE - 1);
}

using QvMarketplaceLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvMarketplaceLobbyTest, AnInventoryPageOf2500ItemsAndAPurchaseComeBackFromTheLobby) {
  qvMarketplaceService* market = service.getMarketplaceService(CONTEXT);
  ASSERT_NE(market, nullptr);
  EXPECT_EQ(service.getMarketplaceService(CONTEXT), market);
  ASSERT_NE(service.getCommerceService(CONTEXT), nullptr);
  const qvAccountId player(77, "steam");
  // The answers are given in the order of the calls: 2500 results for the page, then one for the
  // purchase.
  Answer({{2500,
           [&](qvByteBuffer& b) {
             for (uint32_t i = 0; i < 2500; i++) WriteItem(b, &player, 1000 + i, 0);
           }},
          {1, [](qvByteBuffer& b) { WritePurchase(b, 2, 2); }}});
  // The results are written straight into this storage, so it must hold as many items as are asked
  // for and stay in place until the task ends.
  std::vector<qvMarketplaceItem> page(2500);
  qvReference<qvRemoteTask> task = market->task165(1, 2500, page.data());
  EXPECT_EQ(Finish(task), QV_TASK_DONE);
  EXPECT_EQ(task->getNumResults(), 2500u);
  // Ids start at 1000, so the last of the 2500 is 3499; a lost item would shift it.
  EXPECT_EQ(page[2499].itemId, 3499u);

  qvMarketplacePurchaseLine line;
  line.values[0] = 5, line.values[1] = 1;
  auto purchase = std::make_unique<qvMarketplacePurchaseResult>();
  EXPECT_EQ(Finish(market->task118("tx", player, &line, 1, nullptr, 0, 0, false, purchase.get())), QV_TASK_DONE);
  EXPECT_EQ(purchase->pairRecords.getCount(), 2u);
  // The records keep the order in which they were sent.
  EXPECT_STREQ(purchase->pairRecords.get(1)->name, "pair 1");
  service.disconnect();
  EXPECT_EQ(service.getMarketplaceService(CONTEXT), nullptr);
}

TEST_F(QvMarketplaceLobbyTest, TheLobbysInventoryIsPagedConsumedAndItsBalancesRead) {
  qvMarketplaceService* market = service.getMarketplaceService(CONTEXT);
  ASSERT_NE(market, nullptr);
  // Items are pairs of id and quantity, currencies pairs of currency and amount.
  ASSERT_EQ(lobby.Control(R"({"cmd": "inventory", "owner": [77, "steam"], "items": [[10, 1], [11, 5], [12, 2]],)"
                          R"( "currencies": [[1, 300], [2, 45]]})"),
            "{\"ok\": true}");
  // Pages count from 1. With three items and a size of 2, page 1 holds 10 and 11, and page 2 holds
  // 12 alone. Page 3, past the end, and page 0 both end as done with no results, so an empty page
  // is not an error.
  struct Page {
    uint32_t index, size, count, firstItem;
  } pages[] = {{1, 2, 2, 10}, {2, 2, 1, 12}, {3, 2, 0, 0}, {0, 2, 0, 0}};
  for (const Page& p : pages) {
    qvMarketplaceItem items[2];
    qvReference<qvRemoteTask> task = market->task165(p.index, p.size, items);
    ASSERT_EQ(Finish(task), QV_TASK_DONE) << p.index;
    EXPECT_EQ(task->getNumResults(), p.count) << p.index;
    if (p.count) {
      EXPECT_EQ(items[0].itemId, p.firstItem) << p.index;
      EXPECT_EQ(items[0].owner, qvAccountId(77, "steam")) << p.index;
      EXPECT_EQ(items[0].expiryTime, QV_UINT32_UNSET) << p.index;
    }
  }
  // Named in a different order from the inventory, so each quantity has to follow its id and not
  // its place.
  const uint32_t used[] = {11, 10};
  const uint32_t quantities[] = {2, 1};
  EXPECT_EQ(Finish(market->task146(used, quantities, 2)), QV_TASK_DONE);
  // Item 11 goes from 5 to 3; item 10 goes from 1 to 0 and leaves the list; item 12 is untouched.
  EXPECT_NE(lobby.Control(R"({"cmd": "kept"})").find("\"items\": [[11, 3], [12, 2]]"), std::string::npos);
  qvCurrencyBalance balances[4];
  qvReference<qvRemoteTask> read = market->task130(4, balances);
  EXPECT_EQ(Finish(read), QV_TASK_DONE);
  // Four places were offered but the lobby keeps two currencies, so the result count tells how
  // many entries were filled.
  EXPECT_EQ(read->getNumResults(), 2u);
  EXPECT_EQ(balances[1].currency, 2u);
  EXPECT_EQ(balances[1].balance, 45u);
}

// The pushes of the actions' replies, as the lobby's event handler gets them.
class ActionReplies : public qvLobbyEventHandler {
 public:
  // Joins account, context and text into one string, so a single comparison covers all three and
  // nothing of the reply is held after the call returns.
  void onEvent54(qvAccountId account, const char* context, const qvCommerceJsonAction& reply) override {
    replies.push_back(std::to_string(account.id) + " " + context + " " + reply.text);
  }
  std::vector<std::string> replies;
};

TEST_F(QvMarketplaceLobbyTest, EachJsonActionIsAnsweredAndItsReplyArrivesAsAPush) {
  ActionReplies handler;
  service.setEventHandler(&handler);
  qvCommerceService* commerce = service.getCommerceService(CONTEXT);
  ASSERT_NE(commerce, nullptr);
  qvCommerceJsonAction open(R"({ "Action":"ConsumeSupplyDrop", "Version": 0, "SupplyDropID": 16778339 })");
  qvCommerceJsonAction report(R"({ "Action":"ReportCurrency", "Version": 0, "CurrencyIncrease": 5 })");
  qvCommerceJsonAction* both[] = {&open, &report};
  // A finished task does not mean the replies are here: they arrive on their own as pushes, so the
  // test has to pump on for them.
  EXPECT_EQ(Finish(commerce->task4(both, 2)), QV_TASK_DONE);
  ASSERT_TRUE(PumpUntil([&] { return handler.replies.size() == 2; }));
  // The lobby's own reply repeats just the action name and adds the echo mark; the replies follow
  // the order of the actions.
  EXPECT_EQ(handler.replies[0], "77 kvr_pc_steam {\"Action\": \"ConsumeSupplyDrop\", \"Echo\": true}");
  EXPECT_EQ(handler.replies[1], "77 kvr_pc_steam {\"Action\": \"ReportCurrency\", \"Echo\": true}");

  // A scripted reply text comes back as it is.
  handler.replies.clear();
  // The reply is JSON inside a JSON string, hence the escaped quotes.
  ASSERT_EQ(lobby.Control(R"({"cmd": "commerce_reply", "json": "{\"Action\": \"ConsumeSupplyDrop\", \"GrantedItems\": []}"})"),
            "{\"ok\": true}");
  qvCommerceJsonAction* one[] = {&open};
  EXPECT_EQ(Finish(commerce->task4(one, 1)), QV_TASK_DONE);
  ASSERT_TRUE(PumpUntil([&] { return handler.replies.size() == 1; }));
  EXPECT_EQ(handler.replies[0], "77 kvr_pc_steam {\"Action\": \"ConsumeSupplyDrop\", \"GrantedItems\": []}");
  // The handler is local to this test while the service lives on in the fixture, so it is taken
  // off before it goes out of scope.
  service.setEventHandler(nullptr);
}

}  // namespace
