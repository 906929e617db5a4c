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
