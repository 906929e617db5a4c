/*
 * Keeps the server's block of packed part states and writes or reads it as a delta against an
 * older block. A change is first written into its word and then linked into the current ring list,
 * using the returned mark to tell whether the slot is already in a list. Each aging step moves the
 * ring on and clears the marks in the list it reaches, just before that list is reused. The
 * message writer and reader must stay in step bit for bit.
 */
#include "game/g_snapshot_parts.h"

#include <cstring>

#include "net/msg.h"

struct ScriptableNetGlobals {
  ScriptablePartNetState block;
  ScriptableChangeLists lists;
};
static ScriptableNetGlobals s_net;

static void G_ResetChangeLists(ScriptableChangeLists* lists) {
  for (ScriptableChangeLink& link : lists->links) link = {G_SCRIPTABLE_NO_SLOT, G_SCRIPTABLE_NO_SLOT};
  for (uint16_t& head : lists->heads) head = G_SCRIPTABLE_NO_SLOT;
  lists->ring = 0;
}

void G_ClearScriptablePartNetState(uint32_t count) {
  std::memset(&s_net.block, 0, sizeof(s_net.block));
  s_net.block.count = count;
  G_ResetChangeLists(&s_net.lists);
}

const ScriptablePartNetState* G_GetScriptablePartNetState() { return &s_net.block; }
const ScriptableChangeLists* G_GetScriptableChangeLists() { return &s_net.lists; }

static bool G_ValidSlot(int slot) { return slot >= 0 && slot < G_SCRIPTABLE_MAX_NET_PARTS; }

bool G_WriteScriptablePartNetState(int slot, int state) {
  if (!G_ValidSlot(slot)) return false;
  // Slot 13 lies in word 1 at shift 20.
  uint32_t& word = s_net.block.words[slot / 8];
  const int shift = (slot % 8) * 4;
  const bool wasMarked = (word >> shift) & G_SCRIPTABLE_NET_CHANGED;
  word = (word & ~(0xFu << shift)) | ((static_cast<uint32_t>(state & 7) | G_SCRIPTABLE_NET_CHANGED) << shift);
  return wasMarked;
}

// wasMarked must be the result of the write for this change: it says whether the slot still sits
// in a list and has to be unlinked first.
void G_MarkScriptablePartChanged(int slot, bool wasMarked) {
  if (!G_ValidSlot(slot)) return;
  ScriptableChangeLists& l = s_net.lists;
  uint16_t& current = l.heads[l.ring];
  if (current == slot) return;
  ScriptableChangeLink& link = l.links[slot];
  if (wasMarked) {
    if (link.next != G_SCRIPTABLE_NO_SLOT) l.links[link.next].prev = link.prev;
    if (link.prev != G_SCRIPTABLE_NO_SLOT) {
      l.links[link.prev].next = link.next;
    } else {
      // Without a previous link the slot heads one of the lists, and which one is not stored, so
      // all heads are checked.
      for (uint16_t& head : l.heads) {
        if (head == slot) head = link.next;
      }
    }
  }
  link.prev = G_SCRIPTABLE_NO_SLOT;
  link.next = current;
  if (current != G_SCRIPTABLE_NO_SLOT) l.links[current].prev = static_cast<uint16_t>(slot);
  current = static_cast<uint16_t>(slot);
}

void G_AgeScriptablePartChanges() {
  ScriptableChangeLists& l = s_net.lists;
  // The next list in the ring is the oldest, so a mark set now is cleared by the sixth aging from
  // here unless the slot changes again.
  l.ring = static_cast<uint16_t>((l.ring + 1) % G_SCRIPTABLE_CHANGE_RING);
  uint16_t slot = l.heads[l.ring];
  // A damaged list cannot loop here: at most every slot once.
  for (int n = 0; slot < G_SCRIPTABLE_MAX_NET_PARTS && n < G_SCRIPTABLE_MAX_NET_PARTS; n++) {
    s_net.block.words[slot / 8] &= ~(G_SCRIPTABLE_NET_CHANGED << ((slot % 8) * 4));
    // Read before the link is reset, or the rest of the list would be lost.
    const uint16_t next = l.links[slot].next;
    l.links[slot] = {G_SCRIPTABLE_NO_SLOT, G_SCRIPTABLE_NO_SLOT};
    slot = next;
  }
  l.heads[l.ring] = G_SCRIPTABLE_NO_SLOT;
}

// Checks everything before copying, because links and heads are later used as array indices; the
// value 992 is valid as the end mark.
bool G_RestoreScriptablePartNetState(const ScriptablePartNetState* block, const ScriptableChangeLists* lists) {
  if (block->count > G_SCRIPTABLE_MAX_NET_PARTS || lists->ring >= G_SCRIPTABLE_CHANGE_RING) return false;
  for (const ScriptableChangeLink& link : lists->links) {
    if (link.next > G_SCRIPTABLE_NO_SLOT || link.prev > G_SCRIPTABLE_NO_SLOT) return false;
  }
  for (uint16_t head : lists->heads) {
    if (head > G_SCRIPTABLE_NO_SLOT) return false;
  }
  s_net.block = *block;
  s_net.lists = *lists;
  return true;
}

// Copies the bytes because a block may lie at any alignment; the words start after the 4-byte
// count.
static uint32_t G_NetWord(const void* block, int i) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(block) + 4 + i * 4, 4);
  return w;
}

static uint32_t G_NetCount(const void* block) {
  uint32_t c;
  std::memcpy(&c, block, 4);
  return c;
}

// Rounds up to whole words: 8 parts give 1, 9 give 2. A count of 0 would wrap around, so callers
// rule it out first.
static int G_NetWordCount(uint32_t count) { return static_cast<int>((count * 4 - 4) / 32 + 1); }

void MSG_WriteScriptablePartNetState(NetMsg* msg, const void* from, const void* to) {
  MSG_WriteBit1(msg);
  const uint32_t count = G_NetCount(to);
  // The count is sent only when it differs from the base or there is no base.
  if (from && G_NetCount(from) == count) {
    MSG_WriteBit0(msg);
  } else {
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, count, 16);
  }
  if (count == 0) return;
  const int words = G_NetWordCount(count) < G_SCRIPTABLE_NET_WORDS ? G_NetWordCount(count) : G_SCRIPTABLE_NET_WORDS;
  for (int i = 0; i < words; i++) {
    // XOR against the base leaves zero for an unchanged word, which is then skipped.
    const uint32_t d = from ? G_NetWord(from, i) ^ G_NetWord(to, i) : G_NetWord(to, i);
    if (!d) continue;
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(i), 7);
    for (int b = 0; b < 4; b++) {
      const uint32_t byte = (d >> (8 * b)) & 0xFF;
      if (byte) {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, byte, 8);
      } else {
        MSG_WriteBit0(msg);
      }
    }
  }
  // Ends the list of words; the reader loops until it meets this 0 bit.
  MSG_WriteBit0(msg);
}

void MSG_WriteNoScriptablePartNetState(NetMsg* msg) { MSG_WriteBit0(msg); }

bool MSG_ReadScriptablePartNetState(NetMsg* msg, const void* from, void* to) {
  if (msg->overflowed) return false;
  if (!MSG_ReadBit(msg)) return !msg->overflowed;
  uint32_t count;
  if (MSG_ReadBit(msg)) {
    count = MSG_ReadBits(msg, 16);
  } else if (from) {
    count = G_NetCount(from);
  } else {
    // The sender relied on a base this side lacks, so the count is unknown and the rest cannot be
    // parsed.
    MSG_DiscardRemaining(msg);
    return false;
  }
  if (msg->overflowed || count > G_SCRIPTABLE_MAX_NET_PARTS) {
    MSG_DiscardRemaining(msg);
    return false;
  }
  // Built in a local block, so a failed read leaves the target untouched and the base may be the
  // same memory as the target.
  ScriptablePartNetState out{};
  out.count = count;
  if (count != 0) {
    if (from) std::memcpy(out.words, static_cast<const uint8_t*>(from) + 4, sizeof(out.words));
    const int words = G_NetWordCount(count);
    while (MSG_ReadBit(msg)) {
      const uint32_t i = MSG_ReadBits(msg, 7);
      uint32_t d = 0;
      for (int b = 0; b < 4; b++) {
        if (MSG_ReadBit(msg)) d |= MSG_ReadBits(msg, 8) << (8 * b);
      }
      // The index has 7 bits and can reach 127, so it is checked before it touches the array.
      if (msg->overflowed || i >= static_cast<uint32_t>(words)) {
        MSG_DiscardRemaining(msg);
        return false;
      }
      out.words[i] ^= d;
    }
    if (msg->overflowed) {
      MSG_DiscardRemaining(msg);
      return false;
    }
  }
  std::memcpy(to, &out, sizeof(out));
  return true;
}
