/*
 * Tests drive the script machine's parameter stack through the global g_scrVm, the way a builtin
 * and the engine code around it use it. Values are pushed, outCount is set by hand to declare how
 * many of the top ones are arguments, and readers then index them down from the top, so argument 0
 * is the last value pushed. A push made while outCount is not zero pops the declared arguments
 * first, which is why the order of pushing and setting outCount matters throughout.
 * Scr_ClearOutParams pops and releases what is declared, and the closing stack and balance checks
 * catch a reference that was lost or dropped twice.
 */
#include "script/scr_vm.h"

#include <gtest/gtest.h>

#include <string>

#include "script/scr_array.h"
#include "script/scr_operators.h"
#include "scr_test_support.h"

namespace {

using ParameterStackTest = ScriptTest;
using ParameterStackDeathTest = ScriptTest;

// What the execution loop does around a builtin: the arguments are the top values, the
// handler reads and pushes, and one value is left.
ScriptValue CallBuiltin(BuiltinFunction handler, uint32_t argCount, bool* raised) {
  ScriptVmState& vm = g_scrVm;
  // The slot just below the arguments. Whatever the handler does, the result has to land in base +
  // 1: with two arguments and one push, top goes down two and up one.
  ScriptValue* const base = vm.top - argCount;
  vm.outCount = argCount;
  vm.inCount = 0;
  *raised = false;
  {
    RunningScript running;
    try {
      handler();
    } catch (const ScriptErrorJump&) {
      *raised = true;
    }
  }
  // outCount is still set when the handler pushed nothing, or raised before its first push,
  // because only a push pops the arguments. They must go before the undefined value is added, so
  // that it lands in base + 1.
  if (vm.outCount) Scr_ClearOutParams();
  if (!vm.inCount) Scr_AddUndefined();
  vm.inCount = 0;
  EXPECT_EQ(vm.top, base + 1);
  // The slot is popped without releasing its value, so the reference it held passes to the caller,
  // who must release a counted result.
  const ScriptValue result = *vm.top--;
  return result;
}

// Handlers record what they read.
struct Seen {
  int32_t i;
  float f;
  uint32_t string;
  uint32_t type;
};
// The handlers are lambdas without captures, as they must convert to a plain BuiltinFunction
// pointer, so a global is how they hand their readings to the test.
Seen g_seen;

// With 4 and then 3 pushed, argument 0 is 3 and argument 1 is 4: the sum is 7, and the handler
// that returns argument 0 gives 3.
TEST_F(ParameterStackTest, ABuiltinLeavesExactlyOneValue) {
  const struct {
    const char* label;
    BuiltinFunction handler;
    uint32_t type;
    int32_t value;
  } cases[] = {
      {"pushes nothing", [] { g_seen.i = Scr_GetInt(0); }, VAR_UNDEFINED, 0},
      {"pushes the sum", [] { Scr_AddInt(Scr_GetInt(0) + Scr_GetInt(1)); }, VAR_INTEGER, 7},
      {"its push pops the arguments",
       [] {
         Scr_AddInt(Scr_GetInt(0));
         g_seen.type = Scr_GetNumParam();
       },
       VAR_INTEGER, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A marker that is not 2, so that the check below also passes for the two handlers that never
    // write the field.
    g_seen.type = 99;
    Scr_AddString("not an argument");
    Scr_AddInt(4);
    Scr_AddInt(3);
    bool raised;
    ScriptValue result = CallBuiltin(c.handler, 2, &raised);
    EXPECT_FALSE(raised);
    EXPECT_EQ(result.type, c.type);
    if (c.type == VAR_INTEGER) {
      EXPECT_EQ(result.u.intValue, c.value);
    }
    EXPECT_NE(g_seen.type, 2u);  // never two arguments after the push
    // The value below the arguments is untouched.
    EXPECT_EQ(g_scrVm.top->type, VAR_STRING);
    Scr_ClearOutParams();
    // Two arguments are already gone here. Declaring the string as an argument lets the next call
    // release it, leaving the stack empty for the next case.
    g_scrVm.outCount = 1;
    Scr_ClearOutParams();
  }
  ExpectStackEmpty();
  ExpectBalanced();
}

// An integer is accepted where a float is read, 3 becoming 3.0, but a float is not accepted as an
// integer. An index equal to the argument count raises too, even when only the type is asked for.
TEST_F(ParameterStackTest, ReadersCheckTypesAndTheArgumentCount) {
  const struct {
    const char* label;
    ScriptValue arg;
    BuiltinFunction handler;
    bool raises;
    int32_t i;
    float f;
  } cases[] = {
      {"int of an int", Int(3), [] { g_seen.i = Scr_GetInt(0); }, false, 3, 0},
      {"int of a float", Float(3.5f), [] { g_seen.i = Scr_GetInt(0); }, true, 0, 0},
      {"float of an int", Int(3), [] { g_seen.f = Scr_GetFloat(0); }, false, 0, 3.0f},
      {"float of a string", String("3"), [] { g_seen.f = Scr_GetFloat(0); }, true, 0, 0},
      {"argument 1 of 1", Int(3), [] { g_seen.i = Scr_GetInt(1); }, true, 0, 0},
      {"type of argument 1 of 1", Int(3), [] { g_seen.i = static_cast<int32_t>(Scr_GetType(1)); }, true, 0, 0},
      {"object of an int", Int(3), [] { g_seen.i = static_cast<int32_t>(Scr_GetObject(0)); }, true, 0, 0},
      {"istring of a string", String("k"), [] { g_seen.i = static_cast<int32_t>(Scr_GetConstIString(0)); }, true, 0, 0},
      {"entity of a plain object", Object(Scr_AllocObject()), [] { g_seen.i = static_cast<int32_t>(Scr_GetEntityRef(0)); }, true, 0, 0},
      {"anim of an int", Int(3), [] { g_seen.i = static_cast<int32_t>(Scr_GetAnim(0, nullptr)); }, true, 0, 0},
  };
  // The value is written straight into the stack slot, so the reference the case holds moves to
  // the stack and is released with the arguments. Each case can therefore be used only once.
  for (auto c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each case: a read that raises leaves the handler before its assignment, so the
    // zeros expected in those rows show that nothing was stored.
    g_seen = {};
    *(++g_scrVm.top) = c.arg;
    bool raised;
    ScriptValue result = CallBuiltin(c.handler, 1, &raised);
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(g_seen.i, c.i);
    EXPECT_EQ(g_seen.f, c.f);
    Release(&result);
  }
  ExpectStackEmpty();
  ExpectBalanced();
}

// The same bad reads as above, but with no RunningScript around them: there is no script to raise
// into, so the readers return a zero value the caller can use.
TEST_F(ParameterStackTest, FromEngineCodeAFailedReadReturnsZero) {
  Scr_AddInt(1);
  Scr_AddFloat(2.0f);
  g_scrVm.outCount = 2;
  EXPECT_EQ(Scr_GetInt(2), 0);
  EXPECT_EQ(Scr_GetInt(0), 0);  // a float
  EXPECT_STREQ(Scr_GetString(2), "") << "never a null text";
  EXPECT_EQ(Scr_GetObject(1), 0u);
  // Filled with nines so that a zero afterwards proves the failed read wrote to the output instead
  // of leaving it alone.
  float v[3] = {9, 9, 9};
  Scr_GetVector(0, v);
  EXPECT_EQ(v[0], 0.0f);
  Scr_ClearOutParams();
  ExpectStackEmpty();
  ExpectBalanced();
}

TEST_F(ParameterStackTest, ConstStringConvertsNumbersInPlace) {
  Scr_AddInt(5);
  Scr_AddFloat(0.5f);
  const float v[3] = {1, 2, 3};
  Scr_AddVector(v);
  Scr_AddIString("LOCALIZED");
  Scr_AddUndefined();
  // Five arguments, numbered from the top: 0 is the undefined value, 1 the localized string, 2 the
  // vector, 3 the float and 4 the integer.
  g_scrVm.outCount = 5;
  EXPECT_STREQ(Scr_GetString(4), "5");
  // The read replaced the integer in its slot with the string. The slot owns that string, so the
  // returned text needs no release by the reader and lasts as long as the argument does.
  EXPECT_EQ(Scr_GetType(4), VAR_STRING);
  EXPECT_STREQ(Scr_GetString(3), "0.5");
  EXPECT_STREQ(Scr_GetString(2), "(1, 2, 3)");
  EXPECT_EQ(Scr_GetConstString(1), 0u);  // a localized string is refused and goes
  EXPECT_EQ(Scr_GetType(1), VAR_UNDEFINED);
  EXPECT_EQ(Scr_GetOptionalConstString(0), 0u);
  // The slot already holds a string after the first conversion, so both readers return the same
  // id.
  EXPECT_EQ(Scr_GetOptionalConstString(4), Scr_GetConstString(4));
  EXPECT_STREQ(Scr_GetDebugString(1), "");
  Scr_ClearOutParams();
  ExpectStackEmpty();
  ExpectBalanced();
}

// Mended: the lower-case copy went into an 8192-byte buffer whatever the string's length.
TEST_F(ParameterStackTest, LowerCasingIsBoundedByItsBuffer) {
  // The lengths sit on either side of the limit: 8191 characters and the terminator fill 8192
  // bytes exactly, while 8192 characters would need one byte more.
  Scr_AddString("MiXeD_Case 1");
  Scr_AddString(std::string(8191, 'A').c_str());
  Scr_AddString(std::string(8192, 'A').c_str());
  g_scrVm.outCount = 3;
  const uint32_t lower = Scr_GetConstLowercaseString(2);
  EXPECT_STREQ(SL_ConvertToString(lower), "mixed_case 1");
  // Argument 2 lives at top[-2]. Its slot now holds the lower-case string in place of the
  // original, so clearing the arguments releases the new id.
  EXPECT_EQ(g_scrVm.top[-2].u.stringValue, lower);
  EXPECT_EQ(SL_GetStringLen(Scr_GetConstLowercaseString(1)), 8191);
  EXPECT_TRUE(RaisesScriptError([] { Scr_GetConstLowercaseString(0); }));
  // The refused string is taken out of its slot, which stays behind as undefined and still counts
  // as an argument.
  EXPECT_EQ(Scr_GetType(0), VAR_UNDEFINED);
  Scr_ClearOutParams();
  ExpectBalanced();
}

TEST_F(ParameterStackTest, ContainersAreBuiltOnTheStack) {
  Scr_MakeArray();
  for (int32_t k = 0; k < 3; k++) {
    // Each value is pushed above the array and the append takes it off again, storing it under the
    // next index. The array is then back on top, ready for the next append.
    Scr_AddInt(k * 10);
    Scr_AppendToArray();
  }
  const uint32_t array = g_scrVm.top->u.pointerValue;
  EXPECT_EQ(Scr_GetArraySize(array), 3u);
  Scr_AddString("fourth");
  Scr_AppendToArray();
  EXPECT_EQ(Scr_GetArraySize(array), 4u);
  const uint32_t last = Scr_FindArrayVariable(array, 3);
  ASSERT_NE(last, 0u);
  EXPECT_EQ(Scr_GetChildType(array, last), VAR_STRING);
  // This reference belongs to the test and is given back at the end. The key serves both as an
  // array key and as a struct field name.
  const uint32_t key = SL_GetString("named", 0);
  Scr_AddInt(99);
  Scr_AppendToArrayWithKey(key);
  EXPECT_EQ(Scr_GetArraySize(array), 5u);
  // Five values were pushed and consumed, yet only the array itself counts as a pushed value.
  EXPECT_EQ(g_scrVm.inCount, 1u);

  Scr_MakeStruct();
  const uint32_t object = g_scrVm.top->u.pointerValue;
  Scr_AddFloat(1.5f);
  Scr_SetStructField(key);
  const uint32_t field = Scr_FindVariable(object, key);
  ASSERT_NE(field, 0u);
  EXPECT_EQ(Scr_GetChildValue(object, field).floatValue, 1.5f);
  // The array and the struct are what is left on the stack; the values stored in them go when they
  // are released.
  g_scrVm.outCount = 2;
  Scr_ClearOutParams();
  SL_RemoveRefToString(key);
  ExpectStackEmpty();
  ExpectBalanced();
}

TEST_F(ParameterStackTest, PushesAddTheirReferences) {
  const uint32_t id = SL_GetString("shared", 0);
  Scr_AddConstString(id);
  // One reference is the test's own and one belongs to the stack slot.
  EXPECT_EQ(SL_GetRefCount(id), 2);
  const uint32_t object = Scr_AllocObject();
  Scr_AddObject(object);
  // The count does not include the allocation's own reference: one push reads as 1, and the second
  // push below as 2. The test drops its own reference separately at the end.
  EXPECT_EQ(Scr_GetObjectRefCount(object), 1u);
  // A plain copy of the slot that owns no reference; Scr_AddValue adds the one for the new slot.
  ScriptValue copy = *g_scrVm.top;
  Scr_AddValue(&copy);
  EXPECT_EQ(Scr_GetObjectRefCount(object), 2u);
  Scr_AddEntityNum(7, CLASS_NUM_ENTITY);
  const uint32_t entity = Scr_GetEntityIdIfExists(7, CLASS_NUM_ENTITY);
  EXPECT_EQ(g_scrVm.top->u.pointerValue, entity);
  // The string, the object twice, and the entity, which as the last push is argument 0.
  g_scrVm.outCount = 4;
  EXPECT_EQ(Scr_GetEntityRef(0), 7u);
  Scr_AddAnim(0x00020003);
  EXPECT_EQ(g_scrVm.outCount, 0u);  // the push popped the four
  g_scrVm.outCount = 1;
  EXPECT_EQ(Scr_GetAnim(0, nullptr), 0x00020003u);
  Scr_ClearOutParams();
  Scr_RemoveRefToObject(object);
  SL_RemoveRefToString(id);
  ExpectStackEmpty();
  ExpectBalanced();
}

// An entity pushed while it is also the running builtin's last argument stays alive.
TEST_F(ParameterStackTest, PushingAnEntityThatIsAlsoAnArgument) {
  // The stack slot holds the only reference to this entity object. The second push pops that slot
  // as an argument, so the new reference has to be taken before the old one is released, or the
  // object would be freed in between.
  Scr_AddEntityNum(3, CLASS_NUM_ENTITY);
  const uint32_t entity = g_scrVm.top->u.pointerValue;
  g_scrVm.outCount = 1;
  Scr_AddEntityNum(3, CLASS_NUM_ENTITY);
  EXPECT_EQ(g_scrVm.top->u.pointerValue, entity);
  EXPECT_EQ(Scr_GetObjectTypeById(entity), VAR_ENTITY);
  g_scrVm.outCount = 1;
  Scr_ClearOutParams();
  // With the last slot cleared the object is gone, which confirms that nothing else was keeping it
  // alive during the second push.
  EXPECT_EQ(Scr_GetEntityIdIfExists(3, CLASS_NUM_ENTITY), 0u);
  ExpectBalanced();
}

TEST_F(ParameterStackDeathTest, The2048thPushOverflows) {
  // The stack starts empty with top at slot 0, which holds no value, so one value fewer than the
  // array size fits and the last one lands on stackLimit.
  for (int i = 0; i < SCR_VM_STACK_SIZE - 1; i++) Scr_AddInt(i);
  EXPECT_EQ(g_scrVm.top, g_scrVm.stackLimit);
  // The exiting push runs in a child process, so this process still has its full stack and must
  // clear it below.
  EXPECT_EXIT(Scr_AddInt(0), ::testing::ExitedWithCode(255), "Internal script stack overflow");
  g_scrVm.outCount = SCR_VM_STACK_SIZE - 1;
  Scr_ClearOutParams();
  ExpectStackEmpty();
}

// Function ids start at 1 and method ids at 0x8000, so the slot is id - 1 for a function and id -
// 0x8000 for a method: 769 gives 768, and 0x857F gives 1407. The cases are the first and last id
// of each range.
TEST_F(ParameterStackDeathTest, BuiltinsAreFoundBySlot) {
  const struct {
    uint32_t id;
    bool method;
    int slot;
  } cases[] = {{1, false, 0}, {769, false, 768}, {0x8000, true, 0}, {0x857F, true, 1407}};
  const BuiltinHandler handler = [] {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Emptying the tables first means a match can come only from this case's own registration.
    Scr_ClearBuiltins();
    Scr_RegisterBuiltin(handler, 0, c.id);
    if (c.method) {
      EXPECT_EQ(reinterpret_cast<BuiltinHandler>(g_scrVm.methods[c.slot]), handler);
      EXPECT_EQ(reinterpret_cast<BuiltinHandler>(Scr_GetBuiltinMethod(c.id)), handler);
    } else {
      EXPECT_EQ(g_scrVm.functions[c.slot], handler);
      EXPECT_EQ(Scr_GetBuiltinFunction(c.id), handler);
    }
  }
  EXPECT_EQ(Scr_GetBuiltinFunction(770), nullptr);
  EXPECT_EQ(Scr_GetBuiltinMethod(0x8580), nullptr);
  // The ids just outside both ranges: a lookup out of range returns null, but registering one ends
  // the process.
  for (uint32_t bad : {0u, 770u, 0x7FFFu, 0x8580u}) {
    EXPECT_EXIT(Scr_RegisterBuiltin(handler, 0, bad), ::testing::ExitedWithCode(255), "builtin id");
  }
}

TEST_F(ParameterStackTest, ScriptErrorsReturnWhileSuppressedLoadingOrOutsideScripts) {
  EXPECT_FALSE(RaisesScriptError([] {
    g_scrVm.errorsSuppressed = 1;
    Scr_Error();
  }));
  // The flags live in the global machine and outlast the lambda, so each has to be reset before
  // the next check. Otherwise the call that is expected to raise would stay silent.
  Scr_ClearErrorSuppression();
  EXPECT_EQ(g_scrVm.errorsSuppressed, 0);
  EXPECT_FALSE(RaisesScriptError([] {
    g_scrVm.loading = 1;
    Scr_Error();
  }));
  g_scrVm.loading = 0;
  EXPECT_TRUE(RaisesScriptError([] { Scr_Error(); }));
  Scr_Error();  // depth 0: nothing happens
}

TEST_F(ParameterStackTest, ArrayWalksStopAtTheFirstElementThatDoesNotFit) {
  const uint32_t array = Scr_AllocArray();
  const uint32_t e1 = Scr_GetEntityId(1, CLASS_NUM_ENTITY), e2 = Scr_GetEntityId(2, CLASS_NUM_ENTITY);
  const uint32_t gone = Scr_GetEntityId(3, CLASS_NUM_ENTITY);
  // The object of entity 3 outlives its entity while something refers to it. An array can
  // therefore still hold it, and the entity walk skips it without stopping.
  Scr_FreeEntityNum(3, CLASS_NUM_ENTITY);
  // Oldest first: e1, the removed entity, e2, an integer. Walks start at the newest.
  for (uint32_t id : {e1, gone, e2}) {
    // The array needs a reference of its own for each element, since StoreAt takes over the one in
    // the value it is given. The current size serves as the next free index.
    Scr_AddRefToObject(id);
    StoreAt(array, static_cast<int32_t>(Scr_GetArraySize(array)), Object(id));
  }
  uint32_t ids[8];
  int count = 0, stopCount = 0;
  uint32_t stopType = 0;
  EXPECT_EQ(Scr_CollectArrayEntities(array, 8, ids, &count, &stopCount, &stopType), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], e2);
  EXPECT_EQ(ids[1], e1);
  // Room for one id only: e2 fills it, and e1 stops the walk with a count of one collected.
  EXPECT_EQ(Scr_CollectArrayEntities(array, 1, ids, &count, &stopCount, &stopType), 0);
  EXPECT_EQ(stopCount, 1);
  StoreAt(array, 3, Int(5));
  StoreAt(array, 4, ScriptValue{});
  // The walk starts at index 4, so the undefined value stops it before the integer is reached.
  EXPECT_EQ(Scr_CollectArrayEntities(array, 8, ids, &count, &stopCount, &stopType), 0);
  EXPECT_EQ(stopType, VAR_UNDEFINED);
  // This walk passes over the undefined value at index 4 and stops at the integer at index 3, with
  // nothing collected yet.
  EXPECT_EQ(Scr_CollectArrayObjects(array, 8, ids, &count, true, &stopCount, &stopType), 0);
  EXPECT_EQ(stopType, VAR_INTEGER);
  EXPECT_EQ(stopCount, 0);
  Scr_RemoveArrayVariable(array, 3);
  EXPECT_EQ(Scr_CollectArrayObjects(array, 8, ids, &count, true, &stopCount, &stopType), 1);
  EXPECT_EQ(count, 3);  // the removed entity is an object too
  Scr_RemoveRefToObject(array);
  Scr_FreeRemovedEntities();
  ExpectBalanced();
}

// A fake game field: class 0, field 0 holds a value the writer takes.
ScriptValue g_gameField;
void FakeReader(uint32_t, uint32_t, int) { Scr_AddValue(&g_gameField); }
// Scr_GetInt raises on a value that is not an integer, before intValue is assigned and before 1 is
// returned.
int FakeWriter(uint32_t, uint32_t, int) {
  g_gameField.type = VAR_INTEGER;
  g_gameField.u.intValue = Scr_GetInt(0);
  return 1;
}

TEST_F(ParameterStackTest, GameFieldsUseAStackOfTheirOwn) {
  Scr_SetGameFieldHandlers(FakeReader, FakeWriter);
  g_gameField = Int(41);
  Scr_AddString("running code's value");
  ScriptValue* const top = g_scrVm.top;
  // Marks the string as a running builtin's argument. If the reader's push landed on this stack,
  // it would pop the string, so an unchanged top and outCount show that the field access was kept
  // apart.
  g_scrVm.outCount = 1;
  const ScriptValue read = Scr_ReadGameField(0, 0, 0);
  EXPECT_EQ(read.type, VAR_INTEGER);
  EXPECT_EQ(read.u.intValue, 41);
  ScriptValue value = Int(42);
  EXPECT_EQ(Scr_WriteGameField(0, 0, 0, &value), 1);
  EXPECT_EQ(g_gameField.u.intValue, 42);
  // A value the writer refuses (a script error) is released with the private stack.
  ScriptValue text = String("no");
  // The error leaves through Scr_WriteGameField, which must still put back top, outCount and
  // stackLimit on the way. The write also takes over the string's reference, so the test does not
  // release it.
  EXPECT_TRUE(RaisesScriptError([&] { Scr_WriteGameField(0, 0, 0, &text); }));
  EXPECT_EQ(g_scrVm.top, top);
  EXPECT_EQ(g_scrVm.outCount, 1u);
  EXPECT_EQ(g_scrVm.stackLimit, &g_scrVm.stack[SCR_VM_STACK_SIZE - 1]);
  Scr_ClearOutParams();
  ExpectBalanced();
}

// The execution loop hands the operators its two top slots; the result stays in the lower one.
TEST_F(ParameterStackTest, OperatorsWorkInPlaceOnStackSlots) {
  Scr_AddString("ab");
  Scr_AddInt(5);
  Scr_OpPlus(g_scrVm.top - 1, g_scrVm.top);
  // Only the pointer moves: the operator has already consumed the upper operand, and releasing it
  // here would drop it twice.
  g_scrVm.top--;
  EXPECT_EQ(g_scrVm.top->type, VAR_STRING);
  EXPECT_STREQ(SL_ConvertToString(g_scrVm.top->u.stringValue), "ab5");
  Scr_AddInt(3);
  Scr_AddInt(4);
  Scr_AddFloat(0.5f);
  // The vector is built in the lowest of the three slots, with its first component from the top
  // one: 3, 4, 0.5 become (0.5, 4, 3). Doubled, that is (1, 8, 6).
  Scr_CastVector(g_scrVm.top - 2);
  g_scrVm.top -= 2;
  Scr_AddInt(2);
  Scr_OpMultiply(g_scrVm.top - 1, g_scrVm.top);
  g_scrVm.top--;
  ASSERT_EQ(g_scrVm.top->type, VAR_VECTOR);
  EXPECT_EQ(g_scrVm.top->u.vectorValue[0], 1.0f);
  EXPECT_EQ(g_scrVm.top->u.vectorValue[2], 6.0f);
  g_scrVm.outCount = 2;
  Scr_ClearOutParams();
  ExpectStackEmpty();
  ExpectBalanced();
}

TEST_F(ParameterStackTest, TheFixedVectorField) {
  const uint32_t name = SL_GetString("origin", 0);
  g_scrVm.fixedVectorFieldName = name;
  const uint32_t object = Scr_AllocObject();
  float out[3] = {};
  // An object without the field gives 0; once a vector is stored under the registered name, the
  // same call gives 1 and fills the output.
  EXPECT_EQ(Scr_GetFixedVectorField(object, out), 0);
  Store(object, name, Vector(1, 2, 3));
  EXPECT_EQ(Scr_GetFixedVectorField(object, out), 1);
  EXPECT_EQ(out[2], 3.0f);
  Scr_RemoveRefToObject(object);
  SL_RemoveRefToString(name);
  ExpectBalanced();
}

}  // namespace
