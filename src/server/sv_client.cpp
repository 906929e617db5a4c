/*
 * Takes a client's packets from the network channel to the game, and sends the server's messages
 * back through the same channel. A packet's acknowledgements are checked and stored first; its
 * body is then decompressed, its reliable commands run in sequence, and a trailing move is decoded
 * last. Moves run at once while the client has movement budget and nothing waits; otherwise they
 * queue until SV_RunQueuedUsercmds. The order matters: the stored acknowledgements choose the key
 * that decodes the moves, the snapshot delta base and the ping slot. The scratch buffers are
 * shared by all clients.
 */
#include "server/sv_client.h"

#include <cstdlib>
#include <cstring>

#include "ai/sv_bot.h"
#include "bgame/bg_player_util.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_server_stream.h"
#include "game/g_client.h"
#include "game/g_records.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_connectionless.h"
#include "server/sv_drop.h"
#include "server/sv_game.h"
#include "server/sv_gamestate.h"
#include "server/sv_init.h"
#include "server/sv_migration.h"
#include "server/sv_packet.h"

// Buffers of the server thread.
struct ServerClientGlobals {
  // Holds the decompressed message for as long as SV_ExecuteClientMessage reads from it, so
  // nothing called from there may decompress another message into it.
  uint8_t message[SV_CLIENT_MESSAGE_SIZE];
  // One byte longer than a command, because the first character is stored apart from the rest.
  char text[SV_RELIABLE_COMMAND_SIZE + 1];
  uint8_t binary[SV_MAX_BINARY_COMMAND];
};

// Handlers get pointers straight into these buffers, and the next command read overwrites them. A
// handler that needs the text or data later must copy it.
static ServerClientGlobals s_svClient;

// Pairs the push with a pop on every way out of the scope, including early returns. Copying is
// forbidden because a second destructor would pop a command it never pushed.
struct SvTokenizedCommand {
  explicit SvTokenizedCommand(const char* text) { Cmd_PushServerTokenizer(text); }
  ~SvTokenizedCommand() { Cmd_PopServerTokenizer(); }
  SvTokenizedCommand(const SvTokenizedCommand&) = delete;
  SvTokenizedCommand& operator=(const SvTokenizedCommand&) = delete;
};

// A packet carries the server id as a single byte, so comparisons use just the low byte of the
// full id.
static int SV_ServerIdByte() { return static_cast<int>(g_svServerId & 0xFF); }

// The client commands

static void SV_UpdateUserinfo_f(ServerClient* client) {
  // The name is taken from the stored, possibly shortened userinfo, so this copy has to come
  // first. The calls below get only the client and work from what is stored here.
  I_strncpy(client->userinfo, Cmd_ServerArg(1), SV_USERINFO_SIZE);
  I_strncpy(client->name, Info_ValueForKey(client->userinfo, SV_INFO_NAME), SV_NAME_SIZE);
  SV_UpdateClientRate(client);
  SV_RegisterClientSession(client);
  ClientApplyUserinfo(SV_ClientNumFor(client));
}

static void SV_Disconnect_f(ServerClient* client) { SV_DropClient(client, "EXE_DISCONNECTED", true); }

static void SV_PartyBackout_f(ServerClient* client) {
  SV_SendServerCommand(nullptr, 1, "%c %i", 'Y', SV_ClientNumFor(client));
}

// While the state stays unchecked, the next move with a usable command makes SV_UserMove drop the
// client.
static void SV_VerifyDataReset_f(ServerClient* client) { client->pureState = SV_PURE_UNCHECKED; }

static void SV_MigrationDone_f(ServerClient*) {
  if (SV_IsMigrationInProgress()) SV_EndMatchAndKill();
}

static void SV_MatchDataDone_f(ServerClient* client) { client->matchDataFlag = 0; }

static void SV_AutoMantle_f(ServerClient* client) {
  G_SetClientAutoMantle(SV_ClientNumFor(client), atoi(Cmd_ServerArg(1)) > 0);
}

struct SvClientCommand {
  const char* name;
  void (*handler)(ServerClient* client);
  // Whether the command still counts when the message was written under another server id. A
  // disconnect holds whichever map the client thinks it is on.
  bool runsForOldServer;
};

static const SvClientCommand s_svClientCommands[] = {
    {"userinfo", SV_UpdateUserinfo_f, false},
    {"disconnect", SV_Disconnect_f, true},
    {"partybackout", SV_PartyBackout_f, false},
    {"cp", SV_CheckPureList, false},
    {"ffcs", SV_CheckFastFileChecksums, false},
    {"vdr", SV_VerifyDataReset_f, false},
    {"mdone", SV_MigrationDone_f, false},
    {"matchdatadone", SV_MatchDataDone_f, false},
    {"automantle", SV_AutoMantle_f, false},
};

void SV_ExecuteClientCommand(ServerClient* client, const char* text, bool fromOldServer) {
  // The words stay pushed until this function returns, so handlers and the game read them through
  // the tokenizer instead of being passed text.
  SvTokenizedCommand tokens(text);
  const char* word = Cmd_ServerArg(0);
  for (const SvClientCommand& row : s_svClientCommands) {
    if (strcmp(row.name, word)) continue;
    // A known name ends the search even when its handler is skipped, so a stale engine command
    // never falls through to the game.
    if (!fromOldServer || row.runsForOldServer) row.handler(client);
    return;
  }
  if (g_sv.state == SS_GAME && !fromOldServer) ClientConsoleCommand(SV_ClientNumFor(client));
}

void SV_ExecuteBinaryClientMessage(ServerClient* client, const uint8_t* data, int length, bool fromOldServer) {
  NetMsg msg{};
  MSG_InitReadOnly(&msg, data, length);
  MSG_BeginReading(&msg);
  // The first byte names the kind of message; kinds other than 'a' are ignored.
  if (MSG_ReadByte(&msg) == 'a' && !fromOldServer) SV_StreamReadAck(SV_ClientNumFor(client), &msg);
}

// Reading a client message

bool SV_ReadClientCommands(ServerClient* client, NetMsg* msg, bool fromOldServer, uint32_t* lastOp) {
  // A false return tells the caller to stop with this message: it was cut short or malformed, or
  // the client is gone.
  if (client->state == CS_ZOMBIE) return false;
  for (;;) {
    const uint32_t op = MSG_ReadBits(msg, 2);
    // A message that ends without its end operation (cut short) runs nothing more.
    if (msg->overflowed) return false;
    if (op != CLC_CLIENT_COMMAND) {
      *lastOp = op;
      // The reader now stands just past the two operation bits, which is where SV_UserMove goes on
      // reading.
      return true;
    }
    const int32_t sequence = MSG_ReadLong(msg);
    const int marker = MSG_ReadByte(msg);
    bool binary = false;
    int length = 0;
    // The byte after the sequence number is either the binary marker or already the first
    // character of a text command.
    if (marker == CLC_BINARY_MARKER) {
      length = MSG_ReadShort(msg);
      // Checked before the read, since the length comes from the client and the buffer is fixed.
      if (length < 0 || length > SV_MAX_BINARY_COMMAND) return false;
      MSG_ReadData(msg, s_svClient.binary, length);
      binary = true;
    } else {
      // Puts the consumed byte back in front of the string. A zero byte means an empty command,
      // and then no more text is read.
      s_svClient.text[0] = static_cast<char>(marker > 0 ? marker : 0);
      s_svClient.text[1] = 0;
      if (marker > 0) MSG_ReadStringToBuffer(msg, s_svClient.text + 1, SV_RELIABLE_COMMAND_SIZE);
    }
    if (msg->overflowed) return false;
    // Widened to 64 bits so that adding one cannot overflow. With 10 as the last command run, 10
    // and below are repeats that are read but not run, 11 runs, and 12 means 11 was lost, which
    // drops the client.
    const int64_t last = client->lastClientCommand;
    if (sequence > last) {
      if (sequence > last + 1) {
        SV_DropClient(client, "EXE_LOSTRELIABLECOMMANDS", true);
        return false;
      }
      if (binary) {
        SV_ExecuteBinaryClientMessage(client, s_svClient.binary, length, fromOldServer);
      } else {
        SV_ExecuteClientCommand(client, s_svClient.text, fromOldServer);
      }
      client->lastClientCommand = sequence;
    }
    // The command just run may have dropped the client, as "disconnect" does; nothing after it may
    // run.
    if (client->state == CS_ZOMBIE) return false;
  }
}

void SV_ExecuteClientMessage(ServerClient* client, NetMsg* msg) {
  const int rest = msg->cursize - msg->readcount;
  const int length = rest > 0 ? Huff_Decompress(msg->data + msg->readcount, rest, s_svClient.message,
                                                sizeof(s_svClient.message))
                              : 0;
  // A negative length is a failed decompression. An empty body gives length 0 and goes on to the
  // reader.
  if (length < 0) return;
  NetMsg decoded{};
  MSG_InitReadOnly(&decoded, s_svClient.message, length);
  MSG_BeginReading(&decoded);
  uint32_t op = CLC_END;
  if (static_cast<int>(client->serverId) != SV_ServerIdByte()) {
    if (NET_IsLocalAddress(client->netchan.remoteAddress)) g_sv.localClientSawOldServerId = 1;
    // Only fast restarts differ: a primed client goes on with its last command.
    if (((static_cast<int>(client->serverId) ^ SV_ServerIdByte()) & 0xF0) == 0) {
      // The high four bits tell maps apart and the low four fast restarts: 0x23 against 0x25
      // differs by 0x06 and lands here, 0x23 against 0x33 differs by 0x10 and does not. The body
      // goes unread, so lastClientCommand stays as it was.
      if (client->state == CS_PRIMED) SV_ClientEnterWorld(client, &client->lastUsercmd);
      return;
    }
    // The flag is the local client's alone: a remote client waiting for its first game state
    // never sets it, and would wait for ever if the game state waited for the flag.
    if (SV_ReadClientCommands(client, &decoded, true, &op) && client->messageAcknowledge > client->gamestateMessageNum) {
      // Reached when the client has acknowledged a message later than its game state yet still
      // names the old server. With the game state in message 50, an acknowledgement of 51 sends it
      // again, one of 50 does not.
      SV_SendClientGameState(client);
    }
    return;
  }
  if (!SV_ReadClientCommands(client, &decoded, false, &op)) return;
  if (client->pureState == SV_PURE_INCONSISTENT && client->state == CS_ACTIVE) {
    // The final snapshot that shows the client why belongs to the snapshot sender.
    client->nextSnapshotTime = -1;
    SV_DropClient(client, "EXE_UNPURECLIENTDETECTED", true);
    return;
  }
  // Any other operation ends the message without a move.
  if (op == CLC_MOVE) {
    SV_UserMove(client, &decoded, true);
  } else if (op == CLC_MOVE_NO_DELTA) {
    SV_UserMove(client, &decoded, false);
  }
}

// The packet

void SV_PacketEvent(const NetAdr& from, NetMsg* msg) {
  if (NET_IsConnectionlessPacket(msg->data, msg->cursize)) {
    SV_ConnectionlessPacket(from, msg);
    return;
  }
  SV_ResetSkeletonCache();
  MSG_BeginReading(msg);
  // Steps over the sequence number to reach the qport, which is needed to find the client before
  // its channel can process the packet.
  MSG_ReadLong(msg);
  const int qport = MSG_ReadShort(msg);
  ServerClient* client = SV_FindClientByAdrAndQport(from, qport);
  if (!client) {
    SV_ReportDisconnect(nullptr, from, qport, "a sequenced packet from an address and qport no client holds");
    NET_OutOfBandPrint(NETSRC_SERVER, from, "disconnect");
    return;
  }
  if (!Netchan_Process(&client->netchan, msg)) return;
  const int serverId = MSG_ReadByte(msg);
  const int32_t messageAck = MSG_ReadLong(msg);
  const int32_t reliableAck = MSG_ReadLong(msg);
  // All three header fields are read before any is stored, so a short packet changes none of the
  // client's acknowledgement state.
  if (msg->overflowed || messageAck < 0) return;
  // Acknowledgements of what was never sent would unlock the command ring and the deltas; a
  // negative reliable one acknowledges nothing the ring ever held.
  if (messageAck >= static_cast<int32_t>(client->netchan.outgoingSequence)) return;
  if (reliableAck > client->reliableSequence || reliableAck < 0) return;
  client->serverId = static_cast<uint32_t>(serverId);
  client->messageAcknowledge = messageAck;
  client->reliableAcknowledge = reliableAck;
  // With a gap as large as the ring, the acknowledged command's slot belongs to a newer command
  // too, so SV_UserCommandKey could not rely on its text. Everything is then marked acknowledged
  // and the rest of the packet is skipped.
  if (client->reliableSequence - client->reliableAcknowledge >= SV_MAX_RELIABLE_COMMANDS) {
    client->reliableAcknowledge = client->reliableSequence;
    return;
  }
  // A zombie's acknowledgements are still stored, but its packets no longer refresh
  // lastPacketTime.
  if (client->state == CS_ZOMBIE) return;
  client->lastPacketTime = g_svs.time;
  SV_ExecuteClientMessage(client, msg);
}

bool SV_EnoughRemoteClients() {
  // Zero or less turns the check off: the answer is then false however many clients play.
  const int needed = Dvar_GetInt(g_svDvars.localThrottleClients);
  if (g_sv.state != SS_GAME || needed <= 0) return false;
  int remote = 0;
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    if (client->state == CS_ACTIVE && !NET_IsLocalAddress(client->netchan.remoteAddress)) remote++;
  }
  return remote >= needed;
}

// User commands

uint32_t SV_UserCommandKey(const ServerClient* client) {
  // The key mixes the acknowledged message number, the checksum feed and the text of the
  // acknowledged server command. A client must derive the same value, so SV_PacketEvent has to
  // store both acknowledgements before a move is decoded. The mask needs a ring size that is a
  // power of two.
  const ReliableCommand* acked =
      &client->reliableCommands[client->reliableAcknowledge & (SV_MAX_RELIABLE_COMMANDS - 1)];
  return static_cast<uint32_t>(client->messageAcknowledge) ^ static_cast<uint32_t>(g_sv.checksumFeed) ^
         static_cast<uint32_t>(Com_HashStringWeighted(acked->text, SV_COMMAND_KEY_CHARS));
}

void SV_ClientThink(ServerClient* client, const UserCmd* cmd) {
  if (cmd->serverTime - g_svs.time > SV_MAX_COMMAND_AHEAD_MSEC) return;
  // Stored even when the command will not run, so SV_UserMove still skips it as old if it arrives
  // again.
  client->lastUsercmd = *cmd;
  // The match is frozen while it is handed over: the saved state must stay what is sent.
  if (client->state != CS_ACTIVE || SV_IsMigrationInProgress()) return;
  const int clientNum = SV_ClientNumFor(client);
  G_SetClientCommandTime(clientNum, cmd->serverTime);
  ClientRunUserCmd(clientNum);
}

void SV_ClientEnterWorld(ServerClient* client, const UserCmd* cmd) {
  const int clientNum = SV_ClientNumFor(client);
  client->state = CS_ACTIVE;
  // There is no delta base yet, and the next snapshot is due at once.
  client->deltaMessage = -1;
  client->nextSnapshotTime = g_svs.time;
  // The caller may pass lastUsercmd itself, in which case this changes nothing.
  client->lastUsercmd = *cmd;
  const int32_t lead = g_svs.time + SV_ENTER_WORLD_LOOPBACK_LEAD;
  // The deadline is only ever moved later, so another client's longer one is kept.
  if (lead - g_svs.localPacketDeadline > 0) g_svs.localPacketDeadline = lead;
  // A client that was active before goes on with its play; others begin anew. The field is cleared
  // at the end so that it decides one entry only.
  if (client->priorState != CS_ACTIVE) {
    if (g_sv.gentities) {
      client->gentity = &g_sv.gentities[clientNum];
      client->gentity->s.number = static_cast<uint16_t>(clientNum);
    }
    ClientBeginPlay(clientNum);
    if (client->clientKind == SV_CLIENT_KIND_BOT) SV_BotResetClientBrain(clientNum);
  } else {
    ClientResumePlay(clientNum);
  }
  client->priorState = 0;
}

static int32_t SV_CommandMsec(const UserCmd* cmd, const PlayerState* ps) {
  // With the player at 1000, a command of 1050 costs 50 ms and one of 990 costs nothing, so an old
  // command never gives budget back.
  const int32_t msec = cmd->serverTime - ps->commandTime;
  return msec > 0 ? msec : 0;
}

static void SV_NoteAcknowledge(ServerClient* client) {
  const uint32_t ack = static_cast<uint32_t>(client->messageAcknowledge);
  // Only a repeat of the latest entry is skipped. ackCount keeps growing, and the mask turns it
  // into a slot.
  if (client->ackCount && client->ackRing[(client->ackCount - 1) & (SV_ACK_RING_SIZE - 1)] == ack) return;
  client->ackRing[client->ackCount & (SV_ACK_RING_SIZE - 1)] = ack;
  client->ackCount++;
}

static void SV_MeasurePing(ServerClient* client) {
  const int slot = client->messageAcknowledge & g_svs.frameMask;
  ClientSnapshotFrame* frame = &client->frames[slot];
  // A zero send time marks a cleared slot, and a positive ackTime one already measured, so
  // repeated acknowledgements do not count twice.
  if (!frame->sentTime || frame->ackTime >= 1) return;
  frame->ackTime = static_cast<int32_t>(Sys_GetTimeMs());
  if (client->messageAcknowledge != frame->messageNum) return;
  // The ping rises by at most one per measured message but falls at once: from 50, a round trip of
  // 80 gives 51 and one of 40 gives 40. One slow packet therefore hardly shows.
  if (client->ping <= Dvar_GetInt(g_svDvars.pingGrowth)) client->ping++;
  const int32_t roundTrip = frame->ackTime - frame->sentTime;
  client->lastRoundTrip = roundTrip;
  if (roundTrip < client->ping) client->ping = roundTrip;
  client->roundTrips[slot] = roundTrip;
}

static void SV_CheckCommandWeapons(int clientNum, const PlayerState* ps, UserCmd* cmd) {
  // Zero passes unchecked. A weapon the player does not hold is reported and replaced by the
  // current one, so the rest of the command still runs.
  if (cmd->weapon && !BG_PlayerHasWeapon(ps, cmd->weapon)) {
    G_NotifyWeaponSwitchInvalid(clientNum, cmd->weapon);
    cmd->weapon = ps->weapon;
  }
  if (cmd->offHandWeapon && !BG_PlayerHasWeapon(ps, cmd->offHandWeapon)) {
    G_NotifyWeaponSwitchInvalid(clientNum, cmd->offHandWeapon);
    cmd->offHandWeapon = ps->offHandWeapon;
  }
}

// Queues a command behind the ones waiting, unless one of them is as new or newer.
static void SV_QueueUsercmd(ServerClient* client, const UserCmd* cmd, int32_t* cursor) {
  // The cursor lives through one message, so each search resumes where the last ended. With 100
  // and 150 waiting, 120 is refused at 150, another 150 is refused as a duplicate, and 160 is
  // appended.
  while (*cursor != client->cmdQueueTail) {
    const UserCmd* queued = &client->cmdQueue[*cursor & (SV_CMD_QUEUE_SIZE - 1)];
    if (queued->serverTime > cmd->serverTime) return;
    (*cursor)++;
    if (queued->serverTime == cmd->serverTime) return;
  }
  client->cmdQueue[client->cmdQueueTail & (SV_CMD_QUEUE_SIZE - 1)] = *cmd;
  client->cmdQueueTail++;
  *cursor = client->cmdQueueTail;
}

void SV_UserMove(ServerClient* client, NetMsg* msg, bool delta) {
  if (delta) {
    client->deltaMessage = client->messageAcknowledge;
    const int advance = Dvar_GetInt(g_svDvars.snapshotAdvance);
    const int32_t unacked = static_cast<int32_t>(client->netchan.outgoingSequence) - client->messageAcknowledge;
    // Pulls a distant snapshot closer for a client on a stretched interval, provided few messages
    // are unacknowledged. With an advance of 50, a snapshot due in 120 ms becomes due in 50; one
    // due in 30 stays.
    if (client->snapshotIntervalMultiplier > 1 && client->nextSnapshotTime - g_svs.time > advance &&
        unacked < Dvar_GetInt(g_svDvars.snapshotAdvanceUnacked)) {
      client->nextSnapshotTime = g_svs.time + advance;
    }
    SV_NoteAcknowledge(client);
  } else {
    client->deltaMessage = -1;
  }
  // Tested again because commands run earlier in this same message may have queued new reliable
  // ones.
  if (client->reliableSequence - client->reliableAcknowledge >= SV_MAX_RELIABLE_COMMANDS) return;
  int count = MSG_ReadByte(msg);
  // Bounds the writes into the fixed array below.
  if (count < 1 || count > SV_MAX_MOVE_COMMANDS) return;
  const int clientNum = SV_ClientNumFor(client);
  const PlayerState* ps = SV_GetClientPlayerState(clientNum);
  if (!ps) return;
  const uint32_t key = SV_UserCommandKey(client);
  UserCmd cmds[SV_MAX_MOVE_COMMANDS];
  UserCmd base;
  // The first command is coded against the player state and each later one against the command
  // before it. One that fails to decode therefore ends the whole move, before any has run.
  MSG_UserCmdFromPlayerState(ps, &base);
  const UserCmd* from = &base;
  for (int i = 0; i < count; i++) {
    if (!MSG_ReadDeltaUsercmdKey(msg, key, from, &cmds[i]) || msg->overflowed) return;
    SV_CheckCommandWeapons(clientNum, ps, &cmds[i]);
    from = &cmds[i];
  }
  for (int i = 0; i < 3; i++) {
    // The longs carry raw bit patterns, so they are copied and not converted.
    const int32_t bits = MSG_ReadLong(msg);
    memcpy(&client->view.values[i], &bits, sizeof(bits));
  }
  client->view.word = static_cast<uint32_t>(MSG_ReadLong(msg));
  SV_MeasurePing(client);
  // A command dated more than a second past this server's clock is refused: one kept, as the
  // last command run, would hold back every later command until the clock passed it (a client
  // that brought another server's clock along stood frozen for as long as that server had run).
  int kept = 0;
  for (int i = 0; i < count; i++) {
    if (cmds[i].serverTime - g_svs.time <= SV_MAX_COMMAND_LEAD_MSEC) cmds[kept++] = cmds[i];
  }
  if (kept == 0) return;
  count = kept;
  if (client->state == CS_PRIMED) SV_ClientEnterWorld(client, &cmds[0]);
  // Comes after entering the world, so a client that was primed until now is held to the check as
  // well.
  if (client->pureState == SV_PURE_UNCHECKED) {
    SV_DropClient(client, "EXE_CANNOTVALIDATEPURECLIENT", true);
    return;
  }
  if (client->state != CS_ACTIVE) {
    client->deltaMessage = -1;
    return;
  }
  const int budget = Dvar_GetInt(g_svDvars.movementBudget);
  const int32_t newest = cmds[count - 1].serverTime;
  int32_t cursor = client->cmdQueueHead;
  for (int i = 0; i < count; i++) {
    const UserCmd* cmd = &cmds[i];
    // The last command should be the newest. With times 300 then 100, the 300 is skipped and all
    // waiting commands are discarded.
    if (cmd->serverTime > newest) {
      client->cmdQueueHead = client->cmdQueueTail;
      continue;
    }
    // Messages may repeat commands: with 200 run last, a message of 150, 200 and 250 runs just the
    // 250.
    if (cmd->serverTime <= client->lastUsercmd.serverTime) continue;
    // A command must not overtake waiting ones, so the queue has to be empty. The budget is tested
    // before the charge: at 90 of 100, a 50 ms command still runs and leaves 140.
    if (client->cmdQueueHead == client->cmdQueueTail && client->budgetUsed < budget) {
      // Charged before the run, which may advance the command time this is measured against.
      client->budgetUsed += SV_CommandMsec(cmd, ps);
      SV_ClientThink(client, cmd);
      continue;
    }
    SV_QueueUsercmd(client, cmd, &cursor);
  }
  // Head and tail are running counters, not slots. On overflow the oldest commands are given up,
  // since their slots have been overwritten.
  if (client->cmdQueueTail - client->cmdQueueHead > SV_CMD_QUEUE_SIZE) {
    client->cmdQueueHead = client->cmdQueueTail - SV_CMD_QUEUE_SIZE;
  }
}

void SV_RunQueuedUsercmds() {
  const int budget = Dvar_GetInt(g_svDvars.movementBudget);
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->state != CS_ACTIVE) {
      // Commands left from before the client stopped being active must not run later.
      client->cmdQueueHead = client->cmdQueueTail;
      continue;
    }
    const PlayerState* ps = SV_GetClientPlayerState(i);
    if (!ps) continue;
    // A client that watches another player has no movement of its own to limit.
    const bool carry = ps->clientNum == i && ps->pm_type == 0;
    while (client->cmdQueueHead != client->cmdQueueTail) {
      // Reset before each command, so with a positive budget the whole queue of such a client runs
      // in one call.
      if (!carry) client->budgetUsed = 0;
      if (client->budgetUsed >= budget) {
        // Out of budget: the remaining commands keep their places for a later call.
        client->view.word = 0;
        break;
      }
      const UserCmd* cmd = &client->cmdQueue[client->cmdQueueHead & (SV_CMD_QUEUE_SIZE - 1)];
      client->budgetUsed += SV_CommandMsec(cmd, ps);
      SV_ClientThink(client, cmd);
      client->cmdQueueHead++;
    }
    if (!carry) client->budgetUsed = 0;
  }
}

// Sending

static void SV_ClearSentFrame(ServerClient* client) {
  // Until the last fragment is out, the message is not complete and the sequence must not be used
  // to pick a slot.
  if (client->netchan.unsentFragments) return;
  ClientSnapshotFrame* frame = &client->frames[client->netchan.outgoingSequence & g_svs.frameMask];
  // Wipes what an older message left in the slot, so SV_MeasurePing cannot time a new
  // acknowledgement against an old send.
  frame->sentTime = 0;
  frame->messageNum = 0;
  frame->ackTime = -1;
}

static void SV_CountSentBytes(ServerClient* client, int bytes) {
  // Loopback and other non-IP clients use no bandwidth worth counting.
  if (client->netchan.remoteAddress.type != NA_IP || bytes <= 0) return;
  g_sv.bytesSent[SV_ClientNumFor(client)] += static_cast<uint32_t>(bytes);
  g_sv.bytesSentTotal += static_cast<uint32_t>(bytes);
}

bool SV_Netchan_Transmit(ServerClient* client, int length, const uint8_t* data) {
  const bool sent = Netchan_Transmit(&client->netchan, length, data);
  // Must follow the transmit, as it depends on the fragment state and sequence the transmit leaves
  // behind.
  SV_ClearSentFrame(client);
  if (length > Dvar_GetInt(g_svDvars.largePacket)) client->oversize = 1;
  SV_CountSentBytes(client, length);
  return sent;
}

bool SV_Netchan_TransmitNextFragment(ServerClient* client) {
  // Taken before the send, which may move the fragment start or finish the message.
  const int pending = client->netchan.unsentFragments
                          ? client->netchan.unsentLength - client->netchan.unsentFragmentStart
                          : 0;
  const bool sent = Netchan_TransmitNextFragment(&client->netchan);
  SV_ClearSentFrame(client);
  SV_CountSentBytes(client, pending);
  return sent;
}
