// Field kinds on the wire: the costs the coding rules give, what arrives, field-index steps,
// the generic state delta and the values a reader or writer must refuse.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "msg_delta_support.h"
#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

namespace {

using deltatest::Wire;

// Stands in for a game state with one member for each storage form that the rows below need, so a
// field kind can be tested on its own, away from the real tables.
struct Probe {
  uint32_t u;
  float f;
  int32_t i;
  int16_t s;
  uint8_t b;
  uint8_t pad;
  EntityEventSlot ev;
};

// In these rows the first number is the member's size in bytes, negative for signed members, and
// the second selects the coding. 10 and -16 are plain fields of that many bits, the minus asking
// for sign extension on reading.
constexpr NetField kFloat = NF(Probe, f, 4, 0, 0);
constexpr NetField kTime = NF(Probe, i, -4, -97, 0);
constexpr NetField kEntity = NF(Probe, s, -2, -96, 0);
constexpr NetField kAngle16Delta = NF(Probe, f, 4, -100, 0);
constexpr NetField kAngle16 = NF(Probe, f, 4, -87, 0);
constexpr NetField kAngle12 = NF(Probe, f, 4, -79, 0);
constexpr NetField kFlags29 = NF(Probe, u, 4, -98, 0);
constexpr NetField kColor = NF(Probe, i, -4, -85, 0);
constexpr NetField kCoordX = NF(Probe, f, 4, -83, 0);
constexpr NetField kMsec50 = NF(Probe, i, -4, -103, 0);
constexpr NetField kMsec250 = NF(Probe, i, -4, -102, 0);
constexpr NetField kBits10 = NF(Probe, u, 4, 10, 0);
constexpr NetField kSigned16 = NF(Probe, i, -4, -16, 0);
constexpr NetField kSmallDelta = NF(Probe, i, -4, -76, 0);
constexpr NetField kIncrement = NF(Probe, i, -4, -75, 0);
constexpr NetField kOffset10 = NF(Probe, i, -4, -67, 0);
constexpr NetField kPacked = NF(Probe, u, 4, -110, 0);
constexpr NetField kSmallFloat = NF(Probe, f, 4, -99, 0);
constexpr NetField kWholeFloat = NF(Probe, f, 4, -89, 0);
constexpr NetField kTenths = NF(Probe, f, 4, -86, 0);
constexpr NetField kBits9 = NF(Probe, u, 4, -84, 0);
constexpr NetField kAnim = NF(Probe, u, 4, -107, 0);
constexpr NetField kEvent = NF(Probe, ev, 8, -94, 0);
constexpr NetField kByte = NF(Probe, b, 1, -77, 0);

// Gives the bit pattern of a float, so the tables can hold floats and integers in one column and
// tell -0 from 0 or one NaN from another, which a float comparison cannot.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// One field coded against from, without its index step; false when it counted as unchanged.
bool WriteField(Wire* w, const Probe& from, const Probe& to, const NetField* row, int time = 0) {
  // A fresh context has a zero originBase, which agrees with the zero base in ReadField. last
  // starts at -1, as at the beginning of a delta, and the row is index 0.
  SnapshotWriteContext ctx = {};
  int last = -1;
  return MSG_WriteDeltaField(&ctx, &w->msg, time, &from, &to, row, 0, false, true, &last, 3, false, false);
}

// Reads it back into a copy of from.
Probe ReadField(const Wire& w, const Probe& from, const NetField* row, NetMsg* r, int time = 0) {
  *r = w.Reader();
  Probe out = from;
  const float base[3] = {};
  MSG_ReadDeltaField(r, time, &from, &out, row, false, base);
  return out;
}

// from, to and arrives are raw member bits, placed and fetched through the row. arrives can differ
// from to, because several kinds round, mask or cut off what they send.
struct FieldCase {
  const char* name;
  const NetField* row;
  uint32_t from;
  uint32_t to;
  int bits;           // cost of the value; 0: the field counts as unchanged
  uint32_t arrives;   // the member after reading
};

// At 1000, the time 745 is 255 back and fits the 8-bit form, while 744 is 256 back and does not.
constexpr int kTimeNow = 1000;

// Costs from the coding rules, worked out by hand: flag bits, then the form's width.
const FieldCase kFieldCases[] = {
    {"float 5 to 6 in the 13-bit form", &kFloat, F(5.0f), F(6.0f), 15, F(6.0f)},
    {"float 5 to 5.5 in the 32-bit form", &kFloat, F(5.0f), F(5.5f), 34, F(5.5f)},
    {"float to 0", &kFloat, F(5.0f), F(0.0f), 2, F(0.0f)},
    {"float to -0 arrives as -0", &kFloat, F(5.0f), F(-0.0f), 2, F(-0.0f)},
    {"float from 10000 takes 32 bits", &kFloat, F(10000.0f), F(7.0f), 34, F(7.0f)},
    {"float NaN pattern exact", &kFloat, F(1.0f), 0x7FC01234u, 34, 0x7FC01234u},
    {"time 255 before now in 8 bits", &kTime, 0, 745, 9, 745},
    {"time 256 before now in 32 bits", &kTime, 0, 744, 33, 744},
    {"time after now in 32 bits", &kTime, 0, 1001, 33, 1001},
    {"entity: the world", &kEntity, 5, 2046, 1, 2046},
    {"entity: 0", &kEntity, 5, 0, 2, 0},
    {"entity: none", &kEntity, 5, 2047, 13, 2047},
    {"angle delta: 1 degree is a table step", &kAngle16Delta, F(0.0f), F(1.0f), 5, F(182 * 0.005493164f)},
    {"angle delta: 20 degrees in 12 bits", &kAngle16Delta, F(0.0f), F(20.0f), 15, F(3641 * 0.005493164f)},
    {"angle delta: 30 degrees absolute", &kAngle16Delta, F(0.0f), F(30.0f), 18, F(5461 * 0.005493164f)},
    {"angle delta: step down", &kAngle16Delta, F(10.0f), F(8.0f), 5, F(1456 * 0.005493164f)},
    {"angle delta: same units", &kAngle16Delta, F(10.0f), F(10.0002f), 0, 0},
    {"angle absolute", &kAngle16, F(0.0f), F(-90.0f), 16, F(-16384 * 0.005493164f)},
    {"angle12 quarter turn", &kAngle12, F(0.0f), F(90.0f), 14, F(1024 * 0.08791209f)},
    {"angle12 below zero wraps", &kAngle12, F(0.0f), F(-90.0f), 14, F(3071 * 0.08791209f)},
    {"flags29: one flag toggled", &kFlags29, 0x10, 0x11, 6, 0x11},
    {"flags29: bit 30 alone is no change", &kFlags29, 0x10, 0x40000010, 0, 0},
    {"flags29: two flags, top bits dropped", &kFlags29, 0x10, 0xE0000003, 30, 0x3},
    {"colour: alpha 255 to 0 toggles", &kColor, 0xFF102030, 0x00102030, 1, 0x00102030},
    {"colour: alpha only", &kColor, 0xFF102030, 0x80102030, 7, 0x80102030},
    {"colour: alpha low bits are no change", &kColor, 0x80102030, 0x87102030, 0, 0},
    {"colour: all channels", &kColor, 0xFF102030, 0x40302010, 31, 0x40302010},
    {"coord: 63 whole units in 8 bits", &kCoordX, F(100.7f), F(163.2f), 8, F(163.0f)},
    {"coord: 64 whole units in 17 bits", &kCoordX, F(100.7f), F(164.2f), 17, F(164.0f)},
    {"coord: same whole part is no change", &kCoordX, F(100.2f), F(100.9f), 0, 0},
    {"msec50: 750 in 5 bits", &kMsec50, 0, 750, 5, 750},
    {"msec50: 800 in 17 bits", &kMsec50, 0, 800, 17, 800},
    {"msec250: 3750 in 5 bits", &kMsec250, 0, 3750, 5, 3750},
    {"bits: zero in one bit", &kBits10, 77, 0, 1, 0},
    {"bits: 2 low bits and a byte", &kBits10, 77, 1000, 11, 1000},
    {"signed bits sign-extend", &kSigned16, 5, static_cast<uint32_t>(-300), 17, static_cast<uint32_t>(-300)},
    {"small delta +3", &kSmallDelta, 40, 43, 5, 43},
    {"small delta by the low byte", &kSmallDelta, 0x1234, 0x12F0, 9, 0x12F0},
    {"increment +16", &kIncrement, 40, 56, 6, 56},
    {"increment back by the low byte", &kIncrement, 40, 30, 9, 30},
    {"offset -10", &kOffset10, 0, static_cast<uint32_t>(-10), 5, static_cast<uint32_t>(-10)},
    {"packed 4-2-4: low parts only", &kPacked, 0x3C5, 0x3CA, 8, 0x3CA},
    {"packed 4-2-4: bits above 9 dropped", &kPacked, 0x005, 0xC05 | 0x040, 6, 0x045},
    {"small float: 0", &kSmallFloat, F(3.0f), F(0.0f), 1, F(0.0f)},
    {"small float: whole in 12 bits", &kSmallFloat, F(3.0f), F(-7.0f), 14, F(-7.0f)},
    {"small float: -0 in 32 bits", &kSmallFloat, F(3.0f), F(-0.0f), 34, F(-0.0f)},
    {"whole float: whole in 13 bits", &kWholeFloat, F(3.0f), F(4095.0f), 14, F(4095.0f)},
    {"whole float: fraction in 32 bits", &kWholeFloat, F(3.0f), F(0.25f), 33, F(0.25f)},
    {"tenths: 6.3", &kTenths, F(0.0f), F(6.3f), 6, F(6.3f)},
    {"bits9 keeps 9 bits", &kBits9, 0, 0x3FF, 9, 0x1FF},
    {"anim form 0, both parts", &kAnim, 0, (0x123u << 11) | (0x45u << 1), 25, (0x123u << 11) | (0x45u << 1)},
    {"anim form 1, class without animations", &kAnim, 0, 1 | (5u << 13), 6, 1 | (5u << 13)},
    {"byte", &kByte, 1, 200, 8, 200},
};

TEST(MsgDeltaField, CostsAndArrivesAsItsKindCodesIt) {
  for (const FieldCase& c : kFieldCases) {
    Probe from = {}, to = {};
    deltatest::SetRaw(&from, c.row, c.from);
    deltatest::SetRaw(&to, c.row, c.to);
    Wire w;
    bool wrote = WriteField(&w, from, to, c.row, kTimeNow);
    EXPECT_FALSE(w.msg.overflowed) << c.name;
    // An unchanged field returns false and writes nothing, so there is nothing to read back and
    // the case ends here.
    if (c.bits == 0) {
      EXPECT_FALSE(wrote) << c.name;
      EXPECT_EQ(w.Bits(), 0) << c.name;
      continue;
    }
    EXPECT_TRUE(wrote) << c.name;
    EXPECT_EQ(w.Bits(), c.bits) << c.name;
    NetMsg r;
    Probe out = ReadField(w, from, c.row, &r, kTimeNow);
    EXPECT_FALSE(r.overflowed) << c.name;
    EXPECT_EQ(deltatest::Raw(&out, c.row), c.arrives) << c.name;
  }
}

// Coded against 0, the reader's own old value does not enter.
TEST(MsgDeltaField, CodedAgainstZeroIgnoresTheOldValue) {
  // The step from 12 to 13 is 1; added to the reader's -400 it would give -399. The result 13
  // shows that neither side used its old value.
  Probe from = {}, to = {}, otherOld = {};
  from.f = 12.0f;
  to.f = 13.0f;
  otherOld.f = -400.0f;
  Wire w;
  SnapshotWriteContext ctx = {};
  int last = -1;
  // The two flags have opposite senses. The writer's false before &last, true in WriteField, means
  // the old value is not used, and it goes with the reader's true below. Giving both sides the
  // same value would make them disagree.
  MSG_WriteDeltaField(&ctx, &w.msg, 0, &from, &to, &kFloat, 0, false, false, &last, 3, false, false);
  NetMsg r = w.Reader();
  Probe out = otherOld;
  const float base[3] = {};
  MSG_ReadDeltaField(&r, 0, &otherOld, &out, &kFloat, true, base);
  EXPECT_EQ(out.f, 13.0f);
}

// A message may choose a whole-number form whatever the reader's old value: with an old value
// far outside the form's range the sum must still be defined (x = 0 gives the old whole part).
TEST(MsgDeltaField, WholeNumberFormsReadAgainstAnyOldValue) {
  for (const NetField* row : {&kFloat, &kWholeFloat, &kSmallFloat}) {
    for (float old : {2147483520.0f, -2.1e9f, 3.0e38f}) {
      Wire w;
      // kWholeFloat has no zero flag, so this leading bit must be left out for it or all later
      // bits would be read one place off.
      if (row != &kWholeFloat) MSG_WriteBit1(&w.msg);  // not zero
      MSG_WriteBit0(&w.msg);                           // the whole-number form
      // The whole number is split into a few low bits and one byte: 4 + 8 = 12 bits for
      // kSmallFloat, 5 + 8 = 13 for the other two.
      MSG_WriteBits(&w.msg, 0, row == &kSmallFloat ? 4 : 5);
      MSG_WriteByte(&w.msg, 0);
      Probe from = {};
      from.f = old;
      NetMsg r;
      Probe out = ReadField(w, from, row, &r);
      // Expected through the coder's own MSG_Trunc32, because 3.0e38 does not fit an int and a
      // plain cast of it would be undefined.
      EXPECT_EQ(out.f, static_cast<float>(MSG_Trunc32(old))) << row->bits << " " << old;
    }
  }
}

// The move from 2900 to 3100 is 200 whole units, beyond the 63 of the short form, so the long form
// is used. Writer and reader take the same base, one from the context and the other as an
// argument.
TEST(MsgDeltaField, CoordinatesOutsideTheStepUseTheOriginBase) {
  const float base[3] = {3000.5f, 0.0f, 0.0f};
  Probe from = {}, to = {};
  from.f = 2900.0f;
  to.f = 3100.0f;
  SnapshotWriteContext ctx = {};
  std::memcpy(ctx.originBase, base, sizeof(base));
  Wire w;
  int last = -1;
  MSG_WriteDeltaField(&ctx, &w.msg, 0, &from, &to, &kCoordX, 0, false, true, &last, 3, false, false);
  NetMsg r = w.Reader();
  Probe out = from;
  MSG_ReadDeltaField(&r, 0, &from, &out, &kCoordX, false, base);
  EXPECT_EQ(out.f, 3100.0f);
}

// 0 means that the type has no parameter, and -1 that the type does not exist. 182 is the last
// valid type and 183 the first one outside, so a caller must test for -1 before using the result
// as a width.
TEST(MsgDeltaField, EventParameterWidthsFollowTheEventType) {
  struct Case {
    uint32_t type;
    int width;
  };
  const Case cases[] = {{0, 0}, {2, 7}, {3, 14}, {11, 2}, {39, 6}, {41, 8}, {71, 11}, {111, 9},
                        {149, 15}, {164, 19}, {165, 22}, {166, 30}, {177, 31}, {178, 3},
                        {179, 32}, {182, 0}, {183, -1}, {255, -1}};
  for (const Case& c : cases) EXPECT_EQ(MSG_EventParmBits(c.type), c.width) << c.type;
}

struct EventCase {
  const char* name;
  EntityEventSlot from;
  EntityEventSlot to;
  int bits;
  EntityEventSlot arrives;
};

// A flag tells whether the type is new. The same type is followed by the parameter in its width. A
// new type takes 8 bits, then another flag for whether the parameter changed, except for types
// without a parameter, which have no second flag. In the last case 0x4001 loses its top bit to the
// 14-bit width and arrives as 1.
TEST(MsgDeltaField, EventsSendTypeAndParameterByWhatChanged) {
  const EventCase cases[] = {
      {"same type, new parameter", {2, 5}, {2, 100}, 1 + 7, {2, 100}},
      {"new type, same parameter", {41, 9}, {77, 9}, 1 + 8 + 1, {77, 9}},
      {"new type and parameter", {41, 9}, {77, 10}, 1 + 8 + 1 + 8, {77, 10}},
      {"type without a parameter drops it", {41, 9}, {1, 0}, 1 + 8, {1, 0}},
      {"179 carries all 32 bits", {0, 0}, {179, 0xDEADBEEF}, 1 + 8 + 1 + 32, {179, 0xDEADBEEF}},
      {"parameter masked to its width", {3, 0}, {3, 0x4001}, 1 + 14, {3, 0x0001}},
  };
  for (const EventCase& c : cases) {
    Probe from = {}, to = {};
    from.ev = c.from;
    to.ev = c.to;
    Wire w;
    WriteField(&w, from, to, &kEvent);
    EXPECT_EQ(w.Bits(), c.bits) << c.name;
    NetMsg r;
    Probe out = ReadField(w, from, &kEvent, &r);
    EXPECT_FALSE(r.overflowed) << c.name;
    EXPECT_EQ(out.ev.event, c.arrives.event) << c.name;
    EXPECT_EQ(out.ev.parm, c.arrives.parm) << c.name;
  }
}

// Values that would index a table outside its range: the writer refuses to send them (its
// message overflows), the reader refuses them (the message is discarded).
TEST(MsgDeltaField, WriterRefusesEventTypesAndAnimationsOutsideTheirTables) {
  // The animation classes are shared state that the coder looks up for the width and range of
  // index and variant. They are installed for this test and removed at its end, so that other
  // tests run without them.
  deltatest::InstallAnimClasses();
  struct Case {
    const char* name;
    const NetField* row;
    Probe to;
  };
  Probe badEvent = {};
  badEvent.ev = {183, 0};
  Probe badIndex = {};
  // In this form bit 0 is set, the index starts at bit 1, the variant at bit 8 and the class at
  // bit 13. Valid indices of class 1 are 0 to 4, so 5 is the first one outside.
  badIndex.u = 1 | (1u << 13) | (5u << 1);  // class 1 has 5 animations
  Probe badVariant = {};
  badVariant.u = 1 | (1u << 13) | (1u << 1) | (2u << 8);  // its animation 1 has 2 variants
  const Case cases[] = {{"event type 183", &kEvent, badEvent}, {"animation 5 of 5", &kAnim, badIndex},
                        {"variant 2 of 2", &kAnim, badVariant}};
  for (const Case& c : cases) {
    Wire w;
    WriteField(&w, Probe{}, c.to, c.row);
    EXPECT_TRUE(w.msg.overflowed) << c.name;
  }
  deltatest::RemoveAnimClasses();
}

// The messages are built by hand because the writer would not send such values. Field widths leave
// room beyond the valid range: class 1 has 5 animations in 3 bits, so 6 can be expressed. In the
// last case no index is sent at all and the old 50 is kept, which class 1 does not have, so the
// check has to cover kept values as well as received ones.
TEST(MsgDeltaField, ReaderRefusesEventTypesAndAnimationsOutsideTheirTables) {
  deltatest::InstallAnimClasses();
  struct Case {
    const char* name;
    const NetField* row;
    void (*write)(NetMsg*);
  };
  const Case cases[] = {
      {"event type 200", &kEvent, [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteByte(m, 200); }},
      {"event type 183", &kEvent, [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteByte(m, 183); }},
      {"animation 6 of class 1", &kAnim,
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBit1(m); MSG_WriteBits(m, 1, 4); MSG_WriteBit1(m); MSG_WriteBits(m, 6, 3); }},
      {"animation 100 of class 2", &kAnim,
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBit1(m); MSG_WriteBits(m, 2, 4); MSG_WriteBit1(m); MSG_WriteBits(m, 100, 7); }},
      {"variant 3 of 3", &kAnim,
       [](NetMsg* m) {
         MSG_WriteBit1(m); MSG_WriteBit1(m); MSG_WriteBits(m, 2, 4); MSG_WriteBit1(m); MSG_WriteBits(m, 4, 7);
         MSG_WriteBit1(m); MSG_WriteBits(m, 3, 2);
       }},
      {"old animation index outside the new class", &kAnim,
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBit1(m); MSG_WriteBits(m, 1, 4); MSG_WriteBit0(m); }},
  };
  for (const Case& c : cases) {
    Wire w;
    c.write(&w.msg);
    NetMsg r = w.Reader();
    Probe from = {};
    // Gives the reader an old word that is valid by itself, so the refusal comes from the message
    // or from its combination with this word.
    from.u = 1 | (2u << 13) | (50u << 1);  // class 2, animation 50
    Probe out = from;
    const float base[3] = {};
    MSG_ReadDeltaField(&r, 0, &from, &out, c.row, false, base);
    EXPECT_TRUE(r.overflowed) << c.name;
  }
  deltatest::RemoveAnimClasses();
}

TEST(MsgDeltaField, AnimationWordsOfClassesWithAnimationsRoundTrip) {
  // Widths come from the installed classes and have room for the count itself, not just the
  // highest index: 4 variants take 3 bits and 3 variants take 2. In the second case class and
  // index cost one bit each and are taken from the old word, yet the whole word must come back
  // equal.
  deltatest::InstallAnimClasses();
  struct Case {
    uint32_t from;
    uint32_t to;
    int bits;
  };
  const Case cases[] = {
      // form, class flag + 4, index flag + bits for 5 (3), variant flag + bits for 4 variants (3)
      {0, 1 | (1u << 13) | (3u << 1) | (2u << 8), 1 + 5 + 4 + 4},
      // class and index unchanged, variant changed: bits for 3 variants (2)
      {1 | (2u << 13) | (9u << 1), 1 | (2u << 13) | (9u << 1) | (1u << 8), 1 + 1 + 1 + 3},
  };
  for (const Case& c : cases) {
    Probe from = {}, to = {};
    from.u = c.from;
    to.u = c.to;
    Wire w;
    WriteField(&w, from, to, &kAnim);
    EXPECT_EQ(w.Bits(), c.bits) << std::hex << c.to;
    NetMsg r;
    EXPECT_EQ(ReadField(w, from, &kAnim, &r).u, c.to);
  }
  deltatest::RemoveAnimClasses();
}

// A step of 1 is a single 1 bit. Otherwise a 0 bit is followed by chunks that add up to step - 1,
// and a full chunk means that another follows. For width 3, step 20 leaves 19 = 7 + 7 + 5 and
// costs 1 + 9 bits. Step 8 leaves exactly 7, so an extra chunk of 0 has to close it, which makes 7
// bits. With width 1 this comes down to one bit for each unit.
TEST(MsgDeltaIndexSteps, CostUnaryOrInChunks) {
  struct Case {
    int width;
    int step;
    int bits;
  };
  const Case cases[] = {
      {1, 1, 1}, {1, 5, 5}, {3, 1, 1}, {3, 2, 4}, {3, 7, 4}, {3, 8, 7}, {3, 20, 10},
      {4, 15, 5}, {4, 16, 9}, {4, 247, 1 + 4 * 17},
  };
  for (const Case& c : cases) {
    Wire w;
    MSG_WriteIndexStep(&w.msg, c.step, c.width);
    EXPECT_EQ(w.Bits(), c.bits) << c.width << "/" << c.step;
    NetMsg r = w.Reader();
    EXPECT_EQ(MSG_ReadIndexStep(&r, c.width, 1000), c.step) << c.width << "/" << c.step;
  }
}

TEST(MsgDeltaIndexSteps, ReaderStopsAtItsLimitAndAtTheEnd) {
  Wire w;
  MSG_WriteIndexStep(&w.msg, 30, 3);
  NetMsg r = w.Reader();
  // The limit is the highest step accepted, and a step of 30 against 29 gives -1. Callers pass
  // what is left of their table, so a result of -1 must be checked before it is used to move on.
  EXPECT_EQ(MSG_ReadIndexStep(&r, 3, 29), -1);
  // Chunks of all ones up to the end of the message.
  uint8_t ones[8];
  std::memset(ones, 0xFE, sizeof(ones));
  NetMsg m;
  MSG_InitReadOnly(&m, ones, sizeof(ones));
  MSG_BeginReading(&m);
  // Bits are taken from the low end of a byte, so 0xFE starts with a 0 and then a 1. With chunks
  // of one bit that is already a complete step of 2.
  EXPECT_EQ(MSG_ReadIndexStep(&m, 1, 1 << 20), 2);
  NetMsg n;
  uint8_t allOnes[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  MSG_InitReadOnly(&n, allOnes, sizeof(allOnes));
  MSG_BeginReading(&n);
  // After the leading 0 there are 31 ones: ten full 3-bit chunks and one bit. No chunk ever ends
  // the step and the limit is far away, so it is the end of the message that stops the reader.
  EXPECT_EQ(MSG_ReadIndexStep(&n, 3, 1 << 20), -1);
}

// The generic delta over the client table: lc, unary steps, unsent rows from the old state.
TEST(MsgDeltaStruct, SendsOnlyChangedRowsUpToTheLastChanged) {
  const NetFieldTable& t = NetFieldTableList[NETF_TABLE_CLIENT];
  ClientState from = {}, to = {};
  to.csMember90 = 5;   // row 0
  to.csMember07 = 3;   // row 9
  // lc is one past the last changed row, so row 9 gives 10. The client table needs no snapshot
  // context, which is why null is passed here and to the writer.
  EXPECT_EQ(MSG_LastChangedField(nullptr, &from, &to, t.rowCount, t.rows), 10);
  Wire w;
  MSG_WriteDeltaStruct(nullptr, &w.msg, 0, &from, &to, false, 9, t.rowCount, t.rows, 1, false, false);
  // changed flag, lc in 7 bits, step 1 + value (flag + 2 bits + 2 bytes of 18), step 9 + value
  EXPECT_EQ(w.Bits(), 1 + 7 + 1 + 19 + 9 + 12);
  ClientState out = {};
  // The reader must overwrite this with the old state's 0. Were out merely patched with the rows
  // that arrived, 44 would survive.
  out.csMember91 = 44;  // not in the delta: copied from old
  NetMsg r = w.Reader();
  const float base[3] = {};
  MSG_ReadDeltaStruct(&r, 0, &from, &out, t.rowCount, t.rows, 1, false, base);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(out.csMember90, 5);
  EXPECT_EQ(out.csMember07, 3);
  EXPECT_EQ(out.csMember91, 0);

  Wire none;
  MSG_WriteDeltaStruct(nullptr, &none.msg, 0, &from, &from, false, -1, t.rowCount, t.rows, 1, false, false);
  // Equal states without force cost the single changed flag, with no lc and no steps.
  EXPECT_EQ(none.Bits(), 1);
}

TEST(MsgDeltaStruct, ReaderRefusesAnLcBeyondTheTable) {
  const NetFieldTable& t = NetFieldTableList[NETF_TABLE_CLIENT];
  Wire w;
  MSG_WriteBit1(&w.msg);
  // Seven bits can express an lc up to 127, more than the client table has rows. The reader must
  // compare it with the row count it was given before it walks the rows.
  MSG_WriteBits(&w.msg, 105, 7);
  MSG_WriteBit1(&w.msg);
  NetMsg r = w.Reader();
  ClientState from = {}, out = {};
  const float base[3] = {};
  MSG_ReadDeltaStruct(&r, 0, &from, &out, t.rowCount, t.rows, 1, false, base);
  EXPECT_TRUE(r.overflowed);
}

}  // namespace
