/*
 * Carries encoded voice between the session's members, directly or through other members. Captured
 * frames wait in a queue; Voice_SendPackets plans who gets a packet and whom each receiver must
 * pass it on to, using talker masks that record who hears whom. Voice_HandlePacket plays a
 * received packet and forwards it as its mask asks. Hellos between members and the reports sent
 * through the party keep the masks current, and a failed send takes a member out so that the next
 * plan goes around it. Voice_Frame ties capture, hellos, the packet budget and playback together.
 */
#include "online/party/voice_chat.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "online/party/party_data.h"
#include "online/party/party_messages.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

constexpr int VOICE_SLOTS = SESSION_MAX_MEMBERS;

struct VoiceChatGlobals {
  uint8_t frames[VOICE_MAX_QUEUED_FRAMES][VOICE_MAX_FRAME_BYTES];
  uint8_t lengths[VOICE_MAX_QUEUED_FRAMES];
  // Stays below VOICE_MAX_QUEUED_FRAMES between calls, because Voice_QueueFrame empties the queue
  // as soon as it is full; the next frame can thus be written without a check.
  int queued;
  uint32_t lastSend;
  // Packets attempted since budgetStart, unbudgeted and failed ones included.
  int budgetCount;
  uint32_t budgetStart;
  uint32_t lastFrame;
};
VoiceChatGlobals s_chat;

// Slot n is bit n in the talker masks and destination masks: slots 2 and 3 together are 0xC.
uint32_t Bit(int slot) { return 1u << slot; }

bool Registered(const SessionData* s, int slot) { return Session_IsMemberRegistered(s, slot); }

int HostSlot(const SessionData* s) {
  int host = Session_GetHostMemberIndex(s);
  return host >= 0 && host < VOICE_SLOTS ? host : -1;
}

// Bit a in the mask of slot b means that b hears a directly.
uint32_t MaskOf(const SessionData* s, int slot) { return Session_GetMemberTalkerMask(s, slot); }

bool HostRegistered(const SessionData* s) {
  int host = HostSlot(s);
  return host >= 0 && Registered(s, host);
}

// A member usable as a relayer: registered, not the host, not on this machine's loopback.
bool RelayCandidate(const SessionData* s, int slot) {
  return Registered(s, slot) && slot != HostSlot(s) && !Session_IsMemberLoopback(s, slot);
}

int Limit(const SessionData* s) { return Session_IsHostLocal(s) ? VOICE_HOST_DESTINATIONS : VOICE_MEMBER_DESTINATIONS; }

// The lobby's voice filter: registered, not on the loopback and not muted by the local player.
bool VoiceReaches(const SessionData* s, int slot) {
  return Registered(s, slot) && !Session_IsMemberLoopback(s, slot) && !Session_IsMemberMuted(s, slot);
}

struct Destinations {
  int order[VOICE_SLOTS];
  int count;
  // Adding a slot twice has no effect, so each destination gets one packet however many members it
  // relays for.
  void Add(int slot) {
    for (int i = 0; i < count; i++) {
      if (order[i] == slot) return;
    }
    if (count < VOICE_SLOTS) order[count++] = slot;
  }
};

// Folds destinations into others until the count is within the limit, looking at 18 entries
// at most; a dropped entry is replaced by the last one, looked at next.
template <typename FoldInto>
void FoldPass(Destinations& d, uint32_t* masks, int limit, FoldInto into) {
  int looked = 0;
  for (int i = 0; i < d.count && d.count > limit && looked < VOICE_SLOTS; looked++) {
    int dest = d.order[i];
    int target = into(dest, masks[dest]);
    if (target < 0 || masks[target] == 0 || target == dest) {
      i++;
      continue;
    }
    masks[target] |= masks[dest];
    masks[dest] = 0;
    d.order[i] = d.order[--d.count];
  }
}

PartyData* PartyOf(const SessionData* s) {
  PartyData* party = Party_FromSession(s);
  return party && party->inUse ? party : nullptr;
}

void SendCantHear(const SessionData* s, int localClient, int slot) {
  PartyData* party = PartyOf(s);
  if (!party || party->hosting) return;
  PartyLocalClientRef ref{uint32_t(localClient), uint32_t(localClient)};
  Party_SendCantHear(party, &ref, slot);
}

// False covers a member that is gone or has no usable address as well as a failed send; callers
// treat these alike.
bool SendTo(SessionData* s, int source, int slot, const void* data, int size) {
  NetAdr adr{};
  if (!Registered(s, slot) || !Session_GetMemberAddress(&adr, s, slot)) return false;
  if (NET_IsLocalAddress(adr) || (adr.type == NA_IP && NET_IsUnsetAdr(adr))) return false;
  return NET_OutOfBandData(source, adr, data, size);
}

}  // namespace

SessionData* Voice_GetSession() { return Live_GetCurrentSession(); }

int Voice_GetOwnSlot(const SessionData* session, int controller) {
  if (!session || !Live_IsUserSignedIn(controller)) return -1;
  return Session_FindMemberByXuid(session, Live_GetXuid(controller));
}

int Voice_CountBits(uint32_t mask) { return __builtin_popcount(mask); }

// Tells whether b hears a. The host counts as hearing everyone and as heard by everyone, whatever
// the masks say.
bool Voice_IsDirectlyHeard(const SessionData* s, int a, int b) {
  int host = HostSlot(s);
  if (a == host || b == host) return true;
  return Registered(s, b) && (MaskOf(s, b) & Bit(a));
}

bool Voice_CanTalkBoth(const SessionData* s, int a, int b) {
  return Voice_IsDirectlyHeard(s, a, b) && Voice_IsDirectlyHeard(s, b, a);
}

// Makes no exception for the host, unlike Voice_IsDirectlyHeard; an empty mask gives true.
bool Voice_AllHear(const SessionData* s, int a, uint32_t mask) {
  for (int slot = 0; slot < VOICE_SLOTS; slot++) {
    if ((mask & Bit(slot)) && (!Registered(s, slot) || !(MaskOf(s, slot) & Bit(a)))) return false;
  }
  return true;
}

bool Voice_IsMemberReachable(const SessionData* s, int slot) {
  NetAdr adr{};
  return Registered(s, slot) && Session_GetMemberAddress(&adr, s, slot) && NET_GetAdrState(adr) == 1;
}

int Voice_CountTalking(const SessionData* s) {
  int count = 0;
  for (int slot = 0; slot < VOICE_SLOTS; slot++) count += Session_IsMemberTalking(s, slot) ? 1 : 0;
  return count;
}

// Finds who can pass this machine's voice on to the target. Destinations that serve few members
// are preferred, as they cost no extra packet, then members that are not destinations yet; the
// host comes last, or -1 without a registered one.
int Voice_FindRelayFor(const SessionData* s, int ownSlot, const uint32_t* masks, int target) {
  if (!Registered(s, target)) return -1;
  int host = HostSlot(s);
  // The target hears nobody but the host at most, so no other member could reach it.
  if (HostRegistered(s) && (MaskOf(s, target) & ~Bit(host)) == 0) return host;
  // A relayer is never the target itself nor this machine, and must hear this machine.
  for (int pass = 0; pass < 2; pass++) {
    for (int k = 1; k < VOICE_SLOTS; k++) {
      // The search begins behind the own slot and wraps: of 18 slots, slot 5 tries 6 to 17 and
      // then 0 to 4. Machines in different slots thus tend to choose different relayers.
      int slot = (ownSlot + k) % VOICE_SLOTS;
      if (slot == target || !RelayCandidate(s, slot) || !(MaskOf(s, target) & Bit(slot))) continue;
      if (!Voice_IsDirectlyHeard(s, ownSlot, slot)) continue;
      bool isDest = masks[slot] != 0;
      if (pass == 0 && isDest && Voice_CountBits(masks[slot]) < VOICE_SMALL_MASK_BITS) return slot;
      if (pass == 1 && !isDest) return slot;
    }
  }
  return HostRegistered(s) ? host : -1;
}

// Finds one member that everybody in the mask hears, so that it can take over the whole mask.
// Existing destinations come first and new ones only with allowNew; otherwise the result is the
// host's slot, which can be -1.
int Voice_FindCoveringRelay(const SessionData* s, int ownSlot, const uint32_t* masks, uint32_t mask, bool allowNew) {
  for (int pass = 0; pass < (allowNew ? 2 : 1); pass++) {
    for (int k = 1; k < VOICE_SLOTS; k++) {
      int slot = (ownSlot + k) % VOICE_SLOTS;
      if (!RelayCandidate(s, slot) || mask == Bit(slot) || (mask & Bit(slot))) continue;
      // The first pass takes only current destinations, the second only the others.
      if ((masks[slot] != 0) != (pass == 0)) continue;
      bool heard = true;
      for (int m = 0; m < VOICE_SLOTS && heard; m++) {
        if (mask & Bit(m)) heard = Registered(s, m) && (MaskOf(s, m) & Bit(slot));
      }
      if (heard) return slot;
    }
  }
  return HostSlot(s);
}

// Fills masks with, for each destination, the members its packet must reach, and order with the
// destinations; both need room for VOICE_SLOTS entries. Members that hear this machine get their
// own bit first, as the relay search prefers destinations that already exist. If slot 2 hears this
// machine and slot 3 hears only slot 2, slot 2 ends up with 0xC and one packet serves both.
int Voice_PlanRelays(const SessionData* s, int, int ownSlot, uint32_t* masks, int* order) {
  std::memset(masks, 0, sizeof(uint32_t) * VOICE_SLOTS);
  Destinations d{};
  int relay[VOICE_SLOTS];
  int relays = 0;
  for (int j = 0; j < VOICE_SLOTS; j++) {
    if (j == ownSlot || !VoiceReaches(s, j)) continue;
    if (Voice_IsDirectlyHeard(s, ownSlot, j)) {
      masks[j] |= Bit(j);
      d.Add(j);
    } else {
      relay[relays++] = j;
    }
  }
  for (int i = 0; i < relays; i++) {
    int j = relay[i];
    int r = Voice_FindRelayFor(s, ownSlot, masks, j);
    if (r >= 0 && r != ownSlot && Registered(s, r)) {
      masks[r] |= Bit(j);
      d.Add(r);
    } else {
      // Without a relayer the member is addressed directly, though it is not known to hear this
      // machine.
      masks[j] |= Bit(j);
      d.Add(j);
    }
  }
  const int limit = Limit(s);
  // A destination that only plays the voice itself goes through a member it hears; one that
  // relays for another keeps its mask for the small-mask pass, which checks who hears whom.
  FoldPass(d, masks, limit, [&](int dest, uint32_t mask) {
    if (dest == 0 || mask != Bit(dest)) return -1;
    int r = Voice_FindRelayFor(s, ownSlot, masks, dest);
    return r == ownSlot ? -1 : r;
  });
  FoldPass(d, masks, limit, [&](int, uint32_t mask) {
    if (Voice_CountBits(mask) >= VOICE_SMALL_MASK_BITS) return -1;
    int r = Voice_FindCoveringRelay(s, ownSlot, masks, mask, false);
    return r == ownSlot ? -1 : r;
  });
  int host = HostSlot(s);
  // What still exceeds the limit goes to the host, who counts as heard by everyone. The host may
  // join as an additional entry: with a limit of 4 and six destinations without it, the last two
  // fold into the host and five remain.
  if (!Session_IsHostLocal(s) && host >= 0 && host != ownSlot && d.count > limit) {
    for (int i = d.count - 1; i >= limit; i--) {
      int dest = d.order[i];
      if (dest == host) continue;
      masks[host] |= masks[dest];
      masks[dest] = 0;
    }
    int kept = 0;
    for (int i = 0; i < d.count; i++) {
      // The entries folded into the host now have an empty mask and must leave the order.
      if (masks[d.order[i]]) d.order[kept++] = d.order[i];
    }
    d.count = kept;
    if (masks[host]) d.Add(host);
  }
  std::memcpy(order, d.order, sizeof(int) * size_t(d.count));
  return d.count;
}

// Forgets the direct link in both directions: the member no longer hears this machine, and this
// machine no longer hears the member. Links to the host stay, as the other routes fall back on
// them.
void Voice_DropTalker(SessionData* s, int ownSlot, int slot) {
  if (Session_IsHostLocal(s) || slot == HostSlot(s)) return;
  if (ownSlot >= 0) Session_RemoveMemberTalkers(s, slot, Bit(ownSlot));
  Session_RemoveLocalTalkerMask(s, Bit(slot));
}

void Voice_OnVoiceFail(int localClient, SessionData* s, int slot) {
  if (!s || slot < 0 || slot >= VOICE_SLOTS) return;
  Session_RemoveLocalTalkerMask(s, Bit(slot));
  Voice_SendIHear(localClient, s, Session_GetLocalTalkerMask(s));
}

bool Voice_TrySendDirect(SessionData* s, int localClient, int source, int slot, const void* data, int size,
                         bool budgeted) {
  // Unbudgeted packets skip this check but are counted below, so they leave less room for voice in
  // the same window.
  if (budgeted) {
    int max = Dvar_GetIntByHash(Dvar_HashName("maxVoicePacketsPerSec"));
    if (Session_IsPartyHosting(s)) max = Dvar_GetIntByHash(Dvar_HashName("maxVoicePacketsPerSecForServer"));
    // Dropped silently: voice is late anyway once the budget is spent.
    if (s_chat.budgetCount >= max) return true;
  }
  s_chat.budgetCount++;
  if (SendTo(s, source, slot, data, size)) return true;
  // Whatever failed, the member no longer counts as hearing this machine: its voice goes by
  // relays until a hello brings it back.
  Voice_DropTalker(s, Voice_GetOwnSlot(s, localClient), slot);
  return false;
}

// A failure is also reported through the party, unless the member is the host or this machine
// hosts the party.
bool Voice_SendToMemberDirect(SessionData* s, int localClient, int source, int slot, const void* data, int size,
                              bool budgeted) {
  if (Voice_TrySendDirect(s, localClient, source, slot, data, size, budgeted)) return true;
  if (slot != HostSlot(s)) SendCantHear(s, localClient, slot);
  return false;
}

// Leaves the queue filled; the callers empty it even when nothing was sent, so frames captured
// without a session do not pile up.
void Voice_SendPackets(int localClient) {
  SessionData* s = Voice_GetSession();
  if (!s || !s->active) return;
  int own = Voice_GetOwnSlot(s, localClient);
  if (own < 0 || s_chat.queued == 0) return;
  int host = HostSlot(s);
  if (!Session_IsHostLocal(s)) {
    // The links to and from the host are assumed, not announced, so they are entered before
    // planning.
    if (host >= 0) Session_AddMemberTalkers(s, own, Bit(host));
    if (HostRegistered(s)) Session_SetMemberTalkerMask(s, host, SESSION_ALL_MEMBER_BITS);
  }
  uint32_t masks[VOICE_SLOTS];
  int order[VOICE_SLOTS];
  int count = Voice_PlanRelays(s, localClient, own, masks, order);
  if (Voice_IsLoopbackOn()) {
    for (int i = 0; i < s_chat.queued; i++) Voice_PlayFrames(s, own, s_chat.frames[i], s_chat.lengths[i]);
  }
  uint8_t buffer[VOICE_PACKET_MAX + 4];
  const int source = NET_SourceForLocalClient(localClient);
  for (int i = 0; i < count; i++) {
    int slot = order[i];
    if (!masks[slot]) continue;
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    // The layout must match what Voice_HandlePacket reads: sender slot, destination mask, frame
    // count, then a length byte and the data of each frame.
    MSG_WriteString(&msg, "v");
    MSG_WriteByte(&msg, own);
    MSG_WriteLong(&msg, int32_t(masks[slot]));
    MSG_WriteByte(&msg, s_chat.queued);
    for (int f = 0; f < s_chat.queued; f++) {
      MSG_WriteByte(&msg, s_chat.lengths[f]);
      MSG_WriteData(&msg, s_chat.frames[f], s_chat.lengths[f]);
    }
    if (!msg.overflowed) Voice_SendToMemberDirect(s, localClient, source, slot, msg.data, msg.cursize, true);
  }
}

void Voice_QueueFrame(int length, const uint8_t* data) {
  // A frame that would not fit its length byte (254 at most, 255 marks a bad packet) is dropped.
  if (length <= 0 || length >= 255 || length > VOICE_MAX_FRAME_BYTES) return;
  std::memcpy(s_chat.frames[s_chat.queued], data, size_t(length));
  s_chat.lengths[s_chat.queued++] = uint8_t(length);
  uint32_t now = Sys_GetTimeMs();
  // The unsigned difference stays right when the millisecond clock wraps.
  if (s_chat.queued >= VOICE_MAX_QUEUED_FRAMES || now - s_chat.lastSend >= VOICE_QUEUE_SEND_MS) {
    Voice_SendPackets(0);
    s_chat.queued = 0;
    s_chat.lastSend = now;
  }
}

// Sends what is left once the player stops talking, with the same spacing as Voice_QueueFrame;
// until then the frames stay queued for a later call.
void Voice_FlushFrames(int controller) {
  uint32_t now = Sys_GetTimeMs();
  if (s_chat.queued == 0) return;
  if (now - s_chat.lastSend < VOICE_QUEUE_SEND_MS && s_chat.queued < VOICE_MAX_QUEUED_FRAMES) return;
  Voice_SendPackets(controller);
  s_chat.queued = 0;
  s_chat.lastSend = now;
}

void Voice_HandlePacket(int localClient, const NetAdr&, NetMsg* msg) {
  int sender = MSG_ReadByte(msg);
  if (msg->overflowed || sender < 0 || sender >= VOICE_SLOTS) return;
  SessionData* s = Voice_GetSession();
  uint32_t mask = uint32_t(MSG_ReadLong(msg));
  if (!s || msg->overflowed) return;
  int own = Voice_GetOwnSlot(s, localClient);
  // The own slot as sender would be this machine's own voice coming back.
  if (own < 0 || sender == own || !Registered(s, sender) || Session_IsMemberLoopback(s, sender)) return;
  int count = MSG_ReadByte(msg);
  if (msg->overflowed || count < 1 || count > VOICE_MAX_RECEIVED_FRAMES) return;
  // With mask 0xC in slot 2, the packet is played here and forwarded to slot 3.
  const uint32_t forward = mask & ~Bit(own) & SESSION_ALL_MEMBER_BITS;
  uint8_t copy[VOICE_FORWARD_MAX + 4];
  NetMsg out;
  MSG_Init(&out, copy, sizeof(copy));
  if (forward) {
    MSG_WriteString(&out, "v");
    MSG_WriteByte(&out, sender);
    // A forwarded packet carries mask 0, which tells the receiver to play it and pass it to
    // nobody, so voice cannot circle between relayers.
    MSG_WriteLong(&out, 0);
    MSG_WriteByte(&out, count);
  }
  // Muting concerns playback alone: a muted sender's packet is still forwarded to the members that
  // depend on this machine.
  const bool play = Dvar_GetBoolByHash(VOICE_DVAR_ENABLED) && !Session_IsMemberMuted(s, sender) &&
                    (mask == 0 || (mask & Bit(own)));
  for (int f = 0; f < count; f++) {
    int length = MSG_ReadByte(msg);
    // A bad frame ends the whole packet. Frames before it have been played by then, but nothing is
    // forwarded, as the copy is sent only after the loop.
    if (msg->overflowed || length == 0 || length == 255) return;
    uint8_t frame[VOICE_MAX_FRAME_BYTES];
    MSG_ReadData(msg, frame, length);
    if (msg->overflowed) return;
    if (forward) {
      MSG_WriteByte(&out, length);
      MSG_WriteData(&out, frame, length);
    }
    if (play) Voice_PlayFrames(s, sender, frame, length);
  }
  if (!forward || out.overflowed) return;
  const int source = NET_SourceForLocalClient(localClient);
  for (int slot = 0; slot < VOICE_SLOTS; slot++) {
    if (!(forward & Bit(slot)) || !Registered(s, slot) || Session_IsMemberLoopback(s, slot)) continue;
    for (int attempt = 0; attempt < VOICE_SEND_ATTEMPTS; attempt++) {
      // A packet dropped for the budget also counts as sent and ends the attempts.
      if (Voice_SendToMemberDirect(s, localClient, source, slot, out.data, out.cursize, true)) break;
    }
  }
}

void Voice_Frame(int localClient) {
  SessionData* s = Voice_GetSession();
  // Capture runs before Voice_UpdateLevel, so the level stored at the end of the frame comes from
  // the newest block.
  Voice_CaptureFrame(s, localClient);
  if (s && Live_IsUserSignedIn(localClient)) Voice_UpdateTalkers(s, localClient, localClient);
  uint32_t now = Sys_GetTimeMs();
  if (now - s_chat.budgetStart > VOICE_BUDGET_WINDOW_MS) {
    s_chat.budgetStart = now;
    s_chat.budgetCount = 0;
  }
  Voice_UpdatePlayback(localClient);
  // The first frame has no predecessor and counts as 0 seconds, instead of the whole time on the
  // clock.
  float seconds = s_chat.lastFrame ? float(now - s_chat.lastFrame) / 1000.0f : 0.0f;
  s_chat.lastFrame = now;
  Voice_UpdateLevel(seconds);
}

void Voice_ResetChatForTest() { std::memset(&s_chat, 0, sizeof(s_chat)); }
int Voice_GetBudgetCount() { return s_chat.budgetCount; }
int Voice_GetQueuedFrameCount() { return s_chat.queued; }

// Sets the links that need no hello: the host hears everybody, any other member hears the host and
// itself. With the host in slot 0, slot 3 gets 0x9 added to the bits it already has. A slot
// already registered is left alone, so learned links and the hello timer survive.
void Voice_RegisterTalker(int, SessionData* s, int slot) {
  if (!s || slot < 0 || slot >= VOICE_SLOTS || !Registered(s, slot)) return;
  SessionMember& m = s->members[slot];
  if (m.talkerRegistered) return;
  const int host = HostSlot(s);
  if (slot == host) {
    m.talkerMask = SESSION_ALL_MEMBER_BITS;
  } else {
    m.talkerMask |= (host >= 0 ? Bit(host) : 0) | Bit(slot);
  }
  m.talkerRegistered = 1;
  // Zero makes the next Voice_UpdateTalkers send a hello without waiting.
  m.nextHelloTime = 0;
}

void Voice_UnregisterTalker(SessionData* s, int slot) {
  if (!s || slot < 0 || slot >= VOICE_SLOTS) return;
  s->members[slot].talkerRegistered = 0;
  if (s->active && Voice_GetOwnSlot(s, 0) >= 0 && !Session_IsHostLocal(s) && slot != HostSlot(s)) {
    Session_RemoveLocalTalkerMask(s, Bit(slot));
  }
}

void Voice_ResetSessionTalkers(SessionData* s) {
  if (!s) return;
  Session_SetLocalTalkerMask(s, 0);
  for (int slot = 0; slot < VOICE_SLOTS; slot++) Voice_UnregisterTalker(s, slot);
}

void Party_AddVoiceTalker(int controller, SessionData* session, int slot) { Voice_RegisterTalker(controller, session, slot); }
void Party_RemoveVoiceTalker(SessionData* session, int slot) { Voice_UnregisterTalker(session, slot); }
void Party_ClearVoiceTalkers(SessionData* session) { Voice_ResetSessionTalkers(session); }

// Greets the members to which voice can go directly. A hosting machine sends none, and nothing is
// sent while a known host is not yet registered.
void Voice_UpdateTalkers(SessionData* s, int controller, int localClient) {
  if (!s->active || Session_IsHostLocal(s)) return;
  const int host = HostSlot(s);
  if (host >= 0 && !Registered(s, host)) return;
  const int own = Voice_GetOwnSlot(s, controller);
  if (own < 0) return;
  NetAdr hostAdr{};
  const bool hasHostAdr = host >= 0 && Session_GetMemberAddress(&hostAdr, s, host);
  const uint32_t now = Sys_GetTimeMs();
  for (int slot = 0; slot < VOICE_SLOTS; slot++) {
    if (slot == own || slot == host || !Registered(s, slot) || Session_IsMemberLoopback(s, slot)) continue;
    const SessionMember& m = s->members[slot];
    // The signed difference keeps the order across a clock wrap: with the next hello at 5 and the
    // clock at 0xFFFFFFFE it is -7, so the hello still waits.
    if (m.nextHelloTime && int32_t(now - m.nextHelloTime) < 0) continue;
    NetAdr adr{};
    // A member on the host's machine hears this machine through the host.
    if (hasHostAdr && Session_GetMemberAddress(&adr, s, slot) && NET_CompareAdr(adr, hostAdr)) continue;
    if (Voice_IsMemberReachable(s, slot)) Voice_SendTalkerHello(s, localClient, slot);
  }
}

// The early returns leave the timer unchanged, so a hello held back by a migration or a missing
// address is tried again at the next update.
void Voice_SendTalkerHello(SessionData* s, int localClient, int slot) {
  const PartyData* party = PartyOf(s);
  if (party && party->migration.migrating) return;
  NetAdr adr{};
  if (!Session_GetMemberAddress(&adr, s, slot)) return;
  NET_ResolveAdr(&adr);
  if (NET_IsUnsetAdr(adr)) return;
  const int own = Voice_GetOwnSlot(s, localClient);
  uint8_t buffer[64];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteString(&msg, "vt");
  MSG_WriteData(&msg, Session_GetKeyId(s), SESSION_KEY_ID_SIZE);
  MSG_WriteByte(&msg, own);
  MSG_WriteInt64(&msg, int64_t(Live_GetXuid(localClient)));
  NET_OutOfBandData(NET_SourceForLocalClient(localClient), adr, msg.data, msg.cursize);
  SessionMember& m = s->members[slot];
  // The first hello, with the timer still 0, schedules the second after VOICE_FIRST_HELLO_MS; from
  // then on the interval is VOICE_HELLO_MS.
  m.nextHelloTime = Sys_GetTimeMs() + (m.nextHelloTime ? VOICE_HELLO_MS : VOICE_FIRST_HELLO_MS);
}

// A hello counts only if session key, slot and user id all fit the current session, so one from an
// earlier session changes nothing. It proves that the sender can be heard here: its bit joins the
// local mask, the party is told, and the address it came from becomes the member's address.
void Voice_HandleTalkerHello(int localClient, NetMsg* msg, const NetAdr& from) {
  uint8_t keyId[SESSION_KEY_ID_SIZE];
  MSG_ReadData(msg, keyId, sizeof(keyId));
  const int slot = MSG_ReadByte(msg);
  const uint64_t xuid = uint64_t(MSG_ReadInt64(msg));
  SessionData* s = Voice_GetSession();
  if (msg->overflowed || !s || !s->active || slot < 0 || slot >= VOICE_SLOTS) return;
  if (std::memcmp(keyId, Session_GetKeyId(s), sizeof(keyId)) != 0) return;
  if (!Registered(s, slot) || Session_IsMemberLoopback(s, slot) || Session_GetMemberXuid(s, slot) != xuid) return;
  if (Session_IsHostLocal(s) || slot == HostSlot(s)) return;
  Voice_SendIHear(localClient, s, Session_GetLocalTalkerMask(s) | Bit(slot));
  Session_SetMemberAddress(s, slot, from);
}

// Completes the mask before storing and reporting it: all members on a hosting machine, otherwise
// at least the host. The report goes out only when another machine hosts the party.
void Voice_SendIHear(int localClient, SessionData* s, uint32_t mask) {
  if (!s || !s->active) return;
  const int host = HostSlot(s);
  if (Session_IsHostLocal(s)) {
    mask = SESSION_ALL_MEMBER_BITS;
  } else if (host >= 0) {
    mask |= Bit(host);
  }
  Session_SetLocalTalkerMask(s, mask);
  PartyData* party = PartyOf(s);
  if (party && !party->hosting) {
    PartyLocalClientRef ref{uint32_t(localClient), uint32_t(localClient)};
    Party_SendIHear(party, &ref, mask);
  }
}

// Returns the own slot for a direct send, also when relaying is not allowed or no relayer is
// found. A relayer must hear this machine, be heard by the target and be reachable; the host is
// taken only if no other member qualifies.
int Voice_ChooseRelay(const SessionData* s, int ownSlot, int target, bool allowRelay) {
  if ((Voice_IsDirectlyHeard(s, ownSlot, target) && Voice_IsMemberReachable(s, target)) || !allowRelay) return ownSlot;
  int hostChoice = -1;
  for (int k = 1; k < VOICE_SLOTS; k++) {
    const int slot = (ownSlot + k) % VOICE_SLOTS;
    if (slot == target || !Registered(s, slot) || Session_IsMemberLoopback(s, slot)) continue;
    if (!Voice_IsDirectlyHeard(s, ownSlot, slot) || !Voice_IsDirectlyHeard(s, slot, target)) continue;
    if (!Voice_IsMemberReachable(s, slot)) continue;
    if (slot != HostSlot(s)) return slot;
    hostChoice = slot;
  }
  return hostChoice >= 0 ? hostChoice : ownSlot;
}

// Wraps the data behind a text head: for slot 4 with a budget it reads "relay 1 4". The result is
// true whether or not an attempt succeeded, so it does not tell the caller that anything arrived.
bool Voice_SendRelayed(SessionData* s, int localClient, int relayer, int target, const void* data, int size,
                       bool budgeted) {
  uint8_t buffer[VOICE_RELAY_MAX];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[32];
  std::snprintf(head, sizeof(head), "relay %i %i", budgeted ? 1 : 0, target);
  MSG_WriteString(&msg, head);
  MSG_WriteData(&msg, data, size);
  if (msg.overflowed) return true;
  const int source = NET_SourceForLocalClient(localClient);
  for (int attempt = 0; attempt < VOICE_SEND_ATTEMPTS; attempt++) {
    if (SendTo(s, source, relayer, msg.data, msg.cursize)) break;
    if (relayer != HostSlot(s)) SendCantHear(s, localClient, relayer);
  }
  return true;
}

bool Voice_SendToMember(SessionData* s, int localClient, int slot, const void* data, int size, bool budgeted,
                        bool allowRelay) {
  if (!s || slot < 0 || slot >= VOICE_SLOTS || !Registered(s, slot) || Session_IsMemberLoopback(s, slot)) return false;
  if (!Live_IsUserSignedIn(localClient)) return false;
  const int own = Voice_GetOwnSlot(s, localClient);
  // An own slot of -1 also leads to the direct send, since there is no place from which to search
  // for a relayer.
  const int route = own >= 0 ? Voice_ChooseRelay(s, own, slot, allowRelay) : own;
  if (route != own) return Voice_SendRelayed(s, localClient, route, slot, data, size, budgeted);
  const int source = NET_SourceForLocalClient(localClient);
  for (int attempt = 0; attempt < VOICE_SEND_ATTEMPTS; attempt++) {
    if (Voice_SendToMemberDirect(s, localClient, source, slot, data, size, budgeted)) return true;
  }
  return false;
}

bool Voice_SendTextToMember(SessionData* s, int localClient, int slot, const char* text, bool budgeted,
                            bool allowRelay) {
  // The length includes the terminating zero, so the receiver gets a complete string.
  return Voice_SendToMember(s, localClient, slot, text, int(std::strlen(text)) + 1, budgeted, allowRelay);
}
