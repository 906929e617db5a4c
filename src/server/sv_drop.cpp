/*
 * Takes a client out of its server slot and keeps the slot, the party and the session in step. A
 * drop runs through SV_DropClient: the game side is released by SV_FreeClient, the slot turns
 * zombie, and the departure is announced. SV_CheckTimeouts later turns the zombie into a free slot
 * and has SV_ClientLeaveParty remove the player. A migrated client skips the zombie stage. The
 * slot's lastPacketTime and absenceCount drive the timing, and a lastPacketTime of zero marks a
 * free slot with no party member published.
 */
#include "server/sv_drop.h"

#include <cstdio>
#include <cstring>

#include "ai/sv_bot.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_server_stream.h"
#include "game/g_client.h"
#include "game/g_level.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/qz_steam_server.h"
#include "platform/terminal.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_client_kick.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_connectionless.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"

namespace {

constexpr int SV_ANNOUNCE_SIZE = 256;
constexpr int SV_KICK_REASON_SIZE = 64;
// Late ticks a client may collect before it is dropped. The count is raised first and then
// compared, so the sixth late tick in a row drops it.
constexpr uint32_t SV_ABSENCE_LIMIT = 5;

struct SvDropGlobals {
  // The reason a host kick hands to the host migration it queues.
  char migrationKickReason[SV_KICK_REASON_SIZE];
  // The last stray packet's sender reported, and when.
  NetAdr strayAdr;
  // Compared along with the address, so two clients behind one address are reported separately.
  int strayQport;
  uint32_t strayTime;
};

SvDropGlobals s_svDrop;

// The settings hold whole seconds while g_svs.time and lastPacketTime run in milliseconds: a
// setting of 3 becomes 3000.
int32_t SV_SettingMsec(uint32_t hash) { return Dvar_GetIntByHash(hash) * 1000; }

bool SV_IsLoopbackSlot(const ServerClient* client) { return client->netchan.remoteAddress.type == NA_LOOPBACK; }

SessionData* SV_PartySession() {
  // The active party's session, else the game's.
  return Live_GetActiveSession();
}

}  // namespace

// An active client gets the reason as a server command. In another state it goes out of band,
// which needs nothing but the remote address.
void SV_SendDisconnect(ServerClient* client, int oldState, const char* reason, const char*) {
  if (oldState != CS_ACTIVE) {
    char text[SV_RELIABLE_COMMAND_SIZE];
    snprintf(text, sizeof(text), "disconnect %s", reason);
    NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, text);
    return;
  }
  SV_SendServerCommand(client, 1, "%c \"%s\"", 'r', reason);
}

// Leaves client->state alone, because the ClientLeave test below reads it. The caller must set the
// new state afterwards, as SV_DropClient does.
void SV_FreeClient(ServerClient* client, const char* reason) {
  const int clientNum = SV_ClientNumFor(client);
  const bool bot = client->clientKind == SV_CLIENT_KIND_BOT;
  SV_StreamClientDisconnect(clientNum);
  client->priorState = 0;
  // The game hears of the departure only while a game is running. A migrated slot must also carry
  // the low byte of the current server id: with an id of 0x0112, a slot holding 0x12 is reported
  // to the game and one holding 0x11 is not.
  if (g_sv.state == SS_GAME && !(client->state == CS_MIGRATED && client->serverId != (g_svServerId & 0xFF))) {
    ClientLeave(clientNum, reason);
  }
  client->userinfo[0] = 0;
  // Zero means no script object. Clearing the id after giving up the reference keeps a second
  // release from dropping it twice.
  if (client->scriptId) Scr_RemoveRefToObject(client->scriptId);
  client->scriptId = 0;
  if (bot) {
    SV_BotShutdownClientBrain(clientNum);
    SV_BotClearClientBrain(clientNum);
  }
}

void SV_ReportDisconnect(const ServerClient* client, const NetAdr& adr, int qport, const char* reason) {
  if (!client) {
    const uint32_t now = Sys_GetTimeMs();
    // Only the last reported sender is remembered, and a suppressed packet does not move the time.
    // After a report at 0 ms, repeats at 400 and 900 are skipped and one at 1000 is printed. The
    // unsigned difference stays right when the clock wraps.
    if (NET_CompareAdrAndSource(adr, s_svDrop.strayAdr) && s_svDrop.strayQport == qport &&
        now - s_svDrop.strayTime < 1000) {
      return;
    }
    s_svDrop.strayAdr = adr;
    s_svDrop.strayQport = qport;
    s_svDrop.strayTime = now;
  }
  Plat_ErrorPrintf("server: disconnect client %d \"%s\" address %d.%d.%d.%d:%d (type %u, registry %u) qport %d: %s\n",
                   client ? SV_ClientNumFor(client) : -1, client ? client->name : "", adr.ip[0], adr.ip[1], adr.ip[2],
                   adr.ip[3], NET_NetToHostPort(adr.port), adr.type, adr.registryIndex, qport & 0xFFFF, reason);
}

void SV_DropClient(ServerClient* client, const char* reason, bool tell) {
  // A zombie has already been released and announced, so a second drop must do nothing.
  if (client->state == CS_ZOMBIE) return;
  {
    char why[SV_ANNOUNCE_SIZE];
    snprintf(why, sizeof(why), "dropped from state %d, %s: %s", client->state, tell ? "told" : "not told", reason);
    SV_ReportDisconnect(client, client->netchan.remoteAddress, client->netchan.qport, why);
  }
  client->pendingDropReason = nullptr;
  // Name and state are copied before SV_FreeClient and the state change, since the announcement
  // and the choice of disconnect message below need the values from before the drop.
  char name[SV_NAME_SIZE];
  I_strncpy(name, client->name, sizeof(name));
  const int32_t oldState = client->state;
  const int clientNum = SV_ClientNumFor(client);
  QZSteamServer_SendUserDisconnect(client->playerId);
  SV_FreeClient(client, reason);
  // The slot is set free before SV_ClientLeaveParty, which zeroes lastPacketTime only on a free
  // slot. That call also receives tell, so tell is cleared afterwards to skip the disconnect
  // message at the end.
  if (oldState == CS_MIGRATED) {
    client->state = CS_FREE;
    SV_ClientLeaveParty(clientNum, reason, tell, true);
    tell = false;
  } else {
    client->state = CS_ZOMBIE;
  }
  // For a client without a game entity, the challenge recorded for its address is marked unused.
  // The search stops at the first match.
  if (!client->gentity) {
    for (ServerChallenge& c : g_svs.challenges) {
      if (NET_CompareAdr(c.adr, client->netchan.remoteAddress)) {
        c.used = 0;
        break;
      }
    }
  }
  // I_stricmp gives 0 on a match, so "EXE_DISCONNECTED" is announced as "EXE_LEFTGAME" and another
  // reason goes out unchanged. The leaving client is still sent the original reason.
  const char* announced = I_stricmp(reason, "EXE_DISCONNECTED") ? reason : "EXE_LEFTGAME";
  char text[SV_ANNOUNCE_SIZE];
  snprintf(text, sizeof(text), "\x1f%s^7 \x1e%s", name, announced);
  SV_SendServerCommand(nullptr, 0, "%c \"%s\"", 'e', text);
  if (tell) SV_SendDisconnect(client, oldState, reason, name);
}

void SV_DropClientNum(int clientNum, const char* reason) {
  if (clientNum >= 0 && clientNum < g_svs.clientCount) SV_DropClient(&g_svs.clients[clientNum], reason, true);
}

void SV_DropClientOrLeaveParty(int clientNum, const char* reason, bool tell) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* client = &g_svs.clients[clientNum];
  // A free slot can still belong to a party member who has no client yet, so there is only the
  // party to leave.
  if (client->state == CS_FREE) {
    SV_ClientLeaveParty(clientNum, "", tell, false);
    return;
  }
  SV_DropClient(client, reason, tell);
}

void SV_DropClientIfSilent(int clientNum, const char* reason, bool tell) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* client = &g_svs.clients[clientNum];
  if (client->state == CS_FREE) {
    SV_ClientLeaveParty(clientNum, reason, tell, false);
    return;
  }
  if (g_svs.time - client->lastPacketTime >= SV_SettingMsec(SV_DVAR_KICK_WAIT)) SV_DropClient(client, reason, tell);
}

bool SV_KickClient(ServerClient* client, char* outName, int nameSize, char* outId, const char* reason) {
  // The host's own player cannot simply be dropped, as the server runs on that machine. Online,
  // the kick becomes a host migration instead. On this path outName and outId are not written,
  // even when the result is true.
  if (SV_IsLoopbackSlot(client)) {
    if (!Live_IsOnlineGame()) {
      SV_SendServerCommand(nullptr, 0, "%c \"%s\"", 'e', "EXE_CANNOTKICKHOSTPLAYER");
      return false;
    }
    // A migration is already under way, so the request counts as handled and the reason stored
    // earlier is kept.
    if (SV_IsMigrationInProgress()) return true;
    // Stored before the command is queued, so that SV_GetMigrationKickReason has it by the time
    // the migration starts.
    I_strncpy(s_svDrop.migrationKickReason, reason ? reason : "", sizeof(s_svDrop.migrationKickReason));
    CmdBuf_AddText(0, "hostmigration_start 1\n");
    return true;
  }
  if (outName && nameSize > 0) {
    I_strncpy(outName, client->name, nameSize);
    I_StripColorCodes(outName);
  }
  if (outId) I_strncpy(outId, client->playerIdText, SV_PLAYER_ID_TEXT_SIZE);
  SV_DropClient(client, reason, true);
  // Restarts the silence clock, so the zombie time is measured from the kick and not from the
  // client's last packet.
  client->lastPacketTime = g_svs.time;
  return true;
}

void SV_KickClientNum(int clientNum, const char* reason) {
  if (!Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) || clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* client = &g_svs.clients[clientNum];
  if (client->state == CS_FREE) return;
  // Done while the slot still holds its client, before SV_KickClient releases it.
  G_ClearEntityReferencesTo(clientNum);
  SV_KickClient(client, nullptr, 0, nullptr, reason);
}

const char* SV_GetMigrationKickReason() { return s_svDrop.migrationKickReason; }

// Kicks

bool SV_ProcessKick(ServerClient* client) {
  const uint32_t kind = client->kickKind;
  if (!kind) return false;
  // Cleared before acting, so a queued kick is handled once. The result is true even when kind 3
  // spares the client, and SV_CheckTimeouts then skips the slot for that tick.
  client->kickKind = 0;
  switch (kind) {
    case 1:
      SV_DropClient(client, "EXE_DISCONNECTED", true);
      break;
    case 2:
      SV_DropClient(client, "EXE_LOSTRELIABLECOMMANDS", true);
      break;
    case 3:
      // A client heard from again within the kick wait stays. One that is dropped here has gone
      // silent, so it is not told.
      if (g_svs.time - client->lastPacketTime >= SV_SettingMsec(SV_DVAR_KICK_WAIT)) {
        SV_DropClient(client, "EXE_TIMEDOUT", false);
      }
      break;
    case 4:
      SV_DropClient(client, "PLATFORM_P2PAUTH_INVALID_PLAYER", true);
      break;
    default:
      break;
  }
  return true;
}

// The party

void SV_ClientLeaveParty(int clientNum, const char* reason, bool tell, bool closeConnection) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* client = &g_svs.clients[clientNum];
  SessionData* session = SV_PartySession();
  if (Session_IsMemberRegistered(session, clientNum) && !SV_IsLoopbackSlot(client)) {
    if (PartyData* party = Party_GetLobbyParty(); party && party->inUse) {
      Party_RemoveMember(party, clientNum, tell, reason);
    } else {
      Session_RemoveMember(session, clientNum);
    }
    const NetAdr adr = client->netchan.remoteAddress;
    bool shared = false;
    // Looks for another registered member on the same address, such as a second player on one
    // machine, whose connection would be cut along with this one.
    for (int i = 0; i < g_svs.clientCount; i++) {
      if (i != clientNum && Session_IsMemberRegistered(session, i) &&
          NET_CompareAdr(g_svs.clients[i].netchan.remoteAddress, adr)) {
        shared = true;
      }
    }
    // The address is kept only when another member shares it and its state is not 2. With state 2,
    // or with nobody sharing, it is released, provided the caller asked for that.
    if (closeConnection && !(NET_GetAdrState(adr) != 2 && shared)) NET_ReleaseAdr(adr);
  }
  SV_SetPartyConfigstring(clientNum, nullptr);
  // Zero tells SV_CheckPartyPresence to treat the next member in this slot as new. A zombie keeps
  // its time, which its expiry is measured from.
  if (client->state == CS_FREE) client->lastPacketTime = 0;
}

// Free slots of session members that have no client yet.
static void SV_CheckPartyPresence(int clientNum, SessionData* session) {
  ServerClient* client = &g_svs.clients[clientNum];
  const bool registered = Session_IsMemberRegistered(session, clientNum);
  // First sight of a member without a client: it is published and its clock starts now. Later
  // ticks find a nonzero time and check how long it has been waiting.
  if (client->lastPacketTime == 0) {
    if (!registered) return;
    SV_PublishPartyMember(clientNum);
    client->lastPacketTime = g_svs.time;
    client->absenceCount = 0;
    return;
  }
  if (registered && g_svs.time - client->lastPacketTime <= SV_SettingMsec(SV_DVAR_CONNECT_TIMEOUT)) {
    client->absenceCount = 0;
    return;
  }
  // A member that is no longer registered is removed at once. A registered one past the connect
  // timeout is removed on the sixth such tick.
  if (registered && ++client->absenceCount < 6) return;
  SV_ClientLeaveParty(clientNum, "", false, false);
  client->lastPacketTime = 0;
  client->absenceCount = 0;
}

void SV_CheckTimeouts() {
  SessionData* session = SV_PartySession();
  const int32_t now = g_svs.time;
  const int32_t activeTimeout = SV_SettingMsec(SV_DVAR_TIMEOUT);
  const int32_t connectTimeout = SV_SettingMsec(SV_DVAR_CONNECT_TIMEOUT);
  const int32_t zombieTime = SV_SettingMsec(SV_DVAR_ZOMBIE_TIME);
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    // A stamp ahead of the clock is pulled back so that silence is not negative: with now at 5000,
    // a stamp of 7000 becomes 5000.
    if (client->lastPacketTime - now > 0) client->lastPacketTime = now;
    if (SV_ProcessKick(client)) continue;
    // Bots and the host's own player are not timed, but a zombie is, whatever its kind, or its
    // slot would stay taken.
    const bool checked = client->state == CS_ZOMBIE ||
                         (client->clientKind == SV_CLIENT_KIND_HUMAN && !SV_IsLoopbackSlot(client));
    if (!checked) continue;
    const int32_t silent = now - client->lastPacketTime;
    if (client->state == CS_ZOMBIE) {
      if (silent > zombieTime) {
        // Freed before SV_ClientLeaveParty for the same reason as in SV_DropClient. The connection
        // is closed only now, after the zombie time.
        client->state = CS_FREE;
        client->lastPacketTime = 0;
        SV_ClientLeaveParty(i, "PLATFORM_DISCONNECTED_FROM_SERVER", true, true);
      }
      continue;
    }
    // A migrated client meets both conditions, so the shorter of the two limits decides for it.
    const bool late = ((client->state == CS_ACTIVE || client->state == CS_MIGRATED) && silent > activeTimeout) ||
                      (client->state >= CS_MIGRATED && silent > connectTimeout);
    if (late) {
      if (++client->absenceCount > SV_ABSENCE_LIMIT) {
        SV_DropClient(client, "EXE_TIMEDOUT", true);
        client->absenceCount = 0;
      }
    } else if (client->state == CS_FREE) {
      SV_CheckPartyPresence(i, session);
    } else {
      // One tick in time wipes the count, so only late ticks in a row lead to a drop.
      client->absenceCount = 0;
    }
  }
}

// The end of a match

const char* SV_ComputeEndReason() {
  // More than a query: when hosting a lobby it first removes zombies from the party and stores the
  // scores of active human players, matched by address. A player whose address is not in the lobby
  // is passed over. The reasons below are tested in order, so a finished round rule wins over the
  // migration limit.
  PartyData* lobby = Party_GetLobbyParty();
  if (lobby && Party_LobbyHostingFlag()) {
    for (int i = 0; i < g_svs.clientCount; i++) {
      ServerClient* client = &g_svs.clients[i];
      if (client->state == CS_ZOMBIE) {
        SV_ClientLeaveParty(i, "PLATFORM_DISCONNECTED_FROM_SERVER", true, true);
      } else if (client->state == CS_ACTIVE && client->clientKind == SV_CLIENT_KIND_HUMAN) {
        const int member = Party_FindMemberByAddress(lobby, client->netchan.remoteAddress);
        if (member >= 0) Party_SetMemberScore(lobby, member, G_GetClientScore(i));
      }
    }
  }
  if (SV_RoundRuleHolds()) return "roundsdone";
  if (SV_MigrationLimitReached()) return "EXE_MIGRATIONLIMIT";
  if (Party_LobbyIsActive() && Live_IsOnlineGame()) return "hostquit";
  return "EXE_MATCHENDED";
}

void SV_EndMatchAndKill() { SV_RequestKill(SV_ComputeEndReason()); }

void SV_DisconnectAllClients() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    // No zombie stage, announcement or party departure here, unlike SV_DropClient: the slot is
    // free at once, even before ClientLeave runs.
    if (client->state < CS_CONNECTED) continue;
    const bool bot = client->clientKind == SV_CLIENT_KIND_BOT;
    SV_StreamClientDisconnect(i);
    client->state = CS_FREE;
    if (g_sv.state == SS_GAME) ClientLeave(i, "SV_Shutdown");
    client->userinfo[0] = 0;
    if (client->scriptId) Scr_RemoveRefToObject(client->scriptId);
    client->scriptId = 0;
    if (bot) memset(client->reliableCommands, 0, sizeof(client->reliableCommands));
  }
}
