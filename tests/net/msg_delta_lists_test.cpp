// Client and agent list entries, archived entities, the score block and per-client omnvars.

#include <gtest/gtest.h>

#include <cstring>

#include "msg_delta_support.h"
#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

namespace {

using deltatest::Rng;
using deltatest::Wire;

// Starts from the default state rather than from zeros, so an entry built here differs from the
// default only in its number. The number travels ahead of the delta, which is why such a client
// counts as unchanged when it is coded without an old state.
ClientState Client(uint8_t number) {
  ClientState c = *MSG_DefaultClientState();
  c.clientNum = number;
  return c;
}

TEST(MsgClientList, DefaultHoldsNoneInRowNine) {
  const ClientState* d = MSG_DefaultClientState();
  EXPECT_EQ(NetFieldTableList[NETF_TABLE_CLIENT].rows[9].offset, offsetof(ClientState, csMember07));
  EXPECT_EQ(d->csMember07, 2047);
  // A zeroed record with this one member set must equal the default in every byte, so a second
  // non-zero default anywhere in the record fails here too.
  ClientState zero = {};
  zero.csMember07 = 2047;
  EXPECT_EQ(std::memcmp(d, &zero, sizeof(zero)), 0);
}

// Entries of clients 4, 5 and 6, each changing row 48: the first number takes 1 + 5 bits,
// the following ones 1 bit each.
TEST(MsgClientList, ConsecutiveNumbersCostOneBit) {
  // the delta: changed, lc in 7 bits, a unary step of 49, flag and one bit
  const int delta = 1 + 7 + 49 + 2;
  Wire w;
  // Entry numbers are coded relative to the last one, which is kept in the message. Writer and
  // reader must both clear it before their first entry, or they would disagree on what the one-bit
  // form means.
  MSG_ClearLastEntityNum(&w.msg);
  SnapshotWriteContext ctx = {};
  ClientState olds[3], news[3];
  // With a delta of 59 bits the first entry takes 1 + 6 + 1 + 59 = 67 bits, and the next two take
  // 62 because their number shrinks from 6 bits to 1. The bit after the number is the removal bit,
  // here 0.
  int expected[3] = {1 + 6 + 1 + delta, 1 + 1 + 1 + delta, 1 + 1 + 1 + delta};
  for (int i = 0; i < 3; i++) {
    olds[i] = Client(static_cast<uint8_t>(4 + i));
    news[i] = olds[i];
    news[i].csMember01 = 1;
    int before = w.Bits();
    MSG_WriteDeltaClient(&ctx, &w.msg, 0, &olds[i], &news[i], false);
    EXPECT_EQ(w.Bits() - before, expected[i]) << i;
  }
  // A client that left: the entry bit, its number, the removal bit.
  ClientState gone = Client(9);
  // Client 9 does not follow client 6 directly, so its number takes the full 6 bits again and the
  // whole removal is 8 bits.
  int before = w.Bits();
  MSG_WriteDeltaClient(&ctx, &w.msg, 0, &gone, nullptr, false);
  EXPECT_EQ(w.Bits() - before, 1 + 6 + 1);
  // The entry writer does not end the list. The caller adds a 0 where the next entry bit would be,
  // and the last read of this test expects it.
  MSG_WriteBit0(&w.msg);

  NetMsg r = w.Reader();
  MSG_ClearLastEntityNum(&r);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(MSG_ReadBit(&r), 1);
    // The caller reads the entry bit and the number, then hands the number to the delta reader,
    // which returns 0 for a client that is present and 1 for one that was removed.
    int n = MSG_ReadEntityIndex(&r, MSG_CLIENT_NUM_BITS);
    EXPECT_EQ(n, 4 + i);
    ClientState out;
    EXPECT_EQ(MSG_ReadDeltaClient(&r, 0, &olds[i], &out, n), 0);
    EXPECT_EQ(std::memcmp(&out, &news[i], sizeof(out)), 0);
  }
  ASSERT_EQ(MSG_ReadBit(&r), 1);
  EXPECT_EQ(MSG_ReadEntityIndex(&r, MSG_CLIENT_NUM_BITS), 9);
  ClientState out;
  EXPECT_EQ(MSG_ReadDeltaClient(&r, 0, &gone, &out, 9), 1);
  EXPECT_EQ(MSG_ReadBit(&r), 0);
  EXPECT_FALSE(r.overflowed);
}

TEST(MsgClientList, UnchangedEntriesOnlyWhenForced) {
  ClientState c = Client(3);
  SnapshotWriteContext ctx = {};
  Wire skipped;
  // Without force, equal states write nothing, not even an entry bit, so the reader has to carry
  // such a client over by itself.
  MSG_WriteDeltaClient(&ctx, &skipped.msg, 0, &c, &c, false);
  EXPECT_EQ(skipped.Bits(), 0);
  Wire forced;
  MSG_ClearLastEntityNum(&forced.msg);
  MSG_WriteDeltaClient(&ctx, &forced.msg, 0, &c, &c, true);
  // Entry bit, 6 bits of number, then the removal bit and the changed bit, both 0: 9 bits in all.
  EXPECT_EQ(forced.Bits(), 1 + 6 + 2);
  // A new client is coded against the default state.
  Wire fresh;
  MSG_ClearLastEntityNum(&fresh.msg);
  MSG_WriteDeltaClient(&ctx, &fresh.msg, 0, nullptr, &c, true);
  EXPECT_EQ(fresh.Bits(), 1 + 6 + 2);
}

template <typename T>
void RandomRows(Rng& rng, const NetFieldTable& t, T* state) {
  // Each row is touched with a chance of 25 percent. Used once on the old state and again on its
  // copy, this leaves many rows equal between the two, so the deltas contain gaps as well as
  // changes.
  for (int i = 0; i < t.rowCount; i++) {
    if (rng.Chance(25)) deltatest::SetCanonical(rng, &t.rows[i], state, state, false, 0);
  }
}

TEST(MsgClientList, RandomClientsAndAgentsRoundTrip) {
  Rng rng(7);
  const NetFieldTable& ct = NetFieldTableList[NETF_TABLE_CLIENT];
  const NetFieldTable& at = NetFieldTableList[NETF_TABLE_AGENT];
  for (int iter = 0; iter < 1000; iter++) {
    ClientState oldC = Client(static_cast<uint8_t>(rng.Below(18)));
    RandomRows(rng, ct, &oldC);
    // The new state begins as a copy, so both carry the same number and the bytes outside the rows
    // agree.
    ClientState newC = oldC;
    RandomRows(rng, ct, &newC);
    AgentState oldA = {};
    oldA.agentNum = static_cast<uint16_t>(rng.Below(64));
    RandomRows(rng, at, &oldA);
    AgentState newA = oldA;
    RandomRows(rng, at, &newA);
    bool fresh = rng.Chance(20);
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    SnapshotWriteContext ctx = {};
    // Forced, because the reader below insists on an entry bit of 1 even in rounds where no row
    // happened to change.
    MSG_WriteDeltaClient(&ctx, &w.msg, 0, fresh ? nullptr : &oldC, &newC, true);
    // Clients and agents share the last number kept in the message, so it is cleared between the
    // two lists. The reader clears it at the same point.
    MSG_ClearLastEntityNum(&w.msg);
    MSG_WriteDeltaAgent(&ctx, &w.msg, 0, fresh ? nullptr : &oldA, &newA, true);
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    ASSERT_EQ(MSG_ReadBit(&r), 1);
    int n = MSG_ReadEntityIndex(&r, MSG_CLIENT_NUM_BITS);
    ClientState outC;
    ASSERT_EQ(MSG_ReadDeltaClient(&r, 0, fresh ? nullptr : &oldC, &outC, n), 0);
    MSG_ClearLastEntityNum(&r);
    ASSERT_EQ(MSG_ReadBit(&r), 1);
    n = MSG_ReadEntityIndex(&r, MSG_AGENT_NUM_BITS);
    AgentState outA;
    ASSERT_EQ(MSG_ReadDeltaAgent(&r, 0, fresh ? nullptr : &oldA, &outA, n), 0);
    ASSERT_FALSE(r.overflowed) << iter;
    if (fresh) {
      // Against the default, the record's untravelled bytes are the default's.
      std::memcpy(newC.unsent, MSG_DefaultClientState()->unsent, sizeof(newC.unsent));
      std::memset(newA.unsent, 0, sizeof(newA.unsent));
    }
    // Compares whole records, so a byte that the rows do not cover must also come out as the old
    // or default state had it.
    ASSERT_EQ(std::memcmp(&outC, &newC, sizeof(outC)), 0) << iter;
    ASSERT_EQ(std::memcmp(&outA, &newA, sizeof(outA)), 0) << iter;
  }
}

// ---------------------------------------------------------------------------------------
// Archived entities

TEST(MsgArchivedEntity, UnchangedOnlyWhenForcedAndRemovalReadBack) {
  ArchivedEntity a = {};
  a.s.number = 40;
  a.archFlags = 3;
  SnapshotWriteContext ctx = {};
  Wire none;
  // The return value tells whether anything was written: false goes with 0 bits, true with a
  // forced record of 13 bits. No entry bit comes before an archived entity, so the reader starts
  // directly with its number.
  EXPECT_FALSE(MSG_WriteDeltaArchivedEntity(&ctx, &none.msg, 0, &a, &a, false));
  EXPECT_EQ(none.Bits(), 0);
  Wire forced;
  MSG_ClearLastEntityNum(&forced.msg);
  EXPECT_TRUE(MSG_WriteDeltaArchivedEntity(&ctx, &forced.msg, 0, &a, &a, true));
  EXPECT_EQ(forced.Bits(), 11 + 2);
  Wire removed;
  MSG_ClearLastEntityNum(&removed.msg);
  MSG_WriteDeltaArchivedEntity(&ctx, &removed.msg, 0, &a, nullptr, false);
  NetMsg r = removed.Reader();
  MSG_ClearLastEntityNum(&r);
  ArchivedEntity out;
  // The number is read while the arguments are evaluated, so it has left the message before the
  // delta reader looks for the removal bit. A result of 1 reports the removal.
  EXPECT_EQ(MSG_ReadDeltaArchivedEntity(&r, 0, &a, &out, MSG_ReadEntityIndex(&r, 11)), 1);
}

TEST(MsgArchivedEntity, RandomRecordsRoundTripAndTypeChangesCodeAgainstZero) {
  const float base[3] = {1000.0f, 2000.0f, -500.0f};
  // The writer takes the origin base from its context, while the reader is passed none and relies
  // on this global setting. Both must hold the same vector for origins to come back unchanged.
  MSG_SetServerOriginBase(base);
  deltatest::InstallAnimClasses();
  const NetFieldTable& t = NetFieldTableList[NETF_TABLE_ARCHIVED];
  Rng rng(70);
  for (int iter = 0; iter < 1000; iter++) {
    ArchivedEntity from = {};
    // Numbers run from 0 to 2046, which keeps 2047 out of the test.
    from.s.number = static_cast<uint16_t>(rng.Below(2047));
    for (int i = 0; i < t.rowCount; i++) deltatest::SetCanonical(rng, &t.rows[i], &from, nullptr, false, 5000);
    ArchivedEntity to = from;
    bool typeChanged = rng.Chance(30);
    // The sum wraps from 255 to 0 in the 8-bit member, so the type differs from the old one in
    // every case.
    if (typeChanged) to.s.eType = static_cast<uint8_t>(to.s.eType + 1);
    // Begins at row 1, so row 0 keeps what the lines above gave it. After a type change the values
    // are prepared without an old state, because the delta is then coded against zero.
    for (int i = 1; i < t.rowCount; i++) {
      if (rng.Chance(30)) deltatest::SetCanonical(rng, &t.rows[i], &to, typeChanged ? nullptr : &from, false, 5000);
    }
    SnapshotWriteContext ctx = {};
    std::memcpy(ctx.originBase, base, sizeof(base));
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    // The time 5000 must be the same in the prepared values, the writer and the reader.
    MSG_WriteDeltaArchivedEntity(&ctx, &w.msg, 5000, &from, &to, true);
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    ArchivedEntity out;
    int n = MSG_ReadEntityIndex(&r, 11);
    ASSERT_EQ(n, to.s.number);
    ASSERT_EQ(MSG_ReadDeltaArchivedEntity(&r, 5000, &from, &out, n), 0);
    ASSERT_FALSE(r.overflowed) << iter;
    // Compared byte by byte so that a failure names the first offset that differs.
    for (size_t at = 0; at < sizeof(out); at++) {
      ASSERT_EQ(reinterpret_cast<uint8_t*>(&out)[at], reinterpret_cast<uint8_t*>(&to)[at]) << iter << " byte " << at;
    }
  }
  // Animation classes and the origin base are global, so they are taken back before other tests
  // run.
  deltatest::RemoveAnimClasses();
  MSG_SetServerOriginBase(nullptr);
}

// ---------------------------------------------------------------------------------------
// Scores

bool SameScores(const ClientScoreBlock& x, const ClientScoreBlock& y) {
  // Members are compared one by one, so unused bytes between them have no say in the result.
  for (int t = 0; t < 2; t++) {
    if (x.teamValues[t] != y.teamValues[t]) return false;
  }
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    const ClientScoreRecord &a = x.records[k], &b = y.records[k];
    if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d || a.e != b.e || a.f != b.f || a.g != b.g || a.h != b.h ||
        a.i != b.i || x.smallValues[k] != y.smallValues[k]) {
      return false;
    }
  }
  return true;
}

TEST(MsgClientScores, OneMemberChangeCostsFortyOneBits) {
  // Both blocks start at zero and differ in one member of one record, which makes 41 bits the
  // price of a single change, with everything needed to find it. Two equal blocks cost 1 bit.
  ClientScoreBlock from = {}, to = {};
  from.records[7].d = 3;
  to = from;
  to.records[7].d = 4;
  Wire w;
  MSG_WriteClientScores(&w.msg, &from, &to);
  EXPECT_EQ(w.Bits(), 41);
  ClientScoreBlock out;
  NetMsg r = w.Reader();
  MSG_ReadClientScores(&r, &from, &out);
  EXPECT_TRUE(SameScores(out, to));
  Wire same;
  MSG_WriteClientScores(&same.msg, &to, &to);
  EXPECT_EQ(same.Bits(), 1);
}

TEST(MsgClientScores, ValuesAreClampedToTheirWidths) {
  ClientScoreBlock to = {};
  to.teamValues[0] = 100000;
  // The expected results show limits, not cut-off high bits: 40 arrives as 31, where keeping the
  // low 5 bits would give 8, and 100 arrives as 63 instead of 36. Values that fit, such as 60000
  // and 65535, pass unchanged.
  to.records[0] = {200, 60000, 5, 5000, 1000, 65535, 2000, 100, 40};
  to.smallValues[17] = 9;
  Wire w;
  MSG_WriteClientScores(&w.msg, nullptr, &to);
  ClientScoreBlock out;
  NetMsg r = w.Reader();
  MSG_ReadClientScores(&r, nullptr, &out);
  EXPECT_EQ(out.teamValues[0], 65535u);
  EXPECT_EQ(out.records[0].a, 8);
  EXPECT_EQ(out.records[0].b, 60000);
  EXPECT_EQ(out.records[0].d, 999);
  EXPECT_EQ(out.records[0].e, 999);
  EXPECT_EQ(out.records[0].f, 65535);
  EXPECT_EQ(out.records[0].g, 999);
  EXPECT_EQ(out.records[0].h, 63);
  EXPECT_EQ(out.records[0].i, 31);
  EXPECT_EQ(out.smallValues[17], 2u);
}

// The reader only ever held the clamped value; the change from an old value beyond the clamp
// must land on that, not on the value the writer kept.
TEST(MsgClientScores, ChangesFromValuesBeyondTheClampArriveIntact) {
  ClientScoreBlock writerOld = {}, readerOld = {}, to = {};
  // If a plain difference were sent, 5 - 70000 = -69995 added to the reader's 65535 would give
  // -4460. In the same way 12 - 5000 added to 999 would give -3989.
  writerOld.teamValues[1] = 70000;
  readerOld.teamValues[1] = 65535;
  writerOld.records[3].d = 5000;
  readerOld.records[3].d = 999;
  to.teamValues[1] = 5;
  to.records[3].d = 12;
  Wire w;
  MSG_WriteClientScores(&w.msg, &writerOld, &to);
  ClientScoreBlock out;
  NetMsg r = w.Reader();
  MSG_ReadClientScores(&r, &readerOld, &out);
  EXPECT_EQ(out.teamValues[1], 5u);
  EXPECT_EQ(out.records[3].d, 12);
}

TEST(MsgClientScores, RandomBlocksRoundTrip) {
  Rng rng(41);
  for (int iter = 0; iter < 500; iter++) {
    ClientScoreBlock from = {};
    // Draws stay within the limits of the clamping test, for example Below(9) gives at most 8 and
    // Below(1000) at most 999. A value beyond them would be clamped on the way and the blocks
    // would no longer match.
    auto fill = [&rng](ClientScoreBlock* b, int percent) {
      for (uint32_t& v : b->teamValues) {
        if (rng.Chance(percent)) v = rng.Below(65536);
      }
      for (ClientScoreRecord& c : b->records) {
        if (!rng.Chance(percent)) continue;
        c = {static_cast<uint8_t>(rng.Below(9)), static_cast<uint16_t>(rng.Next()), static_cast<uint16_t>(rng.Next()),
             static_cast<uint16_t>(rng.Below(1000)), static_cast<uint16_t>(rng.Below(1000)), static_cast<uint16_t>(rng.Next()),
             static_cast<uint16_t>(rng.Below(1000)), static_cast<uint16_t>(rng.Below(64)), static_cast<uint16_t>(rng.Below(32))};
      }
      for (uint32_t& v : b->smallValues) {
        if (rng.Chance(percent)) v = rng.Below(3);
      }
    };
    fill(&from, 50);
    ClientScoreBlock to = from;
    // Only about a tenth of the values are drawn again, so most of each delta consists of
    // unchanged entries.
    fill(&to, 10);
    Wire w;
    MSG_WriteClientScores(&w.msg, &from, &to);
    ClientScoreBlock out;
    NetMsg r = w.Reader();
    MSG_ReadClientScores(&r, &from, &out);
    ASSERT_FALSE(r.overflowed);
    ASSERT_TRUE(SameScores(out, to)) << iter;
  }
}

TEST(MsgClientOmnvars, GlobalAndPerClientSlotsRoundTrip) {
  deltatest::InstallOmnvars();
  OmnvarSlot from[5] = {}, to[5] = {};
  to[0].value = 100;                               // int of 7 bits
  to[1].time = 999;                                // timed bool
  to[1].value = 1;
  to[3].value = static_cast<uint32_t>(-70000);     // signed 31 bits
  Wire w;
  MSG_WriteDeltaClientOmnvars(&w.msg, 1000, from, to);
  // run 0..1: flag, index in 3 bits, 7 bits (a field and nothing else), the time (9 bits) and
  // the bool; slot 2 ends it; run at 3: flag, index, 31 bits (7 and three bytes); end bits
  EXPECT_EQ(w.Bits(), (1 + 3 + 7 + 1 + 9 + 1 + 1) + (1 + 3 + 31 + 1) + 1);
  // Left without initial values, so the comparison also shows that the reader fills the unchanged
  // slots 2 and 4 from the old ones.
  OmnvarSlot out[5];
  NetMsg r = w.Reader();
  MSG_ReadDeltaClientOmnvars(&r, 1000, from, out);
  EXPECT_EQ(std::memcmp(out, to, sizeof(to)), 0);
  deltatest::RemoveOmnvars();
}

}  // namespace
