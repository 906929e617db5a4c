/*
 * Runs the online sessions: it creates, joins, migrates and leaves them, and drives the service
 * calls behind those steps. All state sits in s_session: one record per role, the task set, the
 * contexts that tie create tasks to their session, the archive of sessions being wound down, and a
 * single matchmaking record. Starting an operation takes a task; Session_PollTasks advances it
 * from then on, while Session_WaitForTasks runs the same pollers in a blocking loop. Leaving
 * normally copies the session into the archive, where Session_ArchiveFrame finishes it later while
 * the live record is free for reuse. Session_Init constructs the task set and so has to run before
 * the first operation.
 */
#include "online/platform/live_session.h"
#include "online/platform/live_match_attributes.h"

#include <cstring>
#include <random>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/net_peer.h"
#include "online/party/matchmaking_query.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_join.h"
#include "online/party/party_session.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/matchmaking_session.h"
#include "online/platform/online_net.h"
#include "online/platform/online_task.h"
#include "online/platform/server_acquire.h"
#include "online/platform/zq_task.h"
#include "platform/terminal.h"

namespace {

constexpr uint32_t SESSION_DVAR_ASYNC_SESSIONS = 0xecb4b76c;  // registered by the online start-up

// The order is shared with SESSION_NAMES, and both index the sessions array, so a new role goes
// into both at the same place.
enum SessionIndex { SESSION_GAME, SESSION_PARTY, SESSION_SEARCH, SESSION_PARTY_SEARCH, SESSION_PARTY_JOIN };

// Links a create task to the session it fills in. The task's userData points at the entry, and the
// entry goes back to the pool when the create ends.
struct SessionContext {
  uint8_t inUse;
  SessionData* session;
};

struct SessionArchive {
  uint8_t inUse;
  SessionData copy;
};

struct SessionGlobals {
  // The records never move: tasks, contexts and callers hold pointers into this array and compare
  // them to tell sessions apart.
  SessionData sessions[SESSION_COUNT];
  SessionContext contexts[SESSION_CONTEXT_COUNT];
  SessionArchive archive[SESSION_ARCHIVE_COUNT];
  OnlineTaskSet tasks;
  // One record for all sessions; Session_AdvertisesThis tells by key id which session it currently
  // describes.
  MatchMakingInfo matchMaking;
};

SessionGlobals s_session;

constexpr const char* SESSION_NAMES[SESSION_COUNT] = {"gameSession", "partySession", "searchSession",
                                                       "partySearchSession", "partyJoinSession"};

SessionData* Session_Record(int index) {
  SessionData* session = &s_session.sessions[index];
  // The name doubles as the mark that the record is set up. Filling it in on first use lets the
  // getters work before Session_Init, and Session_Clear keeps it for that reason.
  if (!session->name) {
    session->name = SESSION_NAMES[index];
    session->trackMembers = index == SESSION_GAME || index == SESSION_PARTY;
  }
  return session;
}

bool Session_BoolSetting(uint32_t hash, bool unregistered) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  // A setting that is not registered yet takes the caller's default instead of reading as false.
  return dvar ? Dvar_GetBool(dvar) : unregistered;
}

// Signed, so that two times can be ordered by the sign of their difference.
int32_t Session_Now() { return static_cast<int32_t>(Sys_GetTimeMs()); }

uint64_t Session_KeyIdWord(const uint8_t* keyId) {
  uint64_t word = 0;
  // Copied rather than cast, since the key id is a byte array with no alignment promise. A zero
  // word is what the rest of the code reads as "no id".
  memcpy(&word, keyId, sizeof(word));
  return word;
}

void Session_RaiseOnlineError(const char* key) {
  // Online play is switched off before the error is raised, so the state is right even if
  // Com_Error does not come back.
  Live_SetOnlineGame(false);
  Com_Error(ERR_DROP, "%s", key);
}

SessionContext* Session_TaskContext(const OnlineTask& task) {
  return reinterpret_cast<SessionContext*>(static_cast<uintptr_t>(task.userData));
}

SessionContext* Session_AllocContext(SessionData* session) {
  for (SessionContext& context : s_session.contexts) {
    if (context.inUse) continue;
    context.inUse = 1;
    context.session = session;
    return &context;
  }
  return nullptr;
}

void Session_FreeContext(SessionContext* context) {
  if (context) *context = SessionContext{};
}

// A create task with its context; false (nothing held) when either pool is full.
bool Session_StartCreateTask(SessionData* session, int controller) {
  // The type follows from session->flags, so a caller must have set the flags before starting the
  // task.
  const uint32_t type = session->flags & SESSION_FLAG_ADVERTISED ? SESSION_TASK_CREATE_ADVERTISED
                                                                  : SESSION_TASK_CREATE_LOCAL;
  OnlineTask* task = TaskManager_AllocTask(&s_session.tasks, static_cast<uint8_t>(controller), type);
  if (!task) return false;
  SessionContext* context = Session_AllocContext(session);
  if (!context) {
    // A task without its context could not find its session when polled, so it is handed back
    // instead of being left in the set.
    TaskManager_ReleaseTask(task);
    return false;
  }
  TaskManager_SetUserData(task, reinterpret_cast<uintptr_t>(context));
  return true;
}

bool Session_TaskInMask(const OnlineTask& task, uint32_t mask) {
  // The bound keeps the shift defined, since a type of 32 or more has no bit in the mask. Type 3
  // is covered by mask 0x8, because 0x8 >> 3 is 1.
  return task.active && task.taskType < 32 && (mask >> task.taskType & 1u);
}

bool Session_MatchesSession(const SessionData* session, int slot) {
  // A null session is a wildcard that matches the tasks of every session.
  return !session || Session_TaskBelongsTo(session, slot);
}

bool Session_IsLocalUserMember(const SessionData* session, int slot) {
  const NetAdr& adr = session->members[slot].address;
  // Bots run on this machine too, so they count as local and do not keep a left session lingering.
  return adr.type == NA_LOOPBACK || adr.type == NA_BOT;
}

bool Session_HasRemoteMember(const SessionData* session) {
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (session->members[slot].registered && !Session_IsLocalUserMember(session, slot)) return true;
  }
  return false;
}

bool Session_AdvertisesThis(const SessionData* session) {
  // The id comparison matters because an archived copy and the live record can both ask, while the
  // matchmaking record describes one session only. An old id left in the record does not count
  // once advertised is down.
  return s_session.matchMaking.advertised &&
         !memcmp(s_session.matchMaking.keyId, session->keyId, SESSION_KEY_ID_SIZE);
}

void Session_ClearMembers(SessionData* session) {
  memset(session->members, 0, sizeof(session->members));
}

void Session_NewKeyPair(SessionData* session) {
  std::random_device random;
  // An all-zero id would read as no session in Session_IsValid, so the id is drawn again until its
  // word is non-zero. The key has no such reserved value.
  do {
    for (uint8_t& b : session->keyId) b = static_cast<uint8_t>(random());
  } while (!Session_KeyIdWord(session->keyId));
  for (uint8_t& b : session->key) b = static_cast<uint8_t>(random());
}

// The end shared by a leave without archive, a destroy and a finished archived copy.
void Session_Finish(SessionData* session) {
  session->active = 0;
  // Needs both flags. Session_DeleteAdvertisement lowers the advertised one, so finishing the same
  // record again sends no second delete.
  if ((session->flags & SESSION_FLAG_EXTERNAL_HOST) && (session->flags & SESSION_FLAG_ADVERTISED)) {
    Session_DeleteAdvertisement(session);
  }
  // Addresses are released by key id, so the id must still be in the record when this runs.
  NET_ReleaseSessionAddresses(Session_KeyIdWord(session->keyId));
}

bool Session_PeerStackRunning() {
  const int stage = NET_GetPeerSetupState();
  return stage == NET_PEER_SETUP_RUNNING_LOCAL || stage == NET_PEER_SETUP_RUNNING_ONLINE;
}

// Local create: this machine hosts, under a key pair of its own.
int Session_PollLocalCreate(OnlineTask* task, bool cancel) {
  SessionContext* context = Session_TaskContext(*task);
  SessionData* session = context ? context->session : nullptr;
  // Hands back the context and the task before raising, so that nothing stays held if the error
  // does not return. The session stops being active but its other fields are left as they are.
  auto fail = [&](bool raise) {
    Session_FreeContext(context);
    if (session) session->active = 0;
    TaskManager_ReleaseTask(task);
    if (raise) Session_RaiseOnlineError("XBOXLIVE_LIVEERROR");
    return ONLINE_TASK_FAILED;
  };
  if (!session) return fail(false);
  qvPeerAddress peer{};
  // System link needs only the local address and never waits for the peer stack. Online, a stack
  // still starting keeps the task in progress for a later poll, a failed one raises the error, and
  // a cancel during the wait ends the task quietly.
  if (Live_IsSystemLink()) {
    if (!Online_GetLocalPeerAddress(&peer)) return fail(true);
  } else if (!Session_PeerStackRunning()) {
    if (NET_GetPeerSetupState() == NET_PEER_SETUP_FAILED) return fail(true);
    if (!cancel) return ONLINE_TASK_IN_PROGRESS;
    return fail(false);
  } else if (!Online_WaitForNetStack(&peer)) {
    return fail(true);
  }
  if (!peer.serialize(session->hostAddress, SESSION_HOST_ADDRESS_SIZE)) return fail(true);
  Session_NewKeyPair(session);
  // The key pair is registered before valid is set, so no one sees a valid session whose key the
  // network layer does not know.
  if (!NET_RegisterSessionKey(session->keyId, session->key)) return fail(true);
  Session_FreeContext(context);
  TaskManager_ReleaseTask(task);
  session->valid = 1;
  // A cancel that arrives when the create can already finish reports failure but leaves the
  // session valid and active. The caller still has to wind it down, as Session_Leave does.
  return cancel ? ONLINE_TASK_FAILED : ONLINE_TASK_SUCCEEDED;
}

// Advertised create: the matchmaking service registers the session and names it. The call
// starts once the peer stack is up (it gives the host address).
int Session_PollAdvertisedCreate(OnlineTask* task, bool cancel) {
  SessionContext* context = Session_TaskContext(*task);
  SessionData* session = context ? context->session : nullptr;
  // On success the session stays active, so clearActive is false there; the failing paths pass
  // true.
  auto end = [&](bool clearActive) {
    Session_FreeContext(context);
    if (session && clearActive) session->active = 0;
    TaskManager_ReleaseTask(task);
  };
  // The first poll that finds no remote call starts it; later polls skip this block and only look
  // at the answer.
  if (session && !task->remoteTask && !cancel) {
    const int stage = NET_GetPeerSetupState();
    // A failed setup is not waited for, because the stack would never come up and the task would
    // stay in progress for good.
    if (stage != NET_PEER_SETUP_FAILED && !Session_PeerStackRunning()) return ONLINE_TASK_IN_PROGRESS;
    Matchmaking_CreateSession(task, session);
    // A refused call has already released the task, so end() must not run here: only the context
    // and the active mark are left to undo.
    if (!task->active) {
      // The service refused the call and has said so.
      Session_FreeContext(context);
      session->active = 0;
      return ONLINE_TASK_FAILED;
    }
  }
  uint32_t error = 0;
  const int result = session ? Matchmaking_PollCreateSession(task, session, &error) : ONLINE_TASK_FAILED;
  if (result == ONLINE_TASK_IN_PROGRESS) {
    if (!cancel) return result;
    end(true);
    return ONLINE_TASK_FAILED;
  }
  if (result == ONLINE_TASK_SUCCEEDED) {
    end(false);
    // The session was registered but nobody wants it any more: it stays active for the caller to
    // wind down, and the matchmaking record is not touched.
    if (cancel) return ONLINE_TASK_FAILED;
    MatchMakingInfo& info = s_session.matchMaking;
    // From here on Session_AdvertisesThis recognises this session, which is what lets
    // Session_Update send changes to the service.
    memcpy(info.keyId, session->keyId, SESSION_KEY_ID_SIZE);
    memcpy(info.key, session->key, SESSION_KEY_SIZE);
    info.dirty = true;
    info.advertised = true;
    session->valid = 1;
    Plat_ErrorPrintf("online: session advertised\n");
    return ONLINE_TASK_SUCCEEDED;
  }
  end(true);
  // A cancel and error 101 end without a message. Every other failure drops out of online play,
  // error 1 with its own text.
  if (cancel || error == 101) return ONLINE_TASK_FAILED;
  Session_RaiseOnlineError(error == 1 ? "XBOXLIVE_TOOMANYTASKS" : "EXE_NIMBREL_DISCONNECT");
  return ONLINE_TASK_FAILED;
}

}  // namespace

SessionData* Session_GetGameSession() { return Session_Record(SESSION_GAME); }
SessionData* Session_GetPartySession() { return Session_Record(SESSION_PARTY); }
SessionData* Session_GetSearchSession() { return Session_Record(SESSION_SEARCH); }
SessionData* Session_GetPartySearchSession() { return Session_Record(SESSION_PARTY_SEARCH); }
SessionData* Session_GetPartyJoinSession() { return Session_Record(SESSION_PARTY_JOIN); }
MatchMakingInfo* Session_GetMatchMakingInfo() { return &s_session.matchMaking; }

SessionData* Session_GetArchivedSession(int index) {
  // The pointer is to the slot itself, which is reused once the copy is finished, so callers
  // should not keep it.
  if (index < 0 || index >= SESSION_ARCHIVE_COUNT || !s_session.archive[index].inUse) return nullptr;
  return &s_session.archive[index].copy;
}

SessionData* Live_GetActiveSession() {
  return Party_IsActive() ? Session_GetPartySession() : Session_GetGameSession();
}

// Active alone: a system-link game keeps its session outside online play, and the server's
// handshake tells online and system-link games apart itself.
bool Live_IsGameSessionActive() { return Session_GetGameSession()->active != 0; }

namespace {
// A party can be in use without a session, or with one that is no longer active; neither counts as
// held.
bool Session_HeldByParty(const PartyData* party) {
  return party && party->inUse && party->session && party->session->active;
}
}  // namespace

SessionData* Live_GetCurrentSession() {
  PartyData* lobby = Party_GetLobbyParty();
  // The lobby's session goes before the party's, and the game session is only the fallback. A
  // system-link game gives null here although Live_IsGameSessionActive is true.
  if (Session_HeldByParty(lobby)) return lobby->session;
  PartyData* party = Party_GetPartyRecord();
  if (Session_HeldByParty(party)) return party->session;
  SessionData* game = Session_GetGameSession();
  return game->active && Live_IsOnlineGame() ? game : nullptr;
}

// Hosting the lobby counts once its map start has begun; before that the lobby is only formed.
bool Live_IsLobbyHosting() {
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) return true;
  const PartyData* lobby = Party_GetLobbyParty();
  return lobby->inUse && lobby->hosting && lobby->mapStartState > 0;
}

bool Live_IsServerAdvertised() { return Session_GetMatchMakingInfo()->advertiseServer; }

bool Live_IsPartyJoinInProgress() {
  const int state = PartyJoin_GetState();
  return state == PARTY_JOIN_REQUEST || state == PARTY_JOIN_WAIT_REPLY;
}

// Lifecycle

void Session_Init() {
  // A non-zero set number means the set is already constructed, so a second init leaves running
  // tasks alone.
  if (!s_session.tasks.setNumber) TaskManager_ConstructTaskSet(&s_session.tasks, "Session_Init");
  for (int i = 0; i < SESSION_COUNT; i++) Session_Record(i);
  Dvar_RegisterBool(0x58bdbcc1, "", true, 0);
  Dvar_RegisterBool(0xed96f72c, "", true, 0);
  Dvar_RegisterFloat(0x4e0122ff, "", 0.9f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(0x5a147ad9, "", 0.05f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(0x1468a799, "", 0.05f, 0.0f, 1.0f, 0);
  Dvar_RegisterBool(SESSION_DVAR_LINGER_FOR_REMOTE, "session_lingerForRemoteMembers", true, 0);
  // Starts blank on every init, so no session counts as advertised until a create succeeds.
  s_session.matchMaking = MatchMakingInfo{};
}

int Live_GetSignInLevel(int) { return 3; }
bool Live_CanPlayOnlineGame(int) { return true; }

void Session_Create(SessionData* session, int controller, uint32_t flags, int privateSlots, int publicSlots) {
  // Flag bits 0x2 and 0x8 ask for level 3, for example flags 0x8; otherwise system link asks for 1
  // and online play for 2. Live_GetSignInLevel answers 3 here, which meets all of them.
  const int needed = (flags & 0xA) ? 3 : (Live_IsSystemLink() ? 1 : 2);
  if (Live_GetSignInLevel(controller) < needed) Session_RaiseOnlineError("XBOXLIVE_LOGGEDOFF");
  if (Live_IsOnlineGame() && !Live_CanPlayOnlineGame(controller)) Session_RaiseOnlineError("XBOXLIVE_LOGGEDOFF");
  // Must come before the task starts, because the flags decide between a local and an advertised
  // create. They are cleared again if no task can be had.
  session->flags = flags;
  if (!Session_StartCreateTask(session, controller)) {
    session->flags = 0;
    Session_RaiseOnlineError("XBOXLIVE_TOOMANYTASKS");
  }
  Party_ClearVoiceTalkers(session);
  session->localTalkerMask = SESSION_ALL_MEMBER_BITS;
  session->publicSlots = static_cast<uint32_t>(publicSlots);
  session->privateSlots = static_cast<uint32_t>(privateSlots);
  session->controller = static_cast<uint32_t>(controller);
  // Active is set while the create is still running; valid follows only when it succeeds. Code
  // that needs the key id or host address has to look at valid as well.
  session->active = 1;
  // The counters restart for the new session, but advertised is left alone until the service has
  // answered.
  if (flags & SESSION_FLAG_ADVERTISED) {
    MatchMakingInfo& info = s_session.matchMaking;
    info.publicSlots = session->publicSlots;
    info.publicSlotsUsed = 0;
    info.privateSlots = session->privateSlots;
    info.privateSlotsUsed = 0;
    info.mode = 0;
    info.advertiseServer = false;
    session->flags |= SESSION_FLAG_AD_CREATED;
  }
  // With asynchronous sessions off, the call blocks until the create has ended. The timeout of 0
  // means no limit.
  if (!Session_BoolSetting(SESSION_DVAR_ASYNC_SESSIONS, true)) {
    Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  }
}

bool Session_Join(SessionData* session, int controller, uint32_t flags, const SessionInfo* info, int publicSlots,
                  int privateSlots) {
  // A copy of the same session left earlier must be finished before the key is registered below.
  // Finishing releases the addresses held under that key id, and doing it later would take them
  // from the new join.
  for (int i = 0; i < SESSION_ARCHIVE_COUNT; i++) {
    SessionArchive& record = s_session.archive[i];
    if (record.inUse && !memcmp(record.copy.keyId, info->keyId, SESSION_KEY_ID_SIZE)) {
      Session_Destroy(&record.copy);
      record.inUse = 0;
    }
  }
  Party_ClearVoiceTalkers(session);
  Session_ClearMembers(session);
  NET_RegisterSessionKey(info->keyId, info->key);
  session->publicSlots = static_cast<uint32_t>(publicSlots);
  session->privateSlots = static_cast<uint32_t>(privateSlots);
  session->membersRegistered = 0;
  session->flags = flags;
  session->controller = static_cast<uint32_t>(controller);
  memcpy(session->keyId, info->keyId, SESSION_KEY_ID_SIZE);
  memcpy(session->hostAddress, info->hostAddress, SESSION_HOST_ADDRESS_SIZE);
  memcpy(session->key, info->key, SESSION_KEY_SIZE);
  // A join needs no task: the host's identity is complete, so the session is valid and active at
  // once.
  session->valid = 1;
  session->active = 1;
  return true;
}

bool Session_JoinHost(int controller, const SessionInfo* info, uint32_t flags, int publicSlots, int privateSlots,
                      SessionData* session, uint32_t* outAddressIndex, uint16_t* outPort) {
  // Leaving winds down whatever the record held but keeps the old key id and match id; the clear
  // then wipes those too.
  Session_Reset(session);
  Session_Clear(session);
  // The host record the network layer reads is the identity's key id and host address.
  static_assert(offsetof(SessionInfo, hostAddress) == 8 && NET_HOST_INFO_SIZE == 8 + SESSION_HOST_ADDRESS_SIZE);
  // The order of the tests matters: the join registers the key first, and only then is the host's
  // address looked up. An unresolved index counts as failure as well, and the reset then undoes
  // the join.
  if (!Session_Join(session, controller, flags, info, publicSlots, privateSlots) ||
      !NET_AdrFromHostInfo(info->keyId, outAddressIndex, outPort) || *outAddressIndex == NET_UNRESOLVED_REGISTRY_INDEX) {
    Session_Reset(session);
    return false;
  }
  return true;
}

void Session_ReleaseTasks() {
  for (OnlineTask& task : s_session.tasks.tasks) {
    if (!task.active) continue;
    Session_FreeContext(Session_TaskContext(task));
    TaskManager_ReleaseTask(&task);
  }
}

// Ends the session's creates, cancels its remaining tasks, then either archives the session or
// finishes it on the spot, and last empties the record for reuse.
void Session_Leave(SessionData* session, int lingerMs) {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    OnlineTask& task = s_session.tasks.tasks[i];
    if (!Session_TaskInMask(task, SESSION_MASK_CREATE) || !Session_TaskBelongsTo(session, i)) continue;
    // A call already sent to the service is polled with cancel, so that an answer which has just
    // arrived is still taken in. A create with no call out can simply be dropped, and with active
    // down there is nothing to archive.
    if (task.remoteTask) {
      Session_PollTask(i, true);
      continue;
    }
    Session_FreeContext(Session_TaskContext(task));
    TaskManager_ReleaseTask(&task);
    session->active = 0;
  }
  // Cancels all of this session's tasks and gives them up to SESSION_LEAVE_WAIT_MS to end.
  Session_WaitForTasks(session, SESSION_MASK_ALL, SESSION_LEAVE_WAIT_MS, true);
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  if (session->qosAdvertised) Session_StopQoSAdvertisement(session);
  if (session->active) {
    // Either way the same steps follow: end the match, release the member addresses, finish.
    // Asynchronously Session_ArchiveFrame does them on the copy over later frames; otherwise they
    // happen here and block.
    if (Session_BoolSetting(SESSION_DVAR_ASYNC_SESSIONS, true)) {
      Session_UnregisterAllTalkers(session);
      Session_Archive(session, lingerMs);
      // Only the local mark is lowered. The delete itself goes out when Session_Finish ends the
      // archived copy, going by that copy's flags.
      if (Session_AdvertisesThis(session)) s_session.matchMaking.advertised = false;
    } else {
      Session_EndMatch(session, 0);
      Session_ReleaseMemberAddresses(session);
      Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
      Session_Finish(session);
    }
  }
  // Runs after the archive has taken its copy. The key id and host address stay behind, which is
  // why Session_GetKeyId and Session_IsValid test active before trusting the id.
  memset(session->serviceMembers, 0, sizeof(session->serviceMembers));
  Session_ClearMembers(session);
  session->active = 0;
  session->publicSlots = 0;
  session->privateSlots = 0;
  session->flags = 0;
  session->valid = 0;
  Party_ClearVoiceTalkers(session);
}

void Session_Reset(SessionData* session) { Session_Leave(session, 0); }
void Session_LeaveWithLinger(SessionData* session) { Session_Leave(session, SESSION_LINGER_MS); }

// The blocking way to end a record. It does not free an archive slot, so a caller passing an
// archived copy must lower inUse or reuse the slot itself.
void Session_Destroy(SessionData* session) {
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  Session_EndMatch(session, 0);
  Session_ReleaseMemberAddresses(session);
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  Session_ClearMembers(session);
  Session_Finish(session);
}

// Moves a live session to a new identity: the old one goes to the archive to be wound down, while
// the same record, with its members, carries on under the given host or as host itself.
bool Session_Migrate(SessionData* session, const SessionInfo* info, int controller) {
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  if (session->qosAdvertised) Session_StopQoSAdvertisement(session);
  // Always a usable index, because a full archive gives up its oldest entry.
  const int index = Session_Archive(session, SESSION_MIGRATE_LINGER_MS);
  SessionData* copy = &s_session.archive[index].copy;
  // The members carry on in the live session, so the old copy must not wind them down. Clearing
  // has to follow Session_Archive, which looked at them to settle the linger time.
  Session_ClearMembers(copy);
  memset(copy->serviceMembers, 0, sizeof(copy->serviceMembers));
  // Deleting through the copy lowers the advertised flag there only. The live session keeps its
  // own, and that decides below whether the new session is advertised too.
  if ((copy->flags & SESSION_FLAG_EXTERNAL_HOST) && (copy->flags & SESSION_FLAG_ADVERTISED)) {
    Session_DeleteAdvertisement(copy);
  }
  // Brought up to date before the loops below count the slots in use from it.
  Session_UpdateServiceMembers(session);
  if (info) {
    memcpy(session->keyId, info->keyId, SESSION_KEY_ID_SIZE);
    memcpy(session->hostAddress, info->hostAddress, SESSION_HOST_ADDRESS_SIZE);
    memcpy(session->key, info->key, SESSION_KEY_SIZE);
    NET_RegisterSessionKey(info->keyId, info->key);
    // The new host owns the advertisement. With this flag down, Session_Finish will not try to
    // delete it.
    session->flags &= ~SESSION_FLAG_EXTERNAL_HOST;
  } else {
    // No identity was given, so this machine takes over as host, and a create task makes the new
    // key pair or gets it from the service.
    memcpy(session->hostAddress, NET_GetOwnAddressInfo(), SESSION_HOST_ADDRESS_SIZE);
    if (!Session_StartCreateTask(session, controller)) Session_RaiseOnlineError("XBOXLIVE_TOOMANYTASKS");
    if (session->flags & SESSION_FLAG_ADVERTISED) {
      MatchMakingInfo& mm = s_session.matchMaking;
      uint32_t privateMarked = 0;
      // Members already in the session must count in the new advertisement: with five registered,
      // two of them in private slots, it starts at two private and three public slots used.
      for (const SessionServiceMember& m : session->serviceMembers) privateMarked += m.registered && m.privateSlot;
      uint32_t publicMarked = 0;
      for (const SessionServiceMember& m : session->serviceMembers) publicMarked += m.registered && !m.privateSlot;
      mm.publicSlots = session->publicSlots;
      mm.publicSlotsUsed = publicMarked;
      mm.privateSlots = session->privateSlots;
      mm.privateSlotsUsed = privateMarked;
      mm.mode = 0;
      // The record still carries the old key id, so it stays down until the new create succeeds
      // and fills in the new one.
      mm.advertised = false;
      session->flags |= SESSION_FLAG_AD_CREATED;
    }
  }
  // Blocks without a limit, so on return the create, if there was one, has ended one way or the
  // other.
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  return true;
}

void Session_Update(int controller, SessionData* session, uint32_t flags, int publicSlots, int privateSlots) {
  if (!session->active) return;
  if (session == Session_GetGameSession()) Session_UpdateServiceMembers(session);
  // The service is told only when the new flags ask for advertising and the matchmaking record
  // really describes this session; otherwise the change stays local.
  if ((flags & SESSION_FLAG_ADVERTISED) && Session_AdvertisesThis(session)) {
    OnlineTask* task = TaskManager_AllocTask(&s_session.tasks, static_cast<uint8_t>(controller), SESSION_TASK_UPDATE_AD);
    if (!task) return;
    // Holds the session itself, not a context as create tasks do; Session_TaskBelongsTo relies on
    // the difference.
    TaskManager_SetUserData(task, reinterpret_cast<uintptr_t>(session));
    // Only in a private match do the record's slot counts follow the arguments; in other matches
    // the update goes out with the counts it already had.
    if (Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH) && Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) {
      s_session.matchMaking.privateSlots = static_cast<uint32_t>(privateSlots);
      s_session.matchMaking.publicSlots = static_cast<uint32_t>(publicSlots);
    }
    // A call that could not start has released the task and said so.
    if (!Matchmaking_UpdateSession(task, &s_session.matchMaking)) return;
  }
  // Reached only if no update was needed or it has started. After an early return the old settings
  // remain, so Session_SettingsDiffer still reports the change and it can be tried again.
  session->publicSlots = static_cast<uint32_t>(publicSlots);
  session->privateSlots = static_cast<uint32_t>(privateSlots);
  session->flags = flags;
}

void Session_Modify(int controller, SessionData* session, int publicSlots, int privateSlots, uint32_t flags) {
  if (Session_IsUpdating()) Session_WaitForUpdates();
  // Only bits inside the mask come from the caller. If the mask were 0xF, session flags 0x35 and
  // new flags 0x0A would give 0x3A.
  const uint32_t merged = (session->flags & ~SESSION_FLAG_SETTINGS_MASK) | (flags & SESSION_FLAG_SETTINGS_MASK);
  Session_Update(controller, session, merged, publicSlots, privateSlots);
}

bool Session_SettingsDiffer(const SessionData* session, int publicSlots, int privateSlots, uint32_t flags) {
  // Compares the same masked bits that Session_Modify would change, so a difference outside the
  // mask does not count.
  return ((session->flags ^ flags) & SESSION_FLAG_SETTINGS_MASK) ||
         session->publicSlots != static_cast<uint32_t>(publicSlots) ||
         session->privateSlots != static_cast<uint32_t>(privateSlots);
}

void Session_StartMatch(int, SessionData* session) {
  if (!session->active) return;
  Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, 0, false);
  // Despite its name this field marks the match as started: Session_IsMatchStarted reads it and
  // Session_EndMatch clears it.
  session->membersRegistered = 1;
}

// No skill service, loot service or online inventory takes the match's end here.
void Session_EndMatch(SessionData* session, int timeoutMs) {
  // Makes a second call do nothing, which Session_ArchiveFrame needs, since it calls this again
  // every frame until the copy is finished.
  if (!session->membersRegistered) return;
  if (session->active) Session_WaitForTasks(session, SESSION_MASK_NO_SEARCH, timeoutMs, false);
  session->membersRegistered = 0;
}

// The delete belongs to no session: no leave waits for its answer.
void Session_DeleteAdvertisement(SessionData* session) {
  OnlineTask* task =
      TaskManager_AllocTask(&s_session.tasks, static_cast<uint8_t>(session->controller), SESSION_TASK_DELETE_AD);
  // Lowered at once rather than when the service answers, so no update is sent for a session that
  // is being deleted.
  if (Session_AdvertisesThis(session)) s_session.matchMaking.advertised = false;
  if (task && !Matchmaking_DeleteSession(task, session->keyId)) TaskManager_ReleaseTask(task);
  session->flags &= ~(SESSION_FLAG_AD_CREATED | SESSION_FLAG_ADVERTISED);
}

int Session_Archive(SessionData* session, int lingerMs) {
  for (const SessionMember& member : session->members) {
    if (member.registered) NET_ClearAdrCountdown(member.address);
  }
  int index = -1;
  for (int i = 0; i < SESSION_ARCHIVE_COUNT && index < 0; i++) {
    if (!s_session.archive[i].inUse) index = i;
  }
  // With every slot taken, the entry whose linger ends first is destroyed to make room: ends of
  // 5000, 3000 and 9000 pick index 1. An end of 0 goes before positive ones. Destroying can block
  // on that copy's tasks.
  if (index < 0) {
    index = 0;
    for (int i = 1; i < SESSION_ARCHIVE_COUNT; i++) {
      if (s_session.archive[i].copy.lingerEnd < s_session.archive[index].copy.lingerEnd) index = i;
    }
    Session_Destroy(&s_session.archive[index].copy);
  }
  SessionArchive& record = s_session.archive[index];
  record.inUse = 1;
  // A full copy, flags and key id included. The live record is not changed, so the caller has to
  // clear it or give it a new identity.
  record.copy = *session;
  record.copy.lingerEnd = Session_Now() + lingerMs;
  // Lingering is for the sake of remote members; with none, an end of 0 tells Session_ArchiveFrame
  // not to wait. The party join session keeps its linger time regardless, and so does every
  // session when the setting is off.
  if (Session_BoolSetting(SESSION_DVAR_LINGER_FOR_REMOTE, true) && !Session_HasRemoteMember(&record.copy) &&
      session != Session_GetPartyJoinSession()) {
    record.copy.lingerEnd = 0;
  }
  return index;
}

void Session_ArchiveFrame() {
  for (SessionArchive& record : s_session.archive) {
    if (!record.inUse) continue;
    SessionData* copy = &record.copy;
    // Tasks are checked again after each step, since a step may leave work behind. A busy copy is
    // skipped and taken up again next frame, so the steps have to bear repeating.
    if (Session_HasPendingTasks(copy)) continue;
    Session_EndMatch(copy, 0);
    if (Session_HasPendingTasks(copy)) continue;
    Session_ReleaseMemberAddresses(copy);
    if (Session_HasPendingTasks(copy)) continue;
    // With an end of 12000, a copy looked at by 11000 gives -1000 and stays; from 12000 on it is
    // finished.
    if (copy->lingerEnd && Session_Now() - copy->lingerEnd < 0) continue;
    Session_Finish(copy);
    record.inUse = 0;
  }
}

bool Session_IsKeyIdArchived(const uint8_t* keyId) {
  for (const SessionArchive& record : s_session.archive) {
    if (record.inUse && !memcmp(record.copy.keyId, keyId, SESSION_KEY_ID_SIZE)) return true;
  }
  return false;
}

// The name and trackMembers belong to the record's role, not to the session in it, so they outlive
// the wipe.
void Session_Clear(SessionData* session) {
  const char* name = session->name;
  const uint8_t trackMembers = session->trackMembers;
  *session = SessionData{};
  session->name = name;
  session->trackMembers = trackMembers;
}

// The destination keeps its own role. Tasks are not carried over: they point at the source record
// and go on filling that one.
void Session_CopyContents(const SessionData* source, SessionData* destination) {
  const char* name = destination->name;
  const uint8_t trackMembers = destination->trackMembers;
  *destination = *source;
  destination->name = name;
  destination->trackMembers = trackMembers;
}

// Tasks

namespace {
int Session_PollServerSearch(OnlineTask* task, bool cancel) {
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) {
    if (!cancel) return ONLINE_TASK_IN_PROGRESS;
    ServerAcquire_OnSearchCancelled("user request");
    TaskManager_CancelTask(task);
    return ONLINE_TASK_FAILED;
  }
  if (result == ONLINE_TASK_SUCCEEDED) {
    // The list is read out of the task, so the task can be released only afterwards.
    ServerAcquire_OnServerList(task->controller, task);
    TaskManager_ReleaseTask(task);
    return ONLINE_TASK_SUCCEEDED;
  }
  // The search's owner is told first, because the report below may raise an error.
  ServerAcquire_OnSearchFailed();
  Session_ReportTaskFailure(task);
  return ONLINE_TASK_FAILED;
}

// Answered or not, a finished delete is released; one still waiting is cancelled on request.
int Session_PollDelete(OnlineTask* task, bool cancel) {
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) {
    if (!cancel) return ONLINE_TASK_IN_PROGRESS;
    TaskManager_CancelTask(task);
    return ONLINE_TASK_FAILED;
  }
  TaskManager_ReleaseTask(task);
  return result;
}

// A finished update is released whatever its outcome (a failure after its report).
int Session_PollUpdate(OnlineTask* task, bool cancel) {
  // Polls against the shared matchmaking record, the same one the update was sent from.
  const int result = Matchmaking_PollUpdateSession(task, &s_session.matchMaking);
  if (result == ONLINE_TASK_IN_PROGRESS) {
    if (cancel) TaskManager_CancelTask(task);
    return cancel ? ONLINE_TASK_FAILED : result;
  }
  TaskManager_ReleaseTask(task);
  return result;
}

// A party join takes the player elsewhere: the search it would feed is dropped.
int Session_PollMatchmakingSearch(OnlineTask* task, bool cancel) {
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) {
    if (!cancel && !PartyJoin_IsActive()) return ONLINE_TASK_IN_PROGRESS;
    Matchmaking_OnSessionSearchEnded("canceled");
    TaskManager_CancelTask(task);
    return ONLINE_TASK_FAILED;
  }
  if (result == ONLINE_TASK_SUCCEEDED) {
    // The results are still in the task here, so this must come before the release.
    Matchmaking_OnSessionSearchResults(task);
    TaskManager_ReleaseTask(task);
    return ONLINE_TASK_SUCCEEDED;
  }
  Matchmaking_OnSessionSearchEnded("");
  Session_ReportTaskFailure(task);
  return ONLINE_TASK_FAILED;
}
}  // namespace

bool Session_StartServerSearch(int controller, uint32_t value, uint32_t serverTypeKey, const uint16_t* dataCentres,
                               int count) {
  // An empty list may come with a null pointer; a count above zero may not.
  if (count < 0 || (count > 0 && !dataCentres)) return false;
  OnlineTask* task = TaskManager_AllocTask(&s_session.tasks, static_cast<uint8_t>(controller), SESSION_TASK_SERVER_SEARCH);
  if (!task) return false;
  Matchmaking_FindServerToAllocate(task, value, serverTypeKey, dataCentres, count);
  // True means that a task was obtained, not that servers were found: the outcome reaches the
  // server acquisition code through Session_PollServerSearch.
  return true;
}

bool Session_StartMatchmakingSearch(int controller, int playlist, int skill, uint32_t skillBackoff) {
  OnlineTask* task =
      TaskManager_AllocTask(&s_session.tasks, static_cast<uint8_t>(controller), SESSION_TASK_MATCHMAKING_SEARCH);
  if (!task) return false;
  Matchmaking_StartSessionSearch(task, playlist, skill, skillBackoff);
  return true;
}

OnlineTaskSet* Session_GetTaskSet() { return &s_session.tasks; }

void Session_FinishServerSearches() {
  for (OnlineTask& task : s_session.tasks.tasks) {
    // Polling with cancel still delivers an answer that has already arrived; only a search still
    // waiting is given up.
    if (task.active && task.taskType == SESSION_TASK_SERVER_SEARCH) Session_PollServerSearch(&task, true);
  }
}

int Session_PollTask(int slot, bool cancel) {
  if (slot < 0 || slot >= ONLINE_TASKS_PER_SET) return ONLINE_TASK_FAILED;
  OnlineTask* task = &s_session.tasks.tasks[slot];
  // Dispatches on the type alone and does not test whether the slot is active, so the callers here
  // check that first.
  switch (task->taskType) {
    case SESSION_TASK_CREATE_LOCAL:
      return Session_PollLocalCreate(task, cancel);
    case SESSION_TASK_CREATE_ADVERTISED:
      return Session_PollAdvertisedCreate(task, cancel);
    case SESSION_TASK_SERVER_SEARCH:
      return Session_PollServerSearch(task, cancel);
    case SESSION_TASK_MATCHMAKING_SEARCH:
      return Session_PollMatchmakingSearch(task, cancel);
    case SESSION_TASK_DELETE_AD:
      return Session_PollDelete(task, cancel);
    case SESSION_TASK_UPDATE_AD:
      return Session_PollUpdate(task, cancel);
    default:
      return ONLINE_TASK_FAILED;
  }
}

void Session_ReportTaskFailure(OnlineTask* task) {
  // The code is read before the release, which gives the task back, and the errors are raised last
  // so that no task stays held. Codes other than 1 and 2101 pass silently.
  const uint32_t code = TaskManager_GetErrorCode(task);
  TaskManager_ReleaseTask(task);
  if (code == 1) Com_Error(ERR_DROP, "XBOXLIVE_TOOMANYTASKS");
  if (code == 2101) Com_Error(ERR_DROP, "XBOXLIVE_LOBBY_CONNECTION_ERR");
}

void Session_PollTasks() {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    if (s_session.tasks.tasks[i].active) Session_PollTask(i, false);
  }
  // Runs after the tasks, so a copy whose last task ended in this pass can move on in the same
  // frame.
  Session_ArchiveFrame();
}

// Polls the matching tasks in a blocking loop until none is left. A timeout of 0 waits without
// limit; a positive one cancels what is left when it runs out, whether or not cancel was set.
void Session_WaitForTasks(const SessionData* session, uint32_t mask, int timeoutMs, bool cancel) {
  if (!Session_HasTasksOfMask(session, mask)) return;
  const int32_t deadline = Session_Now() + timeoutMs;
  for (;;) {
    const int32_t roundStart = Session_Now();
    for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
      if (Session_TaskInMask(s_session.tasks.tasks[i], mask) && Session_MatchesSession(session, i)) {
        Session_PollTask(i, cancel);
      }
    }
    if (!Session_HasTasksOfMask(session, mask)) return;
    // The time is taken before the round's polls, so the tasks get one more poll after the
    // deadline: waiting 500 from 1000, the first round to start at 1501 or later is the last.
    if (timeoutMs > 0 && roundStart - deadline > 0) break;
    // The frame loop stands still during this wait, so a request to quit has to be looked for
    // here.
    Sys_CheckQuitRequest();
    Sys_Sleep(1);
  }
  // Reached only by a timed wait that ran out.
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    OnlineTask& task = s_session.tasks.tasks[i];
    if (Session_TaskInMask(task, mask) && Session_MatchesSession(session, i)) TaskManager_CancelTask(&task);
  }
}

void Session_WaitForCreate(const SessionData* session) {
  Session_WaitForTasks(session, SESSION_MASK_CREATE, 0, false);
}

void Session_WaitForUpdates() {
  // Waits for the updates of every session, without a limit, as they all work on the one
  // matchmaking record.
  while (Session_IsUpdating()) {
    for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
      const OnlineTask& task = s_session.tasks.tasks[i];
      if (task.active && task.taskType == SESSION_TASK_UPDATE_AD) Session_PollTask(i, false);
    }
    if (Session_IsUpdating()) Sys_Sleep(1);
  }
}

void Session_CancelSearches() {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    const OnlineTask& task = s_session.tasks.tasks[i];
    if (task.active && (task.taskType == SESSION_TASK_SERVER_SEARCH || task.taskType == SESSION_TASK_MATCHMAKING_SEARCH)) {
      // Goes through the pollers rather than cancelling directly, so that the owners of the
      // searches hear that they ended.
      Session_PollTask(i, true);
    }
  }
}

void Session_CancelAdvertisementTasks() {
  // Cancels tasks of the matchmaking search type and no others. It goes straight to the task set,
  // so Matchmaking_OnSessionSearchEnded is not called from here as it is in
  // Session_CancelSearches.
  TaskManager_CancelTasksOfType(&s_session.tasks, SESSION_TASK_MATCHMAKING_SEARCH);
}

bool Session_HasPendingTasks(const SessionData* session) { return Session_HasTasksOfMask(session, SESSION_MASK_ALL); }

bool Session_HasTasksOfMask(const SessionData* session, uint32_t mask) {
  for (int i = 0; i < ONLINE_TASKS_PER_SET; i++) {
    if (Session_TaskInMask(s_session.tasks.tasks[i], mask) && Session_MatchesSession(session, i)) return true;
  }
  return false;
}

bool Session_IsCreating(const SessionData* session) { return Session_HasTasksOfMask(session, SESSION_MASK_CREATE); }
bool Session_IsUpdating() { return TaskManager_IsTaskActive(&s_session.tasks, SESSION_TASK_UPDATE_AD); }
bool Session_HasAnyTask() { return TaskManager_HasActiveTask(&s_session.tasks); }

// Tells which session a slot's task works for, by a different route for each type. It does not
// look at active, so it is paired with Session_TaskInMask.
bool Session_TaskBelongsTo(const SessionData* session, int slot) {
  if (slot < 0 || slot >= ONLINE_TASKS_PER_SET) return false;
  const OnlineTask& task = s_session.tasks.tasks[slot];
  switch (task.taskType) {
    case SESSION_TASK_CREATE_LOCAL:
    case SESSION_TASK_CREATE_ADVERTISED: {
      const SessionContext* context = Session_TaskContext(task);
      return context && context->session == session;
    }
    case SESSION_TASK_SERVER_SEARCH:
    case SESSION_TASK_MATCHMAKING_SEARCH:
      // Searches carry no session of their own and count as the game session's, so leaving that
      // session also ends them.
      return session == Session_GetGameSession();
    case SESSION_TASK_DELETE_AD:
    case SESSION_TASK_UPDATE_AD:
      // A delete is started without userData and so belongs to nobody; an update carries its
      // session's address.
      return task.userData && task.userData == reinterpret_cast<uintptr_t>(session);
    default:
      return false;
  }
}

// Accessors

const uint8_t* Session_GetKeyId(const SessionData* session) {
  return session && session->active ? session->keyId : nullptr;
}

bool Session_IsValid(const SessionData* session) {
  // Being active is not enough, because a session whose create is still running may have no id
  // yet.
  return session && session->active && Session_KeyIdWord(session->keyId) != 0;
}

bool Session_IsFull(const SessionData* session) {
  // Full means exactly all slots: 2 private and 6 public are full at 8 members. A record with no
  // slots and no members also passes.
  return session && static_cast<uint32_t>(Session_CountMembers(session)) == session->privateSlots + session->publicSlots;
}

int Session_GetTotalSlots(const SessionData* session) {
  return session ? static_cast<int>(session->privateSlots + session->publicSlots) : 0;
}
int Session_GetPrivateSlots(const SessionData* session) { return session ? static_cast<int>(session->privateSlots) : 0; }
int Session_GetPublicSlots(const SessionData* session) { return session ? static_cast<int>(session->publicSlots) : 0; }
uint32_t Session_GetFlags(const SessionData* session) { return session ? session->flags : 0; }
bool Session_IsMatchStarted(const SessionData* session) { return session && session->membersRegistered; }
uint64_t Session_GetMatchId(const SessionData* session) { return session ? session->matchId : 0; }
void Session_SetMatchId(SessionData* session, uint64_t matchId) { session->matchId = matchId; }

uint64_t Session_GetGameSessionId() {
  const SessionData* game = Session_GetGameSession();
  // An inactive game session may still hold its last match id, so 0 is given instead.
  return game->active ? game->matchId : 0;
}

void Session_ResetAll() {
  // Drops everything on the spot: no delete goes to the service, no search owner is told and no
  // address is released. The records keep their names and roles through Session_Clear.
  for (SessionData& session : s_session.sessions) Session_Clear(&session);
  for (SessionArchive& record : s_session.archive) record = SessionArchive{};
  for (SessionContext& context : s_session.contexts) context = SessionContext{};
  for (OnlineTask& task : s_session.tasks.tasks) TaskManager_ReleaseTask(&task);
  s_session.matchMaking = MatchMakingInfo{};
}
