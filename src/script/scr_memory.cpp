/*
 * Creates and destroys the two script user hunks, runs the start-up steps in order, and gathers
 * usage counts from the script stores.
 */
#include "script/scr_memory.h"

#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

struct ScriptMemoryGlobals {
  HunkUser* programHunk;
  HunkUser* canonicalHunk;
};

static ScriptMemoryGlobals s_scrMem;

void Scr_AllocUserHunks() {
  // Repeated calls do nothing; the program hunk alone stands for both.
  if (s_scrMem.programHunk) return;
  s_scrMem.programHunk = Hunk_UserCreate(SCR_PROGRAM_HUNK_SIZE, "scrVarPub.programHunkUser", true, SCR_USER_HUNK_KIND);
  s_scrMem.canonicalHunk =
      Hunk_UserCreate(SCR_CANONICAL_HUNK_SIZE, "scrVarPub.canonicalStringHunkUser", true, SCR_USER_HUNK_KIND);
}

void Scr_FreeUserHunks() {
  if (s_scrMem.programHunk) Hunk_UserDestroy(s_scrMem.programHunk);
  if (s_scrMem.canonicalHunk) Hunk_UserDestroy(s_scrMem.canonicalHunk);
  // Clearing the pointers lets a later allocation create the hunks again and makes a second free
  // harmless.
  s_scrMem = {};
}

HunkUser* Scr_GetProgramHunk() { return s_scrMem.programHunk; }
HunkUser* Scr_GetCanonicalHunk() { return s_scrMem.canonicalHunk; }

void Scr_InitMemory() {
  Scr_AllocUserHunks();
  Scr_InitVariables();
  Scr_InitVmState();
}

ScriptUsage Scr_GetUsage() {
  // Ties the header's literal array length to the pool count, so the loop below fills every entry
  // exactly.
  static_assert(sizeof(ScriptUsage::children) / sizeof(uint32_t) == SCR_CHILD_POOLS);
  ScriptUsage u{};
  u.objects = Scr_GetObjectCount();
  for (int p = 0; p < SCR_CHILD_POOLS; p++) u.children[p] = Scr_GetChildCount(p);
  u.vectors = Scr_GetVectorCount();
  u.strings = SL_GetStringCount();
  u.freeUnits = MT_CountFreeUnits();
  return u;
}
