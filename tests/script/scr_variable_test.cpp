/*
 * Exercises the script variable store: object and child pools, hash buckets, sibling lists,
 * reference counts, entities, threads and their end-on tables. Tests take references, hand some of
 * them to stored values, drop the rest, and then call ExpectBalanced, so a missing or extra
 * release fails even where no direct check looks. Cases that hit a fatal limit run under
 * EXPECT_EXIT in a separate process, which is why they clean nothing up. ThreadObjectTest adds the
 * level object and the notify and end-on arrays that thread functions work on.
 */
#include "script/scr_variable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "script/scr_endon.h"
#include "script/scr_variable_local.h"
#include "scr_test_support.h"

namespace {

using VariableTest = ScriptTest;
using VariableDeathTest = ScriptTest;

// New children go to the front, so walking from the last child backwards lists names oldest first,
// except that children added at the end come before older ones. Id 0 ends the walk.
std::vector<uint32_t> ChildNamesFromLast(uint32_t parent) {
  std::vector<uint32_t> names;
  for (uint32_t c = Scr_GetLastChild(parent); c; c = Scr_GetPrevSibling(parent, c)) {
    names.push_back(Scr_GetChildName(parent, c));
  }
  return names;
}

// New objects go to the pool with the fewest children: spares load the others until the
// wanted one is the least loaded.
uint32_t ObjectInPool(int pool, std::vector<uint32_t>* spares, uint32_t (*alloc)() = Scr_AllocArray) {
  for (;;) {
    const uint32_t id = alloc();
    if (Scr_PoolOf(id) == pool) return id;
    // The rejected object stays alive so that its eight children keep weighing on its pool. The
    // caller owns each spare and must release it; the returned object is not among them.
    spares->push_back(id);
    for (int i = 0; i < 8; i++) Scr_GetNewArrayVariable(id, i);
  }
}

TEST_F(VariableTest, ObjectIdsAvoidTheFreeListHeads) {
  std::set<uint32_t> ids;
  for (int i = 0; i < SCR_OBJECT_COUNT; i++) {
    // The loop bound alone would ask for more objects than exist, since the free list heads occupy
    // ids too, and that request is fatal. Stopping at this count fills the store exactly.
    if (Scr_GetObjectCount() == SCR_OBJECT_COUNT - SCR_OBJECT_FREE_LISTS) break;
    const uint32_t id = Scr_AllocObject();
    EXPECT_GE(id, 4u);
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
  EXPECT_EQ(Scr_GetObjectCount(), 40956u);
  for (uint32_t id : ids) Scr_RemoveRefToObject(id);
  ExpectBalanced();
  // Freed ids come back.
  const uint32_t again = Scr_AllocObject();
  // The set holds the ids of a full store, so a fresh id has to be one of them.
  EXPECT_TRUE(ids.count(again));
  Scr_RemoveRefToObject(again);
}

TEST_F(VariableDeathTest, PoolLimitsAreFatal) {
  // The loop uses <= and so asks for more objects than there can be. The test passes only if the
  // process exits with 255 and prints the message.
  EXPECT_EXIT(
      {
        // Children sit free in every pool; only the objects run out.
        for (int i = 0; i <= SCR_OBJECT_COUNT; i++) Scr_AllocObject();
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of parent script variables");
  // One pool is filled through a single array. Index zero is never handed out, so asking for
  // SCR_CHILD_POOL_SIZE children must fail before the loop ends. The pool number appears in the
  // message, here child2.
  EXPECT_EXIT(
      {
        std::vector<uint32_t> spares;
        const uint32_t array = ObjectInPool(2, &spares);
        for (int32_t i = 0; i < SCR_CHILD_POOL_SIZE; i++) Scr_GetNewArrayVariable(array, i);
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of child2 script variables");
}

TEST_F(VariableTest, APoolHolds63999ChildrenAndNeverHandsOutIndexZero) {
  std::vector<uint32_t> spares;
  const uint32_t array = ObjectInPool(1, &spares);
  // Subtracts index zero and whatever the pool already holds, so that filling the room brings the
  // pool to exactly 63999. One more child would be fatal.
  const uint32_t room = SCR_CHILD_POOL_SIZE - 1 - Scr_GetChildCount(1);
  std::set<uint32_t> indices;
  for (uint32_t i = 0; i < room; i++) {
    const uint32_t child = Scr_GetNewArrayVariable(array, static_cast<int32_t>(i));
    EXPECT_NE(child, 0u);
    indices.insert(child);
  }
  // As many distinct indices as requests means none was handed out twice.
  EXPECT_EQ(indices.size(), room);
  EXPECT_EQ(Scr_GetChildCount(1), 63999u);
  EXPECT_EQ(Scr_GetArraySize(array), room);
  Scr_RemoveRefToObject(array);
  for (uint32_t id : spares) Scr_RemoveRefToObject(id);
  ExpectBalanced();
}

TEST_F(VariableTest, NewChildrenGoFirstAndAtEndFormsGoLast) {
  const uint32_t a = SL_GetString("a", 0), b = SL_GetString("b", 0), c = SL_GetString("c", 0);
  const uint32_t object = Scr_AllocObject();
  Scr_GetNewVariable(object, a);
  Scr_GetNewVariable(object, b);
  Scr_GetNewVariable(object, c);
  EXPECT_EQ(Scr_GetChildName(object, Scr_GetFirstChild(object)), c);
  EXPECT_EQ(Scr_GetChildName(object, Scr_GetLastChild(object)), a);
  EXPECT_EQ(ChildNamesFromLast(object), (std::vector<uint32_t>{a, b, c}));
  // The at-end form appends after the oldest.
  const uint32_t d = SL_GetString("d", 0);
  Scr_GetNewVariableAtEnd(object, d);
  EXPECT_EQ(ChildNamesFromLast(object), (std::vector<uint32_t>{d, a, b, c}));
  // Removing from the middle keeps both directions linked.
  Scr_RemoveVariableByName(object, a);
  EXPECT_EQ(ChildNamesFromLast(object), (std::vector<uint32_t>{d, b, c}));
  // Seen from the front the list is c, b, d, so this drops c, the newest.
  Scr_RemoveFirstChild(object);
  EXPECT_EQ(ChildNamesFromLast(object), (std::vector<uint32_t>{d, b}));
  Scr_SafeRemoveVariable(object, a);  // absent: nothing happens
  Scr_RemoveRefToObject(object);
  // These are the references SL_GetString took for the test. The children of a plain object hold
  // none on their names, so removing children never released them.
  for (uint32_t s : {a, b, c, d}) SL_RemoveRefToString(s);
  ExpectBalanced();
}

TEST_F(VariableTest, ArraysCountElementsAndHoldTheirKeys) {
  const uint32_t array = Scr_AllocArray();
  for (int32_t i = 0; i < 3; i++) StoreAt(array, i, Int(i * 10));
  EXPECT_EQ(Scr_GetArraySize(array), 3u);
  Scr_RemoveArrayVariable(array, 1);
  EXPECT_EQ(Scr_GetArraySize(array), 2u);
  EXPECT_EQ(Scr_FindArrayVariable(array, 1), 0u);
  EXPECT_NE(Scr_FindArrayVariable(array, 2), 0u);

  const uint32_t key = SL_GetString("string_key", 0);
  Store(array, key, Int(1));
  // One reference belongs to the test and one to the array's key. Removing the element below must
  // give back only the second.
  EXPECT_EQ(SL_GetRefCount(key), 2);
  const uint32_t keyObject = Scr_AllocObject();
  Scr_GetNewObjectVariable(array, keyObject);
  EXPECT_EQ(Scr_GetObjectRefCount(keyObject), 1u);  // two references
  // Integer keys 0 and 2 survive from above, plus the string key and the object key: all three
  // kinds count as elements.
  EXPECT_EQ(Scr_GetArraySize(array), 4u);
  Scr_RemoveVariableByName(array, key);
  EXPECT_EQ(SL_GetRefCount(key), 1);
  Scr_RemoveObjectVariable(array, keyObject);
  // The reported count leaves out the first reference, so 0 means the test is the one remaining
  // holder.
  EXPECT_EQ(Scr_GetObjectRefCount(keyObject), 0u);
  // A plain object's string children hold no key reference.
  const uint32_t object = Scr_AllocObject();
  Scr_GetNewVariable(object, key);
  EXPECT_EQ(SL_GetRefCount(key), 1);
  for (uint32_t id : {array, keyObject, object}) Scr_RemoveRefToObject(id);
  SL_RemoveRefToString(key);
  ExpectBalanced();
}

TEST_F(VariableTest, IntegerKeysRoundTripWithinTheirRange) {
  // The valid range is lopsided: -8085504 to 8388607. Each end is paired with the neighbour just
  // outside it.
  const struct {
    int32_t index;
    bool valid;
  } cases[] = {{-8085505, false}, {-8085504, true}, {-1, true}, {0, true},
               {1, true},         {8388607, true},  {8388608, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Scr_IsValidArrayIndex(c.index), c.valid);
    if (!c.valid) continue;
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_ArrayIndexName(c.index));
    EXPECT_EQ(key.type, VAR_INTEGER);
    EXPECT_EQ(key.u.intValue, c.index);
  }
  // 0x3FFFF is the last name read as a string, and the string id equals the name. From 0x40000 on,
  // a name stands for an object whose id is the name minus 0x40000, as the next case shows with
  // 40959.
  const ScriptValue stringKey = Scr_GetKeyValueOfName(0x3FFFF);
  EXPECT_EQ(stringKey.type, VAR_STRING);
  EXPECT_EQ(stringKey.u.stringValue, 0x3FFFFu);
  const ScriptValue objectKey = Scr_GetKeyValueOfName(0x40000 + 40959);
  EXPECT_EQ(objectKey.type, VAR_POINTER);
  EXPECT_EQ(objectKey.u.pointerValue, 40959u);
}

TEST_F(VariableTest, NamesSharingABucketAreFoundAndRemovedApart) {
  // Names 16384 apart land in one bucket of one parent; two parents of one pool share it too.
  const uint32_t first = Scr_AllocArray();
  std::vector<uint32_t> spares;
  const uint32_t second = ObjectInPool(Scr_PoolOf(first), &spares, Scr_AllocObject);
  std::vector<uint32_t> firstChildren, secondChildren;
  for (int32_t k = 0; k < 20; k++) {
    firstChildren.push_back(StoreAt(first, k * 16384, Int(k)));
    // Same bucket as the first parent's names: (parent * 101 + name) mod 16384 equal.
    const uint32_t name = Scr_ArrayIndexName(k * 16384) + (first - second) * 101;
    // When second is the larger id the difference wraps as unsigned, and the mask brings the name
    // back into range. With first 10 and second 14 the shift is -404: 14 * 101 - 404 is 1010, the
    // same as 10 * 101, so both names hash alike.
    const uint32_t child = Scr_GetNewVariable(second, name & SCR_NAME_MASK);
    secondChildren.push_back(child);
  }
  for (int32_t k = 19; k >= 0; k--) {
    EXPECT_EQ(Scr_FindArrayVariable(first, k * 16384), firstChildren[k]) << k;
  }
  // Takes every other name out of the shared chain, so links are mended at many places between
  // entries that stay.
  for (int32_t k = 0; k < 20; k += 2) Scr_RemoveArrayVariable(first, k * 16384);
  for (int32_t k = 0; k < 20; k++) {
    EXPECT_EQ(Scr_FindArrayVariable(first, k * 16384), k % 2 ? firstChildren[k] : 0u) << k;
    const uint32_t name = (Scr_ArrayIndexName(k * 16384) + (first - second) * 101) & SCR_NAME_MASK;
    // All twenty children of the second parent must still be found at their old indices, because
    // removal unlinks entries without moving others.
    EXPECT_EQ(Scr_FindVariable(second, name), secondChildren[k]) << k;
  }
  Scr_RemoveRefToObject(first);
  Scr_RemoveRefToObject(second);
  for (uint32_t id : spares) Scr_RemoveRefToObject(id);
  ExpectBalanced();
}

TEST_F(VariableTest, AFieldlessEntityLeavesItsClassArrayWithItsLastOtherReference) {
  const uint32_t entity = Scr_GetEntityId(5, CLASS_NUM_ENTITY);
  EXPECT_EQ(Scr_GetObjectTypeById(entity), VAR_ENTITY);
  Scr_AddRefToObject(entity);  // a script value holds it
  // Now only the class array holds the entity, and with no fields to keep it is freed and its
  // number no longer resolves.
  Scr_RemoveRefToObject(entity);
  EXPECT_EQ(Scr_GetEntityIdIfExists(5, CLASS_NUM_ENTITY), 0u);
  EXPECT_EQ(Scr_GetObjectTypeById(entity), VAR_FREE);
  ExpectBalanced();
  // With a script field it stays while only the array holds it.
  const uint32_t withField = Scr_GetEntityId(6, CLASS_NUM_ENTITY);
  const uint32_t name = SL_GetString("marker", 0);
  Store(withField, name, Int(1));
  Scr_AddRefToObject(withField);
  Scr_RemoveRefToObject(withField);
  EXPECT_EQ(Scr_GetEntityIdIfExists(6, CLASS_NUM_ENTITY), withField);
  // Its field keeps this entity in the class array, so dropping references does not end it. It is
  // freed by number, and the removed entities are then released, before the balance is checked.
  Scr_FreeEntityNum(6, CLASS_NUM_ENTITY);
  Scr_FreeRemovedEntities();
  SL_RemoveRefToString(name);
  ExpectBalanced();
}

// Mended: a count of 16 bits that wrapped past 65536 references freed an object still held.
TEST_F(VariableDeathTest, TheReferencePast65536IsRefused) {
  // Two arrays are needed because one pool holds at most 63999 children. The count reads 65535 for
  // 65536 references: one from allocation, 40000 in the first array and 25535 in the second. A
  // wrong count exits with 3, which cannot pass for the expected 255.
  EXPECT_EXIT(
      {
        // 65535 children of two arrays in different pools hold the object: 65536 references.
        const uint32_t target = Scr_AllocObject();
        std::vector<uint32_t> spares;
        const uint32_t a = ObjectInPool(0, &spares);
        for (int32_t i = 0; i < 40000; i++) {
          // The stored value takes over a reference, so one is added for it first.
          Scr_AddRefToObject(target);
          StoreAt(a, i, Object(target));
        }
        const uint32_t b = ObjectInPool(1, &spares);
        for (int32_t i = 40000; i < 65535; i++) {
          Scr_AddRefToObject(target);
          StoreAt(b, i, Object(target));
        }
        if (Scr_GetObjectRefCount(target) != 65535) exit(3);
        Scr_AddRefToObject(target);
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of references 65536 to script object");
  // The new vector brings one reference and the loop adds 65535, which reaches the limit; the call
  // after the loop is the one refused.
  EXPECT_EXIT(
      {
        ScriptValue vector = Vector(1, 2, 3);
        for (int i = 0; i < 65535; i++) Scr_AddRefToVector(vector.u.vectorValue);
        Scr_AddRefToVector(vector.u.vectorValue);
      },
      ::testing::ExitedWithCode(255), "exceeded maximum number of references 65536 to script vector");
}

TEST_F(VariableTest, ReferencesUpToTheLimitBalance) {
  const uint32_t target = Scr_AllocObject();
  for (int i = 0; i < 65535; i++) Scr_AddRefToObject(target);
  EXPECT_EQ(Scr_GetObjectRefCount(target), 65535u);
  // One more removal than additions, for the reference that came with the allocation.
  for (int i = 0; i < 65536; i++) Scr_RemoveRefToObject(target);
  ExpectBalanced();
}

// Mended: freeing released each child's objects recursively, one stack frame per link.
TEST_F(VariableTest, FreeingALongChainStaysFlat) {
  const uint32_t next = SL_GetString("next", 0);
  const uint32_t head = Scr_AllocObject();
  uint32_t tail = head;
  for (int i = 0; i < 40000; i++) {
    // Links 2, 5, 8 and so on are arrays, so freeing has to pass through both kinds of container.
    const uint32_t link = i % 3 == 2 ? Scr_AllocArray() : Scr_AllocObject();
    // The link's only reference moves into its predecessor, which leaves the whole chain owned by
    // head alone.
    Store(tail, next, Object(link));
    tail = link;
  }
  // A counted value that is not an object ends the chain, so the balance also shows that the
  // deepest link's value was released.
  Store(tail, next, Vector(1, 2, 3));
  Scr_RemoveRefToObject(head);
  SL_RemoveRefToString(next);
  ExpectBalanced();
}

TEST_F(VariableTest, ClearingAnObjectThatHoldsItselfFreesItAfterwards) {
  const uint32_t self = SL_GetString("self", 0);
  const uint32_t object = Scr_AllocObject();
  // The child below takes over this reference. Without it, clearing would drop the last one and
  // free the object while the test still uses it.
  Scr_AddRefToObject(object);
  Store(object, self, Object(object));
  Scr_ClearObject(object);
  EXPECT_EQ(Scr_GetFirstChild(object), 0u);
  EXPECT_EQ(Scr_GetObjectTypeById(object), VAR_OBJECT);
  Scr_RemoveRefToObject(object);
  SL_RemoveRefToString(self);
  ExpectBalanced();
}

TEST_F(VariableTest, ContainersOfVariablesAreMadeOnlyForUndefined) {
  const uint32_t parent = Scr_AllocObject();
  const uint32_t name = SL_GetString("box", 0);
  const uint32_t child = Scr_GetVariable(parent, name);
  EXPECT_EQ(Scr_GetVariable(parent, name), child);
  const uint32_t array = Scr_GetArrayOfVariable(parent, child);
  EXPECT_EQ(Scr_GetObjectTypeById(array), VAR_ARRAY);
  EXPECT_EQ(Scr_GetArrayOfVariable(parent, child), array);
  EXPECT_EQ(Scr_GetObjectOfVariable(parent, child), array);  // a defined value is not checked
  // Releases the array and leaves the variable undefined, the state in which the next call makes a
  // new container, this time an object.
  Scr_ClearVariableValue(Scr_PoolOf(parent), child);
  EXPECT_EQ(Scr_GetChildType(parent, child), VAR_UNDEFINED);
  const uint32_t object = Scr_GetObjectOfVariable(parent, child);
  EXPECT_EQ(Scr_GetObjectTypeById(object), VAR_OBJECT);
  Scr_RemoveRefToObject(parent);
  // A standalone variable lives outside every object.
  const uint32_t standalone = Scr_AllocStandaloneVariable(3);
  EXPECT_EQ(Scr_GetChild(3, standalone)->parent, 0);
  Scr_GetChild(3, standalone)->type = VAR_POINTER;
  // The variable takes over the new array's only reference, so freeing the child's value has to
  // release the array as well.
  Scr_GetChild(3, standalone)->value.pointerValue = Scr_AllocArray();
  Scr_FreeChildValue(3, standalone);
  SL_RemoveRefToString(name);
  ExpectBalanced();
}

TEST_F(VariableTest, OnlyObjectsStringsAndDynamicVectorsAreCounted) {
  ScriptVariableUnion value{};
  for (uint32_t type : {VAR_UNDEFINED, VAR_FLOAT, VAR_INTEGER, VAR_CODEPOS, VAR_FUNCTION, VAR_ANIMATION}) {
    // The same bits could be read as a string or object id. For these types they must be left
    // alone, or a count that belongs to something else would change.
    value.raw = 0x1234;
    Scr_AddRefToValue(type, value);
    Scr_RemoveRefToValue(type, value);
  }
  // A vector of loaded byte code is never counted or freed.
  alignas(16) ScriptVectorBlock block = {0, 0, 1, {1, 2, 3}};
  value.vectorValue = block.v;
  Scr_AddRefToValue(VAR_VECTOR, value);
  // One addition and two removals would take a counted vector below zero. Here the count must stay
  // 0, and the block, which lives on the stack, must not be freed.
  Scr_RemoveRefToValue(VAR_VECTOR, value);
  Scr_RemoveRefToValue(VAR_VECTOR, value);
  EXPECT_EQ(block.refCount, 0);
  const uint32_t text = SL_GetString("istring", 0);
  value.stringValue = text;
  Scr_AddRefToValue(VAR_ISTRING, value);
  EXPECT_EQ(SL_GetRefCount(text), 2);
  // The two references go back under different types, since both string types share one counter.
  Scr_RemoveRefToValue(VAR_ISTRING, value);
  Scr_RemoveRefToValue(VAR_STRING, value);
  ExpectBalanced();
}

// The end-on and notify tables as the thread machinery makes them.
class ThreadObjectTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_scrVm.levelId = Scr_AllocObject();
    g_scrVm.notifyArrayId = Scr_AllocArray();
    g_scrVm.endonArrayId = Scr_AllocArray();
    // Taken after the three containers exist, so the tests' balance checks do not report them as
    // leaks.
    baseline_ = ScriptBalance::Now();
  }
  void TearDown() override {
    // A test must end its threads before it finishes, as any registration left behind shows up
    // here.
    EXPECT_EQ(Scr_GetArraySize(g_scrVm.notifyArrayId), 0u);
    EXPECT_EQ(Scr_GetArraySize(g_scrVm.endonArrayId), 0u);
    ScriptTest::TearDown();
  }
  // Registrations of a thread as (listened object, notify string), oldest first.
  static std::vector<std::pair<uint32_t, uint32_t>> Endons(uint32_t thread) {
    // The end-on array maps a thread to an array of its own. In that array each key is a
    // registration object carrying the notify string, and each value is the object listened to.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const uint32_t entry = Scr_FindObjectVariable(g_scrVm.endonArrayId, thread);
    // A thread without registrations has no entry, which gives an empty list.
    if (!entry) return out;
    const uint32_t owned = Scr_GetChildValue(g_scrVm.endonArrayId, entry).pointerValue;
    for (uint32_t c = Scr_GetLastChild(owned); c; c = Scr_GetPrevSibling(owned, c)) {
      const uint32_t reg = Scr_GetChildObjectKey(owned, c);
      EXPECT_EQ(Scr_GetObjectTypeById(reg), VAR_NOTIFY_THREAD);
      out.push_back({Scr_GetChildValue(owned, c).pointerValue, Scr_GetObjectData24(reg)});
    }
    return out;
  }
};

TEST_F(ThreadObjectTest, ChildThreadsLeadToTheirTopThread) {
  const uint32_t self = g_scrVm.levelId;
  // A new thread takes over one reference to its self object, so one is added before each
  // allocation and the level keeps its own.
  Scr_AddRefToObject(self);
  const uint32_t top = Scr_AllocThread(self);
  Scr_AddRefToObject(self);
  const uint32_t child = Scr_AllocChildThread(self, top);
  Scr_AddRefToObject(self);
  const uint32_t grandchild = Scr_AllocChildThread(self, child);
  EXPECT_EQ(Scr_GetParentThread(grandchild), child);
  EXPECT_EQ(Scr_GetParentThread(top), 0u);
  EXPECT_EQ(Scr_GetTopThread(grandchild), top);
  const uint32_t wait = SL_GetString("wakeup", 0);
  // Waiting changes the thread's type, and the climb from the grandchild must still recognise it
  // as the top thread. The wait takes over the string's reference.
  Scr_SetNotifyThread(top, wait);
  EXPECT_EQ(Scr_GetObjectTypeById(top), VAR_NOTIFY_THREAD);
  EXPECT_EQ(Scr_GetTopThread(grandchild), top);
  Scr_ClearNotifyThread(top);  // drops the string's reference
  Scr_SetTimeThread(top, 0xABCDEF);
  EXPECT_EQ(Scr_GetObjectData24(top), 0xABCDEFu);
  Scr_SetThreadRunning(top);
  // Running again changes the state but leaves the 24 stored bits as they were.
  EXPECT_EQ(Scr_GetObjectData24(top), 0xABCDEFu);
  // Youngest first. A killed thread is no longer alive, but its id stays usable until its last
  // reference goes.
  for (uint32_t t : {grandchild, child, top}) {
    Scr_KillThread(t);
    EXPECT_FALSE(Scr_IsThreadAlive(t));
    Scr_RemoveRefToObject(t);
  }
  ExpectBalanced();
}

TEST_F(ThreadObjectTest, AParkedThreadRunsOnTheLevel) {
  const uint32_t self = Scr_AllocObject();
  const uint32_t thread = Scr_AllocThread(self);
  const uint32_t local = SL_GetString("local", 0);
  Store(thread, local, Int(1));
  // Drops the locals and the old self object. The thread held the only reference to self, which is
  // therefore freed at once.
  Scr_SetThreadSelfToLevel(thread);
  EXPECT_EQ(Scr_GetObjectData16(thread), g_scrVm.levelId);
  EXPECT_EQ(Scr_GetFirstChild(thread), 0u);
  EXPECT_EQ(Scr_GetObjectTypeById(self), VAR_FREE);
  Scr_KillThread(thread);
  Scr_RemoveRefToObject(thread);
  SL_RemoveRefToString(local);
  ExpectBalanced();
}

TEST_F(ThreadObjectTest, TerminatingAThreadRemovesItsEndons) {
  const uint32_t self = Scr_AllocObject();
  const uint32_t listened = Scr_AllocObject();
  const uint32_t death = SL_GetString("death", 0), done = SL_GetString("done", 0);
  Scr_AddRefToObject(self);
  const uint32_t thread = Scr_AllocThread(self);
  const uint32_t local = SL_GetString("local", 0);
  Store(thread, local, Int(4));
  Scr_RegisterEndOn(listened, thread, death);
  Scr_RegisterEndOn(listened, thread, done);
  Scr_RegisterEndOn(self, thread, death);
  EXPECT_EQ(Endons(thread), (std::vector<std::pair<uint32_t, uint32_t>>{
                                {listened, death}, {listened, done}, {self, death}}));
  // Clears the locals and both sides of the registrations, but the object remains as a dead thread
  // because the test still holds it.
  Scr_TerminateThreadObject(thread);
  EXPECT_EQ(Scr_GetObjectTypeById(thread), VAR_DEAD_THREAD);
  EXPECT_EQ(Scr_GetFirstChild(thread), 0u);
  EXPECT_TRUE(Endons(thread).empty());
  Scr_RemoveRefToObject(thread);
  for (uint32_t id : {self, listened}) Scr_RemoveRefToObject(id);
  for (uint32_t s : {death, done, local}) SL_RemoveRefToString(s);
  ExpectBalanced();
}

TEST_F(ThreadObjectTest, AThreadInheritsTheEndonsOfItsCallers) {
  const uint32_t self = Scr_AllocObject();
  const uint32_t a = Scr_AllocObject(), b = Scr_AllocObject();
  const uint32_t death = SL_GetString("death", 0), stop = SL_GetString("stop", 0);
  Scr_AddRefToObject(self);
  const uint32_t top = Scr_AllocThread(self);
  Scr_AddRefToObject(self);
  const uint32_t caller = Scr_AllocChildThread(self, top);
  Scr_RegisterEndOn(a, top, death);
  Scr_RegisterEndOn(b, caller, stop);
  Scr_RegisterEndOn(a, caller, stop);
  Scr_AddRefToObject(self);
  const uint32_t started = Scr_AllocThreadInheritingEndons(self, caller);
  // Registrations are copied from the caller first and then from its parents upwards, oldest first
  // within each: the caller's two on b and a, then the top thread's one on a.
  EXPECT_EQ(Endons(started), (std::vector<std::pair<uint32_t, uint32_t>>{{b, stop}, {a, stop}, {a, death}}));
  for (uint32_t t : {started, caller, top}) {
    Scr_TerminateThreadObject(t);
    Scr_RemoveRefToObject(t);
  }
  for (uint32_t id : {self, a, b}) Scr_RemoveRefToObject(id);
  SL_RemoveRefToString(death);
  SL_RemoveRefToString(stop);
  ExpectBalanced();
}

// Ending a thread object removes its locals as removing each first child in turn does: the
// same buckets, sibling lists and free records, values released as they go.
TEST_F(ThreadObjectTest, EndingAThreadFreesItsLocalsAsRemovingEachWould) {
  struct Bytes {
    std::vector<uint8_t> bytes;
    void Take(const void* from, size_t size) {
      const auto* b = static_cast<const uint8_t*>(from);
      bytes.insert(bytes.end(), b, b + size);
    }
  };
  auto snapshot = [] {
    Bytes s;
    // Whole tables are copied, free records included, so a different order of freeing shows up
    // even when the live children match.
    s.Take(g_scrVar.children, sizeof g_scrVar.children);
    s.Take(g_scrVar.buckets, sizeof g_scrVar.buckets);
    s.Take(g_scrVar.firstChild, sizeof g_scrVar.firstChild);
    s.Take(g_scrVar.lastChild, sizeof g_scrVar.lastChild);
    s.Take(g_scrVar.childCount, sizeof g_scrVar.childCount);
    s.Take(g_scrVar.lastChildIndex, sizeof g_scrVar.lastChildIndex);
    return s.bytes;
  };
  std::vector<uint8_t> after[2];
  // Pass 0 ends the thread directly; pass 1 removes the locals one by one and takes its snapshot
  // before ending the thread. Both passes must make the same calls up to that point, or ids and
  // indices would differ.
  for (int byRemoval = 0; byRemoval < 2; byRemoval++) {
    SCOPED_TRACE(byRemoval ? "removing each first child" : "ending the thread");
    const uint32_t self = Scr_AllocObject();
    const uint32_t thread = Scr_AllocThread(self);
    std::vector<uint32_t> spares;
    const uint32_t other = ObjectInPool(Scr_PoolOf(thread), &spares, Scr_AllocObject);
    // The thread's first local takes over the only reference to this object, so it must be freed
    // along with the locals, and its own child with it.
    const uint32_t held = Scr_AllocObject();
    Store(held, 7, Int(1));
    const ScriptValue values[] = {Object(held), String("local"), Int(3), ScriptValue{}, Int(4)};
    std::vector<uint32_t> otherNames;
    for (uint32_t k = 0; k < 5; k++) {
      // Two locals SCR_CHILD_BUCKETS apart share a bucket; a child of the other object joins
      // each bucket afterwards (names a multiple of SCR_CHILD_BUCKETS apart, distinct, above
      // the locals'), so that the locals are not at its head.
      const uint32_t name = 100 + (k % 3) + (k / 3) * SCR_CHILD_BUCKETS;
      Store(thread, name, values[k]);
      // Finds the name that puts a child of the other object in the local's bucket. Locals 0 and 3
      // yield the same value here, so the next line sets them apart by adding two or three times
      // SCR_CHILD_BUCKETS.
      const uint32_t bucketMate = (name + (thread - other) * 101) & (SCR_CHILD_BUCKETS - 1);
      otherNames.push_back(bucketMate + (2 + k / 3) * SCR_CHILD_BUCKETS);
      Store(other, otherNames.back(), Int(static_cast<int32_t>(k)));
    }
    if (byRemoval) {
      while (const uint32_t c = Scr_GetFirstChild(thread)) Scr_RemoveVariable(thread, c);
      after[1] = snapshot();
      Scr_TerminateThreadObject(thread);
    } else {
      Scr_TerminateThreadObject(thread);
      after[0] = snapshot();
    }
    EXPECT_EQ(Scr_GetFirstChild(thread), 0u);
    EXPECT_EQ(Scr_GetLastChild(thread), 0u);
    EXPECT_EQ(Scr_GetObjectTypeById(held), VAR_FREE);
    // The other object's children share those buckets with the removed locals and must still be
    // found with their values.
    for (uint32_t k = 0; k < 5; k++) {
      const uint32_t c = Scr_FindVariable(other, otherNames[k]);
      ASSERT_NE(c, 0u) << k;
      EXPECT_EQ(Scr_GetChildValue(other, c).intValue, static_cast<int32_t>(k));
    }
    Scr_RemoveRefToObject(thread);
    Scr_RemoveRefToObject(other);
    for (uint32_t id : spares) Scr_RemoveRefToObject(id);
    ExpectBalanced();
    // Resets the store so that the second pass starts from the same state as the first. The
    // closing SetUp pairs with the TearDown that the framework runs after the test.
    TearDown();
    SetUp();
  }
  EXPECT_TRUE(after[0] == after[1]);
}

}  // namespace
