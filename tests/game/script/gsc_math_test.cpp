// Math, random, type, array-key and sorting builtins, called by id as scripts call them.
// Expected values are worked by hand: exact angles (30, 45, 60 degrees), 3-4-5 and 3-4-12-13
// triangles, and points whose closest approach can be read off the axes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory/scratch.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_math.h"
#include "script/scr_class.h"
#include "script/scr_parser.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// The ids the tests hand to CallFunction to pick the builtin. A wrong number would silently
// exercise a different builtin, so an id and the rows that use it have to change together.
constexpr uint32_t SIN = 0xb6, COS = 0xb7, TAN = 0xb8, ASIN = 0xb9, ACOS = 0xba, ATAN = 0xbb, ATAN2 = 0x1f4,
                   INT = 0xbc, FLOAT = 0xbd, ABS = 0xbe, MIN = 0xbf, MAX = 0xe1, FLOOR = 0xe2, CEIL = 0xe3,
                   ROUND = 0xe4, EXP = 0xe5, LOG = 0xe6, SQRT = 0xe7, SQUARED = 0xe8, POW = 0x1f3, CLAMP = 0xe9,
                   ANGLE_CLAMP_360 = 0xea, ANGLE_CLAMP_180 = 0xeb, DISTANCE = 0xee, DISTANCE_2D = 0xef,
                   VECTOR_AVERAGE = 0x1c4, VECTOR_AVERAGE_DIRECTION = 0x1c5, VECTOR_FROM_LINE_TO_POINT = 0xec,
                   POINT_ON_SEGMENT = 0xed, GET_CLOSEST_LINE_PARAMS = 0x29b, RANDOM_INT = 0xb2,
                   RANDOM_INT_RANGE = 0xb4, RANDOM_FLOAT = 0xb3, RANDOM_FLOAT_RANGE = 0xb5, IS_DEFINED = 0x2f,
                   IS_REMOVED_ENTITY = 0x29c, IS_STRING = 0x31, IS_SENTIENT = 0xd1, GET_ARRAY_KEYS = 0x1d3,
                   GET_FIRST_ARRAY_KEY = 0x1d4, GET_NEXT_ARRAY_KEY = 0x1b9, PIECEWISE_LINEAR = 0x24d,
                   SORT_BY_DISTANCE = 0x1ba;

// An absolute tolerance, so it is strict for large results: the next float above 1024 is already
// about 0.00012 away, which makes the power row almost an exact comparison, while results near 1
// have room for the usual rounding of sines and logarithms.
constexpr float kTol = 1e-4f;

// A struct whose "origin" is the vector, as a script's spawnstruct with origin set.
Arg At(float x, float y, float z) {
  // Nothing is pushed here. The returned callable pushes when it is run, and it captures the
  // numbers by value because it outlives this call.
  return [x, y, z] {
    Scr_MakeStruct();
    const float v[3] = {x, y, z};
    Scr_AddVector(v);
    // The struct was pushed first and lies under the vector, so storing the field takes the vector
    // off and leaves the struct on top as the one value this argument stands for.
    Scr_SetStructField(SCR_FIXED_VECTOR_FIELD);
  };
}
// A struct with no fields. It serves as the object without an origin in the sorting tests and as
// the object that is no array in the key tests.
Arg Struct() {
  return [] { Scr_MakeStruct(); };
}
Arg ObjectArg(uint32_t id) {
  return [id] { Scr_AddObject(id); };
}
// An array whose one element has a string key.
Arg Keyed(const char* key, int32_t value) {
  // Only the pointer is captured, not the characters, so the key has to live until the argument is
  // run. A string literal does; the c_str() of a temporary string would not.
  return [key, value] {
    Scr_MakeArray();
    Scr_AddInt(value);
    // The value must already be on the stack here, above the array, since the append takes it from
    // there and stores it under the key.
    Scr_AppendToArrayWithKey(SL_GetString(key, 0));
  };
}

// Runs each builtin in a started level, because some rows need spawned entities. A test describes
// its arguments as deferred pushes, CallFunction runs them with the builtin, and the Result tells
// whether an error was raised, whether a value was pushed and what it was. Values and OriginXs
// unpack array results so that they can be compared with plain vectors.
class MathBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // An array result's values, oldest first.
  static std::vector<ScriptVariableUnion> Values(const Result& r, std::vector<uint32_t>* types = nullptr) {
    // A result that is no object gives an empty vector instead of a failure, so callers assert the
    // size before they index. When types is given it is filled in step with the values, entry for
    // entry.
    std::vector<ScriptVariableUnion> out;
    if (r.value.type != VAR_POINTER) return out;
    const uint32_t array = r.value.u.pointerValue;
    // Elements hang off the array newest first, so the walk begins at the last child and goes
    // back: the keys of {10, 20, 30} come out as 0, 1, 2. An id of 0 ends it, which also covers an
    // empty array.
    for (uint32_t c = Scr_GetLastChild(array); c; c = Scr_GetPrevSibling(array, c)) {
      out.push_back(Scr_GetChildValue(array, c));
      if (types) types->push_back(Scr_GetChildType(array, c));
    }
    return out;
  }
  // The x of each sorted object's origin, in result order.
  static std::vector<float> OriginXs(const Result& r) {
    std::vector<float> xs;
    for (const ScriptVariableUnion& v : Values(r)) {
      // Zeroed so that a member without an origin fails the check below and then adds a plain 0,
      // not an uninitialised number. The member's type is not looked at, so this is only for
      // arrays of objects.
      float at[3] = {};
      EXPECT_TRUE(Scr_GetFixedVectorField(v.pointerValue, at));
      xs.push_back(at[0]);
    }
    return xs;
  }
};

TEST_F(MathBuiltinTest, FloatResults) {
  // Some rows fix a choice between plausible answers. ATAN2 takes y before x: (1, -1) is 135
  // degrees, while the swapped order would give -45. Rounding sends halves away from zero, so 2.5
  // gives 3 where rounding to even would give 2. The 2D distance ignores the z of 12: the root of
  // 9 + 16 is 5, and with 144 added it is 13.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    float expected;
  } rows[] = {
      {"sine of 30", SIN, {F(30)}, 0.5f},
      {"cosine of 60, from an int", COS, {I(60)}, 0.5f},
      {"tangent of 45", TAN, {F(45)}, 1.0f},
      {"arc sine of 1", ASIN, {F(1)}, 90.0f},
      {"arc cosine of 0", ACOS, {F(0)}, 90.0f},
      {"arc tangent of 1", ATAN, {F(1)}, 45.0f},
      {"two-argument arc tangent in the second quadrant", ATAN2, {F(1), F(-1)}, 135.0f},
      {"float of a text", FLOAT, {S("2.5")}, 2.5f},
      {"float of an int", FLOAT, {I(3)}, 3.0f},
      {"absolute value of an int", ABS, {I(-2)}, 2.0f},
      {"the smaller", MIN, {F(3), F(-1)}, -1.0f},
      {"the larger", MAX, {F(3), F(-1)}, 3.0f},
      {"floor of -1.5", FLOOR, {F(-1.5f)}, -2.0f},
      {"ceiling of -1.5", CEIL, {F(-1.5f)}, -1.0f},
      {"-2.5 rounds away from zero", ROUND, {F(-2.5f)}, -3.0f},
      {"2.5 rounds away from zero", ROUND, {F(2.5f)}, 3.0f},
      {"0.4 rounds down", ROUND, {F(0.4f)}, 0.0f},
      {"e to the 0", EXP, {F(0)}, 1.0f},
      {"natural logarithm of 1", LOG, {F(1)}, 0.0f},
      {"square root of 9", SQRT, {F(9)}, 3.0f},
      {"squared -3", SQUARED, {F(-3)}, 9.0f},
      {"2 to the 10", POW, {F(2), F(10)}, 1024.0f},
      {"clamped to the maximum", CLAMP, {F(5), F(0), F(3)}, 3.0f},
      {"clamped to the minimum", CLAMP, {F(-1), F(0), F(3)}, 0.0f},
      {"190 is -170 in [-180, 180)", ANGLE_CLAMP_180, {F(190)}, -170.0f},
      {"-10 is 350 in [0, 360)", ANGLE_CLAMP_360, {F(-10)}, 350.0f},
      {"370 is 10 in [0, 360)", ANGLE_CLAMP_360, {F(370)}, 10.0f},
      {"distance 3-4-12", DISTANCE, {V(0, 0, 0), V(3, 4, 12)}, 13.0f},
      {"distance of x and y only", DISTANCE_2D, {V(0, 0, 0), V(3, 4, 12)}, 5.0f},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    // The type is part of the contract: even the absolute value of the int -2 has to come back as
    // a float. ASSERT ends the test at a wrong type, since the number read after it would mean
    // nothing.
    ASSERT_EQ(r.value.type, VAR_FLOAT) << row.what;
    EXPECT_NEAR(r.Float(), row.expected, kTol) << row.what;
  }
}

TEST_F(MathBuiltinTest, TangentOfNinetyIsLargeButNotRefused) {
  const Result r = CallFunction(TAN, {F(90)});
  EXPECT_FALSE(r.raised);
  // Pi / 2 has no exact floating-point value, so the tangent is huge but finite, and its sign
  // depends on which side the rounding fell. Hence the absolute value and a mere lower bound.
  EXPECT_GT(std::fabs(r.Float()), 1e6f);
}

// Text is read up to the first character that is no digit, and 99999999999 stops at 2147483647
// instead of wrapping. The -3.9 row separates truncation, which gives -3, from floor, which would
// give -4.
TEST_F(MathBuiltinTest, IntConversions) {
  const struct {
    const char* what;
    Arg arg;
    int32_t expected;
  } rows[] = {
      {"digits before other text", S("42abc"), 42},
      {"a negative text", S("-7"), -7},
      {"a text beyond the int range saturates", S("99999999999"), INT32_MAX},
      {"a float is truncated", F(3.9f), 3},
      {"toward zero", F(-3.9f), -3},
      {"an int stays", I(7), 7},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(INT, {row.arg});
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_EQ(r.Int(), row.expected) << row.what;
  }
}

// The direction row sums to (3, 4, 0), of length 5, hence (0.6, 0.8, 0); a sum of length 0 must be
// left alone, as dividing by it would give NaN. The line and segment builtins differ past the
// ends: (25, 0, 4) is measured from (25, 0, 0) on the endless line, whereas (15, 3, 0) is held to
// the segment's end at (10, 0, 0).
TEST_F(MathBuiltinTest, VectorResults) {
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    float x, y, z;
  } rows[] = {
      {"the mean", VECTOR_AVERAGE, {A({V(0, 0, 0), V(2, 4, 6)})}, 1, 2, 3},
      {"the normalised sum", VECTOR_AVERAGE_DIRECTION, {A({V(3, 0, 0), V(0, 4, 0)})}, 0.6f, 0.8f, 0},
      {"a zero sum stays zero", VECTOR_AVERAGE_DIRECTION, {A({V(1, 0, 0), V(-1, 0, 0)})}, 0, 0, 0},
      {"the perpendicular offset", VECTOR_FROM_LINE_TO_POINT, {V(0, 0, 0), V(10, 0, 0), V(5, 3, 0)}, 0, 3, 0},
      {"the line runs past the ends", VECTOR_FROM_LINE_TO_POINT, {V(0, 0, 0), V(10, 0, 0), V(25, 0, 4)}, 0, 0, 4},
      {"a point over the segment", POINT_ON_SEGMENT, {V(0, 0, 0), V(10, 0, 0), V(5, 3, 0)}, 5, 0, 0},
      {"before the start gives the start", POINT_ON_SEGMENT, {V(0, 0, 0), V(10, 0, 0), V(-5, 3, 0)}, 0, 0, 0},
      {"past the end gives the end", POINT_ON_SEGMENT, {V(0, 0, 0), V(10, 0, 0), V(15, 3, 0)}, 10, 0, 0},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_FALSE(r.raised) << row.what;
    const std::vector<float> v = r.Vector();
    // Checked before the three components are indexed.
    ASSERT_EQ(v.size(), 3u) << row.what;
    EXPECT_NEAR(v[0], row.x, kTol) << row.what;
    EXPECT_NEAR(v[1], row.y, kTol) << row.what;
    EXPECT_NEAR(v[2], row.z, kTol) << row.what;
  }
}

// The arguments are two points on line a, then two on line b. The result is an array holding s and
// then t, each a fraction of the way from its line's first point to its second. They are not
// limited to [0, 1]: s = 2 in the first row lies a whole length beyond a's second point.
TEST_F(MathBuiltinTest, ClosestLineParams) {
  const struct {
    const char* what;
    std::vector<Arg> args;
    float s, t;
  } rows[] = {
      // The x axis and a line along y through (2, 0, 1): closest at x = 2 and halfway along b.
      {"skew lines", {V(0, 0, 0), V(1, 0, 0), V(2, -1, 1), V(2, 1, 1)}, 2.0f, 0.5f},
      // Parallel: s is 0 and t is where a0 projects onto b, halfway from (-2, 1, 0) to (2, 1, 0).
      {"parallel lines", {V(0, 0, 0), V(1, 0, 0), V(-2, 1, 0), V(2, 1, 0)}, 0.0f, 0.5f},
  };
  for (const auto& row : rows) {
    std::vector<uint32_t> types;
    const Result r = CallFunction(GET_CLOSEST_LINE_PARAMS, row.args);
    const std::vector<ScriptVariableUnion> v = Values(r, &types);
    ASSERT_EQ(v.size(), 2u) << row.what;
    ASSERT_EQ(types[0], VAR_FLOAT) << row.what;
    EXPECT_NEAR(v[0].floatValue, row.s, kTol) << row.what;
    EXPECT_NEAR(v[1].floatValue, row.t, kTol) << row.what;
  }
}

// Only the raised flag is compared. The rows cover values outside a function's domain, wrong
// types, wrong argument counts and degenerate input: a line through one point has no direction to
// project on, and a range from 5 to 5 holds no integer once the upper bound is excluded.
TEST_F(MathBuiltinTest, RefusedCalls) {
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  } rows[] = {
      {"arc sine beyond 1", ASIN, {F(1.5f)}},
      {"arc cosine below -1", ACOS, {F(-1.01f)}},
      {"int of a vector", INT, {V(1, 2, 3)}},
      {"float of undefined", FLOAT, {U()}},
      {"the mean of nothing", VECTOR_AVERAGE, {A({})}},
      {"a member that is no vector", VECTOR_AVERAGE, {A({V(1, 0, 0), I(2)})}},
      {"a vector where the array goes", VECTOR_AVERAGE_DIRECTION, {V(1, 0, 0)}},
      {"a line through one point", VECTOR_FROM_LINE_TO_POINT, {V(1, 1, 1), V(1, 1, 1), V(0, 0, 0)}},
      {"a segment of one point", POINT_ON_SEGMENT, {V(1, 1, 1), V(1, 1, 1), V(0, 0, 0)}},
      {"a random int of 0", RANDOM_INT, {I(0)}},
      {"a random int with two arguments", RANDOM_INT, {I(5), I(6)}},
      {"an empty int range", RANDOM_INT_RANGE, {I(5), I(5)}},
      {"a random float with no argument", RANDOM_FLOAT, {}},
      {"an empty float range", RANDOM_FLOAT_RANGE, {F(2), F(2)}},
      {"array keys of a struct", GET_ARRAY_KEYS, {Struct()}},
      {"the first key of an int", GET_FIRST_ARRAY_KEY, {I(1)}},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(CallFunction(row.id, row.args).raised) << row.what;
  }
}

// The draws are random, so the test checks bounds and not values, and repeats to give a wrong
// bound a chance to show. The integer range excludes its maximum, so -3 to 4 may give -3 up to 3;
// the float range is allowed to return its maximum.
TEST_F(MathBuiltinTest, RandomNumbersStayInTheirRanges) {
  for (int i = 0; i < 64; i++) {
    // Below 1 there is only 0, so this draw can be compared exactly.
    EXPECT_EQ(CallFunction(RANDOM_INT, {I(1)}).Int(), 0);
    const int32_t n = CallFunction(RANDOM_INT_RANGE, {I(-3), I(4)}).Int();
    EXPECT_TRUE(n >= -3 && n < 4) << n;
    const float f = CallFunction(RANDOM_FLOAT, {F(2)}).Float();
    EXPECT_TRUE(f >= 0.0f && f < 2.0f) << f;
    const float g = CallFunction(RANDOM_FLOAT_RANGE, {F(-1), F(1)}).Float();
    EXPECT_TRUE(g >= -1.0f && g <= 1.0f) << g;
  }
}

// Being removed is not the opposite of being defined. Undefined answers 0 to both questions, and
// an int counts as defined and as removed; only for the entity rows do the two answers differ.
TEST_F(MathBuiltinTest, TypeTests) {
  GameEntity* gone = G_Spawn();
  // The object id has to be fetched while the entity still exists, because the release cuts the
  // link between the two.
  const uint32_t goneObject = Scr_GetEntityId(gone->s.number, CLASS_NUM_ENTITY);
  Scr_AddRefToObject(goneObject);  // a script variable still holds it
  G_ReleaseEntity(gone);
  // The rows about a deleted entity mean something only if the object outlived its entity, so the
  // test stops here when the extra reference did not keep it.
  ASSERT_EQ(Scr_GetObjectTypeById(goneObject), VAR_DEAD_ENTITY);
  GameEntity* live = G_Spawn();

  const struct {
    const char* what;
    uint32_t id;
    Arg arg;
    int32_t expected;
  } rows[] = {
      {"undefined is not defined", IS_DEFINED, U(), 0},
      {"an int 0 is defined", IS_DEFINED, I(0), 1},
      {"a struct is defined", IS_DEFINED, Struct(), 1},
      {"a live entity is defined", IS_DEFINED, E(live), 1},
      {"a deleted entity's object is not", IS_DEFINED, ObjectArg(goneObject), 0},
      {"the int 5 counts as removed", IS_REMOVED_ENTITY, I(5), 1},
      {"undefined is not removed", IS_REMOVED_ENTITY, U(), 0},
      {"a live entity is not removed", IS_REMOVED_ENTITY, E(live), 0},
      {"a deleted entity's object is removed", IS_REMOVED_ENTITY, ObjectArg(goneObject), 1},
      {"a string", IS_STRING, S("a"), 1},
      {"a localized string is not a string", IS_STRING, IS("a"), 0},
      {"an int is not a string", IS_STRING, I(1), 0},
      {"an entity without a sentient", IS_SENTIENT, E(live), 0},
      {"an int is no sentient", IS_SENTIENT, I(1), 0},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, {row.arg});
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_EQ(r.Int(), row.expected) << row.what;
  }
}

// A builtin that finds no key does not raise: it pushes nothing, which is why pushed and raised
// are checked separately. An error is kept for a key that the array does not hold.
TEST_F(MathBuiltinTest, ArrayKeysInOrder) {
  const Result keys = CallFunction(GET_ARRAY_KEYS, {A({I(10), I(20), I(30)})});
  std::vector<uint32_t> types;
  const std::vector<ScriptVariableUnion> v = Values(keys, &types);
  ASSERT_EQ(v.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(types[i], VAR_INTEGER);
    // The elements are 10, 20 and 30, so a builtin that returned values in place of keys would
    // fail here.
    EXPECT_EQ(v[i].intValue, i);
  }

  const Result first = CallFunction(GET_FIRST_ARRAY_KEY, {A({I(10), I(20)})});
  EXPECT_EQ(first.Int(), 0);
  EXPECT_FALSE(CallFunction(GET_FIRST_ARRAY_KEY, {A({})}).pushed) << "an empty array has no first key";
  const Result named = CallFunction(GET_FIRST_ARRAY_KEY, {Keyed("b", 1)});
  EXPECT_EQ(named.Text(), "b");

  // The key after 0 in a two-element array is 1. Asking for the one after 1 is the normal end of a
  // script's loop and must not be an error.
  EXPECT_EQ(CallFunction(GET_NEXT_ARRAY_KEY, {A({I(10), I(20)}), I(0)}).Int(), 1);
  const Result last = CallFunction(GET_NEXT_ARRAY_KEY, {A({I(10), I(20)}), I(1)});
  EXPECT_FALSE(last.raised);
  EXPECT_FALSE(last.pushed) << "nothing after the last key";
  EXPECT_TRUE(CallFunction(GET_NEXT_ARRAY_KEY, {A({I(10)}), I(5)}).raised) << "a key not in the array";
  EXPECT_TRUE(CallFunction(GET_NEXT_ARRAY_KEY, {A({I(10)}), S("x")}).raised) << "a string key not in it";
  EXPECT_TRUE(CallFunction(GET_NEXT_ARRAY_KEY, {A({I(10)}), V(0, 0, 0)}).raised) << "a key of another type";
}

// A point's x is the key and its y the value, given as a vector or as an array of two numbers.
// Outside the keys the nearest end value holds. For x = 15 between (10, 100) and (30, 0) the
// fraction is 5 / 20 = 0.25, so the result is 100 - 0.25 * 100 = 75.
TEST_F(MathBuiltinTest, PiecewiseLinearCurve) {
  const struct {
    const char* what;
    float x;
    Arg points;
    float expected;
  } rows[] = {
      {"halfway between vector points", 5, A({V(0, 0, 0), V(10, 100, 0)}), 50},
      {"halfway between pairs of ints", 5, A({A({I(0), I(0)}), A({I(10), I(100)})}), 50},
      {"below the first key", -1, A({V(0, 7, 0), V(10, 100, 0)}), 7},
      {"beyond the last key", 20, A({V(0, 0, 0), V(10, 100, 0)}), 100},
      {"on a middle key", 10, A({V(0, 0, 0), V(10, 100, 0), V(20, 0, 0)}), 100},
      {"a quarter of a falling part", 15, A({V(0, 0, 0), V(10, 100, 0), V(30, 0, 0)}), 75},
      {"one point", 3, A({V(1, 4, 0)}), 4},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(PIECEWISE_LINEAR, {F(row.x), row.points});
    EXPECT_FALSE(r.raised) << row.what;
    EXPECT_NEAR(r.Float(), row.expected, kTol) << row.what;
  }

  // Keys have to ascend, and 10 then 0 is refused even though x = 15 lies beyond both. Text is not
  // converted either: "10 100" is no point.
  const struct {
    const char* what;
    float x;
    Arg points;
  } refused[] = {
      {"keys 10 then 0", 15, A({V(10, 0, 0), V(0, 100, 0)})},
      {"no points", 1, A({})},
      {"a pair of three numbers", 1, A({A({I(0), I(0), I(0)})})},
      {"a pair holding a string", 1, A({A({I(0), S("a")})})},
      {"a text point", 5, A({V(0, 0, 0), S("10 100")})},
      {"a vector where the array goes", 1, V(0, 0, 0)},
  };
  for (const auto& row : refused) {
    EXPECT_TRUE(CallFunction(PIECEWISE_LINEAR, {F(row.x), row.points}).raised) << row.what;
  }
}

// The optional third argument is the maximum distance and the fourth the lenient flag. Order goes
// by distance and not by coordinate: -1 is 1 away from the origin and comes before 2 and 3.
TEST_F(MathBuiltinTest, SortByDistanceOrdersAndFilters) {
  const Result sorted = CallFunction(SORT_BY_DISTANCE, {A({At(3, 0, 0), At(-1, 0, 0), At(2, 0, 0)}), V(0, 0, 0)});
  EXPECT_FALSE(sorted.raised);
  EXPECT_EQ(OriginXs(sorted), (std::vector<float>{-1, 2, 3}));

  const Result near = CallFunction(SORT_BY_DISTANCE, {A({At(3, 0, 0), At(-1, 0, 0), At(2, 0, 0)}), V(0, 0, 0), F(2.5f)});
  EXPECT_EQ(OriginXs(near), (std::vector<float>{-1, 2})) << "farther than the maximum dropped";

  // The undefined value holds the place of the maximum so that the flag after it can be given.
  const Result unlimited =
      CallFunction(SORT_BY_DISTANCE, {A({At(3, 0, 0), At(-1, 0, 0)}), V(0, 0, 0), U(), I(0)});
  EXPECT_EQ(OriginXs(unlimited), (std::vector<float>{-1, 3})) << "an undefined maximum is none";

  // The flag makes the sort pass over the undefined member and the bare struct, and the two usable
  // members are still put in order, from 4, 1 to 1, 4.
  const Result lenient =
      CallFunction(SORT_BY_DISTANCE, {A({At(4, 0, 0), U(), Struct(), At(1, 0, 0)}), V(0, 0, 0), U(), I(1)});
  EXPECT_FALSE(lenient.raised);
  EXPECT_EQ(OriginXs(lenient), (std::vector<float>{1, 4})) << "undefined members and objects without an origin skipped";

  const Result none = CallFunction(SORT_BY_DISTANCE, {U(), V(0, 0, 0), U(), I(1)});
  EXPECT_FALSE(none.raised);
  // The value is used as an array id on the next line, so its type has to be certain first.
  ASSERT_EQ(none.value.type, VAR_POINTER);
  EXPECT_EQ(Scr_GetArraySize(none.value.u.pointerValue), 0u) << "lenient: undefined gives an empty array";
}

TEST_F(MathBuiltinTest, SortByDistanceRefusals) {
  // Builds n structs at distances n down to 1, the reverse of the expected result, so the largest
  // accepted array cannot pass unless it is really reordered.
  auto many = [](int n) {
    return [n] {
      Scr_MakeArray();
      for (int i = 0; i < n; i++) {
        // The second pair of parentheses runs the deferred push at once, leaving the struct on the
        // stack for the append to take.
        At(static_cast<float>(n - i), 0, 0)();
        Scr_AppendToArray();
      }
    };
  };
  // Taken before the first sort, so that memory kept by the accepted call would show up in the
  // rows below as well.
  const uint64_t mark = Scratch_GetMark();
  // Exactly the limit is still accepted; the first refused row has one member more.
  const Result full = CallFunction(SORT_BY_DISTANCE, {many(GSC_SORT_BY_DISTANCE_MAX), V(0, 0, 0)});
  EXPECT_FALSE(full.raised);
  const std::vector<float> xs = OriginXs(full);
  ASSERT_EQ(xs.size(), static_cast<size_t>(GSC_SORT_BY_DISTANCE_MAX));
  EXPECT_EQ(xs.front(), 1.0f);
  EXPECT_EQ(xs.back(), static_cast<float>(GSC_SORT_BY_DISTANCE_MAX));

  // The last row bounds the lenient flag: it excuses undefined members and objects without an
  // origin, but a number in the array remains an error.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } rows[] = {
      {"one member over the limit", {many(GSC_SORT_BY_DISTANCE_MAX + 1), V(0, 0, 0)}},
      {"undefined without the lenient flag", {U(), V(0, 0, 0)}},
      {"a member that is no object", {A({At(1, 0, 0), I(3)}), V(0, 0, 0)}},
      {"an undefined member, not lenient", {A({At(1, 0, 0), U()}), V(0, 0, 0), U(), I(0)}},
      {"an object without an origin", {A({At(1, 0, 0), Struct()}), V(0, 0, 0)}},
      {"a number member even when lenient", {A({I(3)}), V(0, 0, 0), U(), I(1)}},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(CallFunction(SORT_BY_DISTANCE, row.args).raised) << row.what;
    // The mark must be back at its old place although the call ended in an error, or each refused
    // sort would use up some of the scratch memory.
    EXPECT_EQ(Scratch_GetMark(), mark) << row.what << ": the working space is given back";
  }
}

}  // namespace
