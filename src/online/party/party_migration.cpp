/*
 * Moves a party from one host to another, by election or to a nominee picked by hand. The host
 * broadcasts findbest, members send their candidate data to a coordinator, and the coordinator's
 * frame elects a slot, perhaps after a bandwidth test, and announces it with migrateto. The chosen
 * member becomes host and broadcasts sessinfo, which the others follow and acknowledge. Progress
 * lives in party->migration, and a round number in messages such as findbest and migrateto tells a
 * current one from a leftover. Frame must keep running, since retries, the election and the
 * timeout happen there.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/matchmaking_log.h"
#include "online/party/party.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/party/party_migration_local.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_main.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// Stored in the byte fields ownSlot and coordinatorSlot and then compared with them as a wider
// integer, so its value must survive the cast to uint8_t or the comparisons would never match.
constexpr uint32_t kNoSlot = PARTY_MIGRATION_NO_SLOT;

// Who the bandwidth test's callbacks act for, and the menus' hook.
struct MigrationGlobals {
  // The test's callbacks take no party argument, so TestContext records the party and client here
  // before each call into the test. The pair belongs to whichever party made the latest call.
  PartyData* testParty;
  PartyLocalClientRef testRef;
  // May be null; ShowMakeHostFailed then prints to stderr instead.
  void (*showError)(const char* text, const char* menu);
  int telemetryCause;
  uint64_t telemetryId;
  uint8_t telemetry;
};
MigrationGlobals s_mig;

using partymigration::Bool;
using partymigration::Float;
using partymigration::Int;
using partymigration::IsPrivateParty;

int Source(const PartyLocalClientRef* ref) { return NET_SourceForLocalClient(int(ref->localClientNum)); }
// Measured on the migration's own clock, which Frame advances by frame time, not on the system
// clock. Unsigned subtraction keeps the result right when the counter wraps.
uint32_t Elapsed(const PartyMigrationState& m) { return m.clock - m.startTime; }

bool Present(const PartyData* party, int slot) { return partymigration::Eligible(party, slot); }

int LocalSlot(const PartyData* party, int controller) {
  return Session_FindMemberByXuid(party->session, Live_GetXuid(controller));
}

// Asked after a migration has been given up: with the old host still present the party simply goes
// on, otherwise it has to end.
bool HostSlotGone(const PartyData* party) { return !Present(party, party->hostSlot); }

// The lobby may always migrate by itself; the private party only while it is running.
bool MayMigrate(const PartyData* party) { return party->running || !IsPrivateParty(party); }

// Takes the name of a setting, not a number. The limit is read once here, so changing the setting
// later does not alter a timer that is already running. Setting clock equal to startTime makes
// Elapsed begin at zero.
void StartTimer(PartyData* party, const char* limit) {
  PartyMigrationState& m = party->migration;
  m.startTime = m.clock = Sys_GetTimeMs();
  m.timeout = uint32_t(Int(limit));
}

// ---- Sending

struct Outgoing {
  // The message is set up over this buffer, so an Outgoing has to stay where it was built; a copy
  // would still refer to the first object's buffer.
  uint8_t buffer[PARTY_MIGRATION_MESSAGE_MAX];
  NetMsg msg;
  Outgoing() { MSG_Init(&msg, buffer, sizeof(buffer)); }
};

// The party's instance goes out with the message so that the receiver can tell which party is
// meant.
void Build(Outgoing* out, const PartyData* party, PartyMigrationKind kind, const PartyMigrationMessage& m) {
  PartyMigration_WriteMessage(&out->msg, int(party->instance), kind, m);
}

void SendToMember(PartyData* party, const PartyLocalClientRef* ref, int slot, const NetMsg& msg) {
  Voice_SendToMember(party->session, int(ref->localClientNum), slot, msg.data, msg.cursize, false, true);
}

// Reliably to every used, non-local, registered member but one.
void Broadcast(PartyData* party, const PartyLocalClientRef* ref, const NetMsg& msg, int except = -1) {
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    // The slot's own flags are tested before its address is fetched, and the address is tested
    // once more below, so a slot that resolves to this machine is skipped even when it isn't
    // marked loopback.
    if (slot == except || !Party_IsMemberSlotUsed(party, slot) || !Session_IsMemberRegistered(party->session, slot) ||
        Session_IsMemberLoopback(party->session, slot)) {
      continue;
    }
    NetAdr to{};
    Session_GetMemberAddress(&to, party->session, slot);
    if (NET_IsLocalAddress(to)) continue;
    NET_ReliableSendMsg(to, &msg, Source(ref));
  }
  NET_ReliableFrame();
}

// The format must take an int and then an unsigned value, in that order. With instance 1 and round
// 3, "%inomigrate %u" gives "1nomigrate 3".
void BroadcastText(PartyData* party, const PartyLocalClientRef* ref, const char* format, uint32_t value) {
  char text[PARTY_MIGRATION_TEXT_MAX];
  std::snprintf(text, sizeof(text), format, int(party->instance), value);
  Outgoing out;
  MSG_WriteString(&out.msg, text);
  Broadcast(party, ref, out.msg);
}

// Tells the party's current host that its nominee cannot take over. The slot and id are the
// sender's own, because HandleMakeHostError accepts the report only from the slot it regards as
// coordinator.
void SendMakeHostError(PartyData* party, const PartyLocalClientRef* ref) {
  PartyMigrationMessage m{};
  m.round = party->migration.round;
  m.slot = LocalSlot(party, int(ref->controller));
  m.xuid = Live_GetXuid(int(ref->controller));
  Outgoing out;
  Build(&out, party, PARTYMIGRATE_MAKEHOSTERROR, m);
  NET_ReliableSendMsg(party->hostAddress, &out.msg, Source(ref));
  NET_ReliableFrame();
}

void ShowMakeHostFailed(PartyData* party, const char* text) {
  if (s_mig.showError) {
    s_mig.showError(text, "makehostfailed");
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
  // Clearing also sets nominee back to -1. Without that, PartyMigration_MakeHost would refuse the
  // next attempt.
  PartyMigration_Clear(party);
}

// ---- The bandwidth test's side of the party

PartyData* TestParty() { return s_mig.testParty; }

// Asks the member in this slot to take part in a test round; HandleBandTest receives it on the
// other side.
void TestRequest(int slot, int round) {
  PartyData* party = TestParty();
  char text[PARTY_MIGRATION_TEXT_MAX];
  std::snprintf(text, sizeof(text), "%ibandtest %i", int(party->instance), round);
  Outgoing out;
  MSG_WriteString(&out.msg, text);
  SendToMember(party, &s_mig.testRef, slot, out.msg);
}

// Sends a measured byte count to the coordinator. The argument order of slot, round and bytes must
// stay in step with HandleBandRes, which reads them by position.
void TestReport(int slot, int round, int32_t bytes) {
  PartyData* party = TestParty();
  const int coordinator = PartyMigration_GetCoordinator(party, false);
  char text[PARTY_MIGRATION_TEXT_MAX];
  std::snprintf(text, sizeof(text), "%ibandres %i %i %i", int(party->instance), slot, round, int(bytes));
  Outgoing out;
  MSG_WriteString(&out.msg, text);
  SendToMember(party, &s_mig.testRef, coordinator, out.msg);
}

// Writes the text head, its terminating zero and then filler up to the wanted size, and returns
// the final length, or 0 if the head does not fit. With instance 0 and round 2 the head "0bandpack
// 2 " has 12 characters, so a size of 10 still gives 13 bytes, and a size of 1000 with room for
// 600 gives 600.
int TestMakePacket(int round, int size, uint8_t* out, int outSize) {
  const int head = std::snprintf(reinterpret_cast<char*>(out), size_t(outSize), "%ibandpack %i ",
                                 int(TestParty()->instance), round);
  // snprintf returns the length it would have needed, so this also catches a head that was cut
  // short. The extra one is the terminating zero.
  if (head < 0 || head + 1 > outSize) return 0;
  int length = size < head + 1 ? head + 1 : size;
  if (length > outSize) length = outSize;
  // Filling starts after the terminating zero so the head stays readable as a string. Random bytes
  // hardly compress, which keeps the amount carried by the link close to the packet's size.
  for (int i = head + 1; i < length; i++) out[i] = uint8_t(Math_RandomIntRange(0, 256));
  return length;
}

void TestSendPacket(int slot, const uint8_t* data, int length) {
  PartyData* party = TestParty();
  NetAdr to{};
  Session_GetMemberAddress(&to, party->session, slot);
  // Goes out of band rather than through the reliable layer, so a lost packet stays lost and shows
  // up as fewer bytes counted at the receiver.
  NET_OutOfBandData(Source(&s_mig.testRef), to, data, length);
}

// Ends the migration along with the test, and ends the party too if there is no host left to go
// back to.
void TestFinished() {
  PartyData* party = TestParty();
  PartyMigration_Stop(party);
  if (HostSlotGone(party)) PartyMigration_NoGoodHost(party, int(s_mig.testRef.controller));
}

// Has a side effect besides filling the context: it points the callbacks at this party. Build a
// fresh context right before each call into the test, because the other party's frame may have
// redirected them since, and the set of present members may have changed.
HostBandwidthTestContext TestContext(PartyData* party, const PartyLocalClientRef* ref) {
  s_mig.testParty = party;
  s_mig.testRef = *ref;
  HostBandwidthTestContext c{};
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) c.present[slot] = Present(party, slot) ? 1 : 0;
  c.localSlot = LocalSlot(party, int(ref->controller));
  c.totalSlots = Session_GetTotalSlots(party->session);
  c.requiredBandwidth = Party_GetRequiredBandwidth(c.totalSlots);
  c.coordinator = party->migration.isCoordinator != 0;
  c.request = TestRequest;
  c.report = TestReport;
  c.makePacket = TestMakePacket;
  c.sendPacket = TestSendPacket;
  c.finished = TestFinished;
  c.scale = 1.0f;
  return c;
}

// ---- Eligibility

// The platform lobby must be the party's, when the party uses one.
bool PlatformLobbyMatches(const PartyData*) { return true; }

// Decides whether this machine may offer itself as host. It needs a session with at least one slot
// and a non-empty member entry of its own; what else is asked depends on the kind of party.
bool MayHost(const PartyData* party, int controller) {
  if (Session_GetTotalSlots(party->session) < 1) return false;
  const int own = LocalSlot(party, controller);
  if (own < 0 || party->members[own].status == PARTYSTATUS_EMPTY) return false;
  if (IsPrivateParty(party)) {
    // A hand-picked nominee of a private party must reach all the others. Without a nominee, reach
    // is only reported in the candidate data and does not rule the machine out here.
    if (party->migration.nominee >= 0 && !PartyMigration_ReachesAll(party, controller)) return false;
    return !party->running || PlatformLobbyMatches(party);
  }
  return PlatformLobbyMatches(party);
}

// ---- Starting

void EndForNoMigration(PartyData* party, const PartyLocalClientRef* ref) {
  // StartMigration calls this even after a successful start, so the migrating flag is what keeps
  // the party alive in that case. A host is not ended here either.
  if (party->migration.migrating || !party->inUse || party->hosting) return;
  Party_EndAsMember(party, ref, IsPrivateParty(party) ? "@XBOXLIVE_PARTYENDED" : "@XBOXLIVE_LOBBYENDED", false, false);
}

// Starts the local side and offers this machine's data. If the start is refused, a member that
// isn't hosting leaves the party with an ended message.
void StartMigration(PartyData* party, const PartyLocalClientRef* ref) {
  if (PartyMigration_IsAllowed(party) && PartyMigration_StartLocal(party, ref)) {
    PartyMigration_SendOwnInfo(party, ref);
  }
  EndForNoMigration(party, ref);
}

bool ReadExact(NetMsg* msg, PartyMigrationKind kind, PartyMigrationMessage* m) {
  return PartyMigration_ReadMessage(msg, kind, m);
}

// A missing argument becomes 0xFFFFFFFF, which equals no current round, because rounds are kept
// below PARTY_MIGRATION_ROUNDS. The handler's round check then drops the message.
uint32_t TextRound() { return Cmd_Argc() > 1 ? uint32_t(std::atoi(Cmd_GetArg(1))) : 0xFFFFFFFFu; }
// Missing arguments read as -1, which the slot range checks in the handlers refuse.
int TextInt(int i) { return Cmd_Argc() > i ? std::atoi(Cmd_GetArg(i)) : -1; }

// Folds all failed lookups into -1, so callers need only test the sign before using the slot as an
// index.
int SenderSlot(const PartyData* party, const NetAdr* from) {
  const int slot = Party_FindMemberByAddressFrom0(party, *from);
  return slot >= 0 && slot < PARTY_MEMBER_SLOTS ? slot : -1;
}

// ---- The handlers

void HandleFindBest(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  // Only a member that is not yet migrating reacts, and only to its own host. A repeated findbest
  // therefore does not restart a migration under way.
  if (!party->inUse || party->hosting || m.migrating || !Party_IsFromHost(party, *from)) return;
  const uint32_t round = TextRound();
  PartyMigrationMessage in{};
  if (round != m.round || !ReadExact(msg, PARTYMIGRATE_FINDBEST, &in)) return;
  s_mig.telemetry = in.telemetry;
  s_mig.telemetryId = in.migrationId;
  s_mig.telemetryCause = 0;
  // The timer is started before the migration. The clear inside StartLocal keeps the timer fields,
  // so the new limit is still in force afterwards.
  StartTimer(party, "partymigrate_timeout");
  StartMigration(party, ref);
}

// Collects a member's candidate data on the coordinator. It may arrive before this machine has
// heard findbest itself, in which case it starts the local migration first.
void HandleNominee(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!party->inUse || SenderSlot(party, from) < 0 || !ReadExact(msg, PARTYMIGRATE_NOMINEE, &in)) return;
  // A machine that cannot host names no slot: its member is found by its id.
  const int slot = in.slot == int32_t(kNoSlot) ? Party_FindUsedMemberByXuid(party, in.xuid) : in.slot;
  // The looked-up slot may be -1, so Present has to be tested before the slot is used for anything
  // else.
  if (!Present(party, slot) || Session_IsMemberLoopback(party->session, slot) || in.round != m.round) return;
  if (!m.migrating) {
    StartTimer(party, "partymigrate_timeout");
    StartMigration(party, ref);
    // Starting can be refused, and StartMigration may then have ended the party, so nothing more
    // is stored.
    if (!m.migrating) return;
  }
  if (!m.isCoordinator) return;
  PartyMigrationMember& member = m.members[slot];
  // Set even for a machine that cannot host. Elect waits for answers, not for candidates, and
  // would otherwise wait for this member until the selection time runs out.
  member.answered = 1;
  if (in.slot == int32_t(kNoSlot) || Party_FindUsedMemberByXuid(party, in.xuid) != slot) return;
  member.hasInfo = 1;
  member.info = in.info;
}

// Receives the coordinator's decision. It is applied at once or, if this machine cannot take over
// yet, kept as pending.
void HandleMigrateTo(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!party->inUse || !ReadExact(msg, PARTYMIGRATE_MIGRATETO, &in)) return;
  if (SenderSlot(party, from) < 0 && !Party_IsFromHost(party, *from)) return;
  // Moves announced by a game server are the client's; a party follows its coordinator.
  if (in.source != 0 || in.coordinatorSlot != PartyMigration_GetCoordinator(party, false)) return;
  // Slot and id must name the same member. If the slot has changed hands since the coordinator
  // chose, the two no longer agree and the move is dropped.
  if (in.round != m.round || !Party_IsMemberSlotUsed(party, in.slot) ||
      Party_FindUsedMemberByXuid(party, in.xuid) != in.slot) {
    return;
  }
  // At most one move waits at a time; later announcements are ignored while it does.
  if (m.migrateToPending) return;
  const PartyMigrationKeptMove kept{uint8_t(in.slot), uint8_t(in.coordinatorSlot), uint8_t(in.round),
                                    uint8_t(in.flags), uint8_t(in.source), in.xuid};
  if (PartyMigration_CanApply(party, int(ref->controller), in.slot)) {
    PartyMigration_ApplyMigrateTo(party, ref, kept);
  } else {
    m.migrateToPending = 1;
    m.keptMove = kept;
  }
}

// The coordinator found no host. The round check keeps a late refusal from an earlier migration
// from stopping the current one.
void HandleNoMigrate(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg*) {
  if (!party->inUse || !party->migration.migrating || TextRound() != party->migration.round) return;
  PartyMigration_Stop(party);
  if (HostSlotGone(party)) PartyMigration_NoGoodHost(party, int(ref->controller));
}

void HandleSessAck(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg*) {
  const int slot = TextInt(1);
  if (!party->hosting || slot < 0 || slot >= PARTY_MEMBER_SLOTS || !Session_IsMemberRegistered(party->session, slot)) {
    return;
  }
  NetAdr known{};
  Session_GetMemberAddress(&known, party->session, slot);
  if (!NET_CompareAdr(known, *from)) Session_SetMemberAddress(party->session, slot, *from);
}

// Private parties skip the ping test whatever the setting says.
bool PingTestRuns(const PartyData* party) { return !IsPrivateParty(party) && Bool("partymigrate_pingtest_active"); }

// Sends the sender's timestamp back unchanged. The sender later subtracts it from its own clock,
// so the two machines' clocks need not agree.
void HandlePing(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!party->inUse || !PingTestRuns(party) || Cmd_Argc() < 2) return;
  char text[PARTY_MIGRATION_TEXT_MAX];
  std::snprintf(text, sizeof(text), "%impck %u", int(party->instance), uint32_t(std::strtoul(Cmd_GetArg(1), nullptr, 10)));
  NET_OutOfBandPrint(Source(ref), *from, text);
}

void HandlePingAck(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg*) {
  const int slot = SenderSlot(party, from);
  if (!party->inUse || slot < 0 || Cmd_Argc() < 2) return;
  // The unsigned subtraction survives a wrap of the millisecond counter: a ping stamped 4294967290
  // and answered at 20 gives 26 ms.
  const int32_t rtt = int32_t(Sys_GetTimeMs() - uint32_t(std::strtoul(Cmd_GetArg(1), nullptr, 10)));
  // A timestamp ahead of the local clock gives a negative time and is not counted.
  if (rtt < 0) return;
  PartyMigrationMember& member = party->migration.members[slot];
  // A sum of -1 means no reply yet, so the first time replaces it and later ones add to it: from
  // -1, replies of 40 and 60 ms give 40 and then 100. Adding straight to -1 would leave the total
  // one short.
  member.pingSum = member.pingSum < 0 ? rtt : member.pingSum + rtt;
  member.pingCount = member.pingCount < 0 ? 1 : member.pingCount + 1;
}

void HandleBandTest(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg*) {
  if (!party->inUse || !party->migration.migrating) return;
  HostBandwidthTestContext c = TestContext(party, ref);
  HostBandwidthTest_OnRound(&party->migration.bandwidthTest, &c, TextInt(1));
}

// Counts the whole message, text head included, as received bytes. When the test accepts the
// packet the migration's time limit is pushed out, so a working test is not cut off by the
// timeout.
void HandleBandPack(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg* msg) {
  if (!party->inUse || !party->migration.migrating) return;
  HostBandwidthTestContext c = TestContext(party, ref);
  if (HostBandwidthTest_CountReceived(&party->migration.bandwidthTest, &c, TextInt(1), msg->cursize)) {
    PartyMigration_ExtendTimeout(party);
  }
}

void HandleBandRes(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg*) {
  const int slot = TextInt(1);
  // Four tokens are needed: the message name, then slot, round and bytes as TestReport writes
  // them. The slot is range-checked before it is passed on.
  if (!party->inUse || Cmd_Argc() < 4 || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  HostBandwidthTestContext c = TestContext(party, ref);
  HostBandwidthTest_SetResult(&party->migration.bandwidthTest, &c, slot, TextInt(2), TextInt(3));
}

// Runs on the coordinator after the host picked a new host by hand. It starts a migration with a
// fixed nominee, so Frame tests that member instead of holding an election.
void HandleMakeHost(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!IsPrivateParty(party) || !party->inUse || !party->running || party->hosting || m.migrating) return;
  if (SenderSlot(party, from) < 0 || !ReadExact(msg, PARTYMIGRATE_MAKEHOST, &in)) return;
  const int coordinator = PartyMigration_GetCoordinator(party, false);
  // Only the machine that is itself the coordinator may act, even if the request reached another
  // one.
  if (!Session_IsMemberLoopback(party->session, coordinator)) return;
  if (in.round != m.round || !Present(party, in.slot) || in.slot == party->hostSlot ||
      Party_FindUsedMemberByXuid(party, in.xuid) != in.slot) {
    return;
  }
  if (!PartyMigration_StartLocal(party, ref)) return;
  // Set after StartLocal, because the clear in there resets the nominee to -1. Without a nominee,
  // Frame would fall back to a normal election.
  m.nominee = int8_t(in.slot);
  m.lastSendTime = -1;
  StartTimer(party, "partymigrate_makeHostTimeout");
  PartyMigration_SendMakeHostTest(party, ref);
}

// Runs on the nominee. It briefly enters the migrating state to send its own candidate data to the
// coordinator and leaves it again; the actual move comes later as migrateto.
void HandleMakeHostTest(PartyData* party, const PartyLocalClientRef* ref, const NetAdr*, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!IsPrivateParty(party) || !party->inUse || !party->running || party->hosting || m.migrating) return;
  if (!ReadExact(msg, PARTYMIGRATE_MAKEHOSTTEST, &in)) return;
  const int own = LocalSlot(party, int(ref->controller));
  // A coordinator that is its own nominee never gets here by message; SendMakeHostTest answers for
  // it locally.
  if (PartyMigration_GetCoordinator(party, false) == own) return;
  // The id in this message belongs to the coordinator, not to the nominee, so it is compared with
  // the member registered in the coordinator's slot.
  if (in.round != m.round || in.slot != own || own < 0 || in.coordinatorSlot >= PARTY_MEMBER_SLOTS ||
      Session_GetRegisteredMemberXuid(party->session, in.coordinatorSlot) != in.xuid) {
    return;
  }
  StartTimer(party, "partymigrate_makeHostTimeout");
  if (!PartyMigration_StartLocal(party, ref)) return;
  // The nominee has to be set before the data is sent, because it makes MayHost demand that this
  // machine reaches all the others.
  m.nominee = int8_t(own);
  PartyMigration_SendOwnInfo(party, ref);
  m.migrating = 0;
  PartyMigration_Clear(party);
}

// Runs on the host that asked for the move. It is ignored once the host is itself migrating or no
// longer has a nominee.
void HandleMakeHostError(PartyData* party, const PartyLocalClientRef*, const NetAdr*, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!party->hosting || m.nominee < 0 || m.migrating || !ReadExact(msg, PARTYMIGRATE_MAKEHOSTERROR, &in)) return;
  if (in.slot != PartyMigration_GetCoordinator(party, false)) return;
  ShowMakeHostFailed(party, "@MPUI_MAKEHOSTFAILED");
}

// Ties a message name, without the leading instance character, to its handler.
struct MigrationRow {
  const char* name;
  PartyMessageHandler handler;
};

}  // namespace

void PartyMigration_SetMenuHook(void (*showError)(const char* text, const char* menu)) { s_mig.showError = showError; }

// Resets the record to its idle state. The migrating flag is carried over too, so clearing does
// not end a migration; a caller that wants to end one must also set the flag to 0.
void PartyMigration_Clear(PartyData* party) {
  PartyMigrationState& m = party->migration;
  // The round, the timer and the decided host outlive a clear: the round counts completed
  // migrations, and a clear often comes between a timer start and its use.
  const uint8_t migrating = m.migrating;
  const uint32_t round = m.round, startTime = m.startTime, timeout = m.timeout, clock = m.clock;
  const int8_t decidedHost = m.decidedHost;
  const int32_t candidate = m.candidateSlot;
  // The host key and its id are copied out as well, since assigning a fresh record below would
  // wipe them.
  uint8_t hostKeyId[PARTY_KEY_ID_SIZE], hostKey[PARTY_KEY_SIZE];
  std::memcpy(hostKeyId, m.hostKeyId, sizeof(hostKeyId));
  std::memcpy(hostKey, m.hostKey, sizeof(hostKey));
  m = PartyMigrationState{};
  m.migrating = migrating;
  m.round = round;
  m.startTime = startTime;
  m.timeout = timeout;
  m.clock = clock;
  m.decidedHost = decidedHost;
  m.candidateSlot = candidate;
  std::memcpy(m.hostKeyId, hostKeyId, sizeof(hostKeyId));
  std::memcpy(m.hostKey, hostKey, sizeof(hostKey));
  // From here on come the fields whose idle value is not zero. Left at zero, coordinatorSlot and
  // nominee would both name slot 0, and a pingSum of 0 would read as a measured ping.
  m.coordinatorSlot = uint8_t(kNoSlot);
  m.nominee = -1;
  m.ownSlot = uint8_t(kNoSlot);
  m.ownInfo.natType = PARTY_MIGRATION_NAT_CANNOT_HOST;
  m.lastSendTime = -1;
  for (PartyMigrationMember& member : m.members) member.pingSum = -1;
  HostBandwidthTest_Reset(&m.bandwidthTest);
}

// Clear alone leaves the migrating flag as it was, so ending a migration takes both steps.
void PartyMigration_Stop(PartyData* party) {
  party->migration.migrating = 0;
  PartyMigration_Clear(party);
}

void PartyMigration_InitInstances() {
  for (PartyData* party : {Party_GetLobbyParty(), Party_GetPartyRecord()}) {
    // Clear preserves decidedHost, so its idle value has to be set by hand first. A zero left
    // there would make Elect move to slot 0 without an election.
    party->migration.decidedHost = -1;
    PartyMigration_Clear(party);
  }
}

void PartyMigration_StopIfNominated(PartyData* party) {
  if (party->migration.nominee >= 0) PartyMigration_Stop(party);
}

// Forgets what the member in this slot has reported, including its bandwidth result, so that the
// slot's next occupant is not judged by it. Slots out of range are ignored.
void PartyMigration_ClearMember(PartyData* party, int slot) {
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  PartyMigrationState& m = party->migration;
  m.ownSlot = uint8_t(kNoSlot);
  m.lastSendTime = 0;
  PartyMigrationMember& member = m.members[slot];
  member.answered = member.hasInfo = 0;
  member.lastPingTime = 0;
  member.pingCount = 0;
  member.pingSum = -1;
  HostBandwidthTest_ClearResult(&m.bandwidthTest, slot);
}

void PartyMigration_ClearDecidedHost(PartyData* party) { party->migration.decidedHost = -1; }

// Each machine works out the coordinator by itself from the member list, so they agree without a
// message as long as their lists match. Members other than the host are preferred, as the host may
// be leaving. With the lobby's host in slot 0, a member of its party in slot 1 and an outsider in
// slot 3, slot 3 is chosen; in a private party it would be slot 1.
int PartyMigration_GetCoordinator(PartyData* party, bool remember) {
  PartyMigrationState& m = party->migration;
  // A remembered choice holds until the next clear, even if the host slot or the members change
  // meanwhile.
  if (m.coordinatorSlot != kNoSlot) return m.coordinatorSlot;
  const int host = party->hostSlot;
  // Zero stands for no party here; the test below must not treat two members without a party as
  // belonging together.
  const uint64_t hostParty = host >= 0 && host < PARTY_MEMBER_SLOTS ? party->members[host].info.partyId : 0;
  int best = -1, bestRank = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (!Present(party, slot)) continue;
    int rank = 3;
    if (slot == host) {
      rank = 1;
    } else if (IsPrivateParty(party) || (hostParty != 0 && party->members[slot].info.partyId == hostParty)) {
      rank = 2;
    }
    // The strict comparison lets the lowest slot win among equals, which gives the same result
    // wherever the member list is the same.
    if (rank > bestRank) {
      best = slot;
      bestRank = rank;
    }
  }
  // With nobody present the answer is slot 0, so callers get a valid index but cannot take it as
  // proof that a member is there.
  if (best < 0) best = 0;
  if (remember) m.coordinatorSlot = uint8_t(best);
  return best;
}

bool PartyMigration_ReachesAll(const PartyData* party, int controller) {
  const int own = LocalSlot(party, controller);
  // All 32 bits must be set, not just those of the slots in use.
  return own >= 0 && PartyMigration_GetReachMask(party, own) == 0xFFFFFFFFu;
}

bool PartyMigration_CanHostLobby(const PartyData* party, int controller, bool requireAll) {
  if (Session_GetTotalSlots(party->session) < 1) return false;
  const int own = LocalSlot(party, controller);
  if (own < 0 || party->members[own].status == PARTYSTATUS_EMPTY || !PlatformLobbyMatches(party)) return false;
  return !requireAll || PartyMigration_ReachesAll(party, controller);
}

// Gives a ping bonus to a machine whose upload exceeds the need by more than a set share. With 400
// required and 600 available the surplus is 0.5, so a threshold of 0.25 grants the bonus and one
// of 0.5 does not.
int PartyMigration_UploadBonus(int playerCount, int32_t upload) {
  const int32_t required = Party_GetRequiredBandwidth(playerCount);
  // Also keeps the division below from dividing by zero.
  if (required <= 0) return 0;
  const float surplus = float(upload - required) / float(required);
  return surplus > Float("pt_migrationBandwidthBonusThreshold") ? Int("pt_migrationBandwidthBonusPing") : 0;
}

bool PartyMigration_IsAllowed(const PartyData*) { return true; }

void PartyMigration_SetTelemetryCause(int cause) { s_mig.telemetryCause = cause; }
void PartyMigration_SetTelemetryId(uint64_t id) { s_mig.telemetryId = id; }

// Builds an id from the player name and the time: a 64-bit FNV-1a hash with ASCII capitals folded
// to lower case, then an exclusive or with the seconds. "Bob" and "bob" in the same second give
// the same id, and a null name counts as empty.
uint64_t PartyMigration_MakeId(const char* name, uint64_t calendarSeconds) {
  uint64_t h = 14695981039346656037ull;
  const char* p = name ? name : "";
  for (;; ++p) {
    const uint8_t c = uint8_t(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    h = (h ^ c) * 1099511628211ull;
    // The end is tested after the hashing step, so the terminating zero is part of the hash and an
    // empty name still goes through one step.
    if (!*p) break;
  }
  return h ^ calendarSeconds;
}

void PartyMigration_SetHostSlot(PartyData* party, int slot) {
  if (slot == party->hostSlot && Present(party, slot)) return;
  party->hostSlot = int8_t(slot);
  Session_AddLocalTalkerMask(party->session, Session_GetMemberBit(party->session, slot));
}

void PartyMigration_ReconnectPrimary(PartyData* party) {
  // The client follows the party's host into its game once one runs there.
  party->lastHostMessageTime = Sys_GetTimeMs();
}

// Puts this machine into the migrating state. The clear runs before the checks, so an earlier
// nominee or collected answers are lost even when this returns false.
bool PartyMigration_StartLocal(PartyData* party, const PartyLocalClientRef* ref) {
  PartyJoin_CancelForParty(party);
  PartyMigration_Clear(party);
  if (LocalSlot(party, int(ref->controller)) < 0 || !MayMigrate(party)) return false;
  PartyMigrationState& m = party->migration;
  m.migrating = 1;
  // Remembered right after the clear, while hostSlot still names the old host. The choice then
  // stays fixed when the host slot changes during the migration.
  const int coordinator = PartyMigration_GetCoordinator(party, true);
  m.isCoordinator = Session_IsMemberLoopback(party->session, coordinator) ? 1 : 0;
  Session_ReleaseTasks();
  return true;
}

// Starts a migration for the whole party. The message carries the round as it stands, because
// members compare it with their own and the count only advances when a migration completes.
void PartyMigration_Begin(PartyData* party, int controller) {
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, controller);
  party->lastMigrationCheckTime = Sys_GetTimeMs();
  PartyMigrationMessage out{};
  out.round = party->migration.round;
  // Whether this migration is logged is decided once, here, and sent along with the id so that
  // members record the same choice.
  out.telemetry = Math_RandomUnit() < Float("pt_logHostSelectionChance") ? 1 : 0;
  if (out.telemetry) {
    out.migrationId = PartyMigration_MakeId(Live_GetUserName(controller), uint64_t(std::time(nullptr)));
    PartyMigration_SetTelemetryId(out.migrationId);
    PartyMigration_SetTelemetryCause(0);
  }
  s_mig.telemetry = out.telemetry;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_FINDBEST, out);
  Broadcast(party, &ref, msg.msg);
  StartTimer(party, "partymigrate_timeout");
  StartMigration(party, &ref);
}

// Returns false while pings are still being collected and true once the time limit has passed or
// no test is needed. SendOwnInfo gives up on false and Frame calls it again, so this runs
// repeatedly and must tolerate that.
bool PartyMigration_PingTest(PartyData* party, const PartyLocalClientRef* ref, int ownSlot) {
  if (!PingTestRuns(party)) return true;
  PartyMigrationState& m = party->migration;
  const uint32_t limit = uint32_t(Int("partymigrate_pingtest_timeout"));
  if (Elapsed(m) < limit) {
    const uint32_t now = Sys_GetTimeMs();
    const uint32_t retry = uint32_t(Int("partymigrate_pingtest_retry"));
    char text[PARTY_MIGRATION_TEXT_MAX];
    std::snprintf(text, sizeof(text), "%impng %u", int(party->instance), now);
    for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
      PartyMigrationMember& member = m.members[slot];
      // Each member has its own retry time, so one that was pinged recently is left out while
      // others are pinged again.
      if (slot == ownSlot || !Present(party, slot) || now - member.lastPingTime < retry) continue;
      NetAdr to{};
      Session_GetMemberAddress(&to, party->session, slot);
      NET_OutOfBandPrint(Source(ref), to, text);
      member.lastPingTime = now;
    }
    if (ownSlot >= 0 && ownSlot < PARTY_MEMBER_SLOTS) {
      // This machine counts as one reply of 0 ms, so its own slot is not later charged with the
      // full limit as a silent one.
      m.members[ownSlot].pingSum = 0;
      m.members[ownSlot].pingCount = 1;
    }
    return false;
  }
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    PartyMigrationMember& member = m.members[slot];
    // Members that never replied are charged the whole limit as their ping. With a limit of 500, a
    // silent member counts as 500 ms, so being unreachable never looks better than being slow.
    if (!Present(party, slot) || member.pingSum >= 0) continue;
    member.pingSum = int32_t(limit);
    member.pingCount = 1;
  }
  return true;
}

// Gathers this machine's qualities as a host and gets them to the coordinator. Frame repeats the
// call until ownInfoReady is set, which happens only after the ping test is done or when the
// machine cannot host.
void PartyMigration_SendOwnInfo(PartyData* party, const PartyLocalClientRef* ref) {
  PartyMigrationState& m = party->migration;
  const int own = LocalSlot(party, int(ref->controller));
  if (own < 0) return;
  const bool possible = MayHost(party, int(ref->controller));
  if (possible && !PartyMigration_PingTest(party, ref, own)) return;
  HostCandidateInfo info{};
  if (possible) {
    const uint32_t upload = Live_GetUploadBandwidth();
    info.uploadBandwidth = upload > PARTY_MIGRATION_MAX_UPLOAD ? PARTY_MIGRATION_MAX_UPLOAD : upload;
    info.natType = 1;
    info.reachMask = PartyMigration_GetReachMask(party, own);
    info.memoryMB = uint32_t(Sys_GetSystemMemoryMB());
    // Depends on the ping test above having finished, since only then have silent members been
    // given a value.
    info.averagePing = uint32_t(PartyMigration_AveragePing(party));
    info.hostScore = PartyMigration_ComputeHostScore(party, ref, own);
    m.ownSlot = uint8_t(own);
  } else {
    info.natType = PARTY_MIGRATION_NAT_CANNOT_HOST;
    m.ownSlot = uint8_t(kNoSlot);
  }
  // Stops Frame from calling again until the next clear.
  m.ownInfoReady = 1;
  m.ownInfo = info;
  m.ownInfoTime = Sys_GetTimeMs();
  m.lastSendTime = int32_t(m.ownInfoTime);
  const int coordinator = PartyMigration_GetCoordinator(party, false);
  // When the coordinator is on this machine, the data goes straight into its table, because there
  // is nobody to send a message to.
  if (coordinator == own || Session_IsMemberLoopback(party->session, coordinator)) {
    PartyMigrationMember& member = m.members[own];
    member.answered = 1;
    if (m.ownSlot != kNoSlot) {
      member.hasInfo = 1;
      member.info = info;
    }
    return;
  }
  PartyMigrationMessage out{};
  out.round = m.round;
  // This is kNoSlot for a machine that cannot host; the coordinator then finds the member by the
  // id below and records only that it answered.
  out.slot = m.ownSlot;
  out.xuid = Live_GetXuid(int(ref->controller));
  out.info = info;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_NOMINEE, out);
  SendToMember(party, ref, coordinator, msg.msg);
}

// Makes sure a share of time is left for work that is making progress, up to a fixed ceiling. If
// the share were 3000 ms, then 9000 elapsed with a timeout of 10000 and a ceiling of 11000 would
// give 11000 rather than 12000.
void PartyMigration_ExtendTimeout(PartyData* party) {
  PartyMigrationState& m = party->migration;
  const uint32_t elapsed = Elapsed(m);
  if (elapsed + PARTY_MIGRATION_EXTEND_MS <= m.timeout) return;
  const uint32_t longest = uint32_t(Int("partymigrate_timeoutmax"));
  m.timeout = elapsed + PARTY_MIGRATION_EXTEND_MS < longest ? elapsed + PARTY_MIGRATION_EXTEND_MS : longest;
}

bool PartyMigration_CanApply(const PartyData* party, int controller, int slot) {
  // Taking over an acquired server waits for the platform; nothing else does.
  const bool ownAcquired = slot == LocalSlot(party, controller) && !IsPrivateParty(party) && party->usesServerAcquisition;
  return !ownAcquired || PartyMigration_IsAllowed(party);
}

// The slot must already be range-checked, because it indexes the members. Frame can lead here
// every frame, so the announcement is limited to one per interval; a lastMigrateToTime of zero
// means none has been sent yet.
void PartyMigration_BroadcastMigrateTo(PartyData* party, const PartyLocalClientRef* ref, int slot) {
  PartyMigrationState& m = party->migration;
  const uint32_t now = Sys_GetTimeMs();
  if (m.lastMigrateToTime && now - m.lastMigrateToTime < uint32_t(Int("partymigrate_broadcast_interval"))) return;
  m.lastMigrateToTime = now;
  PartyMigrationMessage out{};
  out.round = m.round;
  out.coordinatorSlot = PartyMigration_GetCoordinator(party, false);
  out.slot = slot;
  // The id goes with the slot so that receivers can check that both name the same member in their
  // own list.
  out.xuid = party->members[slot].xuid;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_MIGRATETO, out);
  // The coordinator itself is left out; it applies the move directly in MigrateTo.
  Broadcast(party, ref, msg.msg, out.coordinatorSlot);
}

// Announces the coordinator's decision and carries it out locally. A slot out of range, such as
// the -1 from Elect, means no host was found.
void PartyMigration_MigrateTo(PartyData* party, const PartyLocalClientRef* ref, int slot) {
  PartyMigrationState& m = party->migration;
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS) {
    // Sent before anything is stopped, because NoGoodHost may end the party and the members would
    // then not hear the refusal.
    BroadcastText(party, ref, "%inomigrate %u", m.round);
    PartyMigration_Stop(party);
    if (HostSlotGone(party)) PartyMigration_NoGoodHost(party, int(ref->controller));
    return;
  }
  if (!PartyMigration_CanApply(party, int(ref->controller), slot)) {
    // Nothing is sent yet. The coordinator's next frame comes through here again and retries.
    m.migrateToPending = 1;
    return;
  }
  m.migrateToPending = 0;
  PartyMigration_BroadcastMigrateTo(party, ref, slot);
  PartyMigration_Apply(party, ref, slot, 0);
}

// Called each frame on the coordinator until the migration ends, so it either decides or returns
// to wait. It tries, in order, a host already decided, the lobby's host for an idle private party,
// a candidate that passed the bandwidth test, and last a fresh choice from the answers.
void PartyMigration_Elect(PartyData* party, const PartyLocalClientRef* ref) {
  PartyMigrationState& m = party->migration;
  if (m.decidedHost >= 0) {
    // The choice is final by now. Going through MigrateTo again repeats the announcement at its
    // interval, for members that missed the first one.
    PartyMigration_MigrateTo(party, ref, m.decidedHost);
    return;
  }
  PartyData* lobby = Party_GetLobbyParty();
  // A private party that isn't running does not choose for itself but follows the lobby.
  if (!MayMigrate(party) && lobby != party && lobby->inUse) {
    if (lobby->migration.migrating) {
      // While the lobby is still migrating the party's own limit starts over, so it cannot run out
      // before there is a lobby host to follow.
      StartTimer(party, "partymigrate_timeout");
      return;
    }
    uint64_t lobbyHost = 0;
    const int slot = Party_GetLobbyHostXuid(&lobbyHost) ? Party_FindUsedMemberByXuid(party, lobbyHost) : -1;
    // A lobby host that is not in this party is no use to it; nothing is done then and the timer
    // goes on.
    if (slot >= 0) PartyMigration_MigrateTo(party, ref, slot);
    return;
  }
  const int passed = HostBandwidthTest_GetPassedSlot(&m.bandwidthTest);
  if (!party->usesServerAcquisition && passed >= 0 && passed < PARTY_MEMBER_SLOTS) {
    PartyMigration_MigrateTo(party, ref, passed);
    return;
  }
  // Until the selection time is up, one silent member is enough to hold the election back. After
  // that the choice is made from the answers at hand.
  if (Elapsed(m) < uint32_t(Int("partymigrate_selectiontime"))) {
    for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
      if (Present(party, slot) && !m.members[slot].answered) return;
    }
  }
  int eligible = 0;
  uint8_t marks[PARTY_MEMBER_SLOTS];
  PartyMigration_FilterCandidates(party, &eligible, marks, PARTY_MEMBER_SLOTS);
  PartyMigration_FilterByPing(party, marks);
  const int best = PartyMigration_PickBest(party, marks);
  // A test is only worth its time when there is another candidate to fall back on. A single
  // candidate is taken untested.
  if (best != int(kNoSlot) && eligible >= 2 && !party->usesServerAcquisition) {
    // The info flag isn't needed for a candidate that passes, because the next call takes the
    // passed slot directly, before the candidates are looked at.
    m.members[best].hasInfo = 0;
    PartyMigration_ExtendTimeout(party);
    HostBandwidthTestContext c = TestContext(party, ref);
    HostBandwidthTest_Start(&m.bandwidthTest, &c, best, party->members[best].info.name);
    return;
  }
  // Turns the marker for no candidate into -1, which MigrateTo treats as a failed election.
  PartyMigration_MigrateTo(party, ref, best == int(kNoSlot) ? -1 : best);
}

void PartyMigration_ApplyMigrateTo(PartyData* party, const PartyLocalClientRef* ref, const PartyMigrationKeptMove& kept) {
  PartyMigrationState& m = party->migration;
  // The new host's sessinfo may have been held before this move was applied. It is replayed only
  // if it came from the very member the move names.
  const bool replay = m.sessionInfoHeld && m.keptSessionInfo.senderSlot == kept.slot &&
                      m.keptSessionInfo.senderXuid == kept.xuid;
  // Copied by value because the clear below wipes the held data.
  const PartyMigrationKeptSessionInfo held = m.keptSessionInfo;
  PartyMigration_Clear(party);
  StartTimer(party, "partymigrate_timeout");
  if (kept.source == 0) m.migrating = 1;
  party->lastHostMessageTime = Sys_GetTimeMs();
  PartyMigration_Apply(party, ref, kept.slot, kept.flags);
  if (!replay) return;
  PartyMigrationMessage again{};
  again.slot = held.senderSlot;
  again.xuid = held.senderXuid;
  again.sessionInfo = held.info;
  again.notMigrating = held.notMigrating;
  again.round = held.round;
  again.coordinatorSlot = held.coordinatorSlot;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_SESSINFO, again);
  // Rebuilds the message in the form a received one has and reads past its text head, so that
  // ApplySessionInfo can take the fields from the same position as after normal dispatch.
  NetMsg in;
  MSG_InitReadOnly(&in, msg.buffer, msg.msg.cursize);
  MSG_BeginReading(&in);
  MSG_ReadString(&in);
  NetAdr from{};
  Session_GetMemberAddress(&from, party->session, held.senderSlot);
  PartyMigration_ApplySessionInfo(party, ref, &from, &in);
}

// Does nothing on a member. A private party's host that no longer qualifies ends the party here
// instead of carrying on.
void PartyMigration_ConfirmHosting(PartyData* party, const PartyLocalClientRef* ref) {
  if (!party->hosting) return;
  if (IsPrivateParty(party) && !MayHost(party, int(ref->controller))) {
    PartyMigration_NoGoodHost(party, int(ref->controller));
    return;
  }
  // Counts a completed migration and wraps around, so with 8 rounds 7 is followed by 0. Messages
  // still carrying the old number then fail the handlers' round checks.
  party->migration.round = (party->migration.round + 1) % PARTY_MIGRATION_ROUNDS;
  PartyHost_StateChanged(party);
}

namespace {

void SendSessionInfo(PartyData* party, const PartyLocalClientRef* ref, bool notMigrating, uint32_t round,
                     int coordinator) {
  PartyMigrationMessage out{};
  out.slot = LocalSlot(party, int(ref->controller));
  out.xuid = Live_GetXuid(int(ref->controller));
  out.sessionInfo = party->sessionInfo;
  out.notMigrating = notMigrating ? 1 : 0;
  out.round = round;
  out.coordinatorSlot = coordinator;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_SESSINFO, out);
  Broadcast(party, ref, msg.msg);
}

}  // namespace

// Carries out a move on this machine, in one of three ways: this machine becomes host, another
// member does, or the current host stays.
void PartyMigration_Apply(PartyData* party, const PartyLocalClientRef* ref, int slot, uint32_t flags) {
  PartyMigrationState& m = party->migration;
  const int own = LocalSlot(party, int(ref->controller));
  if (own < 0 || !Session_IsMemberRegistered(party->session, slot)) return;
  if (slot != own && slot != party->hostSlot) {
    // Only remembers the choice. The party follows the new host when its sessinfo arrives, since
    // the session details are not known before that.
    m.decidedHost = int8_t(slot);
    return;
  }
  if (slot == own) {
    PartyMigration_ConfirmHosting(party, ref);
    std::memcpy(party->members[own].hostInfo, party->sessionInfo.hostInfo, PARTY_HOST_INFO_SIZE);
    const int oldHost = party->hostSlot;
    NetAdr self{};
    Session_GetMemberAddress(&self, party->session, own);
    Party_SetHostAddress(party, self);
    PartyMigration_SetHostSlot(party, own);
    // The members hold the round and coordinator of the migration that is ending.
    const uint32_t round = m.round;
    // Read before the clear further down, which forgets a remembered coordinator. The members get
    // both values in sessinfo to match it with their own state.
    const int coordinator = PartyMigration_GetCoordinator(party, false);
    if (!Party_BecomeHost(party, ref)) {
      PartyMigration_NoGoodHost(party, int(ref->controller));
      return;
    }
    for (int i = 0; i < PARTY_MEMBER_SLOTS; i++) {
      if (i == own || (Present(party, i) && Session_IsMemberLoopback(party->session, i))) continue;
      PartyMember& member = party->members[i];
      // Whatever these members acknowledged, they acknowledged to the old host, so the new one
      // starts from nothing acknowledged.
      member.ackedStateVersion = member.knownMask = member.knownInfoMask = 0;
      member.score = 0;
      member.score2 = 0;
    }
    const bool migrating = m.migrating != 0;
    PartyMigration_Clear(party);
    if (party->hosting) {
      if (migrating) {
        SendSessionInfo(party, ref, false, round, coordinator);
      } else {
        PartyMigration_MigrateGameServer(party, ref, oldHost, int(flags), own, round, coordinator);
      }
    }
    // The clear above kept the flag, so it has to be dropped here.
    m.migrating = 0;
    return;
  }
  // The current host stays.
  if (party->hosting) {
    party->hostMigratable = 0;
    m.migrating = 0;
  } else {
    m.decidedHost = int8_t(slot);
  }
  PartyMigration_ConfirmHosting(party, ref);
}

void PartyMigration_MigrateGameServer(PartyData* party, const PartyLocalClientRef* ref, int, int, int, uint32_t round,
                                      int coordinator) {
  party->lobbyState = (party->lobbyState & ~0x5cu) | PARTYSTATE_COUNTDOWN;
  party->mapStartState = 2;
  // The notMigrating mark makes receivers follow the host without the round check, and leaves them
  // to a party migration if one is in progress.
  SendSessionInfo(party, ref, true, round, coordinator);
  PartyMigration_ReconnectPrimary(party);
}

// Moves a member over to the new host that sent its session details. It also copes with the
// message arriving before this machine started migrating.
void PartyMigration_ApplySessionInfo(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  PartyMigrationState& m = party->migration;
  PartyMigrationMessage in{};
  if (!party->inUse || !party->session || !party->session->active || !ReadExact(msg, PARTYMIGRATE_SESSINFO, &in)) return;
  const int sender = in.slot;
  // The sender's slot and id must match one member, and it must not be the host already followed,
  // so a repeated message has no further effect.
  if (sender < 0 || sender >= PARTY_MEMBER_SLOTS || Party_FindUsedMemberByXuid(party, in.xuid) != sender ||
      sender == party->hostSlot) {
    return;
  }
  if (in.notMigrating) {
    // After a game server moved: the client's reconnection is what follows; a party migration
    // in progress wins.
    if (m.migrating) return;
  } else {
    if (in.round != m.round) return;
    if (!m.migrating) {
      // Without a local migration there is no earlier decision to compare with, so the named
      // coordinator must be the one this machine works out by itself.
      if (!MayMigrate(party) || in.coordinatorSlot != PartyMigration_GetCoordinator(party, false)) return;
      PartyMigration_Clear(party);
      StartTimer(party, "partymigrate_timeout");
      m.migrating = 1;
      party->lastHostMessageTime = Sys_GetTimeMs();
      // Makes the sender the decided host, which the check below then lets through.
      PartyMigration_Apply(party, ref, sender, 0);
    }
    // Once a host is decided, session details from another member are refused.
    if (m.decidedHost >= 0 && m.decidedHost != sender) return;
  }
  Party_FollowNewHost(party, ref, *from, sender);
  party->sessionInfo = in.sessionInfo;
  // Advances only after the host was followed, so a message refused above leaves the round
  // untouched and a later valid one still matches.
  m.round = (m.round + 1) % PARTY_MIGRATION_ROUNDS;
  if (!in.notMigrating) {
    m.migrating = 0;
    PartyMigration_Clear(party);
  } else {
    PartyMigration_ReconnectPrimary(party);
  }
  // Clear keeps decidedHost, so it is reset by hand. Otherwise the next election would go straight
  // to this old choice.
  m.decidedHost = -1;
  const int own = LocalSlot(party, int(ref->controller));
  char text[PARTY_MIGRATION_TEXT_MAX];
  // Carries this member's slot, which HandleSessAck uses to find the member on the new host.
  std::snprintf(text, sizeof(text), "%isessack %i", int(party->instance), own);
  NET_ReliableSendString(party->hostAddress, text, Source(ref));
  NET_ReliableFrame();
  if (!Live_IsSystemLink() && !in.notMigrating) MatchmakingLog_HostMigrated(in.xuid);
}

// Asks the nominee for its candidate data. Frame calls this for as long as the nominee has not
// answered, so sending is limited to one message per interval.
void PartyMigration_SendMakeHostTest(PartyData* party, const PartyLocalClientRef* ref) {
  PartyMigrationState& m = party->migration;
  const int nominee = m.nominee;
  if (nominee < 0) return;
  // A nominee on this machine needs no message; its data is put directly into the coordinator's
  // table.
  if (Session_IsMemberLoopback(party->session, nominee)) {
    PartyMigration_SendOwnInfo(party, ref);
    return;
  }
  const uint32_t now = Sys_GetTimeMs();
  // A negative lastSendTime means nothing was sent yet, so it must be tested before the cast,
  // which would turn it into a huge number.
  if (m.lastSendTime >= 0 && now - uint32_t(m.lastSendTime) < uint32_t(Int("partymigrate_broadcast_interval"))) return;
  m.lastSendTime = int32_t(now);
  PartyMigrationMessage out{};
  out.round = m.round;
  out.slot = nominee;
  // Slot and id of the coordinator, which the nominee checks against its own member list before
  // answering.
  out.coordinatorSlot = LocalSlot(party, int(ref->controller));
  out.xuid = Live_GetXuid(int(ref->controller));
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_MAKEHOSTTEST, out);
  SendToMember(party, ref, nominee, msg.msg);
}

// Called on the host to hand the party to a chosen member. The host only passes the wish to the
// coordinator, which runs the migration, and then waits under a timer.
void PartyMigration_MakeHost(PartyData* party, int slot, uint64_t xuid) {
  PartyMigrationState& m = party->migration;
  // One request at a time: a second one is ignored until the first is answered, times out or is
  // cleared.
  if (m.nominee >= 0) return;
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, 0);
  const int coordinator = PartyMigration_GetCoordinator(party, false);
  NetAdr to{};
  Session_GetMemberAddress(&to, party->session, coordinator);
  // The host is its own coordinator only when no other member is present, so there is nobody to
  // hand over to.
  if (NET_IsLocalAddress(to) || Session_IsMemberLoopback(party->session, coordinator)) {
    ShowMakeHostFailed(party, "@MPUI_MAKEHOSTFAILED");
    return;
  }
  PartyMigrationMessage out{};
  out.round = m.round;
  out.slot = slot;
  out.xuid = xuid;
  Outgoing msg;
  Build(&msg, party, PARTYMIGRATE_MAKEHOST, out);
  NET_ReliableSendMsg(to, &msg.msg, Source(&ref));
  NET_ReliableFrame();
  StartTimer(party, "partymigrate_makeHostTimeout");
  // An id that is not in the party gives -1, which leaves no nominee set and so also no timeout to
  // report.
  const int nominee = Party_FindUsedMemberByXuid(party, xuid);
  m.nominee = int8_t(nominee);
}

void Party_MigrateHostTo(PartyData* party, int slot, uint64_t playerId) {
  if (party && slot >= 0 && slot < PARTY_MEMBER_SLOTS) PartyMigration_MakeHost(party, slot, playerId);
}

// Covers the host's wait before it is migrating itself; after that the timeout in Frame applies.
// It uses the system clock, not the migration's. The coordinator runs the same limit and reports
// failure with makehosterror, so the grace time gives that report a chance to arrive first: a
// limit of 10000 and a grace of 2000 show the message at 12000 ms.
void PartyMigration_CheckMakeHostTimeout(PartyData* party) {
  const PartyMigrationState& m = party->migration;
  if (m.migrating || m.nominee < 0) return;
  if (Sys_GetTimeMs() - m.startTime < m.timeout + PARTY_MIGRATION_MAKEHOST_GRACE_MS) return;
  ShowMakeHostFailed(party, "@MPUI_MAKEHOSTTIMEOUT");
}

// Ends the party because nobody can host it. A party that isn't running is just stopped; a running
// one shows the reason, on the host through the menus and on a member by leaving.
void PartyMigration_NoGoodHost(PartyData* party, int controller) {
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, controller);
  PartyMigration_Stop(party);
  if (!party->running) {
    Party_Stop(party);
    return;
  }
  if (party->hosting) {
    Party_LeaveMenusAndShowEnded(party, "@MP_NOGOODHOST");
    // Only an online player left without a private party gets a new one started.
    if (Live_IsOnlineGame() && !Party_GetPartyRecord()->inUse) CmdBuf_AddText(0, "xstartprivateparty\n");
    return;
  }
  Party_EndAsMember(party, &ref, "@MP_NOGOODHOST", false, false);
}

// Drives one party's migration and is meant to be called once per frame with the frame's length.
// Clock and timeout come first, then the coordinator's decisions, then a move that was waiting.
void PartyMigration_Frame(PartyData* party, const PartyLocalClientRef* ref, int frameMs) {
  PartyMigrationState& m = party->migration;
  m.clock += uint32_t(frameMs);
  if (!m.ownInfoReady) PartyMigration_SendOwnInfo(party, ref);
  HostBandwidthTestContext c = TestContext(party, ref);
  HostBandwidthTest_Frame(&m.bandwidthTest, &c);
  // Tested after the bandwidth test has run, because the test may call TestFinished, which ends
  // the migration.
  if (!m.migrating) return;
  if (Elapsed(m) > m.timeout) {
    // Sent before the stop, which would clear the nominee and with it the reason to report. With a
    // host already decided, the nominee itself was not the problem.
    if (IsPrivateParty(party) && m.nominee >= 0 && m.decidedHost < 0) SendMakeHostError(party, ref);
    if (party->hosting) party->hostMigratable = 0;
    PartyMigration_Stop(party);
    if (HostSlotGone(party)) PartyMigration_NoGoodHost(party, int(ref->controller));
    return;
  }
  // While a bandwidth test runs the coordinator makes no new decision; it resumes when the test
  // has a result.
  if (m.isCoordinator && !HostBandwidthTest_IsRunning(&m.bandwidthTest)) {
    if (IsPrivateParty(party) && m.nominee >= 0) {
      const PartyMigrationMember& nominee = m.members[m.nominee];
      if (nominee.hasInfo) {
        PartyMigration_MigrateTo(party, ref, m.nominee);
      } else if (!nominee.answered) {
        // No answer yet, so the request is repeated at its interval. A nominee that answered
        // without data cannot host, and the attempt fails at once instead of waiting for the
        // timeout.
        PartyMigration_SendMakeHostTest(party, ref);
      } else {
        SendMakeHostError(party, ref);
        PartyMigration_Stop(party);
      }
    } else {
      PartyMigration_Elect(party, ref);
    }
  }
  // The flag is tested again because the steps above may have ended the migration. The coordinator
  // is excluded, as it retries a pending move through its own decisions.
  if (m.migrating && m.migrateToPending && !m.isCoordinator &&
      PartyMigration_CanApply(party, int(ref->controller), m.keptMove.slot)) {
    PartyMigration_ApplyMigrateTo(party, ref, m.keptMove);
  }
}

// Finds the handler by the first word of a message. The text must already be split into arguments,
// and the message must be positioned behind it, because handlers take values from both.
void Party_DispatchMigrationMessage(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  static const MigrationRow rows[] = {
      {"findbest", HandleFindBest},         {"nominee", HandleNominee},
      {"migrateto", HandleMigrateTo},       {"nomigrate", HandleNoMigrate},
      {"sessinfo", PartyMigration_ApplySessionInfo}, {"sessack", HandleSessAck},
      {"mpng", HandlePing},                 {"mpck", HandlePingAck},
      {"bandtest", HandleBandTest},         {"bandpack", HandleBandPack},
      {"bandres", HandleBandRes},           {"makehost", HandleMakeHost},
      {"makehosttest", HandleMakeHostTest}, {"makehosterror", HandleMakeHostError},
  };
  const char* head = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  // An empty word has nothing after its first character, so it must be refused before the name is
  // looked up.
  if (!head[0]) return;
  for (const MigrationRow& row : rows) {
    // The first character is the party's instance and is skipped, so "0findbest" matches findbest.
    // This needs an instance of a single digit. Names not in the table are ignored.
    if (!I_stricmp(row.name, head + 1)) {
      row.handler(party, ref, from, msg);
      return;
    }
  }
}
