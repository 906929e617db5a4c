/*
 * Delivers messages to peers by resending them until they are acknowledged. Queueing copies a
 * message into the peer's buffer under an 8-bit sequence, and NET_ReliableFrame bundles the
 * pending ones into an "RM" packet at each resend interval. The receiving side hands each entry to
 * a handler and answers with an "RA" naming the last sequence, which retires that message and
 * those before it. Senders that asked for a handle follow the outcome in a status table shared by
 * all peers, whose entries stay taken until freed.
 */
#include "net/net_reliable.h"

#include <cstring>

#include "core/platform/sys_time.h"
#include "net/net_chan.h"
#include "net/net_hooks.h"
#include "net/net_loopback.h"

namespace {

constexpr int NET_RELIABLE_ENTRY_HEADER = 5;  // sequence byte and 32-bit length
constexpr uint8_t NET_RM_COMMAND[3] = {'R', 'M', 0};
constexpr uint8_t NET_RA_COMMAND[3] = {'R', 'A', 0};

struct ReliableStatus {
  NetAdr address;
  uint32_t sequence;
  uint32_t state;
};

struct NetReliableGlobals {
  ReliableMsgPeer peers[NET_RELIABLE_PEER_COUNT];
  ReliableStatus status[NET_RELIABLE_STATUS_COUNT];
};

NetReliableGlobals s_rel;

// Handles are the table index plus one, leaving 0 to mean no handle: handle 1 is `status[0]`.
ReliableStatus* NET_ReliableStatusOf(uint32_t handle) {
  if (handle == 0 || handle > static_cast<uint32_t>(NET_RELIABLE_STATUS_COUNT)) return nullptr;
  return &s_rel.status[handle - 1];
}

// Statuses are marked failed first, since the memset erases the slots' handles. It also restarts
// both sequence counters at 0 and forgets the address.
void NET_ReliableClearPeer(ReliableMsgPeer* peer) {
  for (ReliableMsgSlot& slot : peer->slots) {
    if (!slot.inUse) continue;
    if (ReliableStatus* st = NET_ReliableStatusOf(slot.handle)) st->state = NET_RELIABLE_FAILED;
  }
  std::memset(peer, 0, sizeof(*peer));
}

ReliableMsgPeer* NET_ReliableSearchPeer(const NetAdr& address) {
  for (ReliableMsgPeer& peer : s_rel.peers) {
    if (NET_CompareAdr(peer.address, address)) return &peer;
  }
  return nullptr;
}

// A peer with `dataUsed` 0 is idle, and another address may take its place. Null when the address
// has no handle, or when no peer holds it and none is idle.
ReliableMsgPeer* NET_ReliablePeerForSend(const NetAdr& to) {
  if (NET_GetAdrHandle(&to).isNull()) return nullptr;
  if (ReliableMsgPeer* peer = NET_ReliableSearchPeer(to)) return peer;
  for (ReliableMsgPeer& peer : s_rel.peers) {
    if (peer.dataUsed == 0) {
      peer.address = to;  // its sequence counters continue
      return &peer;
    }
  }
  return nullptr;
}

// A message takes whichever slot is free, so order comes from the sequence and not from the
// position.
ReliableMsgSlot* NET_ReliableSlotOf(ReliableMsgPeer* peer, uint32_t sequence) {
  for (ReliableMsgSlot& slot : peer->slots) {
    if (slot.inUse && slot.sequence == sequence) return &slot;
  }
  return nullptr;
}

// The address is copied out because clearing the peer zeroes it before the hook needs it.
void NET_ReliableOverflow(ReliableMsgPeer* peer) {
  NetAdr address = peer->address;
  NET_ReliableClearPeer(peer);
  g_netHooks.reliablePeerLost(address);
}

// Messages are retired oldest first, so the consumed bytes are a prefix. With 1000 used and 300
// consumed, the remaining 700 move to the front and each pending slot's data pointer drops by 300
// to follow its bytes.
void NET_ReliableCompact(ReliableMsgPeer* peer) {
  int keep = peer->dataUsed - peer->dataConsumed;
  std::memmove(peer->data, peer->data + peer->dataConsumed, static_cast<size_t>(keep));
  for (ReliableMsgSlot& slot : peer->slots) {
    if (slot.inUse) slot.msg.data -= peer->dataConsumed;
  }
  peer->dataUsed = keep;
  peer->dataConsumed = 0;
}

int NET_ReliableQueue(const NetAdr& to, const uint8_t* bytes, int n, uint32_t* outHandle) {
  if (outHandle) *outHandle = 0;
  // An empty message would leave its peer looking idle with a message pending.
  if (n <= 0) return 0;
  ReliableMsgPeer* peer = NET_ReliablePeerForSend(to);
  if (!peer) return 0;

  if (peer->dataUsed + n >= NET_RELIABLE_DATA_SIZE) NET_ReliableCompact(peer);
  if (peer->dataUsed + n >= NET_RELIABLE_DATA_SIZE) {
    NET_ReliableOverflow(peer);
    return 0;
  }
  ReliableMsgSlot* slot = nullptr;
  for (ReliableMsgSlot& s : peer->slots) {
    if (!s.inUse) {
      slot = &s;
      break;
    }
  }
  if (!slot) {
    NET_ReliableOverflow(peer);
    return 0;
  }

  MSG_Init(&slot->msg, peer->data + peer->dataUsed, NET_RELIABLE_DATA_SIZE - peer->dataUsed);
  MSG_WriteData(&slot->msg, bytes, n);
  slot->sequence = peer->nextSequence;
  peer->nextSequence = (peer->nextSequence + 1) & 255;
  // The last send counts as long past, so the next frame sends without waiting out a resend
  // interval.
  peer->lastSendTime = 0;
  peer->lastQueueTime = Sys_GetTimeMs();
  peer->dataUsed += n;
  slot->inUse = 1;
  slot->handle = 0;

  // A full status table does not fail the send: the message stays queued and `*outHandle` stays 0.
  if (outHandle) {
    for (int i = 0; i < NET_RELIABLE_STATUS_COUNT; i++) {
      ReliableStatus& st = s_rel.status[i];
      if (st.state != NET_RELIABLE_FREE) continue;
      st.state = NET_RELIABLE_PENDING;
      st.address = to;
      st.sequence = slot->sequence;
      slot->handle = static_cast<uint32_t>(i + 1);
      *outHandle = slot->handle;
      break;
    }
  }
  return 1;
}

// Expects the slot of `firstUnacked`. Once everything is consumed both offsets return to 0, which
// also marks the peer idle.
void NET_ReliableAckOne(ReliableMsgPeer* peer, ReliableMsgSlot* slot) {
  if (ReliableStatus* st = NET_ReliableStatusOf(slot->handle)) st->state = NET_RELIABLE_DELIVERED;
  slot->handle = 0;
  peer->dataConsumed += slot->msg.cursize;
  slot->inUse = 0;
  peer->firstUnacked = (peer->firstUnacked + 1) & 255;
  if (peer->dataConsumed == peer->dataUsed) {
    peer->dataConsumed = 0;
    peer->dataUsed = 0;
  }
}

// The "RM" packet of every pending message from the oldest on, while they fit.
void NET_ReliableBuildPacket(ReliableMsgPeer* peer, NetMsg* out) {
  MSG_WriteData(out, NET_RM_COMMAND, sizeof(NET_RM_COMMAND));
  uint32_t sequence = peer->firstUnacked;
  for (int i = 0; i < NET_RELIABLE_SLOT_COUNT; i++) {
    ReliableMsgSlot* slot = NET_ReliableSlotOf(peer, sequence);
    if (!slot) break;
    int length = slot->msg.cursize;
    // Stopping rather than skipping keeps the packet's sequences without gaps. After the 3-byte
    // command, a 100-byte message needs 3 + 5 + 100 = 108 bytes.
    if (out->cursize + NET_RELIABLE_ENTRY_HEADER + length > out->maxsize) break;
    MSG_WriteByte(out, static_cast<int>(sequence));
    MSG_WriteLong(out, length);
    MSG_WriteData(out, slot->msg.data, length);
    sequence = (sequence + 1) & 255;
  }
}

}  // namespace

void NET_ReliableInit() {
  for (ReliableMsgPeer& peer : s_rel.peers) NET_ReliableClearPeer(&peer);
}

int NET_ReliableSendMsg(const NetAdr& to, const NetMsg* msg, int) {
  return NET_ReliableQueue(to, msg->data, msg->cursize, nullptr);
}

// The terminator is sent too, so even an empty text is one byte long and passes the queue's length
// check.
int NET_ReliableSendString(const NetAdr& to, const char* text, int) {
  return NET_ReliableQueue(to, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)) + 1,
                           nullptr);
}

int NET_ReliableSendMsgWithHandle(const NetAdr& to, const NetMsg* msg, uint32_t* outHandle, int) {
  return NET_ReliableQueue(to, msg->data, msg->cursize, outHandle);
}

uint32_t NET_ReliableGetHandleState(uint32_t handle) {
  const ReliableStatus* st = NET_ReliableStatusOf(handle);
  return st ? st->state : NET_RELIABLE_FREE;
}

void NET_ReliableFreeHandle(uint32_t* inOutHandle) {
  if (ReliableStatus* st = NET_ReliableStatusOf(*inOutHandle)) {
    // A message still pending keeps going, without a status to report to.
    for (ReliableMsgPeer& peer : s_rel.peers) {
      for (ReliableMsgSlot& slot : peer.slots) {
        if (slot.handle == *inOutHandle) slot.handle = 0;
      }
    }
    // Cleared after the slots let go of the handle; otherwise a late acknowledgement would write
    // to a status that another message may hold by then.
    std::memset(st, 0, sizeof(*st));
  }
  *inOutHandle = 0;
}

// Takes the acknowledgement path, so older messages pending for that peer are retired too and
// their statuses read delivered.
void NET_ReliableCancelHandle(uint32_t handle) {
  const ReliableStatus* st = NET_ReliableStatusOf(handle);
  if (st && st->state == NET_RELIABLE_PENDING) NET_ReliableAck(st->address, st->sequence);
}

void NET_ReliableDropPeer(const NetAdr& address) {
  if (ReliableMsgPeer* peer = NET_ReliableSearchPeer(address)) NET_ReliableClearPeer(peer);
}

// One acknowledgement covers the messages up to its sequence: with 254, 255, 0 and 1 pending, 0
// retires the first three and leaves `firstUnacked` at 1. A sequence that is not pending is
// ignored; without that check the loop would retire everything.
void NET_ReliableAck(const NetAdr& from, uint32_t sequence) {
  ReliableMsgPeer* peer = NET_ReliableSearchPeer(from);
  if (!peer || !NET_ReliableSlotOf(peer, sequence)) return;
  for (int i = 0; i < NET_RELIABLE_SLOT_COUNT; i++) {
    uint32_t current = peer->firstUnacked;
    ReliableMsgSlot* slot = NET_ReliableSlotOf(peer, current);
    if (!slot) break;
    NET_ReliableAckOne(peer, slot);
    if (current == sequence) break;
  }
}

bool NET_ReliableHandleAck(const NetAdr& from, const char* command, NetMsg* msg) {
  if (std::strcmp(command, "RA") != 0) return false;
  int sequence = MSG_ReadByte(msg);
  if (!msg->overflowed) NET_ReliableAck(from, static_cast<uint32_t>(sequence));
  return true;
}

bool NET_ReliableHandleMessages(int source, const char* command, const NetAdr& from, NetMsg* msg, uint32_t time,
                                NetReliableHandler handler, bool* outHandled) {
  if (std::strcmp(command, "RM") != 0) return false;
  bool handled = false;
  int sequence = MSG_ReadByte(msg);
  int last = 0;
  // Locals: a dispatcher may itself be handed an "RM" packet.
  uint8_t bytes[NET_RELIABLE_RECEIVE_BUFFER];
  char commandLine[NET_RELIABLE_COMMAND_LINE];
  while (!msg->overflowed && msg->readcount < msg->cursize) {
    int32_t length = MSG_ReadLong(msg);
    // Negative lengths are refused like overlong ones.
    if (msg->overflowed || length < 0 || length >= NET_RELIABLE_MAX_RECEIVED) break;
    MSG_ReadData(msg, bytes, length);
    if (msg->overflowed) break;
    bytes[length] = 0;
    // Set only when the entry was read whole, so a truncated entry after a complete one does not
    // advance the answer.
    last = sequence;
    NetMsg entry{};
    MSG_InitReadOnly(&entry, bytes, length);
    MSG_ReadStringLine(&entry, commandLine, sizeof(commandLine));
    if (handler && handler(source, from, commandLine, &entry, time)) handled = true;
    sequence = MSG_ReadByte(msg);
  }
  uint8_t answer[NET_RELIABLE_PACKET_SIZE];
  NetMsg ra;
  MSG_Init(&ra, answer, sizeof(answer));
  MSG_WriteData(&ra, NET_RA_COMMAND, sizeof(NET_RA_COMMAND));
  MSG_WriteByte(&ra, last);
  NET_OutOfBandData(NETSRC_SERVER, from, answer, ra.cursize);
  if (outHandled) *outHandled = handled;
  return true;
}

void NET_ReliableFrame() {
  uint32_t now = Sys_GetTimeMs();
  for (ReliableMsgPeer& peer : s_rel.peers) {
    if (peer.dataUsed == 0 || now - peer.lastSendTime < NET_RELIABLE_RESEND_MS) continue;
    // The timeout counts from the newest queued message. The peer is only cleared here; the
    // lost-peer hook is called on overflow.
    if (now - peer.lastQueueTime > NET_RELIABLE_TIMEOUT_MS) {
      NET_ReliableClearPeer(&peer);
      continue;
    }
    peer.lastSendTime = now;
    uint8_t packet[NET_RELIABLE_PACKET_SIZE];
    NetMsg msg;
    MSG_Init(&msg, packet, sizeof(packet));
    NET_ReliableBuildPacket(&peer, &msg);
    switch (NET_GetAdrState(peer.address)) {
      case 1:
        if (!NET_OutOfBandData(NETSRC_SERVER, peer.address, packet, msg.cursize)) NET_ReliableClearPeer(&peer);
        break;
      case 2:
        NET_ReliableClearPeer(&peer);
        break;
      // Other states keep the messages; the next attempt comes after another resend interval.
      default:
        break;
    }
  }
}

// An idle peer keeps its address, so it is still found after its last message was acknowledged.
const ReliableMsgPeer* NET_ReliableFindPeer(const NetAdr& address) {
  return NET_ReliableSearchPeer(address);
}
