// The networked scriptable part states: slots, change lists and their ageing, and the delta
// coding of the block in snapshots.
#include "game/g_snapshot_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/msg.h"

namespace {

// Reader() takes the readable length from cursize when it is called, so it is called after the
// last write; bytes written later lie past the end it knows.
struct Message {
  uint8_t buffer[2048] = {};
  NetMsg msg{};
  Message() { MSG_Init(&msg, buffer, sizeof(buffer)); }
  NetMsg Reader() const {
    NetMsg r{};
    MSG_InitReadOnly(&r, buffer, msg.cursize);
    MSG_BeginReading(&r);
    return r;
  }
};

// The words start as zeros: no state and no recent bit in any slot until a test sets one.
ScriptablePartNetState Block(uint32_t count) {
  ScriptablePartNetState b{};
  b.count = count;
  return b;
}

// Eight 4-bit slots share a word, lowest bits first: slot 9 is bits 4 to 7 of words[1]. The low
// three bits of a slot are the state and 8 is the recent bit.
int SlotOf(const ScriptablePartNetState& b, int slot) { return (b.words[slot / 8] >> ((slot % 8) * 4)) & 0xF; }

TEST(ScriptableNetState, WriteSetsStateAndRecentBit) {
  G_ClearScriptablePartNetState(20);
  // The result tells whether the slot's recent bit was set before this write: false for the first
  // write, true for the second. 5 with the bit is 0xD.
  EXPECT_FALSE(G_WriteScriptablePartNetState(9, 5));
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 9), 0xD);
  EXPECT_TRUE(G_WriteScriptablePartNetState(9, 2));
  // The second write replaces the old state: 2 with the bit is 0xA, where merging it into 0xD
  // would give 0xF.
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 9), 0xA);
  // Slots 8 and 10 lie in the same word as 9, so a write that touched more than its own four bits
  // would show here.
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 8), 0);
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 10), 0);
  EXPECT_EQ(G_GetScriptablePartNetState()->count, 20u);
}

// The write runs first, and its result tells the marking whether the slot was already recent,
// which is when it may still be linked in an older list. Passing a constant instead would lose
// that for a part that changes twice.
void Change(int slot, int state) { G_MarkScriptablePartChanged(slot, G_WriteScriptablePartNetState(slot, state)); }

TEST(ScriptableNetState, ChangeKeepsItsBitForSixFrames) {
  G_ClearScriptablePartNetState(16);
  Change(3, 1);
  // The change went into list 0 of a ring of six. Five ageings move the ring through lists 1 to 5,
  // and the sixth comes back to list 0, where the recent bit is taken off and the state stays: 0x9
  // becomes 0x1.
  for (int frame = 0; frame < 5; frame++) {
    G_AgeScriptablePartChanges();
    EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 3), 0x9) << frame;
  }
  G_AgeScriptablePartChanges();
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 3), 0x1);
  EXPECT_EQ(G_GetScriptableChangeLists()->links[3].next, G_SCRIPTABLE_NO_SLOT);
}

TEST(ScriptableNetState, PartChangedTwiceStaysInTheListItLastJoined) {
  G_ClearScriptablePartNetState(16);
  Change(5, 1);
  Change(6, 1);  // list 0: 6, 5
  // Two ageings move the ring from list 0 to list 2, where the next changes are linked.
  G_AgeScriptablePartChanges();
  G_AgeScriptablePartChanges();
  Change(5, 2);  // moves to list 2, out of the middle... of list 0's tail
  // This points at the live lists, so the expectations below see each later change without
  // fetching it again.
  const ScriptableChangeLists* l = G_GetScriptableChangeLists();
  EXPECT_EQ(l->heads[0], 6);
  // Slot 6 pointed at 5 until now. If that link stayed, ageing list 0 would walk on to 5 and end
  // its recent time too early.
  EXPECT_EQ(l->links[6].next, G_SCRIPTABLE_NO_SLOT);
  EXPECT_EQ(l->heads[2], 5);
  Change(6, 3);  // the head of list 0 moves too: list 0 empties
  EXPECT_EQ(l->heads[0], G_SCRIPTABLE_NO_SLOT);
  EXPECT_EQ(l->heads[2], 6);
  // A slot joins at the head, so list 2 now reads 6, 5, with the links set in both directions.
  EXPECT_EQ(l->links[6].next, 5);
  EXPECT_EQ(l->links[5].prev, 6);
  // From list 2 the five ageings visit 3, 4, 5, 0 and 1, so the fourth passes list 0. The sixth
  // reaches list 2 and clears both slots.
  for (int frame = 0; frame < 5; frame++) {
    G_AgeScriptablePartChanges();  // passes list 0 on the way round: nothing of 5 or 6 is there
    EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 5), 0xA) << frame;
    EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 6), 0xB) << frame;
  }
  G_AgeScriptablePartChanges();
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 5), 0x2);
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 6), 0x3);
  EXPECT_EQ(l->heads[2], G_SCRIPTABLE_NO_SLOT);
}

// Nine slots of four bits need 36 bits, hence two words; slot 8 is the lowest slot of the second
// one.
TEST(ScriptableNetState, ChangeOfTheNinthPartWritesWordOne) {
  ScriptablePartNetState from = Block(9);
  ScriptablePartNetState to = Block(9);
  to.words[1] = 0xB;  // slot 8: state 3 with the recent bit
  Message m;
  MSG_WriteScriptablePartNetState(&m.msg, &from, &to);
  NetMsg r = m.Reader();
  EXPECT_EQ(MSG_ReadBit(&r), 1);       // a block follows
  EXPECT_EQ(MSG_ReadBit(&r), 0);       // same count
  EXPECT_EQ(MSG_ReadBit(&r), 1);       // a changed word
  EXPECT_EQ(MSG_ReadBits(&r, 7), 1u);  // word index
  // A changed word is sent by bytes, lowest first: a flag bit each, followed by eight bits where
  // the flag is set. Here just the lowest byte differs.
  EXPECT_EQ(MSG_ReadBit(&r), 1);
  EXPECT_EQ(MSG_ReadBits(&r, 8), 0xBu);
  for (int b = 1; b < 4; b++) EXPECT_EQ(MSG_ReadBit(&r), 0);
  EXPECT_EQ(MSG_ReadBit(&r), 0);  // end
  // 1 for the block, 1 for the count, 1 + 7 for the word, 1 + 8 for its changed byte, 3 for the
  // equal bytes and 1 for the end make 23.
  EXPECT_EQ(MSG_GetUsedBitCount(&m.msg), 23);
}

TEST(ScriptableNetState, EqualBlockCostsThreeBits) {
  ScriptablePartNetState b = Block(992);
  // A pattern other than zero shows that words are left out because they equal the base, not
  // because they are empty.
  for (uint32_t& w : b.words) w = 0x12345678;
  Message m;
  MSG_WriteScriptablePartNetState(&m.msg, &b, &b);
  EXPECT_EQ(MSG_GetUsedBitCount(&m.msg), 3);
  NetMsg r = m.Reader();
  EXPECT_EQ(MSG_ReadBit(&r), 1);
  EXPECT_EQ(MSG_ReadBit(&r), 0);
  EXPECT_EQ(MSG_ReadBit(&r), 0);
}

TEST(ScriptableNetState, RoundTrips) {
  struct Case {
    const char* name;
    uint32_t fromCount;  // 0xFFFFFFFF: no base
    uint32_t toCount;
  };
  const Case cases[] = {
      {"no base", 0xFFFFFFFFu, 992}, {"same count", 300, 300}, {"new count", 40, 992}, {"empty", 0xFFFFFFFFu, 0},
      {"one part", 1, 1},
  };
  for (const Case& c : cases) {
    ScriptablePartNetState from = Block(c.fromCount);
    ScriptablePartNetState to = Block(c.toCount);
    // The words that hold toCount slots, rounded up: 300 slots give 1196 / 32 + 1 = 38, and 992
    // give 124. Zero is kept apart because the unsigned 0 - 4 would wrap to a huge number.
    const int words = c.toCount ? static_cast<int>((c.toCount * 4 - 4) / 32 + 1) : 0;
    for (int i = 0; i < G_SCRIPTABLE_NET_WORDS; i++) {
      from.words[i] = i * 0x9E3779B9u;
      // Words 0, 3, 6 and so on equal the base and are skipped in the message; the others differ
      // from it by a mask that grows with i, so the set of changed bytes varies.
      if (i < words) to.words[i] = (i % 3 == 0) ? from.words[i] : from.words[i] ^ (0x00FF0010u * (i + 1));
    }
    const bool base = c.fromCount != 0xFFFFFFFFu;
    // Without a base the reader starts from zeros. This comes after the loop so that the target's
    // words keep the values derived from the old contents.
    if (!base) std::memset(from.words, 0, sizeof(from.words));
    // Words past the count travel as the base's, so the reader keeps those.
    ScriptablePartNetState expected = to;
    if (c.toCount) {
      for (int i = words; i < G_SCRIPTABLE_NET_WORDS; i++) expected.words[i] = from.words[i];
    }
    Message m;
    MSG_WriteScriptablePartNetState(&m.msg, base ? &from : nullptr, &to);
    // The byte behind the block comes back intact only if the reader took exactly as many bits as
    // the writer wrote.
    MSG_WriteByte(&m.msg, 0x5A);
    NetMsg r = m.Reader();
    ScriptablePartNetState out{};
    ASSERT_TRUE(MSG_ReadScriptablePartNetState(&r, base ? &from : nullptr, &out)) << c.name;
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0) << c.name;
    EXPECT_EQ(MSG_ReadByte(&r), 0x5A) << c.name;
  }
}

TEST(ScriptableNetState, AbsentBlockLeavesTheTarget) {
  Message m;
  MSG_WriteNoScriptablePartNetState(&m.msg);
  NetMsg r = m.Reader();
  // A message without a block still reads successfully, and the target keeps what it held, so a
  // caller has to fill it beforehand.
  ScriptablePartNetState out = Block(7);
  out.words[0] = 0x77;
  EXPECT_TRUE(MSG_ReadScriptablePartNetState(&r, nullptr, &out));
  EXPECT_EQ(out.count, 7u);
  EXPECT_EQ(out.words[0], 0x77u);
}

// The fields are written by hand in wire order: block bit, new-count bit, 16-bit count, then per
// changed word a bit, a 7-bit index and four byte flags, and the end bit. Nine parts use words 0
// and 1, so index 2 is the first one refused; 992 parts use 0 to 123. "count missing" claims an
// unchanged count with no base to take it from.
TEST(ScriptableNetState, BadBlocksDiscardTheRestOfTheMessage) {
  struct Case {
    const char* name;
    bool base;
    std::vector<std::pair<uint32_t, int>> fields;  // value, bits
  };
  const Case cases[] = {
      {"count 993", false, {{1, 1}, {1, 1}, {993, 16}, {0, 1}}},
      {"count 65535", true, {{1, 1}, {1, 1}, {65535, 16}, {0, 1}}},
      {"word past the count", false, {{1, 1}, {1, 1}, {9, 16}, {1, 1}, {2, 7}, {0, 4}, {0, 1}}},
      {"word 124 of a full block", false, {{1, 1}, {1, 1}, {992, 16}, {1, 1}, {124, 7}, {0, 4}, {0, 1}}},
      {"count missing", false, {{1, 1}, {0, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    Message m;
    for (const auto& [value, bits] : c.fields) MSG_WriteBits(&m.msg, value, bits);
    // Two whole bytes follow the block. A reader that merely returned false would leave them
    // readable and the overflow flag unset below.
    MSG_WriteByte(&m.msg, 0x5A);
    MSG_WriteByte(&m.msg, 0x5A);
    NetMsg r = m.Reader();
    ScriptablePartNetState from = Block(9);
    // The target holds recognisable values, so a refused block that had already stored its count
    // or a word would be noticed.
    ScriptablePartNetState out = Block(3);
    out.words[0] = 0x44;
    EXPECT_FALSE(MSG_ReadScriptablePartNetState(&r, c.base ? &from : nullptr, &out)) << c.name;
    EXPECT_EQ(out.count, 3u) << c.name;
    EXPECT_EQ(out.words[0], 0x44u) << c.name;
    MSG_ReadByte(&r);
    MSG_ReadByte(&r);
    EXPECT_TRUE(r.overflowed) << c.name << ": the bytes after the block were still readable";
  }
}

TEST(ScriptableNetState, ArchivedListsOutOfRangeAreRefused) {
  G_ClearScriptablePartNetState(10);
  Change(2, 4);
  const ScriptablePartNetState good = *G_GetScriptablePartNetState();
  // Both parts are copied by value, since the clears in the loop overwrite the live ones.
  ScriptableChangeLists lists = *G_GetScriptableChangeLists();
  struct Case {
    const char* name;
    void (*spoil)(ScriptableChangeLists*);
  };
  const Case cases[] = {
      {"link 993", [](ScriptableChangeLists* l) { l->links[7].next = 993; }},
      {"head 2000", [](ScriptableChangeLists* l) { l->heads[4] = 2000; }},
      {"ring 6", [](ScriptableChangeLists* l) { l->ring = 6; }},
  };
  for (const Case& c : cases) {
    ScriptableChangeLists bad = lists;
    c.spoil(&bad);
    // Clearing to count 0 makes a partial restore visible: the good state has count 10, so the
    // count would change if it were stored before the lists were checked.
    G_ClearScriptablePartNetState(0);
    EXPECT_FALSE(G_RestoreScriptablePartNetState(&good, &bad)) << c.name;
    EXPECT_EQ(G_GetScriptablePartNetState()->count, 0u) << c.name;
  }
  // The unspoiled pair still restores after the refusals: state 4 with the recent bit is 0xC, and
  // slot 2 heads list 0 again.
  EXPECT_TRUE(G_RestoreScriptablePartNetState(&good, &lists));
  EXPECT_EQ(SlotOf(*G_GetScriptablePartNetState(), 2), 0xC);
  EXPECT_EQ(G_GetScriptableChangeLists()->heads[0], 2);
}

}  // namespace
