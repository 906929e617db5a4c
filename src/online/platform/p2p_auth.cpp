/*
 * Exchanges platform tickets with the other members of the game session, has the platform validate
 * them and acts on members that fail. P2PAuth_Frame drives it: a member goes from a requested
 * ticket to a received one, then to a session under validation and at last to a validated entry,
 * while requests from peers are answered with tickets of our own. Peer messages arrive through
 * P2PAuth_DispatchMessage or as platform packets, and verdicts through
 * P2PAuth_OnValidateAuthTicketResponse; both change the shared tables that the next frame reads. A
 * step that runs out of tries leaves a failure in the member's slot, which CheckFailures later
 * turns into a report, a kick or an error. P2PAuth_Init has to come before the first frame, as it
 * registers the settings and starts the delay.
 */
#include "online/platform/p2p_auth.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/config/cmd_tokenizer.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"

namespace {

constexpr const char* P2PAUTH_MSG_REQUEST = "p2pnewticketrequest";
constexpr const char* P2PAUTH_MSG_RESPONSE = "p2pticketresponse";
constexpr uint8_t P2PAUTH_PACKET_REQUEST = 0;
constexpr uint8_t P2PAUTH_PACKET_RESPONSE = 1;
constexpr uint8_t P2PAUTH_PACKET_KIND = 1;  // the platform packet header's kind byte
// Indexed by the BUDGET_ values. Spend fails once a count drops below 0, so 2 allows two retries
// (1, 0) and fails at the third (-1), while 0 fails at the first.
constexpr int32_t P2PAUTH_TIMER_BUDGETS[4] = {2, 2, 3, 0};
enum { TIME_REQUESTED = 0, TIME_RECEIVED = 1, TIME_BEGUN = 2 };
enum { BUDGET_BEGIN = 0, BUDGET_CANCELLED = 1, BUDGET_BAD = 2, BUDGET_UNANSWERED = 3 };

uint32_t PlatformGetTicket(uint8_t* ticket, uint32_t room, uint32_t* size) {
  return QZSteam_GetAuthSessionTicket(ticket, room, size);
}
bool PlatformSend(uint64_t id, const void* data, uint32_t size) {
  return QZSteam_SendP2PPacket(id, data, size, QZSTEAM_P2P_RELIABLE, 0);
}

constexpr P2PAuthPlatform P2PAUTH_PLATFORM_CLIENT = {PlatformGetTicket, QZSteam_CancelAuthTicket,
                                                   QZSteam_BeginAuthSession, QZSteam_EndAuthSession, PlatformSend};

// Static storage leaves the hooks and the clock null until they are installed, which is why each
// hook is tested before its call.
struct P2PAuthGlobals {
  P2PAuthState state;
  P2PAuthPlatform platform = P2PAUTH_PLATFORM_CLIENT;
  P2PAuthHooks hooks;
  uint32_t (*clock)();
};
P2PAuthGlobals s_p2p;
P2PAuthState& S = s_p2p.state;

uint32_t Now() { return s_p2p.clock ? s_p2p.clock() : Sys_GetTimeMs(); }
// Time stamps wrap; differences are read signed.
int32_t Since(uint32_t then) { return static_cast<int32_t>(Now() - then); }

int DvarInt(uint32_t hash, int fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetInt(d) : fallback;
}
bool DvarBool(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d && Dvar_GetBool(d);
}

// A yes-or-no hook that is not installed counts as no.
bool Ask(bool (*q)()) { return q && q(); }
bool InGame() { return Ask(s_p2p.hooks.isClientInGame); }

bool ValidId(uint64_t id) { return QZSteam_IsValidSteamId(id); }

SessionData* GameSession() { return Session_GetGameSession(); }

// The member's slot in the game session, -1 when it is not in it (or, in a game, the client
// game does not know it).
int UsableSlot(uint64_t id) {
  const int slot = Session_FindMemberByXuid(GameSession(), id);
  if (slot < 0) return -1;
  // In a game a missing hook also makes the member unusable, since nobody can confirm its client
  // record.
  if (InGame() && !(s_p2p.hooks.isClientGameRecordValid && s_p2p.hooks.isClientGameRecordValid(slot))) return -1;
  return slot;
}

// Table searches: the member's entry, else (with free) the first free one; null for neither.
template <typename T, int N>
T* Find(T (&table)[N], uint64_t id, bool free, uint64_t T::*key, bool (*isFree)(const T&)) {
  // The whole table is searched before a free entry is accepted, because the member's own may lie
  // behind a gap. With {A, free, B}, looking for B gives the third entry; looking for C gives the
  // second with free set, else null.
  T* firstFree = nullptr;
  for (T& e : table) {
    if (!isFree(e) && e.*key == id) return &e;
    if (!firstFree && isFree(e)) firstFree = &e;
  }
  return free ? firstFree : nullptr;
}
bool LocalFree(const P2PLocalTicket& t) { return t.memberId == 0; }
// Both fields must be clear, so a requested or bad ticket keeps its entry although it holds no
// usable data.
bool PeerFree(const P2PPeerTicket& t) { return t.state == P2PAUTH_TICKET_NONE && t.memberId == 0; }
bool SessionFree(const P2PAuthSession& s) { return s.state == P2PAUTH_SESSION_FREE; }
bool ValidatedFree(const P2PValidatedPeer& v) { return v.memberId == 0; }
bool TimerFree(const P2PPeerTimer& t) { return !t.inUse; }
bool RequestFree(const P2PTicketRequest& r) { return r.state == 0; }

P2PLocalTicket* FindLocal(uint64_t id, bool free) { return Find(S.localTickets, id, free, &P2PLocalTicket::memberId, LocalFree); }
P2PPeerTicket* FindPeer(uint64_t id, bool free) { return Find(S.peerTickets, id, free, &P2PPeerTicket::memberId, PeerFree); }
P2PAuthSession* FindSession(uint64_t id) { return Find(S.sessions, id, false, &P2PAuthSession::memberId, SessionFree); }
P2PValidatedPeer* FindValidated(uint64_t id, bool free) {
  return Find(S.validated, id, free, &P2PValidatedPeer::memberId, ValidatedFree);
}
P2PPeerTimer* FindTimer(uint64_t id) { return Find(S.timers, id, false, &P2PPeerTimer::memberId, TimerFree); }
P2PTicketRequest* FindRequest(uint64_t id, bool free) {
  return Find(S.requests, id, free, &P2PTicketRequest::memberId, RequestFree);
}

// The member's running timer, or a new one with full budgets. Spent budgets last across new
// requests until P2PAuth_ClearTimer or a reset, which is what bounds the retries.
P2PPeerTimer* TimerFor(uint64_t id) {
  if (P2PPeerTimer* t = FindTimer(id)) return t;
  P2PPeerTimer* t = Find(S.timers, id, true, &P2PPeerTimer::memberId, TimerFree);
  if (!t) return nullptr;
  *t = {};
  t->inUse = 1;
  t->memberId = id;
  memcpy(t->budget, P2PAUTH_TIMER_BUDGETS, sizeof(t->budget));
  return t;
}

// One budget spent; true when it ran out. Without room for a timer the budget counts as spent.
bool Spend(uint64_t id, int budget) {
  P2PPeerTimer* t = TimerFor(id);
  // Decremented before the test, so the call that takes the count from 0 to -1 is the one that
  // reports failure.
  return !t || --t->budget[budget] < 0;
}

// A handle of 0 means that no platform ticket is held. The entry is cleared either way and can be
// reused at once.
void CancelLocal(P2PLocalTicket* t) {
  if (t->handle && s_p2p.platform.cancelTicket) s_p2p.platform.cancelTicket(t->handle);
  *t = {};
}

void RecordFailure(int slot, uint64_t id, uint32_t kind) {
  // The first failure of a slot stays until it is cleared; later ones do not replace its kind or
  // restart its time.
  if (slot < 0 || slot >= P2PAUTH_MAX_MEMBERS || S.failures[slot].accusedId) return;
  S.failures[slot] = {id, Now(), kind, 0};
}

uint64_t OwnId() { return Live_GetXuid(0); }

int HostSlot() { return s_p2p.hooks.lobbyPartyHostSlot ? s_p2p.hooks.lobbyPartyHostSlot() : -1; }
uint64_t HostId() { return Session_GetMemberXuid(GameSession(), HostSlot()); }
const uint8_t* HostData() { return s_p2p.hooks.lobbyPartyHostData ? s_p2p.hooks.lobbyPartyHostData() : nullptr; }

// The direct path while the two are connected, else the platform's unless its setting says no.
bool UsePlatformPath(int slot) {
  const int own = Session_FindMemberByXuid(GameSession(), OwnId());
  // Both slots are passed, and our own is -1 when this player is not in the game session.
  if (s_p2p.hooks.arePeersConnected && s_p2p.hooks.arePeersConnected(own, slot)) return false;
  return DvarInt(P2PAUTH_DVAR_PLATFORM_PATH, 1) != 0;
}

// Sends a payload as the named connectionless message or as the platform packet of that type.
bool Send(uint64_t id, int slot, const char* name, uint8_t type, const uint8_t* payload, uint32_t size) {
  if (UsePlatformPath(slot)) {
    uint8_t packet[P2PAUTH_MESSAGE_SIZE];
    // Three header bytes go in front of the payload and must fit as well.
    if (size + 3 > sizeof(packet)) return false;
    packet[0] = 0;
    packet[1] = P2PAUTH_PACKET_KIND;
    // P2PAuth_ReceivePacket expects this type as its first byte; the kind before it is what
    // OnPlatformPacket filters on.
    packet[2] = type;
    memcpy(packet + 3, payload, size);
    return s_p2p.platform.sendPacket && s_p2p.platform.sendPacket(id, packet, size + 3);
  }
  // The direct path needs the member's address, so the member must still be usable; the platform
  // path goes by id alone.
  if (UsableSlot(id) < 0 || !s_p2p.hooks.sendConnectionless) return false;
  uint8_t buffer[P2PAUTH_MESSAGE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteString(&msg, name);
  // P2PAuth_DispatchMessage reads this id first to learn the sender. A platform packet needs none,
  // as its sender id is handed over with it.
  MSG_WriteInt64(&msg, static_cast<int64_t>(OwnId()));
  MSG_WriteData(&msg, payload, static_cast<int>(size));
  // One test after all the writes is enough, because the overflow flag stays set once a write did
  // not fit.
  if (msg.overflowed) return false;
  NetAdr to{};
  Session_GetMemberAddress(&to, GameSession(), slot);
  s_p2p.hooks.sendConnectionless(to, &msg);
  return true;
}

void RequestTicket(uint64_t id, int slot) {
  // The callers have just spent a budget, so the member has a timer by now and the wait for an
  // answer starts here.
  if (P2PPeerTimer* t = FindTimer(id)) t->time[TIME_REQUESTED] = Now();
  P2PPeerTicket* p = FindPeer(id, true);
  if (!p) return;  // a full table drops the request
  *p = {};
  p->memberId = id;
  p->state = P2PAUTH_TICKET_REQUESTED;
  // The stamp names this request, so the peer can tell a new one from a repeat. It goes out low
  // byte first: 0x01020304 as 04 03 02 01.
  const uint32_t stamp = Now();
  uint8_t payload[4];
  for (int i = 0; i < 4; i++) payload[i] = static_cast<uint8_t>(stamp >> (8 * i));
  // The result is not needed: a message that could not be sent looks like an unanswered request
  // and runs into the same wait.
  Send(id, slot, P2PAUTH_MSG_REQUEST, P2PAUTH_PACKET_REQUEST, payload, sizeof(payload));
}

bool HasHistory(uint64_t id) {
  const uint8_t* current = HostData();
  const uint64_t host = HostId();
  for (const P2PAuthHistory& h : S.history) {
    // The entry counts only under the same host and the same host data, so a member accused in one
    // session is tried again in another. Without host data nothing matches.
    if (h.accusedId == id && h.hostId == host && current && memcmp(h.hostData, current, SESSION_KEY_ID_SIZE) == 0) {
      return true;
    }
  }
  return false;
}

bool HasFailure(uint64_t id) {
  for (const P2PAuthFailure& f : S.failures) {
    if (f.accusedId == id) return true;
  }
  return false;
}

// Moves one member a step further. A session record decides first; without one that settles the
// matter, the state of the peer's ticket does. Waiting states return at once, and every other path
// ends in a new request, a begun session or a recorded failure.
void ProcessMember(uint64_t id, int slot) {
  if (FindValidated(id, false) || HasFailure(id) || HasHistory(id) || UsableSlot(id) < 0) return;
  P2PAuthSession* session = FindSession(id);
  switch (session ? session->state : P2PAUTH_SESSION_FREE) {
    case P2PAUTH_SESSION_VALIDATING:
      // The verdict callback or ExpireValidations moves it on.
      return;
    case P2PAUTH_SESSION_CANCELLED:
      // The old record is dropped before asking again, because P2PAuth_BeginSession refuses an id
      // that still has one.
      if (Spend(id, BUDGET_CANCELLED)) return RecordFailure(slot, id, P2PAUTH_FAIL_CANCELLED);
      *session = {};
      return RequestTicket(id, slot);
    case P2PAUTH_SESSION_REFUSED:
      return RecordFailure(slot, id, P2PAUTH_FAIL_REFUSED);
    case P2PAUTH_SESSION_TIMED_OUT:
      return RecordFailure(slot, id, P2PAUTH_FAIL_NO_VERDICT);
    default:
      break;
  }
  P2PPeerTicket* peer = FindPeer(id, false);
  P2PPeerTimer* timer = nullptr;
  switch (peer ? peer->state : P2PAUTH_TICKET_NONE) {
    case P2PAUTH_TICKET_NONE:
      // The very first request is paid from this budget too: 3 becomes 2. Two bad tickets bring it
      // to 0 and the third one fails the member.
      if (Spend(id, BUDGET_BAD)) return RecordFailure(slot, id, P2PAUTH_FAIL_BAD_TICKET);
      return RequestTicket(id, slot);
    case P2PAUTH_TICKET_REQUESTED:
      timer = FindTimer(id);
      if (timer && Since(timer->time[TIME_REQUESTED]) < static_cast<int32_t>(P2PAUTH_ANSWER_WAIT_MS)) return;
      // With a budget of 0 the first wait that runs out is already a failure.
      if (Spend(id, BUDGET_UNANSWERED)) return RecordFailure(slot, id, P2PAUTH_FAIL_NO_ANSWER);
      return RequestTicket(id, slot);
    case P2PAUTH_TICKET_RECEIVED: {
      // A ticket is put to use only while the lobby party is in a party; until then it waits in
      // its entry.
      if (Ask(s_p2p.hooks.isLobbyPartyInParty)) {
        static uint8_t ticket[P2PAUTH_TICKET_MAX];
        const uint32_t size = peer->ticketSize;
        // Copied out because the entry is emptied before the session begins, which keeps a used
        // ticket from being tried again. The buffer is static and shared by all calls.
        memcpy(ticket, peer->ticket, size);
        *peer = {};
        if (P2PAuth_BeginSession(id, ticket, size)) return;
        // Each refusal asks for a new ticket until the budget runs out.
        if (Spend(id, BUDGET_BEGIN)) return RecordFailure(slot, id, P2PAUTH_FAIL_BEGIN_REFUSED);
        return RequestTicket(id, slot);
      }
      timer = FindTimer(id);
      // Counted from the arrival of the ticket, so a party that forms late still has the full wait
      // to use it.
      if (timer && Since(timer->time[TIME_RECEIVED]) < static_cast<int32_t>(P2PAUTH_ANSWER_WAIT_MS)) return;
      return RecordFailure(slot, id, P2PAUTH_FAIL_UNUSED_TICKET);
    }
    default:  // bad
      if (Spend(id, BUDGET_BAD)) return RecordFailure(slot, id, P2PAUTH_FAIL_BAD_TICKET);
      return RequestTicket(id, slot);
  }
}

void ExpireValidations() {
  for (P2PAuthSession& s : S.sessions) {
    if (s.state != P2PAUTH_SESSION_VALIDATING) continue;
    const P2PPeerTimer* t = FindTimer(s.memberId);
    // A session without a timer has no start to measure from and times out at once.
    if (!t || Since(t->time[TIME_BEGUN]) >= static_cast<int32_t>(P2PAUTH_VERDICT_WAIT_MS)) s.state = P2PAUTH_SESSION_TIMED_OUT;
  }
}

void ProcessMembers() {
  // The start delay is set by P2PAuth_Reset and counted down in P2PAuth_Frame, so no member is
  // processed until it has run out.
  if (Ask(s_p2p.hooks.isLobbyPartyMigrating) || !Ask(s_p2p.hooks.isCommandSourceLive) || !Live_IsGameSessionActive() ||
      S.startDelay > 0) {
    return;
  }
  const SessionData* session = GameSession();
  const bool serverHost = DvarBool(P2PAUTH_DVAR_SERVER_HOST);
  for (int slot = 0; slot < P2PAUTH_MAX_MEMBERS; slot++) {
    const SessionMember& m = session->members[slot];
    // Empty slots, ids the platform does not accept and this machine's own players need no ticket.
    if (!m.registered || !ValidId(m.playerId) || Live_IsLocalXuid(m.playerId)) continue;
    if (serverHost && s_p2p.hooks.isServerClientZombie && s_p2p.hooks.isServerClientZombie(slot)) continue;
    ProcessMember(m.playerId, slot);
  }
}

bool SendTicket(const P2PTicketRequest& request, int slot) {
  P2PLocalTicket* t = FindLocal(request.memberId, true);
  if (!t) return false;
  // The same member and stamp mean an earlier send did not go through, so its ticket is sent
  // again. A new stamp cancels the old ticket before another is created.
  if (!(t->memberId == request.memberId && t->requestStamp == request.requestStamp && t->handle)) {
    CancelLocal(t);
    t->memberId = request.memberId;
    t->requestStamp = request.requestStamp;
    t->handle = s_p2p.platform.getTicket ? s_p2p.platform.getTicket(t->ticket, P2PAUTH_TICKET_MAX, &t->ticketSize) : 0;
    if (!t->handle || t->ticketSize > P2PAUTH_TICKET_MAX) {
      *t = {};
      Com_Error(ERR_DROP, "PLATFORM_P2PAUTH_BAD_SELF_INVALID_TICKET");
      return false;
    }
  }
  static uint8_t payload[2 + P2PAUTH_TICKET_MAX];
  // The length goes first, low byte first: 300 is sent as 2C 01. OnResponse reads it back as a
  // short and takes that many bytes.
  payload[0] = static_cast<uint8_t>(t->ticketSize);
  payload[1] = static_cast<uint8_t>(t->ticketSize >> 8);
  memcpy(payload + 2, t->ticket, t->ticketSize);
  return Send(request.memberId, slot, P2PAUTH_MSG_RESPONSE, P2PAUTH_PACKET_RESPONSE, payload, 2 + t->ticketSize);
}

void AnswerRequests() {
  for (P2PTicketRequest& r : S.requests) {
    if (r.state == 0) continue;
    // A request stays in the table until its answer is sent, so a failed send is tried again next
    // frame, but no longer than the peer's own wait for an answer.
    if (Since(r.timeReceived) > static_cast<int32_t>(P2PAUTH_ANSWER_WAIT_MS)) {
      r = {};
      continue;
    }
    const int slot = UsableSlot(r.memberId);
    if (slot >= 0 && SendTicket(r, slot)) r = {};
  }
}

void ClearFailure(P2PAuthFailure* f) { *f = {}; }

void Raise(const char* message) { Com_Error(ERR_DROP, "%s", message); }

// Settles a failure on a machine that can't remove the member itself: picks who is to blame,
// writes it down and then raises an error or lets it go, as the report mode says.
void ReportFailure(int slot, uint32_t grace) {
  P2PAuthFailure& f = S.failures[slot];
  const SessionData* session = GameSession();
  uint64_t accused = 0;
  const char* message = "";
  bool history = true;
  // Relies on the order of the kinds: all up to this one are laid on the host, whichever member's
  // slot holds the failure.
  if (f.kind <= P2PAUTH_FAIL_LATER_INVALID) {
    accused = HostId();
    message = "PLATFORM_P2PAUTH_BAD_HOST";
  } else if (f.kind == P2PAUTH_FAIL_NO_VERDICT) {
    accused = OwnId();
    message = "PLATFORM_P2PAUTH_BAD_SELF";
    history = false;
  } else if (f.kind == P2PAUTH_FAIL_JOIN) {
    history = false;
  } else {
    accused = Session_GetMemberXuid(session, slot);
    message = "PLATFORM_P2PAUTH_BAD_CLIENT";
  }
  if (history) {
    // A ring: once it is full, the next entry overwrites the oldest.
    P2PAuthHistory& h = S.history[S.historyCount % P2PAUTH_HISTORY_SIZE];
    h = {};
    S.historyCount++;
    h.accusedId = accused;
    h.hostId = HostId();
    if (const uint8_t* data = HostData()) memcpy(h.hostData, data, sizeof(h.hostData));
    h.kind = f.kind;
    const int accusedSlot = Session_FindMemberByXuid(session, accused);
    P2PAuth_SendReport(OwnId(), h.hostId, accused, f.kind,
                       static_cast<int32_t>(Session_GetMemberValue(session, accusedSlot)));
  }
  switch (DvarInt(P2PAUTH_DVAR_REPORT_MODE, 1)) {
    case 0:
      // With a grace period nothing is raised and the failure stays, so it is reported again after
      // the next wait.
      if (!grace) Raise(message);
      return;
    case 1:
      // In this mode an error is raised only when the host is the accused; any other failure is
      // forgotten after its report.
      if (accused && accused == HostId()) {
        if (!grace) Raise(message);
        return;
      }
      ClearFailure(&f);
      return;
    default:
      ClearFailure(&f);
  }
}

void CheckFailures() {
  const int state = s_p2p.hooks.clientConnectionState ? s_p2p.hooks.clientConnectionState() : 0;
  // No failure is acted on in these states. The flag makes the first check afterwards restart all
  // waits, so the time spent in them does not count.
  if (state >= 3 && state <= 9) {
    S.afterLoad = 1;
    return;
  }
  if (S.afterLoad) {
    S.afterLoad = 0;
    for (P2PAuthFailure& f : S.failures) {
      if (ValidId(f.accusedId)) f.time = Now();
    }
  }
  const bool serverSide = InGame() && DvarBool(P2PAUTH_DVAR_SERVER_HOST);
  const bool dedicated = InGame() && Ask(s_p2p.hooks.playsOnManagedDedicated);
  const bool hosting = Ask(s_p2p.hooks.isLobbyPartyHosted);
  const uint32_t wait = serverSide || dedicated || hosting ? P2PAUTH_FAILURE_WAIT_MS : P2PAUTH_FAILURE_WAIT_MEMBER_MS;
  const uint32_t grace = static_cast<uint32_t>(DvarInt(P2PAUTH_DVAR_GRACE, 0));
  for (int slot = 0; slot < P2PAUTH_MAX_MEMBERS; slot++) {
    P2PAuthFailure& f = S.failures[slot];
    if (!ValidId(f.accusedId)) continue;
    // A member that has left takes its failure along, which frees the slot for whoever comes next.
    if (UsableSlot(f.accusedId) < 0) {
      ClearFailure(&f);
      continue;
    }
    if (f.handled) continue;
    // A missing verdict skips the wait when there is no grace period.
    const bool atOnce = f.kind == P2PAUTH_FAIL_NO_VERDICT && grace == 0;
    if (!atOnce && Since(f.time) < static_cast<int32_t>(wait)) continue;
    // The stamp lies in the future and Since reads negative until then. With a grace of 300000 the
    // next report comes 300000 ms plus the normal wait from now.
    if (grace) f.time = Now() + grace;
    const uint64_t own = OwnId();
    if (serverSide) {
      P2PAuth_SendReport(own, own, f.accusedId, f.kind, -1);
      if (!grace) {
        if (s_p2p.hooks.kickServerClient) s_p2p.hooks.kickServerClient(slot, 4, "PLATFORM_P2PAUTH_INVALID_PLAYER");
        // The entry is kept but marked, so the client is not kicked again each frame while it is
        // still usable.
        f.handled = 1;
      }
    } else if (dedicated) {
      P2PAuth_SendReport(own, own, f.accusedId, f.kind, -1);
      if (!grace) {
        if (s_p2p.hooks.dedicatedPlayerLeft) s_p2p.hooks.dedicatedPlayerLeft(slot, 4);
        ClearFailure(&f);
      }
    } else if (hosting) {
      P2PAuth_SendReport(own, own, f.accusedId, f.kind, -1);
      if (!grace) {
        if (s_p2p.hooks.kickPartyMember) s_p2p.hooks.kickPartyMember(f.accusedId, "PLATFORM_P2PAUTH_INVALID_PLAYER");
        ClearFailure(&f);
      }
    } else {
      ReportFailure(slot, grace);
    }
  }
}

// A message counts only when it was read to its last byte without running past it.
bool ReadWhole(const NetMsg* msg) { return !msg->overflowed && msg->readcount == msg->cursize; }

void OnRequest(uint64_t sender, NetMsg* msg) {
  // Read before any test, because ReadWhole can judge the message only after its payload has been
  // taken.
  const uint32_t stamp = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (!ValidId(sender) || !ReadWhole(msg)) return;
  P2PTicketRequest* r = FindRequest(sender, true);
  if (!r || r->state) return;  // one waits already, or a full table drops it
  *r = {sender, stamp, 1, Now()};
}

void OnResponse(uint64_t sender, NetMsg* msg) {
  if (!ValidId(sender)) return;
  P2PPeerTicket* p = FindPeer(sender, false);
  // An answer counts only while one is awaited, so an unasked or second one changes nothing.
  if (!p || p->state != P2PAUTH_TICKET_REQUESTED) return;
  // The cast keeps a large length from turning negative: a short of -1 becomes 65535.
  const uint32_t size = static_cast<uint16_t>(MSG_ReadShort(msg));
  if (size >= 1 && size <= P2PAUTH_TICKET_MAX) {
    MSG_ReadData(msg, p->ticket, static_cast<int>(size));
    if (ReadWhole(msg)) {
      p->ticketSize = size;
      p->state = P2PAUTH_TICKET_RECEIVED;
      if (P2PPeerTimer* t = FindTimer(sender)) t->time[TIME_RECEIVED] = Now();
      return;
    }
  }
  // A length out of range, a cut message or left-over bytes all end here. ProcessMember then asks
  // again and charges the budget for bad tickets.
  p->ticketSize = 0;
  p->state = P2PAUTH_TICKET_BAD;
}

void OnPlatformPacket(uint64_t sender, int kind, const uint8_t* payload, uint32_t size) {
  if (kind == P2PAUTH_PACKET_KIND) P2PAuth_ReceivePacket(sender, payload, size);
}

}  // namespace

void P2PAuth_SetPlatform(const P2PAuthPlatform& platform) {
  // A platform without getTicket puts the client's own functions back.
  s_p2p.platform = platform.getTicket ? platform : P2PAUTH_PLATFORM_CLIENT;
}
void P2PAuth_SetHooks(const P2PAuthHooks& hooks) { s_p2p.hooks = hooks; }

bool P2PAuth_Init() {
  Dvar_RegisterInt(P2PAUTH_DVAR_DISABLED, "", 0, 0, 1, 0);
  // In milliseconds, as it is added to a time stamp: 5 minutes by default, at most 20.
  Dvar_RegisterInt(P2PAUTH_DVAR_GRACE, "", 300000, 0, 1200000, 0);
  Dvar_RegisterInt(P2PAUTH_DVAR_REPORT_MODE, "", 1, 0, 2, 0);
  Dvar_RegisterInt(P2PAUTH_DVAR_PLATFORM_PATH, "", 1, 0, 1, 0);
  S.initialised = 1;
  P2PAuth_Reset();
  QZSteam_SetP2PHandler(OnPlatformPacket);
  static uint8_t probe[P2PAUTH_TICKET_MAX];
  uint32_t size = 0;
  // A trial ticket, cancelled again at once; only whether it could be made is kept. Init answers
  // true either way, so callers ask P2PAuth_CanCreateTickets.
  const uint32_t handle = s_p2p.platform.getTicket ? s_p2p.platform.getTicket(probe, sizeof(probe), &size) : 0;
  S.canCreateTickets = handle != 0;
  if (handle && s_p2p.platform.cancelTicket) s_p2p.platform.cancelTicket(handle);
  return true;
}

void P2PAuth_Reset() {
  for (P2PValidatedPeer& v : S.validated) {
    // The platform session has to end while the entry still holds the id.
    if (v.state == P2PAUTH_SESSION_VALIDATED && s_p2p.platform.endSession) s_p2p.platform.endSession(v.memberId);
    v = {};
  }
  for (P2PAuthSession& s : S.sessions) s = {};
  for (P2PLocalTicket& t : S.localTickets) CancelLocal(&t);
  for (P2PTicketRequest& r : S.requests) r = {};
  for (P2PPeerTicket& p : S.peerTickets) p = {};
  for (P2PPeerTimer& t : S.timers) t = {};
  CancelLocal(&S.ownTicket);
  S.ownTicketTaken = 0;
  for (P2PAuthFailure& f : S.failures) f = {};
  S.afterLoad = 0;
  for (P2PAuthHistory& h : S.history) {
    // The host's id and data stay, because P2PAuth_IsSessionBad reads them and so still knows a
    // bad session after a reset. With the accused id at 0 the entry no longer holds back a member.
    h.accusedId = 0;
    h.kind = 0;
  }
  S.startDelay = P2PAUTH_START_DELAY_MS;
}

void P2PAuth_Shutdown() {
  if (S.initialised) P2PAuth_Reset();
}

// The order lets a validation that expires become a failure in the same frame and be seen by the
// check at the end. While disabled, the start delay stands still too.
void P2PAuth_Frame(int msec) {
  if (DvarInt(P2PAUTH_DVAR_DISABLED, 0)) return;
  if (S.startDelay > 0) S.startDelay -= msec;
  ExpireValidations();
  ProcessMembers();
  AnswerRequests();
  CheckFailures();
}

bool P2PAuth_DispatchMessage(int, const NetAdr&, NetMsg* msg) {
  const char* head = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  const bool request = !I_stricmp(head, P2PAUTH_MSG_REQUEST);
  // False leaves the message to other handlers. Once the name matches the answer is true, even if
  // the content is then dropped.
  if (!request && I_stricmp(head, P2PAUTH_MSG_RESPONSE)) return false;
  const uint64_t sender = static_cast<uint64_t>(MSG_ReadInt64(msg));
  if (request) OnRequest(sender, msg);
  else OnResponse(sender, msg);
  return true;
}

void P2PAuth_ReceivePacket(uint64_t senderId, const uint8_t* data, uint32_t size) {
  if (!data || size < 1) return;
  NetMsg msg;
  MSG_InitReadOnly(&msg, data + 1, static_cast<int>(size - 1));
  MSG_BeginReading(&msg);
  // The reader starts behind the type byte, so both kinds of transport give the handlers the same
  // payload. Other types are ignored.
  if (data[0] == P2PAUTH_PACKET_REQUEST) OnRequest(senderId, &msg);
  else if (data[0] == P2PAUTH_PACKET_RESPONSE) OnResponse(senderId, &msg);
}

// Takes the platform's verdict on a member. A validation in progress ends as validated, cancelled
// or refused; a bad verdict on a member validated earlier becomes a failure instead.
void P2PAuth_OnValidateAuthTicketResponse(uint64_t id, uint32_t response) {
  P2PValidatedPeer* validated = FindValidated(id, false);
  if (!validated || response == P2PAUTH_RESPONSE_OK) {
    P2PAuthSession* session = FindSession(id);
    // A verdict that comes after the wait ran out finds no running validation and just clears the
    // old record.
    if (!session || session->state != P2PAUTH_SESSION_VALIDATING) return P2PAuth_EndAuthSession(id);
    if (response == P2PAUTH_RESPONSE_OK) {
      P2PValidatedPeer* entry = validated ? validated : FindValidated(id, true);
      if (!entry) {
        session->state = P2PAUTH_SESSION_NO_ROOM;
        return;
      }
      if (Ask(s_p2p.hooks.isLobbyPartyInParty)) *entry = {id, P2PAUTH_SESSION_VALIDATED};
      *session = {};
      // Fresh budgets, should the member have to be checked again later.
      P2PAuth_ClearTimer(id);
    } else if (response == P2PAUTH_RESPONSE_CANCELLED || response == P2PAUTH_RESPONSE_USED) {
      // This empties the record that session points to; the entry itself stays in the table and is
      // filled again below.
      P2PAuth_EndAuthSession(id);
      // The platform session is over, but the record stays to tell the member's processing.
      *session = {id, P2PAUTH_SESSION_CANCELLED};
    } else {
      session->state = P2PAUTH_SESSION_REFUSED;
    }
    return;
  }
  const int slot = UsableSlot(id);
  // With no usable slot there is nowhere to record a failure, so everything held for the id is
  // dropped.
  if (slot < 0) return P2PAuth_EndSession(id);
  RecordFailure(slot, id, response == P2PAUTH_RESPONSE_CANCELLED ? P2PAUTH_FAIL_LATER_CANCELLED : P2PAUTH_FAIL_LATER_INVALID);
}

// Forgets the member's session, tickets, timer and failures, so a return starts with full budgets.
// The history is kept and can still hold the member back.
void P2PAuth_EndSession(uint64_t id) {
  P2PAuth_EndAuthSession(id);
  if (P2PPeerTicket* p = FindPeer(id, false)) *p = {};
  if (P2PLocalTicket* t = FindLocal(id, false)) CancelLocal(t);
  P2PAuth_ClearTimer(id);
  for (P2PAuthFailure& f : S.failures) {
    if (f.accusedId == id) f = {};
  }
}

bool P2PAuth_CanCreateTickets() { return S.canCreateTickets != 0; }

bool P2PAuth_IsSessionBad(uint64_t keyId) {
  for (const P2PAuthHistory& h : S.history) {
    uint64_t id = 0;
    // The key id is the first eight bytes of the host data, copied out because a byte array need
    // not be aligned. An unused entry is ruled out by its host id.
    memcpy(&id, h.hostData, sizeof(id));
    if (ValidId(h.hostId) && id == keyId) return true;
  }
  return false;
}

bool P2PAuth_CreateOwnTicket(bool force) {
  P2PLocalTicket& own = S.ownTicket;
  // An unused ticket is kept in any case; force keeps one that was already taken, too. Without
  // force a taken ticket is cancelled and replaced.
  if (own.handle && (force || !S.ownTicketTaken)) return true;
  CancelLocal(&own);
  S.ownTicketTaken = 0;
  own.handle = s_p2p.platform.getTicket ? s_p2p.platform.getTicket(own.ticket, P2PAUTH_TICKET_MAX, &own.ticketSize) : 0;
  if (!own.handle || own.ticketSize > P2PAUTH_TICKET_MAX) own = {};
  return own.handle != 0;
}

bool P2PAuth_TakeOwnTicket(uint8_t out[P2PAUTH_TICKET_MAX], uint32_t* size) {
  if (!S.ownTicket.handle) return false;
  memcpy(out, S.ownTicket.ticket, S.ownTicket.ticketSize);
  *size = S.ownTicket.ticketSize;
  // The ticket stays held and its handle live; the mark just tells P2PAuth_CreateOwnTicket that it
  // has been given out.
  S.ownTicketTaken = 1;
  return true;
}

bool P2PAuth_AssignOwnTicket(uint64_t id) {
  if (!S.ownTicket.handle || FindLocal(id, false)) return false;
  P2PLocalTicket* slot = FindLocal(id, true);
  if (!slot) return false;
  *slot = S.ownTicket;
  slot->memberId = id;
  // Cleared without cancelling, because the member's entry now owns the handle and will cancel it.
  S.ownTicket = {};
  return true;
}

void P2PAuth_ReleaseOwnTicket() {
  CancelLocal(&S.ownTicket);
  S.ownTicketTaken = 0;
}

bool P2PAuth_BeginSession(uint64_t id, const uint8_t* ticket, uint32_t size) {
  if (FindValidated(id, false) || FindSession(id)) return false;
  P2PAuthSession* entry = nullptr;
  // Tried in this order: a free record, then one that has timed out, was refused or was cancelled.
  // A running validation is not displaced, so a table full of them gives false.
  for (const uint32_t state : {P2PAUTH_SESSION_FREE, P2PAUTH_SESSION_TIMED_OUT, P2PAUTH_SESSION_REFUSED,
                               P2PAUTH_SESSION_CANCELLED}) {
    for (P2PAuthSession& s : S.sessions) {
      if (s.state == state) {
        entry = &s;
        break;
      }
    }
    if (entry) break;
  }
  if (!entry || !s_p2p.platform.beginSession) return false;
  const int result = s_p2p.platform.beginSession(ticket, size, id);
  // A duplicate means the platform already has a session for the id, so its verdict is awaited in
  // the same way. The record is overwritten only after this test, so a refusal leaves the old one
  // intact.
  if (result != P2PAUTH_BEGIN_OK && result != P2PAUTH_BEGIN_DUPLICATE) return false;
  *entry = {id, P2PAUTH_SESSION_VALIDATING};
  if (P2PPeerTimer* t = TimerFor(id)) t->time[TIME_BEGUN] = Now();
  return true;
}

uint32_t P2PAuth_GetSessionState(uint64_t id) {
  const P2PAuthSession* s = FindSession(id);
  // A validated member reads as free here, since its record was cleared by the verdict;
  // P2PAuth_IsValidated tells the two apart.
  return s ? s->state : P2PAUTH_SESSION_FREE;
}

bool P2PAuth_IsValidated(uint64_t id) { return FindValidated(id, false) != nullptr; }

bool P2PAuth_IsValidationOverdue(uint64_t id) {
  const P2PPeerTimer* t = FindTimer(id);
  return t && Since(t->time[TIME_BEGUN]) > static_cast<int32_t>(P2PAUTH_OVERDUE_MS);
}

void P2PAuth_EndAuthSession(uint64_t id) {
  if (P2PValidatedPeer* v = FindValidated(id, false)) {
    // The platform is told only about a validated entry; without one, just the local record is
    // cleared.
    if (v->state == P2PAUTH_SESSION_VALIDATED && s_p2p.platform.endSession) s_p2p.platform.endSession(id);
    *v = {};
    return;
  }
  P2PAuth_ClearSession(id);
}

void P2PAuth_ClearSession(uint64_t id) {
  if (P2PAuthSession* s = FindSession(id)) *s = {};
}

void P2PAuth_ClearTimer(uint64_t id) {
  if (P2PPeerTimer* t = FindTimer(id)) *t = {};
}

void P2PAuth_SendReport(uint64_t reporter, uint64_t host, uint64_t accused, uint32_t kind, int32_t extra) {
  if (s_p2p.hooks.sendFailureReport) s_p2p.hooks.sendFailureReport(reporter, host, accused, kind, extra);
}

const P2PAuthState* P2PAuth_GetStateForTest() { return &S; }
void P2PAuth_SetClockForTest(uint32_t (*now)()) { s_p2p.clock = now; }
