#pragma once
// The script virtual machine's memory: its two user hunks, and the object store and stack set
// up at program start.

#include "core/memory/hunk.h"

constexpr size_t SCR_PROGRAM_HUNK_SIZE = 0x10000;
constexpr size_t SCR_CANONICAL_HUNK_SIZE = 0x30000;
constexpr uint32_t SCR_USER_HUNK_KIND = 7;

void Scr_InitMemory();
void Scr_AllocUserHunks();
void Scr_FreeUserHunks();
// The program user hunk (the spawn-key type list lives there); null before start-up.
HunkUser* Scr_GetProgramHunk();
HunkUser* Scr_GetCanonicalHunk();

// Everything that holds script memory, counted: objects, the children of each pool, vectors,
// strings and the memory tree's free units (saved stacks and anim-tree nodes among what takes
// them). Two counts taken around a piece of work show what it kept.
struct ScriptUsage {
  uint32_t objects;
  uint32_t children[4];
  uint32_t vectors;
  uint32_t strings;
  uint32_t freeUnits;
  bool operator==(const ScriptUsage&) const = default;
};
ScriptUsage Scr_GetUsage();
