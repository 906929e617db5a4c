/*
 * Runs the script operators and casts directly on ScriptValue slots, without any byte code, and
 * checks the result, the script error and the balance of references. A binary operation writes its
 * result over the left operand and gives up the references both operands held, so a test releases
 * the left slot only when it ends as a string or vector. Operands built in a table hold live
 * references until their row runs, which is why the balance check comes after the loop. Rejected
 * operands end as undefined, while a division by zero raises the error and still leaves a typed
 * zero.
 */
#include "script/scr_operators.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "scr_test_support.h"

namespace {

using Op = void (*)(ScriptValue*, ScriptValue*);

// Adds the error-catching call for binary operators to the shared script fixture; the tests call
// unary operators and casts directly or through RaisesScriptError.
class OperatorTest : public ScriptTest {
 protected:
  // Runs a binary operation as script code would; true when it raised the script error.
  bool Apply(Op op, ScriptValue* a, ScriptValue* b) {
    // The operands are passed by pointer, so after an error the caller can still inspect what the
    // operator left in both slots.
    return RaisesScriptError([&] { op(a, b); });
  }
};

// Division of two integers gives a float, so 7 / 2 is 3.5 and not 3. The remainder takes the sign
// of the left operand: 7 % -2 is 1, -7 % 2 is -1.
TEST_F(OperatorTest, IntegerArithmetic) {
  // Sums and products wrap to 32 bits: 65536 * 65536 is 2^32, which leaves 0. Shift counts use
  // their low five bits: 33 acts as 1, -1 as 31, -31 as 1 and 32 as 0, so 256 >> 32 stays 256.
  // INT_MIN % -1 has its own row because the plain C++ expression overflows.
  const struct {
    const char* label;
    Op op;
    int32_t a, b;
    uint32_t type;  // of the result
    // Only one of the two expected values counts in a row: i for an integer result, f for a float
    // one. The other is a filler 0.
    int32_t i;
    float f;
  } cases[] = {
      {"7 / 2", Scr_OpDivide, 7, 2, VAR_FLOAT, 0, 3.5f},
      {"-7 / 2", Scr_OpDivide, -7, 2, VAR_FLOAT, 0, -3.5f},
      {"7 % -2", Scr_OpMod, 7, -2, VAR_INTEGER, 1, 0},
      {"-7 % 2", Scr_OpMod, -7, 2, VAR_INTEGER, -1, 0},
      {"INT_MIN % -1", Scr_OpMod, INT32_MIN, -1, VAR_INTEGER, 0, 0},
      {"INT_MIN % 3", Scr_OpMod, INT32_MIN, 3, VAR_INTEGER, -2, 0},
      {"max + 1 wraps", Scr_OpPlus, INT32_MAX, 1, VAR_INTEGER, INT32_MIN, 0},
      {"min - 1 wraps", Scr_OpMinus, INT32_MIN, 1, VAR_INTEGER, INT32_MAX, 0},
      {"65536 * 65536 wraps", Scr_OpMultiply, 65536, 65536, VAR_INTEGER, 0, 0},
      {"-3 * 5", Scr_OpMultiply, -3, 5, VAR_INTEGER, -15, 0},
      {"1 << 33", Scr_OpShiftLeft, 1, 33, VAR_INTEGER, 2, 0},
      {"1 << -1", Scr_OpShiftLeft, 1, -1, VAR_INTEGER, INT32_MIN, 0},
      {"-1 << 31", Scr_OpShiftLeft, -1, 31, VAR_INTEGER, INT32_MIN, 0},
      {"-8 >> 1", Scr_OpShiftRight, -8, 1, VAR_INTEGER, -4, 0},
      {"-8 >> -31", Scr_OpShiftRight, -8, -31, VAR_INTEGER, -4, 0},
      {"256 >> 32", Scr_OpShiftRight, 256, 32, VAR_INTEGER, 256, 0},
      {"12 & 10", Scr_OpBitAnd, 12, 10, VAR_INTEGER, 8, 0},
      {"12 | 10", Scr_OpBitOr, 12, 10, VAR_INTEGER, 14, 0},
      {"12 ^ 10", Scr_OpBitXor, 12, 10, VAR_INTEGER, 6, 0},
      {"3 < 4", Scr_OpLess, 3, 4, VAR_INTEGER, 1, 0},
      {"-1 > 0", Scr_OpGreater, -1, 0, VAR_INTEGER, 0, 0},
      {"4 <= 4", Scr_OpLessEqual, 4, 4, VAR_INTEGER, 1, 0},
      {"3 >= 4", Scr_OpGreaterEqual, 3, 4, VAR_INTEGER, 0, 0},
      {"5 == 5", Scr_OpEqual, 5, 5, VAR_INTEGER, 1, 0},
      {"5 != 5", Scr_OpNotEqual, 5, 5, VAR_INTEGER, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptValue a = Int(c.a), b = Int(c.b);
    EXPECT_FALSE(Apply(c.op, &a, &b));
    // Stops the test on a wrong type, since the type decides which union member may be read below.
    ASSERT_EQ(a.type, c.type);
    if (c.type == VAR_INTEGER) {
      EXPECT_EQ(a.u.intValue, c.i);
    } else {
      EXPECT_EQ(a.u.floatValue, c.f);
    }
  }
}

// The zero result keeps the type the operation would have given: float for a division, even of two
// integers, and integer for a remainder.
TEST_F(OperatorTest, DivisionAndRemainderByZeroGiveZeroAndTheError) {
  const struct {
    const char* label;
    Op op;
    ScriptValue a, b;
    uint32_t type;
  } cases[] = {
      {"7 / 0", Scr_OpDivide, Int(7), Int(0), VAR_FLOAT},
      {"7.5 / 0.0", Scr_OpDivide, Float(7.5f), Float(0.0f), VAR_FLOAT},
      {"7.5 / 0", Scr_OpDivide, Float(7.5f), Int(0), VAR_FLOAT},
      {"7 % 0", Scr_OpMod, Int(7), Int(0), VAR_INTEGER},
  };
  // Each row is copied because the table is const and the operator overwrites its operands.
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(Apply(c.op, &c.a, &c.b));
    EXPECT_EQ(c.a.type, c.type);
    EXPECT_EQ(c.a.u.intValue, 0);  // 0 and 0.0 share the bits
  }
}

TEST_F(OperatorTest, MixedNumbersPromoteToFloat) {
  ScriptValue a = Int(1), b = Float(0.5f);
  Scr_OpPlus(&a, &b);
  EXPECT_EQ(a.type, VAR_FLOAT);
  // Exact comparison is fine here: 1, 0.5 and 1.5 all have exact binary forms.
  EXPECT_EQ(a.u.floatValue, 1.5f);
  // 0.1 + 0.2 is not 0.3 in binary, but equal within the tolerance.
  ScriptValue x = Float(0.1f), y = Float(0.2f), z = Float(0.3f);
  Scr_OpPlus(&x, &y);
  Scr_OpEqual(&x, &z);
  EXPECT_EQ(x.type, VAR_INTEGER);
  EXPECT_EQ(x.u.intValue, 1);
  // Bounds the tolerance from above: a difference of about 2e-6 must already count as unequal.
  ScriptValue p = Float(1.0f), q = Float(1.0f + 2e-6f);
  Scr_OpEqual(&p, &q);
  EXPECT_EQ(p.u.intValue, 0);
  // The integer is promoted, not the float cut down; the comparison is 3.0 > 2.5 and its result is
  // an integer again.
  ScriptValue i = Int(3), f = Float(2.5f);
  Scr_OpGreater(&i, &f);
  EXPECT_EQ(i.u.intValue, 1);
  ExpectBalanced();
}

// A number combines with each component for minus, multiply and divide, so (1, 2, 3) - 1 is (0, 1,
// 2). Plus accepts only another vector.
TEST_F(OperatorTest, VectorsTakeNumbersExceptInSums) {
  ScriptValue v = Vector(1, 2, 3), one = Int(1);
  EXPECT_TRUE(Apply(Scr_OpPlus, &v, &one));
  EXPECT_EQ(v.type, VAR_UNDEFINED);
  EXPECT_EQ(one.type, VAR_UNDEFINED);
  // Checked before the table below exists, because its vector operands would count as outstanding
  // references.
  ExpectBalanced("vector + 1 released both");

  const struct {
    const char* label;
    Op op;
    ScriptValue b;
    float x, y, z;
  } cases[] = {
      {"- 1", Scr_OpMinus, Int(1), 0, 1, 2},
      {"* 2.0", Scr_OpMultiply, Float(2.0f), 2, 4, 6},
      {"/ 2", Scr_OpDivide, Int(2), 0.5f, 1, 1.5f},
      {"+ (1, 1, 1)", Scr_OpPlus, Vector(1, 1, 1), 2, 3, 4},
      {"* (2, 0, -1)", Scr_OpMultiply, Vector(2, 0, -1), 2, 0, -3},
  };
  // Copying a row takes no new reference. The operator consumes the one the table made for a
  // vector operand, so each row may run only once.
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    ScriptValue a = Vector(1, 2, 3);
    EXPECT_FALSE(Apply(c.op, &a, &c.b));
    ASSERT_EQ(a.type, VAR_VECTOR);
    EXPECT_EQ(a.u.vectorValue[0], c.x);
    EXPECT_EQ(a.u.vectorValue[1], c.y);
    EXPECT_EQ(a.u.vectorValue[2], c.z);
    // The result is a vector held by the left slot, and nothing else will release it.
    Release(&a);
  }
  ExpectBalanced();
  // One zero component in the divisor spoils the whole result: x would be 4 / 1, yet all three
  // components come back as 0. The value is still a vector and must be released despite the error.
  ScriptValue a = Vector(4, 5, 6), b = Vector(1, 0, 1);
  EXPECT_TRUE(Apply(Scr_OpDivide, &a, &b));
  ASSERT_EQ(a.type, VAR_VECTOR);
  EXPECT_EQ(a.u.vectorValue[0], 0.0f);
  EXPECT_EQ(a.u.vectorValue[1], 0.0f);
  EXPECT_EQ(a.u.vectorValue[2], 0.0f);
  Release(&a);
  // Two separately made vectors are equal when their components match. The result is an integer,
  // so nothing is left to release.
  ScriptValue e1 = Vector(1, 2, 3), e2 = Vector(1, 2, 3);
  Scr_OpEqual(&e1, &e2);
  EXPECT_EQ(e1.u.intValue, 1);
  ExpectBalanced();
}

// The number or vector may stand on either side of the string; the joined text always lands in the
// left slot.
TEST_F(OperatorTest, StringsConcatenateWithPrintedValues) {
  const struct {
    const char* label;
    ScriptValue a, b;
    const char* text;
  } cases[] = {
      {"string + 5", String("ab"), Int(5), "ab5"},
      {"5 + string", Int(5), String("ab"), "5ab"},
      {"string + 1.5", String("x"), Float(1.5f), "x1.5"},
      {"string + vector", String("at "), Vector(1, -2, 0.5f), "at (1, -2, 0.5)"},
      {"string + string", String("left"), String("right"), "leftright"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(Apply(Scr_OpPlus, &c.a, &c.b));
    ASSERT_EQ(c.a.type, VAR_STRING);
    EXPECT_EQ(Text(c.a), c.text);
    // Only the joined string is released here; the operator has already given up both source
    // strings.
    Release(&c.a);
  }
  ExpectBalanced();
  // The combined size with its terminator may reach 8192, not pass it.
  ScriptValue fits = String(std::string(4095, 'a')), rest = String(std::string(4096, 'b'));
  // 4095 + 4096 characters and the terminator make exactly 8192, the largest size accepted.
  EXPECT_FALSE(Apply(Scr_OpPlus, &fits, &rest));
  EXPECT_EQ(SL_GetStringLen(fits.u.stringValue), 8191);
  Release(&fits);
  // One character more makes 8193 with the terminator, so the sum is refused and both strings are
  // released.
  ScriptValue big = String(std::string(4096, 'a')), big2 = String(std::string(4096, 'b'));
  EXPECT_TRUE(Apply(Scr_OpPlus, &big, &big2));
  EXPECT_EQ(big.type, VAR_UNDEFINED);
  ExpectBalanced();
}

// No conversion rescues these pairs: a string and a number join under plus but neither compare nor
// subtract, and remainder and bit operations take integers only.
TEST_F(OperatorTest, RejectedPairsReleaseBothOperands) {
  const uint32_t object = Scr_AllocObject();
  const struct {
    const char* label;
    Op op;
    ScriptValue a, b;
  } cases[] = {
      {"string == integer", Scr_OpEqual, String("5"), Int(5)},
      {"string - integer", Scr_OpMinus, String("5"), Int(1)},
      {"string + istring", Scr_OpPlus, String("a"), ScriptValue{{.stringValue = SL_GetString("b", 0)}, VAR_ISTRING}},
      {"float % integer", Scr_OpMod, Float(3.0f), Int(2)},
      {"float & integer", Scr_OpBitAnd, Float(3.0f), Int(2)},
      {"vector < vector", Scr_OpLess, Vector(1, 2, 3), Vector(1, 2, 3)},
      {"undefined == 0", Scr_OpEqual, ScriptValue{}, Int(0)},
      {"object + object", Scr_OpPlus, Object(object), Object(object)},
  };
  // The last row holds the object twice, so it needs a second reference beside the one from
  // allocation.
  Scr_AddRefToObject(object);
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(Apply(c.op, &c.a, &c.b));
    EXPECT_EQ(c.a.type, VAR_UNDEFINED);
    EXPECT_EQ(c.b.type, VAR_UNDEFINED);
  }
  // Both references were dropped by the rejected sum, so the object itself is gone.
  EXPECT_EQ(Scr_GetObjectTypeById(object), VAR_FREE);
  ExpectBalanced();
}

TEST_F(OperatorTest, EqualityOfIdsAndArrays) {
  ScriptValue s1 = String("same"), s2 = String("same");
  Scr_OpEqual(&s1, &s2);
  EXPECT_EQ(s1.u.intValue, 1);
  ScriptValue undefinedA{}, undefinedB{};
  Scr_OpEqual(&undefinedA, &undefinedB);
  EXPECT_EQ(undefinedA.u.intValue, 1);
  const uint32_t array = Scr_AllocArray();
  const uint32_t object = Scr_AllocObject();
  Scr_AddRefToObject(object);
  ScriptValue o1 = Object(object), o2 = Object(object);
  Scr_OpEqual(&o1, &o2);
  EXPECT_EQ(o1.u.intValue, 1);
  // An array compares only while errors are suppressed (a notify's match).
  Scr_AddRefToObject(array);
  ScriptValue a1 = Object(array), a2 = Object(array);
  EXPECT_TRUE(Apply(Scr_OpEqual, &a1, &a2));
  Scr_AddRefToObject(array);
  a1 = Object(array);
  a2 = Object(array);
  // This flag is global VM state. It goes back to 0 right after the call, or later tests would run
  // with errors suppressed.
  g_scrVm.errorsSuppressed = 1;
  EXPECT_FALSE(Apply(Scr_OpNotEqual, &a1, &a2));
  g_scrVm.errorsSuppressed = 0;
  EXPECT_EQ(a1.type, VAR_INTEGER);
  // The array is compared with itself, so "not equal" gives 0.
  EXPECT_EQ(a1.u.intValue, 0);
  ExpectBalanced();
}

TEST_F(OperatorTest, UnaryOperations) {
  ScriptValue i = Int(5);
  Scr_OpBitNot(&i);
  EXPECT_EQ(i.u.intValue, ~5);
  ScriptValue zero = Int(0), half = Float(0.5f), nothing = Float(0.0f);
  Scr_OpBoolNot(&zero);
  Scr_OpBoolNot(&half);
  Scr_OpBoolNot(&nothing);
  EXPECT_EQ(zero.u.intValue, 1);
  EXPECT_EQ(half.u.intValue, 0);
  EXPECT_EQ(nothing.u.intValue, 1);
  // Truncating -0.25 to an integer would give 0; the expected 1 shows that any nonzero float is
  // true.
  ScriptValue castTrue = Float(-0.25f);
  Scr_CastBool(&castTrue);
  EXPECT_EQ(castTrue.type, VAR_INTEGER);
  EXPECT_EQ(castTrue.u.intValue, 1);
  ScriptValue s = String("x");
  EXPECT_TRUE(RaisesScriptError([&] { Scr_OpBitNot(&s); }));
  EXPECT_EQ(s.type, VAR_UNDEFINED);

  const uint32_t array = Scr_AllocArray();
  for (int32_t k = 0; k < 4; k++) StoreAt(array, k, Int(k));
  // The size replaces the operand in its slot and drops the operand's reference, so the loop has
  // nothing to release. An object that is not an array counts as 1, and a string gives its length
  // without the terminator.
  const struct {
    const char* label;
    ScriptValue a;
    int32_t size;
  } sizes[] = {
      {"plain object", Object(Scr_AllocObject()), 1},
      {"array of 4", Object(array), 4},
      {"string of 300", String(std::string(300, 'z')), 300},
      {"empty string", String(""), 0},
  };
  for (auto c : sizes) {
    SCOPED_TRACE(c.label);
    Scr_OpSize(&c.a);
    EXPECT_EQ(c.a.type, VAR_INTEGER);
    EXPECT_EQ(c.a.u.intValue, c.size);
  }
  ScriptValue number = Int(3);
  EXPECT_TRUE(RaisesScriptError([&] { Scr_OpSize(&number); }));
  ExpectBalanced();
}

// Floats print as with printf's %g, so 1e7 becomes "1e+07". A refused value is released and left
// undefined, and the text column of its row is not read.
TEST_F(OperatorTest, Conversions) {
  const struct {
    const char* label;
    ScriptValue value;
    bool ok;
    const char* text;
  } cases[] = {
      {"integer", Int(5), true, "5"},
      {"negative", Int(-12), true, "-12"},
      {"float", Float(0.25f), true, "0.25"},
      {"large float", Float(1e7f), true, "1e+07"},
      {"vector", Vector(1, 2.5f, -3), true, "(1, 2.5, -3)"},
      {"string", String("as is"), true, "as is"},
      {"localized string", ScriptValue{{.stringValue = SL_GetString("KEY", 0)}, VAR_ISTRING}, false, ""},
      {"object", Object(Scr_AllocObject()), false, ""},
      {"undefined", ScriptValue{}, false, ""},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Scr_CastString(&c.value), c.ok);
    if (c.ok) {
      EXPECT_EQ(Text(c.value), c.text);
      Release(&c.value);
    } else {
      EXPECT_EQ(c.value.type, VAR_UNDEFINED);
    }
  }
  ExpectBalanced();
  // The debug form describes anything; type names are empty texts.
  ScriptValue localized{{.stringValue = SL_GetString("KEY", 0)}, VAR_ISTRING};
  // The same localized string that Scr_CastString refused above is accepted here and gives its key
  // as an ordinary string.
  Scr_CastDebugString(&localized);
  EXPECT_EQ(localized.type, VAR_STRING);
  EXPECT_EQ(Text(localized), "KEY");
  Release(&localized);
  ScriptValue object = Object(Scr_AllocObject());
  Scr_CastDebugString(&object);
  EXPECT_EQ(object.type, VAR_STRING);
  EXPECT_EQ(Text(object), "");
  Release(&object);
  ScriptValue anim{{.animValue = 3}, VAR_ANIMATION};
  Scr_CastDebugString(&anim);
  EXPECT_EQ(Text(anim), "no anims");
  Release(&anim);
  ExpectBalanced();
}

// Slot 0 supplies z and slot 2 supplies x, so the slots 3, 2.5, 1 become (1, 2.5, 3). The vector
// replaces slot 0, and integers and floats may be mixed.
TEST_F(OperatorTest, CastVectorTakesTheLastPushedFirst) {
  ScriptValue slots[3] = {Int(3), Float(2.5f), Int(1)};
  Scr_CastVector(slots);
  ASSERT_EQ(slots[0].type, VAR_VECTOR);
  EXPECT_EQ(slots[0].u.vectorValue[0], 1.0f);
  EXPECT_EQ(slots[0].u.vectorValue[1], 2.5f);
  EXPECT_EQ(slots[0].u.vectorValue[2], 3.0f);
  Release(&slots[0]);
  // A single component that is not a number rejects all three, and every slot is cleared,
  // including the two valid ones.
  ScriptValue bad[3] = {Int(1), String("2"), Int(3)};
  EXPECT_TRUE(RaisesScriptError([&] { Scr_CastVector(bad); }));
  for (const ScriptValue& v : bad) EXPECT_EQ(v.type, VAR_UNDEFINED);
  ExpectBalanced();
}

// The operators are called without the error-catching wrapper, so the test also relies on them
// returning normally.
TEST_F(OperatorTest, OutsideScriptCodeARejectionLeavesUndefined) {
  ScriptValue s = String("a"), i = Int(1);
  Scr_OpMinus(&s, &i);  // no script running: the error returns
  EXPECT_EQ(s.type, VAR_UNDEFINED);
  ScriptValue a = String("a"), b = Int(1);
  Scr_OpLessEqual(&a, &b);
  EXPECT_EQ(a.type, VAR_UNDEFINED);
  ExpectBalanced();
}

}  // namespace
