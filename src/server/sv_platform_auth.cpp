/*
 * Connects the platform game server to the server's client slots. SV_InitPlatformAuth hands it
 * hooks that read a slot's state and write back its approval and retry count, and registers two
 * commands that drop or kick a slot's client. Hooks and commands compare the slot with
 * g_svs.clientCount at each use, so a number out of range changes nothing.
 */
#include "server/sv_platform_auth.h"

#include <cstdlib>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "online/platform/qz_steam_server.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_connectionless.h"

namespace {
CmdFunction s_commands[4];

int MaxClients() { return g_svs.clientCount; }

bool ReadSlot(int slot, QZSteamServerSlot* out) {
  if (slot < 0 || slot >= g_svs.clientCount) return false;
  const ServerClient& client = g_svs.clients[slot];
  out->state = client.state;
  out->clientKind = client.clientKind;
  out->platformId = client.playerId;
  out->approved = client.platformApproved;
  out->reauthTries = client.reauthTries;
  // Points into the client slot instead of copying, so the reader sees a different address once
  // the slot is reused.
  out->address = &client.netchan.remoteAddress;
  return true;
}

void SetApproved(int slot) {
  if (slot >= 0 && slot < g_svs.clientCount) g_svs.clients[slot].platformApproved = 1;
}

void SetReauthTries(int slot, uint8_t tries) {
  if (slot >= 0 && slot < g_svs.clientCount) g_svs.clients[slot].reauthTries = tries;
}

// "dropClient <slot> <reason key>" and "kickClient <slot> <reason key>"; a slot that is not a
// number in range does nothing.
bool SlotArgument(int* slot) {
  if (Cmd_ServerArgc() < 3) return false;
  char* end = nullptr;
  const long value = strtol(Cmd_ServerArg(1), &end, 10);
  if (!end || *end || value < 0 || value >= g_svs.clientCount) return false;
  *slot = static_cast<int>(value);
  return true;
}

void DropClient_f() {
  int slot = 0;
  if (SlotArgument(&slot)) SV_DropClientNum(slot, Cmd_ServerArg(2));
}

void KickClient_f() {
  int slot = 0;
  if (SlotArgument(&slot)) SV_KickClientNum(slot, Cmd_ServerArg(2));
}
}  // namespace

void SV_InitPlatformAuth() {
  QZSteamServerHooks hooks = {};
  hooks.maxClients = MaxClients;
  hooks.readSlot = ReadSlot;
  hooks.setApproved = SetApproved;
  hooks.setReauthTries = SetReauthTries;
  hooks.sendAuthRequest = SV_SendSteamAuthRequest;
  QZSteamServer_SetHooks(hooks);
  // A later call installs the hooks again but skips the commands, so each static entry in
  // s_commands is registered once.
  static bool s_added = false;
  if (s_added) return;
  s_added = true;
  Cmd_AddCommand("dropClient", Cmd_ServerMarker, &s_commands[0]);
  Cmd_AddServerCommand("dropClient", DropClient_f, &s_commands[1]);
  Cmd_AddCommand("kickClient", Cmd_ServerMarker, &s_commands[2]);
  Cmd_AddServerCommand("kickClient", KickClient_f, &s_commands[3]);
}
