/*
 * Ties numbered game records to script objects and ends the life of those objects. The class
 * arrays must be allocated before fields are registered or Scr_GetEntityId is called, which makes
 * a record's object on first use. Scr_FreeEntityNum detaches that object and puts it on the
 * removed list, which Scr_FreeRemovedEntities later empties. The spawn-key list is parsed twice,
 * to count and then to fill. For the shutdown sweep, objects reachable from the game variable are
 * marked first, and Scr_SweepUnmarkedObjects then clears the plain objects left without a mark.
 */
#include "script/scr_class.h"

#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "database/db_rawfile.h"
#include "script/scr_canonical.h"
#include "script/scr_exec.h"
#include "script/scr_field.h"
#include "script/scr_memory.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

const char* const g_scrClassNames[SCR_CLASS_COUNT] = {"entity", "hudelem", "pathnode", "vehiclenode",
                                                      "vehicletracksegment", "fxentity"};

struct ScriptClassGlobals {
  ScriptClass classes[SCR_CLASS_COUNT];
  bool classesActive;
  // First object of the removed list, 0 when empty. The objects are linked through data16, which
  // held the record number before.
  uint32_t removedEntityHead;
  uint32_t gameVariable;
  const ScriptKeyType* keyTypes;
  // An object is queued at most once per marking, so one entry per object id is enough.
  uint16_t markQueue[SCR_OBJECT_COUNT];
};

static ScriptClassGlobals s_scrClass;
ScriptSaveIdMap g_scrSaveIdMap;

// Classes

void Scr_ClearClassIds() {
  // Forgets the ids without releasing the arrays; Scr_FreeClassArrays is the one that drops the
  // references.
  for (ScriptClass& c : s_scrClass.classes) c = {};
}

void Scr_AllocClassArrays(uint32_t classNum) {
  s_scrClass.classes[classNum].entityArray = Scr_AllocArray();
  s_scrClass.classes[classNum].fieldArray = Scr_AllocArray();
}

void Scr_FreeClassArrays(uint32_t classNum) {
  if (!s_scrClass.classesActive) return;
  ScriptClass& c = s_scrClass.classes[classNum];
  if (c.entityArray) Scr_RemoveRefToObject(c.entityArray);
  if (c.fieldArray) Scr_RemoveRefToObject(c.fieldArray);
  // Zero ids are what the lookups below take as a class without arrays.
  c = {};
}

void Scr_SetClassesActive(bool active) { s_scrClass.classesActive = active; }
bool Scr_AreClassesActive() { return s_scrClass.classesActive; }
uint32_t Scr_GetClassFieldArray(uint32_t classNum) { return s_scrClass.classes[classNum].fieldArray; }
uint32_t Scr_GetClassEntityArray(uint32_t classNum) { return s_scrClass.classes[classNum].entityArray; }

// Overwrites the child without releasing its old value, so it must not hold anything counted.
static void Scr_SetIntChild(uint32_t parent, uint32_t child, int32_t value) {
  ScriptChildVariable& c = Scr_Child(parent, child);
  c.type = VAR_INTEGER;
  c.value.raw = 0;
  c.value.intValue = value;
}

// Files the field index twice: under the canonical number, for reads that know the field by
// number, and under the string name, for Scr_GetClassFieldOffset.
void Scr_RegisterClassField(uint32_t classNum, uint32_t name, uint32_t canonicalId, int field) {
  const uint32_t fields = s_scrClass.classes[classNum].fieldArray;
  Scr_SetIntChild(fields, Scr_GetNewArrayVariable(fields, static_cast<int32_t>(canonicalId)), field);
  Scr_SetIntChild(fields, Scr_GetNewVariable(fields, name), field);
}

int Scr_GetClassFieldOffset(uint32_t classNum, const char* name) {
  const uint32_t fields = s_scrClass.classes[classNum].fieldArray;
  // The id is derived from the text's place in string memory, so a text stored elsewhere gives -1
  // even if its characters match.
  if (!fields || !SL_IsInMemoryTree(name)) return -1;
  const uint32_t child = Scr_FindVariable(fields, SL_GetIdFromText(name));
  return child ? Scr_Child(fields, child).value.intValue : -1;
}

// Entity objects

uint32_t Scr_GetEntityId(uint32_t entnum, uint32_t classNum) {
  const uint32_t entities = s_scrClass.classes[classNum].entityArray;
  const uint32_t child = Scr_GetArrayVariable(entities, static_cast<int32_t>(entnum));
  ScriptChildVariable& c = Scr_Child(entities, child);
  // The record already has its object, and repeated calls return the same id.
  if (c.type != VAR_UNDEFINED) return c.value.pointerValue;
  const uint32_t id = Scr_AllocObject();
  Scr_SetObjectType(id, VAR_ENTITY);
  Scr_Object(id).data16 = static_cast<uint16_t>(entnum);
  Scr_SetObjectData24(id, classNum);
  ScriptChildVariable& slot = Scr_Child(entities, child);
  slot.type = VAR_POINTER;
  slot.value.raw = 0;
  // The array takes the object's first reference. The caller gets the bare id and must add a
  // reference to keep it.
  slot.value.pointerValue = id;
  return id;
}

// Finds the object without making one; 0 when the record has none or the class has no entity
// array.
uint32_t Scr_GetEntityIdIfExists(uint32_t entnum, uint32_t classNum) {
  const uint32_t entities = s_scrClass.classes[classNum].entityArray;
  if (!entities) return 0;
  const uint32_t child = Scr_FindArrayVariable(entities, static_cast<int32_t>(entnum));
  return child ? Scr_Child(entities, child).value.pointerValue : 0;
}

uint32_t Scr_GetEntityRefFromObject(uint32_t id) {
  // The record number takes the low 16 bits and the class the high ones: record 5 of class 1 gives
  // 65541.
  return Scr_Object(id).data16 | ((Scr_GetObjectData24(id) & 0xFFFF) << 16);
}

void Scr_RemoveEntityArrayElement(uint32_t classNum, uint32_t entnum) {
  const uint32_t entities = s_scrClass.classes[classNum].entityArray;
  if (entities) Scr_RemoveArrayVariable(entities, static_cast<int32_t>(entnum));
}

void Scr_FreeEntityNum(uint32_t entnum, uint32_t classNum) {
  if (!s_scrClass.classesActive) return;
  const uint32_t id = Scr_GetEntityIdIfExists(entnum, classNum);
  if (!id) return;
  // Retyped first, so that losing the array's reference does not take the entity path.
  Scr_SetObjectType(id, VAR_DEAD_ENTITY);
  // This reference belongs to the removed list and keeps the object alive when its array element
  // goes.
  Scr_AddRefToObject(id);
  Scr_RemoveEntityArrayElement(classNum, entnum);
  // The record number is no longer needed, so its place holds the next id of the list.
  Scr_Object(id).data16 = static_cast<uint16_t>(s_scrClass.removedEntityHead);
  s_scrClass.removedEntityHead = id;
}

void Scr_FreeRemovedEntities() {
  while (const uint32_t id = s_scrClass.removedEntityHead) {
    // The head moves on before the object is cleared, so an entity put on the list meanwhile is
    // handled by this same loop.
    s_scrClass.removedEntityHead = Scr_Object(id).data16;
    Scr_Object(id).data16 = 0;
    Scr_CancelNotifyList(id);
    if (Scr_GetFirstChild(id)) Scr_ClearObjectInternal(id);
    // Drops the list's reference; the object lives on if others still hold it.
    Scr_RemoveRefToObject(id);
  }
}

uint32_t Scr_GetRemovedEntityHead() { return s_scrClass.removedEntityHead; }

void Scr_SetRemovedEntityHead(uint32_t id) { s_scrClass.removedEntityHead = id; }

void Scr_SetClassEntityArray(uint32_t classNum, uint32_t array) {
  ScriptClass& c = s_scrClass.classes[classNum];
  if (c.entityArray) Scr_RemoveRefToObject(c.entityArray);
  c.entityArray = array;
}

void Scr_ClearEntityScriptState(uint32_t entnum, uint32_t classNum) {
  if (!s_scrClass.classesActive) return;
  const uint32_t id = Scr_GetEntityIdIfExists(entnum, classNum);
  if (!id) return;
  Scr_CancelNotifyList(id);
  // The fields go but the object and its id stay, so script references to the entity still lead to
  // it.
  Scr_ClearObjectInternal(id);
}

void Scr_CopyEntityFields(uint32_t fromNum, uint32_t toNum, uint32_t classNum) {
  const uint32_t from = Scr_GetEntityIdIfExists(fromNum, classNum);
  // Without fields to copy, no object is made for the target record.
  if (!from || !Scr_GetFirstChild(from)) return;
  const uint32_t to = Scr_GetEntityId(toNum, classNum);
  // Oldest first: each lands at the front, so the copy keeps the order.
  for (uint32_t c = Scr_GetLastChild(from); c; c = Scr_GetPrevSibling(from, c)) {
    const ScriptValue value = Scr_EvalChild(from, c);
    // A field the target already has is overwritten, and its fields of other names stay.
    Scr_SetVariableValue(to, Scr_GetVariable(to, Scr_GetChildName(from, c)), &value);
  }
}

// Spawn-key types

static uint16_t Scr_KeyTypeId(const ScriptKeyType& k) { return static_cast<uint16_t>(k.id[0] | (k.id[1] << 8)); }

// A record is a two-byte id, low byte first, and a type byte: 2C 00 05 is id 44 with type 5. An id
// of 0 means that a zero-terminated name comes before the type, so 00 00 66 6F 6F 00 05 names
// "foo" in seven bytes. The count is written on success alone.
bool Scr_ParseKeyTypeList(const uint8_t* data, uint32_t size, ScriptKeyType* out, uint32_t* count) {
  uint32_t pos = 0, n = 0;
  while (pos < size) {
    if (size - pos < 2) return false;
    uint32_t id = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (id == 0) {
      const void* end = memchr(data + pos, 0, size - pos);
      if (!end) return false;
      const char* name = reinterpret_cast<const char*>(data + pos);
      // Names get their ids in the filling pass, so counting adds nothing to the canonical table.
      if (out) id = Scr_GetCanonicalId(name);
      pos = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data) + 1;
    }
    // The id or name was read, but its type byte is missing.
    if (pos >= size) return false;
    if (out) out[n] = {{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)}, data[pos]};
    pos++;
    n++;
  }
  *count = n;
  return true;
}

void Scr_LoadKeyTypeList() {
  const RawFile* raw = DB_FindRawFile(SCR_KEY_TYPE_LIST_NAME);
  if (!raw) Com_Error(ERR_DROP, "\x1f" "cannot find '%s'", SCR_KEY_TYPE_LIST_NAME);
  const int bufferSize = DB_GetRawFileBufferSize(raw);
  auto* data = static_cast<uint8_t*>(Hunk_AllocateTempMemory(static_cast<size_t>(bufferSize)));
  DB_InflateRawFile(raw, reinterpret_cast<char*>(data), bufferSize);
  uint32_t count = 0;
  // The first pass finds the count, so that the list can be allocated in one piece.
  if (!Scr_ParseKeyTypeList(data, raw->len, nullptr, &count)) {
    // Released before the error, which does not come back here.
    Hunk_FreeTempMemory(data);
    Com_Error(ERR_DROP, "\x1f" "spawn key type list '%s' is cut short", SCR_KEY_TYPE_LIST_NAME);
  }
  // One record more than counted, for the terminator with id 0. The record consists of bytes, so
  // an alignment of 1 will do.
  auto* list = static_cast<ScriptKeyType*>(
      Hunk_UserAlloc(Scr_GetProgramHunk(), (count + 1) * sizeof(ScriptKeyType), 1));
  Scr_ParseKeyTypeList(data, raw->len, list, &count);
  list[count] = {};
  Hunk_FreeTempMemory(data);
  s_scrClass.keyTypes = list;
}

void Scr_ForgetKeyTypeList() { s_scrClass.keyTypes = nullptr; }

// Walks the list up to its terminator. It returns the id itself when found; otherwise it returns 0
// and leaves type untouched.
uint32_t Scr_FindKeyFieldType(uint32_t canonicalId, uint8_t* type) {
  if (!s_scrClass.keyTypes) return 0;
  for (const ScriptKeyType* k = s_scrClass.keyTypes; Scr_KeyTypeId(*k); k++) {
    if (Scr_KeyTypeId(*k) == canonicalId) {
      *type = k->type;
      return canonicalId;
    }
  }
  return 0;
}

// The game variable and the level-shutdown sweep

void Scr_InitGameVariable() {
  // A second call keeps the existing variable and what scripts stored in it.
  if (s_scrClass.gameVariable) return;
  s_scrClass.gameVariable = Scr_AllocStandaloneVariable(0);
  ScriptChildVariable* c = Scr_GetChild(0, s_scrClass.gameVariable);
  c->type = VAR_POINTER;
  c->value.pointerValue = Scr_AllocArray();
}

void Scr_FreeGameVariable() {
  if (!s_scrClass.gameVariable) return;
  Scr_FreeChildValue(0, s_scrClass.gameVariable);
  s_scrClass.gameVariable = 0;
}

uint32_t Scr_GetGameVariable() { return s_scrClass.gameVariable; }

void Scr_SetGameVariable(uint32_t child) { s_scrClass.gameVariable = child; }

// Breadth first through a queue of its own: the reach can be as deep as the object pool.
void Scr_MarkObject(uint32_t root) {
  uint16_t* queue = s_scrClass.markQueue;
  uint32_t head = 0, tail = 0;
  auto mark = [&](uint32_t id) {
    // This test ends cycles and keeps a shared object from being queued twice. The marks must be
    // zero before a marking starts: a stale one would hide the object's children.
    if (g_scrSaveIdMap.forward[id]) return;
    g_scrSaveIdMap.forward[id] = 1;
    queue[tail++] = static_cast<uint16_t>(id);
  };
  mark(root);
  while (head < tail) {
    const uint32_t id = queue[head++];
    for (uint32_t c = Scr_GetFirstChild(id); c; c = Scr_GetNextSibling(id, c)) {
      const ScriptChildVariable& child = Scr_Child(id, c);
      if (child.type == VAR_POINTER) mark(child.value.pointerValue);
    }
  }
}

void Scr_MarkFromGameVariable() {
  if (!s_scrClass.gameVariable) return;
  const ScriptChildVariable* root = Scr_GetChild(0, s_scrClass.gameVariable);
  if (root->type == VAR_POINTER) Scr_MarkObject(root->value.pointerValue);
}

void Scr_SweepUnmarkedObjects() {
  // Ids start at 1, since 0 means no object.
  for (uint32_t id = 1; id < SCR_OBJECT_COUNT; id++) {
    // Arrays, entities and other types are passed over, even when unmarked.
    if (g_scrSaveIdMap.forward[id] || Scr_ObjectType(id) != VAR_OBJECT) continue;
    // Clearing may drop the last other reference, for instance when the object holds itself; this
    // one keeps it allocated until the clearing is done.
    Scr_AddRefToObject(id);
    Scr_ClearObjectInternal(id);
    Scr_RemoveRefToObject(id);
  }
}

void Scr_ResetObjectsForTest() {
  // The variable pools are reset first, and the ids kept here are then zeroed because they no
  // longer name anything.
  Scr_InitVariables();
  s_scrClass = {};
  memset(&g_scrSaveIdMap, 0, sizeof(g_scrSaveIdMap));
  Scr_ResetFieldStateForTest();
}

void Scr_ResetVmForTest() {
  Scr_ResetObjectsForTest();
  memset(&g_scrVm, 0, sizeof(g_scrVm));
  // As the program starts it; the class arrays as a level start makes them.
  Scr_ClearStopRequestForTest();
  Scr_ResetVm();
  // The arrays come from the variable pools, so those must have been reset by now.
  for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_AllocClassArrays(c);
}

ScriptChecksum Scr_GetChecksum() { return {g_scrVm.checksum, 0}; }
