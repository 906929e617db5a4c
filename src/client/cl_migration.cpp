// Host migration, a client's side: the transfer messages of the old host, the host score, the
// pings between session members, the wait for and the connect to the new host, and the status
// text shown meanwhile.

#include "client/cl_migration.h"

#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "client/cl_local.h"
#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "cgame/cg_migration.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "game/g_archive.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_signature.h"
#include "server/sv_main.h"
#include "sound/snd.h"
#include "ui/menus/ui_main.h"
#include "online/party/host_bandwidth_test.h"
#include "online/party/party_bandwidth.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// Room for a message's name and its few fixed fields; CL_SendMigrationMessage adds a whole chunk's
// size on top of it.
constexpr int kMessageSize = 64;
// Head_m copies a received header straight into the archive's record, so both sizes must stay
// equal.
static_assert(CL_MIGRATION_HEADER_SIZE == G_ARCHIVE_HEADER_SIZE);
constexpr int kMinHostMemoryMiB = 5120;
// State_m moves stageChangeTime only when more than this has passed since its last move.
constexpr int32_t kStateChangeMsec = 500;
constexpr int32_t kPingIntervalMsec = 10000;

// One session member as seen from here. CL_MigrationFrame clears the whole entry when the member's
// registration changes, so someone new in the slot doesn't inherit the old average.
struct MemberPing {
  uint8_t registered;
  // Set by the first answer. Until then roundTrip holds no measurement and CL_AverageMemberPing
  // leaves the member out.
  uint8_t pinged;
  uint32_t roundTrip;
  uint32_t nextPingTime;
};

// One instance serves the whole machine, while the migration mode and stage live in g_clLocal.
struct ClientMigration {
  // Chosen by CL_BeginMigrationTransfer and acted on later by CL_WaitForNewHost, which then
  // disconnects instead of waiting.
  uint32_t leaveOnMigration;
  int32_t stageChangeTime;
  int32_t waitStartTime;  // -1: unset
  MemberPing pings[CL_MIGRATION_MEMBERS];
  HostBandwidthTest bandwidthTest;
  HostBandwidthTestContext bandwidthContext;
  CL_MigrationSendHook sendHook;
};
ClientMigration s_mig;

uint32_t Now() { return Sys_GetTimeMs(); }

// This machine's member index in the session, or -1.
int OwnMemberIndex(const SessionData* session) {
  if (!session) return -1;
  const uint32_t bits = Session_GetLocalMembersBits(session);
  for (int i = 0; i < CL_MIGRATION_MEMBERS; i++) {
    // The lowest set bit wins: bits 0b1100 give index 2.
    if (bits >> i & 1u) return i;
  }
  return -1;
}

void Send(int localClient, const NetAdr& to, const NetMsg* msg) {
  // A message that did not fit is dropped whole rather than sent cut short.
  if (msg->overflowed) return;
  // A hook replaces the network: it gets the finished bytes and nothing is sent.
  if (s_mig.sendHook) {
    s_mig.sendHook(to, msg->data, msg->cursize);
    return;
  }
  NET_OutOfBandData(NET_SourceForLocalClient(localClient), to, msg->data, msg->cursize);
}

void Begin(NetMsg* msg, uint8_t* buffer, int size, const char* name) {
  MSG_Init(msg, buffer, size);
  MSG_WriteString(msg, name);
}

// The bandwidth test's operations on this side: the count goes to the server, test packets go
// straight to the members' session addresses.
void ReportBandwidth(int slot, int round, int32_t bytes) {
  // Six bytes: slot, round, then the count in this machine's byte order. Slot and round are cut to
  // 8 bits.
  uint8_t data[6] = {uint8_t(slot), uint8_t(round)};
  std::memcpy(data + 2, &bytes, 4);
  CL_SendMigrationMessage(0, "mbndres", data, sizeof(data));
}

int MakeBandwidthPacket(int round, int size, uint8_t* out, int outSize) {
  NetMsg msg;
  Begin(&msg, out, outSize, "mbndpck");
  MSG_WriteShort(&msg, round);
  static uint32_t s_seed = 0x9E3779B9u;
  // Pads until the packet, name and round included, is size bytes long or the buffer is full. The
  // filler is the top byte of a linear congruential generator whose state carries on from packet
  // to packet.
  while (msg.cursize < size && msg.cursize < outSize) {
    s_seed = s_seed * 1664525u + 1013904223u;
    MSG_WriteByte(&msg, static_cast<int>(s_seed >> 24));
  }
  // 0 tells the caller that no usable packet was built.
  return msg.overflowed ? 0 : msg.cursize;
}

// Goes to the network directly, so the send hook does not see these packets. A slot without a
// session address is skipped.
void SendBandwidthPacket(int slot, const uint8_t* data, int length) {
  NetAdr to{};
  if (!Session_GetMemberAddress(&to, Live_GetActiveSession(), slot)) return;
  NET_OutOfBandData(NET_SourceForLocalClient(0), to, data, length);
}

// Takes a snapshot of the session for the test. It is made once, when the transfer begins, so
// members who join or leave afterwards do not change present or totalSlots.
void SetUpBandwidthContext() {
  HostBandwidthTestContext* c = &s_mig.bandwidthContext;
  *c = HostBandwidthTestContext{};
  const SessionData* session = Live_GetActiveSession();
  for (int i = 0; i < HOST_BANDWIDTH_TEST_SLOTS; i++) c->present[i] = Session_IsMemberRegistered(session, i);
  c->localSlot = OwnMemberIndex(session);
  c->totalSlots = Session_GetTotalSlots(session);
  c->requiredBandwidth = Party_GetRequiredBandwidth(c->totalSlots);
  c->report = ReportBandwidth;
  c->makePacket = MakeBandwidthPacket;
  c->sendPacket = SendBandwidthPacket;
  c->scale = 1.0f;
}

// The user-command builder's movement state that a migration carries over: the view angles,
// the stance and its key, and the aim toggle.
void CopyMovementWords(int localClient, bool save) {
  // The first four words are copied as raw 32-bit patterns, so the float view angles come back bit
  // for bit. Words 4 to 6 are converted by assignment because their fields differ in width; saving
  // and restoring must use the same order.
  ClientInput* input = &g_clInput[localClient];
  int32_t* words = g_clLocal[localClient].savedMovement;
  int32_t* fields[4] = {reinterpret_cast<int32_t*>(&input->viewAngles[0]), reinterpret_cast<int32_t*>(&input->viewAngles[1]),
                        reinterpret_cast<int32_t*>(&input->viewAngles[2]), &input->stance};
  for (int i = 0; i < 4; i++) {
    if (save) {
      memcpy(&words[i], fields[i], 4);
    } else {
      memcpy(fields[i], &words[i], 4);
    }
  }
  if (save) {
    words[4] = input->stanceKeyHeld;
    words[5] = input->stanceAtPress;
    words[6] = input->adsToggle;
  } else {
    input->stanceKeyHeld = static_cast<uint8_t>(words[4]);
    input->stanceAtPress = words[5];
    input->adsToggle = static_cast<uint8_t>(words[6]);
  }
}

// Handlers

void Start_m(int localClient, const NetAdr&, NetMsg* msg) {
  const int party = MSG_ReadBits(msg, 1);
  if (msg->overflowed) return;
  CL_BeginMigrationTransfer(localClient, party != 0);
}

void Head_m(int localClient, const NetAdr&, NetMsg* msg) {
  // Accepted once per transfer: only in mode 1 and only while no migration buffer exists. A
  // repeated "mhead" is ignored and not acknowledged again.
  if (g_clLocal[localClient].migrationMode != 1 || NET_GetMigrationBuffer()) return;
  uint8_t header[CL_MIGRATION_HEADER_SIZE];
  MSG_ReadData(msg, header, sizeof(header));
  // The header is read into a local copy first, so a message that is too short leaves the game's
  // record untouched.
  if (msg->overflowed) return;
  // The new host's level start reads the archive's header from the game's record.
  uint8_t* record = G_GetGameStateArchive(0)->header;
  memset(record, 0, G_ARCHIVE_HEADER_SIZE);
  // The buffer must be requested before "mhack" goes out, since Data_m drops every chunk while
  // there is none.
  NET_AllocMigrationBuffer();
  memcpy(record, header, sizeof(header));
  CL_SendMigrationMessage(localClient, "mhack", nullptr, 0);
}

void State_m(int, const NetAdr&, NetMsg* msg) {
  const int stage = MSG_ReadByte(msg);
  const int32_t progress = MSG_ReadLong(msg);
  if (msg->overflowed) return;
  // Stage and progress are kept on local client 0, whichever client received the message.
  LocalClientStatus* status = &g_clLocal[0];
  status->migrationStage = stage;
  status->migrationProgress = progress;
  const int32_t now = static_cast<int32_t>(Now());
  if (now - s_mig.stageChangeTime > kStateChangeMsec) s_mig.stageChangeTime = now;
}

void BandwidthStart_m(int localClient, const NetAdr&, NetMsg* msg) {
  const int round = MSG_ReadShort(msg);
  if (msg->overflowed || g_clLocal[localClient].migrationMode != 1) return;
  HostBandwidthTest_OnRound(&s_mig.bandwidthTest, &s_mig.bandwidthContext, round);
}

void BandwidthPacket_m(int localClient, const NetAdr&, NetMsg* msg) {
  const int round = MSG_ReadShort(msg);
  if (msg->overflowed || g_clLocal[localClient].migrationMode != 1) return;
  HostBandwidthTest_CountReceived(&s_mig.bandwidthTest, &s_mig.bandwidthContext, round, msg->cursize);
}

void Data_m(int localClient, const NetAdr&, NetMsg* msg) {
  const int chunk = MSG_ReadShort(msg);
  const int size = MSG_ReadShort(msg);
  uint8_t* buffer = NET_GetMigrationBuffer();
  if (msg->overflowed || g_clLocal[localClient].migrationMode != 1 || !buffer) return;
  if (chunk < 0 || size < 1 || size > CL_MIGRATION_CHUNK_SIZE) return;
  // Computed in 64 bits and checked against the buffer before anything is written. Chunk n starts
  // at n * CL_MIGRATION_CHUNK_SIZE, and size may be smaller than a full chunk, as for the tail of
  // the data.
  const int64_t end = static_cast<int64_t>(chunk) * CL_MIGRATION_CHUNK_SIZE + size;
  if (end > NET_GetMigrationBufferSize()) return;
  uint8_t* at = buffer + static_cast<size_t>(chunk) * CL_MIGRATION_CHUNK_SIZE;
  MSG_ReadData(msg, at, size);
  const uint32_t checksum = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed) return;
  // The Adler-32 covers the chunk's data only, not its number or size. On a mismatch no "mack" is
  // sent, so the sender is not told that this chunk arrived. A chunk received twice is written to
  // the same place and acknowledged again.
  if (checksum != adler32(adler32(0, nullptr, 0), at, static_cast<uInt>(size))) return;
  // Low byte first: chunk 300 is sent as 0x2C, 0x01.
  const uint8_t number[2] = {static_cast<uint8_t>(chunk & 0xFF), static_cast<uint8_t>(chunk >> 8 & 0xFF)};
  CL_SendMigrationMessage(localClient, "mack", number, sizeof(number));
}

void Ping_m(int localClient, const NetAdr& from, NetMsg* msg) {
  const int32_t time = MSG_ReadLong(msg);
  if (msg->overflowed || time < 0) return;
  // The answer carries this machine's member index, so without one there is nothing to reply.
  const int own = OwnMemberIndex(Live_GetActiveSession());
  if (own < 0) return;
  uint8_t buffer[kMessageSize];
  NetMsg reply;
  Begin(&reply, buffer, sizeof(buffer), "pinga");
  MSG_WriteLong(&reply, own);
  // The sender's own time goes back unchanged, so the round trip is measured on one clock and the
  // two machines' clocks need not agree.
  MSG_WriteLong(&reply, time);
  Send(localClient, from, &reply);
}

void PingAnswer_m(int, const NetAdr&, NetMsg* msg) {
  // The mask keeps the index in 0..255, so it cannot be negative and one upper check is enough.
  const int member = MSG_ReadLong(msg) & 0xFF;
  const int32_t time = MSG_ReadLong(msg);
  if (msg->overflowed || member >= CL_MIGRATION_MEMBERS) return;
  const SessionData* session = Live_GetActiveSession();
  if (!session || !Session_IsMemberRegistered(session, member)) return;
  // Unsigned subtraction stays right when the millisecond clock wraps.
  const uint32_t roundTrip = Now() - static_cast<uint32_t>(time);
  MemberPing* entry = &s_mig.pings[member];
  // The first answer is taken as it is, and each later one is averaged with the stored value, so
  // recent answers weigh most: 80, then 40, gives 60, and a following 100 gives 80.
  entry->roundTrip = entry->pinged ? (entry->roundTrip + roundTrip) / 2 : roundTrip;
  entry->pinged = 1;
}

struct MigrationHandler {
  const char* name;
  void (*handler)(int localClient, const NetAdr& from, NetMsg* msg);
};
// The messages a client receives. The empty name ends the table, so new entries must go before it.
const MigrationHandler kHandlers[] = {
    {"mstart", Start_m}, {"mdata", Data_m},   {"ping", Ping_m},          {"pinga", PingAnswer_m},
    {"mhead", Head_m},   {"mstate", State_m}, {"mbndstrt", BandwidthStart_m}, {"mbndpck", BandwidthPacket_m},
    {"", nullptr},
};

// Indexed by migrationMode, 1 to 3; CL_GetMigrationStatusText returns before using it for any
// other mode.
const char* const kModeTexts[] = {"", "MP_PICKING_NEW_HOST", "MP_WAITING_NEW_HOST", "MP_CONNECTING_NEW_HOST"};

}  // namespace

bool CL_DispatchMigrationMessage(int localClient, const char* name, const NetAdr& from, NetMsg* msg) {
  for (const MigrationHandler* h = kHandlers; h->name[0]; h++) {
    if (I_stricmp(h->name, name) != 0) continue;
    h->handler(localClient, from, msg);
    // True means the name was known, even if the handler then ignored the message because of its
    // content or the current mode.
    return true;
  }
  return false;
}

void CL_SendMigrationMessage(int localClient, const char* name, const void* data, int size) {
  uint8_t buffer[kMessageSize + CL_MIGRATION_CHUNK_SIZE];
  NetMsg msg;
  Begin(&msg, buffer, sizeof(buffer), name);
  // The qport follows the name in every message built here, ahead of the payload. Ping and
  // bandwidth test packets are built elsewhere and do not carry it.
  MSG_WriteShort(&msg, static_cast<int>(g_clConn[localClient].qport));
  if (size > 0) MSG_WriteData(&msg, data, size);
  Send(localClient, g_clConn[localClient].serverAddress, &msg);
}

int CL_AverageMemberPing() {
  const SessionData* session = Live_GetActiveSession();
  const int own = OwnMemberIndex(session);
  uint32_t total = 0;
  int count = 0;
  for (int i = 0; i < CL_MIGRATION_MEMBERS; i++) {
    // Counts only registered members other than this machine that have answered at least one ping.
    if (i == own || !s_mig.pings[i].pinged || !session || !Session_IsMemberRegistered(session, i)) continue;
    total += s_mig.pings[i].roundTrip;
    count++;
  }
  // With nobody measured the result is CL_NO_PING rather than a division by zero.
  return count ? static_cast<int>(total / static_cast<uint32_t>(count)) : CL_NO_PING;
}

// Turns the average ping into a score where higher is better: an average of 80 gives 65455. Too
// little memory or more than one active local client gives 0.
uint16_t CL_ComputeHostScore(int) {
  // The party's host-selection rules and bandwidth settings are not built: every machine takes
  // part and no bonus is given.
  if (Sys_GetSystemMemoryMB() < kMinHostMemoryMiB) return 0;
  int active = 0;
  for (int i = 0; i < CL_MAX_LOCAL_CLIENTS; i++) active += g_clLocal[i].active != 0;
  if (active > 1) return 0;
  int cost = CL_AverageMemberPing();
  if (cost < 0) cost = 0;
  // Keeps the cost in 0..65535, so the subtraction cannot leave the range of uint16_t.
  if (cost > 65535) cost = 65535;
  return static_cast<uint16_t>(65535 - cost);
}

void CL_BeginMigrationTransfer(int localClient, bool party) {
  LocalClientStatus* status = &g_clLocal[localClient];
  // A transfer can begin only from an active connection, and not once this client is already
  // waiting for or connecting to the new host.
  if (status->connectionState != CA_ACTIVE || status->migrationMode >= 2) return;
  // A repeated "mstart" in mode 1 skips this block: the saved movement, the saved game state and
  // the running bandwidth test stay as they are, and only the score below is worked out and sent
  // again.
  if (status->migrationMode != 1) {
    status->migrationMode = 1;
    CopyMovementWords(localClient, true);
    CG_SaveMigrationState(localClient);
    HostBandwidthTest_Reset(&s_mig.bandwidthTest);
    SetUpBandwidthContext();
  }
  const SessionData* game = Session_GetGameSession();
  int32_t score;
  // For a party migration on the machine that hosts the game session, the score is 0 and the
  // client is marked to leave when the wait begins.
  if (party && game && Session_IsHostLocal(game)) {
    s_mig.leaveOnMigration = 1;
    score = 0;
  } else {
    s_mig.leaveOnMigration = 0;
    score = CL_ComputeHostScore(localClient);
  }
  // The party's connectivity value of this member is not built: 0.
  const int32_t second = 0;
  int32_t data[2] = {score, second};
  uint8_t bytes[8];
  memcpy(bytes, data, sizeof(bytes));
  CL_SendMigrationMessage(localClient, "mrate", bytes, sizeof(bytes));
}

// Sends "mtoack" for local client 0, and nothing unless that client is still active.
void CL_SendMigrationReady() {
  if (g_clLocal[0].connectionState != CA_ACTIVE) return;
  CL_SendMigrationMessage(0, "mtoack", nullptr, 0);
}

void CL_SetMigrationStage(int stage, int progress) {
  g_clLocal[0].migrationStage = stage;
  g_clLocal[0].migrationProgress = progress;
  // Set unconditionally here, unlike in State_m, where the time moves only after kStateChangeMsec.
  s_mig.stageChangeTime = static_cast<int32_t>(Now());
}

void CL_WaitForNewHost(int localClient) {
  g_clLocal[localClient].migrationMode = 2;
  if (s_mig.leaveOnMigration) {
    // Queued as a command, so the connection state is not changed here in this case.
    CmdBuf_AddText(localClient, "disconnect\n");
  } else {
    g_clLocal[localClient].connectionState = CA_CONNECTING;
  }
}

bool CL_ShouldLeaveOnMigration() { return s_mig.leaveOnMigration != 0; }


void CL_RestoreMigrationState(int localClient) {
  // Mode 0 means no migration began and nothing was saved, so the current input must not be
  // overwritten. The mode itself is left as it is.
  if (!g_clLocal[localClient].migrationMode) return;
  CopyMovementWords(localClient, false);
  CG_RestoreMigrationState(localClient);
}

void CL_ResetMemberPings() {
  memset(s_mig.pings, 0, sizeof(s_mig.pings));
  // -1 keeps the wait in CL_MigrationFrame from timing out until a start time has been recorded.
  s_mig.waitStartTime = -1;
}

// Runs the bandwidth test in mode 1, watches the wait for the new host in mode 2, then sends the
// pings that are due. Nothing happens without an active game session and a signed-in user.
void CL_MigrationFrame(int localClient) {
  if (!Live_IsGameSessionActive() || !Live_IsUserSignedIn(CL_GetLocalClientControllerIndex(localClient))) return;
  LocalClientStatus* status = &g_clLocal[localClient];
  if (status->migrationMode == 1) HostBandwidthTest_Frame(&s_mig.bandwidthTest, &s_mig.bandwidthContext);
  if (status->connectionState >= CA_CONNECTING) {
    if (status->migrationMode == 2) {
      const float waited = static_cast<float>(g_clRuntime.realtime - s_mig.waitStartTime);
      // The limit is the connect timeout setting times 2000: a setting of 20 allows 40000 ms on
      // the realtime clock.
      if (s_mig.waitStartTime != -1 && waited > Dvar_GetFloatByHash(CL_DVAR_CONNECT_TIMEOUT) * 2000.0f) {
        CL_CheckServerTimeout(localClient);
      }
    } else {
      // Outside mode 2 the start follows the last packet received, so once the wait begins it is
      // counted from the last sign of the old host.
      s_mig.waitStartTime = g_clConn[localClient].lastPacketTime;
    }
  }
  // The party's host-selection rule is not built: every machine takes part.
  const SessionData* session = Live_GetActiveSession();
  // Only the sending of pings stops here; Ping_m still answers those of other members.
  if (!session || Session_IsPartyHosting(session)) return;
  const int own = OwnMemberIndex(session);
  const uint32_t now = Now();
  for (int i = 0; i < CL_MIGRATION_MEMBERS; i++) {
    MemberPing* entry = &s_mig.pings[i];
    const uint8_t registered = Session_IsMemberRegistered(session, i) ? 1 : 0;
    if (entry->registered != registered) memset(entry, 0, sizeof(*entry));
    entry->registered = registered;
    // The signed difference keeps the schedule right across a clock wrap: now 5 against a due time
    // of 0xFFFFFFF0 gives 21, so the ping is due.
    if (!registered || i == own || static_cast<int32_t>(now - entry->nextPingTime) < 0) continue;
    entry->nextPingTime = now + kPingIntervalMsec;
    NetAdr to;
    Session_GetMemberAddress(&to, session, i);
    uint8_t buffer[kMessageSize];
    NetMsg msg;
    Begin(&msg, buffer, sizeof(buffer), "ping");
    MSG_WriteLong(&msg, static_cast<int32_t>(now));
    Send(localClient, to, &msg);
  }
}

// Drops what belongs to the old host, then sets up a new connection in mode 3. savedMovement lies
// in g_clLocal, outside the cleared connection, so CL_RestoreMigrationState can still use it
// afterwards.
void CL_ConnectToNewHost(int localClient, const uint8_t* hostInfo, const NetAdr& address) {
  if (g_clFlags.localServerRunning) {
    SV_RequestKill(nullptr);
    SV_Frame(0);
  }
  g_clFlags.waitingForServerLoad = 0;
  g_clFlags.loadZoneRequested = 0;
  SND_StopSounds(0);
  CL_ClearConfigstrings(localClient);
  ClientConnection* conn = &g_clConn[localClient];
  conn->serverMessage[0] = 0;
  // A missing hostInfo or missing own address counts as another machine.
  const bool own = hostInfo && NET_GetOwnAddressInfo() && !memcmp(hostInfo, NET_GetOwnAddressInfo(), 37);
  I_strncpy(g_clRuntime.serverName, own ? "localhost" : "Remote PC", sizeof(g_clRuntime.serverName));
  // Clears the whole connection, so the qport, address and resend time must be set after it.
  memset(conn, 0, sizeof(*conn));
  LocalClientStatus* status = &g_clLocal[localClient];
  status->connectionState = CA_CONNECTING;
  status->migrationMode = 3;
  // Adding the client index gives each local client on this machine its own qport.
  conn->qport = static_cast<uint32_t>(Netchan_GetQport() + localClient);
  // Keeps bit 0 of the focus and drops all the others.
  status->keyFocus &= 1u;
  conn->lastResendTime = CL_RESEND_NOW;
  conn->serverAddress = address;
  conn->connectPacketCount = 0;
  conn->timeoutStrikes = 0;
  g_clConfigstrings[localClient].serverId = 0;
}

namespace {

// Falls back to the key itself, so a missing translation still shows something.
const char* Translated(const char* key) {
  const char* text = Loc_Translate(key);
  return text ? text : key;
}

}  // namespace

const char* CL_GetMigrationStatusText(int localClient) {
  // One buffer shared by all callers: the next call overwrites the text, so it must be used or
  // copied before then.
  static char text[512];
  const LocalClientStatus* status = &g_clLocal[localClient];
  const uint32_t mode = status->migrationMode;
  text[0] = 0;
  if (mode == 0 || mode > 3) return text;
  char modeText[256];
  I_strncpy(modeText, Translated(kModeTexts[mode]), sizeof(modeText));
  const char* second = nullptr;
  // In mode 3 the second line comes from the loading screen; before that it follows the stage last
  // set by State_m or CL_SetMigrationStage.
  if (mode == 3) {
    second = UI_GetLoadingStatusText(localClient);
  } else {
    switch (status->migrationStage) {
      case 1:
      case 2: second = Translated("MP_MIGRATION_EVALUATING"); break;
      // Integer division: a progress of 1600 is shown as 50, and 100 as 3.
      case 3: second = Loc_FormatWithInt(Translated("MP_MIGRATION_SENDING"), status->migrationProgress / 32); break;
      case 4: second = Translated("MP_MIGRATING_SESSION"); break;
      default: break;
    }
  }
  // Without a second line the text has no trailing line break.
  if (second && second[0]) {
    snprintf(text, sizeof(text), "%s\n%s", modeText, second);
  } else {
    snprintf(text, sizeof(text), "%s", modeText);
  }
  return text;
}

// The same record that Head_m fills, returned in place and not as a copy.
const uint8_t* CL_GetMigrationHeader() { return G_GetGameStateArchive(0)->header; }
int CL_GetMemberRoundTrip(int member) {
  // 0 stands for an index out of range as well as for a member not measured yet.
  return member >= 0 && member < CL_MIGRATION_MEMBERS ? static_cast<int>(s_mig.pings[member].roundTrip) : 0;
}
void CL_SetMigrationSendHookForTest(CL_MigrationSendHook hook) { s_mig.sendHook = hook; }
