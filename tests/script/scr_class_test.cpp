/*
 * Exercises script objects tied to game records, script arrays, the mark and sweep from the game
 * variable, and the spawn-key type list. A field access on a record's object looks for a script
 * field first and otherwise goes through FakeRead and FakeWrite, which work on g_entities. Objects
 * and strings are reference counted, and a new object's count of 0 already stands for one holder,
 * so handing an object to a second holder needs an extra reference first. Tests that make objects
 * release what they hold and then call ExpectBalanced, which makes a leaked or doubly dropped
 * reference show up as a failure.
 */
#include "script/scr_class.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "script/scr_array.h"
#include "script/scr_canonical.h"
#include "script/scr_field.h"
#include "script/scr_memory.h"
#include "scr_test_support.h"
#include "support/expect_error.h"

namespace {

// Sixteen game records of class 0 behind a field table: "health" (int), "origin" (vector),
// "team" (string), "squad" (an array the game keeps), "code" (read only: the writer refuses).
constexpr int kEntities = 16;
// The values serve both as indexes into kFieldNames and as the field offsets registered with the
// class, so this order and the order of the names must change together.
enum FakeField { FIELD_HEALTH, FIELD_ORIGIN, FIELD_TEAM, FIELD_SQUAD, FIELD_CODE, FIELD_COUNT };
const char* const kFieldNames[FIELD_COUNT] = {"health", "origin", "team", "squad", "code"};

// One game-side record, indexed by entity number. A nonzero team or squad owns one reference,
// which TearDown drops; a test that releases it earlier must also zero the member.
struct FakeEntity {
  int32_t health;
  float origin[3];
  uint32_t team;
  uint32_t squad;  // array object, 0 none
  // Counts accepted writes of a defined value; a write of undefined goes to clears instead, and a
  // refused one to neither.
  int writes;
  int clears;
};
FakeEntity g_entities[kEntities];

// Answers a field read by pushing the value as a builtin would push its result. At most one value
// is pushed, and a team or squad of 0 pushes nothing.
void FakeRead(uint32_t classNum, uint32_t entnum, int field) {
  EXPECT_EQ(classNum, CLASS_NUM_ENTITY);
  const FakeEntity& e = g_entities[entnum];
  switch (field) {
    case FIELD_HEALTH:
      Scr_AddInt(e.health);
      break;
    case FIELD_ORIGIN:
      Scr_AddVector(e.origin);
      break;
    case FIELD_TEAM:
      if (e.team) Scr_AddConstString(e.team);
      break;
    case FIELD_SQUAD:
      if (e.squad) Scr_AddObject(e.squad);
      break;
    case FIELD_CODE:
      Scr_AddInt(1000 + static_cast<int32_t>(entnum));
      break;
  }
}

// Takes the new value from parameter 0. A return of 1 means the game has dealt with the write; 0
// refuses it, and the value then ends up in a script field of the same name.
int FakeWrite(uint32_t, uint32_t entnum, int field) {
  FakeEntity& e = g_entities[entnum];
  // Tested before the undefined case, so clearing the read-only field is refused as well and does
  // not count as a clear.
  if (field == FIELD_CODE) return 0;
  // An undefined value is only counted and the record keeps its old contents, which lets a test
  // tell a clear from a store of zero.
  if (Scr_GetType(0) == VAR_UNDEFINED) {
    e.clears++;
    return 1;
  }
  e.writes++;
  switch (field) {
    case FIELD_HEALTH:
      e.health = Scr_GetInt(0);
      break;
    case FIELD_ORIGIN:
      Scr_GetVector(0, e.origin);
      break;
    case FIELD_TEAM: {
      const uint32_t team = Scr_GetConstString(0);
      // The new reference is taken before the old one is dropped. If both are the same string, the
      // other order could free it in between.
      SL_AddRefToString(team);
      if (e.team) SL_RemoveRefToString(e.team);
      e.team = team;
      break;
    }
  }
  return 1;
}

// Fixture that registers the fake fields for the entity class and resets all sixteen records
// before each test.
class ClassFieldTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Scr_SetGameFieldHandlers(FakeRead, FakeWrite);
    for (int f = 0; f < FIELD_COUNT; f++) {
      names_[f] = SL_GetString(kFieldNames[f], 0);
      canonical_[f] = Scr_GetCanonicalId(kFieldNames[f]);
      Scr_RegisterClassField(CLASS_NUM_ENTITY, names_[f], canonical_[f], f);
    }
    // Every record starts out different: record 3 has health 103 and origin (3, 0, 0), so a read
    // from the wrong record gives a visibly wrong number.
    for (int i = 0; i < kEntities; i++) {
      g_entities[i] = {100 + i, {static_cast<float>(i), 0, 0}, 0, 0, 0, 0};
    }
    team_ = SL_GetString("allies", 0);
    // Taken last, so that the names, the registered fields and the "allies" string made above
    // belong to the starting state and are not reported as leaks.
    baseline_ = ScriptBalance::Now();
  }
  void TearDown() override {
    // Covers tests that stopped early or left values in the records. The references go before the
    // base TearDown runs, and the reset keeps stale ids out of the next test.
    for (FakeEntity& e : g_entities) {
      if (e.team) SL_RemoveRefToString(e.team);
      if (e.squad) Scr_RemoveRefToObject(e.squad);
      e = {};
    }
    ScriptTest::TearDown();
  }
  // Writes through an entity object's field as the byte code does: a script field when one
  // exists, else the pending game field.
  void SetField(uint32_t object, uint32_t name, ScriptValue value) {
    const uint32_t child = Scr_GetVariableOrEntityField(object, name);
    Scr_SetVariableFieldValue(Scr_PoolOf(object), child, &value);
  }
  // Returns a value with its own reference where the type has one, so a string, vector or object
  // result must be released by the caller. The lookup and the evaluation belong together: a child
  // of 0 stands for the pending game field that the lookup has just set.
  ScriptValue GetField(uint32_t object, uint32_t name) {
    const uint32_t child = Scr_GetVariableOrEntityField(object, name);
    return Scr_EvalVariableOrPendingField(Scr_PoolOf(object), child);
  }
  uint32_t names_[FIELD_COUNT] = {};
  uint32_t canonical_[FIELD_COUNT] = {};
  uint32_t team_ = 0;
};

// A class is known by its index in this table, so a name inserted in the middle would change the
// number of each class after it.
TEST_F(ClassFieldTest, ClassesAreNamedInOrder) {
  const char* const expected[] = {"entity", "hudelem", "pathnode", "vehiclenode", "vehicletracksegment", "fxentity"};
  for (int c = 0; c < SCR_CLASS_COUNT; c++) EXPECT_STREQ(g_scrClassNames[c], expected[c]);
}

// Lookup works per class: "health" is offset 0 for entities but gives -1 for hud elements, where
// nothing was registered. A text that was never made a script string also gives -1 and raises no
// error.
TEST_F(ClassFieldTest, FieldOffsetsByName) {
  for (int f = 0; f < FIELD_COUNT; f++) {
    EXPECT_EQ(Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, SL_ConvertToString(names_[f])), f) << kFieldNames[f];
  }
  const uint32_t other = SL_GetString("nosuchfield", 0);
  EXPECT_EQ(static_cast<uint32_t>(Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, SL_ConvertToString(other))), 0xFFFFFFFFu);
  EXPECT_EQ(Scr_GetClassFieldOffset(CLASS_NUM_HUDELEM, SL_ConvertToString(names_[0])), -1);
  EXPECT_EQ(Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, "not a script string"), -1);
  SL_RemoveRefToString(other);
}

TEST_F(ClassFieldTest, GameFieldsOfSixteenEntities) {
  for (uint32_t n = 0; n < kEntities; n++) {
    SCOPED_TRACE(n);
    const uint32_t object = Scr_GetEntityId(n, CLASS_NUM_ENTITY);
    EXPECT_EQ(Scr_GetEntityRefFromObject(object), n);
    SetField(object, canonical_[FIELD_HEALTH], Int(static_cast<int32_t>(n * 7)));
    SetField(object, canonical_[FIELD_ORIGIN], Vector(1, 2, static_cast<float>(n)));
    // Storing the value consumes a reference, so one is added for each pass and team_ keeps its
    // own. FakeWrite takes a separate one for the record.
    SL_AddRefToString(team_);
    SetField(object, canonical_[FIELD_TEAM], Object(0) = ScriptValue{{.stringValue = team_}, VAR_STRING});
    // The game took the values: no script field was made.
    EXPECT_EQ(Scr_GetFirstChild(object), 0u);
    EXPECT_EQ(g_entities[n].health, static_cast<int32_t>(n * 7));
    EXPECT_EQ(g_entities[n].origin[2], static_cast<float>(n));
    EXPECT_EQ(g_entities[n].team, team_);
    ScriptValue health = GetField(object, canonical_[FIELD_HEALTH]);
    EXPECT_EQ(health.u.intValue, static_cast<int32_t>(n * 7));
    ScriptValue code = Scr_EvalObjectField(object, canonical_[FIELD_CODE]);
    EXPECT_EQ(code.u.intValue, static_cast<int32_t>(1000 + n));
    ScriptValue origin = Scr_EvalEntityField(object, canonical_[FIELD_ORIGIN]);
    ASSERT_EQ(origin.type, VAR_VECTOR);
    EXPECT_EQ(origin.u.vectorValue[2], static_cast<float>(n));
    // The vector read from the record is a counted value of its own, unlike the integers above.
    Release(&origin);
  }
  // Other records' fields were not touched by the writes to one.
  for (uint32_t n = 0; n < kEntities; n++) EXPECT_EQ(g_entities[n].writes, 3);
  // Freeing a number only detaches its object and puts it on the removed list;
  // Scr_FreeRemovedEntities then empties the objects. Both steps are needed before the balance can
  // hold.
  for (uint32_t n = 0; n < kEntities; n++) Scr_FreeEntityNum(n, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  // The game's string references do not go away with the script objects, so they are dropped by
  // hand. Setting team to 0 stops TearDown from dropping them again.
  for (FakeEntity& e : g_entities) {
    SL_RemoveRefToString(e.team);
    e.team = 0;
  }
  ExpectBalanced();
}

// Follows the order of lookup: script field, then game field, then a new script field when there
// is no game field or the writer returns 0.
TEST_F(ClassFieldTest, NamesWithoutAGameFieldBecomeScriptFields) {
  const uint32_t object = Scr_GetEntityId(4, CLASS_NUM_ENTITY);
  const uint32_t custom = SL_GetString("custom", 0);
  SetField(object, custom, Int(9));
  const uint32_t child = Scr_FindVariable(object, custom);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(Scr_GetChildValue(object, child).intValue, 9);
  // A read-only game field the writer refuses lands in a script field, which is found first.
  SetField(object, canonical_[FIELD_CODE], Int(5));
  EXPECT_NE(Scr_FindVariable(object, canonical_[FIELD_CODE]), 0u);
  // The reader would give 1004 for record 4; 5 shows that the script field hides the game field
  // once it exists.
  ScriptValue code = Scr_EvalObjectField(object, canonical_[FIELD_CODE]);
  EXPECT_EQ(code.u.intValue, 5);
  // Clearing removes a script field, or hands the game an undefined value.
  Scr_ClearObjectField(object, custom);
  EXPECT_EQ(Scr_FindVariable(object, custom), 0u);
  Scr_ClearObjectField(object, canonical_[FIELD_HEALTH]);
  EXPECT_EQ(g_entities[4].clears, 1);
  // Reading a name that is neither a script field nor a game field gives undefined and creates
  // nothing.
  ScriptValue absent = Scr_EvalObjectField(object, custom);
  EXPECT_EQ(absent.type, VAR_UNDEFINED);
  Scr_FreeEntityNum(4, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  SL_RemoveRefToString(custom);
  ExpectBalanced();
}

// A script that reads the squad must not be able to change the game's array through the value it
// got, whereas an element store through the field must reach that very array.
TEST_F(ClassFieldTest, AnArrayTheGameKeepsIsHandedOutAsACopy) {
  const uint32_t squad = Scr_AllocArray();
  StoreAt(squad, 0, Int(1));
  g_entities[2].squad = squad;
  const uint32_t object = Scr_GetEntityId(2, CLASS_NUM_ENTITY);
  ScriptValue read = Scr_EvalObjectField(object, canonical_[FIELD_SQUAD]);
  ASSERT_EQ(read.type, VAR_POINTER);
  EXPECT_NE(read.u.pointerValue, squad);
  EXPECT_EQ(Scr_GetArraySize(read.u.pointerValue), 1u);
  // A count of 0 means one holder, the game: the read left no reference behind on the original.
  EXPECT_EQ(Scr_GetObjectRefCount(squad), 0u);
  Release(&read);
  // Writing into it goes into the game's own array, which nobody else holds.
  const uint32_t child = Scr_GetVariableOrEntityField(object, canonical_[FIELD_SQUAD]);
  EXPECT_EQ(child, 0u);
  EXPECT_EQ(Scr_GetArrayForWrite(Scr_PoolOf(object), child), squad);
  // A game field that holds no array takes no element.
  Scr_GetVariableOrEntityField(object, canonical_[FIELD_HEALTH]);
  EXPECT_TRUE(RaisesScriptError([&] { Scr_GetArrayForWrite(Scr_PoolOf(object), 0); }));
  Scr_FreeEntityNum(2, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  // The test made this array and the record only borrowed its single reference, so it is released
  // here and the member zeroed before TearDown looks at it.
  Scr_RemoveRefToObject(squad);
  g_entities[2].squad = 0;
  ExpectBalanced();
}

// Shows the life of an object whose record goes away while a script holds it: it turns dead at
// once, loses its fields when the removed list is processed, and is freed with its last reference.
TEST_F(ClassFieldTest, FreedRecordsGetNewObjects) {
  const uint32_t first = Scr_GetEntityId(9, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetEntityIdIfExists(9, CLASS_NUM_ENTITY), first);
  const uint32_t name = SL_GetString("kept", 0);
  Store(first, name, Int(1));
  Scr_AddRefToObject(first);  // a script still holds it
  Scr_FreeEntityNum(9, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetEntityIdIfExists(9, CLASS_NUM_ENTITY), 0u);
  EXPECT_EQ(Scr_GetObjectTypeById(first), VAR_DEAD_ENTITY);
  EXPECT_EQ(Scr_GetRemovedEntityHead(), first);
  // The record number is free for use again although the dead object still exists, so an old
  // handle never refers to the new record.
  const uint32_t second = Scr_GetEntityId(9, CLASS_NUM_ENTITY);
  EXPECT_NE(second, first);
  // The script's fields stay until the list is processed.
  EXPECT_NE(Scr_FindVariable(first, name), 0u);
  // The field is still there, as the line above shows, but access through a dead entity is refused
  // because of the object's type.
  EXPECT_TRUE(RaisesScriptError([&] { Scr_GetVariableOrEntityField(first, name); }));
  Scr_FreeRemovedEntities();
  EXPECT_EQ(Scr_GetRemovedEntityHead(), 0u);
  EXPECT_EQ(Scr_GetFirstChild(first), 0u);
  Scr_RemoveRefToObject(first);
  EXPECT_EQ(Scr_GetObjectTypeById(first), VAR_FREE);
  Scr_FreeEntityNum(9, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  SL_RemoveRefToString(name);
  ExpectBalanced();
}

// Copying replaces what the target held: its a goes from 50 to 1, and b is added.
TEST_F(ClassFieldTest, ScriptFieldsCopyAndClear) {
  const uint32_t a = SL_GetString("a", 0), b = SL_GetString("b", 0);
  const uint32_t from = Scr_GetEntityId(1, CLASS_NUM_ENTITY);
  Store(from, a, Int(1));
  Store(from, b, String("text"));
  const uint32_t to = Scr_GetEntityId(2, CLASS_NUM_ENTITY);
  Store(to, a, Int(50));
  Scr_CopyEntityFields(1, 2, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetChildValue(to, Scr_FindVariable(to, a)).intValue, 1);
  // The first child is the newest one, so finding b here shows that the copy kept the source's
  // order, a and then b.
  EXPECT_EQ(Scr_GetChildName(to, Scr_GetFirstChild(to)), b);
  // A record without an object copies nothing and makes none.
  Scr_CopyEntityFields(12, 3, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetEntityIdIfExists(3, CLASS_NUM_ENTITY), 0u);
  // Empties the object but leaves it bound to its record, in contrast to Scr_FreeEntityNum, which
  // cuts that tie.
  Scr_ClearEntityScriptState(1, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetFirstChild(from), 0u);
  EXPECT_EQ(Scr_GetEntityIdIfExists(1, CLASS_NUM_ENTITY), from);
  Scr_FreeEntityNum(1, CLASS_NUM_ENTITY);
  Scr_FreeEntityNum(2, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  SL_RemoveRefToString(a);
  SL_RemoveRefToString(b);
  ExpectBalanced();
}

using ArrayTest = ScriptTest;

// The integers and strings of an array, oldest first.
std::vector<std::string> Elements(uint32_t array) {
  std::vector<std::string> out;
  for (uint32_t c = Scr_GetLastChild(array); c; c = Scr_GetPrevSibling(array, c)) {
    const uint32_t type = Scr_GetChildType(array, c);
    const ScriptVariableUnion v = Scr_GetChildValue(array, c);
    out.push_back(type == VAR_INTEGER ? std::to_string(v.intValue)
                  : type == VAR_STRING ? SL_ConvertToString(v.stringValue)
                                       : "?");
  }
  return out;
}

// An array is split when it is written through one of several holders. The test checks who holds
// what before and after that split.
TEST_F(ArrayTest, ASharedArrayIsCopiedOnWrite) {
  const uint32_t holder = Scr_AllocObject();
  const uint32_t x = SL_GetString("x", 0), y = SL_GetString("y", 0);
  const uint32_t inner = Scr_AllocArray();
  StoreAt(inner, 0, Int(7));
  const uint32_t plain = Scr_AllocObject();
  const uint32_t array = Scr_AllocArray();
  StoreAt(array, 0, Int(1));
  StoreAt(array, 1, Object(inner));
  StoreAt(array, 2, Object(plain));
  const uint32_t cx = Store(holder, x, Object(array));
  // The first Store took over the reference from the allocation; the second holder needs one of
  // its own, and this makes the array shared.
  Scr_AddRefToObject(array);
  const uint32_t cy = Store(holder, y, Object(array));
  // Writing through x: x gets its own copy, y keeps the original.
  const uint32_t written = Scr_GetArrayForWrite(Scr_PoolOf(holder), cx);
  EXPECT_NE(written, array);
  EXPECT_EQ(Scr_GetArrayForWrite(Scr_PoolOf(holder), cy), array);  // now only y holds it
  StoreAt(written, 3, Int(4));
  EXPECT_EQ(Scr_GetArraySize(array), 3u);
  EXPECT_EQ(Scr_GetArraySize(written), 4u);
  // Nested arrays are copied, plain objects shared.
  const uint32_t copiedInner = Scr_GetChildValue(written, Scr_FindArrayVariable(written, 1)).pointerValue;
  EXPECT_NE(copiedInner, inner);
  EXPECT_EQ(Elements(copiedInner), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Scr_GetChildValue(written, Scr_FindArrayVariable(written, 2)).pointerValue, plain);
  // A count of 1 means two holders: the original array and its copy both point to the same plain
  // object.
  EXPECT_EQ(Scr_GetObjectRefCount(plain), 1u);
  // A value that is no array cannot be written into.
  const uint32_t cz = Store(holder, SL_GetString("z", 0), Int(3));
  EXPECT_TRUE(RaisesScriptError([&] { Scr_GetArrayForWrite(Scr_PoolOf(holder), cz); }));
  // The id of "z" was not kept, so it is read back from the child. This has to happen before the
  // holder is released, because the child goes with it.
  SL_RemoveRefToString(Scr_GetChildName(holder, cz));
  Scr_RemoveRefToObject(holder);
  for (uint32_t s : {x, y}) SL_RemoveRefToString(s);
  ExpectBalanced();
}

// The string key sits between two integer keys, so a copy that grouped keys by type or sorted them
// would not give 10, 20, 30.
TEST_F(ArrayTest, CopyKeepsOrderAndKeys) {
  const uint32_t key = SL_GetString("named", 0);
  const uint32_t from = Scr_AllocArray();
  StoreAt(from, 0, Int(10));
  Store(from, key, Int(20));
  StoreAt(from, 7, Int(30));
  const uint32_t to = Scr_AllocArray();
  Scr_CopyArray(from, to);
  EXPECT_EQ(Elements(to), Elements(from));
  EXPECT_EQ(Scr_GetArraySize(to), 3u);
  EXPECT_EQ(SL_GetRefCount(key), 3);  // the text, and a key in each array
  Scr_RemoveRefToObject(from);
  Scr_RemoveRefToObject(to);
  SL_RemoveRefToString(key);
  ExpectBalanced();
}

// Mended: copying recursed once per nesting level.
TEST_F(ArrayTest, DeeplyNestedArraysCopyWithoutRecursion) {
  const uint32_t root = Scr_AllocArray();
  uint32_t level = root;
  for (int i = 0; i < 18000; i++) {
    const uint32_t inner = Scr_AllocArray();
    StoreAt(level, 0, Object(inner));
    StoreAt(level, 1, Int(i));
    level = inner;
  }
  const uint32_t copy = Scr_AllocArray();
  Scr_CopyArray(root, copy);
  // Each side has the root and 18000 nested arrays, 18001 objects in all, and nothing may be
  // shared between the two sides.
  EXPECT_EQ(Scr_GetObjectCount(), baseline_.objects + 2 * 18001);
  uint32_t a = root, b = copy;
  for (int i = 0; i < 18000; i++) {
    // Equal ids at any depth would mean that the copy stopped there and shared the rest of the
    // chain.
    ASSERT_NE(a, b);
    ASSERT_EQ(Scr_GetChildValue(b, Scr_FindArrayVariable(b, 1)).intValue, i);
    a = Scr_GetChildValue(a, Scr_FindArrayVariable(a, 0)).pointerValue;
    b = Scr_GetChildValue(b, Scr_FindArrayVariable(b, 0)).pointerValue;
  }
  // Each release has to take all 18000 nested levels with it, so freeing is tried at the same
  // depth as copying.
  Scr_RemoveRefToObject(root);
  Scr_RemoveRefToObject(copy);
  ExpectBalanced();
}

// Scr_EvalArray consumes the indexed value and replaces the key with the result; after an error
// both are undefined. A missing key such as 5 gives undefined, while a float key, a key as large
// as 8388608, or an index past a string's or vector's end raises an error.
TEST_F(ArrayTest, IndexingArraysStringsAndVectors) {
  const uint32_t array = Scr_AllocArray();
  for (int32_t i = 0; i < 3; i++) StoreAt(array, i, Int(i + 1));
  const struct {
    const char* label;
    // Builds a fresh value for each case, because the evaluation uses up its reference. The array
    // cases add one first so that the array survives until the end of the test.
    std::function<ScriptValue()> value;
    ScriptValue key;
    bool raises;
    uint32_t type;
    std::string text;
    float f;
  } cases[] = {
      {"array[1]", [&] { Scr_AddRefToObject(array); return Object(array); }, Int(1), false, VAR_INTEGER, "2", 0},
      {"array[5]", [&] { Scr_AddRefToObject(array); return Object(array); }, Int(5), false, VAR_UNDEFINED, "", 0},
      {"array[\"x\"]", [&] { Scr_AddRefToObject(array); return Object(array); }, String("x"), false, VAR_UNDEFINED, "", 0},
      {"array[8388608]", [&] { Scr_AddRefToObject(array); return Object(array); }, Int(8388608), true, VAR_UNDEFINED, "", 0},
      {"array[1.0]", [&] { Scr_AddRefToObject(array); return Object(array); }, Float(1.0f), true, VAR_UNDEFINED, "", 0},
      {"\"abc\"[1]", [] { return String("abc"); }, Int(1), false, VAR_STRING, "b", 0},
      {"\"abc\"[3]", [] { return String("abc"); }, Int(3), true, VAR_UNDEFINED, "", 0},
      {"\"abc\"[-1]", [] { return String("abc"); }, Int(-1), true, VAR_UNDEFINED, "", 0},
      {"vector[2]", [] { return Vector(4, 5, 6); }, Int(2), false, VAR_FLOAT, "", 6},
      {"vector[3]", [] { return Vector(4, 5, 6); }, Int(3), true, VAR_UNDEFINED, "", 0},
      {"5[0]", [] { return Int(5); }, Int(0), true, VAR_UNDEFINED, "", 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    ScriptValue value = c.value();
    ScriptValue key = c.key;
    EXPECT_EQ(RaisesScriptError([&] { Scr_EvalArray(&value, &key); }), c.raises);
    EXPECT_EQ(value.type, VAR_UNDEFINED);
    ASSERT_EQ(key.type, c.type);
    if (c.type == VAR_INTEGER) {
      EXPECT_EQ(std::to_string(key.u.intValue), c.text);
    } else if (c.type == VAR_STRING) {
      EXPECT_EQ(Text(key), c.text);
    } else if (c.type == VAR_FLOAT) {
      EXPECT_EQ(key.u.floatValue, c.f);
    }
    Release(&key);
  }
  Scr_RemoveRefToObject(array);
  ExpectBalanced();
}

TEST_F(ArrayTest, KeysComeOutInTheOrderTheyWereAdded) {
  const uint32_t key = SL_GetString("key", 0);
  const uint32_t array = Scr_AllocArray();
  StoreAt(array, 0, Int(1));
  Store(array, key, Int(2));
  StoreAt(array, 7, Int(3));
  Scr_GetArrayKeys(array);
  // The key list is returned on the VM stack, which owns it; keys is only valid until the stack is
  // cleared below.
  const uint32_t keys = g_scrVm.top->u.pointerValue;
  EXPECT_EQ(Scr_GetArraySize(keys), 3u);
  const ScriptValue k0 = Scr_EvalVariable(keys, Scr_FindArrayVariable(keys, 0));
  const ScriptValue k1 = Scr_EvalVariable(keys, Scr_FindArrayVariable(keys, 1));
  const ScriptValue k2 = Scr_EvalVariable(keys, Scr_FindArrayVariable(keys, 2));
  EXPECT_EQ(k0.type, VAR_INTEGER);
  EXPECT_EQ(k0.u.intValue, 0);
  EXPECT_EQ(k1.type, VAR_STRING);
  EXPECT_EQ(k1.u.stringValue, key);
  EXPECT_EQ(k2.u.intValue, 7);
  // Evaluating the element gave the string a reference of its own, separate from the one in the
  // key list.
  SL_RemoveRefToString(k1.u.stringValue);
  // Declares the one value on the stack as an out parameter, so that Scr_ClearOutParams pops it
  // and frees the key list.
  g_scrVm.outCount = 1;
  Scr_ClearOutParams();

  // Iteration from the oldest element; a key that is gone is an error.
  std::vector<int32_t> seen;
  Scr_PushFirstArrayKey(array);
  // A step pushes the next key, or nothing after the newest element, so the stack being back at
  // its base ends the loop. The popped key still owns its reference and is released after it has
  // been used to find its successor; -1 stands for the string key.
  while (g_scrVm.top != &g_scrVm.stack[0]) {
    ScriptValue current = *g_scrVm.top--;
    seen.push_back(current.type == VAR_STRING ? -1 : current.u.intValue);
    Scr_PushNextArrayKey(array, &current);
    Release(&current);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, -1, 7}));
  // Iteration finds its place by looking up the current key, so it cannot go on from an element
  // that has been removed.
  Scr_RemoveArrayVariable(array, 0);
  const ScriptValue removed = Int(0);
  EXPECT_TRUE(RaisesScriptError([&] { Scr_PushNextArrayKey(array, &removed); }));
  const uint32_t empty = Scr_AllocArray();
  Scr_PushFirstArrayKey(empty);
  ExpectStackEmpty();
  Scr_RemoveRefToObject(empty);
  Scr_RemoveRefToObject(array);
  SL_RemoveRefToString(key);
  ExpectBalanced();
}

// The holder's field is the only holder of the array, so the elements are cleared in place and the
// size can be read through the original id.
TEST_F(ArrayTest, ClearingElements) {
  const uint32_t holder = Scr_AllocObject();
  const uint32_t name = SL_GetString("list", 0);
  const uint32_t array = Scr_AllocArray();
  StoreAt(array, 0, Int(1));
  Store(array, SL_GetString("s", 0), Int(2));
  const uint32_t child = Store(holder, name, Object(array));
  ScriptValue key = Int(0);
  Scr_ClearArrayElement(Scr_PoolOf(holder), child, &key);
  ScriptValue stringKey = String("s");
  Scr_ClearArrayElement(Scr_PoolOf(holder), child, &stringKey);
  EXPECT_EQ(Scr_GetArraySize(array), 0u);
  ScriptValue bad = Float(0.0f);
  EXPECT_TRUE(RaisesScriptError([&] { Scr_ClearArrayElement(Scr_PoolOf(holder), child, &bad); }));
  Scr_RemoveRefToObject(holder);
  SL_RemoveRefToString(name);
  // The reference taken when the element was stored keeps the text alive after its key is gone, so
  // it can still be found by its text and released.
  SL_RemoveRefToString(SL_FindString("s"));
  ExpectBalanced();
}

using LevelObjectsTest = ScriptTest;

// Reference counts alone cannot free a cycle. The sweep frees what marking from the game variable
// did not reach, and must leave the long chain whole.
TEST_F(LevelObjectsTest, TheSweepKeepsWhatTheGameVariableReaches) {
  const uint32_t link = SL_GetString("link", 0);
  Scr_InitGameVariable();
  const uint32_t game = Scr_GetChild(0, Scr_GetGameVariable())->value.pointerValue;
  // Kept: game[0] -> a -> b (a chain of 30000 to show the mark walks no stack).
  const uint32_t a = Scr_AllocObject();
  StoreAt(game, 0, Object(a));
  uint32_t tail = a;
  for (int i = 0; i < 30000; i++) {
    const uint32_t next = Scr_AllocObject();
    Store(tail, link, Object(next));
    tail = next;
  }
  // Not reached: two objects that hold each other, held by nothing else.
  const uint32_t p = Scr_AllocObject(), q = Scr_AllocObject();
  Scr_AddRefToObject(q);
  Store(p, link, Object(q));
  Scr_AddRefToObject(p);
  Store(q, link, Object(p));
  // Drops the test's own holds, leaving p and q held only by each other; the check below shows
  // that both are still allocated.
  Scr_RemoveRefToObject(p);
  Scr_RemoveRefToObject(q);
  EXPECT_EQ(Scr_GetObjectTypeById(p), VAR_OBJECT);
  const uint32_t reachedObjects = Scr_GetObjectCount();
  // The map starts out empty, so that only objects reached by this marking count as kept.
  memset(&g_scrSaveIdMap, 0, sizeof(g_scrSaveIdMap));
  Scr_MarkFromGameVariable();
  Scr_SweepUnmarkedObjects();
  EXPECT_EQ(Scr_GetObjectTypeById(p), VAR_FREE);
  EXPECT_EQ(Scr_GetObjectTypeById(q), VAR_FREE);
  EXPECT_EQ(Scr_GetObjectCount(), reachedObjects - 2);
  // The tail is 30000 links away from a, so its survival shows that the marking followed the whole
  // chain.
  EXPECT_EQ(Scr_GetObjectTypeById(tail), VAR_OBJECT);
  // Without the game variable everything plain is emptied and goes.
  Scr_FreeGameVariable();
  EXPECT_EQ(Scr_GetGameVariable(), 0u);
  memset(&g_scrSaveIdMap, 0, sizeof(g_scrSaveIdMap));
  // Runs with an empty map and no marking before it, so the chain, which the game variable no
  // longer holds, must go as well.
  Scr_SweepUnmarkedObjects();
  SL_RemoveRefToString(link);
  ExpectBalanced();
}

// A script may still hold an entity when its class is torn down: the object turns dead instead of
// being freed, and goes with its last reference.
TEST_F(LevelObjectsTest, FreeingClassArraysLeavesHeldEntitiesRemoved) {
  const uint32_t entity = Scr_GetEntityId(1, CLASS_NUM_ENTITY);
  Scr_AddRefToObject(entity);
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_FreeClassArrays(c);
  EXPECT_EQ(Scr_GetClassEntityArray(CLASS_NUM_ENTITY), 0u);
  EXPECT_EQ(Scr_GetObjectTypeById(entity), VAR_DEAD_ENTITY);
  Scr_RemoveRefToObject(entity);
  // Each class owns two objects that were part of the baseline, so the count falls below it by two
  // per class until the arrays are allocated again.
  EXPECT_EQ(Scr_GetObjectCount(), baseline_.objects - 2 * SCR_CLASS_COUNT);
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_AllocClassArrays(c);
  ExpectBalanced();
}

// The spawn-key type list: a raw file named "*" beside the engine.
class KeyTypeListTest : public ScriptTest {
 protected:
  // The list is loaded from the "main" folder below the current directory, so the fixture moves
  // into a scratch directory named after the process id, which keeps test processes running side
  // by side apart.
  void SetUp() override {
    ScriptTest::SetUp();
    Hunk_Init();
    Hunk_Reset();
    Scr_AllocUserHunks();
    Hunk_UserReset(Scr_GetProgramHunk());
    dir_ = std::filesystem::temp_directory_path() / ("q7_keytypes_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "main");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // Leaves the scratch directory before deleting it, so the process is not left in a directory
  // that no longer exists.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    ScriptTest::TearDown();
  }
  // The path is relative and depends on SetUp having changed the directory. The star is an
  // ordinary character to fopen, and "wb" replaces what an earlier call wrote.
  void Write(const std::vector<uint8_t>& bytes) {
    FILE* f = fopen("main/*", "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::filesystem::path dir_, old_;
};

// A record is a two-byte id, low byte first, and a type byte: 0x2C, 0x01 is 44 + 256 = 300. An id
// of 0 means that a name ending in a zero byte comes before the type, and the record is then filed
// under the name's canonical id.
TEST_F(KeyTypeListTest, RecordsByIdOrByName) {
  const uint32_t named = Scr_GetCanonicalId("script_noteworthy");
  // 300 -> type 4; a name -> type 7; 12 -> type 1.
  std::vector<uint8_t> file = {0x2C, 0x01, 4, 0, 0};
  for (char ch : std::string("script_noteworthy")) file.push_back(static_cast<uint8_t>(ch));
  // The 0 ends the name and 7 is its type; 12, 0, 1 is a plain record for id 12. The list ends
  // with the file, without a closing mark.
  file.insert(file.end(), {0, 7, 12, 0, 1});
  Write(file);
  Scr_LoadKeyTypeList();
  const struct {
    uint32_t id;
    uint32_t found;
    uint8_t type;
  } cases[] = {{300, 300, 4}, {named, named, 7}, {12, 12, 1}, {13, 0, 0xEE}};
  for (const auto& c : cases) {
    // A value that no record uses: for the unknown id 13 the lookup returns 0 and must leave the
    // output as it was.
    uint8_t type = 0xEE;
    EXPECT_EQ(Scr_FindKeyFieldType(c.id, &type), c.found) << c.id;
    EXPECT_EQ(type, c.type) << c.id;
  }
}

TEST_F(KeyTypeListTest, AMissingOrCutFileIsALevelError) {
  // No file has been written yet, so this is the missing case. The literal is split because the c
  // of "cannot" is a hex digit and would otherwise be read as part of the \x1f escape.
  Q7_EXPECT_COM_ERROR(Scr_LoadKeyTypeList(), ERR_DROP, "\x1f" "cannot find '*'");
  // The four cuts end inside the id, before the type, inside a name that has no zero byte, and
  // after a complete name that lacks its type.
  for (const std::vector<uint8_t>& cut : {std::vector<uint8_t>{0x2C}, std::vector<uint8_t>{0x2C, 0x01},
                                          std::vector<uint8_t>{0, 0, 'a', 'b'}, std::vector<uint8_t>{0, 0, 'a', 0}}) {
    Write(cut);
    Q7_EXPECT_COM_ERROR(Scr_LoadKeyTypeList(), ERR_DROP, "spawn key type list");
  }
}

}  // namespace
