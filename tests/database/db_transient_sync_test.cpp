// The transient synchronisation's wire forms and rules: the connect response's lists, the
// waiting rule with its deadline, the sync responses, the client's reports and the server's
// list updates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/sys_time.h"
#include "database/db_test_support.h"
#include "net/msg.h"
#include "support/expect_error.h"

namespace {

// Without the costume tables no shirt, head or glove item is valid: those lists stay empty.
struct WireList {
  // Index into kCountBits and kItemBits, which give the list its field widths.
  int category;
  std::vector<uint32_t> items;  // as the lists hold them (1-based)
};

// A three-bit count can say up to 7, so a message can claim more arms than the list holds and the
// reader has to refuse it.
const int kCountBits[] = {5, 5, 5, 6, 3, 3};
const int kItemBits[] = {1, 1, 1, 18, 11, 18};

void WriteList(NetMsg* msg, const WireList& list) {
  // The count goes first, then each item lowered by one: arms item 161 travels as 160 in 11 bits.
  // An item of 0 would wrap around, so callers pass items from 1 up.
  MSG_WriteBits(msg, static_cast<uint32_t>(list.items.size()), kCountBits[list.category]);
  for (uint32_t item : list.items) MSG_WriteBits(msg, item - 1, kItemBits[list.category]);
}

struct Message {
  uint8_t buffer[1024];
  NetMsg msg;
  Message() { MSG_Init(&msg, buffer, sizeof(buffer)); }
  // Reads this object's own buffer and takes only the length from msg, so a copied Message still
  // reads its own bytes.
  NetMsg Reader() {
    NetMsg reader;
    MSG_InitReadOnly(&reader, buffer, msg.cursize);
    MSG_BeginReading(&reader);
    return reader;
  }
};

// A connect response's transient part: the mask, then lists 0, 1, 2 and 4 (and 3 and 5 when
// migrating).
Message ConnectResponse(uint32_t mask, std::vector<uint32_t> arms, bool migrating = false,
                        std::vector<uint32_t> worldWeapons = {}, std::vector<uint32_t> shirts = {}) {
  Message m;
  MSG_WriteBit(&m.msg, 1);
  MSG_WriteBits(&m.msg, mask, 18);
  WriteList(&m.msg, {0, shirts});
  WriteList(&m.msg, {1, {}});
  WriteList(&m.msg, {2, {}});
  WriteList(&m.msg, {4, arms});
  // Nothing in the message says that these two lists follow; the reader learns it from its own
  // migrating argument.
  if (migrating) {
    WriteList(&m.msg, {3, worldWeapons});
    WriteList(&m.msg, {5, {}});
  }
  return m;
}

// `migrating` must match the flag the message was built with. A refused message returns before the
// apply step, so the sync state is left as it was.
bool Connect(Message m, bool migrating = false) {
  NetMsg reader = m.Reader();
  TransientSyncLists lists;
  if (!DB_ReadTransientSyncLists(0, &reader, &lists, migrating)) return false;
  DB_ApplyTransientSyncLists(0, &lists, migrating);
  return true;
}

const TransientItemList& List(int category) { return DB_GetTransientSyncState()->lists[category]; }

class DbTransientSync : public DatabaseTest {};

TEST_F(DbTransientSync, AResponseWithAnInvalidListIsRefusedWhole) {
  // The bad values still fit their fields: arms item 162 travels as 161 in 11 bits, and world
  // weapon 262088 as 262087 in 18 bits. The refusal therefore comes from the range check, not from
  // a cut value.
  const struct {
    const char* what;
    Message message;
    bool migrating;
    bool valid;
  } cases[] = {
      {"arms at the ends of their range", ConnectResponse(0, {1, 161}), false, true},
      {"an arms index above the largest", ConnectResponse(0, {162}), false, false},
      {"more arms than the list holds", ConnectResponse(0, {1, 2, 3, 4, 5}), false, false},
      {"a shirt without costume tables", ConnectResponse(0, {}, false, {}, {1}), false, false},
      {"a world weapon while migrating", ConnectResponse(0, {}, true, {262087}), true, true},
      {"a world weapon above the largest", ConnectResponse(0, {}, true, {262088}), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Message m = c.message;
    NetMsg reader = m.Reader();
    TransientSyncLists lists;
    EXPECT_EQ(DB_ReadTransientSyncLists(0, &reader, &lists, c.migrating), c.valid);
  }
  // A message that ends before its lists.
  Message shortened = ConnectResponse(0, {1, 2});
  // Three bytes are 24 bits: the leading bit, the 18-bit mask and the 5-bit count of list 0. The
  // data runs out where list 1 should begin.
  shortened.msg.cursize = 3;
  NetMsg reader = shortened.Reader();
  TransientSyncLists lists;
  EXPECT_FALSE(DB_ReadTransientSyncLists(0, &reader, &lists, false));
}

TEST_F(DbTransientSync, TheClientWaitsUntilTheMaskClearsAndEveryItemIsReported) {
  ASSERT_TRUE(Connect(ConnectResponse(0x3, {5, 9})));
  ASSERT_TRUE(DB_GetTransientSyncState()->active);
  ASSERT_EQ(List(4).count, 2);
  // The two top bits of a stored item carry its state, the bits below them its index.
  for (int i = 0; i < 2; i++) EXPECT_EQ(List(4).items[i] & 0xC0000000u, DB_TRANSIENT_ITEM_REQUESTED);
  EXPECT_TRUE(DB_IsWaitingForTransients(0));

  // Items without models are ready at once; the mask still holds the client back.
  DB_TransientSyncFrame(0);
  for (int i = 0; i < 2; i++) EXPECT_EQ(List(4).items[i] & 0xC0000000u, DB_TRANSIENT_ITEM_REPORTED);
  EXPECT_TRUE(DB_IsWaitingForTransients(0));

  // 0x5 has two bits set, like the 0x3 before it. 0x7 has three, and a mask may not gain bits.
  DB_UpdateTransientSyncMask(0, 0x5);  // as many bits: accepted
  EXPECT_EQ(DB_GetTransientSyncState()->pendingMask, 0x5u);
  Q7_EXPECT_COM_ERROR(DB_UpdateTransientSyncMask(0, 0x7), ERR_DROP, "EXE_DISCONNECTED");
  // Both items are already reported, so clearing the mask lifts the last reason to wait.
  DB_UpdateTransientSyncMask(0, 0);
  EXPECT_FALSE(DB_IsWaitingForTransients(0));

  DB_EndTransientSync(0);
  EXPECT_FALSE(DB_IsWaitingForTransients(0));
  // The same zero mask was accepted while the sync was active; once it has ended, any update is an
  // error.
  Q7_EXPECT_COM_ERROR(DB_UpdateTransientSyncMask(0, 0), ERR_DROP, "EXE_DISCONNECTED");
}

TEST_F(DbTransientSync, AMigratingClientMustBeSyncedWithANothingPendingMask) {
  // The fixture has just reset the sync state, so there is no earlier sync to migrate from.
  Q7_EXPECT_COM_ERROR(Connect(ConnectResponse(0, {}, true), true), ERR_DROP, "EXE_TRANSMITERROR");
  ASSERT_TRUE(Connect(ConnectResponse(0, {7})));
  Q7_EXPECT_COM_ERROR(Connect(ConnectResponse(0x1, {}, true), true), ERR_DROP, "EXE_TRANSMITERROR");
  // Migrating keeps the state and applies the weapon lists too.
  ASSERT_TRUE(Connect(ConnectResponse(0, {7}, true, {0x100 | 3}), true));
  EXPECT_EQ(List(3).count, 1);
  // The message brings item 7 again; the count stays 1 because the list is replaced, not extended.
  EXPECT_EQ(List(4).count, 1);
}

uint64_t g_fakeTicks;
uint64_t FakeCounter() { return g_fakeTicks; }

TEST_F(DbTransientSync, TheWaitEndsAfterItsDeadline) {
  g_fakeTicks = 1000;
  // Installed before the deadline is set, so that the start and the later checks read the same
  // clock.
  Sys_SetTimeSourceForTest(FakeCounter, 0.001);
  ASSERT_TRUE(Connect(ConnectResponse(0x1, {})));
  DB_SetTransientSyncDeadline(0);
  // The mask stays 0x1 throughout, so only time can end the wait: it still holds at 299999 ticks
  // after the start and is over at 300000.
  g_fakeTicks += 299999;
  EXPECT_TRUE(DB_IsWaitingForTransients(0));
  g_fakeTicks += 1;
  EXPECT_FALSE(DB_IsWaitingForTransients(0));
  Sys_SetTimeSourceForTest(nullptr, 0);
}

TEST_F(DbTransientSync, AReportStartsWithItsCommandByteAndEndsWithSix) {
  TransientSyncLists reported{};
  reported.has[4] = true;
  reported.count[4] = 2;
  // The state bits must not reach the wire: this item is read back below as plain 2.
  reported.items[4][0] = 3 | DB_TRANSIENT_ITEM_REPORTED;
  reported.items[4][1] = 161 | DB_TRANSIENT_ITEM_REPORTED;
  reported.has[5] = true;
  reported.count[5] = 1;
  reported.items[5][0] = 262087;
  Message m;
  DB_WriteTransientReport(&m.msg, &reported);
  NetMsg r = m.Reader();
  EXPECT_EQ(MSG_ReadByte(&r), 97);
  EXPECT_EQ(MSG_ReadBits(&r, 4), 4u);
  EXPECT_EQ(MSG_ReadBits(&r, 3), 2u);
  EXPECT_EQ(MSG_ReadBits(&r, 11), 2u);
  EXPECT_EQ(MSG_ReadBits(&r, 11), 160u);
  EXPECT_EQ(MSG_ReadBits(&r, 4), 5u);
  EXPECT_EQ(MSG_ReadBits(&r, 3), 1u);
  EXPECT_EQ(MSG_ReadBits(&r, 18), 262086u);
  // Categories run from 0 to 5, so 6 cannot be mistaken for another list.
  EXPECT_EQ(MSG_ReadBits(&r, 4), 6u);
  EXPECT_FALSE(r.overflowed);
}

TEST_F(DbTransientSync, AListUpdateWithAnInvalidListChangesNothing) {
  ASSERT_TRUE(Connect(ConnectResponse(0, {5, 9})));
  DB_TransientSyncFrame(0);  // both reported
  auto update = [](std::vector<uint32_t> arms, bool withBadWeapon) {
    Message m;
    for (int c = 0; c < 6; c++) {
      const bool present = c == 4 || (c == 3 && withBadWeapon);
      // Each of the six categories sends a presence bit, and its list follows only when that bit
      // is set.
      MSG_WriteBit(&m.msg, present ? 1 : 0);
      if (present) WriteList(&m.msg, {c, c == 4 ? arms : std::vector<uint32_t>{262088}});
    }
    NetMsg r = m.Reader();
    DB_ParseTransientListUpdate(0, &r);
  };
  update({9, 11}, true);
  ASSERT_EQ(List(4).count, 2);
  EXPECT_EQ(List(4).items[0] & DB_TRANSIENT_ITEM_MASK, 5u);

  update({9, 11}, false);
  ASSERT_EQ(List(4).count, 2);
  // Every item is to be reported again; the one that stays is still held, the new one is
  // requested.
  EXPECT_EQ(List(4).items[0], 9u | DB_TRANSIENT_ITEM_REQUESTED);
  EXPECT_EQ(List(4).items[1], 11u | DB_TRANSIENT_ITEM_REQUESTED);
  // The mask has been 0 since the connect, so the requested items alone make the client wait
  // again.
  EXPECT_TRUE(DB_IsWaitingForTransients(0));
}

}  // namespace
