/*
 * Joins a host's session by running the single record s_join through a table of states.
 * PartyJoin_Start resolves the host; PartyJoin_Frame then takes the record through latency probe,
 * join request, member join and commit, until PartyJoin_Complete hands the session to the target
 * party. The message handlers mostly just store answers in the record, which the state functions
 * read on a later pass. An error is errorText being set: from then on the frame runs the fail
 * functions, which inform the party where there is one and then clean up. Joins made as a party
 * also exchange answers in two phases, before and after the commit.
 */
#include "online/party/party_join.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/party.h"
#include "online/party/party_content_version.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_messages.h"
#include "online/party/party_voice.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// Static storage starts zeroed, and state 0 is PARTY_JOIN_IDLE, so no join is active until one is
// started. The record's errorText points at string literals, so clearing the record frees nothing.
PartyJoinRecord s_join;

// The first two are in milliseconds: the limit on waiting for tracked sends to party members, and
// the gap between repeated lobby requests. The third is passed to Session_Leave.
constexpr int PARTY_JOIN_MEMBER_WAIT = 6000;
constexpr int PARTY_JOIN_LOBBY_REQUEST_INTERVAL = 300;
constexpr int PARTY_JOIN_LEAVE_LINGER = 5000;

// The fallback applies only when the setting is not registered. A registered value is returned as
// it stands, zero or negative included, so the state functions turn timeouts below 1 into 0
// themselves.
int IntSetting(const char* name, int fallback) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  return d ? Dvar_GetInt(d) : fallback;
}
int ConnectAttempts() { return IntSetting("pt_connectAttempts", 22); }
int ConnectTimeout() { return IntSetting("pt_connectTimeout", 1000); }
int QosTimeout() { return IntSetting("pt_qosTimeout", 15000); }

// One local client on this platform.
int Source(const PartyJoinRecord*) { return NET_SourceForLocalClient(0); }

// Instance 1 is the party record and every other value gives the lobby party. That includes the 2
// set by PartyAtomic_AcceptInviteMP_1, which stays until Party_HandleAccept stores the instance
// that really answered.
PartyData* TargetParty(const PartyJoinRecord* r) {
  return r->targetInstance == 1 ? Party_GetPartyRecord() : Party_GetLobbyParty();
}

// Wipes the record to idle but carries hostGameMode across, so the mode learned from the host
// outlives the join. Pending send handles are not released here; the record just forgets them.
void ClearKeepingGameMode(PartyJoinRecord* r) {
  const uint32_t mode = r->hostGameMode;
  std::memset(r, 0, sizeof(*r));
  r->hostGameMode = mode;
}

// Cancels an unfinished send before freeing its handle, then zeroes the entry, which also clears
// inUse so that later loops skip it.
void ReleaseEntry(PartyJoinPendingMember* e) {
  if (e->sendHandle) {
    NET_ReliableCancelHandle(e->sendHandle);
    NET_ReliableFreeHandle(&e->sendHandle);
  }
  std::memset(e, 0, sizeof(*e));
}

bool MemberStillPresent(const PartyJoinRecord* r, const PartyJoinPendingMember& e) {
  return r->party && Party_FindPresentMemberByXuid(r->party, e.xuid) >= 0;
}

// A party message: the digit of the party instance it is for and the name, then the writer's.
// The buffer is the message's own, so a sender may keep several at once.
struct PartyMessage {
  uint8_t buffer[4096];
  NetMsg msg;
  PartyMessage(uint32_t instance, const char* name) {
    MSG_Init(&msg, buffer, sizeof(buffer));
    char head[48];
    // The instance digit is joined straight to the name: instance 1 with "pa_memberjoin" gives
    // "1pa_memberjoin".
    std::snprintf(head, sizeof(head), "%u%s", instance, name);
    MSG_WriteString(&msg, head);
  }
  // msg is set up over this object's own buffer, so a copied message would still point into the
  // original's storage.
  PartyMessage(const PartyMessage&) = delete;
  PartyMessage& operator=(const PartyMessage&) = delete;
};

// A message to the host of the party being joined.
struct JoinMessage : PartyMessage {
  JoinMessage(const PartyJoinRecord* r, const char* name) : PartyMessage(r->targetInstance, name) {}
};

// Sent out of band, with no handle to follow. Delivery is covered by the wait states, which go
// back and send again when their deadline passes.
void SendToHost(const PartyJoinRecord* r, const JoinMessage& m) {
  NET_OutOfBandData(Source(r), r->hostAddress, m.msg.data, m.msg.cursize);
}

// The host's key id and the join ticket, which the host checks before anything else.
void WriteKeyAndTicket(NetMsg* msg, const PartyJoinRecord* r) {
  // Key id first, then ticket: PartyJoin_ReadTicket reads them back in this order and with these
  // sizes, so the two functions must change together.
  MSG_WriteData(msg, r->hostInfo.keyId, PARTY_KEY_ID_SIZE);
  MSG_WriteData(msg, r->ticket.text, sizeof(r->ticket.text));
}

// Whether a pending entry is a member still in the own party; one that has left is released.
bool KeepPending(PartyJoinRecord* r, PartyJoinPendingMember& e) {
  if (!e.inUse) return false;
  if (MemberStillPresent(r, e)) return true;
  // The entry is zeroed in place and not removed, so callers can use this as a filter while they
  // loop over the pending array.
  ReleaseEntry(&e);
  return false;
}

// The fields have no tags, so their order and widths are the message format and a change here must
// be matched by the reader. The group part is a count followed by one byte per group, the number
// of members present as counted by PartyJoin_SetPartyGroups.
void PartyJoin_SendJoinRequest(PartyJoinRecord* r) {
  JoinMessage m(r, "pa_joinrequest");
  uint32_t stamp = 0, checksum = 0;
  Party_GetContentStamps(&stamp, &checksum);
  MSG_WriteLong(&m.msg, static_cast<int32_t>(stamp));
  MSG_WriteLong(&m.msg, 0);
  MSG_WriteLong(&m.msg, static_cast<int32_t>(checksum));
  MSG_WriteInt64(&m.msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(r->controller))));
  MSG_WriteByte(&m.msg, static_cast<int>(r->kind));
  MSG_WriteLong(&m.msg, 0);
  MSG_WriteLong(&m.msg, IntSetting("playlist", 0));
  MSG_WriteByte(&m.msg, r->partyMemberCount);
  MSG_WriteByte(&m.msg, r->groupCount);
  for (int i = 0; i < r->groupCount && i < PARTY_MEMBER_SLOTS; ++i) MSG_WriteByte(&m.msg, r->groupJoined[i]);
  MSG_WriteBit(&m.msg, r->skillUnenforced & 1);
  MSG_WriteByte(&m.msg, 0);
  MSG_WriteShort(&m.msg, 0);
  const char* password = Dvar_GetStringByHash(Dvar_HashName("party_joinPassword"));
  MSG_WriteString(&m.msg, password ? password : "");
  SendToHost(r, m);
}

// Does nothing once the host has confirmed the join. That can happen when the confirmation arrives
// after a timeout has sent the state back to PARTY_JOIN_MEMBER_REQUEST; the caller still moves on
// to the wait state, which then sees joined and proceeds.
void PartyJoin_SendMemberJoin(PartyJoinRecord* r) {
  if (r->joined) return;
  PartyData* target = TargetParty(r);
  target->localVote = 0;
  JoinMessage m(r, "pa_memberjoin");
  WriteKeyAndTicket(&m.msg, r);
  MSG_WriteInt64(&m.msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(r->controller))));
  const uint8_t* own = Live_IsSystemLink() ? NET_GetOwnPeerAddress() : NET_GetOwnAddressInfo();
  // Zero-filled first, so a block of the same size is sent even when there is no own address yet.
  uint8_t address[PARTY_HOST_INFO_SIZE] = {};
  if (own) std::memcpy(address, own, sizeof(address));
  MSG_WriteData(&m.msg, address, sizeof(address));
  MSG_WriteBits(&m.msg, static_cast<uint32_t>(Live_GetNatType()) & 3, 2);
  MSG_WriteByte(&m.msg, static_cast<int>(r->kind));
  PartyMemberInfo info;
  Party_BuildLocalMemberInfo(target, static_cast<int>(r->controller), &info);
  Party_WriteMemberInfo(&m.msg, &info, true);
  // This platform has no peer-authentication tickets.
  MSG_WriteShort(&m.msg, 0);
  SendToHost(r, m);
}

void PartyJoin_SendMemberCommit(PartyJoinRecord* r) {
  JoinMessage m(r, "pa_membercommit");
  MSG_WriteInt64(&m.msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(r->controller))));
  const uint64_t partyId = Party_GetPartyId();
  MSG_WriteData(&m.msg, &partyId, sizeof(partyId));
  SendToHost(r, m);
}

// Reports this client's outcome to its own party's host. The phase byte comes from the current
// state, 0 before PARTY_JOIN_COMMIT and 1 from there on, so callers must send before they move the
// record to a state on the other side of that line. Without a party there is nobody to tell.
void PartyJoin_SendMemberJoinResponse(PartyJoinRecord* r, uint32_t code) {
  if (!r->party) return;
  // Behind the own party's digit: the answer goes to the own party's host.
  PartyMessage m(r->party->instance, "pa_memberjoinresponse");
  WriteKeyAndTicket(&m.msg, r);
  MSG_WriteByte(&m.msg, r->state >= PARTY_JOIN_COMMIT ? 1 : 0);
  MSG_WriteInt64(&m.msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(r->controller))));
  MSG_WriteLong(&m.msg, static_cast<int32_t>(code));
  NET_ReliableSendMsg(r->party->hostAddress, &m.msg, Source(r));
}

// Sends the party host's verdict to the pending members. With track set, each entry keeps a handle
// that PartyJoin_ActionSendsDone polls later; a cancel passes false because the record is wiped
// straight afterwards and nothing would be left to poll. As in PartyJoin_SendMemberJoinResponse,
// the phase is taken from the state at the time of the call.
void PartyJoin_SendActionResponses(PartyJoinRecord* r, uint32_t code, bool track) {
  if (!r->party) return;
  const int phase = r->state >= PARTY_JOIN_COMMIT ? 1 : 0;
  for (PartyJoinPendingMember& e : r->pending) {
    if (!KeepPending(r, e)) continue;
    // KeepPending has just found this member present, so the slot is a real index and not the
    // negative "not found" result.
    const int slot = Party_FindPresentMemberByXuid(r->party, e.xuid);
    NetAdr to{};
    Session_GetMemberAddress(&to, r->party->session, slot);
    // A member at a local address is this machine itself and needs no message.
    if (NET_IsLocalAddress(to)) continue;
    PartyMessage m(r->party->instance, "pa_actionresponse");
    WriteKeyAndTicket(&m.msg, r);
    MSG_WriteByte(&m.msg, phase);
    MSG_WriteLong(&m.msg, static_cast<int32_t>(code));
    if (track) {
      // The entry holds one handle, so the one from an earlier phase is freed before the new send
      // overwrites it.
      if (e.sendHandle) NET_ReliableFreeHandle(&e.sendHandle);
      NET_ReliableSendMsgWithHandle(to, &m.msg, &e.sendHandle, Source(r));
    } else {
      NET_ReliableSendMsg(to, &m.msg, Source(r));
    }
  }
}

// True once no tracked send is still pending; entries without a handle count as finished. It
// reports the end of the sends and not their success. A deadline of 0 means no time limit here, so
// the wait then lasts until the reliable layer settles each send.
bool PartyJoin_ActionSendsDone(uint32_t now, PartyJoinRecord* r) {
  bool pending = false;
  for (PartyJoinPendingMember& e : r->pending) {
    if (!KeepPending(r, e) || !e.sendHandle) continue;
    if (NET_ReliableGetHandleState(e.sendHandle) == NET_RELIABLE_PENDING) {
      if (r->deadline >= 1 && static_cast<int32_t>(now - static_cast<uint32_t>(r->deadline)) >= 0) {
        // Past the deadline the send is given up and counted as done, so one silent member cannot
        // hold up the rest.
        NET_ReliableCancelHandle(e.sendHandle);
        NET_ReliableFreeHandle(&e.sendHandle);
      } else {
        pending = true;
      }
    } else {
      NET_ReliableFreeHandle(&e.sendHandle);
    }
  }
  return !pending;
}

// Asks the pending members to join the same lobby, passing on the ticket and host info they need
// for it. These sends are unreliable, so they are repeated at most every 300 ms, and a member is
// left out once its phase 0 answer is in.
void PartyJoin_SendJoinLobbyRequests(uint32_t now, PartyJoinRecord* r) {
  if (static_cast<int32_t>(now - static_cast<uint32_t>(r->lobbyRequestTime)) < 0 || !r->party) return;
  r->lobbyRequestTime = static_cast<int32_t>(now + PARTY_JOIN_LOBBY_REQUEST_INTERVAL);
  for (PartyJoinPendingMember& e : r->pending) {
    if (!KeepPending(r, e) || e.phaseAnswer[0]) continue;
    NetAdr to{};
    Session_GetMemberAddress(&to, r->party->session, Party_FindPresentMemberByXuid(r->party, e.xuid));
    PartyMessage m(r->party->instance, "pa_joinlobbyrequest");
    MSG_WriteData(&m.msg, r->ticket.text, sizeof(r->ticket.text));
    MSG_WriteData(&m.msg, &r->hostInfo, sizeof(r->hostInfo));
    MSG_WriteByte(&m.msg, static_cast<int>(r->publicSlots));
    MSG_WriteByte(&m.msg, static_cast<int>(r->privateSlots));
    MSG_WriteByte(&m.msg, 1);
    NET_OutOfBandData(Source(r), to, m.msg.data, m.msg.cursize);
  }
}

// Takes a snapshot of the party's present members, leaving out the host slot. Members are later
// found by xuid and not by slot, so one who leaves is dropped from the wait by KeepPending. A
// party of one gives no entries, and PartyJoin_CheckMemberResponses then succeeds at once.
void PartyJoin_CollectPartyMembers(PartyJoinRecord* r) {
  std::memset(r->pending, 0, sizeof(r->pending));
  r->lobbyRequestTime = 0;
  if (!r->party) return;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (i == r->party->hostSlot || r->party->members[i].status != PARTYSTATUS_PRESENT) continue;
    r->pending[i].inUse = 1;
    r->pending[i].xuid = r->party->members[i].xuid;
  }
}

// Returns true when the members still present have all answered PARTY_JOIN_ACTION_GO_ON for the
// current phase. A false result means either that an answer is missing or that one was a refusal;
// the refusal also sets the error, which sends the next pass to the fail function.
bool PartyJoin_CheckMemberResponses(PartyJoinRecord* r) {
  const int phase = r->state >= PARTY_JOIN_COMMIT ? 1 : 0;
  bool missing = false;
  for (PartyJoinPendingMember& e : r->pending) {
    if (!KeepPending(r, e)) continue;
    const uint32_t answer = e.phaseAnswer[phase];
    if (answer == 0) {
      missing = true;
    } else if (answer != PARTY_JOIN_ACTION_GO_ON) {
      PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
      return false;
    }
  }
  if (missing) return false;
  // Success has a side effect: the go-ahead is sent here. The caller therefore has to leave its
  // state on true, or the members would be told again on the next pass.
  PartyJoin_SendActionResponses(r, PARTY_JOIN_ACTION_GO_ON, true);
  return true;
}

// 0 the address is still being resolved, 1 usable, 2 unreachable (the error is set).
int HostAddressCheck(PartyJoinRecord* r) {
  const int state = NET_GetAdrState(r->hostAddress);
  if (state == 2) PartyJoin_SetError(r, "EXE_HOSTUNREACH");
  return state;
}

// Does nothing until the deadline has passed, then either spends a retry by going back to
// retryState or fails the join. With 22 retries and a 1000 ms timeout, an unanswered request is
// sent 23 times and fails about 23 seconds after the first. Unlike in PartyJoin_ActionSendsDone, a
// deadline of 0 is compared as a time and does not mean "no limit".
void PartyJoin_CheckDeadline(uint32_t now, uint32_t retryState, PartyJoinRecord* r) {
  if (HostAddressCheck(r) != 1) return;
  // The signed difference keeps the test right across a wrap of the millisecond clock: with now
  // 0xFFFFFF00 and a deadline of 0x100 it is -512, so the deadline is still ahead.
  if (static_cast<int32_t>(now - static_cast<uint32_t>(r->deadline)) < 0) return;
  if (r->retries > 0) {
    r->state = retryState;
    --r->retries;
    r->deadline = 0;
  } else {
    PartyJoin_SetError(r, "EXE_HOSTUNREACH");
  }
}

// Changes state and deadline together, so a deadline from the previous state is not carried over.
// A timeout of 0 or less stores 0.
void SetStateAt(PartyJoinRecord* r, uint32_t state, uint32_t now, int timeoutMs) {
  r->state = state;
  r->deadline = timeoutMs > 0 ? static_cast<int32_t>(now + static_cast<uint32_t>(timeoutMs)) : 0;
}

// Tells the host about leaving, then gives up the join session. hostRegistered is set only when
// PartyJoin_Start obtained a host address, so a join that failed there sends nothing. Must run
// while the record still holds the address, key id and controller.
void PartyJoin_LeaveSession(PartyJoinRecord* r) {
  if (r->hostRegistered) {
    JoinMessage m(r, "pa_dis");
    MSG_WriteInt64(&m.msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(r->controller))));
    MSG_WriteData(&m.msg, r->hostInfo.keyId, PARTY_KEY_ID_SIZE);
    NET_ReliableSendMsg(r->hostAddress, &m.msg, Source(r));
    // The record is cleared behind this: the message goes at once.
    NET_ReliableFrame();
  }
  if (r->joinSession) {
    Session_Leave(r->joinSession, PARTY_JOIN_LEAVE_LINGER);
    Session_Reset(r->joinSession);
  }
}

void PartyJoin_ShowFailure(PartyJoinRecord*, const char* text) {
  Party_Stop(Party_GetLobbyParty());
  Party_Stop(Party_GetPartyRecord());
  Com_ShowErrorMessage(text);
}

// Leaves the session and then reports the failure according to the kind of join. A member
// following its party's host sees a fixed "lost host" text whatever the error was, and a join made
// with the party host shows nothing here, since that host has already been told.
void PartyJoin_CleanUpFailure(PartyJoinRecord* r) {
  PartyJoin_LeaveSession(r);
  // Made idle before the parties are stopped, so a cancel reached from those calls finds nothing
  // to do.
  r->state = 0;
  r->deadline = 0;
  switch (r->kind) {
    case PARTY_JOIN_KIND_SESSION:
    case PARTY_JOIN_KIND_INVITE:
      PartyJoin_ShowFailure(r, r->errorText);
      break;
    case PARTY_JOIN_KIND_FOLLOW_HOST:
      PartyJoin_ShowFailure(r, "@MPUI_PARTY_LOST_HOST");
      break;
    case PARTY_JOIN_KIND_PARTY_TO_LOBBY:
      if (r->refusalCode == 52) {
        // Cleared before the error is raised, because a drop may not return to the caller that
        // would otherwise clear it.
        ClearKeepingGameMode(r);
        Com_Error(ERR_DROP, "PLATFORM_P2PAUTH_INVALID_PLAYER");
      }
      break;
    default:
      break;
  }
}

// The host's state received during the commit becomes the target party's, each reader over
// the copy's own buffer.
void PartyJoin_CopyPartyState(const PartyJoinRecord* r, PartyData* target) {
  target->stateFragments = r->hostPartyState;
  // The assignment above also copied the data pointers, which still lead into the join record.
  // That record is zeroed right after completion, so they have to be moved to the target's
  // buffers.
  for (int i = 0; i < PARTY_STATE_FRAGMENTS; ++i) target->stateFragments.readers[i].data = target->stateFragments.buffers[i];
}

// Turns the finished join into the target party's state. The order matters: the session contents
// are copied before the join session is reset, and host address and slot counts are in place
// before Party_TakeJoinedState runs. The caller clears the record afterwards.
void PartyJoin_Complete(PartyJoinRecord* r, uint32_t now) {
  PartyData* target = TargetParty(r);
  PartyData* other = target == Party_GetLobbyParty() ? Party_GetPartyRecord() : Party_GetLobbyParty();
  PartyJoin_CopyPartyState(r, target);
  Session_CopyContents(r->joinSession, target->session);
  Session_Reset(r->joinSession);
  target->hostAddress = r->hostAddress;
  target->hostSlot = -1;
  target->publicSlots = r->publicSlots;
  target->privateSlots = r->privateSlots;
  target->lastHostMessageTime = now;
  // The join counts as over from here, so a cancel triggered by the calls below returns without
  // leaving the session just handed over.
  r->state = 0;
  r->deadline = 0;
  const PartyLocalClientRef ref = Party_GetLocalClientRef(target, static_cast<int>(r->controller));
  Party_TakeJoinedState(target, &ref, r->hostAddress);
  // The launch modes a join may move to: of ids 1 and 2, only 2.
  const bool modeChanged = r->hostGameMode != Com_GetGameModeId();
  if (modeChanged && r->hostGameMode != 2) {
    PartyJoin_ShowFailure(r, "XBOXLIVE_CANTJOINSESSION");
    return;
  }
  Party_StopLobbyPhase(other);
  // The mutes set in the other party's session are carried over, so they still hold in the joined
  // one.
  Voice_CopyMutes(other->session, target->session);
  // Saved and put back around Party_StartLobby, so the target keeps the value it had before that
  // call.
  const uint32_t lobbyState = target->lobbyState;
  Party_StartLobby(target, static_cast<int>(r->controller), true);
  target->lobbyState = lobbyState;
  target->running = 1;
  PartyJoin_OpenLobbyMenu(r->targetInstance, modeChanged);
}


// The states' updates.
void UpdateRequest(uint32_t now, PartyJoinRecord* r) {
  const int connectTimeout = ConnectTimeout() < 1 ? 0 : ConnectTimeout();
  // While the password is being asked for (state 1) the record rests here and sends nothing. If
  // the refusal came in during PARTY_JOIN_WAIT_REPLY, the deadline there first costs one retry and
  // leads back to this state.
  if (HostAddressCheck(r) != 1 || r->passwordState == 1) return;
  PartyJoin_SendJoinRequest(r);
  SetStateAt(r, PARTY_JOIN_WAIT_REPLY, now, connectTimeout);
}

void UpdateWaitReply(uint32_t now, PartyJoinRecord* r) {
  PartyJoin_CheckDeadline(now, PARTY_JOIN_REQUEST, r);
}

void UpdateQosStart(uint32_t now, PartyJoinRecord* r) {
  if (HostAddressCheck(r) != 1) return;
  // A single host is probed, so its result is read at index 0 in UpdateQosWait.
  if (!QosProbe_Start(&r->hostInfo, 1)) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
    return;
  }
  SetStateAt(r, PARTY_JOIN_QOS_WAIT, now, QosTimeout() < 1 ? 0 : QosTimeout());
}

void UpdateQosWait(uint32_t now, PartyJoinRecord* r) {
  const int connectTimeout = ConnectTimeout() < 1 ? 0 : ConnectTimeout();
  if (QosProbe_IsIdle()) {
    if (QosProbe_HasResult(0)) {
      r->hostLatency = static_cast<uint32_t>(QosProbe_GetLatencyMs(0));
      // The retry budget is filled here and then shared by the request, member join and commit
      // steps; moving from one to the next does not refill it.
      r->retries = ConnectAttempts();
      SetStateAt(r, PARTY_JOIN_REQUEST, now, connectTimeout);
    } else {
      PartyJoin_SetError(r, "EXE_HOSTUNREACH");
    }
  }
  // Both checks are needed: a finished probe has already moved the state on or set an error, and
  // the deadline must not override that outcome.
  if (r->state == PARTY_JOIN_QOS_WAIT && !r->errorText) PartyJoin_CheckDeadline(now, PARTY_JOIN_QOS_WAIT, r);
}

void UpdateMemberRequest(uint32_t now, PartyJoinRecord* r) {
  const int connectTimeout = ConnectTimeout() < 1 ? 0 : ConnectTimeout();
  // Nothing has been reported to the party host yet, so an answer that is already here is not a
  // reply to this client, and the join ends whatever its code.
  if (r->partyHostAnswer[0]) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
    return;
  }
  if (HostAddressCheck(r) != 1) return;
  PartyJoin_SendMemberJoin(r);
  SetStateAt(r, PARTY_JOIN_WAIT_MEMBER_ACCEPT, now, connectTimeout);
}

void UpdateWaitMemberAccept(uint32_t now, PartyJoinRecord* r) {
  if (r->partyHostAnswer[0]) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
  } else if (!r->joined) {
    PartyJoin_CheckDeadline(now, PARTY_JOIN_MEMBER_REQUEST, r);
  } else {
    SetStateAt(r, PARTY_JOIN_ACCEPTED, now, 0);
  }
}

// The point where the kinds of join part. With a party host, this client reports success and waits
// for the verdict; a party host taking its party along collects its members' answers; the rest go
// straight to the commit.
void UpdateAccepted(uint32_t now, PartyJoinRecord* r) {
  if (r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST) {
    if (r->partyHostAnswer[0]) {
      PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
      return;
    }
    PartyJoin_SendMemberJoinResponse(r, PARTY_JOIN_ACTION_GO_ON);
    SetStateAt(r, PARTY_JOIN_WAIT_RESPONSE, now, 0);
  } else if (r->kind == PARTY_JOIN_KIND_PARTY_TO_LOBBY) {
    PartyJoin_CollectPartyMembers(r);
    SetStateAt(r, PARTY_JOIN_LOBBY_REQUEST, now, 0);
  } else {
    SetStateAt(r, PARTY_JOIN_COMMIT, now, 0);
  }
}

// Serves both wait states of a join with a party host. In PARTY_JOIN_WAIT_RESPONSE it reads answer
// 0 and goes on to the commit; in PARTY_JOIN_WAIT_COMMIT_RESPONSE it reads answer 1 and goes on to
// completion. It sets no time limit of its own.
void UpdateWaitResponse(uint32_t now, PartyJoinRecord* r) {
  const uint32_t answer = r->partyHostAnswer[r->state >= PARTY_JOIN_COMMIT ? 1 : 0];
  if (answer == 0) return;
  if (answer != PARTY_JOIN_ACTION_GO_ON) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
    return;
  }
  SetStateAt(r, r->state == PARTY_JOIN_WAIT_RESPONSE ? PARTY_JOIN_COMMIT : PARTY_JOIN_DONE, now, 0);
}

void UpdateLobbyRequest(uint32_t now, PartyJoinRecord* r) {
  PartyJoin_SendJoinLobbyRequests(now, r);
  if (PartyJoin_CheckMemberResponses(r)) SetStateAt(r, PARTY_JOIN_WAIT_LOBBY_RESPONSE, now, 0);
}

void UpdateWaitLobbyResponse(uint32_t now, PartyJoinRecord* r) {
  if (PartyJoin_ActionSendsDone(now, r)) SetStateAt(r, PARTY_JOIN_COMMIT, now, 0);
}

// Sends the commit, and sends it again whenever UpdateWaitCommit times out with retries left.
// State fragments received in the meantime stay in the record, so a repeat does not start the
// transfer over.
void UpdateCommit(uint32_t now, PartyJoinRecord* r) {
  const int connectTimeout = ConnectTimeout() < 1 ? 0 : ConnectTimeout();
  if (HostAddressCheck(r) != 1) return;
  if (r->partyHostAnswer[1]) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
    return;
  }
  PartyJoin_SendMemberCommit(r);
  SetStateAt(r, PARTY_JOIN_WAIT_COMMIT, now, connectTimeout);
}

void UpdateWaitCommit(uint32_t now, PartyJoinRecord* r) {
  if (HostAddressCheck(r) != 1) return;
  if (r->partyHostAnswer[1]) {
    PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
  } else if (Party_StateFragmentsComplete(&r->hostPartyState) && r->partyStateReceived) {
    SetStateAt(r, PARTY_JOIN_COMMITTED, now, 0);
  } else {
    PartyJoin_CheckDeadline(now, PARTY_JOIN_COMMIT, r);
  }
}

// The host's side is finished; the same three-way split as in UpdateAccepted now runs the second
// phase of answers, or skips it for a join without one.
void UpdateCommitted(uint32_t now, PartyJoinRecord* r) {
  if (HostAddressCheck(r) != 1) return;
  if (r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST) {
    if (r->partyHostAnswer[1]) {
      PartyJoin_SetError(r, "XBOXLIVE_CANTJOINSESSION");
      return;
    }
    PartyJoin_SendMemberJoinResponse(r, PARTY_JOIN_ACTION_GO_ON);
    SetStateAt(r, PARTY_JOIN_WAIT_COMMIT_RESPONSE, now, 0);
  } else if (r->kind == PARTY_JOIN_KIND_PARTY_TO_LOBBY) {
    SetStateAt(r, PARTY_JOIN_LOBBY_COMMIT, now, 0);
  } else {
    SetStateAt(r, PARTY_JOIN_DONE, now, 0);
  }
}

// Waits for the members' phase 1 answers and sends them no request of its own. The 6000 ms limit
// starts only afterwards and covers the go-ahead sends, not this wait.
void UpdateLobbyCommit(uint32_t now, PartyJoinRecord* r) {
  if (PartyJoin_CheckMemberResponses(r)) SetStateAt(r, PARTY_JOIN_WAIT_LOBBY_COMMIT, now, PARTY_JOIN_MEMBER_WAIT);
}

void UpdateWaitLobbyCommit(uint32_t now, PartyJoinRecord* r) {
  if (PartyJoin_ActionSendsDone(now, r)) SetStateAt(r, PARTY_JOIN_DONE, now, 0);
}

// Completion sets the state to idle itself; the wipe afterwards drops the ticket, the answers and
// the received party state.
void UpdateDone(uint32_t now, PartyJoinRecord* r) {
  PartyJoin_Complete(r, now);
  ClearKeepingGameMode(r);
}

// The failure handlers: the join-with-a-party-host kinds tell that host first.
void FailBeforeCommit(uint32_t, PartyJoinRecord* r) {
  // The error stays set, so the next pass runs FailAnswer for PARTY_JOIN_WAIT_RESPONSE and reaches
  // PARTY_JOIN_FAILED within the same frame, without waiting for the party host.
  if (r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST) {
    PartyJoin_SendMemberJoinResponse(r, PARTY_JOIN_ACTION_FAILED);
    r->state = PARTY_JOIN_WAIT_RESPONSE;
  } else {
    r->state = PARTY_JOIN_FAILED;
  }
}

void FailAnswer(uint32_t, PartyJoinRecord* r) { r->state = PARTY_JOIN_FAILED; }

void FailLobbyRequest(uint32_t now, PartyJoinRecord* r) {
  // Sent before the state changes, then given up to 6000 ms to arrive. FailWaitingSends holds the
  // cleanup back until then, as clearing the record would lose the handles.
  PartyJoin_SendActionResponses(r, PARTY_JOIN_ACTION_FAILED, true);
  SetStateAt(r, PARTY_JOIN_WAIT_LOBBY_RESPONSE, now, PARTY_JOIN_MEMBER_WAIT);
}

void FailWaitingSends(uint32_t now, PartyJoinRecord* r) {
  if (PartyJoin_ActionSendsDone(now, r)) r->state = PARTY_JOIN_FAILED;
}

// Failing during the commit has to undo a party's join as a whole, so the party host or the
// members are told with phase 1 before this client cleans up. A join without a party goes directly
// to the cleanup.
void FailCommit(uint32_t now, PartyJoinRecord* r) {
  if (r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST) {
    PartyJoin_SendMemberJoinResponse(r, PARTY_JOIN_ACTION_FAILED);
    r->state = PARTY_JOIN_WAIT_COMMIT_RESPONSE;
  } else if (r->kind == PARTY_JOIN_KIND_PARTY_TO_LOBBY) {
    PartyJoin_SendActionResponses(r, PARTY_JOIN_ACTION_FAILED, true);
    SetStateAt(r, PARTY_JOIN_WAIT_LOBBY_COMMIT, now, PARTY_JOIN_MEMBER_WAIT);
  } else {
    r->state = PARTY_JOIN_FAILED;
  }
}

void FailLobbyCommit(uint32_t now, PartyJoinRecord* r) {
  PartyJoin_SendActionResponses(r, PARTY_JOIN_ACTION_FAILED, true);
  SetStateAt(r, PARTY_JOIN_WAIT_LOBBY_COMMIT, now, PARTY_JOIN_MEMBER_WAIT);
}

// PartyJoin_CleanUpFailure uses the kind, error text and refusal code, so the record is wiped only
// after it.
void FailCleanUp(uint32_t, PartyJoinRecord* r) {
  PartyJoin_CleanUpFailure(r);
  ClearKeepingGameMode(r);
}

// One state's pair of functions: update runs while errorText is null, fail once it is set. Either
// may be null, and the driver then does nothing for that case.
struct PartyJoinStateRow {
  void (*update)(uint32_t now, PartyJoinRecord* r);
  void (*fail)(uint32_t now, PartyJoinRecord* r);
};

// Indexed by the state; state 0 stops the driver, 17 is left in the pass that entered it and
// 18 is entered only by the failure handlers.
const PartyJoinStateRow PartyJoinStateTable[] = {
    {nullptr, nullptr},  // PARTY_JOIN_IDLE
    {UpdateRequest, FailBeforeCommit},  // PARTY_JOIN_REQUEST
    {UpdateWaitReply, FailBeforeCommit},  // PARTY_JOIN_WAIT_REPLY
    {UpdateQosStart, FailBeforeCommit},  // PARTY_JOIN_QOS_START
    {UpdateQosWait, FailBeforeCommit},  // PARTY_JOIN_QOS_WAIT
    {UpdateMemberRequest, FailBeforeCommit},  // PARTY_JOIN_MEMBER_REQUEST
    {UpdateWaitMemberAccept, FailBeforeCommit},  // PARTY_JOIN_WAIT_MEMBER_ACCEPT
    {UpdateAccepted, FailBeforeCommit},  // PARTY_JOIN_ACCEPTED
    {UpdateWaitResponse, FailAnswer},  // PARTY_JOIN_WAIT_RESPONSE
    {UpdateLobbyRequest, FailLobbyRequest},  // PARTY_JOIN_LOBBY_REQUEST
    {UpdateWaitLobbyResponse, FailWaitingSends},  // PARTY_JOIN_WAIT_LOBBY_RESPONSE
    {UpdateCommit, FailCommit},  // PARTY_JOIN_COMMIT
    {UpdateWaitCommit, FailCommit},  // PARTY_JOIN_WAIT_COMMIT
    {UpdateCommitted, FailCommit},  // PARTY_JOIN_COMMITTED
    {UpdateWaitResponse, FailAnswer},  // PARTY_JOIN_WAIT_COMMIT_RESPONSE
    {UpdateLobbyCommit, FailLobbyCommit},  // PARTY_JOIN_LOBBY_COMMIT
    {UpdateWaitLobbyCommit, FailWaitingSends},  // PARTY_JOIN_WAIT_LOBBY_COMMIT
    {UpdateDone, nullptr},  // PARTY_JOIN_DONE
    {nullptr, FailCleanUp},  // PARTY_JOIN_FAILED
};
// Catches a state added without a row. It checks the number of rows only, so their order must be
// kept in step with the state values by hand.
static_assert(sizeof(PartyJoinStateTable) / sizeof(PartyJoinStateTable[0]) == PARTY_JOIN_STATE_COUNT);

}  // namespace

PartyJoinRecord* PartyJoin_GetRecord() { return &s_join; }

void PartyJoin_Init(PartyJoinRecord* record, uint32_t hostGameMode) {
  std::memset(record, 0, sizeof(*record));
  record->hostGameMode = hostGameMode;
}

// Runs states back to back within one frame as long as something changes, so a step with nothing
// to wait for costs no extra frame. An error set by an update also counts as a change, which lets
// its fail function run at once.
void PartyJoin_Frame() {
  PartyJoinRecord* r = &s_join;
  const uint32_t now = Sys_GetTimeMs();
  // Each pass either changes the state or the error, or the frame ends: at most a handful.
  for (int pass = 0; r->state != PARTY_JOIN_IDLE && pass < 4 * static_cast<int>(PARTY_JOIN_STATE_COUNT); ++pass) {
    const uint32_t state = r->state;
    const bool failed = r->errorText != nullptr;
    if (state >= PARTY_JOIN_STATE_COUNT) return;
    const PartyJoinStateRow& row = PartyJoinStateTable[state];
    if (failed) {
      if (row.fail) row.fail(now, r);
    } else if (row.update) {
      row.update(now, r);
    }
    if (r->state == PARTY_JOIN_IDLE) return;
    if (r->state == state && (r->errorText != nullptr) == failed) return;
  }
}

// Fills the record and registers the host, but leaves state and kind at zero: the caller must set
// both for the join to run. On false the join session is reset and hostRegistered stays 0, so a
// later cleanup sends the host no leave message.
bool PartyJoin_Start(int controller, const PartySessionInfo* hostInfo, uint32_t targetInstance, int publicSlots,
                     int privateSlots, int, PartyJoinRecord* r) {
  ClearKeepingGameMode(r);
  std::memcpy(&r->hostInfo, hostInfo, sizeof(r->hostInfo));
  r->publicSlots = static_cast<uint32_t>(publicSlots);
  r->privateSlots = static_cast<uint32_t>(privateSlots);
  r->controller = static_cast<uint32_t>(controller);
  r->targetInstance = targetInstance;
  r->joinSession = Session_GetPartyJoinSession();
  Session_Reset(r->joinSession);
  SessionInfo info;
  // The two types are copied bytewise into each other, which needs them to be of equal size.
  static_assert(sizeof(info) == sizeof(r->hostInfo));
  std::memcpy(&info, hostInfo, sizeof(info));
  uint32_t index = 0;
  uint16_t port = 0;
  if (!Session_JoinHost(controller, &info, Live_IsSystemLink() ? 32 : 46, publicSlots, privateSlots, r->joinSession,
                        &index, &port) ||
      index == NET_UNRESOLVED_REGISTRY_INDEX || !NET_AdrFromRegistryIndex(index, port, &r->hostAddress)) {
    Session_Reset(r->joinSession);
    return false;
  }
  r->hostRegistered = 1;
  return true;
}

void PartyJoin_ResetOnline() {
  Party_Stop(Party_GetLobbyParty());
  Party_Stop(Party_GetPartyRecord());
  Session_Reset(Session_GetGameSession());
  Session_Reset(Session_GetPartySession());
  Session_Reset(Session_GetSearchSession());
  Session_Reset(Session_GetPartyJoinSession());
}

// Starts a join for this client alone: one member in one group. Target instance 2 means the host's
// party is not known yet; PartyJoin_IsFromHost accepts either instance until the accept names one.
// The stored password is emptied first, so one from an earlier join is not sent to this host.
void PartyAtomic_AcceptInviteMP_1(int controller, const PartySessionInfo* hostInfo, bool isInvite, int) {
  Dvar_SetStringByHash(Dvar_HashName("party_joinPassword"), "party_joinPassword", "");
  PartyJoin_ResetOnline();
  PartyJoinRecord* r = &s_join;
  const bool started = PartyJoin_Start(controller, hostInfo, 2, 8, 0, 0, r);
  r->partyMemberCount = 1;
  r->groupCount = 1;
  r->groupJoined[0] = 1;
  r->deadline = 0;
  // No retries during the probe: if it runs past its timeout, the join fails at once.
  // UpdateQosWait sets the budget when a result is in.
  r->retries = 0;
  r->state = PARTY_JOIN_QOS_START;
  r->kind = isInvite ? PARTY_JOIN_KIND_INVITE : PARTY_JOIN_KIND_SESSION;
  // The state is set even after a failed start, so the next frame takes the usual failure path,
  // which shows the error and cleans up.
  if (!started) r->errorText = "XBOXLIVE_CANTJOINSESSION";
}

// Ends an active join without an error message. Handles are released first because the wipe at the
// end would lose them, and the party is informed before that wipe, since the messages need the
// ticket, party and state. An idle record is left untouched.
void PartyJoin_CancelRecord(PartyJoinRecord* r) {
  if (r->state == PARTY_JOIN_IDLE) return;
  for (PartyJoinPendingMember& e : r->pending) {
    if (e.sendHandle) {
      NET_ReliableCancelHandle(e.sendHandle);
      NET_ReliableFreeHandle(&e.sendHandle);
    }
  }
  PartyJoin_LeaveSession(r);
  if (r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST) PartyJoin_SendMemberJoinResponse(r, PARTY_JOIN_ACTION_CANCELLED);
  if (r->kind == PARTY_JOIN_KIND_PARTY_TO_LOBBY) PartyJoin_SendActionResponses(r, PARTY_JOIN_ACTION_CANCELLED, false);
  std::memset(r, 0, sizeof(*r));
  // Back to the mode that is running now, as the host's mode no longer applies.
  r->hostGameMode = Com_GetGameModeId();
}

void PartyJoin_CancelActive() { PartyJoin_CancelRecord(&s_join); }
void PartyJoin_Cancel() { PartyJoin_CancelRecord(&s_join); }
void PartyJoin_Reset() {
  PartyJoin_CancelRecord(&s_join);
  PartyJoin_ResetOnline();
}

// Cancels when the party is involved on either side, as the own party making the join or as the
// party being joined.
void PartyJoin_CancelForParty(PartyData* party) {
  if (!party || s_join.state == PARTY_JOIN_IDLE) return;
  if (s_join.party == party || TargetParty(&s_join)->instance == party->instance) PartyJoin_CancelRecord(&s_join);
}

bool PartyJoin_IsActive() { return s_join.state != PARTY_JOIN_IDLE; }
int PartyJoin_GetState() { return static_cast<int>(s_join.state); }
int PartyJoin_GetPasswordState() { return s_join.state ? static_cast<int>(s_join.passwordState) : 0; }
bool PartyJoin_HasFailed() { return s_join.errorText != nullptr; }
bool PartyJoin_IsPlainJoin(const PartyJoinRecord* r) {
  return r->state && (r->kind == PARTY_JOIN_KIND_SESSION || r->kind == PARTY_JOIN_KIND_INVITE);
}
bool PartyJoin_IsPlainJoinActive() { return PartyJoin_IsPlainJoin(&s_join); }
bool PartyJoin_IsWithParty(const PartyJoinRecord* r) {
  return r->state && (r->kind == PARTY_JOIN_KIND_FOLLOW_HOST || r->kind == PARTY_JOIN_KIND_WITH_PARTY_HOST);
}
// The states in which a refusal from the host is accepted. In the others, such as the probe or the
// waits for party members, Party_HandleJoinFailed drops it.
bool PartyJoin_IsAwaitingReply(const PartyJoinRecord* r) {
  switch (r->state) {
    case PARTY_JOIN_REQUEST:
    case PARTY_JOIN_WAIT_REPLY:
    case PARTY_JOIN_MEMBER_REQUEST:
    case PARTY_JOIN_WAIT_MEMBER_ACCEPT:
    case PARTY_JOIN_COMMIT:
    case PARTY_JOIN_WAIT_COMMIT:
      return true;
    default:
      return false;
  }
}
// A bytewise comparison of the whole info, so two descriptions of one host that differ in a single
// field do not match.
bool PartyJoin_IsJoiningSession(const PartyJoinRecord* r, const PartySessionInfo* hostInfo) {
  return r->state && !std::memcmp(&r->hostInfo, hostInfo, sizeof(*hostInfo));
}

bool PartyJoin_IsFromHost(int instance, const NetAdr& from) {
  const PartyJoinRecord* r = &s_join;
  if (!r->state) return false;
  if (r->targetInstance != 2 && r->targetInstance != static_cast<uint32_t>(instance)) return false;
  // Either the registered address or the one inside the host info may match, so a reply is
  // recognised by both.
  return NET_CompareAdr(from, r->hostAddress) || NET_AdrMatchesSerialized(r->hostInfo.hostInfo, from);
}

bool PartyJoin_IsCommitFromHost(int instance, const NetAdr& from) {
  return (s_join.state == PARTY_JOIN_COMMIT || s_join.state == PARTY_JOIN_WAIT_COMMIT) &&
         PartyJoin_IsFromHost(instance, from);
}

// The caller must provide room for PARTY_KEY_ID_SIZE bytes; no terminator is added.
void PartyJoin_GetSessionKeyId(unsigned char* out) { std::memcpy(out, s_join.hostInfo.keyId, PARTY_KEY_ID_SIZE); }

// Overflow is checked once, after both reads. On false the outputs must not be used.
bool PartyJoin_ReadTicket(NetMsg* msg, PartyJoinTicket* ticket, uint8_t* keyId) {
  MSG_ReadData(msg, keyId, PARTY_KEY_ID_SIZE);
  MSG_ReadData(msg, ticket->text, sizeof(ticket->text));
  return !msg->overflowed;
}

// Reads the key id and ticket off the message, so on a match the read position stands at the
// fields behind them.
bool PartyJoin_MatchesTicket(NetMsg* msg, const PartyJoinRecord* r) {
  PartyJoinTicket ticket{};
  uint8_t keyId[PARTY_KEY_ID_SIZE];
  return PartyJoin_ReadTicket(msg, &ticket, keyId) && !std::memcmp(keyId, r->hostInfo.keyId, sizeof(keyId)) &&
         !std::memcmp(ticket.text, r->ticket.text, sizeof(ticket.text));
}

void PartyJoin_SetState(PartyJoinRecord* r, uint32_t state, int timeoutMs) {
  SetStateAt(r, state, Sys_GetTimeMs(), timeoutMs);
}

void PartyJoin_SetError(PartyJoinRecord* r, const char* text) { r->errorText = text; }

// The password prompt is the menus' (not reachable from here): only the state is left.
void PartyJoin_ClosePasswordPrompt(PartyJoinRecord* r) { r->passwordState = 0; }

void PartyJoin_SetPasswordState(int value) {
  s_join.passwordState = static_cast<uint32_t>(value);
  // State 2 releases the hold in UpdateRequest. The retries are refilled because earlier attempts
  // and the wait for the password may have used them up.
  if (value == 2) s_join.retries = ConnectAttempts();
}

// Counts the members present in each group for the join request. A group with slots 0 and 3 of
// which only 0 is present counts as 1. Slots outside the member range are passed over.
void PartyJoin_SetPartyGroups(PartyJoinRecord* r, const PartyData* party) {
  r->partyMemberCount = static_cast<uint8_t>(Party_CountMembers(party));
  r->groupCount = static_cast<uint8_t>(party->groupCount);
  if (party->groupCount <= 0) {
    // Without groups the party is sent as a single group of one, replacing the count taken above.
    r->partyMemberCount = r->groupCount = r->groupJoined[0] = 1;
    return;
  }
  for (int g = 0; g < party->groupCount && g < PARTY_MEMBER_SLOTS; ++g) {
    int present = 0;
    for (int i = 0; i < party->groups[g].count && i < PARTY_GROUP_SLOTS; ++i) {
      const int slot = party->groups[g].slots[i];
      if (slot >= 0 && slot < PARTY_MEMBER_SLOTS && party->members[slot].status >= PARTYSTATUS_PRESENT) ++present;
    }
    r->groupJoined[g] = static_cast<uint8_t>(present);
  }
}

// Follows the host to a newly reported address and restores the full number of retries, as the
// earlier ones went to the old address. Applies only while the first request is open.
void PartyJoin_OnOpenPort(PartyJoinRecord* r, const NetAdr& address) {
  if (!PartyJoin_IsPlainJoin(r) || (r->state != PARTY_JOIN_REQUEST && r->state != PARTY_JOIN_WAIT_REPLY)) return;
  r->hostAddress = address;
  r->retries = ConnectAttempts();
}

// Neither state nor sender is looked at here, so the caller decides first;
// PartyJoin_IsCommitFromHost gives that test.
void PartyJoin_StoreStateFragment(int index, uint32_t messageId, int count, bool joined, const NetMsg* msg) {
  Party_StoreStateFragmentInto(&s_join.hostPartyState, index, messageId, count, joined, msg);
  s_join.partyStateReceived = 1;
}

// Records a party member's answer for one phase; codes 1 to 54 are taken. The first answer stands,
// so repeats change nothing. A cancel counts even after an earlier answer and ends the whole join.
void PartyJoin_NoteMemberAnswer(uint64_t xuid, int phase, uint32_t code) {
  if (s_join.state < PARTY_JOIN_ACCEPTED || phase < 0 || phase > 1 || !xuid || code == 0 || code >= 55) return;
  for (PartyJoinPendingMember& e : s_join.pending) {
    if (!e.inUse || e.xuid != xuid) continue;
    if (code == PARTY_JOIN_ACTION_CANCELLED) {
      PartyJoin_CancelRecord(&s_join);
    } else if (!e.phaseAnswer[phase]) {
      e.phaseAnswer[phase] = code;
    }
    // Leaves the loop after the match, which a cancel also needs: it has just wiped the array
    // being walked.
    return;
  }
}

// The join replies.

void Party_HandleAccept(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  PartyJoinRecord* r = &s_join;
  if ((r->state != PARTY_JOIN_REQUEST && r->state != PARTY_JOIN_WAIT_REPLY) || r->errorText) return;
  if (!PartyJoin_IsFromHost(static_cast<int>(party->instance), *from)) return;
  // Read into a local first, so a message that is too short leaves the record's ticket as it was.
  PartyJoinTicket ticket{};
  MSG_ReadData(msg, ticket.text, sizeof(ticket.text));
  if (msg->overflowed) return;
  r->ticket = ticket;
  PartyJoin_ClosePasswordPrompt(r);
  // Replaces the open value 2 with the instance that answered; later messages carry its digit and
  // TargetParty picks its record.
  r->targetInstance = party->instance;
  PartyJoin_SetState(r, PARTY_JOIN_MEMBER_REQUEST, 0);
}

void Party_HandleJoined(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  PartyJoinRecord* r = &s_join;
  // The request state is accepted too, because a confirmation can arrive just after a timeout has
  // moved the record back there. Only the flag is set; the frame makes the state change.
  if (r->state != PARTY_JOIN_MEMBER_REQUEST && r->state != PARTY_JOIN_WAIT_MEMBER_ACCEPT) return;
  if (!PartyJoin_IsFromHost(static_cast<int>(party->instance), *from)) return;
  const int mode = MSG_ReadByte(msg);
  MSG_ReadInt64(msg);  // the host's id for peer authentication: none on this platform
  if (msg->overflowed) return;
  r->hostGameMode = static_cast<uint32_t>(mode);
  r->joined = 1;
}

void Party_HandleActionResponse(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  PartyJoinRecord* r = &s_join;
  if (r->kind != PARTY_JOIN_KIND_WITH_PARTY_HOST || !r->party || r->party != party) return;
  // The ticket ties the answer to this very join, so one meant for an earlier attempt is dropped.
  // It has to be checked first, as it stands before the phase and code.
  if (!Party_IsFromHost(party, *from) || !PartyJoin_MatchesTicket(msg, r)) return;
  const int phase = MSG_ReadByte(msg);
  const uint32_t code = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed || phase < 0 || phase > 1 || code == 0) return;
  if (code == PARTY_JOIN_ACTION_CANCELLED) {
    PartyJoin_CancelRecord(r);
    return;
  }
  // The first answer for a phase is kept; UpdateWaitResponse picks it up.
  if (!r->partyHostAnswer[phase]) r->partyHostAnswer[phase] = code;
}

// Maps the host's refusal code to a message key. Null means that no error is raised: 42 is handled
// as a password request before this is called, and 50 leaves the join running on its retries.
// Unlisted codes get the general text.
const char* PartyJoin_RefusalText(uint32_t code) {
  switch (code) {
    case 12:
    case 13:
      return "XBOXLIVE_HOST_JOINING";
    case 17:
    case 27:
      return "MENU_JOIN_SESSION_PRIVATE";
    case 23:
      return "XBOXLIVE_PLAYLISTISOLD";
    case 24:
      return "XBOXLIVE_PLAYLISTISNEW";
    case 25:
    case 26:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
      return "EXE_SERVERISFULL";
    case 38:
      return "EXE_GAMEISMIGRATING";
    case 40:
    case 41:
      return "XBOXLIVE_CANTJOINSESSION_GAMELIMIT";
    case 42:
    case 50:
      return nullptr;
    case 43:
      return "GAME_INVALIDPASSWORD";
    case 48:
      return "XBOXLIVE_CANTJOINSESSION_PARTYSIZE";
    case 53:
      return "XBOXLIVE_CANTJOINSESSION_SKILLS_MISMATCHED";
    case 54:
      return "XBOXLIVE_CANTJOINSESSION_NOTJOINABLE";
    default:
      return "XBOXLIVE_CANTJOINSESSION";
  }
}

void Party_HandleJoinFailed(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  PartyJoinRecord* r = &s_join;
  if (!PartyJoin_IsAwaitingReply(r) || !PartyJoin_IsFromHost(static_cast<int>(party->instance), *from)) return;
  const uint32_t code = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed) return;
  // Kept apart from the text because PartyJoin_CleanUpFailure treats code 52 separately.
  r->refusalCode = code;
  if (code == 42) {
    // The password is asked for; nothing more is sent until it is entered.
    r->passwordState = 1;
    return;
  }
  const char* text = PartyJoin_RefusalText(code);
  if (text) PartyJoin_SetError(r, text);
}

namespace {
PartyJoinMenuHooks s_menuHooks;
// The active-menu commands a join uses.
constexpr int PARTY_MENU_NONE = 0;
constexpr int PARTY_MENU_PARTY = 6;
constexpr int PARTY_MENU_LOBBY = 7;
constexpr int PARTY_MENU_PRIVATE_LOBBY = 8;
constexpr int PARTY_MENU_SYSTEM_LINK_LOBBY = 11;
constexpr int PARTY_ACCEPTING_INVITE_POPUP = 1;
}  // namespace

void PartyJoin_SetMenuHooks(const PartyJoinMenuHooks& hooks) { s_menuHooks = hooks; }

// Shows the menu that fits the joined party: the party menu for a nonzero instance, otherwise a
// lobby menu chosen by private match and system link. An open party or public lobby menu is not
// opened again. Without both hooks the menus are left alone, but the invite popup is still closed.
void PartyJoin_OpenLobbyMenu(uint32_t targetInstance, bool gameModeChanged) {
  if (s_menuHooks.setActiveMenu && s_menuHooks.isMenuOpen) {
    // After a change of game mode the active menu is closed first, before the open-menu checks
    // below.
    if (gameModeChanged) s_menuHooks.setActiveMenu(0, PARTY_MENU_NONE);
    if (targetInstance) {
      if (!s_menuHooks.isMenuOpen(0, "menu_xboxlive")) s_menuHooks.setActiveMenu(0, PARTY_MENU_PARTY);
    } else if (!Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) {
      if (!s_menuHooks.isMenuOpen(0, "menu_xboxlive_lobby")) s_menuHooks.setActiveMenu(0, PARTY_MENU_LOBBY);
    } else {
      s_menuHooks.setActiveMenu(0, Live_IsSystemLink() ? PARTY_MENU_SYSTEM_LINK_LOBBY : PARTY_MENU_PRIVATE_LOBBY);
    }
  }
  if (Live_GetShownPopup() == PARTY_ACCEPTING_INVITE_POPUP) Live_HidePopup(0, PARTY_ACCEPTING_INVITE_POPUP);
}
