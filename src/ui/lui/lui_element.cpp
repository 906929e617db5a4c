/*
 * Owns the storage behind elements, animation states, root data and draw records: fixed static
 * pools, plus an optional overflow pool each for elements and states. Lua holds an element as a
 * small userdata with a slot index and a generation; LUI_ToElement turns it into the record, and
 * LUI_PushElement goes back through a weak cache keyed by the record's address. A parent's
 * m_references table keeps its children alive, and the element finaliser gives the slot back.
 * LUI_ResetPools must run before LUI_CreateElementCache, because it forgets the registry
 * references that the latter makes and construction needs.
 */
#include "ui/lui/lui_element.h"

#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

// A pool of fixed records: free slots link to the next free one (at most the count); a used
// slot's link is its generation (handle pools) or count + 1 (plain pools).
struct LUIPool {
  // base is added to a slot to form a handle's index, so two pools can share one index range. head
  // is the first free slot, or count when the pool is full.
  uint8_t* items;
  uint16_t* links;
  size_t itemSize;
  uint16_t head;
  uint16_t generation;
  uint16_t base;
  uint16_t count;
};

// One allocation each: the header, then the records, then the links.
struct LUIOverflowHeader {
  void* items;
  uint16_t* links;
  uint16_t head, generation, base, count;
};

// Draw records and root data have no overflow pool. The two overflow pools come and go together
// under hasOverflow.
struct LUIElementGlobals {
  LUIElement elements[LUI_ELEMENT_POOL_SIZE];
  uint16_t elementLinks[LUI_ELEMENT_POOL_SIZE];
  LUIAnimationState states[LUI_ANIM_STATE_POOL_SIZE];
  uint16_t stateLinks[LUI_ANIM_STATE_POOL_SIZE];
  LUIRootData rootData[LUI_ROOT_DATA_POOL_SIZE];
  uint16_t rootDataLinks[LUI_ROOT_DATA_POOL_SIZE];
  LUIDrawRecord drawRecords[LUI_DRAW_RECORD_POOL_SIZE];
  uint16_t drawRecordLinks[LUI_DRAW_RECORD_POOL_SIZE];
  LUIPool elementPool, statePool, rootDataPool, drawRecordPool;
  LUIPool elementOverflow, stateOverflow;
  bool hasOverflow;
  void* elementOverflowMemory;
  void* stateOverflowMemory;
  int cacheRef;
  int gcRef;
  int rootDataMetaRef;
  int keyRefs[5];  // the construction's field names, interned once
};
LUIElementGlobals s_luiElements;

// The order must match kElementKeys, since LUI_CreateElementCache fills keyRefs by position from
// that array.
enum LUIElementKey { KEY_REFERENCES, KEY_HANDLERS, KEY_GC, KEY_INDEX, KEY_NEWINDEX };
const char* const kElementKeys[] = {"m_references", "m_eventHandlers", "__gc", "__index", "__newindex"};

// A field name already interned: no hashing or comparing per element.
void PushKey(lua_State* L, LUIElementKey key) { lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.keyRefs[key]); }

void PoolInit(LUIPool* pool, void* items, uint16_t* links, size_t itemSize, uint16_t base, uint16_t count) {
  pool->items = static_cast<uint8_t*>(items);
  pool->links = links;
  pool->itemSize = itemSize;
  pool->base = base;
  pool->count = count;
  pool->head = 0;
  // Free links hold 0 to count, so count + 1 is the first value that can mark a used slot. With
  // count 4 the links start as 1, 2, 3, 4, where 4 ends the list, and the first generation is 5.
  pool->generation = static_cast<uint16_t>(count + 1);
  memset(items, 0, itemSize * count);
  for (uint16_t i = 0; i < count; i++) links[i] = static_cast<uint16_t>(i + 1);
}

void* PoolItem(const LUIPool* pool, int slot) { return pool->items + pool->itemSize * static_cast<size_t>(slot); }

// Tests the address range only, not whether the slot is in use. A pool that was never set up holds
// nothing.
bool PoolHolds(const LUIPool* pool, const void* item) {
  const auto* p = static_cast<const uint8_t*>(item);
  return pool->items && p >= pool->items && p < pool->items + pool->itemSize * pool->count;
}

// The item must lie in this pool, which callers establish with PoolHolds or a lookup.
int PoolSlot(const LUIPool* pool, const void* item) {
  return static_cast<int>((static_cast<const uint8_t*>(item) - pool->items) / static_cast<ptrdiff_t>(pool->itemSize));
}

// Takes a slot: its handle generation in *generation for handle pools. -1 when full.
int PoolTake(LUIPool* pool, bool handles, uint16_t* generation) {
  // A head equal to count is the end of the free list.
  if (!pool->items || pool->head >= pool->count) return -1;
  const int slot = pool->head;
  pool->head = pool->links[slot];
  if (handles) {
    *generation = pool->generation;
    // The link doubles as the in-use mark and as the value a handle must match. With count 4,
    // generation 65535 wraps to 0, which could pass for a free link, so the next one is 5.
    pool->links[slot] = pool->generation;
    // A generation never falls to a value a free link can hold.
    if (++pool->generation <= pool->count) pool->generation = static_cast<uint16_t>(pool->count + 1);
  } else {
    pool->links[slot] = static_cast<uint16_t>(pool->count + 1);
  }
  return slot;
}

// The slot becomes the new head and is the next one taken. Overwriting its link with a value of at
// most count is what makes old handles fail in PoolLookup. The slot must be in use: giving it
// twice would make the list loop.
void PoolGive(LUIPool* pool, int slot) {
  memset(PoolItem(pool, slot), 0, pool->itemSize);
  pool->links[slot] = pool->head;
  pool->head = static_cast<uint16_t>(slot);
}

// A stale handle gives null: a free slot's link is below any generation, and a slot taken again
// carries a newer one.
void* PoolLookup(const LUIPool* pool, LUIHandle handle) {
  if (!pool->items || handle.index < pool->base) return nullptr;
  const int slot = handle.index - pool->base;
  if (slot >= pool->count || pool->links[slot] != handle.generation) return nullptr;
  return PoolItem(pool, slot);
}

// The records follow the header directly and the links follow the records, so one pointer covers
// the lot. On null the pool is left as it was.
void* AllocOverflow(LUIPool* pool, void** memory, size_t itemSize, uint16_t base, uint16_t count) {
  const size_t bytes = sizeof(LUIOverflowHeader) + itemSize * count + sizeof(uint16_t) * count;
  auto* header = static_cast<LUIOverflowHeader*>(LUI_AllocFrontendMemory(bytes));
  if (!header) return nullptr;
  header->items = header + 1;
  header->links = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(header->items) + itemSize * count);
  PoolInit(pool, header->items, header->links, itemSize, base, count);
  *memory = header;
  return header;
}

// Two attempts: the pools, then three full collections and the pools again.
template <typename TakeFn>
int TakeWithCollection(lua_State* L, const char* warning, TakeFn take) {
  int slot = take();
  if (slot >= 0) return slot;
  if (warning) LUI_Print(warning);
  // Finalisers of dead elements give back their slots, states and draw records, which is what can
  // let the second attempt succeed.
  for (int i = 0; i < 3; i++) lua_gc(L, LUA_GCCOLLECT, 0);
  // A full collection sets Lua's automatic collector going again, so it is stopped once more.
  lua_gc(L, LUA_GCSTOP, 0);
  return take();
}

// A slot of the static pool, else of its overflow pool; the empty error when both stay full.
int TakeFromPoolPair(lua_State* L, LUIPool* primary, LUIPool* overflow, bool handles, const char* warning,
                     LUIPool** pool, uint16_t* generation) {
  // The pool is written on both attempts, because the slot number means nothing without knowing
  // which of the two it belongs to.
  const int slot = TakeWithCollection(L, warning, [&] {
    *pool = primary;
    int s = PoolTake(primary, handles, generation);
    if (s < 0 && s_luiElements.hasOverflow) {
      *pool = overflow;
      s = PoolTake(overflow, handles, generation);
    }
    return s;
  });
  // Raises instead of returning, so callers use the slot without testing it.
  if (slot < 0) LUI_RaiseEmptyError(L);
  return slot;
}

void PushCache(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.cacheRef); }

// Whether the userdata at index carries an element's metatable (its __gc is the one closure).
bool IsElementUserdata(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when it fails, so there is nothing to pop on this path. Past
  // it, three values are on the stack.
  if (!lua_getmetatable(L, index)) return false;
  PushKey(L, KEY_GC);
  lua_rawget(L, -2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.gcRef);
  const bool ours = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 3);
  return ours;
}

}  // namespace

// ---- pools ----

void LUI_ResetPools() {
  // The draw record pool is left alone; LUI_ResetDrawRecordPool handles it. Overflow pools are
  // rebuilt over the memory they already have.
  LUIElementGlobals& g = s_luiElements;
  PoolInit(&g.elementPool, g.elements, g.elementLinks, sizeof(LUIElement), 0, LUI_ELEMENT_POOL_SIZE);
  PoolInit(&g.statePool, g.states, g.stateLinks, sizeof(LUIAnimationState), 0, LUI_ANIM_STATE_POOL_SIZE);
  PoolInit(&g.rootDataPool, g.rootData, g.rootDataLinks, sizeof(LUIRootData), 0, LUI_ROOT_DATA_POOL_SIZE);
  if (g.hasOverflow) {
    PoolInit(&g.elementOverflow, g.elementOverflow.items, g.elementOverflow.links, sizeof(LUIElement),
             LUI_ELEMENT_POOL_SIZE, LUI_ELEMENT_OVERFLOW_SIZE);
    PoolInit(&g.stateOverflow, g.stateOverflow.items, g.stateOverflow.links, sizeof(LUIAnimationState), 0,
             LUI_ANIM_STATE_OVERFLOW_SIZE);
  }
  // The references are dropped without luaL_unref. Until LUI_CreateElementCache makes new ones, no
  // element can be constructed.
  g.cacheRef = LUA_NOREF;
  g.gcRef = LUA_NOREF;
  g.rootDataMetaRef = LUA_NOREF;
  for (int& ref : g.keyRefs) ref = LUA_NOREF;
}

void LUI_ResetDrawRecordPool() {
  PoolInit(&s_luiElements.drawRecordPool, s_luiElements.drawRecords, s_luiElements.drawRecordLinks,
           sizeof(LUIDrawRecord), 0, LUI_DRAW_RECORD_POOL_SIZE);
}

void LUI_AllocOverflowPools() {
  LUIElementGlobals& g = s_luiElements;
  if (g.hasOverflow) return;
  // Element overflow starts its indices where the static pool ends, so the two never share a
  // handle. States are not looked up by handle and use base 0.
  if (!AllocOverflow(&g.elementOverflow, &g.elementOverflowMemory, sizeof(LUIElement), LUI_ELEMENT_POOL_SIZE,
                     LUI_ELEMENT_OVERFLOW_SIZE) ||
      !AllocOverflow(&g.stateOverflow, &g.stateOverflowMemory, sizeof(LUIAnimationState), 0,
                     LUI_ANIM_STATE_OVERFLOW_SIZE)) {
    // Both pools or neither: if the second allocation fails, the first pool is emptied as well and
    // hasOverflow stays false.
    g.elementOverflow = {};
    g.stateOverflow = {};
    return;
  }
  g.hasOverflow = true;
}

// Gives no memory back. Handles into the overflow pool find nothing afterwards, so their
// finalisers return early.
void LUI_ForgetOverflowPools() {
  s_luiElements.hasOverflow = false;
  s_luiElements.elementOverflow = {};
  s_luiElements.stateOverflow = {};
}

bool LUI_HasOverflowPools() { return s_luiElements.hasOverflow; }

namespace {

// A link above count marks a used slot in both kinds of pool, so one test serves elements and
// states.
int CountUsed(std::initializer_list<const LUIPool*> pools) {
  int live = 0;
  for (const LUIPool* pool : pools) {
    for (int i = 0; pool->items && i < pool->count; i++) live += pool->links[i] > pool->count;
  }
  return live;
}

}  // namespace

int LUI_CountLiveElements() { return CountUsed({&s_luiElements.elementPool, &s_luiElements.elementOverflow}); }

int LUI_CountLiveAnimationStates() { return CountUsed({&s_luiElements.statePool, &s_luiElements.stateOverflow}); }

// The next static element takes this value. It has to be above the pool's count, or the used slot
// would read as free in CountUsed.
void LUI_SetElementGenerationForTest(uint16_t generation) { s_luiElements.elementPool.generation = generation; }

// ---- elements ----

void LUI_CreateElementCache(lua_State* L) {
  // The cache maps a record's address to its userdata. Its values are weak, so being cached does
  // not keep an element alive.
  lua_createtable(L, 0, LUI_IsFrontend() ? LUI_ELEMENT_CACHE_FRONTEND : LUI_ELEMENT_CACHE_INGAME);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  s_luiElements.cacheRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // One function value is shared by all element metatables, and IsElementUserdata recognises
  // elements by comparing against it.
  LUI_PushCFunction(L, LUI_UIElement_GC);
  s_luiElements.gcRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, 0, 1);
  LUI_PushCFunction(L, LUI_PooledObject_GC);
  lua_setfield(L, -2, "__gc");
  s_luiElements.rootDataMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  for (int i = 0; i < 5; i++) {
    lua_pushstring(L, kElementKeys[i]);
    s_luiElements.keyRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

// Needs the finaliser reference, so LUI_CreateElementCache has to come first.
void LUI_RegisterElementMethods(lua_State* L) {
  lua_createtable(L, 0, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.gcRef);
  lua_setfield(L, -2, "__gc");
  lua_setfield(L, LUA_GLOBALSINDEX, "UIElement");
}


// Leaves the handle userdata on the Lua stack and returns the record. The userdata has no
// metatable yet, and the record is not cached; LUI_LuaCall_ConstructLUIElement does both.
LUIElement* LUI_AllocElement(lua_State* L) {
  LUIPool* pool = nullptr;
  uint16_t generation = 0;
  const int slot = TakeFromPoolPair(L, &s_luiElements.elementPool, &s_luiElements.elementOverflow, true,
                                    "LUI WARNING: Element pool full. Collecting garbage...\n", &pool, &generation);
  auto* handle = static_cast<LUIHandle*>(lua_newuserdata(L, sizeof(LUIHandle)));
  handle->index = static_cast<uint16_t>(pool->base + slot);
  handle->generation = generation;
  auto* element = static_cast<LUIElement*>(PoolItem(pool, slot));
  LUI_CollectIfLowMemory(L);
  return element;
}

bool LUI_ToHandle(lua_State* L, int index, LUIHandle* handle) {
  // A light userdata is read as the address of a handle and must point at a live one. A full
  // userdata has to pass the size and metatable tests.
  if (lua_type(L, index) == LUA_TLIGHTUSERDATA) {
    const void* p = lua_touserdata(L, index);
    if (!p) return false;
    memcpy(handle, p, sizeof(*handle));
    return true;
  }
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LUIHandle)) return false;
  if (!IsElementUserdata(L, index)) return false;
  memcpy(handle, lua_touserdata(L, index), sizeof(*handle));
  return true;
}

// Null covers both a value that is not an element and a handle whose slot has been given back
// since.
LUIElement* LUI_ToElement(lua_State* L, int index) {
  LUIHandle handle;
  if (!LUI_ToHandle(L, index, &handle)) return nullptr;
  if (void* e = PoolLookup(&s_luiElements.elementPool, handle)) return static_cast<LUIElement*>(e);
  if (s_luiElements.hasOverflow) return static_cast<LUIElement*>(PoolLookup(&s_luiElements.elementOverflow, handle));
  return nullptr;
}

// Pushes exactly one value: the element's userdata, or nil when the cache no longer has it.
void LUI_PushElement(LUIElement* element, lua_State* L) {
  PushCache(L);
  lua_pushlightuserdata(L, element);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// True means the handler is certainly absent. Whenever a metatable or an unexpected type could
// change the answer it returns false, so the caller must treat false as "maybe there".
bool LUI_ElementLacksHandler(LUIElement* element, int name, lua_State* L) {
  const int top = lua_gettop(L);
  // Made absolute before anything is pushed: with five values on the stack, -1 becomes 5.
  if (name < 0) name = top + name + 1;
  LUI_PushElement(element, L);
  bool lacks = false;
  // Each table read raw only where no metatable could answer instead.
  if (lua_getmetatable(L, -1)) {
    PushKey(L, KEY_INDEX);
    lua_rawget(L, -2);
    if (lua_istable(L, -1) && !lua_getmetatable(L, -1)) {
      PushKey(L, KEY_HANDLERS);
      lua_rawget(L, -2);
      if (lua_isnil(L, -1)) {
        lacks = true;
      } else if (lua_istable(L, -1) && !lua_getmetatable(L, -1)) {
        lua_pushvalue(L, name);
        lua_rawget(L, -2);
        lacks = lua_isnil(L, -1);
      }
    }
  }
  lua_settop(L, top);
  return lacks;
}

// Expects the element's userdata on top of the stack and leaves it there.
void LUI_CacheElement(LUIElement* element, lua_State* L) {
  PushCache(L);
  lua_pushlightuserdata(L, element);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

int LUI_LuaCall_ConstructLUIElement(lua_State* L) {
  LUIElement* e = LUI_AllocElement(L);
  memset(e, 0, sizeof(*e));
  LUI_CacheElement(e, L);
  // Registry references must be LUI_NOREF from the start, since the finaliser releases any other
  // value.
  e->referenceSlot = LUI_NOREF;
  e->lastStateNameRef = LUI_NOREF;
  e->targetStateNameRef = LUI_NOREF;
  e->textRef = LUI_NOREF;
  e->props.nameRef = LUI_NOREF;
  // -1 means no window here, and no depth override for props.depth below; the drawing walk tests
  // for values above these.
  e->props.ui3DWindow = -1;
  e->props.flags |= LUI_ELEMENT_INITIAL_FLAGS;
  e->props.depth = -1.0f;
  e->props.red = e->props.green = e->props.blue = e->props.alpha = 1.0f;
  e->props.material = LUI_GetDefaultMaterial();
  e->props.font = LUI_GetDefaultFont();
  // Each element gets its own table and metatable. With __index and __newindex both naming that
  // table, fields a script sets on the userdata land there, next to m_references and
  // m_eventHandlers.
  lua_createtable(L, 0, 3);
  PushKey(L, KEY_REFERENCES);
  lua_newtable(L);
  lua_rawset(L, -3);
  PushKey(L, KEY_HANDLERS);
  lua_newtable(L);
  lua_rawset(L, -3);
  // Fresh tables without metatables: raw sets are the sets.
  lua_createtable(L, 0, 3);
  PushKey(L, KEY_GC);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.gcRef);
  lua_rawset(L, -3);
  PushKey(L, KEY_INDEX);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  PushKey(L, KEY_NEWINDEX);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_setmetatable(L, -3);
  lua_pop(L, 1);
  // The stack is back to the userdata alone, which is the result.
  return 1;
}

// ---- animation states and draw records ----

LUIAnimationState* LUI_AllocAnimationState(lua_State* L) {
  // Leaves a light userdata of the state on the Lua stack as well; a caller that wants just the
  // pointer has to pop it, as LUI_CopyAnimationState does.
  LUIPool* pool = nullptr;
  uint16_t unused = 0;
  const int slot = TakeFromPoolPair(L, &s_luiElements.statePool, &s_luiElements.stateOverflow, false,
                                    "LUI WARNING: Anim State pool full. Collecting garbage...\n", &pool, &unused);
  auto* state = static_cast<LUIAnimationState*>(PoolItem(pool, slot));
  lua_pushlightuserdata(L, state);
  return state;
}

LUIAnimationState* LUI_CopyAnimationState(const LUIAnimationState* source, lua_State* L) {
  LUIAnimationState* state = LUI_AllocAnimationState(L);
  lua_pop(L, 1);
  // These defaults matter when source is null; otherwise the struct copy replaces them.
  state->next = nullptr;
  state->nameRef = LUI_NOREF;
  state->ui3DWindow = -1;
  state->material = LUI_GetDefaultMaterial();
  state->font = LUI_GetDefaultFont();
  if (source) *state = *source;
  // The copy must not keep the source's name reference, or the same registry slot could be
  // released twice.
  state->nameRef = LUI_NOREF;
  return state;
}

// A pointer from neither pool, null included, is ignored. The name reference is not released here,
// so the caller has to do that first.
void LUI_FreeAnimationState(LUIAnimationState* state) {
  LUIElementGlobals& g = s_luiElements;
  if (PoolHolds(&g.statePool, state)) {
    PoolGive(&g.statePool, PoolSlot(&g.statePool, state));
  } else if (g.hasOverflow && PoolHolds(&g.stateOverflow, state)) {
    PoolGive(&g.stateOverflow, PoolSlot(&g.stateOverflow, state));
  }
}

void LUI_FreeRegisteredStates(LUIElement* element, lua_State* L) {
  LUIAnimationState* state = element->states;
  while (state) {
    // Read before the state is freed, because giving the slot back zeroes it.
    LUIAnimationState* next = state->next;
    if (state->nameRef != LUI_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, state->nameRef);
    state->nameRef = LUI_NOREF;
    LUI_FreeAnimationState(state);
    state = next;
  }
  element->states = nullptr;
}

// The pool has no overflow and prints no warning. A full pool leads to collections, in which
// finalisers of dead elements may free their chains.
LUIDrawRecord* LUI_AllocDrawRecord(lua_State* L) {
  uint16_t unused = 0;
  const int slot =
      TakeWithCollection(L, nullptr, [&] { return PoolTake(&s_luiElements.drawRecordPool, false, &unused); });
  if (slot < 0) LUI_RaiseEmptyError(L);
  return static_cast<LUIDrawRecord*>(PoolItem(&s_luiElements.drawRecordPool, slot));
}

void LUI_FreeDrawRecord(LUIDrawRecord* record) {
  LUIPool* pool = &s_luiElements.drawRecordPool;
  if (!PoolHolds(pool, record)) return;
  memset(record, 0, sizeof(*record));
  PoolGive(pool, PoolSlot(pool, record));
}

// Releases the text of the whole chain but returns just the records after the first, which stays
// allocated and unlinked. LUI_FreeElementDrawRecords gives that one back itself.
void LUI_FreeTextLayout(lua_State* L, LUIDrawRecord* first) {
  for (LUIDrawRecord* record = first; record;) {
    LUIDrawRecord* next = record->next;
    if (record->textRef != LUI_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, record->textRef);
    record->textRef = LUI_NOREF;
    if (record != first) LUI_FreeDrawRecord(record);
    record = next;
  }
  if (first) first->next = nullptr;
}

void LUI_FreeElementDrawRecords(lua_State* L, LUIElement* element) {
  if (!element->textLayout) return;
  LUI_FreeTextLayout(L, element->textLayout);
  LUI_FreeDrawRecord(element->textLayout);
  element->textLayout = nullptr;
}

// ---- children ----

void LUI_AddChildReference(LUIElement* parent, LUIElement* child, lua_State* L) {
  // The cache is weak, so this entry in the parent's table is what keeps a child alive when no
  // script holds it. The parent must still be cached, or indexing nil raises an error.
  LUI_PushElement(parent, L);
  lua_getfield(L, -1, "m_references");
  LUI_PushElement(child, L);
  child->referenceSlot = luaL_ref(L, -2);
  lua_pop(L, 2);
}

void LUI_RemoveChildReference(LUIElement* parent, LUIElement* child, lua_State* L) {
  // A parent no longer cached awaits its finaliser: its references die with it.
  LUI_PushElement(parent, L);
  if (!lua_isnil(L, -1)) {
    lua_getfield(L, -1, "m_references");
    if (lua_istable(L, -1)) luaL_unref(L, -1, child->referenceSlot);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  child->referenceSlot = LUI_NOREF;
}

// Does nothing when child belongs to another parent. Once its reference is dropped the child can
// be collected, so a caller that goes on using it must keep its userdata reachable.
void LUI_RemoveChild(LUIElement* parent, LUIElement* child, lua_State* L) {
  if (child->parent != parent) return;
  if (parent->lastFocusedChild == child) parent->lastFocusedChild = nullptr;
  if (child->referenceSlot != LUI_NOREF) LUI_RemoveChildReference(parent, child, L);
  // Without a previous sibling the child must be the parent's first, and likewise the last without
  // a next one. Anything else is a damaged list and raises a Lua error.
  if (child->previousSibling) {
    child->previousSibling->nextSibling = child->nextSibling;
  } else if (parent->firstChild == child) {
    parent->firstChild = child->nextSibling;
  } else {
    luaL_error(L, "LUI_RemoveChild: broken child list");
  }
  if (child->nextSibling) {
    child->nextSibling->previousSibling = child->previousSibling;
  } else if (parent->lastChild == child) {
    parent->lastChild = child->previousSibling;
  } else {
    luaL_error(L, "LUI_RemoveChild: broken child list");
  }
  child->parent = nullptr;
  child->previousSibling = nullptr;
  child->nextSibling = nullptr;
  LUI_InvalidateLayout(parent);
}

void LUI_RemoveAllChildren(LUIElement* element, lua_State* L) {
  LUIElement* child = element->firstChild;
  while (child) {
    // Saved first, since the child's links are cleared before moving on.
    LUIElement* next = child->nextSibling;
    child->nextSibling = nullptr;
    child->parent = nullptr;
    child->previousSibling = nullptr;
    if (child->referenceSlot != LUI_NOREF) LUI_RemoveChildReference(element, child, L);
    child = next;
  }
  element->firstChild = nullptr;
  element->lastChild = nullptr;
}

// Appends at the end, so adding A again to the list A, B, C gives B, C, A, and A is then drawn
// after its siblings.
void LUI_AddChild(LUIElement* parent, LUIElement* child, lua_State* L) {
  if (child->parent) LUI_RemoveChild(child->parent, child, L);
  child->parent = parent;
  child->previousSibling = parent->lastChild;
  child->nextSibling = nullptr;
  if (parent->lastChild) {
    parent->lastChild->nextSibling = child;
  } else {
    parent->firstChild = child;
  }
  parent->lastChild = child;
  LUI_AddChildReference(parent, child, L);
  LUI_InvalidateLayout(parent);
}

// ---- collection ----

namespace {

// An element collected in the same cycle as its parent or children leaves no pointer to its
// record behind: the references die with its table, only the links need mending.
void LUI_UnlinkCollected(LUIElement* e) {
  // Mends the parent's list without raising on a mismatch, as this runs inside a finaliser.
  if (LUIElement* parent = e->parent) {
    if (parent->lastFocusedChild == e) parent->lastFocusedChild = nullptr;
    if (e->previousSibling) {
      e->previousSibling->nextSibling = e->nextSibling;
    } else if (parent->firstChild == e) {
      parent->firstChild = e->nextSibling;
    }
    if (e->nextSibling) {
      e->nextSibling->previousSibling = e->previousSibling;
    } else if (parent->lastChild == e) {
      parent->lastChild = e->previousSibling;
    }
    LUI_InvalidateLayout(parent);
  }
  // Children that outlive the element become parentless. Their slots in its m_references are
  // forgotten, not released, because that table goes too.
  for (LUIElement* child = e->firstChild; child;) {
    LUIElement* next = child->nextSibling;
    child->parent = nullptr;
    child->previousSibling = nullptr;
    child->nextSibling = nullptr;
    child->referenceSlot = LUI_NOREF;
    child = next;
  }
}

}  // namespace

int LUI_UIElement_GC(lua_State* L) {
  // Once LUI has stopped, finalisers leave the pools alone.
  if (!LUI_IsRunning()) return 0;
  // The handle test also stops a second run for the same userdata: the first one freed the slot,
  // so the lookup gives null.
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) return 0;
  if (e->fromState) LUI_FreeAnimationState(e->fromState);
  if (e->toState) LUI_FreeAnimationState(e->toState);
  e->fromState = e->toState = nullptr;
  LUI_FreeRegisteredStates(e, L);
  for (int* ref : {&e->lastStateNameRef, &e->targetStateNameRef, &e->textRef}) {
    if (*ref != LUI_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = LUI_NOREF;
  }
  // Everything the record points to has to be released before PoolGive below, which zeroes it.
  LUI_FreeElementDrawRecords(L, e);
  LUI_UnlinkCollected(e);
  // A root keeps no blur element whose record another element may take next.
  for (LUIRootData& data : s_luiElements.rootData) {
    if (data.blurElement == e) data.blurElement = nullptr;
  }
  // The address is about to be free for a new element, so its cache entry is cleared before the
  // slot goes back.
  PushCache(L);
  lua_pushlightuserdata(L, e);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  e->referenceSlot = LUI_NOREF;
  LUIElementGlobals& g = s_luiElements;
  LUIPool* pool = PoolHolds(&g.elementPool, e) ? &g.elementPool : &g.elementOverflow;
  PoolGive(pool, PoolSlot(pool, e));
  return 0;
}

// Root data has handles like elements, with slot and index equal as the base is 0. The userdata
// left on the stack owns the record, and its finaliser frees it.
LUIRootData* LUI_AllocRootData(lua_State* L) {
  uint16_t generation = 0;
  const int slot = TakeWithCollection(L, nullptr, [&] { return PoolTake(&s_luiElements.rootDataPool, true, &generation); });
  if (slot < 0) LUI_RaiseEmptyError(L);
  auto* handle = static_cast<LUIHandle*>(lua_newuserdata(L, sizeof(LUIHandle)));
  handle->index = static_cast<uint16_t>(slot);
  handle->generation = generation;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s_luiElements.rootDataMetaRef);
  lua_setmetatable(L, -2);
  return static_cast<LUIRootData*>(PoolItem(&s_luiElements.rootDataPool, slot));
}

LUIRootData* LUI_ToRootData(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LUIHandle)) return nullptr;
  LUIHandle handle;
  memcpy(&handle, lua_touserdata(L, index), sizeof(handle));
  return static_cast<LUIRootData*>(PoolLookup(&s_luiElements.rootDataPool, handle));
}

// Gives back the slot if the handle is still current; afterwards LUI_ToRootData gives null for it.
int LUI_PooledObject_GC(lua_State* L) {
  if (!LUI_IsRunning()) return 0;
  if (LUIRootData* data = LUI_ToRootData(L, 1)) {
    PoolGive(&s_luiElements.rootDataPool, PoolSlot(&s_luiElements.rootDataPool, data));
  }
  return 0;
}

void LUI_UnsettleElement(LUIElement* element) {
  if (!element) return;
  // The element and its parent may have had no children at the last walk, so never have been
  // settled while those above them were. Higher up an unsettled ancestor had children then and
  // has only unsettled ones above it: the climb ends there (also in a cycle of parents).
  element->subtreeSettled = 0;
  LUIElement* a = element->parent;
  if (!a) return;
  a->subtreeSettled = 0;
  // For a chain root, p, e the flags of e and p are cleared unconditionally and the climb starts
  // at root. Repeated calls in one subtree therefore end early, at the first ancestor already
  // cleared.
  for (a = a->parent; a && a->subtreeSettled; a = a->parent) a->subtreeSettled = 0;
}

// Drops the cached layout of this element alone; its ancestors are just marked unsettled. Unlike
// LUI_UnsettleElement it does not accept null.
void LUI_InvalidateLayout(LUIElement* element) {
  element->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  LUI_UnsettleElement(element);
}
