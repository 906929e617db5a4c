// Feeds forged packets to the server's packet entry: connectionless requests and sequenced
// packets, from the local client, two remote hosts, a bot address and a stranger. Every input
// starts from the same slots: a local client in the world, a remote client in the world and
// a remote client still connecting. Each record of the input is one packet:
//   byte 0: bits 0-2 the sender, bit 3 connectionless (header and text follow), bit 4 a
//           channel header of the sender's slot is put in front (its next sequence and qport),
//           bit 5 the bytes after the first nine (server id, two acknowledgements) are
//           Huffman coded here, so that the operations inside are reached; bit 6 a host
//           migration is started first (when none runs), bit 7 a migration frame runs after,
//           so that the migration's answers meet every stage;
//   byte 1: the length in units of 4 bytes; then the bytes.
// Errors raised by the server end the input, as they end a tick.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "game/g_records.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_configstring.h"
#include "server/sv_drop.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"
#include "server/sv_packet.h"

namespace {

constexpr int kSenders = 5;
GameClient g_gameClients[SV_MAX_CLIENTS];
NetAdr g_senders[kSenders];
uint32_t g_sequence[kSenders];

NetAdr Address(uint32_t type, uint16_t index, uint16_t port) {
  NetAdr a{};
  NET_SetAddressType(&a, type);
  a.registryIndex = index;
  a.port = port;
  a.ip[0] = 10;
  a.ip[3] = static_cast<uint8_t>(index);
  return a;
}

bool SetUp() {
  Sys_InitMainThread();
  Scratch_Init();
  Dvar_Init();
  Com_InitDvars();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  SV_Init();
  SL_Init();
  Scr_InitVariables();
  SV_InitClientSlots();
  g_senders[0] = Address(NA_LOOPBACK, 0, 0);
  g_senders[1] = Address(NA_IP, 7, 1000);
  g_senders[2] = Address(NA_IP, 8, 2000);
  g_senders[3] = Address(NA_BOT, 0, 3);
  g_senders[4] = Address(NA_IP, 9, 4000);
  return true;
}

void PlaceClient(int slot, int sender, int state, int qport) {
  ServerClient* client = &g_svs.clients[slot];
  client->state = state;
  client->netchan.source = NETSRC_SERVER;
  client->netchan.remoteAddress = g_senders[sender];
  client->netchan.qport = qport;
  client->netchan.outgoingSequence = 100;
  client->reliableSequence = 3;
  client->messageAcknowledge = 90;
  client->deltaMessage = -1;
  client->pureState = SV_PURE_CONSISTENT;
  client->serverId = g_svServerId & 0xFF;
  client->scriptId = static_cast<uint16_t>(Scr_AllocArray());
  Netchan_SetBuffers(&client->netchan, client->netchanOutgoingBuffer, sizeof(client->netchanOutgoingBuffer),
                     client->netchanFragmentBuffer, sizeof(client->netchanFragmentBuffer));
}

void ResetServer() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->scriptId) Scr_RemoveRefToObject(client->scriptId);
    if (client->state != CS_FREE || i < 3) memset(client, 0, sizeof(*client));
  }
  SV_ClearServer();
  SV_InitConfigstrings();
  memset(g_svs.challenges, 0, sizeof(g_svs.challenges));
  g_sv.state = SS_GAME;
  g_sv.runFlag = 1;
  g_sv.checksumFeed = 0x1234;
  g_svs.time = 10000;
  g_svServerId = 0x21;
  memset(g_gameClients, 0, sizeof(g_gameClients));
  for (int i = 0; i < SV_MAX_CLIENTS; i++) g_gameClients[i].ps.clientNum = i;
  SV_LocateGameData(nullptr, 0, g_gameClients, sizeof(GameClient));
  PlaceClient(0, 0, CS_ACTIVE, 5);
  PlaceClient(1, 1, CS_ACTIVE, 6);
  PlaceClient(2, 2, CS_CONNECTED, 7);
  memset(g_sequence, 0, sizeof(g_sequence));
  SV_ResetMigration();
  SV_SetMigrationCount(0);
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
}

const int kQports[kSenders] = {5, 6, 7, 8, 9};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  ResetServer();
  try {
    ComErrorJumpPoint jumpPoint;
    size_t at = 0;
    for (int packet = 0; packet < 32 && at + 2 <= size; packet++) {
      const uint8_t mode = data[at];
      size_t length = static_cast<size_t>(data[at + 1]) * 4;
      at += 2;
      if (length > size - at) length = size - at;
      const int sender = (mode & 7) % kSenders;
      std::vector<uint8_t> bytes;
      if (mode & 8) {
        bytes.assign(4, 0xFF);
      } else if (mode & 16) {
        uint8_t header[6];
        const uint32_t sequence = ++g_sequence[sender];
        memcpy(header, &sequence, 4);
        header[4] = static_cast<uint8_t>(kQports[sender]);
        header[5] = 0;
        bytes.assign(header, header + 6);
      }
      if ((mode & 32) && !(mode & 8) && length > 9) {
        bytes.insert(bytes.end(), data + at, data + at + 9);
        uint8_t packed[4 * 255 * 2];
        const int n = Huff_Compress(data + at + 9, static_cast<int>(length - 9), packed, sizeof(packed));
        if (n > 0) bytes.insert(bytes.end(), packed, packed + n);
      } else {
        bytes.insert(bytes.end(), data + at, data + at + length);
      }
      at += length;
      // An exact-size copy, so that a read past the packet is seen.
      std::vector<uint8_t> buffer(bytes);
      NetMsg msg;
      MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
      msg.cursize = static_cast<int>(buffer.size());
      if ((mode & 64) && !SV_IsMigrationInProgress()) SV_MigrationStart("", SV_MIGRATION_FLAG_REQUESTED);
      SV_PacketEvent(g_senders[sender], &msg);
      SV_RunQueuedUsercmds();
      if (mode & 128) SV_MigrationFrame();
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  return 0;
}
