/*
 * Links each end-on from two sides, so that it can be found from the object being notified and
 * from the thread that owns it. A registration is a thread object of its own, with the owner as
 * its self and the awaited string stored in it. Registering takes references to owner, object and
 * string, and Scr_RemoveEndonsOfThread undoes both links and gives the owner's back.
 * Scr_UnlinkNotifyRegistration and Scr_RemoveEndonEntry each handle one side only.
 */
#include "script/scr_endon.h"

#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

void Scr_RegisterEndOn(uint32_t object, uint32_t thread, uint32_t stringValue) {
  const uint32_t notifyTable = g_scrVm.notifyArrayId;
  const uint32_t endonTable = g_scrVm.endonArrayId;
  // The registration's reference to its owner, given back in Scr_RemoveEndonsOfThread.
  Scr_AddRefToObject(thread);
  const uint32_t reg = Scr_AllocThread(thread);
  const uint32_t perObject = Scr_GetArrayOfVariable(notifyTable, Scr_GetObjectVariable(notifyTable, object));
  const uint32_t perString = Scr_GetArrayOfVariable(perObject, Scr_GetVariable(perObject, stringValue));
  Scr_GetNewObjectVariable(perString, reg);
  const uint32_t owned = Scr_GetArrayOfVariable(endonTable, Scr_GetObjectVariable(endonTable, thread));
  const uint32_t child = Scr_GetNewObjectVariable(owned, reg);
  ScriptChildVariable* slot = Scr_GetChild(Scr_PoolOf(owned), child);
  // The owner's side stores the object, so that removal can find the notify lists to clean.
  slot->type = VAR_POINTER;
  slot->value.pointerValue = object;
  Scr_AddRefToObject(object);
  SL_AddRefToString(stringValue);
  Scr_SetNotifyThread(reg, stringValue);
  // The two keys hold the registration from here on.
  Scr_RemoveRefToObject(reg);
}

void Scr_CopyEndons(uint32_t fromThread, uint32_t toThread) {
  if (!g_scrVm.endonArrayId) return;
  const uint32_t entry = Scr_FindObjectVariable(g_scrVm.endonArrayId, fromThread);
  if (!entry) return;
  // Each key in this list is a registration and each value the object it listens to; the string
  // comes from the registration itself.
  const uint32_t owned = Scr_GetChildValue(g_scrVm.endonArrayId, entry).pointerValue;
  // Oldest first, so that the copies keep the order of the originals.
  for (uint32_t c = Scr_GetLastChild(owned); c; c = Scr_GetPrevSibling(owned, c)) {
    const uint32_t reg = Scr_GetChildObjectKey(owned, c);
    Scr_RegisterEndOn(Scr_GetChildValue(owned, c).pointerValue, toThread, Scr_GetObjectData24(reg));
  }
}

void Scr_UnlinkNotifyRegistration(uint32_t reg, uint32_t object) {
  const uint32_t notifyTable = g_scrVm.notifyArrayId;
  // Read first, because clearing the registration at the end drops its string.
  const uint32_t stringValue = Scr_GetObjectData24(reg);
  const uint32_t objectEntry = Scr_FindObjectVariable(notifyTable, object);
  if (objectEntry) {
    const uint32_t perObject = Scr_GetChildValue(notifyTable, objectEntry).pointerValue;
    const uint32_t stringEntry = Scr_FindVariable(perObject, stringValue);
    if (stringEntry) {
      const uint32_t perString = Scr_GetChildValue(perObject, stringEntry).pointerValue;
      Scr_RemoveObjectVariable(perString, reg);
      // Lists are pruned from the inside out: an empty string list goes first, which may leave the
      // object's list empty in turn.
      if (!Scr_GetArraySize(perString)) Scr_RemoveVariable(perObject, stringEntry);
    }
    if (!Scr_GetArraySize(perObject)) Scr_RemoveVariable(notifyTable, objectEntry);
  }
  Scr_ClearNotifyThread(reg);
}

// Leaves the notify table and the registration's own state alone; an owner without an entry is
// ignored.
void Scr_RemoveEndonEntry(uint32_t owner, uint32_t reg) {
  const uint32_t endonTable = g_scrVm.endonArrayId;
  const uint32_t entry = Scr_FindObjectVariable(endonTable, owner);
  if (!entry) return;
  const uint32_t owned = Scr_GetChildValue(endonTable, entry).pointerValue;
  Scr_RemoveObjectVariable(owned, reg);
  if (!Scr_GetArraySize(owned)) Scr_RemoveVariable(endonTable, entry);
}

void Scr_RemoveEndonsOfThread(uint32_t thread) {
  const uint32_t endonTable = g_scrVm.endonArrayId;
  if (!endonTable || !Scr_GetArraySize(endonTable)) return;
  const uint32_t entry = Scr_FindObjectVariable(endonTable, thread);
  if (!entry) return;
  const uint32_t owned = Scr_GetChildValue(endonTable, entry).pointerValue;
  // Takes the first child again each time, since the body removes it; no sibling link has to
  // survive the removal.
  while (const uint32_t c = Scr_GetFirstChild(owned)) {
    const uint32_t reg = Scr_GetChildObjectKey(owned, c);
    // The object is read from the entry while it still exists; the entry itself goes last in the
    // loop.
    Scr_UnlinkNotifyRegistration(reg, Scr_GetChildValue(owned, c).pointerValue);
    Scr_RemoveRefToObject(Scr_GetObjectData16(reg));
    // The entry's key keeps the registration until its removal frees it.
    Scr_SetObjectType(reg, VAR_DEAD_THREAD);
    Scr_RemoveVariable(owned, c);
  }
  Scr_RemoveVariable(endonTable, entry);
}
