/*
 * Finds a dedicated server for a party, claims it and keeps the link alive. The host's path runs
 * from data centre choice through search, server list and address resolving to an acquire request,
 * moving on to the next server when one refuses or times out; a member takes the host's server
 * record and only claims a place. Replies come in through ServerAcquire_DispatchMessage, while
 * timeouts, keep-alives and delivery checks run from ServerAcquire_Frame. Both work on one global
 * state, where the stage says how far things are and the link says whether the server is usable.
 * Party and network access goes through replaceable hooks.
 */
#include "online/platform/server_acquire.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_reliable.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/online_task.h"

namespace {

// Low 16 bits of the search key that ServerAcquire_PickDataCentre builds when the party gives no
// stamp.
constexpr int SERVER_ACQUIRE_CONTENT_KEY_LOW = 9274;
// First token of the messages in both directions; ServerAcquire_DispatchMessage takes nothing that
// starts otherwise.
constexpr char DSPRE_HEAD[] = "dspre";

struct ServerAcquireState {
  // Done is also reached by failed attempts, so read the stage together with the link.
  ServerAcquireStage stage;
  ServerLinkState link;
  uint32_t error;
  // Set once a host change was reported, so that it is reported once; ServerAcquire_OnPartyStop
  // clears it.
  uint8_t handoverSent;
  // When set, letting go of the server reports only the local player as gone instead of releasing
  // the server for everybody.
  uint8_t keepServerOnLeave;
  uint8_t snapshotFlagA, snapshotFlagB;
  // Start of the whole attempt, shared by all servers tried; stepTime restarts with each resolve
  // or request.
  uint32_t startTime;
  uint32_t stepTime;
  // Either stamp may lie in the future after a match ended, so their age has to be compared as a
  // signed number.
  uint32_t lastKeepAliveSent, lastHeard;
  uint16_t dataCentres[SERVER_ACQUIRE_MAX_DATA_CENTRES];
  int32_t dataCentreCount;
  ServerListEntry serverList[SERVER_ACQUIRE_MAX_SERVERS];
  int32_t serverCount;
  // Bit 31 - i is set once serverList[i] was tried: server 0 is 0x80000000, server 1 is
  // 0x40000000.
  uint32_t triedMask;
  DataCentrePing pingTable[DSPING_MAX_DATA_CENTRES];
  int32_t pingCount;
  AcquiredServer server;
  // SERVER_SLOT_ values that the code compares by size, so their numeric order matters.
  uint32_t slotState[SERVER_ACQUIRE_SLOTS];
  // Handle of the tracked reservation still under way for the slot, 0 for none. Handles must be
  // freed before the state is wiped.
  uint32_t slotDelivery[SERVER_ACQUIRE_SLOTS];
  int32_t pendingDeliveries;
  int32_t controller;
};

// What stands here beside the state (hooks, clock, build number, flags) survives
// ServerAcquire_Init and ServerAcquire_Reset, which clear the state alone.
struct ServerAcquireGlobals {
  ServerAcquireState state;
  ServerAcquirePartyHooks party;
  const ServerAcquireNetHooks* net;
  uint32_t (*clock)();
  int buildNumber = -1;
  bool attributeFlagA, attributeFlagB;
};
ServerAcquireGlobals s_acquire;
ServerAcquireState& S() { return s_acquire.state; }

// A clock set for tests takes the place of the system time in every timeout here.
uint32_t Now() { return s_acquire.clock ? s_acquire.clock() : Sys_GetTimeMs(); }

// The fallback serves until ServerAcquire_Init has registered the setting; it repeats the default
// given there, so change both together.
int Setting(uint32_t hash, int fallback) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? dvar->current.integer : fallback;
}

// The unsigned difference stays right when the millisecond clock wraps. A stamp in the future,
// however, looks extremely old: one 5000 ms ahead gives 4294962296.
bool Elapsed(uint32_t since, uint32_t hash, int fallback) {
  return Now() - since > static_cast<uint32_t>(Setting(hash, fallback));
}

// The network layer's own calls.
bool NetRegisterKey(const uint8_t* keyId, const uint8_t* key) { return NET_RegisterSessionKey(keyId, key); }
bool NetCreateAddress(const uint8_t* hostAddress, uint64_t keyId, NetAdr* out) {
  return NET_AdrFromAddressInfo(out, hostAddress, keyId);
}
int NetAddressState(const NetAdr& address) { return NET_GetAdrState(address); }
// The result depends on the mode: 1 or 0 for sent or not, but the delivery handle for a tracked
// message, where 0 means there is nothing to follow.
uint32_t NetSend(const NetAdr& to, const uint8_t* data, int length, bool reliable, bool tracked) {
  if (!reliable) return NET_OutOfBandData(0, to, data, length) ? 1 : 0;
  // Same size as DspreWriter's buffer, so a message that fitted there fits here too.
  uint8_t copy[DSPRE_MAX_MESSAGE];
  NetMsg msg;
  MSG_Init(&msg, copy, sizeof(copy));
  MSG_WriteData(&msg, data, length);
  if (!tracked) return NET_ReliableSendMsg(to, &msg, 0) >= 0 ? 1 : 0;
  uint32_t handle = 0;
  NET_ReliableSendMsgWithHandle(to, &msg, &handle, 0);
  return handle;
}
bool NetIsFromServer(const NetAdr& from, const NetAdr& server) { return NET_CompareAdr(from, server); }

// Filled by position: the order must match the members of ServerAcquireNetHooks.
const ServerAcquireNetHooks kNetHooks = {NetRegisterKey,
                                         NetCreateAddress,
                                         NetAddressState,
                                         NET_ReleaseSessionAddresses,
                                         NetSend,
                                         NET_ReliableGetHandleState,
                                         NET_ReliableFreeHandle,
                                         NET_ReliableDropPeer,
                                         NET_ReliableFrame,
                                         NetIsFromServer};

const ServerAcquireNetHooks& Net() { return s_acquire.net ? *s_acquire.net : kNetHooks; }
// Single hooks may be null, so test one before calling it; the helpers below turn a missing hook
// into a harmless default.
const ServerAcquirePartyHooks& Party() { return s_acquire.party; }

bool IsHost() { return Party().isHost && Party().isHost(); }
bool UsesAcquiredServer() { return Party().usesAcquiredServer && Party().usesAcquiredServer(); }
bool SlotUsed(int slot) { return Party().isSlotUsed && Party().isSlotUsed(slot); }
int LocalSlot() { return Party().localSlot ? Party().localSlot() : -1; }
bool IsLoopback(int slot) { return Party().isLoopbackMember && Party().isLoopbackMember(slot); }
// Cut to the two bits it has in a message: round 5 goes out as 1.
int MigrationRound() { return Party().migrationRound ? Party().migrationRound() & 3 : 0; }
bool MemberPresent(int slot) { return Party().memberStatus && Party().memberStatus(slot) >= 5; }

// The party is told of SERVER_ACQUIRE_OK too, when ConfirmNow reports success.
void SetError(uint32_t error) {
  S().error = error;
  if (Party().onError) Party().onError(error);
}

// Ends an attempt. The party's error hook runs before the stage changes, so a hook that reads the
// stage still sees the old one, and a stage it sets is overwritten.
void Finish(uint32_t error, ServerAcquireStage stage) {
  S().link = ServerLinkState::None;
  SetError(error);
  S().stage = stage;
}

// Compares the enum's numeric values, both ends included: a new stage must be placed with these
// ranges in mind.
bool StageIn(ServerAcquireStage low, ServerAcquireStage high) {
  return static_cast<uint32_t>(S().stage) >= static_cast<uint32_t>(low) &&
         static_cast<uint32_t>(S().stage) <= static_cast<uint32_t>(high);
}

// The stage alone does not prove success, since Finish also uses Done for failures, with the link
// set to None.
bool Acquired() { return StageIn(ServerAcquireStage::Done, ServerAcquireStage::InMatch) && S().link == ServerLinkState::Confirmed; }

// A port of 0 marks a server record without an address.
bool AddressSet() { return S().server.address.port != 0; }

// The first eight bytes of the host info are the key id; memcpy reads them whatever their
// alignment.
uint64_t KeyId(const AcquiredServer& server) {
  uint64_t id;
  std::memcpy(&id, server.hostInfo, sizeof(id));
  return id;
}

// Messages

struct DspreWriter {
  uint8_t buffer[DSPRE_MAX_MESSAGE];
  NetMsg msg;
  // The head goes out as a string because the receiver splits it off as the first token; the type
  // bits follow directly.
  explicit DspreWriter(uint32_t type) {
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteString(&msg, DSPRE_HEAD);
    MSG_WriteBits(&msg, type, DSPRE_TYPE_BITS);
  }
};

// Returns 0 without sending when there is no address or the message outgrew its buffer, so a cut
// message never leaves.
uint32_t Send(DspreWriter& w, bool reliable = true, bool tracked = false) {
  if (!AddressSet() || w.msg.overflowed) return 0;
  return Net().send(S().server.address, w.msg.data, w.msg.cursize, reliable, tracked);
}

void SendPlain(uint32_t type) {
  DspreWriter w(type);
  Send(w);
}

// The token must already be in the server record: the host gets it from the acquire answer, a
// member from the record handed to ServerAcquire_FollowServer.
void SendClaim() {
  DspreWriter w(DSPRE_CLAIM);
  MSG_WriteLong(&w.msg, static_cast<int32_t>(S().server.serverToken));
  MSG_WriteByte(&w.msg, LocalSlot());
  MSG_WriteInt64(&w.msg, static_cast<int64_t>(Party().localPlayerId ? Party().localPlayerId() : 0));
  MSG_WriteByte(&w.msg, DSPRE_NO_SECOND_PLAYER);
  Send(w);
}

void SendAcquire() {
  DspreWriter w(DSPRE_ACQUIRE);
  // No content of the day is built: the bit says so.
  MSG_WriteBit0(&w.msg);
  // The zero is written even though the bit before it is clear, so the fields after it keep their
  // place.
  MSG_WriteLong(&w.msg, 0);
  MSG_WriteLong(&w.msg, ServerAcquire_GetBuildNumber());
  MSG_WriteBits(&w.msg, static_cast<uint32_t>(MigrationRound()), 2);
  Send(w);
}

// The reason has three bits, so it must lie in 0 to 7. A null text is sent as an empty string.
void SendPlayerLeft(int slot, int reason, const char* text) {
  DspreWriter w(DSPRE_PLAYER_LEFT);
  MSG_WriteByte(&w.msg, slot);
  MSG_WriteBits(&w.msg, static_cast<uint32_t>(reason), 3);
  MSG_WriteString(&w.msg, text ? text : "");
  Send(w);
}

// The same block serves the full reservation and a single late player. Without a getMember hook it
// carries zeros behind the slot number.
void WritePlayerBlock(NetMsg* msg, int slot) {
  ServerAcquireMember m = {};
  if (Party().getMember) Party().getMember(slot, &m);
  MSG_WriteByte(msg, slot);
  MSG_WriteByte(msg, m.team);
  MSG_WriteInt64(msg, static_cast<int64_t>(m.playerId));
  MSG_WriteBits(msg, m.twoBitValue & 3, 2);
  MSG_WriteData(msg, m.token, sizeof(m.token));
  // A value of 0 or less costs one clear bit; a positive one is a set bit and 32 bits. So 0, 7
  // takes 34 bits, and a negative value is not passed on.
  for (const int32_t v : m.optional) {
    if (v > 0) {
      MSG_WriteBit1(msg);
      MSG_WriteLong(msg, v);
    } else {
      MSG_WriteBit0(msg);
    }
  }
}

// The slot must be in range, as the callers have checked. They also set the slot to
// SERVER_SLOT_SENT afterwards.
void SendPlayerReserve(int slot) {
  DspreWriter w(DSPRE_PLAYER_RESERVE);
  WritePlayerBlock(&w.msg, slot);
  // A loopback member gets no handle, so PollDeliveries never sends it a server join.
  const bool tracked = !IsLoopback(slot);
  const uint32_t handle = Send(w, true, tracked);
  if (tracked) S().slotDelivery[slot] = handle;
  S().pendingDeliveries++;
}

// Drops the handles without acting on the outcome: no join is sent and no member is removed.
void FreeDeliveries() {
  for (uint32_t& handle : S().slotDelivery) {
    if (handle) Net().freeDelivery(&handle);
    handle = 0;
  }
  S().pendingDeliveries = 0;
}

void RemoveLocalPlayers() { SendPlayerLeft(LocalSlot(), SERVER_LEFT_LOCAL_PLAYER, ""); }

// Stage 7: the tracked reservations that were answered.
void PollDeliveries() {
  for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
    // A reference, so that clearing it below also clears the slot's entry and the reservation is
    // not handled twice.
    uint32_t& handle = S().slotDelivery[slot];
    if (!handle) continue;
    const uint32_t state = Net().deliveryState(handle);
    if (state == NET_RELIABLE_PENDING) continue;
    if (state == NET_RELIABLE_DELIVERED) {
      // The slot may have been released while the message was under way, so the join goes out only
      // if it still counts. An outcome other than delivered removes the member, again only if the
      // slot is still in use.
      if (S().slotState[slot] >= SERVER_SLOT_PENDING && Party().sendServerJoin) Party().sendServerJoin(slot);
    } else if (S().slotState[slot] > SERVER_SLOT_NONE && Party().removeMember) {
      Party().removeMember(slot, SERVER_LEFT_REMOVED, "server join canceled");
    }
    Net().freeDelivery(&handle);
    handle = 0;
    S().pendingDeliveries--;
  }
}

void KeepAlive(bool* silent) {
  *silent = false;
  // The signed test covers the grace after a match. With lastHeard 5000 ms ahead, the unsigned age
  // is far above 25000, but the signed age is -5000, so the server does not count as silent.
  if (Elapsed(S().lastHeard, DSACQUIRE_DVAR_SILENCE_TIMEOUT, 25000) && static_cast<int32_t>(Now() - S().lastHeard) > 0) {
    *silent = true;
    return;
  }
  // Signed for the same reason: a stamp 5000 ms ahead gives -5000 and holds the next message back
  // until the interval after that stamp has passed.
  if (static_cast<int32_t>(Now() - S().lastKeepAliveSent) <= Setting(DSACQUIRE_DVAR_KEEP_ALIVE_INTERVAL, 3000)) return;
  S().lastKeepAliveSent = Now();
  if (IsHost()) {
    DspreWriter w(DSPRE_KEEP_ALIVE);
    // Sent unreliably: a lost keep-alive is made up for by the next one.
    Send(w, false);
  } else {
    DspreWriter w(DSPRE_MEMBER_KEEP_ALIVE);
    // A member adds the server token, which the host's form leaves out.
    MSG_WriteLong(&w.msg, static_cast<int32_t>(S().server.serverToken));
    Send(w, false);
  }
}

void CreateAddress() {
  const uint8_t* info = S().server.hostInfo;
  // Host info is laid out as key id, host address, key. The key is registered before the address
  // that refers to it by id is made.
  Net().registerKey(info, info + SERVER_ACQUIRE_KEY_ID_SIZE + SERVER_ACQUIRE_HOST_ADDRESS_SIZE);
  Net().createAddress(info + SERVER_ACQUIRE_KEY_ID_SIZE, KeyId(S().server), &S().server.address);
  S().stepTime = Now();
  // From here ServerAcquire_Frame polls the address; nothing is sent to the server until it is
  // ready.
  S().link = ServerLinkState::Resolving;
}

}  // namespace

// Waits while the address state is 0, goes on when it is 1 and fails on anything else. A failure
// moves a host on to the next server and ends a member's attempt.
void ServerAcquire_PollAddress() {
  if (KeyId(S().server) == 0 || S().server.dataCentreId == 0 || !AddressSet()) {
    ServerAcquire_Fail(4);
    return;
  }
  const int state = Net().addressState(S().server.address);
  if (state == 0) {
    if (Elapsed(S().stepTime, DSACQUIRE_DVAR_RESOLVE_TIMEOUT, 10000)) ServerAcquire_Fail(3);
    return;
  }
  if (state != 1) {
    ServerAcquire_Fail(3);
    return;
  }
  // Built again from the same host info now that the state is 1, before the first message uses it.
  Net().createAddress(S().server.hostInfo + SERVER_ACQUIRE_KEY_ID_SIZE, KeyId(S().server), &S().server.address);
  S().link = ServerLinkState::Requested;
  // The wait for an answer counts from here, so a slow resolve does not eat into it.
  S().stepTime = Now();
  // A member already holds the token and claims at once; a host first has to ask for the server.
  if (S().stage == ServerAcquireStage::Following) {
    SendClaim();
  } else if (S().stage == ServerAcquireStage::Requesting) {
    SendAcquire();
  }
}

namespace {

void ConfirmNow() {
  S().link = ServerLinkState::Confirmed;
  SetError(SERVER_ACQUIRE_OK);
  S().stage = ServerAcquireStage::Done;
  // Both counts start afresh. With lastHeard still at 0 and a clock at 60000, the very next frame
  // would call the server silent.
  S().lastKeepAliveSent = S().lastHeard = Now();
}

// Received messages, by type.

void OnAcquired(NetMsg* msg) {
  // An answer that arrives after the request was given up is ignored.
  if (S().stage != ServerAcquireStage::Requesting) return;
  const uint32_t status = MSG_ReadBits(msg, 4);
  const uint32_t id = static_cast<uint32_t>(MSG_ReadLong(msg));
  MSG_ReadLong(msg);  // build
  if (status == 0) {
    const uint32_t token = static_cast<uint32_t>(MSG_ReadLong(msg));
    // Checked before anything is stored, so a message that ends early changes nothing.
    if (msg->overflowed) return;
    S().server.serverId = id;
    S().server.serverToken = token;
    ConfirmNow();
    // Only now does the record hold the token that the claim carries.
    SendClaim();
    return;
  }
  // Refused: the server is dropped without a release message, and the next one is tried if time
  // remains.
  if (S().keepServerOnLeave) RemoveLocalPlayers();
  ServerAcquire_ClearServer();
  ServerAcquire_RetryOrTimeOut();
}

// Reads a count and then pairs of slot and state. Bad slots and unknown states are skipped one by
// one, and the loop stops where the message ends.
void OnSlotStates(NetMsg* msg) {
  if (S().link == ServerLinkState::None) return;
  const int count = MSG_ReadByte(msg);
  for (int i = 0; i < count && !msg->overflowed; i++) {
    const int slot = MSG_ReadByte(msg);
    const auto state = static_cast<uint32_t>(MSG_ReadByte(msg));
    if (msg->overflowed || slot >= SERVER_ACQUIRE_SLOTS || slot < 0) continue;
    if (state == SERVER_SLOT_PENDING) {
      // Not stored directly: pending may only raise an empty slot, and during a match it can call
      // for a reservation at once.
      ServerAcquire_MarkSlotPending(slot);
    } else if (state == SERVER_SLOT_NONE || (state >= SERVER_SLOT_SENT && state <= SERVER_SLOT_ADMITTED)) {
      S().slotState[slot] = state;
    }
  }
  // For a member this message is the server's acceptance, even when its list is empty.
  if (S().stage == ServerAcquireStage::Following) ConfirmNow();
}

void OnLobbyEnded() {
  if (!StageIn(ServerAcquireStage::Done, ServerAcquireStage::Reserved) || S().link != ServerLinkState::Confirmed) return;
  if (IsHost()) {
    // Reason 1 keeps ServerAcquire_Fail from sending a release for a lobby the server has ended
    // itself.
    ServerAcquire_Fail(1);
    return;
  }
  const bool inUse = Party().partyInUse && Party().partyInUse();
  const uint32_t changed = Party().lastStateChange ? Party().lastStateChange() : 0;
  // A party that just changed state is on its way elsewhere: it keeps the member.
  if (inUse && Now() - changed > SERVER_ACQUIRE_LOBBY_ENDED_GRACE_MS && Party().leaveParty) {
    Party().leaveParty("@XBOXLIVE_LOBBYENDED");
  }
}

void OnPlayerIdCheck(NetMsg* msg) {
  if (S().link == ServerLinkState::None) return;
  const int slot = MSG_ReadByte(msg);
  if (msg->overflowed || slot >= SERVER_ACQUIRE_SLOTS) return;
  // A host compares the id with its own member in that slot and ignores a mismatch. For an unused
  // slot, ServerAcquire_MarkSlotPending turns a host away.
  if (IsHost() && SlotUsed(slot)) {
    const uint64_t id = static_cast<uint64_t>(MSG_ReadInt64(msg));
    ServerAcquireMember m = {};
    if (Party().getMember) Party().getMember(slot, &m);
    if (msg->overflowed || id != m.playerId) return;
  }
  ServerAcquire_MarkSlotPending(slot);
}

// Gives -1 for a message that ended early or a slot beyond the table.
int ReadSlot(NetMsg* msg) {
  const int slot = MSG_ReadByte(msg);
  return msg->overflowed || slot >= SERVER_ACQUIRE_SLOTS ? -1 : slot;
}

void OnMatchEnded(NetMsg* msg) {
  // Only the host takes the results; a member leaves them unread and just ends the match.
  if (IsHost()) {
    const int count = MSG_ReadByte(msg);
    for (int i = 0; i < count && !msg->overflowed; i++) {
      const int slot = MSG_ReadByte(msg);
      const int32_t a = MSG_ReadLong(msg);
      const int b = MSG_ReadShort(msg);
      if (msg->overflowed || slot >= SERVER_ACQUIRE_SLOTS) continue;
      // Brought into 16 unsigned bits: -5 becomes 0 and 70000 becomes 65535.
      const int clamped = a < 0 ? 0 : a > 65535 ? 65535 : a;
      if (Party().setMemberServerResult) Party().setMemberServerResult(slot, clamped, b);
    }
  }
  if (S().stage == ServerAcquireStage::InMatch) ServerAcquire_MatchEnded();
}

// For members only. The party must be in use and its host slot still taken; otherwise there is
// nobody to mark as gone.
void OnHostLeft() {
  if (S().stage != ServerAcquireStage::InMatch || IsHost()) return;
  if (!(Party().partyInUse && Party().partyInUse())) return;
  const int host = Party().hostSlot ? Party().hostSlot() : -1;
  if (host < 0 || host >= SERVER_ACQUIRE_SLOTS || !SlotUsed(host)) return;
  S().slotState[host] = SERVER_SLOT_NONE;
  if (Party().onHostLeftServer) Party().onHostLeftServer();
}

void Dispatch(uint32_t type, NetMsg* msg) {
  // Most types count only on a confirmed link; the handlers called without this test make their
  // own checks.
  const bool live = StageIn(ServerAcquireStage::Done, ServerAcquireStage::InMatch) && S().link == ServerLinkState::Confirmed;
  int slot;
  switch (type) {
    case DSPRE_ACQUIRED: OnAcquired(msg); break;
    case DSPRE_KEEP_ALIVE_ACK:
      // This answer restarts the silence count; slot and flag messages on a live link do not.
      if (live) S().lastHeard = Now();
      break;
    case DSPRE_SLOT_STATES: OnSlotStates(msg); break;
    case DSPRE_LOBBY_ENDED: OnLobbyEnded(); break;
    case DSPRE_PLAYER_ID_CHECK: OnPlayerIdCheck(msg); break;
    case DSPRE_SLOT_CONFIRMED:
    case DSPRE_SLOT_ADMITTED:
      slot = ReadSlot(msg);
      // Outside a match these two are dropped; slot states then come through DSPRE_SLOT_STATES.
      if (slot >= 0 && S().stage == ServerAcquireStage::InMatch) {
        S().slotState[slot] = type == DSPRE_SLOT_CONFIRMED ? SERVER_SLOT_CONFIRMED : SERVER_SLOT_ADMITTED;
      }
      break;
    case DSPRE_SLOT_RELEASED:
      slot = ReadSlot(msg);
      if (slot >= 0 && live) ServerAcquire_SlotReleased(slot);
      break;
    case DSPRE_MATCH_STARTED:
      if (live && S().stage != ServerAcquireStage::InMatch) S().stage = ServerAcquireStage::InMatch;
      break;
    case DSPRE_MATCH_ENDED:
      if (live) OnMatchEnded(msg);
      break;
    case DSPRE_KEEP_SERVER:
      if (live) S().keepServerOnLeave = 1;
      break;
    case DSPRE_DROP_SERVER:
      if (live) S().keepServerOnLeave = 0;
      break;
    case DSPRE_HOST_LEFT: OnHostLeft(); break;
    case DSPRE_LOBBY_FLAGS: {
      const bool a = MSG_ReadBit(msg) != 0;
      const bool b = MSG_ReadBit(msg) != 0;
      // Both flags are taken or neither. They are accepted at any stage, since they describe the
      // lobby and not the link.
      if (msg->overflowed) break;
      s_acquire.attributeFlagA = a;
      s_acquire.attributeFlagB = b;
      if (Party().setAttributeFlags) Party().setAttributeFlags(a, b);
      break;
    }
    default:
      // Types 0-5 and 19 are the server's to read; 21-31 are unknown.
      break;
  }
}

}  // namespace

void ServerAcquire_SetPartyHooks(const ServerAcquirePartyHooks& hooks) { s_acquire.party = hooks; }
// Keeps the pointer, so the table must outlive its use; null brings back the built-in calls. The
// party hooks above are copied instead.
void ServerAcquire_SetNetHooks(const ServerAcquireNetHooks* hooks) { s_acquire.net = hooks; }
void ServerAcquire_SetClockForTest(uint32_t (*clock)()) { s_acquire.clock = clock; }

int ServerAcquire_GetBuildNumber() {
  // A negative number means not yet set, so the constant is taken on first use.
  if (s_acquire.buildNumber < 0) s_acquire.buildNumber = SERVER_ACQUIRE_BUILD_NUMBER;
  return s_acquire.buildNumber;
}

void ServerAcquire_Init() {
  S() = {};
  ServerAcquire_GetBuildNumber();
  Dvar_RegisterInt(DSACQUIRE_DVAR_RESOLVE_TIMEOUT, "dsacquire_resolveTimeout", 10000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(DSACQUIRE_DVAR_REQUEST_TIMEOUT, "dsacquire_requestTimeout", 3000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(DSACQUIRE_DVAR_TOTAL_TIMEOUT, "dsacquire_totalTimeout", 20000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(DSACQUIRE_DVAR_FOLLOW_TIMEOUT, "dsacquire_followTimeout", 3000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(DSACQUIRE_DVAR_KEEP_ALIVE_INTERVAL, "dsacquire_keepAliveInterval", 3000, 0, 0x7fffffff, 0);
  Dvar_RegisterInt(DSACQUIRE_DVAR_SILENCE_TIMEOUT, "dsacquire_silenceTimeout", 25000, 0, 0x7fffffff, 0);
}

void ServerAcquire_Start(int controller) {
  S().controller = controller;
  // ServerAcquire_RetryOrTimeOut measures the total time from here, through every server tried.
  S().startTime = Now();
  ServerAcquire_PickDataCentre(controller);
}

void ServerAcquire_PickDataCentre(int controller) {
  uint32_t threshold = 0;
  int count = Party().dataCentresInRange
                  ? Party().dataCentresInRange(S().dataCentres, SERVER_ACQUIRE_MAX_DATA_CENTRES, &threshold)
                  : 0;
  // The hook's count is not trusted to stay within the array.
  if (count > SERVER_ACQUIRE_MAX_DATA_CENTRES) count = SERVER_ACQUIRE_MAX_DATA_CENTRES;
  S().dataCentreCount = count < 0 ? 0 : count;
  if (S().dataCentreCount == 0) {
    char line[96];
    snprintf(line, sizeof(line), "no data centers within ping threshold of %ums", threshold);
    Finish(SERVER_ACQUIRE_NO_SERVER, ServerAcquireStage::Done);
    return;
  }
  // Set before the search starts: if the search fails within the call, the stage that failure sets
  // must not be overwritten.
  S().stage = ServerAcquireStage::Searching;
  const int version = Party().contentVersion ? Party().contentVersion() : 0;
  // Without a stamp the key is 7 bits of content version, 8 bits of build number and the fixed low
  // half. Version 3 and build 300 give (3 * 256 + 44) * 65536 + 9274 = 53224506. The masks keep
  // the largest result below 2^31, so the signed arithmetic cannot overflow.
  const uint32_t key = Party().serverStamp ? Party().serverStamp()
                                           : static_cast<uint32_t>(((version & 127) * 256 +
                                                                    (ServerAcquire_GetBuildNumber() & 255)) * 65536 +
                                                                   SERVER_ACQUIRE_CONTENT_KEY_LOW);
  if (!Party().startServerSearch ||
      !Party().startServerSearch(controller, SERVER_ACQUIRE_SEARCH_VALUE, key, S().dataCentres, S().dataCentreCount)) {
    // A missing search hook counts as a failed search.
    ServerAcquire_OnSearchFailed();
  }
}

void ServerAcquire_OnServerList(int, const OnlineTask* search) {
  ServerListEntry entries[SERVER_ACQUIRE_MAX_SERVERS];
  int count = Party().readServerList ? Party().readServerList(search, entries, SERVER_ACQUIRE_MAX_SERVERS) : 0;
  if (count > SERVER_ACQUIRE_MAX_SERVERS) count = SERVER_ACQUIRE_MAX_SERVERS;
  ServerAcquire_OnServerListEntries(entries, count);
}

void ServerAcquire_OnServerListEntries(const ServerListEntry* entries, int count) {
  if (count > SERVER_ACQUIRE_MAX_SERVERS) count = SERVER_ACQUIRE_MAX_SERVERS;
  if (!entries || count <= 0) {
    // With no server offered, flag 0 is set for each data centre that was searched.
    for (int i = 0; i < S().dataCentreCount; i++) DataCentrePing_SetFlag(S().dataCentres[i], 0, true);
    Finish(SERVER_ACQUIRE_NO_SERVER, ServerAcquireStage::Done);
    return;
  }
  S().stage = ServerAcquireStage::ListReceived;
  S().serverCount = 0;
  for (int i = 0; i < count; i++) {
    // Entries without host info are left out, so serverCount may be below count.
    // ServerAcquire_TryNextServer reads the host info later, on each try, so it has to stay valid
    // until then.
    if (entries[i].hostInfo) S().serverList[S().serverCount++] = entries[i];
  }
  S().triedMask = 0;
  ServerAcquire_TryNextServer();
}

void ServerAcquire_OnSearchFailed() { Finish(SERVER_ACQUIRE_SEARCH_FAILED, ServerAcquireStage::Done); }

void ServerAcquire_OnSearchCancelled(const char*) { Finish(SERVER_ACQUIRE_CANCELLED, ServerAcquireStage::Idle); }

// Picks the untried server with the lowest ping to its data centre; on a tie the earlier entry
// wins. With pings 40, 25, 25 and none, entry 1 is taken first, then entry 2, then entry 0.
void ServerAcquire_TryNextServer() {
  // Passed in as the table's capacity and used below as the number of entries filled.
  S().pingCount = DSPING_MAX_DATA_CENTRES;
  DataCentrePing_GetTable(&S().pingCount, S().pingTable, DSPING_MAX_USABLE_PING, false);
  int best = -1;
  int bestPing = 0;
  for (int i = 0; i < S().serverCount; i++) {
    if (S().triedMask & (1u << (31 - i))) continue;
    int ping = -1;
    for (int j = 0; j < S().pingCount; j++) {
      if (S().pingTable[j].id == S().serverList[i].dataCentreId) ping = S().pingTable[j].ping;
    }
    // Passed over but not marked as tried: the ping table is read anew on each call, so this
    // server can still be chosen later.
    if (ping < 0) continue;
    if (best < 0 || ping < bestPing) {
      best = i;
      bestPing = ping;
    }
  }
  if (best < 0) {
    Finish(SERVER_ACQUIRE_ALL_FAILED, ServerAcquireStage::Done);
    return;
  }
  // Marked before the attempt, so a server that fails is not picked again from this list.
  S().triedMask |= 1u << (31 - best);
  // Clears the previous server's id, token and address.
  S().server = {};
  S().server.dataCentreId = S().serverList[best].dataCentreId;
  std::memcpy(S().server.hostInfo, S().serverList[best].hostInfo, SERVER_ACQUIRE_HOST_INFO_SIZE);
  S().link = ServerLinkState::Assigned;
  CreateAddress();
  S().stage = ServerAcquireStage::Requesting;
}

// The total time is checked only between servers. A try begun at 19000 ms still gets its full
// resolve and request time, so an attempt can outlast the 20000 ms.
void ServerAcquire_RetryOrTimeOut() {
  if (Elapsed(S().startTime, DSACQUIRE_DVAR_TOTAL_TIMEOUT, 20000)) {
    Finish(SERVER_ACQUIRE_TIMED_OUT, ServerAcquireStage::Done);
    return;
  }
  ServerAcquire_TryNextServer();
}

// Acts on the stage held at the start of the frame: a change made by one branch is taken up in the
// next frame.
void ServerAcquire_Frame() {
  const ServerAcquireStage stage = S().stage;
  if (stage == ServerAcquireStage::Idle || stage == ServerAcquireStage::Requesting ||
      (stage == ServerAcquireStage::Following && S().link == ServerLinkState::Resolving)) {
    if (S().link == ServerLinkState::Resolving) {
      ServerAcquire_PollAddress();
    } else if (stage == ServerAcquireStage::Requesting &&
               Elapsed(S().stepTime, DSACQUIRE_DVAR_REQUEST_TIMEOUT, 3000)) {
      // The server may still have the request, so it is told of the release before another one is
      // tried.
      ServerAcquire_Release(true);
      ServerAcquire_RetryOrTimeOut();
    }
  } else if (stage == ServerAcquireStage::Following) {
    // The address is ready and the claim sent, but no slot states came back in time.
    if (Elapsed(S().stepTime, DSACQUIRE_DVAR_FOLLOW_TIMEOUT, 3000)) ServerAcquire_Fail(3);
  } else if ((stage == ServerAcquireStage::Done || stage == ServerAcquireStage::Reserved) &&
             S().link == ServerLinkState::Confirmed) {
    bool silent = false;
    KeepAlive(&silent);
    // Only a host gives the server up over silence; a silent link merely stops a member's
    // keep-alives.
    if (silent && IsHost()) ServerAcquire_Fail(2);
  } else if (stage == ServerAcquireStage::InMatch) {
    // No keep-alives are sent and no silence is measured during a match; the reservations' outcome
    // is watched instead.
    PollDeliveries();
    const int host = Party().hostSlot ? Party().hostSlot() : -1;
    const bool migrating = Party().migrationRunning && Party().migrationRunning();
    // An empty host slot counts as the host having left only if no migration is running and the
    // server is to be kept.
    if (host >= 0 && host < SERVER_ACQUIRE_SLOTS && !SlotUsed(host) && !migrating && S().keepServerOnLeave) {
      S().slotState[host] = SERVER_SLOT_NONE;
      if (Party().onHostLeftServer) Party().onHostLeftServer();
    }
  }
  // Runs at every stage, as reliable messages need it to make progress.
  Net().reliableFrame();
}

// Expects the first token already read from the message. Returns true for every message with this
// head, even one it drops, so the caller does not offer it elsewhere.
bool ServerAcquire_DispatchMessage(int, const char* firstToken, const NetAdr& from, NetMsg* msg) {
  if (!firstToken || std::strcmp(firstToken, DSPRE_HEAD) != 0) return false;
  if (!msg || !AddressSet() || !Net().isFromServer(from, S().server.address)) return true;
  const uint32_t type = MSG_ReadBits(msg, DSPRE_TYPE_BITS);
  if (msg->overflowed) return true;
  Dispatch(type, msg);
  return true;
}

// A member following a host's server ends its attempt, other members ignore the call, and a host
// lets the server go. The host then reports the loss if it had the server, or else tries the next
// one. Only reason 1 is treated differently.
void ServerAcquire_Fail(int reason) {
  if (S().stage == ServerAcquireStage::Idle) return;
  if (S().stage == ServerAcquireStage::Following) {
    Finish(SERVER_ACQUIRE_SERVER_LOST, ServerAcquireStage::Done);
    if (Party().onFollowFailed) Party().onFollowFailed();
    return;
  }
  if (!IsHost()) return;
  // Read first, because the release clears the link this depends on.
  const bool wasAcquired = Acquired();
  ServerAcquire_Release(reason != 1);
  if (wasAcquired) {
    if (Party().onServerLost) Party().onServerLost();
  } else {
    ServerAcquire_RetryOrTimeOut();
  }
}

// The message must go before the record is cleared, since the address is lost with it. With
// keepServerOnLeave set, the local player's leaving is sent even when send is false.
void ServerAcquire_Release(bool send) {
  if (S().keepServerOnLeave) {
    RemoveLocalPlayers();
  } else if (send && AddressSet()) {
    SendPlain(DSPRE_RELEASE);
  }
  ServerAcquire_ClearServer();
}

void ServerAcquire_ClearServer() {
  if (S().link != ServerLinkState::None && AddressSet()) {
    // Gives a message queued just before, such as the release, a turn in the reliable layer before
    // the peer is dropped.
    Net().reliableFrame();
    Net().dropPeer(S().server.address);
    Net().releaseAddresses(KeyId(S().server));
  }
  S().server = {};
  S().link = ServerLinkState::None;
}

void ServerAcquire_Reset() {
  // A host gives back a server it holds or is asking for. Others only drop their address, and a
  // search without an address yet is finished through the party.
  if (IsHost() && (S().stage == ServerAcquireStage::Requesting || Acquired())) {
    if (S().keepServerOnLeave) {
      ServerAcquire_Release(true);
    } else {
      SendPlain(DSPRE_RELEASE);
      ServerAcquire_ClearServer();
    }
  } else if (AddressSet()) {
    ServerAcquire_ClearServer();
  } else if (ServerAcquire_IsSearching() && Party().finishServerSearches) {
    Party().finishServerSearches();
  }
  // Must come before the wipe, which would lose the handles.
  FreeDeliveries();
  S() = {};
}

// The argument must not be the reference from ServerAcquire_GetServerInfo: the reset clears that
// record before it is copied.
void ServerAcquire_FollowServer(const AcquiredServer& server) {
  const bool same = std::memcmp(server.hostInfo, S().server.hostInfo, SERVER_ACQUIRE_HOST_INFO_SIZE) == 0;
  // A repeated call for the same server must not restart a claim under way or a ready link.
  if (same && (S().stage == ServerAcquireStage::Following ||
               (AddressSet() && Net().addressState(S().server.address) == 1))) {
    return;
  }
  ServerAcquire_Reset();
  S().stage = ServerAcquireStage::Following;
  S().server = server;
  // The sender's address has no use here; CreateAddress makes one from the host info.
  S().server.address = {};
  S().link = ServerLinkState::Assigned;
  CreateAddress();
}

void ServerAcquire_SendReservation(int) {
  // Leaves stage Done at the end, so a second call before the match ends sends nothing.
  if (S().stage != ServerAcquireStage::Done || S().link != ServerLinkState::Confirmed) return;
  DspreWriter w(DSPRE_RESERVE);
  int playlistId = 0, playlistNumber = 0;
  char map[64] = "";
  if (Party().reserveInfo) Party().reserveInfo(&playlistId, &playlistNumber, map, sizeof(map));
  MSG_WriteByte(&w.msg, playlistId);
  MSG_WriteByte(&w.msg, playlistNumber);
  MSG_WriteByte(&w.msg, Party().hostSlot ? Party().hostSlot() : 0);
  MSG_WriteString(&w.msg, map);
  // When the party does not use an acquired server, every slot is marked as sent below, empty ones
  // included.
  const bool all = !UsesAcquiredServer();
  int count = 0;
  for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
    // The count precedes the blocks in the message, so this test and the one in the next loop must
    // stay the same.
    if (SlotUsed(slot) && S().slotState[slot] >= SERVER_SLOT_PENDING) count++;
  }
  MSG_WriteByte(&w.msg, count);
  for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
    if (SlotUsed(slot) && S().slotState[slot] >= SERVER_SLOT_PENDING) WritePlayerBlock(&w.msg, slot);
  }
  Send(w);
  for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
    if (all || (SlotUsed(slot) && S().slotState[slot] >= SERVER_SLOT_PENDING)) S().slotState[slot] = SERVER_SLOT_SENT;
  }
  S().stage = ServerAcquireStage::Reserved;
}

void ServerAcquire_MatchEnded() {
  // Back to Done with the link untouched, so the same server can be reserved for another match.
  S().stage = ServerAcquireStage::Done;
  // The server is busy ending the match: the next keep-alive and the silence count wait.
  S().lastKeepAliveSent = S().lastHeard = Now() + SERVER_ACQUIRE_MATCH_ENDED_GRACE_MS;
  FreeDeliveries();
  const bool all = !UsesAcquiredServer();
  for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
    // Reserved slots fall back to pending, which puts them into the next reservation.
    if (all || (SlotUsed(slot) && S().slotState[slot] >= SERVER_SLOT_PENDING)) S().slotState[slot] = SERVER_SLOT_PENDING;
  }
  S().snapshotFlagA = S().snapshotFlagB = 0;
}

void ServerAcquire_MarkSlotPending(int slot) {
  if (slot < 0 || slot >= SERVER_ACQUIRE_SLOTS) return;
  if (IsHost() && !SlotUsed(slot)) return;
  // Only an empty slot becomes pending; one already sent or admitted is not set back.
  if (S().slotState[slot] != SERVER_SLOT_NONE) return;
  S().slotState[slot] = SERVER_SLOT_PENDING;
  // During a match the common reservation is long gone, so the player gets one of their own. A
  // member not present yet stays pending until ServerAcquire_OnMemberPresent.
  if (IsHost() && S().stage == ServerAcquireStage::InMatch && MemberPresent(slot)) {
    SendPlayerReserve(slot);
    S().slotState[slot] = SERVER_SLOT_SENT;
  }
}

void ServerAcquire_OnMemberPresent(int, int slot) {
  if (slot < 0 || slot >= SERVER_ACQUIRE_SLOTS || !IsHost()) return;
  // Before the reservation is sent nothing is needed here, as it will carry the pending slot
  // itself.
  if (!StageIn(ServerAcquireStage::Reserved, ServerAcquireStage::InMatch) || S().slotState[slot] != SERVER_SLOT_PENDING) return;
  SendPlayerReserve(slot);
  S().slotState[slot] = SERVER_SLOT_SENT;
}

void ServerAcquire_SlotReleased(int slot) {
  if (slot < 0 || slot >= SERVER_ACQUIRE_SLOTS) return;
  S().slotState[slot] = SERVER_SLOT_NONE;
  // The slot is freed in any case, but the member is only removed during a match and if present.
  if (!MemberPresent(slot) || S().stage != ServerAcquireStage::InMatch) return;
  if (IsHost()) {
    if (Party().removeMember) Party().removeMember(slot, SERVER_LEFT_REMOVED, "server notified");
  } else if (Party().memberGone) {
    Party().memberGone(slot);
  }
}

bool ServerAcquire_OnHostChanged(int, int newHostSlot) {
  if (!S().handoverSent && S().link != ServerLinkState::None) {
    // The local player takes over as host in mid-match, so the server must outlive the old party.
    if (S().stage == ServerAcquireStage::InMatch && newHostSlot == LocalSlot() && IsLoopback(newHostSlot)) {
      S().keepServerOnLeave = 1;
    }
    DspreWriter w(DSPRE_HOST_CHANGED);
    MSG_WriteBits(&w.msg, static_cast<uint32_t>(MigrationRound()), 2);
    MSG_WriteLong(&w.msg, static_cast<int32_t>(S().server.serverToken));
    MSG_WriteByte(&w.msg, newHostSlot);
    Send(w);
    S().handoverSent = 1;
  }
  // True means the server is not being kept.
  return !S().keepServerOnLeave;
}

void ServerAcquire_OnPartyStop(int) {
  S().handoverSent = 0;
  if (!IsHost()) return;
  S().keepServerOnLeave = 1;
  if (S().stage == ServerAcquireStage::InMatch) return;
  if (S().stage == ServerAcquireStage::Reserved) {
    // Cleared again because ServerAcquire_Release would otherwise report only the local player as
    // gone and leave the reservation standing.
    S().keepServerOnLeave = 0;
    ServerAcquire_Release(true);
    return;
  }
  DspreWriter w(DSPRE_HOST_LEAVING);
  MSG_WriteBits(&w.msg, static_cast<uint32_t>(MigrationRound()), 2);
  Send(w);
}

void ServerAcquire_OnBecameHost(int, int slot) {
  // Somebody else became host: following the reservations is no longer this player's task.
  if (LocalSlot() != slot) {
    FreeDeliveries();
    return;
  }
  // Outside a match the new host starts from Done, even if the old one had reserved, and can send
  // its own reservation.
  if (S().stage != ServerAcquireStage::InMatch) ConfirmNow();
  for (int i = 0; i < SERVER_ACQUIRE_SLOTS; i++) {
    // Players lost during the host change still hold places on the server; these are given back.
    if (S().slotState[i] >= SERVER_SLOT_PENDING && !SlotUsed(i)) {
      SendPlayerLeft(i, SERVER_LEFT_AFTER_HOST_CHANGE, "");
      S().slotState[i] = SERVER_SLOT_NONE;
    }
  }
}

void ServerAcquire_ClearKeepServer() { S().keepServerOnLeave = 0; }

void ServerAcquire_PlayerLeft(int, int slot, int reason) {
  if (slot < 0 || slot >= SERVER_ACQUIRE_SLOTS || !SlotUsed(slot) || !UsesAcquiredServer()) return;
  SendPlayerLeft(slot, reason, "");
  S().slotState[slot] = SERVER_SLOT_NONE;
}

void ServerAcquire_OnMemberRemoved(int, int slot, const char* text) {
  if (slot < 0 || slot >= SERVER_ACQUIRE_SLOTS || !SlotUsed(slot) || !UsesAcquiredServer()) return;
  // Once slots are reserved this path stays silent; ServerAcquire_PlayerLeft reports at any stage.
  if (StageIn(ServerAcquireStage::Reserved, ServerAcquireStage::InMatch)) return;
  SendPlayerLeft(slot, SERVER_LEFT_REMOVED, text);
  S().slotState[slot] = SERVER_SLOT_NONE;
}

void ServerAcquire_SendLocalMembers(int) {
  DspreWriter w(DSPRE_LOCAL_MEMBERS);
  MSG_WriteByte(&w.msg, LocalSlot());
  MSG_WriteByte(&w.msg, DSPRE_NO_SECOND_PLAYER);
  Send(w);
}

void ServerAcquire_TakeThreadResults() {
  bool a = false, b = false;
  // The same pair of flags as in DSPRE_LOBBY_FLAGS, fetched from the party; false from the hook
  // leaves the old values.
  if (!Party().takeLobbyFlags || !Party().takeLobbyFlags(&a, &b)) return;
  s_acquire.attributeFlagA = a;
  s_acquire.attributeFlagB = b;
  if (Party().setAttributeFlags) Party().setAttributeFlags(a, b);
}

// True before an attempt and after its end, but not while one is running.
bool ServerAcquire_IsIdle() {
  return S().stage == ServerAcquireStage::Idle || StageIn(ServerAcquireStage::Done, ServerAcquireStage::InMatch);
}
// Also true after a failure; ServerAcquire_IsAcquired tells success.
bool ServerAcquire_IsComplete() { return StageIn(ServerAcquireStage::Done, ServerAcquireStage::InMatch); }
bool ServerAcquire_IsAcquired() { return Acquired(); }
bool ServerAcquire_IsSearching() { return StageIn(ServerAcquireStage::Searching, ServerAcquireStage::Requesting); }
bool ServerAcquire_IsReservedOrInMatch() { return StageIn(ServerAcquireStage::Reserved, ServerAcquireStage::InMatch); }
bool ServerAcquire_IsInMatch() { return S().stage == ServerAcquireStage::InMatch; }
bool ServerAcquire_IsNotInMatch() { return !ServerAcquire_IsInMatch(); }
uint32_t ServerAcquire_GetError() { return S().error; }
const AcquiredServer& ServerAcquire_GetServerInfo() { return S().server; }
const NetAdr& ServerAcquire_GetServerAddress() { return S().server.address; }
uint32_t ServerAcquire_GetServerId() { return S().server.serverId; }
uint32_t ServerAcquire_GetServerToken() { return S().server.serverToken; }
int ServerAcquire_GetDataCentreId() { return Party().lobbyDataCentreId ? Party().lobbyDataCentreId() : 0; }
bool ServerAcquire_IsLobbyHost() { return IsHost(); }
bool ServerAcquire_GetKeepServerOnLeave() { return S().keepServerOnLeave != 0; }
bool ServerAcquire_GetSnapshotFlagA() { return S().snapshotFlagA != 0; }
bool ServerAcquire_GetSnapshotFlagB() { return S().snapshotFlagB != 0; }
void ServerAcquire_SetSnapshotFlags(bool flagA, bool flagB) {
  S().snapshotFlagA = flagA;
  S().snapshotFlagB = flagB;
}

// These checks hold nobody back when no acquired server is used. This one also passes for members,
// since only the host waits on it.
bool SlotAtLeastConfirmed(int slot) {
  if (!UsesAcquiredServer() || !IsHost()) return true;
  return slot >= 0 && slot < SERVER_ACQUIRE_SLOTS && S().slotState[slot] >= SERVER_SLOT_CONFIRMED;
}
bool SlotAdmitted(int slot) {
  if (!UsesAcquiredServer()) return true;
  return slot >= 0 && slot < SERVER_ACQUIRE_SLOTS && S().slotState[slot] >= SERVER_SLOT_ADMITTED;
}
bool SlotKnown(int slot) {
  if (!UsesAcquiredServer()) return true;
  return slot >= 0 && slot < SERVER_ACQUIRE_SLOTS && SlotUsed(slot) && S().slotState[slot] >= SERVER_SLOT_PENDING;
}
// Settled means the reservation was sent and no delivery is outstanding: it was answered, or was
// never tracked.
bool SlotReservedSettled(int slot) {
  if (!UsesAcquiredServer()) return true;
  return slot >= 0 && slot < SERVER_ACQUIRE_SLOTS && S().slotState[slot] >= SERVER_SLOT_SENT && S().slotDelivery[slot] == 0;
}

ServerAcquireStage ServerAcquire_GetStage() { return S().stage; }
ServerLinkState ServerAcquire_GetLink() { return S().link; }
uint32_t ServerAcquire_GetSlotState(int slot) {
  return slot >= 0 && slot < SERVER_ACQUIRE_SLOTS ? S().slotState[slot] : SERVER_SLOT_NONE;
}
uint32_t ServerAcquire_GetLastKeepAliveSent() { return S().lastKeepAliveSent; }
uint32_t ServerAcquire_GetLastHeard() { return S().lastHeard; }
