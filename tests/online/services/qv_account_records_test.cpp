// Account record sets and their entries: which account ids a set's answer carries, the bounds
// and bad counts that empty it, the value pairs' last slot, and the entry records' wire forms.

#include "online/services/qv_account_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_connection.h"

namespace {

class QvAccountRecordsTest : public q7test::QvMemoryTest {};

using q7test::QvHex;

qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

void WriteFlag(qvByteBuffer& b, const qvAccountId* account, uint8_t flag, uint32_t value) {
  if (account) account->serialize(b);
  b.writeUChar8(flag), b.writeUInt32(value);
}

void WriteData(qvByteBuffer& b, const qvAccountId* account, uint32_t item) {
  if (account) account->serialize(b);
  b.writeUInt32(item), b.writeUInt32(1), b.writeUInt32(0), b.writeBlob("custom", 6);
  b.writeUInt32(1900000000u), b.writeInt64(3600), b.writeUInt16(2), b.writeUInt32(0), b.writeUChar8(0);
}

void WriteValuePairs(qvByteBuffer& b, const qvAccountId* account, uint32_t count) {
  if (account) account->serialize(b);
  b.writeUInt32(count);
  for (uint32_t i = 0; i < count; i++) b.writeUInt32(i), b.writeUInt32(10000 + i);
}

TEST_F(QvAccountRecordsTest, ASetReadsEntryAccountsOnlyWhenItsOwnerIsUnset) {
  const qvAccountId unset = qvAccountRecords_UnsetOwner();
  const qvAccountId player(77, "steam");
  const qvAccountId other(88, "psn");
  struct Case {
    const char* name;
    qvAccountId owner;
    qvAccountId expected;  // the account each entry ends with
  } cases[] = {{"unset owner", unset, other}, {"an owner", player, player}};
  for (const Case& c : cases) {
    const bool carried = c.owner == unset;
    qvByteBuffer b(8192u, true);
    if (carried) {
      // The unset id as the server sends it: a tagged UInt64, not the writer's unset marker.
      const uint8_t tag = QV_TYPE_UINT64;
      b.writeRaw(&tag, 1), b.writeRaw(&c.owner.id, 8), b.writeString("", 10);
    } else {
      c.owner.serialize(b);
    }
    b.writeUInt32(2);
    WriteFlag(b, carried ? &other : nullptr, 1, 500);
    WriteFlag(b, carried ? &other : nullptr, 2, 900);
    b.writeUInt32(1);
    WriteData(b, carried ? &other : nullptr, 0x40000010u);
    WriteValuePairs(b, carried ? &other : nullptr, 1);
    b.writeUInt32(0);
    qvAccountRecordSet set;
    ASSERT_TRUE(set.deserialize(Reread(b))) << c.name;
    ASSERT_EQ(set.flagEntries.getCount(), 2u) << c.name;
    EXPECT_EQ(set.flagEntries.get(1)->value, 900u) << c.name;
    EXPECT_EQ(set.flagEntries.get(1)->account, c.expected) << c.name;
    ASSERT_EQ(set.dataEntries.getCount(), 1u) << c.name;
    const qvAccountDataEntry& item = *set.dataEntries.get(0);
    EXPECT_EQ(item.account, c.expected) << c.name;
    EXPECT_EQ(item.values[0], 0x40000010u) << c.name;
    EXPECT_EQ(item.dataLength, 6u) << c.name;
    EXPECT_EQ(item.duration, 3600) << c.name;
    EXPECT_EQ(set.valuePairs.owner, c.expected) << c.name;
    EXPECT_EQ(set.valuePairs.secondValues[0], 10000u) << c.name;
  }
}

TEST_F(QvAccountRecordsTest, BadCountsEmptyTheSetAndAFailedElementKeepsThoseBeforeIt) {
  const qvAccountId player(77, "steam");
  struct Case {
    const char* name;
    uint32_t flags;       // the flag count written
    uint32_t flagsSent;   // flag entries that follow it
    bool ok;
    uint32_t kept;
  } cases[] = {
      {"10 flags", 10, 10, true, 10},
      {"11 flags: past the bound", 11, 11, false, 0},
      {"a count the bytes cannot hold", 2000000000u, 1, false, 0},
      {"the third of four flags missing", 4, 2, false, 2},
  };
  for (const Case& c : cases) {
    qvByteBuffer b(8192u, true);
    player.serialize(b);
    b.writeUInt32(c.flags);
    for (uint32_t i = 0; i < c.flagsSent; i++) WriteFlag(b, nullptr, static_cast<uint8_t>(i), i);
    b.writeUInt32(0);
    WriteValuePairs(b, nullptr, 0);
    b.writeUInt32(0);
    qvAccountRecordSet set;
    EXPECT_EQ(set.deserialize(Reread(b)), c.ok) << c.name;
    EXPECT_EQ(set.flagEntries.getCount(), c.kept) << c.name;
    // Room is made only for elements read.
    EXPECT_LE(set.flagEntries.getCapacity(), QV_RECORD_SET_MAX_FLAGS) << c.name;
  }

  // 3000 data entries announced: past the bound, nothing kept.
  qvByteBuffer b(8192u, true);
  player.serialize(b);
  b.writeUInt32(0);
  b.writeUInt32(3000);
  WriteData(b, nullptr, 1);
  qvAccountRecordSet set;
  EXPECT_FALSE(set.deserialize(Reread(b)));
  EXPECT_EQ(set.dataEntries.getCount(), 0u);
  EXPECT_EQ(set.dataEntries.getCapacity(), 0u);
}

TEST_F(QvAccountRecordsTest, ValuePairsPastTheLastSlotLandInItAndGoOutNoMoreThanTheSlots) {
  const qvAccountId player(77, "steam");
  qvByteBuffer b(32768u, true);
  WriteValuePairs(b, nullptr, 1200);
  qvAccountValuePairList pairs;
  ASSERT_TRUE(pairs.deserializeWithOwner(*Reread(b), player));
  EXPECT_EQ(pairs.count, 1200u);
  EXPECT_EQ(pairs.owner, player);
  EXPECT_EQ(pairs.firstValues[998], 998u);
  EXPECT_EQ(pairs.firstValues[999], 1199u);
  EXPECT_EQ(pairs.secondValues[999], 11199u);
  qvByteBuffer out(32768u, true);
  ASSERT_TRUE(pairs.serialize(out));
  EXPECT_EQ(pairs.getSerializedSize(), player.getSerializedSize() + 5 * (2 * 1000 + 1));
  EXPECT_LE(out.getDataSize(), pairs.getSerializedSize());

  // The count keeps its low 16 bits; an unset set owner whose account does not read fails.
  qvByteBuffer wide(256u, true);
  wide.writeUInt32(0x10002u), wide.writeUInt32(5), wide.writeUInt32(6), wide.writeUInt32(7), wide.writeUInt32(8);
  ASSERT_TRUE(pairs.deserializeWithOwner(*Reread(wide), player));
  EXPECT_EQ(pairs.count, 2u);
  EXPECT_EQ(pairs.secondValues[1], 8u);
  EXPECT_FALSE(pairs.deserializeWithOwner(*Reread(wide), qvAccountRecords_UnsetOwner()));
  EXPECT_EQ(pairs.count, 0u);
}

TEST_F(QvAccountRecordsTest, EntryRecordsWriteTheirFieldsAndReadThemBack) {
  qvAccountDataEntry fresh;
  qvByteBuffer f(512u, true);
  ASSERT_TRUE(fresh.serialize(f));
  qvByteBuffer expected(512u, true);
  qvAccountId().serialize(expected);
  expected.writeUInt32(0), expected.writeUInt32(0), expected.writeUInt32(0), expected.writeBlob(nullptr, 0);
  expected.writeUInt32(QV_UINT32_UNSET), expected.writeInt64(QV_INT64_UNSET), expected.writeUInt16(0);
  expected.writeUInt32(QV_UINT32_UNSET), expected.writeUChar8(0);
  EXPECT_EQ(QvHex(f), QvHex(expected));

  // A pair record's data is cut to its room with its length kept; the extended form adds its
  // value after the base fields; the short form stops before the state.
  const std::vector<uint8_t> data(100, 0x7E);
  qvByteBuffer b(2048u, true);
  b.writeString("transaction", 25);
  qvAccountId(1, "a").serialize(b);
  b.writeBool(true), b.writeUInt32(2);
  qvAccountId(3, "b").serialize(b);
  b.writeUInt32(4), b.writeUInt32(5), b.writeUChar8(6), b.writeUInt32(7), b.writeInt32(-8), b.writeUInt32(9);
  b.writeBlob(data.data(), 100), b.writeUChar8(10), b.writeUInt32(11);
  qvAccountPairRecordEx record;
  ASSERT_TRUE(record.deserialize(Reread(b)));
  EXPECT_STREQ(record.name, "transaction");
  EXPECT_EQ(record.secondAccount, qvAccountId(3, "b"));
  EXPECT_EQ(record.signedValue, -8);
  EXPECT_EQ(record.fifthValue, 9u);
  EXPECT_EQ(record.dataLength, 100u);
  EXPECT_EQ(record.trailing, 10u);
  EXPECT_EQ(record.extraValue, 11u);
  qvByteBuffer again(2048u, true);
  ASSERT_TRUE(record.serialize(again));
  qvAccountPairRecordEx back;
  ASSERT_TRUE(back.deserialize(Reread(again)));
  EXPECT_EQ(back.dataLength, QV_ACCOUNT_DATA_SIZE);
  EXPECT_EQ(back.extraValue, 11u);

  qvAccountPairRecordShort older;
  older.firstAccount = qvAccountId(1, "a");
  older.secondValue = older.thirdValue = 0;
  older.fourthValue = 12;
  qvByteBuffer s(512u, true);
  ASSERT_TRUE(older.serialize(s));
  qvAccountPairRecordShort read;
  ASSERT_TRUE(read.read(*Reread(s)));
  EXPECT_EQ(read.fourthValue, 12u);
  EXPECT_EQ(read.firstAccount, qvAccountId(1, "a"));
}

TEST_F(QvAccountRecordsTest, AnIdBytesEntryReadsItsValuesAsTheyCome) {
  struct Case {
    const char* name;
    uint16_t count;
    uint32_t sent;
    bool ok;
    uint32_t kept;
  } cases[] = {{"no values", 0, 0, true, 0}, {"two values", 2, 2, true, 2}, {"60000 announced", 60000, 1, false, 0}};
  for (const Case& c : cases) {
    qvByteBuffer b(1024u, true);
    b.writeUInt16(4), b.writeUInt64(99), b.writeUInt16(c.count);
    for (uint32_t i = 0; i < c.sent; i++) b.writeBlob("abc", 3 - i);
    qvIdBytesEntry entry;
    EXPECT_EQ(entry.read(*Reread(b)), c.ok) << c.name;
    EXPECT_EQ(entry.id, 99u) << c.name;
    EXPECT_EQ(entry.values.getCount(), c.kept) << c.name;
    if (c.kept == 2) {
      EXPECT_EQ(entry.values.get(1)->length, 2u) << c.name;
      const qvIdBytesEntry copy(entry);
      ASSERT_EQ(copy.values.getCount(), 2u) << c.name;
      EXPECT_NE(copy.values.get(0)->data, entry.values.get(0)->data) << c.name;
      EXPECT_EQ(memcmp(copy.values.get(0)->data, "abc", 3), 0) << c.name;
    }
  }
  qvByteArray bytes;
  qvByteBuffer b(64u, true);
  b.writeBlob("xyz", 3);
  ASSERT_TRUE(bytes.read(*Reread(b)));
  qvByteArray copy(bytes);
  EXPECT_NE(copy.data, bytes.data);
  EXPECT_EQ(memcmp(copy.data, "xyz", 3), 0);
}

}  // namespace
