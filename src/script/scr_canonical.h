#pragma once
// Canonical names: texts that the byte code, spawn keys and field tables name by a number.
// The engine's fixed names keep fixed numbers below 42990 (one table, shared by the VM, the
// game's field tables and spawn keys, and scriptasm); every other name gets a number from 42990
// on, in one buffer of the canonical-name user hunk: an open-addressed table of 8191 slots over
// an append-only text area, kept until scripts are freed.

#include <cstdint>

constexpr uint32_t SCR_FIRST_CANONICAL_ID = 42990;
constexpr int SCR_CANONICAL_SLOTS = 8192;  // slot 0 is never used
constexpr int SCR_CANONICAL_TEXT_SIZE = 163840;
constexpr int SCR_CANONICAL_BUFFER_SIZE = 0x30000;

struct ScriptFixedName {
  uint16_t id;
  const char* text;
};

// The fixed names in ascending order of number (and so of text).
const ScriptFixedName* Scr_GetFixedNames(int* count);
// The fixed number of a text, or 0 when it has none.
uint32_t Scr_FindFixedName(const char* text);

// The canonical id of a text: its fixed number, or one made on first use; fatal when the table
// or its text area is full.
uint32_t Scr_GetCanonicalId(const char* text);
// The text of a canonical id, or null when it names none.
const char* Scr_GetCanonicalText(uint32_t id);
// The buffer is taken from the user hunk when loading begins (or at the first name), and
// forgotten when scripts are freed.
void Scr_AllocCanonicalNames();
void Scr_FreeCanonicalNames();
