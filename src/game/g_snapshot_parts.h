#pragma once
// The networked states of scriptable parts: one 4-bit slot per networked part (bits 0-2 the
// state, bit 3 "changed a moment ago"), kept by the server, copied into every snapshot and sent
// delta-coded against the client's acknowledged copy. Change lists age the recent-change bits.

#include <cstdint>

struct NetMsg;

constexpr int G_SCRIPTABLE_STATE_SIZE = 500;
constexpr int G_SCRIPTABLE_NET_WORDS = 124;
constexpr int G_SCRIPTABLE_MAX_NET_PARTS = 992;  // 124 words of 8 slots
constexpr uint16_t G_SCRIPTABLE_NO_SLOT = 992;
constexpr int G_SCRIPTABLE_CHANGE_RING = 6;  // frames a change keeps its bit
constexpr uint32_t G_SCRIPTABLE_NET_CHANGED = 0x8;
constexpr int G_SCRIPTABLE_CHANGE_LISTS_SIZE = 3982;  // the links, heads and ring index archived

struct ScriptablePartNetState {
  uint32_t count;
  uint32_t words[G_SCRIPTABLE_NET_WORDS];
};
static_assert(sizeof(ScriptablePartNetState) == G_SCRIPTABLE_STATE_SIZE);

struct ScriptableChangeLink {
  uint16_t next;
  uint16_t prev;
};
struct ScriptableChangeLists {
  ScriptableChangeLink links[G_SCRIPTABLE_MAX_NET_PARTS];
  uint16_t heads[G_SCRIPTABLE_CHANGE_RING];
  uint16_t ring;
};
static_assert(sizeof(ScriptableChangeLists) == G_SCRIPTABLE_CHANGE_LISTS_SIZE);

// Clears the block and its change lists; the level's networked part count.
void G_ClearScriptablePartNetState(uint32_t count);
const ScriptablePartNetState* G_GetScriptablePartNetState();
const ScriptableChangeLists* G_GetScriptableChangeLists();
// Writes the slot's state and sets its recent-change bit; whether the bit was already set.
bool G_WriteScriptablePartNetState(int slot, int state);
void G_MarkScriptablePartChanged(int slot, bool wasMarked);
void G_AgeScriptablePartChanges();
// Restores block and lists from an archive; false (nothing changed) when a link, a head or the
// ring index is out of range.
bool G_RestoreScriptablePartNetState(const ScriptablePartNetState* block, const ScriptableChangeLists* lists);

// Blocks are G_SCRIPTABLE_STATE_SIZE bytes at any alignment; from may be null (no base).
void MSG_WriteScriptablePartNetState(NetMsg* msg, const void* from, const void* to);
void MSG_WriteNoScriptablePartNetState(NetMsg* msg);
// Leaves to as it was when no block follows; false when the rest of the message was discarded
// or the message overflowed.
bool MSG_ReadScriptablePartNetState(NetMsg* msg, const void* from, void* to);
