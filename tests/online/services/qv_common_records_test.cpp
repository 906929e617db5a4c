// The small shared records: what each reads from an answer, where a bound or a mismatch stops
// it, and what the parameter records write.

#include "online/services/qv_common_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_connection.h"

namespace {

class QvCommonRecordsTest : public q7test::QvMemoryTest {};

using q7test::QvHex;

qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

qvReference<qvByteBuffer> AccountList(uint32_t ids, uint32_t types) {
  qvByteBuffer b(4096u, true);
  qvAccountId(500, "owner").serialize(b);
  b.writeArrayStart(QV_TYPE_UINT64, ids, 8);
  for (uint32_t i = 0; i < ids; i++) b.writeUInt64(1000 + i);
  b.writeArrayEnd();
  b.writeArrayStart(QV_TYPE_STRING, types, 0);
  for (uint32_t i = 0; i < types; i++) b.writeString(("t" + std::to_string(i)).c_str(), 10);
  b.writeArrayEnd();
  b.writeUInt32(0xC0FFEE);  // what follows the list in the answer
  return Reread(b);
}

TEST_F(QvCommonRecordsTest, AnAccountListKeepsItsRoomAndFailsOnArraysOfDifferentLengths) {
  struct Case {
    uint32_t ids, types;
    bool ok;
    uint32_t count;
  } cases[] = {{20, 20, true, 16}, {3, 3, true, 3}, {0, 0, true, 0}, {3, 2, false, 0}, {2, 3, false, 0}};
  for (const Case& c : cases) {
    qvReference<qvByteBuffer> answer = AccountList(c.ids, c.types);
    qvAccountIdList list;
    list.count = 99;
    EXPECT_EQ(list.deserialize(answer), c.ok) << c.ids << "/" << c.types;
    EXPECT_EQ(list.count, c.count) << c.ids << "/" << c.types;
    if (!c.ok) continue;
    EXPECT_EQ(list.owner, qvAccountId(500, "owner"));
    if (c.count) {
      const uint32_t last = c.count - 1;
      EXPECT_EQ(list.accounts[last], qvAccountId(1000 + last, ("t" + std::to_string(last)).c_str()));
    }
    // The dropped elements were read: the answer goes on after the list.
    uint32_t after = 0;
    EXPECT_TRUE(answer->readUInt32(after));
    EXPECT_EQ(after, 0xC0FFEEu);
  }
}

TEST_F(QvCommonRecordsTest, HoldersLinksAndMessagesReadTheirFieldsCutToTheirRooms) {
  const std::vector<uint8_t> body(5000, 0x61);
  qvByteBuffer b(16384u, true);
  b.writeUInt64(7), b.writeString(std::string(100, 'x').c_str(), 128), b.writeUInt64(8), b.writeInt16(-2);
  b.writeUInt32(31);
  b.writeUInt32(32), b.writeString("a transaction text of thirty", 64);
  b.writeUInt64(44), b.writeString("a title over nineteen", 64), b.writeBlob(body.data(), 5000), b.writeBlob("xy", 2);
  qvReference<qvByteBuffer> answer = Reread(b);
  qvUserIdNameLink link;
  qvUInt32Holder holder;
  qvUInt32TextHolder text;
  qvMarketingMessage message;
  message.category = 3;
  ASSERT_TRUE(link.deserialize(answer));
  ASSERT_TRUE(holder.deserialize(answer));
  ASSERT_TRUE(text.deserialize(answer));
  ASSERT_TRUE(message.deserialize(answer));
  EXPECT_EQ(strlen(link.name), QV_USER_LINK_NAME_SIZE - 1);
  EXPECT_EQ(link.value, -2);
  EXPECT_EQ(holder.value, 31u);
  EXPECT_STREQ(text.text, "a transaction text of th");
  EXPECT_STREQ(message.title, "a title over ninete");
  EXPECT_EQ(message.bodyLength, 5000u);
  EXPECT_EQ(message.body[QV_MARKETING_BODY_SIZE - 1], 0x61);
  EXPECT_EQ(message.extraLength, 2u);
  EXPECT_EQ(message.extra[1], 'y');

  // A second read that fails leaves a cleared message; the category is the game's.
  qvByteBuffer cut(64u, true);
  cut.writeUInt64(45);
  EXPECT_FALSE(message.deserialize(Reread(cut)));
  EXPECT_EQ(message.bodyLength, 0u);
  EXPECT_EQ(message.title[0], 0);
  qvByteBuffer category(64u, true);
  ASSERT_TRUE(message.writeCategory(category));
  qvByteBuffer three(64u, true);
  three.writeUInt32(3);
  EXPECT_EQ(QvHex(category), QvHex(three));
}

// A purchase-offer-like record: a UInt32 of its own between the account and the bytes.
class OneExtra : public qvAccountBlobParams {
 public:
  uint32_t extraSize() override { return 5; }
  bool writeExtra(qvByteBuffer& buffer) override { return buffer.writeUInt32(77); }
};

TEST_F(QvCommonRecordsTest, ParameterRecordsWriteTheirFieldsAndRefuseAnOversizeBlob) {
  qvUInt32Triple triple;
  qvByteBuffer t(64u, true);
  ASSERT_TRUE(triple.serialize(t));
  qvByteBuffer expected(64u, true);
  expected.writeUInt32(QV_UINT32_UNSET), expected.writeUInt32(0), expected.writeUInt32(0);
  EXPECT_EQ(QvHex(t), QvHex(expected));
  EXPECT_EQ(triple.getSerializedSize(), 15u);
  EXPECT_LT(t.getDataSize(), 15u);

  qvMarketplaceCrushLine line;
  line.itemId = 5, line.quantity = 6, line.value = 1;
  line.reset();
  qvByteBuffer c(64u, true);
  ASSERT_TRUE(line.serialize(c));
  qvByteBuffer initial(64u, true);
  initial.writeUInt32(0), initial.writeUInt32(0), initial.writeUInt16(0xFFFF);
  EXPECT_EQ(QvHex(c), QvHex(initial));

  const std::vector<uint8_t> bytes(65, 0x11);
  struct Case {
    uint32_t length;
    bool ok;
  } cases[] = {{64, true}, {65, false}, {0, true}};
  for (const Case& k : cases) {
    OneExtra offer;
    offer.account = qvAccountId(9, "steam");
    offer.data = bytes.data();
    offer.dataLength = k.length;
    qvByteBuffer out(256u, true);
    EXPECT_EQ(offer.serialize(out), k.ok) << k.length;
    qvByteBuffer head(256u, true);
    qvAccountId(9, "steam").serialize(head);
    head.writeUInt32(77);
    if (k.ok) head.writeBlob(bytes.data(), k.length);
    // A refused blob leaves the account and the extra field written before it.
    EXPECT_EQ(QvHex(out), QvHex(head)) << k.length;
    if (k.ok) {
      EXPECT_EQ(offer.getSerializedSize(), out.getDataSize()) << k.length;
    }
  }
}

// A store that keeps what it is handed.
class KeepingStore : public qvJSONDocumentStore {
 public:
  bool storeDocument(const char* name, qvJSONNode& root, uint16_t major, uint16_t minor) override {
    calls++;
    lastName = name;
    isObject = root.getObject() != nullptr;
    versions = major * 1000 + minor;
    return isObject;
  }
  int calls = 0;
  std::string lastName;
  bool isObject = false;
  uint32_t versions = 0;
};

TEST_F(QvCommonRecordsTest, AJSONReplyHandsItsParsedDocumentToItsTargetOrFailsUntouched) {
  struct Case {
    const char* name;
    bool textIsString;
    const char* text;
    bool ok;
    int calls;
  } cases[] = {
      {"an object", true, R"({"a": 1})", true, 1},
      {"an array", true, "[1, 2]", false, 1},
      {"no JSON", true, "{\"a\": ", false, 0},
      {"a blob in its place", false, R"({"a": 1})", false, 0},
  };
  for (const Case& c : cases) {
    qvByteBuffer b(256u, true);
    b.writeUInt16(2), b.writeUInt16(7), b.writeString("settings", 16);
    if (c.textIsString) b.writeString(c.text, 128);
    else b.writeBlob(c.text, static_cast<uint32_t>(strlen(c.text)) + 1);
    KeepingStore store;
    qvJSONReplyRecord reply(&store);
    EXPECT_EQ(reply.deserialize(Reread(b)), c.ok) << c.name;
    EXPECT_EQ(store.calls, c.calls) << c.name;
    if (c.calls) {
      EXPECT_EQ(store.versions, 2007u) << c.name;
      EXPECT_EQ(store.lastName, "settings") << c.name;
    }
    qvJSONReplyRecord orphan;
    EXPECT_FALSE(orphan.deserialize(Reread(b))) << c.name;
  }
  // A text without its terminator inside the answer is not parsed.
  qvByteBuffer b(256u, true);
  b.writeUInt16(1), b.writeUInt16(0), b.writeString("k", 16), b.writeString("{}", 8);
  KeepingStore store;
  qvJSONReplyRecord reply(&store);
  EXPECT_FALSE(reply.deserialize(new qvByteBuffer(b.getData(), b.getDataSize() - 1, true)));
  EXPECT_EQ(store.calls, 0);
}

}  // namespace
