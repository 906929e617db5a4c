/*
 * Keeps a circular list of the handles on each target slot, so that freeing the target can zero
 * them without a search. Entity and sentient handles draw their nodes from one fixed pool, linked
 * by 16-bit indices in which 0 means none. Setting a handle takes it off the old target's ring
 * before it joins the new one, and reading a handle is only an index into the entity or sentient
 * array.
 */
#include "ai/ai_enthandle.h"

#include <cstring>

#include "ai/ai_sentient.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"

namespace {

struct EntHandleNode {
  // Address of the registered variable itself, written through when the target is freed, so a
  // handle must not move while it is registered.
  void* handle;
  uint16_t next;
  uint16_t prev;
};

struct EntHandleGlobals {
  EntHandleNode nodes[ENT_HANDLE_NODE_COUNT];
  uint16_t freeHead;
  uint16_t heads[ENT_HANDLE_TARGETS];
  uint16_t sentientHeads[SENTIENT_HANDLE_TARGETS];
  bool ready;  // a handle set before the first level start finds the pool built
};
EntHandleGlobals s_handles;

uint16_t* EntHandle_HeadOf(const GameEntity* ent) { return &s_handles.heads[(ent - G_GetEntities()) % ENT_HANDLE_TARGETS]; }

uint16_t* SentientHandle_HeadOf(const Sentient* sentient) {
  return &s_handles.sentientHeads[Sentient_GetIndex(sentient) % SENTIENT_HANDLE_TARGETS];
}

// Every handle on the ring reads none; the ring goes back to the free chain in one splice.
void FreeTarget(uint16_t* head) {
  const uint16_t first = *head;
  if (!first) return;
  *head = 0;
  uint16_t n = first;
  do {
    std::memset(s_handles.nodes[n].handle, 0, sizeof(EntHandle));
    n = s_handles.nodes[n].next;
  } while (n != first);
  // The ring's last node is linked to the old free chain, which returns the ring without a second
  // walk. The prev links go stale here and are rewritten on the next use.
  s_handles.nodes[s_handles.nodes[first].prev].next = s_handles.freeHead;
  s_handles.freeHead = first;
}

}  // namespace

void EntHandle_Init() {
  for (int i = 0; i < ENT_HANDLE_NODE_COUNT; i++) {
    s_handles.nodes[i] = {nullptr, static_cast<uint16_t>(i + 1 < ENT_HANDLE_NODE_COUNT ? i + 1 : 0), 0};
  }
  // Node 0 stays out of the chain because index 0 marks an empty ring and the chain's end, which
  // leaves 4095 usable nodes.
  s_handles.freeHead = 1;
  std::memset(s_handles.heads, 0, sizeof(s_handles.heads));
  // The sentients are rebuilt with the level: no ring may survive into it.
  std::memset(s_handles.sentientHeads, 0, sizeof(s_handles.sentientHeads));
  s_handles.ready = true;
}

uint16_t EntHandle_AddNode(uint16_t* listHead, void* handle) {
  if (!s_handles.ready) EntHandle_Init();
  const uint16_t n = s_handles.freeHead;
  if (!n) Com_Error(ERR_DROP, "ENT_HANDLE_COUNT exceeded - increase size");
  EntHandleNode& node = s_handles.nodes[n];
  s_handles.freeHead = node.next;
  node.handle = handle;
  if (!*listHead) {
    node.next = node.prev = n;
    *listHead = n;
  } else {
    // The new node goes in right behind the head, which stays the same: with A alone, adding B
    // links A to B and B back to A in both directions.
    EntHandleNode& h0 = s_handles.nodes[*listHead];
    node.next = h0.next;
    node.prev = *listHead;
    s_handles.nodes[h0.next].prev = n;
    h0.next = n;
  }
  return n;
}

void EntHandle_RemoveNode(uint16_t* listHead, uint16_t n) {
  if (!n) return;
  EntHandleNode& node = s_handles.nodes[n];
  // A node that is its own successor was the last one, so the head becomes 0; the unlinking below
  // then only writes the node to itself.
  if (*listHead == n) *listHead = node.next != n ? node.next : 0;
  s_handles.nodes[node.next].prev = node.prev;
  s_handles.nodes[node.prev].next = node.next;
  node.next = s_handles.freeHead;
  s_handles.freeHead = n;
}

void EntHandle_SetEnt(EntHandle* handle, GameEntity* ent) {
  if (handle->number) {
    GameEntity* cur = &G_GetEntities()[handle->number - 1];
    if (ent == cur) return;
    EntHandle_RemoveNode(EntHandle_HeadOf(cur), handle->node);
    if (!ent) {
      *handle = {};
      return;
    }
  } else if (!ent) {
    return;
  }
  handle->node = EntHandle_AddNode(EntHandle_HeadOf(ent), handle);
  handle->number = static_cast<uint16_t>((ent - G_GetEntities()) + 1);
}

GameEntity* EntHandle_GetEnt(const EntHandle* handle) {
  return handle->number ? &G_GetEntities()[handle->number - 1] : nullptr;
}

void EntHandle_FreeEnt(const GameEntity* ent) { FreeTarget(EntHandle_HeadOf(ent)); }

void SentientHandle_SetSentient(SentientHandle* handle, Sentient* sentient) {
  if (handle->number) {
    Sentient* cur = &Sentient_GetPool()[handle->number - 1];
    if (sentient == cur) return;
    EntHandle_RemoveNode(SentientHandle_HeadOf(cur), handle->node);
    if (!sentient) {
      *handle = {};
      return;
    }
  } else if (!sentient) {
    return;
  }
  handle->node = EntHandle_AddNode(SentientHandle_HeadOf(sentient), handle);
  handle->number = static_cast<uint16_t>(Sentient_GetIndex(sentient) + 1);
}

Sentient* SentientHandle_GetSentient(const SentientHandle* handle) {
  return handle->number ? &Sentient_GetPool()[handle->number - 1] : nullptr;
}

void SentientHandle_FreeSentient(const Sentient* sentient) { FreeTarget(SentientHandle_HeadOf(sentient)); }

int EntHandle_FreeNodeCount() {
  if (!s_handles.ready) EntHandle_Init();
  int count = 0;
  // Each registered handle takes one node off this chain, so the count is 4095 when none is
  // registered.
  for (uint16_t n = s_handles.freeHead; n; n = s_handles.nodes[n].next) count++;
  return count;
}
