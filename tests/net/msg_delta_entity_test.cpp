// Entity list entries: numbers, removal and no-change forms, the entity change rule, baseline
// adjustments, refused input and a round trip over random entities.

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "msg_delta_support.h"
#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

namespace {

using deltatest::Rng;
using deltatest::Wire;

// Looks a member up by its byte offset in the field table of the given type, so tests need not
// hard-code row numbers. The pointer leads into the table itself. A type whose table has no row
// for that member gives nullptr.
const NetField* Row(uint32_t type, size_t offset) {
  const NetFieldTable* t = MSG_GetEntityFieldTable(type);
  for (int i = 0; i < t->rowCount; i++) {
    if (t->rows[i].offset == offset) return &t->rows[i];
  }
  return nullptr;
}

// The difference between Row's pointer and the start of the same table is the row's index; -1
// stands for a member the type does not send. Tests use it to pin a row's place where their
// expected cost or their meaning depends on it.
int RowIndex(uint32_t type, size_t offset) {
  const NetField* r = Row(type, offset);
  return r ? static_cast<int>(r - MSG_GetEntityFieldTable(type)->rows) : -1;
}

// Starts from an all-zero state, so everything but number and type is 0 and a test sees just the
// members it sets itself. The number is narrowed to 16 bits.
EntityState Entity(int number, uint8_t type) {
  EntityState s = {};
  s.number = static_cast<uint16_t>(number);
  s.eType = type;
  return s;
}

// Three forms are covered. The number right after the last one costs a single bit. Otherwise two
// flag bits lead to a 9-bit step or to an 11-bit form. From the cleared -1, 5 is a step of 6 and
// costs 2 + 9; 6 to 700 is 694, more than 9 bits hold, so it costs 2 + 11; 701 to 1100 is 399 and
// fits 9 bits again; 1100 to 2047 is 947 and does not.
TEST(MsgEntityIndex, CostsOneBitForTheNextNumberAndNineOrElevenOtherwise) {
  struct Step {
    int number;
    int bits;
  };
  const Step steps[] = {{5, 11}, {6, 1}, {700, 13}, {701, 1}, {1100, 11}, {2047, 13}};
  Wire w;
  // Numbers are coded relative to the last one, which is kept in the message. Writer and reader
  // must both start from the cleared state, or the first number already comes out different.
  MSG_ClearLastEntityNum(&w.msg);
  for (const Step& s : steps) {
    int before = w.Bits();
    MSG_WriteEntityIndex(&w.msg, s.number, MSG_ENTITY_NUM_BITS);
    EXPECT_EQ(w.Bits() - before, s.bits) << s.number;
  }
  NetMsg r = w.Reader();
  MSG_ClearLastEntityNum(&r);
  for (const Step& s : steps) EXPECT_EQ(MSG_ReadEntityIndex(&r, MSG_ENTITY_NUM_BITS), s.number);
  EXPECT_FALSE(r.overflowed);
}

// Cleared means -1, so number 0 counts as the next one and costs one bit, as do 1 and 2 after it.
// 17 does not follow 2 and takes one flag bit plus the 5-bit number, with no 9-bit step form in
// between.
TEST(MsgEntityIndex, NarrowListsSendTheNumberInTheirWidth) {
  Wire w;
  MSG_ClearLastEntityNum(&w.msg);
  MSG_WriteEntityIndex(&w.msg, 0, MSG_CLIENT_NUM_BITS);
  MSG_WriteEntityIndex(&w.msg, 1, MSG_CLIENT_NUM_BITS);
  MSG_WriteEntityIndex(&w.msg, 2, MSG_CLIENT_NUM_BITS);
  MSG_WriteEntityIndex(&w.msg, 17, MSG_CLIENT_NUM_BITS);
  EXPECT_EQ(w.Bits(), 1 + 1 + 1 + 6);
}

// A refused number reads as the highest value of the width, 2047 for 11 bits and 31 for 5. That
// value can also arrive legitimately, so a caller has to look at overflowed to tell the two apart.
// The cases reach 2000 + 100 = 2100, 2047 + 1 and 31 + 1, and the last one has nothing to read at
// all.
TEST(MsgEntityIndex, ReaderRefusesNumbersPastTheWidth) {
  struct Case {
    const char* name;
    int width;
    int last;
    void (*write)(NetMsg*);
  };
  const Case cases[] = {
      {"9-bit step past 2047", 11, 2000, [](NetMsg* m) { MSG_WriteBit0(m); MSG_WriteBit0(m); MSG_WriteBits(m, 100, 9); }},
      {"next after 2047", 11, 2047, [](NetMsg* m) { MSG_WriteBit1(m); }},
      {"next after 31 in 5 bits", 5, 31, [](NetMsg* m) { MSG_WriteBit1(m); }},
      {"end of message", 11, 10, [](NetMsg*) {}},
  };
  for (const Case& c : cases) {
    Wire w;
    c.write(&w.msg);
    NetMsg r = w.Reader();
    // Puts the reader at the case's last number directly, without having to send a list that leads
    // there.
    r.lastEntityRef = c.last;
    EXPECT_EQ(MSG_ReadEntityIndex(&r, c.width), (1 << c.width) - 1) << c.name;
    EXPECT_TRUE(r.overflowed) << c.name;
  }
}

// Refusal shows as an overflowed message. The four cases are a number past 11 bits, a negative
// one, one below the last number sent (99 after 100, since lists must ascend) and one past 5 bits,
// where the width is switched for 32 alone.
TEST(MsgEntityIndex, WriterRefusesNumbersItCannotCode) {
  struct Case {
    int number;
    int last;
  };
  for (const Case& c : {Case{2048, -1}, Case{-1, -1}, Case{99, 100}, Case{32, -1}}) {
    Wire w;
    w.msg.lastEntityRef = c.last;
    MSG_WriteEntityIndex(&w.msg, c.number, c.number == 32 ? 5 : 11);
    EXPECT_TRUE(w.msg.overflowed) << c.number;
  }
}

// Reads one list entry: its number, then the delta; -1 when the number is not the expected one.
int ReadEntry(NetMsg* r, const EntityState* old, EntityState* out, bool baseline = false) {
  int number = MSG_ReadEntityIndex(r, MSG_ENTITY_NUM_BITS);
  if (number != old->number) return -1;
  // The result is 1 for a removed entity and 0 for one that was read. The time 1000 has to equal
  // the time given to the writer, because recent times travel as a distance back from it. With
  // baseline set, old is a raw baseline that the reader adjusts itself.
  return MSG_ReadDeltaEntity(r, 1000, old, out, number, baseline);
}

class MsgEntityDelta : public ::testing::Test {
 protected:
  // The reader's origin base is shared state that outlives a test. It is cleared here to go with
  // the zeroed originBase of ctx_, since both sides must work from the same base for coordinates
  // to come back right.
  void SetUp() override { MSG_SetClientOriginBase(nullptr); }

  // One list entry written against writerOld and read back against readerOld (the same
  // state unless a test shows what travelled); the reader's answer, with the bits in bits_.
  int Send(const EntityState& writerOld, const EntityState& now, const EntityState& readerOld, EntityState* out,
           bool force = false, bool baseline = false) {
    // The writer puts the entity number in front of the delta, so both messages clear their last
    // number and ReadEntry takes the number off first. A state that is unchanged and not forced
    // writes nothing, so callers pass a change or force.
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    MSG_WriteDeltaEntityEntry(&ctx_, &w.msg, 0, 0, 1000, &writerOld, &now, force);
    bits_ = w.Bits();
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    return ReadEntry(&r, &readerOld, out, baseline);
  }

  // The writer also changes this context: it sets positionForce and clears event force flags it
  // has served. Tests read those effects after Send, and a second Send in the same test sees what
  // the first one left.
  SnapshotWriteContext ctx_ = {};
  int bits_ = 0;
};

// A null new state asks for removal. Number 5 after the cleared -1 costs 11 bits and the removed
// flag one more, which makes 12. The reader answers 1.
TEST_F(MsgEntityDelta, RemovalCostsTheNumberAndOneBit) {
  EntityState old = Entity(5, ET_GENERAL);
  Wire w;
  MSG_ClearLastEntityNum(&w.msg);
  EXPECT_TRUE(MSG_WriteDeltaEntityEntry(&ctx_, &w.msg, 0, 0, 0, &old, nullptr, false));
  EXPECT_EQ(w.Bits(), 12);
  NetMsg r = w.Reader();
  MSG_ClearLastEntityNum(&r);
  EntityState out;
  EXPECT_EQ(ReadEntry(&r, &old, &out), 1);
}

}  // namespace

namespace {

// The changed row is 26, so lc is 27, one past it, and the single step from -1 also has length 27.
// Event 2 has a 7-bit parameter, hence 8 bits for the value. The comparison of the whole state
// also shows that rows not sent are taken from the old state.
TEST_F(MsgEntityDelta, OneChangedEventCostsNumberHeaderLcStepAndField) {
  EntityState old = Entity(5, ET_GENERAL);
  old.events[1] = {2, 5};
  EntityState now = old;
  now.events[1].parm = 6;
  EntityState out;
  EXPECT_EQ(Send(old, now, old, &out), 0);
  // number 11; not removed, changed, position-force 3; lc 7; step 27 from -1 in 3-bit chunks
  // (a 0, then 7 + 7 + 7 + 5) 13; same type: flag and the 7-bit parameter 8.
  EXPECT_EQ(RowIndex(ET_GENERAL, offsetof(EntityState, events[1])), 26);
  EXPECT_EQ(bits_, 11 + 3 + 7 + 13 + 8);
  EXPECT_EQ(std::memcmp(&out, &now, sizeof(out)), 0);
}

// Without force an unchanged entity costs nothing, not even its number, so the reader's list
// simply does not mention it. With force it costs the 11-bit number and two flags, not removed and
// not changed.
TEST_F(MsgEntityDelta, UnchangedEntriesAreSkippedUnlessForced) {
  EntityState old = Entity(5, ET_ITEM);
  old.time = 77;
  Wire skipped;
  MSG_WriteDeltaEntityEntry(&ctx_, &skipped.msg, 0, 0, 1000, &old, &old, false);
  EXPECT_EQ(skipped.Bits(), 0);
  Wire forced;
  MSG_ClearLastEntityNum(&forced.msg);
  MSG_WriteDeltaEntityEntry(&ctx_, &forced.msg, 0, 0, 1000, &old, &old, true);
  EXPECT_EQ(forced.Bits(), 11 + 2);
  // With both skip entries set the entity is left out altogether: force does not override them, no
  // bit is written and the result is false.
  ctx_.skip[0] = ctx_.skip[1] = true;
  Wire none;
  EXPECT_FALSE(MSG_WriteDeltaEntityEntry(&ctx_, &none.msg, 0, 0, 1000, &old, &old, true));
  EXPECT_EQ(none.Bits(), 0);
}

// After a change of type every sent field is coded against 0: reading against some other old
// state of the old type still gives the new value.
TEST_F(MsgEntityDelta, ChangeOfTypeCodesFieldsAgainstZero) {
  EntityState old = Entity(9, ET_CORPSE);
  old.eventCounter = 100;
  EntityState now = old;
  now.eType = ET_PLAYER;
  now.eventCounter = 103;
  // The reader holds 50 where the writer held 100. Sent as a step of +3 the counter would arrive
  // as 53; arriving as 103 shows it was coded against 0.
  EntityState otherOld = old;
  otherOld.eventCounter = 50;
  EntityState out;
  EXPECT_EQ(Send(old, now, otherOld, &out), 0);
  EXPECT_EQ(out.eType, ET_PLAYER);
  EXPECT_EQ(out.eventCounter, 103);
}

// An entity that was linked and no longer is sends its position and angles, coded against 0,
// even when they did not change.
TEST_F(MsgEntityDelta, PositionForceSendsPositionAndAngles) {
  EntityState old = Entity(10, ET_GENERAL);
  // The low 11 bits of linkWord say whether the entity is linked. Going from 5 to 0 is the
  // unlinking that raises the position force.
  old.linkWord = 5;
  old.pos.trBase[0] = 100.0f;
  old.pos.trBase[1] = 200.0f;
  old.pos.trBase[2] = -300.0f;
  // 1024 whole steps of the 12-bit angle unit, about 90 degrees. An angle between two steps would
  // come back rounded, and the exact comparison below would fail.
  old.apos.trBase[1] = 1024 * 0.08791209f;
  EntityState now = old;
  now.linkWord = 0;
  EntityState otherOld = old;
  // The reader's position and yaw are deliberately different. Since the writer's own did not
  // change between old and now, the right values can reach out only if they were really sent.
  otherOld.pos.trBase[0] = otherOld.pos.trBase[1] = otherOld.pos.trBase[2] = 7.0f;
  otherOld.apos.trBase[1] = 0.0f;
  EntityState out;
  EXPECT_EQ(Send(old, now, otherOld, &out), 0);
  // The writer leaves its decision in the context, so the test can tell a forced send from an
  // ordinary change.
  EXPECT_TRUE(ctx_.positionForce);
  EXPECT_EQ(out.linkWord, 0u);
  EXPECT_EQ(out.pos.trBase[0], 100.0f);
  EXPECT_EQ(out.pos.trBase[1], 200.0f);
  EXPECT_EQ(out.pos.trBase[2], -300.0f);
  EXPECT_EQ(out.apos.trBase[1], now.apos.trBase[1]);
}

// linkWord stays 7 in both states, so the entity is linked before and after. Its move from 50 to
// 55 is not sent and the reader keeps 50, while the change of esMember9 in the same entry still
// arrives.
TEST_F(MsgEntityDelta, LinkedEntitiesHoldTheirPositionBack) {
  EntityState old = Entity(11, ET_GENERAL);
  old.linkWord = 7;
  old.pos.trBase[0] = 50.0f;
  EntityState now = old;
  now.pos.trBase[0] = 55.0f;
  now.esMember9 = 3;
  EntityState out;
  EXPECT_EQ(Send(old, now, old, &out), 0);
  EXPECT_EQ(out.pos.trBase[0], 50.0f);
  EXPECT_EQ(out.esMember9, 3u);
}

// Always-sent rows below lc travel even unchanged: a reader whose old state differs in them
// (absolute kinds: times, raw words) still ends with the writer's values.
TEST_F(MsgEntityDelta, AlwaysSentRowsTravelBelowTheLastChangedRow) {
  // esMember8 is the single changed member and its row comes late, so the trajectory rows lie
  // below lc. Type 3 is one of the trajectory types that use a duration, which gives trDuration a
  // meaning here.
  EntityState old = Entity(12, ET_PLANE);
  old.pos.trType = 3;
  old.pos.trTime = 500;
  old.pos.trDuration = 40;
  old.pos.trDelta[0] = 7.0f;
  old.pos.trDelta[1] = 8.0f;
  EntityState now = old;
  now.esMember8 = 9;
  // Guards the setup: if the row moved ahead of the trajectory rows, those would no longer lie
  // below lc and the test would show nothing.
  EXPECT_EQ(RowIndex(ET_PLANE, offsetof(EntityState, esMember8)), 44);
  EntityState otherOld = old;
  otherOld.pos.trTime = 900;
  otherOld.pos.trDuration = 1;
  otherOld.pos.trDelta[0] = otherOld.pos.trDelta[1] = -1.0f;
  EntityState out;
  EXPECT_EQ(Send(old, now, otherOld, &out), 0);
  EXPECT_EQ(out.esMember8, 9);
  EXPECT_EQ(out.pos.trTime, 500);
  EXPECT_EQ(out.pos.trDuration, 40);
  EXPECT_EQ(out.pos.trDelta[0], 7.0f);
  EXPECT_EQ(out.pos.trDelta[1], 8.0f);
}

// Sound-alias event entities: the list of the snapshot decides which rows are held back.
TEST_F(MsgEntityDelta, SoundEventListHoldsBackOneGroupOfRows) {
  struct Case {
    const char* name;
    bool listed;
    uint8_t flag;
    bool otherSent;
    bool positionSent;
  };
  const Case cases[] = {{"not in the list", false, 0, false, true},
                        {"listed with flag 0", true, 0, false, true},
                        {"listed with a flag", true, 1, true, false}};
  for (const Case& c : cases) {
    EntityState old = Entity(20, static_cast<uint8_t>(ET_EVENTS + uint32_t{EV_SOUND_ALIAS}));
    EntityState now = old;
    now.otherEntityNum = 33;
    now.pos.trBase[0] = 64.0f;
    // The entry is matched by entity number, so the 20 here has to be the number given to Entity
    // above.
    SnapshotSoundEvent list[] = {{c.flag, 20}};
    SnapshotWriteContext ctx = {};
    // Having no list is expressed as a null pointer together with a count of 0.
    ctx.soundEvents = c.listed ? list : nullptr;
    ctx.soundEventCount = c.listed ? 1 : 0;
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    MSG_WriteDeltaEntityEntry(&ctx, &w.msg, 0, 0, 1000, &old, &now, false);
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    EntityState out;
    EXPECT_EQ(ReadEntry(&r, &old, &out), 0) << c.name;
    EXPECT_EQ(out.otherEntityNum, c.otherSent ? 33 : 0) << c.name;
    EXPECT_EQ(out.pos.trBase[0], c.positionSent ? 64.0f : 0.0f) << c.name;
  }
}

// First part: with suppressFlagged set, the client number 4 stays behind and the reader keeps 0,
// while esMember9 in the same entry arrives. Suppression works on single rows, not on the whole
// entity.
TEST_F(MsgEntityDelta, SuppressFlagsHoldBackTheirRows) {
  EntityState old = Entity(21, ET_CORPSE);
  EntityState now = old;
  now.clientNum = 4;  // corpse row flagged 0x1000
  now.esMember9 = 2;
  ctx_.suppressFlagged = true;
  EntityState out;
  EXPECT_EQ(Send(old, now, old, &out), 0);
  EXPECT_EQ(out.clientNum, 0);
  EXPECT_EQ(out.esMember9, 2u);

  EntityState player = Entity(2, ET_PLAYER);
  EntityState moved = player;
  // The event slot is the one difference between the two player states. With player events
  // suppressed nothing is left to send, and the writer answers 0.
  moved.events[0] = {41, 1};
  SnapshotWriteContext ctx = {};
  ctx.suppressPlayerEvents = true;
  Wire none;
  MSG_ClearLastEntityNum(&none.msg);
  EXPECT_EQ(MSG_WriteDeltaEntity(&ctx, &none.msg, 1000, &player, &moved, false, 62, 11, MSG_GetEntityFieldTable(ET_PLAYER)->rows), 0);
}

// A pending force flag sends the player's event slot with its type and parameter once.
TEST_F(MsgEntityDelta, EventForceFlagsSendTheSlotInFullOnce) {
  // eventForce is indexed by client number and event slot, so clientNum has to be 3 for the flag
  // at [3][1] to apply. The slot itself does not change; esMember9 gives the entry a change of its
  // own.
  EntityState old = Entity(3, ET_PLAYER);
  old.clientNum = 3;
  old.events[1] = {41, 9};
  EntityState now = old;
  now.esMember9 = 1;
  ctx_.eventForce[3][1] = 1;
  EntityState otherOld = old;
  // The reader's slot differs in type and in parameter, so getting back 41 and 9 proves that both
  // were sent although the writer saw no difference.
  otherOld.events[1] = {77, 2};
  EntityState out;
  EXPECT_EQ(Send(old, now, otherOld, &out), 0);
  // The writer takes the flag down once it has sent the slot, so later entries code the slot
  // normally again.
  EXPECT_EQ(ctx_.eventForce[3][1], 0);
  EXPECT_EQ(out.events[1].event, 41u);
  EXPECT_EQ(out.events[1].parm, 9u);
}

// Each row lists what the adjustment puts into an all-zero baseline of that type. The entity
// number passed is 9, which is where the player's client value 9 comes from; an item gets 42
// whatever its number. A type that needs no defaults, such as ET_GENERAL, stays at zero.
TEST_F(MsgEntityDelta, BaselinesTakeTheDefaultsOfTheNewType) {
  struct Case {
    uint8_t type;
    uint8_t member6;
    int16_t ref;
    int8_t client;
    uint32_t posType;
    uint32_t aposType;
    uint32_t typeData0;
  };
  const Case cases[] = {
      {ET_PLAYER, 7, 2046, 9, 3, 1, 0}, {ET_CORPSE, 7, 2046, 0, 0, 0, 0}, {ET_ITEM, 0, 2046, 42, 0, 0, 0},
      {ET_SCRIPTMOVER, 0, 0, 0, 0, 0, 2047}, {ET_AGENT, 7, 2046, 0, 0, 0, 0}, {ET_GENERAL, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EntityState base = Entity(9, c.type);
    EntityState adjusted = base;
    MSG_SetEntityBaselineDefaults(&adjusted, c.type, 9);
    EXPECT_EQ(adjusted.esMember6, c.member6) << int(c.type);
    EXPECT_EQ(adjusted.refEntityNum, c.ref) << int(c.type);
    EXPECT_EQ(adjusted.clientNum, c.client) << int(c.type);
    EXPECT_EQ(adjusted.pos.trType, c.posType) << int(c.type);
    EXPECT_EQ(adjusted.apos.trType, c.aposType) << int(c.type);
    EXPECT_EQ(adjusted.typeData[0], c.typeData0) << int(c.type);
    // Written against the adjusted baseline, read against the raw one with the baseline flag.
    for (bool changed : {false, true}) {
      // The unchanged pass matters as much as the changed one. The entry then carries no field at
      // all, so the reader can reach the adjusted values only by applying the same defaults to its
      // raw baseline.
      EntityState now = adjusted;
      if (changed) now.time = 123;
      EntityState out;
      EXPECT_EQ(Send(adjusted, now, base, &out, true, true), 0);
      EXPECT_EQ(std::memcmp(&out, &now, sizeof(out)), 0) << int(c.type) << " changed " << changed;
    }
  }
  // A baseline of another type: adjusted for the type the entity now has.
  EntityState base = Entity(9, ET_GENERAL);
  EntityState adjusted = base;
  // The defaults follow the type passed in, not the type stored in the baseline. Rows that are not
  // sent must therefore come from a baseline adjusted for ET_PLAYER on both sides, which the full
  // comparison checks.
  MSG_SetEntityBaselineDefaults(&adjusted, ET_PLAYER, 9);
  EntityState now = adjusted;
  now.eType = ET_PLAYER;
  EntityState out;
  EXPECT_EQ(Send(adjusted, now, base, &out, false, true), 0);
  EXPECT_EQ(std::memcmp(&out, &now, sizeof(out)), 0);
}

// A time of 0 counts as not set and stays 0, while a negative one is set and moves: -50 becomes
// 950. time2 does not move for these types. typeData[0] holds a time for just some types, and of
// the two neighbouring event types 124 shifts it and 123 does not.
TEST(MsgEntityTimes, ShiftMovesTheTimesThatAreSet) {
  struct Case {
    uint8_t type;
    bool typeDataShifts;
  };
  for (const Case& c : {Case{ET_MISSILE, true}, Case{ET_GENERAL, true}, Case{ET_EVENTS + 124, true},
                        Case{ET_PLAYER, false}, Case{ET_EVENTS + 123, false}}) {
    EntityState s = Entity(1, c.type);
    s.pos.trTime = 100;
    s.apos.trTime = 0;
    s.time = -50;
    s.typeData[0] = 10;
    s.time2 = 5;
    MSG_ShiftEntityTimes(&s, 1000);
    EXPECT_EQ(s.pos.trTime, 1100);
    EXPECT_EQ(s.apos.trTime, 0);
    EXPECT_EQ(s.time, 950);
    EXPECT_EQ(s.time2, 5);
    EXPECT_EQ(s.typeData[0], c.typeDataShifts ? 1010u : 10u) << int(c.type);
  }
}

// The two states are equal and force is off, so without the shift of 50 nothing would be written.
// The shift is applied before the comparison: 100 becomes 150, differs from the old 100 and is
// sent.
TEST_F(MsgEntityDelta, ShiftedEntriesCodeTheShiftedTimes) {
  EntityState old = Entity(4, ET_GENERAL);
  old.time = 100;
  EntityState now = old;
  Wire w;
  MSG_ClearLastEntityNum(&w.msg);
  MSG_WriteDeltaEntityEntry(&ctx_, &w.msg, 0, 50, 1000, &old, &now, false);
  NetMsg r = w.Reader();
  MSG_ClearLastEntityNum(&r);
  EntityState out;
  EXPECT_EQ(ReadEntry(&r, &old, &out), 0);
  EXPECT_EQ(out.time, 150);
}

// write produces the body of an entry without its number, because the test hands the number to
// MSG_ReadDeltaEntity directly.
struct BadEntity {
  const char* name;
  void (*write)(NetMsg*);
  bool discarded;  // the rest of the message is given up (else only overflowed)
};

// Writes the start of an entry by hand, in the order the reader takes it. lc gets its full 7 bits,
// so values up to 127 can be sent that the real writer would have no table for.
void Head(NetMsg* m, int lc) {
  MSG_WriteBit0(m);  // not removed
  MSG_WriteBit1(m);  // changed
  MSG_WriteBit0(m);  // no position force
  MSG_WriteBits(m, static_cast<uint32_t>(lc), 7);
}

// A step is a 1 bit for 1, or a 0 bit and 3-bit chunks where 7 means another chunk follows. The
// first bad step is 1 + 7 + 2 = 10 against an lc of 3. The later one takes row 0, the type, and
// then steps 1 + 5 = 6. The event case steps 1 + 4 = 5, exactly lc, so the step is valid and the
// refusal comes from type 250.
TEST_F(MsgEntityDelta, ReaderRefusesLcsAndStepsBeyondTheTables) {
  const BadEntity cases[] = {
      {"lc 72", [](NetMsg* m) { Head(m, 72); MSG_WriteBit1(m); }, true},
      {"lc 127", [](NetMsg* m) { Head(m, 127); MSG_WriteBit1(m); }, true},
      {"lc beyond the new type's rows",
       [](NetMsg* m) { Head(m, 65); MSG_WriteBit1(m); MSG_WriteByte(m, ET_PLAYER); }, false},
      {"first step beyond lc",
       [](NetMsg* m) { Head(m, 3); MSG_WriteBit0(m); MSG_WriteBits(m, 7, 3); MSG_WriteBits(m, 2, 3); }, true},
      {"later step beyond lc",
       [](NetMsg* m) { Head(m, 3); MSG_WriteBit1(m); MSG_WriteByte(m, ET_ITEM); MSG_WriteBit0(m); MSG_WriteBits(m, 5, 3); },
       true},
      {"event type outside the table",
       [](NetMsg* m) { Head(m, 5); MSG_WriteBit0(m); MSG_WriteBits(m, 4, 3); MSG_WriteBit1(m); MSG_WriteByte(m, 250); },
       true},
  };
  for (const BadEntity& c : cases) {
    Wire w;
    c.write(&w.msg);
    MSG_WriteBits(&w.msg, 0xFFFF, 16);  // what follows must not be read
    NetMsg r = w.Reader();
    EntityState old = Entity(5, ET_GENERAL);
    EntityState out;
    // The result is 0 for a refused entry too, the same as for a good one. Callers have to check
    // overflowed before they use out.
    EXPECT_EQ(MSG_ReadDeltaEntity(&r, 1000, &old, &out, 5, false), 0) << c.name;
    EXPECT_TRUE(r.overflowed) << c.name;
    if (c.discarded) {
      // Giving up means that the read position is moved to the end, so later reads find nothing
      // instead of misreading the remaining bits as fields.
      EXPECT_EQ(r.cursize, r.readcount) << c.name;
    }
  }
}

// Position and angles accept different sets of laws: 11 is allowed for the position and refused
// for the angles, while 15 is refused on both.
TEST_F(MsgEntityDelta, ReaderRefusesTrajectoryTypesThatNoLawKnows) {
  struct Case {
    uint32_t posType, aposType;
    bool refused;
  } cases[] = {
      {15, 0, true},  {0, 11, true}, {0, 15, true},  {11, 1, false}, {14, 14, false}, {5, 8, false},
      // The client-physics laws the server launches models with, on both trajectories.
      {9, 9, false},  {10, 10, false}, {9, 0, false}, {0, 10, false},
  };
  for (const Case& c : cases) {
    EntityState old = Entity(5, ET_GENERAL);
    EntityState now = old;
    now.pos.trType = c.posType;
    now.apos.trType = c.aposType;
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    MSG_WriteDeltaEntityEntry(&ctx_, &w.msg, 0, 0, 1000, &old, &now, false);
    // The writer sends such types without complaint. The refusal is the reader's alone, so an
    // overflow here would make the case prove nothing.
    ASSERT_FALSE(w.msg.overflowed);
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    EntityState out;
    // As for other refused entries, the result stays 0 and overflowed carries the answer.
    EXPECT_EQ(ReadEntry(&r, &old, &out), 0);
    EXPECT_EQ(r.overflowed != 0, c.refused) << c.posType << " " << c.aposType;
  }
}

// ---------------------------------------------------------------------------------------
// Round trip: random entities against random old states, eight to a list.

bool NoSoundAlias(uint32_t type) {
  return type != ET_EVENTS + uint32_t{EV_SOUND_ALIAS} && type != ET_EVENTS + uint32_t{EV_SOUND_ALIAS_AS_MASTER};
}

// Draws either a plain type below ET_EVENTS or an event type from ET_EVENTS up. A sound alias draw
// is thrown away and drawn again, hence the endless loop with its exit inside.
uint8_t RandomType(Rng& rng) {
  for (;;) {
    uint32_t type = rng.Chance(70) ? rng.Below(ET_EVENTS) : ET_EVENTS + rng.Below(EV_COUNT);
    if (NoSoundAlias(type)) return static_cast<uint8_t>(type);
  }
}

// The reader refuses the motion laws that no evaluator knows.
void KeepKnownTrajectoryTypes(EntityState* s) {
  // Masking with 7 brings an unknown law into the range 0 to 7; an angle law of 11, for example,
  // becomes 3. The second argument tells position from angles, which do not know the same laws.
  if (!BG_IsKnownTrajectoryType(s->pos.trType, true)) s->pos.trType &= 7;
  if (!BG_IsKnownTrajectoryType(s->apos.trType, false)) s->apos.trType &= 7;
}

// Random bytes, with the rows of the entity's own table holding values their kinds carry.
void FillCanonical(Rng& rng, EntityState* s, int time) {
  // Number and type are saved because the byte loop runs over the whole struct. They must be back
  // before the table is chosen, since the type decides which rows get canonical values. Bytes that
  // no row covers stay random, so a full comparison later also proves that the reader copied them
  // from the old state.
  uint16_t number = s->number;
  uint8_t type = s->eType;
  for (uint8_t* p = reinterpret_cast<uint8_t*>(s); p < reinterpret_cast<uint8_t*>(s + 1); p++) *p = static_cast<uint8_t>(rng.Next());
  s->number = number;
  s->eType = type;
  const NetFieldTable* t = MSG_GetEntityFieldTable(type);
  // Row 0 is the type, already settled, so the loop starts at 1.
  for (int i = 1; i < t->rowCount; i++) deltatest::SetCanonical(rng, &t->rows[i], s, nullptr, true, time);
  KeepKnownTrajectoryTypes(s);
}

struct Pair {
  EntityState writerOld;  // what the writer codes against (a baseline already adjusted)
  EntityState readerOld;  // what the reader holds
  EntityState now;
  // Tells the reader that readerOld is a raw baseline. When false, both old states are the same.
  bool baseline;
};

// Builds an old state, derives the new one from it and changes some rows, keeping to values the
// coding can carry exactly. The order matters: the type decides the table, the baseline defaults
// and whether rows are coded against 0, so it is settled before single rows are changed.
Pair RandomPair(Rng& rng, int number, int time) {
  Pair p;
  EntityState old;
  old.eType = RandomType(rng);
  old.number = static_cast<uint16_t>(number);
  FillCanonical(rng, &old, time);
  // Some old states are linked, with a value from 1 to 2000 that fits the low 11 bits. As the new
  // state is always unlinked, these entries exercise the position force.
  old.linkWord = rng.Chance(30) ? 1 + rng.Below(2000) : 0;
  // Copied before the baseline defaults go in, because the reader gets the raw state and has to
  // add them itself.
  p.readerOld = old;
  p.baseline = rng.Chance(20);
  EntityState now = old;
  if (rng.Chance(30)) now.eType = RandomType(rng);
  if (p.baseline) MSG_SetEntityBaselineDefaults(&old, now.eType, number);
  p.writerOld = old;
  // Starts the new state again from the adjusted baseline, so that rows left alone equal what the
  // writer codes against. The else branch does the same but keeps the newly drawn type.
  if (p.baseline && now.eType == old.eType) {
    now = old;
  } else if (p.baseline) {
    uint8_t type = now.eType;
    now = old;
    now.eType = type;
  }
  now.linkWord = rng.Below(1u << 21) & ~0x7FFu;  // unlinked: linked entities hold rows back
  bool typeChanged = now.eType != old.eType;
  bool positionForce = (old.linkWord & 0x7FF) != 0;
  const NetFieldTable* t = MSG_GetEntityFieldTable(now.eType);
  // The kind of the origin rows depends on the exact-origin bit; settle it first.
  for (int i = 1; i < t->rowCount; i++) {
    if (t->rows[i].offset == offsetof(EntityState, typeData[8]) && rng.Chance(50)) {
      deltatest::SetCanonical(rng, &t->rows[i], &now, typeChanged ? nullptr : &old, false, time);
    }
  }
  bool exact = (now.eType == ET_PLAYER || now.eType == ET_AGENT) && (now.typeData[8] & 1);
  for (int i = 1; i < t->rowCount; i++) {
    const NetField* f = &t->rows[i];
    if (f->offset == offsetof(EntityState, typeData[8]) || f->offset == offsetof(EntityState, linkWord)) continue;
    // Some kinds can carry only values within reach of the one they are coded against. Where the
    // coder uses 0 in place of the old value, the new value must be drawn against 0 as well, which
    // the null pointer asks for.
    bool zeroOld = typeChanged || (positionForce && MSG_IsPositionKind(f));
    // Rows the writer may send unchanged carry fresh values.
    bool forced = (positionForce && MSG_IsPositionKind(f)) || (typeChanged && f->kind == NETF_ORIGIN_X) ||
                  (typeChanged && (f->kind == NETF_ORIGIN_Y || f->kind == NETF_ORIGIN_Z));
    if (forced || rng.Chance(30)) deltatest::SetCanonical(rng, f, &now, zeroOld ? nullptr : &old, exact, time);
  }
  KeepKnownTrajectoryTypes(&now);
  // A duration means something only to the trajectory types that use one; a missile at rest
  // has no trajectory delta.
  for (Trajectory EntityState::*tr : {&EntityState::pos, &EntityState::apos}) {
    // Runs after the laws were masked, since masking can change whether a duration is used: 15
    // becomes 7, which has one. For laws without one the old duration is put back, so no
    // difference exists that the message would not carry.
    uint32_t type = (now.*tr).trType;
    if (type != 3 && type != 4 && type != 7 && type != 8 && type != 11) (now.*tr).trDuration = (old.*tr).trDuration;
    if (now.eType == ET_MISSILE && type == 0) {
      for (int k = 0; k < 3; k++) (now.*tr).trDelta[k] = (old.*tr).trDelta[k];
    }
  }
  p.now = now;
  return p;
}

TEST(MsgEntityRoundTrip, RandomEntitiesAgainstRandomOldStatesReadBackIdentical) {
  deltatest::InstallAnimClasses();
  // Coordinates out of reach of a small step are coded from this base. The reader gets it through
  // the shared setting, the writer through ctx.originBase, and the two must be equal.
  const float base[3] = {120.0f, -340.0f, 17.0f};
  MSG_SetClientOriginBase(base);
  Rng rng(22);
  int compared = 0;
  for (int list = 0; list < 500; list++) {
    SnapshotWriteContext ctx = {};
    std::memcpy(ctx.originBase, base, sizeof(base));
    int time = 1000 + static_cast<int>(rng.Below(100000));
    Pair pairs[8];
    // The first number is at most 99 and grows by at most 240 seven times, so the eighth is at
    // most 1779. The list stays ascending and below the end mark.
    int number = static_cast<int>(rng.Below(100));
    Wire w;
    MSG_ClearLastEntityNum(&w.msg);
    for (Pair& p : pairs) {
      p = RandomPair(rng, number, time);
      if (p.now.eType == ET_PLAYER && rng.Chance(30)) {
        int client = p.now.clientNum;
        // clientNum is a random signed value at this point, so it is checked before it indexes
        // eventForce.
        if (client >= 0 && client < MSG_MAX_CLIENTS) ctx.eventForce[client][rng.Below(4)] = 1;
      }
      // Forced, because a pair may turn out equal. It would otherwise be skipped, and the reading
      // loop below expects a number for each of the eight.
      MSG_WriteDeltaEntityEntry(&ctx, &w.msg, 0, 0, time, &p.writerOld, &p.now, true);
      ASSERT_FALSE(w.msg.overflowed) << "list " << list << " type " << int(p.now.eType) << " from " << int(p.writerOld.eType) << " number " << p.now.number << " anim " << std::hex << p.now.animWord;
      number += 1 + static_cast<int>(rng.Chance(50) ? 0 : rng.Below(240));
    }
    MSG_WriteEntityIndex(&w.msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
    ASSERT_FALSE(w.msg.overflowed);
    NetMsg r = w.Reader();
    MSG_ClearLastEntityNum(&r);
    for (const Pair& p : pairs) {
      EntityState out;
      ASSERT_EQ(MSG_ReadEntityIndex(&r, MSG_ENTITY_NUM_BITS), p.now.number);
      ASSERT_EQ(MSG_ReadDeltaEntity(&r, time, &p.readerOld, &out, p.now.number, p.baseline), 0);
      ASSERT_FALSE(r.overflowed) << "list " << list << " entity " << p.now.number;
      // Comparing row by row first lets a failure name the row and the type. The memcmp after it
      // covers the bytes that no row describes.
      for (int i = 0; i < MSG_GetEntityFieldTable(p.now.eType)->rowCount; i++) {
        const NetField* f = &MSG_GetEntityFieldTable(p.now.eType)->rows[i];
        ASSERT_EQ(deltatest::Raw(&out, f), deltatest::Raw(&p.now, f))
            << "list " << list << " type " << int(p.now.eType) << " from " << int(p.writerOld.eType) << " row " << i << " " << f->name;
      }
      ASSERT_EQ(std::memcmp(&out, &p.now, sizeof(out)), 0) << "list " << list;
      compared++;
    }
    EXPECT_EQ(MSG_ReadEntityIndex(&r, MSG_ENTITY_NUM_BITS), MSG_ENTITY_NONE);
  }
  // 500 lists of 8 entities; a loop that ended early would show here.
  EXPECT_EQ(compared, 4000);
  MSG_SetClientOriginBase(nullptr);
  deltatest::RemoveAnimClasses();
}

// A recorded coding issued again must leave what the coder leaves writing directly, wherever the
// message stands: bit fields fill the bit byte in use and whole bytes go to the end.
TEST(MsgWriteRecording, RecordedEntityDeltasReplayAsTheDirectWriteAtEveryPosition) {
  deltatest::InstallAnimClasses();
  struct Position {
    const char* name;
    void (*write)(NetMsg*);
  };
  const Position positions[] = {
      {"an empty message", [](NetMsg*) {}},
      {"1 bit in use", [](NetMsg* m) { MSG_WriteBit1(m); }},
      {"3 bits in use", [](NetMsg* m) { MSG_WriteBits(m, 5, 3); }},
      {"7 bits in use", [](NetMsg* m) { MSG_WriteBits(m, 0x55, 7); }},
      {"a full bit byte", [](NetMsg* m) { MSG_WriteBits(m, 0xA5, 8); }},
      {"a byte after the bit byte", [](NetMsg* m) { MSG_WriteBits(m, 3, 2); MSG_WriteByte(m, 0x5A); }},
      {"a long after 6 bits", [](NetMsg* m) { MSG_WriteBits(m, 0x2A, 6); MSG_WriteLong(m, 0x01020304); }},
  };
  const float base[3] = {120.0f, -340.0f, 17.0f};
  Rng rng(37);
  for (int k = 0; k < 300; k++) {
    const int time = 1000 + static_cast<int>(rng.Below(100000));
    const Pair p = RandomPair(rng, static_cast<int>(rng.Below(2000)), time);
    const bool force = rng.Chance(30);
    // Chooses between the one-bit form of the number and the longer ones. All messages of a round
    // must start with the same last number, or the recorded operations would differ from the
    // direct write.
    const int lastRef = rng.Chance(50) ? p.now.number - 1 : -1;
    SnapshotWriteContext ctx = {};
    std::memcpy(ctx.originBase, base, sizeof(base));
    MsgWriteOp ops[1024];
    MsgWriteLog log{ops, 1024, 0, false};
    NetMsg recording;
    MSG_InitRecording(&recording, &log);
    recording.lastEntityRef = lastRef;
    // The writer changes its context while coding, so the recording and each direct write get a
    // fresh copy of the same start.
    SnapshotWriteContext recordCtx = ctx;
    MSG_WriteDeltaEntityEntry(&recordCtx, &recording, 0, 0, time, &p.writerOld, &p.now, force);
    ASSERT_FALSE(recording.overflowed) << k;
    EXPECT_EQ(recording.cursize, 0) << "a recording writes no byte";
    MsgWriteOp joined[1024];
    // Joining works in place on the array. A copy keeps the operations as recorded, so both forms
    // can be replayed and compared.
    std::memcpy(joined, ops, sizeof(MsgWriteOp) * static_cast<size_t>(log.count));
    const int joinedCount = MSG_JoinBitWrites(joined, log.count);
    EXPECT_LE(joinedCount, log.count);
    for (const Position& at : positions) {
      Wire direct, replayed, joinedReplay;
      for (Wire* w : {&direct, &replayed, &joinedReplay}) {
        at.write(&w->msg);
        w->msg.lastEntityRef = lastRef;
      }
      SnapshotWriteContext directCtx = ctx;
      MSG_WriteDeltaEntityEntry(&directCtx, &direct.msg, 0, 0, time, &p.writerOld, &p.now, force);
      MSG_ReplayWrites(&replayed.msg, ops, log.count);
      MSG_ReplayWrites(&joinedReplay.msg, joined, joinedCount);
      // Bytes alone would not show where the next bits go. Writing 5 bits, a byte and another bit
      // to all three messages makes a difference in the open bit byte or in the end position
      // visible in the comparison.
      for (Wire* w : {&direct, &replayed, &joinedReplay}) {
        MSG_WriteBits(&w->msg, 0x13, 5);
        MSG_WriteByte(&w->msg, 0xC3);
        MSG_WriteBit1(&w->msg);
      }
      for (const Wire* w : {&replayed, &joinedReplay}) {
        const char* form = w == &replayed ? " as recorded" : " joined";
        ASSERT_EQ(w->msg.cursize, direct.msg.cursize) << k << " after " << at.name << form;
        ASSERT_EQ(w->Bits(), direct.Bits()) << k << " after " << at.name << form;
        ASSERT_EQ(std::memcmp(w->buffer.data(), direct.buffer.data(), static_cast<size_t>(direct.msg.cursize)), 0)
            << k << " after " << at.name << form;
      }
    }
  }
  deltatest::RemoveAnimClasses();
}

// logged is the number of operations kept. The string case keeps the bit written before it, and
// the last case keeps the 4 bytes that fit while the fifth overflows the recording without raising
// the count. A log from an overflowed recording therefore holds just the beginning of what was
// asked for.
TEST(MsgWriteRecording, WritesTheLogCannotHoldOverflowTheRecording) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
    int logged;
  };
  const Case cases[] = {
      {"a string", [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteString(m, "x"); }, 1},
      {"a data block", [](NetMsg* m) { MSG_WriteData(m, "ab", 2); }, 0},
      {"a 64-bit value", [](NetMsg* m) { MSG_WriteInt64(m, 1); }, 0},
      {"a long text", [](NetMsg* m) { MSG_WriteLongString(m, "x"); }, 0},
      {"one write past the capacity", [](NetMsg* m) { for (int i = 0; i < 5; i++) MSG_WriteByte(m, i); }, 4},
  };
  for (const Case& c : cases) {
    MsgWriteOp ops[4];
    MsgWriteLog log{ops, 4, 0, false};
    NetMsg recording;
    MSG_InitRecording(&recording, &log);
    c.write(&recording);
    EXPECT_TRUE(recording.overflowed) << c.name;
    EXPECT_EQ(log.count, c.logged) << c.name;
  }
}

}  // namespace
